// The invisible text layer: the Type 3 font with its ToUnicode map, and the exact content
// stream of the lines drawn with it.
#include "pdf/PdfCodePage.h"
#include "pdf/PdfDoc.h"
#include "pdf/PdfInvisibleFont.h"
#include "pdf/PdfTextLayer.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ContentOf;
using pdftest::SaveChecked;
using pdftest::ValueBytes;

namespace {

// Draws lines of words through DrawInvisibleText and checks the resulting content stream and the
// fonts made for it. The fixture opens a document with one page; Written returns what the layer
// added to the current page, and FontNumber picks the invisible fonts out of the document's list.
// Parameterised tests cover the ToUnicode map and the four directions. Character codes belong to
// the document's fonts and are given out in order of first use, so the expected hex strings depend
// on everything drawn earlier in the same test.
std::string Utf8Of(char32_t c) {
  const auto byte = [](unsigned value) { return static_cast<char>(value); };
  if (c < 0x80) return std::string(1, byte(c));
  if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
}

class PdfTextLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.NewDocument();
    doc.AddPage();
  }
  // What the layer wrote after the page's default font selection.
  std::string Written() { return ContentOf(doc).substr(10); }
  // Counts only the invisible fonts, so index 0 is F1 and not the page's default font F0. An index
  // with no font behind it throws through at().
  TPdfInvisibleFont& FontNumber(size_t index) {
    std::vector<TPdfInvisibleFont*> fonts;
    for (const auto& font : doc.Fonts()) {
      if (auto* invisible = dynamic_cast<TPdfInvisibleFont*>(font.get()))
        fonts.push_back(invisible);
    }
    return *fonts.at(index);
  }

  pdftest::FixedClock clock{2024, 1, 2, 3, 4, 5};
  testsupport::TempDir folder;
  TPdfDoc doc;
};

TEST_F(PdfTextLayerTest, ALineIsOneInvisibleTextObjectWithEachWordOnItsBox) {
  // Every glyph is half the font size wide, and Tz stretches the word to its box. At size 20, "Hi"
  // is naturally 2 x 10 = 20 wide, so a box of 30 gives 150; "you" is 30 wide, so 24 gives 80.
  // Codes run on across words: H and i are 0 and 1, then y, o and u are 2 to 4.
  DrawInvisibleText(*doc.GetCanvas(), {{0, 20, {{"Hi", 10, 700, 30}, {"you", 50.5, 700.25, 24}}}});
  EXPECT_EQ(Written(),
            "q\n"
            "BT\n3 Tr\n"
            "/F1 20 Tf\n"
            "150 Tz\n1 0 0 1 10 700 Tm\n<0001> Tj\n"
            "80 Tz\n1 0 0 1 50.5 700.25 Tm\n<020304> Tj\n"
            "ET\n"
            "Q\n");
  EXPECT_EQ(ValueBytes(*ResourceOf(*doc.GetCanvas()->GetPage(), "Font")),
            "<<\r\n/F0 6 0 R\r\n/F1 9 0 R\r\n>>");
}

TEST_F(PdfTextLayerTest, TheFontIsAType3FontWhoseGlyphsDrawNothing) {
  // Two characters are enough to show that the glyph names g0 and g1 share one stream, object 7.
  // Its only operator, d0, sets the width of 500, which the font matrix scales to half the font
  // size.
  DrawInvisibleText(*doc.GetCanvas(), {{0, 10, {{"ab", 0, 0, 10}}}});
  TPdfInvisibleFont& font = FontNumber(0);
  EXPECT_EQ(
      ValueBytes(*font.Data()),
      "<<\r\n/Type /Font\r\n/Subtype /Type3\r\n/FontBBox [0 -110 500 750 ]\r\n"
      "/FontMatrix [0.001 0 0 0.001 0 0 ]\r\n/CharProcs <<\r\n/g0 7 0 R\r\n/g1 7 0 R\r\n>>\r\n"
      "/Encoding <<\r\n/Type /Encoding\r\n/Differences [0 /g0 /g1 ]\r\n>>\r\n"
      "/FirstChar 0\r\n/LastChar 1\r\n/Widths [500 500 ]\r\n/ToUnicode 8 0 R\r\n"
      "/FontDescriptor 10 0 R\r\n/Name /F1\r\n>>");
  TPdfStream* glyph = dynamic_cast<TPdfStream*>(font.Data()->DictionaryOf("CharProcs")->Find("g1"));
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->Data(), "500 0 d0\n");
  EXPECT_EQ(ValueBytes(*font.Data()->DictionaryOf("FontDescriptor")),
            "<<\r\n/Type /FontDescriptor\r\n/FontName /InvisibleText\r\n"
            "/FontBBox [0 -110 500 750 ]\r\n/Flags 4\r\n/ItalicAngle 0\r\n/Ascent 750\r\n"
            "/Descent -110\r\n/CapHeight 750\r\n/StemV 0\r\n>>");
}

struct TUnicodeCase {
  const char* Text;
  const char* Mappings;  // the bfchar lines of the ToUnicode map
};

// Codes follow the first appearance of each character. One beyond U+FFFF still takes a single code
// but maps to a surrogate pair: U+1D11E becomes D834 DD1E. The byte \xFF is not valid UTF-8 and
// maps to the replacement character FFFD.
const TUnicodeCase kUnicodeCases[] = {
    {"A", "1 beginbfchar\n<00> <0041>\nendbfchar\n"},
    {"Straße",
     "6 beginbfchar\n<00> <0053>\n<01> <0074>\n<02> <0072>\n<03> <0061>\n"
     "<04> <00DF>\n<05> <0065>\nendbfchar\n"},
    {"Жж", "2 beginbfchar\n<00> <0416>\n<01> <0436>\nendbfchar\n"},
    {"\xF0\x9D\x84\x9E", "1 beginbfchar\n<00> <D834DD1E>\nendbfchar\n"},  // U+1D11E
    {"a\xFF", "2 beginbfchar\n<00> <0061>\n<01> <FFFD>\nendbfchar\n"},
};

class PdfTextLayerUnicode : public PdfTextLayerTest,
                            public ::testing::WithParamInterface<TUnicodeCase> {};

TEST_P(PdfTextLayerUnicode, EveryCodeMapsToItsCharacters) {
  DrawInvisibleText(*doc.GetCanvas(), {{0, 10, {{GetParam().Text, 0, 0, 10}}}});
  TPdfStream* map = dynamic_cast<TPdfStream*>(FontNumber(0).Data()->Find("ToUnicode"));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Data(),
            std::string("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n") +
                GetParam().Mappings +
                "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, PdfTextLayerUnicode, ::testing::ValuesIn(kUnicodeCases));

struct TTurnCase {
  int QuarterTurns;
  const char* Matrix;
};

// The first two numbers are the direction of the text: 1 0 runs to the right, 0 -1 down the page,
// -1 0 to the left and 0 1 up. One turn is therefore clockwise, and the position stays 100 200 in
// every row.
const TTurnCase kTurnCases[] = {
    {0, "1 0 0 1 100 200 Tm\n"},
    {1, "0 -1 1 0 100 200 Tm\n"},
    {2, "-1 0 0 -1 100 200 Tm\n"},
    {3, "0 1 -1 0 100 200 Tm\n"},
};

class PdfTextLayerTurns : public PdfTextLayerTest,
                          public ::testing::WithParamInterface<TTurnCase> {};

TEST_P(PdfTextLayerTurns, TextRunsInTheLinesDirection) {
  DrawInvisibleText(*doc.GetCanvas(), {{GetParam().QuarterTurns, 10, {{"x", 100, 200, 5}}}});
  EXPECT_EQ(Written(), std::string("q\nBT\n3 Tr\n/F1 10 Tf\n100 Tz\n") + GetParam().Matrix +
                           "<00> Tj\nET\nQ\n");
}

INSTANTIATE_TEST_SUITE_P(QuarterTurns, PdfTextLayerTurns, ::testing::ValuesIn(kTurnCases));

TEST_F(PdfTextLayerTest, CharactersKeepTheirCodesAcrossLinesAndPages) {
  DrawInvisibleText(*doc.GetCanvas(), {{0, 10, {{"ab", 0, 0, 10}}}});
  doc.AddPage();
  // The letters are swapped to show that the second page reuses the codes of the first: a is still
  // 0 and b still 1, giving 0100 in the same font.
  DrawInvisibleText(*doc.GetCanvas(), {{0, 10, {{"ba", 0, 0, 10}}}});
  EXPECT_EQ(Written(), "q\nBT\n3 Tr\n/F1 10 Tf\n100 Tz\n1 0 0 1 0 0 Tm\n<0100> Tj\nET\nQ\n");
  EXPECT_EQ(FontNumber(0).CodesUsed(), 2);
}

TEST_F(PdfTextLayerTest, AFullFontLeavesNewCharactersToANewOne) {
  std::string many;
  // U+0400 to U+04FF are 256 different characters, exactly as many as one-byte codes can number,
  // so the first font is full afterwards.
  for (char32_t c = 0x400; c < 0x400 + 256; ++c) many += Utf8Of(c);
  DrawInvisibleText(*doc.GetCanvas(), {{0, 10, {{many, 0, 0, 2560}}}});
  EXPECT_EQ(FontNumber(0).CodesUsed(), 256);
  // A word of one old and two new characters: two runs, each at its share of the box.
  DrawInvisibleText(*doc.GetCanvas(), {{0, 10, {{"\xD0\x80xy", 100, 50, 30}}}});
  EXPECT_EQ(FontNumber(1).CodesUsed(), 2);
  const std::string content = Written();
  EXPECT_NE(content.find("BT\n3 Tr\n/F1 10 Tf\n200 Tz\n1 0 0 1 100 50 Tm\n<00> Tj\n"
                         "/F2 10 Tf\n200 Tz\n1 0 0 1 110 50 Tm\n<0001> Tj\nET\n"),
            std::string::npos)
      << content;
  SaveChecked(doc, folder);
}

TEST_F(PdfTextLayerTest, WordsWithoutTextOrSizeAreLeftOut) {
  DrawInvisibleText(*doc.GetCanvas(), {});
  EXPECT_EQ(Written(), "");
  // Three reasons to skip a word: no text, no width, and a line of size zero. With lines present
  // the q and Q pair is still written, unlike for the empty list above. The one remaining font is
  // the page's default.
  DrawInvisibleText(*doc.GetCanvas(),
                    {{0, 10, {{"", 0, 0, 10}, {"a", 0, 0, 0}}}, {0, 0, {{"b", 0, 0, 5}}}});
  EXPECT_EQ(Written(), "q\nQ\n");
  EXPECT_TRUE(doc.Fonts().size() == 1) << "no invisible font is made for nothing";
}

TEST_F(PdfTextLayerTest, ADocumentWithALayerIsReadByEveryReader) {
  DrawInvisibleText(*doc.GetCanvas(),
                    {{0, 24, {{"Searchable", 50, 700, 160}, {"Größe", 220, 700, 90}}},
                     {1, 12, {{"Привет", 500, 600, 80}}}});
  const std::string pdf = SaveChecked(doc, folder);
  EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.2 ");
  // The dash makes pdftotext print to standard output. The words are searched for one by one, so
  // the test does not depend on how the tool arranges the turned line.
  const auto text = testsupport::RunCommand(
      "pdftotext " + testsupport::Quote((folder / "out.pdf").string()) + " -");
  EXPECT_NE(text.output.find("Searchable"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Größe"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Привет"), std::string::npos) << text.output;
}

}  // namespace
