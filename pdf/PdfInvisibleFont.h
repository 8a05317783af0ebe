#pragma once
// The font of the invisible text layer: a Type 3 font whose glyphs draw nothing, each one
// advancing half the font size, with a ToUnicode map that gives every code the characters it
// stands for. Readers select, search and copy the text through that map; nothing is embedded.
//
// Type 3 fonts and ToUnicode maps both exist in PDF 1.2, so files with a text layer keep the
// writer's version. The font descriptor (which later versions define for Type 3 fonts, and
// older readers ignore) gives readers the letters' height; without it poppler assumes
// letters far taller than the em, and words' boxes would reach into the lines around them. A simple
// font has one-byte codes: the font hands out the 256 codes to the characters in the order they are
// first asked for, and a full font leaves the next characters to a new one.
#include <string>
#include <vector>

#include "pdf/PdfFont.h"

class TPdfStream;

class TPdfInvisibleFont : public TPdfFont {
 public:
  static constexpr int kCodeCount = 256;
  // Advance of every glyph, in thousandths of the font size.
  static constexpr int kGlyphWidth = 500;
  // Top and bottom of the letters, in thousandths of the font size: readers take a word's
  // box from them, so text drawn at the size of its em covers its letters.
  static constexpr int kAscent = 750;
  static constexpr int kDescent = -110;
  // The name under which the font registry knows the kind.
  static constexpr const char* kKindName = "Invisible-Text";

  // Registers the font dictionary, its one glyph procedure and its ToUnicode stream with the
  // manager.
  TPdfInvisibleFont(TPdfObjectMgr& manager, std::string name);

  // The code of the character (a Unicode scalar value), given a new one while codes are
  // free; -1 when the font is full and has none for it.
  int CodeOf(char32_t character);
  // The code the character has already, or -1.
  int FindCode(char32_t character) const;
  int CodesUsed() const { return static_cast<int>(characters_.size()); }
  uint16_t CharWidth(std::string_view text, int position) const override;

 private:
  void AddCode(char32_t character);
  void WriteToUnicode();

  TPdfStream* glyph_;
  TPdfStream* toUnicode_;
  std::vector<char32_t> characters_;  // by code
};

// Registers the kind under kKindName.
void RegisterInvisibleFont(TPdfFontRegistry& registry);
