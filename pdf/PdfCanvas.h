#pragma once
// The content canvas of the document's current page: graphics state, transformation,
// clipping, font selection and the placement of external objects. Operators end with LF and
// every number goes through FormatCoordinate.
#include <memory>
#include <string>
#include <string_view>

#include "pdf/PdfDictionary.h"
#include "pdf/PdfStream.h"

class TPdfDoc;
class TPdfFont;

// The text state of a page. Every setter checks its range (ends included), raises
// EPdfInvalidValue outside it and then leaves the value unchanged; none writes anything.
class TPdfCanvasAttribute {
 public:
  float WordSpace() const { return wordSpace_; }
  void SetWordSpace(float value);  // 0 or more
  float CharSpace() const { return charSpace_; }
  void SetCharSpace(float value);  // -30 ... 300
  float FontSize() const { return fontSize_; }
  void SetFontSize(float value);            // 0 ... 300
  TPdfFont* Font() const { return font_; }  // not owned
  void SetFont(TPdfFont* font) { font_ = font; }
  float Leading() const { return leading_; }
  void SetLeading(float value);  // 0 ... 300
  uint16_t HorizontalScaling() const { return horizontalScaling_; }
  void SetHorizontalScaling(int value);  // percent, 10 ... 300

 private:
  float wordSpace_ = 0;
  float charSpace_ = 0;
  float fontSize_ = 0;
  TPdfFont* font_ = nullptr;
  float leading_ = 0;
  uint16_t horizontalScaling_ = 0;
};

class TPdfCanvas {
 public:
  // Lives as long as its document object (not owned).
  explicit TPdfCanvas(TPdfDoc* doc);

  // Makes the page current: the text state of the previous page is kept in hidden entries
  // of that page; a page with such entries gets its state back, a new page gets the defaults
  // (Arial 10, written as the first operator of its content stream).
  void SetPage(TPdfDictionary* page);
  // Forgets the page, its content stream and the selected font without storing anything
  // (document discarded).
  void ClearPage();
  // The current page; EPdfInvalidOperation "GetPage --the Page is nil" without one.
  TPdfDictionary* GetPage() const;
  // The document; EPdfInvalidOperation "ERROR: GetDoc documant is nil." without one.
  TPdfDoc* GetDoc() const;
  TPdfStream* Contents() const { return contents_; }

  // Width (item 2) or height (item 3) of the current page's "MediaBox"; EPdfInvalidOperation
  // "Can not chenge width of this page.." when the page has none.
  void SetPageWidth(int32_t width);
  void SetPageHeight(int32_t height);

  // When set, operators still update resources and text state but append nothing.
  // There is no way back: a preview document keeps it for its life.
  void SwitchOutputOff() { outputOff_ = true; }
  bool OutputOff() const { return outputOff_; }

  // Appends to the content stream; dropped without one or with output off.
  void WriteContent(std::string_view text);
  void SaveState();                                                      // q
  void RestoreState();                                                   // Q
  void Transform(float a, float b, float c, float d, float e, float f);  // cm
  void Rect(float x, float y, float width, float height);                // re
  void ClipPath();                                                       // W
  void EndPath();                                                        // n
  void PaintXObject(std::string_view name);                              // Do

  // Selects the font at the size ("/Fn size Tf") unless both are current already, putting the
  // font into the page's font resources. The size is checked after the operator is written:
  // a size outside 0 ... 300 fails with "SetCharSpace --invalid font size" and FontSize
  // keeps its old value.
  void SelectFont(const std::string& name, float size);

  // Places the registered external object in the rectangle with lower-left corner (x, y):
  // q, "w 0 0 h x y cm", "/Name Do", Q. Unknown names raise EPdfInvalidValue
  // "DrawXObject --XObject not found: NAME" before anything is written or added.
  void DrawXObject(float x, float y, float width, float height, const std::string& name);
  // The same inside the clipping rectangle: q, re, W, n, cm, Do, Q.
  void DrawXObjectEx(float x, float y, float width, float height, float clipX, float clipY,
                     float clipWidth, float clipHeight, const std::string& name);

  TPdfCanvasAttribute& Attributes() { return *attributes_; }
  const TPdfCanvasAttribute& Attributes() const { return *attributes_; }

 private:
  void StoreTextState(TPdfDictionary& page) const;
  bool RestoreTextState(const TPdfDictionary& page);
  void ApplyDefaults();
  void SetMediaBoxItem(int index, int32_t value);
  TPdfStream& FindXObjectFor(const std::string& name, std::string_view operation);

  TPdfStream* contents_ = nullptr;
  TPdfDictionary* page_ = nullptr;
  TPdfDoc* doc_;
  std::unique_ptr<TPdfCanvasAttribute> attributes_;
  bool outputOff_ = false;
};
