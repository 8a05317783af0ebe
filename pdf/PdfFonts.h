#pragma once
// The twelve standard Type 1 fonts (Courier, Helvetica and Times families). No font program
// is embedded; a font object is a font dictionary and a width table kept in memory.
#include <array>
#include <span>

#include "pdf/PdfFont.h"

class TPdfFontRegistry;

class TPdfType1Font : public TPdfFont {
 public:
  uint8_t FirstChar() const { return firstChar_; }
  uint8_t LastChar() const { return lastChar_; }
  // Width table entry of the code, in thousandths of the font size.
  uint16_t Width(uint8_t code) const { return widths_[code]; }

  // Fills the character range and the width table from the dictionary's "FirstChar",
  // "LastChar", "Widths" (and "MissingWidth" as default).
  void Attach(TPdfDictionary* dictionary) override;
  uint16_t CharWidth(std::string_view text, int position) const override;

 protected:
  // Registers a new font dictionary with the manager and fills it: Type, Subtype, Encoding,
  // FirstChar 32, LastChar 255, BaseFont and the hidden Widths of codes 32 ... 255.
  TPdfType1Font(TPdfObjectMgr& manager, std::string name, std::string_view baseFont,
                const std::array<uint16_t, 224>& widths);

 private:
  uint8_t firstChar_ = 0;
  uint8_t lastChar_ = 0;
  std::array<uint16_t, 256> widths_{};
};

#define PDF_STANDARD_FONT(Class)                            \
  class Class : public TPdfType1Font {                      \
   public:                                                  \
    Class(TPdfObjectMgr& manager, const std::string& name); \
  }

PDF_STANDARD_FONT(TPdfFixedWidth);
PDF_STANDARD_FONT(TPdfFixedWidthBold);
PDF_STANDARD_FONT(TPdfFixedWidthItalic);
PDF_STANDARD_FONT(TPdfFixedWidthBoldItalic);
PDF_STANDARD_FONT(TPdfArial);
PDF_STANDARD_FONT(TPdfArialBold);
PDF_STANDARD_FONT(TPdfArialItalic);
PDF_STANDARD_FONT(TPdfArialBoldItalic);
PDF_STANDARD_FONT(TPdfTimesRoman);
PDF_STANDARD_FONT(TPdfTimesBold);
PDF_STANDARD_FONT(TPdfTimesItalic);
PDF_STANDARD_FONT(TPdfTimesBoldItalic);

#undef PDF_STANDARD_FONT

// Registers the twelve font names ("FixedWidth" ... "Times-BoldItalic") with their kinds.
void RegisterStandardFonts(TPdfFontRegistry& registry);
