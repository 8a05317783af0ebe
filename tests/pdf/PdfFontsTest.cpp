// The standard fonts: registry, font dictionaries and width tables.
#include <array>

#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ExpectError;
using pdftest::ValueBytes;

namespace {

// Width of one code through the font's CharWidth.
uint16_t WidthOf(const TPdfFont& font, int code) {
  // Built from a count and a character, so code 0 also gives a string of one byte. The position
  // passed to CharWidth is 1 because it counts from one.
  const std::string text(1, static_cast<char>(code));
  return font.CharWidth(text, 1);
}

// The document is opened without a page, so no font exists until a test asks for one. That is why
// the first font requested here is F0 and why Fonts() can be empty.
class PdfFonts : public ::testing::Test {
 protected:
  void SetUp() override { doc.NewDocument(); }
  // The pointer can be dereferenced unchecked because GetFont raises an error for an unregistered
  // name instead of returning null.
  TPdfFont& Font(const std::string& name) { return *doc.GetFont(name); }
  TPdfDoc doc;
};

struct BaseFontCase {
  const char* fontName;
  const char* baseFont;
};

TEST_F(PdfFonts, TwelveNamesAreRegisteredWithTheirBaseFonts) {
  const BaseFontCase cases[] = {
      {"FixedWidth", "Courier"},
      {"FixedWidth-Bold", "Courier-Bold"},
      {"FixedWidth-Italic", "Courier-Oblique"},
      {"FixedWidth-BoldItalic", "Courier-BoldOblique"},
      {"Arial", "Helvetica"},
      {"Arial-Bold", "Helvetica-Bold"},
      {"Arial-Italic", "Helvetica-Oblique"},
      {"Arial-BoldItalic", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Roman"},
      {"Times-Bold", "Times-Bold"},
      {"Times-Italic", "Times-Italic"},
      {"Times-BoldItalic", "Times-BoldItalic"},
  };
  // Counts along with the fonts the document creates, F0 to F11 in table order. It works only
  // while nothing else in the loop makes a font; the second mention of a name returns the same
  // one.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fontName);
    TPdfFont& font = Font(c.fontName);
    EXPECT_EQ(font.Name(), c.fontName);
    EXPECT_EQ(ValueBytes(*font.Data()),
              "<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Encoding /WinAnsiEncoding\r\n"
              "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /" +
                  std::string(c.baseFont) + "\r\n/Name /F" + std::to_string(index++) + "\r\n>>");
  }
}

// One width per code gives 255 - 32 + 1 = 224 entries. The array can be read through the
// dictionary but is hidden, which is why it does not appear in the font's written text in the test
// above.
TEST_F(PdfFonts, WidthsAreAHiddenArrayOfTheCodes32To255) {
  TPdfDictionary& font = *Font("Arial").Data();
  const TPdfArray* widths = font.ArrayOf("Widths");
  ASSERT_NE(widths, nullptr);
  EXPECT_EQ(widths->Count(), 224);
  // Positions count from zero: Type, Subtype, Encoding, FirstChar, LastChar and BaseFont take 0 to
  // 5, so Widths is 6 and Name follows it.
  EXPECT_TRUE(font.Element(6).Hidden());
  EXPECT_EQ(font.Element(6).Key().Value(), "Widths");
  auto& type1 = static_cast<TPdfType1Font&>(Font("Arial"));
  EXPECT_EQ(type1.FirstChar(), 32);
  EXPECT_EQ(type1.LastChar(), 255);
}

TEST_F(PdfFonts, FontsAreMadeOncePerNameAndDocument) {
  TPdfFont* first = doc.GetFont("Times-Bold");
  // Counted after the first request, so the second must add no object to the table as well as
  // return the same pointer.
  const int objects = doc.GetXref()->Count();
  EXPECT_EQ(doc.GetFont("Times-Bold"), first);
  EXPECT_EQ(doc.GetXref()->Count(), objects);
  EXPECT_EQ(doc.Fonts().size(), 1u);
}

// Helvetica is a base font name and not a registered one, and arial differs from Arial in case.
// GetFont raises the message of CreateFont, as it passes unknown names on. The refusal comes
// before any object is made.
TEST_F(PdfFonts, UnregisteredNamesAreRefused) {
  const int objects = doc.GetXref()->Count();
  ExpectError<Exception>([&] { doc.CreateFont("Helvetica"); },
                         "CreateFont --InvalidFontName:Helvetica");
  ExpectError<Exception>([&] { doc.GetFont("arial"); }, "CreateFont --InvalidFontName:arial");
  EXPECT_EQ(doc.GetXref()->Count(), objects);
  EXPECT_TRUE(doc.Fonts().empty());
}

// The widths stand in the order of the codes listed in the test below, in thousandths of the font
// size.
struct TellingRow {
  const char* fontName;
  std::array<uint16_t, 10> widths;
};

// Checks ten sample codes per font instead of whole tables. In the Arial row, for example, code 87
// (W) is the fifth code and 944 the fifth width.
TEST_F(PdfFonts, WidthsFollowThePublishedMetrics) {
  const std::array<int, 10> codes = {32, 48, 64, 65, 87, 97, 105, 109, 151, 233};
  const TellingRow rows[] = {
      {"Arial", {278, 556, 1015, 667, 944, 556, 222, 833, 1000, 556}},
      {"Arial-Bold", {278, 556, 975, 722, 944, 556, 278, 889, 1000, 556}},
      {"Times-Roman", {250, 500, 921, 722, 944, 444, 278, 778, 1000, 444}},
      {"Times-Bold", {250, 500, 930, 722, 1000, 500, 278, 833, 1000, 444}},
      {"Times-Italic", {250, 500, 920, 611, 833, 500, 278, 722, 889, 444}},
      {"Times-BoldItalic", {250, 500, 832, 667, 889, 500, 278, 778, 1000, 444}},
  };
  for (const auto& row : rows) {
    for (size_t i = 0; i < codes.size(); ++i) {
      SCOPED_TRACE(std::string(row.fontName) + " code " + std::to_string(codes[i]));
      EXPECT_EQ(WidthOf(Font(row.fontName), codes[i]), row.widths[i]);
    }
  }
}

TEST_F(PdfFonts, FixedValuesOfUndefinedCodesTheEuroAndTheObliques) {
  const char* proportional[] = {"Arial",       "Arial-Bold", "Arial-Italic", "Arial-BoldItalic",
                                "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
  for (const char* name : proportional) {
    // These codes are undefined in the code page, except 160 and 173, the no-break space and the
    // soft hyphen. The proportional tables give all eight a width of zero.
    for (int code : {127, 129, 141, 143, 144, 157, 160, 173}) {
      SCOPED_TRACE(std::string(name) + " code " + std::to_string(code));
      EXPECT_EQ(WidthOf(Font(name), code), 0);
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(WidthOf(Font(name), 128), std::string(name).starts_with("Arial") ? 556 : 500);
    // Code 31 lies just below FirstChar, so the width comes from the default for missing codes,
    // which is zero here.
    EXPECT_EQ(WidthOf(Font(name), 31), 0);
  }
  for (const char* name :
       {"FixedWidth", "FixedWidth-Bold", "FixedWidth-Italic", "FixedWidth-BoldItalic"}) {
    // The fixed-width fonts have no gaps: even codes that are undefined in the code page are 600
    // wide.
    for (int code = 32; code <= 255; ++code) {
      SCOPED_TRACE(std::string(name) + " code " + std::to_string(code));
      EXPECT_EQ(WidthOf(Font(name), code), 600);
    }
  }
  // Slanting does not change the Arial widths, so each oblique must match its upright font. The
  // loop starts at 0 to cover the codes below FirstChar too. Times is left out because its italics
  // have widths of their own.
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(WidthOf(Font("Arial-Italic"), code), WidthOf(Font("Arial"), code));
    EXPECT_EQ(WidthOf(Font("Arial-BoldItalic"), code), WidthOf(Font("Arial-Bold"), code));
  }
}

TEST_F(PdfFonts, CharWidthReadsTheByteAtAOneBasedPosition) {
  TPdfFont& arial = Font("Arial");
  EXPECT_EQ(arial.CharWidth("AW", 1), 667);
  EXPECT_EQ(arial.CharWidth("AW", 2), 944);
  EXPECT_EQ(arial.CharWidth("\x1F", 1), 0);
  // A plain TPdfFont has no width table, so it answers zero for any character.
  TPdfFont base("Plain");
  EXPECT_EQ(base.CharWidth("AW", 1), 0);
}

// The attached dictionary covers codes 65 and 66 only. A is entry 65 - 65 = 0 and gives 700, B is
// entry 1 and gives 800. C lies above LastChar and the space below FirstChar, so both get the
// MissingWidth 250.
TEST_F(PdfFonts, AttachTakesRangeWidthsAndDefaultFromTheDictionary) {
  TPdfFont& arial = Font("Arial");
  TPdfDictionary* other = doc.GetXref()->Register(TPdfDictionary::Create(doc.GetXref()));
  other->Put("MissingWidth", std::make_unique<TPdfNumber>(250));
  other->Put("FirstChar", std::make_unique<TPdfNumber>(65));
  other->Put("LastChar", std::make_unique<TPdfNumber>(66));
  const int32_t widths[] = {700, 800};
  other->Put("Widths", TPdfArray::CreateNumbers(nullptr, widths));
  arial.Attach(other);
  EXPECT_EQ(arial.Data(), other);
  EXPECT_EQ(arial.CharWidth("ABC", 1), 700);
  EXPECT_EQ(arial.CharWidth("ABC", 2), 800);
  EXPECT_EQ(arial.CharWidth("ABC", 3), 250);
  EXPECT_EQ(arial.CharWidth(" ", 1), 250);
}

// The registry is one shared instance, so a name added here would stay visible to other tests in
// the same process. That is why the test removes Sans at the end.
TEST(PdfFontRegistry, RegistersRemovesAndFindsNamesExactly) {
  TPdfFontRegistry& registry = TPdfFontRegistry::Instance();
  EXPECT_NE(registry.Find("Arial"), nullptr);
  EXPECT_EQ(registry.Find("Arial "), nullptr);
  EXPECT_EQ(registry.Find("Helvetica"), nullptr);
  // Registers a second name for what Arial stands for, so a font made as Sans has the base font
  // Helvetica.
  registry.Register("Sans", registry.Find("Arial"));
  {
    TPdfDoc doc;
    doc.NewDocument();
    EXPECT_EQ(TypeNameOf(*doc.GetFont("Sans")->Data()), "Font");
    EXPECT_EQ(doc.GetFont("Sans")->Data()->NameOf("BaseFont")->Value(), "Helvetica");
  }
  registry.Unregister("Sans");
  EXPECT_EQ(registry.Find("Sans"), nullptr);
}

// A number table put after a name table replaces equal keys. Type changes from the name Font to
// the number 7 and moves to its new place at the end, so Subtype becomes the first key.
TEST(PdfDictionaryWrapper, TablesPutTheirRowsInOrder) {
  TPdfDictionary dictionary(nullptr);
  const TPDF_STR_TBL names[] = {{"Type", "Font"}, {"Subtype", "Type1"}};
  const TPDF_INT_TBL numbers[] = {{"FirstChar", 32}, {"Type", 7}};
  TPdfDictionaryWrapper::PutNameTable(dictionary, names);
  EXPECT_EQ(ValueBytes(dictionary), "<<\r\n/Type /Font\r\n/Subtype /Type1\r\n>>");
  TPdfDictionaryWrapper::PutNumberTable(dictionary, numbers);
  EXPECT_EQ(ValueBytes(dictionary), "<<\r\n/Subtype /Type1\r\n/FirstChar 32\r\n/Type 7\r\n>>");
}

}  // namespace
