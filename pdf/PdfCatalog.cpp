/*
 * Edits the catalog dictionary returned by Data(). The setters turn enum values into PDF names
 * through the tables below and write them at once, into the catalog itself or into its nested
 * ViewerPreferences dictionary. The open action takes two steps: SetOpenAction only remembers a
 * pointer, and the dictionary changes when StoreOpenAction runs.
 */
#include "pdf/PdfCatalog.h"

#include <array>

#include "pdf/PdfDestination.h"
#include "pdf/PdfFormat.h"

namespace {

// Indexed by enum value, so the order must match TPdfPageMode; at() throws std::out_of_range for a
// value past the end.
constexpr std::array<std::string_view, 4> kPageModeNames = {"UseNone", "UseOutlines", "UseThumbs",
                                                            "FullScreen"};
constexpr std::array<std::string_view, 4> kPageLayoutNames = {"SinglePage", "OneColumn",
                                                              "TwoColumnLeft", "TwoColumnRight"};
constexpr std::array<TPdfViewerPreference, 5> kViewerPreferences = {
    vpHideToolbar, vpHideMenubar, vpHideWindowUI, vpFitWindow, vpCenterWindow};
constexpr std::array<std::string_view, 5> kViewerPreferenceNames = {
    "HideToolbar", "HideMenubar", "HideWindowUI", "FitWindow", "CenterWindow"};

}  // namespace

std::string_view PdfNameOf(TPdfPageMode mode) {
  return kPageModeNames.at(mode);
}
std::string_view PdfNameOf(TPdfPageLayout layout) {
  return kPageLayoutNames.at(layout);
}
std::string_view PdfNameOf(TPdfViewerPreference preference) {
  return kViewerPreferenceNames.at(preference);
}

void TPdfCatalog::SetPages(TPdfDictionary* pages) {
  // The raw pointer selects the Put that stores a reference, so a direct dictionary typed Pages is
  // refused with EPdfInvalidValue.
  if (pages != nullptr && TypeNameOf(*pages) == "Pages") Data()->Put("Pages", pages);
}

void TPdfCatalog::SetNameInPlace(TPdfDictionary& dictionary, std::string_view key,
                                 std::string_view name) {
  // Changing the present name keeps the entry's position, while Put would move it to the end. A
  // value of another kind also gives null here and is replaced.
  if (TPdfName* present = dictionary.NameOf(key)) {
    present->SetValue(std::string(name));
  } else {
    dictionary.Put(key, std::make_unique<TPdfName>(std::string(name)));
  }
}

void TPdfCatalog::SetPageMode(TPdfPageMode mode) {
  SetNameInPlace(*Data(), "PageMode", PdfNameOf(mode));
}

void TPdfCatalog::SetPageLayout(TPdfPageLayout layout) {
  SetNameInPlace(*Data(), "PageLayout", PdfNameOf(layout));
}

void TPdfCatalog::SetNonFullScreenPageMode(TPdfPageMode mode) {
  TPdfDictionary* preferences = Data()->DictionaryOf("ViewerPreferences");
  if (preferences == nullptr) {
    preferences = Data()->Put("ViewerPreferences", TPdfDictionary::Create(Data()->Manager()));
  }
  if (mode == pmUseOutlines || mode == pmUseThumbs) {
    SetNameInPlace(*preferences, "NonFullScreenPageMode", PdfNameOf(mode));
  } else {
    preferences->Remove("NonFullScreenPageMode");
  }
}

void TPdfCatalog::SetViewerPreference(TPdfViewerPreferences preferences) {
  TPdfDictionary* dictionary = Data()->DictionaryOf("ViewerPreferences");
  if (dictionary == nullptr) {
    if (preferences.Empty()) return;
    dictionary = Data()->Put("ViewerPreferences", TPdfDictionary::Create(Data()->Manager()));
  }
  // With only vpFitWindow in the set, FitWindow is put as true and the other four keys are
  // removed; keys outside the table, such as NonFullScreenPageMode, stay.
  for (TPdfViewerPreference preference : kViewerPreferences) {
    if (preferences.Contains(preference)) {
      dictionary->Put(PdfNameOf(preference), std::make_unique<TPdfBoolean>(true));
    } else {
      dictionary->Remove(PdfNameOf(preference));
    }
  }
}

void TPdfCatalog::StoreOpenAction() {
  if (openAction_ != nullptr) {
    // The array is a snapshot, so later changes to the destination need another call.
    Data()->Put("OpenAction", openAction_->BuildArray());
  } else {
    Data()->Remove("OpenAction");
  }
}
