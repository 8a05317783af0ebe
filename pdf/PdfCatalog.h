#pragma once
// The catalog: page tree, viewer settings and open action.
#include <initializer_list>
#include <string_view>

#include "pdf/PdfWrapper.h"

class TPdfDestination;

enum TPdfPageMode : uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TPdfPageLayout : uint8_t { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TPdfViewerPreference : uint8_t {
  vpHideToolbar,
  vpHideMenubar,
  vpHideWindowUI,
  vpFitWindow,
  vpCenterWindow
};

// A set of viewer preferences (bit 0 = vpHideToolbar ... bit 4 = vpCenterWindow).
class TPdfViewerPreferences {
 public:
  constexpr TPdfViewerPreferences() = default;
  constexpr TPdfViewerPreferences(std::initializer_list<TPdfViewerPreference> preferences) {
    for (TPdfViewerPreference p : preferences) Include(p);
  }
  constexpr bool Contains(TPdfViewerPreference p) const { return (bits_ >> p) & 1u; }
  constexpr void Include(TPdfViewerPreference p) { bits_ |= static_cast<uint8_t>(1u << p); }
  constexpr void Exclude(TPdfViewerPreference p) { bits_ &= static_cast<uint8_t>(~(1u << p)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TPdfViewerPreferences, TPdfViewerPreferences) = default;

 private:
  uint8_t bits_ = 0;
};

// The PDF names of the enumerations ("UseNone", "SinglePage", "HideToolbar", ...).
std::string_view PdfNameOf(TPdfPageMode mode);
std::string_view PdfNameOf(TPdfPageLayout layout);
std::string_view PdfNameOf(TPdfViewerPreference preference);

class TPdfCatalog : public TPdfDictionaryWrapper {
 public:
  // Puts the dictionary under "Pages" when its "Type" is Pages; otherwise nothing happens.
  void SetPages(TPdfDictionary* pages);

  // "PageMode" / "PageLayout": replaced in place when present, else put.
  void SetPageMode(TPdfPageMode mode);
  void SetPageLayout(TPdfPageLayout layout);
  // Makes "ViewerPreferences" when missing; sets "NonFullScreenPageMode" for pmUseOutlines
  // and pmUseThumbs, removes it for pmUseNone and pmFullScreen.
  void SetNonFullScreenPageMode(TPdfPageMode mode);
  // Puts each preference of the set as true and removes the others; an empty set with no
  // "ViewerPreferences" changes nothing.
  void SetViewerPreference(TPdfViewerPreferences preferences);

  // The destination shown when the file opens (not owned: destinations belong to the
  // document), or null.
  TPdfDestination* OpenAction() const { return openAction_; }
  void SetOpenAction(TPdfDestination* destination) { openAction_ = destination; }
  // Puts "OpenAction" = the destination's array when set, else removes the key.
  void StoreOpenAction();

 private:
  void SetNameInPlace(TPdfDictionary& dictionary, std::string_view key, std::string_view name);

  TPdfDestination* openAction_ = nullptr;
};
