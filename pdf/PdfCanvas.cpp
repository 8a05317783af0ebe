/*
 * Turns drawing calls into operators appended to the current page's content stream and tracks the
 * text state that goes with them. SetPage drives the state: it saves the old page's values into
 * that page, then restores the new page's values or applies defaults. Font and object calls need a
 * current page and a document, and they register what they use in the page's resources before
 * writing the operator that names it. Output passes through WriteContent, the one place that
 * decides whether text is appended.
 */
#include "pdf/PdfCanvas.h"

#include <limits>

#include "pdf/PdfDoc.h"

namespace {

void CheckRange(float value, float low, float high, const char* message) {
  if (value < low || value > high) throw EPdfInvalidValue(message);
}

// Word space has no upper end: every value from 0 on is accepted, the largest float too.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

}  // namespace

void TPdfCanvasAttribute::SetWordSpace(float value) {
  CheckRange(value, 0, kNoLimit, "SetWordSpace --invalid word space");
  wordSpace_ = value;
}

void TPdfCanvasAttribute::SetCharSpace(float value) {
  CheckRange(value, -30, 300, "SetCharSpace --invalid char space");
  charSpace_ = value;
}

void TPdfCanvasAttribute::SetFontSize(float value) {
  CheckRange(value, 0, 300, "SetCharSpace --invalid font size");
  fontSize_ = value;
}

void TPdfCanvasAttribute::SetLeading(float value) {
  CheckRange(value, 0, 300, "SetLeading --invalid font size");
  leading_ = value;
}

void TPdfCanvasAttribute::SetHorizontalScaling(int value) {
  // The range is tested on the int, before narrowing; a value such as 65636 would otherwise wrap
  // to 100 in 16 bits and look valid.
  if (value < 10 || value > 300) throw EPdfInvalidValue("SetHorizontalScaling --invalid font size");
  horizontalScaling_ = static_cast<uint16_t>(value);
}

TPdfCanvas::TPdfCanvas(TPdfDoc* doc)
    : doc_(doc), attributes_(std::make_unique<TPdfCanvasAttribute>()) {}

// Saves the font by name rather than by pointer, so restoring looks it up in the document again.
// The entries and their number types must match what RestoreTextState reads.
void TPdfCanvas::StoreTextState(TPdfDictionary& page) const {
  const TPdfCanvasAttribute& a = *attributes_;
  const std::string font = a.Font() != nullptr ? a.Font()->Name() : std::string();
  page.PutHidden("_Font", std::make_unique<TPdfName>(font));
  page.PutHidden("_Font_Size", std::make_unique<TPdfReal>(a.FontSize()));
  page.PutHidden("_Word_Space", std::make_unique<TPdfReal>(a.WordSpace()));
  page.PutHidden("_Char_Space", std::make_unique<TPdfReal>(a.CharSpace()));
  page.PutHidden("_HScalling", std::make_unique<TPdfNumber>(a.HorizontalScaling()));
  page.PutHidden("_Leading", std::make_unique<TPdfReal>(a.Leading()));
}

bool TPdfCanvas::RestoreTextState(const TPdfDictionary& page) {
  const TPdfName* font = page.NameOf("_Font");
  // "_Font" serves as the marker for a saved state. Once it is present the other five entries are
  // read without a null check, so StoreTextState must keep writing all of them together.
  if (font == nullptr) return false;
  TPdfCanvasAttribute& a = *attributes_;
  a.SetFont(GetDoc()->GetFont(font->Value()));
  a.SetFontSize(static_cast<float>(page.RealOf("_Font_Size")->Value()));
  a.SetWordSpace(static_cast<float>(page.RealOf("_Word_Space")->Value()));
  a.SetCharSpace(static_cast<float>(page.RealOf("_Char_Space")->Value()));
  a.SetHorizontalScaling(page.NumberOf("_HScalling")->Value());
  a.SetLeading(static_cast<float>(page.RealOf("_Leading")->Value()));
  return true;
}

void TPdfCanvas::ApplyDefaults() {
  TPdfCanvasAttribute& a = *attributes_;
  // Clearing the font defeats the early return in SelectFont. Otherwise, moving from a page
  // already using Arial 10 to a new page would write no font operator there, although each content
  // stream needs its own.
  a.SetFont(nullptr);
  SelectFont("Arial", 10);
  a.SetCharSpace(0);
  a.SetWordSpace(0);
  a.SetHorizontalScaling(100);
  a.SetLeading(0);
}

void TPdfCanvas::SetPage(TPdfDictionary* page) {
  // The old state must be saved before page_ changes and before restoring overwrites the shared
  // attributes. Both page_ and contents_ must then be set before ApplyDefaults, because SelectFont
  // asks for the page and writes to its stream. With a null page the attributes simply keep their
  // last values.
  if (page_ != nullptr) StoreTextState(*page_);
  page_ = page;
  contents_ = page != nullptr ? dynamic_cast<TPdfStream*>(page->Find("Contents")) : nullptr;
  if (page != nullptr && !RestoreTextState(*page)) ApplyDefaults();
}

void TPdfCanvas::ClearPage() {
  page_ = nullptr;
  contents_ = nullptr;
  // The font dies with its document; the text state must not keep pointing at it.
  attributes_->SetFont(nullptr);
}

TPdfDictionary* TPdfCanvas::GetPage() const {
  if (page_ == nullptr) throw EPdfInvalidOperation("GetPage --the Page is nil");
  return page_;
}

TPdfDoc* TPdfCanvas::GetDoc() const {
  if (doc_ == nullptr) throw EPdfInvalidOperation("ERROR: GetDoc documant is nil.");
  return doc_;
}

void TPdfCanvas::SetMediaBoxItem(int index, int32_t value) {
  TPdfArray* mediaBox = GetPage()->ArrayOf("MediaBox");
  if (mediaBox == nullptr) throw EPdfInvalidOperation("Can not chenge width of this page..");
  // Changes the number inside the existing array, so items 2 and 3 must be numbers. For example,
  // width 595 turns [0 0 612 792] into [0 0 595 792].
  static_cast<TPdfNumber*>(mediaBox->Item(index))->SetValue(value);
}

void TPdfCanvas::SetPageWidth(int32_t width) {
  SetMediaBoxItem(2, width);
}
void TPdfCanvas::SetPageHeight(int32_t height) {
  SetMediaBoxItem(3, height);
}

void TPdfCanvas::WriteContent(std::string_view text) {
  if (contents_ != nullptr && !outputOff_) contents_->Data().append(text);
}

void TPdfCanvas::SaveState() {
  WriteContent("q\n");
}
void TPdfCanvas::RestoreState() {
  WriteContent("Q\n");
}
void TPdfCanvas::ClipPath() {
  WriteContent("W\n");
}
void TPdfCanvas::EndPath() {
  WriteContent("n\n");
}

void TPdfCanvas::Transform(float a, float b, float c, float d, float e, float f) {
  WriteContent(FormatCoordinate(a) + " " + FormatCoordinate(b) + " " + FormatCoordinate(c) + " " +
               FormatCoordinate(d) + " " + FormatCoordinate(e) + " " + FormatCoordinate(f) +
               " cm\n");
}

void TPdfCanvas::Rect(float x, float y, float width, float height) {
  WriteContent(FormatCoordinate(x) + " " + FormatCoordinate(y) + " " + FormatCoordinate(width) +
               " " + FormatCoordinate(height) + " re\n");
}

void TPdfCanvas::PaintXObject(std::string_view name) {
  WriteContent("/" + std::string(name) + " Do\n");
}

void TPdfCanvas::SelectFont(const std::string& name, float size) {
  TPdfDictionary& page = *GetPage();
  TPdfFont* font = GetDoc()->GetFont(name);
  // Both font and size must match to skip the work: going from Arial 10 to Arial 12 writes a new
  // operator, while asking for Arial 12 again writes nothing.
  if (font == attributes_->Font() && size == attributes_->FontSize()) return;
  // The operator uses the resource name stored in the font's own dictionary, not the font name
  // passed by the caller, so the same key must be used in the page's font resources.
  const std::string resource = font->Data()->NameOf("Name")->Value();
  TPdfDictionary* fonts = ResourceOf(page, "Font");
  if (fonts->Find(resource) == nullptr) fonts->Put(resource, font->Data());
  if (contents_ != nullptr) WriteContent("/" + resource + " " + FormatCoordinate(size) + " Tf\n");
  attributes_->SetFont(font);
  attributes_->SetFontSize(size);
}

TPdfStream& TPdfCanvas::FindXObjectFor(const std::string& name, std::string_view operation) {
  TPdfDictionary& page = *GetPage();
  // The lookup comes before the resource dictionary is requested, so an unknown name fails with
  // the page untouched. An object already listed under this name is not added again, which lets it
  // be drawn repeatedly on one page.
  TPdfStream* object = GetDoc()->FindXObject(name);
  if (object == nullptr) {
    throw EPdfInvalidValue(std::string(operation) + " --XObject not found: " + name);
  }
  TPdfDictionary* xObjects = ResourceOf(page, "XObject");
  if (xObjects->Find(name) == nullptr) xObjects->Put(name, object);
  return *object;
}

void TPdfCanvas::DrawXObject(float x, float y, float width, float height, const std::string& name) {
  TPdfStream& object = FindXObjectFor(name, "DrawXObject");
  SaveState();
  // An image XObject fills the unit square, so this matrix scales it to size and moves it into
  // place. With x 50, y 100, width 200 and height 80, the corner (1, 1) lands at (250, 180). The
  // surrounding save and restore keep the matrix from affecting later drawing.
  Transform(width, 0, 0, height, x, y);
  PaintXObject(object.Attributes().NameOf("Name")->Value());
  RestoreState();
}

void TPdfCanvas::DrawXObjectEx(float x, float y, float width, float height, float clipX,
                               float clipY, float clipWidth, float clipHeight,
                               const std::string& name) {
  TPdfStream& object = FindXObjectFor(name, "DrawXObjectEx");
  SaveState();
  // The clip rectangle is given in the coordinates in force before the placement matrix, so it has
  // to precede Transform; afterwards it would be scaled by width and height too. W only marks the
  // path for clipping, and the following n puts it into effect without painting the rectangle.
  Rect(clipX, clipY, clipWidth, clipHeight);
  ClipPath();
  EndPath();
  Transform(width, 0, 0, height, x, y);
  PaintXObject(object.Attributes().NameOf("Name")->Value());
  // Undoes the clip as well as the matrix; PDF has no operator that enlarges a clipping path, so
  // restoring the saved state is the way back.
  RestoreState();
}
