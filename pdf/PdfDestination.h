#pragma once
// A destination: a page of the document and a view of it.
#include <array>
#include <memory>

#include "pdf/PdfArray.h"
#include "pdf/PdfDictionary.h"

class TPdfDoc;

enum TPdfDestKind : uint8_t { dkXYZ, dkFit, dkFitH, dkFitV, dkFitR, dkFitB, dkFitBH, dkFitBV };

std::string_view PdfNameOf(TPdfDestKind kind);

// An object of the report layer that a destination or outline entry owns and destroys with
// itself.
class TPdfCompanion {
 public:
  virtual ~TPdfCompanion() = default;
};

class TPdfDestination {
 public:
  // Indexes of Coordinate / SetCoordinate.
  static constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

  // On the canvas's current page of an open document. Refused with EPdfInvalidOperation
  // "TPdfDestination --cannot destination object." when the document is null or not open,
  // and "GetPage --the Page is nil" when it has no page. Made by TPdfDoc::NewDestination.
  explicit TPdfDestination(TPdfDoc* doc);

  TPdfDoc* Doc() const { return doc_; }
  TPdfDictionary* Page() const { return page_; }
  TPdfDestKind DestKind() const { return destKind_; }
  void SetDestKind(TPdfDestKind kind) { destKind_ = kind; }

  // Page-space coordinates (origin lower left); a negative value is stored as -1. Indexes
  // outside 0 ... 3 are ignored (and read as 0).
  int32_t Coordinate(int index) const;
  void SetCoordinate(int index, int32_t value);
  int32_t Left() const { return Coordinate(kLeft); }
  int32_t Top() const { return Coordinate(kTop); }
  int32_t Right() const { return Coordinate(kRight); }
  int32_t Bottom() const { return Coordinate(kBottom); }

  float Zoom() const { return zoom_; }
  // Accepts 0 ... 10; refuses others with EPdfInvalidValue and keeps the old value.
  void SetZoom(float value);

  // Item 3 of the page's "MediaBox", or the document's default page height without one.
  int32_t PageHeight() const;
  // A new array: the page, the kind's name and the kind's coordinates.
  std::unique_ptr<TPdfArray> BuildArray();

  TPdfCompanion* Companion() const { return companion_.get(); }
  void SetCompanion(std::unique_ptr<TPdfCompanion> companion) { companion_ = std::move(companion); }

 private:
  TPdfDoc* doc_;
  TPdfDictionary* page_ = nullptr;
  TPdfDestKind destKind_ = dkXYZ;
  std::array<int32_t, 4> coordinates_{};
  float zoom_ = 1;
  std::unique_ptr<TPdfCompanion> companion_;
};
