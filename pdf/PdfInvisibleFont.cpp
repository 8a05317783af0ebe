/*
 * Builds a Type 3 font that starts with no characters and grows by one code at a time. The
 * constructor registers the glyph stream, the ToUnicode stream and the font dictionary; CodeOf
 * then looks a character up and, when it is new and a code is free, has AddCode extend the
 * dictionary and rewrite the map. A character's index in characters_ is its code, so entries must
 * not be reordered or removed once text uses them.
 */
#include "pdf/PdfInvisibleFont.h"

#include <algorithm>
#include <cstdio>

#include "pdf/PdfArray.h"
#include "pdf/PdfCodePage.h"
#include "pdf/PdfDictionary.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfStream.h"

namespace {

constexpr TPDF_STR_TBL kType3Names[] = {{"Type", "Font"}, {"Subtype", "Type3"}};
// At most this many mappings between beginbfchar and endbfchar.
constexpr size_t kMappingsPerSection = 100;

std::string GlyphName(int code) {
  return "g" + std::to_string(code);
}

std::string Hex(unsigned value, int digits) {
  // Room for eight digits and the terminator, enough for a 32-bit value; 10 with two digits gives
  // "0A".
  char text[9];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::unique_ptr<TPdfArray> Numbers(std::initializer_list<double> values) {
  auto array = TPdfArray::Create(nullptr);
  for (double value : values) array->Add(std::make_unique<TPdfReal>(value));
  return array;
}

constexpr TPDF_INT_TBL kDescriptorNumbers[] = {
    {"Flags", 4},  // symbolic: the codes are the font's own
    {"ItalicAngle", 0},
    {"Ascent", TPdfInvisibleFont::kAscent},
    {"Descent", TPdfInvisibleFont::kDescent},
    {"CapHeight", TPdfInvisibleFont::kAscent},
    {"StemV", 0},
};

TPdfDictionary* MakeDescriptor(TPdfObjectMgr& manager) {
  TPdfDictionary* descriptor = manager.Register(TPdfDictionary::Create(&manager));
  descriptor->Put("Type", std::make_unique<TPdfName>("FontDescriptor"));
  descriptor->Put("FontName", std::make_unique<TPdfName>("InvisibleText"));
  descriptor->Put("FontBBox",
                  Numbers({0, TPdfInvisibleFont::kDescent, TPdfInvisibleFont::kGlyphWidth,
                           TPdfInvisibleFont::kAscent}));
  TPdfDictionaryWrapper::PutNumberTable(*descriptor, kDescriptorNumbers);
  return descriptor;
}

std::unique_ptr<TPdfFont> MakeInvisibleFont(TPdfObjectMgr& manager, const std::string& name) {
  return std::make_unique<TPdfInvisibleFont>(manager, name);
}

}  // namespace

TPdfInvisibleFont::TPdfInvisibleFont(TPdfObjectMgr& manager, std::string name)
    : TPdfFont(std::move(name)) {
  glyph_ = manager.Register(TPdfStream::Create(&manager));
  // The procedure is "500 0 d0": it only declares the advance, and as no painting operator
  // follows, nothing is drawn.
  glyph_->Data() = std::to_string(kGlyphWidth) + " 0 d0\n";
  toUnicode_ = manager.Register(TPdfStream::Create(&manager));
  TPdfDictionary* font = manager.Register(TPdfDictionary::Create(&manager));
  PutNameTable(*font, kType3Names);
  font->Put("FontBBox", Numbers({0, kDescent, kGlyphWidth, kAscent}));
  // Scales 1000 glyph units to one unit of text space: at size 12 the advance is 500 * 0.001 * 12
  // = 6.
  font->Put("FontMatrix", Numbers({0.001, 0, 0, 0.001, 0, 0}));
  font->Put("CharProcs", TPdfDictionary::Create(&manager));
  auto encoding = TPdfDictionary::Create(&manager);
  encoding->Put("Type", std::make_unique<TPdfName>("Encoding"));
  // The leading 0 is the code of the first name after it; later names take the following codes, as
  // in [0 /g0 /g1 /g2], so AddCode only has to append.
  encoding->Put("Differences", TPdfArray::Create(&manager))->Add(std::make_unique<TPdfNumber>(0));
  font->Put("Encoding", std::move(encoding));
  font->Put("FirstChar", std::make_unique<TPdfNumber>(0));
  font->Put("LastChar", std::make_unique<TPdfNumber>(0));
  font->Put("Widths", TPdfArray::Create(&manager));
  font->Put("ToUnicode", toUnicode_);
  font->Put("FontDescriptor", MakeDescriptor(manager));
  // AddCode reaches the dictionary through Data(), so the font must be attached before the first
  // CodeOf.
  Attach(font);
}

int TPdfInvisibleFont::FindCode(char32_t character) const {
  const auto found = std::find(characters_.begin(), characters_.end(), character);
  return found != characters_.end() ? static_cast<int>(found - characters_.begin()) : -1;
}

int TPdfInvisibleFont::CodeOf(char32_t character) {
  const int known = FindCode(character);
  // In a full font an unknown character leaves known at -1, which is then the answer the caller
  // gets.
  if (known >= 0 || CodesUsed() == kCodeCount) return known;
  AddCode(character);
  return CodesUsed() - 1;
}

uint16_t TPdfInvisibleFont::CharWidth(std::string_view text, int position) const {
  // Positions count from 1, so "ab" has positions 1 and 2; others have width 0.
  if (position < 1 || position > static_cast<int>(text.size())) return 0;
  // Without the cast, codes from 128 up could turn negative where char is signed. Bytes whose code
  // is not handed out yet have width 0.
  return static_cast<unsigned char>(text[static_cast<size_t>(position - 1)]) < characters_.size()
             ? kGlyphWidth
             : 0;
}

void TPdfInvisibleFont::AddCode(char32_t character) {
  // Read before push_back: the old count is the index the new character gets.
  const int code = CodesUsed();
  characters_.push_back(character);
  TPdfDictionary& font = *Data();
  const std::string glyph = GlyphName(code);
  // Every glyph name leads to the same empty procedure; the names differ only so that each code
  // has its own.
  font.DictionaryOf("CharProcs")->Put(glyph, glyph_);
  font.DictionaryOf("Encoding")->ArrayOf("Differences")->Add(std::make_unique<TPdfName>(glyph));
  // LastChar and Widths grow together, keeping one width for each code from 0 to LastChar.
  font.NumberOf("LastChar")->SetValue(code);
  font.ArrayOf("Widths")->Add(std::make_unique<TPdfNumber>(kGlyphWidth));
  WriteToUnicode();
}

void TPdfInvisibleFont::WriteToUnicode() {
  std::string& map = toUnicode_->Data();
  map =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<00> <FF>\n"
      "endcodespacerange\n";
  // A full font of 256 characters gives sections of 100, 100 and 56; a font without characters
  // gives none.
  for (size_t first = 0; first < characters_.size(); first += kMappingsPerSection) {
    const size_t end = std::min(characters_.size(), first + kMappingsPerSection);
    map += std::to_string(end - first) + " beginbfchar\n";
    for (size_t code = first; code < end; ++code) {
      map += "<" + Hex(static_cast<unsigned>(code), 2) + "> <" +
             HexOfBytes(Utf16BEOfCodePoint(characters_[code])) + ">\n";
    }
    map += "endbfchar\n";
  }
  map +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
}

void RegisterInvisibleFont(TPdfFontRegistry& registry) {
  registry.Register(TPdfInvisibleFont::kKindName, MakeInvisibleFont);
}
