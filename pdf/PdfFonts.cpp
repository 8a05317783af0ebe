/*
 * Creates the standard Type 1 fonts and answers width queries for them. Each concrete class only
 * passes a base font name and a width table to the TPdfType1Font constructor, which registers and
 * fills a font dictionary and then attaches it. Attach reads the dictionary back into a table of
 * 256 widths indexed by character code, and CharWidth answers from that table.
 * RegisterStandardFonts connects the public font names to these classes.
 */
#include "pdf/PdfFonts.h"

#include "pdf/PdfFontWidths.h"

namespace {

constexpr TPDF_STR_TBL kType1Names[] = {
    {"Type", "Font"}, {"Subtype", "Type1"}, {"Encoding", "WinAnsiEncoding"}};
constexpr TPDF_INT_TBL kCharacterRange[] = {{"FirstChar", 32}, {"LastChar", 255}};

// One instantiation per class gives a plain function with the signature of TPdfFontFactory, so the
// registry can store a pointer to it.
template <class Font>
std::unique_ptr<TPdfFont> Make(TPdfObjectMgr& manager, const std::string& name) {
  return std::make_unique<Font>(manager, name);
}

}  // namespace

TPdfType1Font::TPdfType1Font(TPdfObjectMgr& manager, std::string name, std::string_view baseFont,
                             const std::array<uint16_t, 224>& widths)
    : TPdfFont(std::move(name)) {
  TPdfDictionary* font = manager.Register(TPdfDictionary::Create(&manager));
  PutNameTable(*font, kType1Names);
  PutNumberTable(*font, kCharacterRange);
  font->Put("BaseFont", std::make_unique<TPdfName>(std::string(baseFont)));
  std::array<int32_t, 224> numbers;
  // Widened to int32_t because the table holds uint16_t values while the array is built from
  // 32-bit numbers.
  std::copy(widths.begin(), widths.end(), numbers.begin());
  font->PutHidden("Widths", TPdfArray::CreateNumbers(&manager, numbers));
  // Must follow the entries above, since Attach reads "FirstChar", "LastChar" and "Widths" from
  // the dictionary. Called from a constructor, it runs this class's Attach and not an override
  // further down.
  Attach(font);
}

// The dictionary must hold "FirstChar", "LastChar" and "Widths"; only "MissingWidth" may be
// absent, and codes outside the widths then count as 0.
void TPdfType1Font::Attach(TPdfDictionary* dictionary) {
  TPdfFont::Attach(dictionary);
  const TPdfNumber* missing = dictionary->NumberOf("MissingWidth");
  widths_.fill(missing != nullptr ? static_cast<uint16_t>(missing->Value()) : 0);
  firstChar_ = static_cast<uint8_t>(dictionary->NumberOf("FirstChar")->Value());
  lastChar_ = static_cast<uint8_t>(dictionary->NumberOf("LastChar")->Value());
  const TPdfArray* widths = dictionary->ArrayOf("Widths");
  // Entry i belongs to code FirstChar + i: with 32 as first code, entry 33 is the width of code
  // 65, "A". The second condition keeps a longer array from writing past code 255.
  for (int i = 0; i < widths->Count() && firstChar_ + i < 256; ++i) {
    widths_[static_cast<size_t>(firstChar_ + i)] =
        static_cast<uint16_t>(static_cast<const TPdfNumber*>(widths->Item(i))->Value());
  }
}

uint16_t TPdfType1Font::CharWidth(std::string_view text, int position) const {
  if (position < 1 || position > static_cast<int>(text.size())) return 0;
  // The cast to unsigned char matters where char is signed: byte 0xE9 must index entry 233, not a
  // negative one. In "AB", position 2 reads text[1], code 66.
  return widths_[static_cast<unsigned char>(text[static_cast<size_t>(position - 1)])];
}

#define PDF_STANDARD_FONT_BODY(Class, BaseFont, Widths)         \
  Class::Class(TPdfObjectMgr& manager, const std::string& name) \
      : TPdfType1Font(manager, name, BaseFont, Widths) {}

PDF_STANDARD_FONT_BODY(TPdfFixedWidth, "Courier", kCourierWidths)
PDF_STANDARD_FONT_BODY(TPdfFixedWidthBold, "Courier-Bold", kCourierWidths)
PDF_STANDARD_FONT_BODY(TPdfFixedWidthItalic, "Courier-Oblique", kCourierWidths)
PDF_STANDARD_FONT_BODY(TPdfFixedWidthBoldItalic, "Courier-BoldOblique", kCourierWidths)
PDF_STANDARD_FONT_BODY(TPdfArial, "Helvetica", kHelveticaWidths)
PDF_STANDARD_FONT_BODY(TPdfArialBold, "Helvetica-Bold", kHelveticaBoldWidths)
PDF_STANDARD_FONT_BODY(TPdfArialItalic, "Helvetica-Oblique", kHelveticaWidths)
PDF_STANDARD_FONT_BODY(TPdfArialBoldItalic, "Helvetica-BoldOblique", kHelveticaBoldWidths)
PDF_STANDARD_FONT_BODY(TPdfTimesRoman, "Times-Roman", kTimesRomanWidths)
PDF_STANDARD_FONT_BODY(TPdfTimesBold, "Times-Bold", kTimesBoldWidths)
PDF_STANDARD_FONT_BODY(TPdfTimesItalic, "Times-Italic", kTimesItalicWidths)
PDF_STANDARD_FONT_BODY(TPdfTimesBoldItalic, "Times-BoldItalic", kTimesBoldItalicWidths)

#undef PDF_STANDARD_FONT_BODY

void RegisterStandardFonts(TPdfFontRegistry& registry) {
  registry.Register("FixedWidth", Make<TPdfFixedWidth>);
  registry.Register("FixedWidth-Bold", Make<TPdfFixedWidthBold>);
  registry.Register("FixedWidth-Italic", Make<TPdfFixedWidthItalic>);
  registry.Register("FixedWidth-BoldItalic", Make<TPdfFixedWidthBoldItalic>);
  registry.Register("Arial", Make<TPdfArial>);
  registry.Register("Arial-Bold", Make<TPdfArialBold>);
  registry.Register("Arial-Italic", Make<TPdfArialItalic>);
  registry.Register("Arial-BoldItalic", Make<TPdfArialBoldItalic>);
  registry.Register("Times-Roman", Make<TPdfTimesRoman>);
  registry.Register("Times-Bold", Make<TPdfTimesBold>);
  registry.Register("Times-Italic", Make<TPdfTimesItalic>);
  registry.Register("Times-BoldItalic", Make<TPdfTimesBoldItalic>);
}
