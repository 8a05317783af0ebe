/*
 * Holds a page and a view of it, and turns them into a PDF destination array on request. The
 * constructor fixes the page, the setters check and store the view, and BuildArray picks the
 * stored values that the current kind needs. Coordinates and zoom are shared by the kinds, so
 * switching the kind keeps them.
 */
#include "pdf/PdfDestination.h"

#include <array>
#include <string>

#include "pdf/PdfDoc.h"

namespace {

// In the order of TPdfDestKind, whose values index this table.
constexpr std::array<std::string_view, 8> kDestKindNames = {"XYZ",  "Fit",  "FitH",  "FitV",
                                                            "FitR", "FitB", "FitBH", "FitBV"};
constexpr float kMaxZoom = 10;

}  // namespace

std::string_view PdfNameOf(TPdfDestKind kind) {
  return kDestKindNames.at(kind);
}

TPdfDestination::TPdfDestination(TPdfDoc* doc) : doc_(doc) {
  if (doc == nullptr || !doc->HasDocument()) {
    throw EPdfInvalidOperation("TPdfDestination --cannot destination object.");
  }
  // The page is taken once; moving the canvas to another page later does not change this
  // destination.
  page_ = doc->GetCanvas()->GetPage();
}

int32_t TPdfDestination::Coordinate(int index) const {
  return index >= 0 && index < 4 ? coordinates_[static_cast<size_t>(index)] : 0;
}

void TPdfDestination::SetCoordinate(int index, int32_t value) {
  if (index < 0 || index >= 4 || coordinates_[static_cast<size_t>(index)] == value) return;
  // Folds negative input into one marker: -7 is stored as -1.
  coordinates_[static_cast<size_t>(index)] = value < 0 ? -1 : value;
}

void TPdfDestination::SetZoom(float value) {
  if (value == zoom_) return;
  if (value < 0) throw EPdfInvalidValue("Zoom property cannot set to under 0.");
  // The limit itself is accepted: 10 passes, 10.5 throws before zoom_ is touched.
  if (value > kMaxZoom) {
    throw EPdfInvalidValue("Zoom property cannot set to over " +
                           std::to_string(static_cast<int>(kMaxZoom)) + ".");
  }
  zoom_ = value;
}

int32_t TPdfDestination::PageHeight() const {
  const TPdfArray* mediaBox = page_->ArrayOf("MediaBox");
  if (mediaBox == nullptr) return doc_->DefaultPageHeight();
  return static_cast<const TPdfNumber*>(mediaBox->Item(3))->Value();
}

std::unique_ptr<TPdfArray> TPdfDestination::BuildArray() {
  auto array = TPdfArray::Create(doc_->GetXref());
  array->Add(page_);
  array->Add(std::make_unique<TPdfName>(std::string(PdfNameOf(destKind_))));
  auto number = [&array](int32_t value) { array->Add(std::make_unique<TPdfNumber>(value)); };
  auto numberOrNull = [&array, &number](int32_t value) {
    if (value < 0) {
      array->Add(std::make_unique<TPdfNull>());
    } else {
      number(value);
    }
  };
  // A new destination has kind dkXYZ, zero coordinates and zoom 1, so the page and name are
  // followed by 0, 0 and 1.
  switch (destKind_) {
    case dkXYZ:
      number(Left());
      number(Top());
      if (zoom_ < 0) zoom_ = 0;
      array->Add(std::make_unique<TPdfReal>(zoom_));
      break;
    case dkFit:
    case dkFitB:
      break;
    case dkFitH:
    case dkFitBH:
      number(Top());
      break;
    case dkFitV:
    case dkFitBV:
      number(Left());
      break;
    case dkFitR:
      // The written order differs from the index order: left 10, top 700, right 200, bottom 500
      // come out as 10 500 200 700.
      number(Left());
      number(Bottom());
      numberOrNull(Right());
      numberOrNull(Top());
      break;
  }
  return array;
}
