// Number forms, string helpers, code pages and dates.
#include <limits>

#include "pdf/PdfTypes.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::FixedClock;

namespace {

struct RealCase {
  double value;
  const char* text;
};

// At most 15 significant digits are kept, and trailing zeros are dropped. Plain notation reaches
// down to 0.0001 and up to 15 digits before the point; 0.00001 and 1e15 already take an exponent,
// written without a plus sign or padding zeros.
TEST(PdfFormat, GeneralRealFormIsShortestWithAPointWhateverTheLocale) {
  const RealCase cases[] = {
      {0, "0"},
      {10, "10"},
      {0.5, "0.5"},
      {1.25, "1.25"},
      {-2.5, "-2.5"},
      {596, "596"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-0.000025, "-2.5E-5"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {1234567.125, "1234567.125"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.value), c.text);
  }
}

struct CoordinateCase {
  float value;
  const char* text;
};

// Ties go towards positive infinity: 0.125 becomes 0.13 but -0.125 becomes -0.12. Both are exact
// in binary, so they are true ties. Zeros at the end are dropped, so 1.004 gives "1".
TEST(PdfFormat, CoordinatesAreRoundedHalfUpToHundredths) {
  const CoordinateCase cases[] = {
      {2.126f, "2.13"},   {1.004f, "1"},      {0.004f, "0"},         {-10, "-10"},
      {-1.236f, "-1.24"}, {10.004f, "10"},    {12.5f, "12.5"},       {842, "842"},
      {0.125f, "0.13"},   {-0.125f, "-0.12"}, {1500.75f, "1500.75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatCoordinate(c.value), c.text);
  }
}

TEST(PdfFormat, EscapeLiteralEscapesExactlyTheEightSpecialBytes) {
  EXPECT_EQ(EscapeLiteral("()\\\r\n\t\b\f"), "\\(\\)\\\\\\r\\n\\t\\b\\f");
  // Other control bytes and bytes above 127 pass through unchanged.
  EXPECT_EQ(EscapeLiteral("plain \x01\xFF text"), "plain \x01\xFF text");
  EXPECT_EQ(EscapeLiteral(""), "");
}

TEST(PdfFormat, HexOfBytesWritesUppercaseDigits) {
  // The explicit length is needed because the text starts with a zero byte.
  EXPECT_EQ(HexOfBytes(std::string("\x00\x0F\xAB\xFF", 4)), "000FABFF");
  EXPECT_EQ(HexOfBytes("en"), "656E");
  // The prefix is the byte order mark FEFF followed by the language code "en", the 656E of the
  // line above, between two escape characters 001B.
  EXPECT_EQ(UnicodePrefix(), "FEFF001B656E001B");
}

TEST(PdfCodePage, TheWritersCodePageIsSingleByteWindows1252) {
  // The bytes 82 A0 form one character in CP932 but are two separate characters in this code page.
  EXPECT_FALSE(HasDoubleByte("A\x82\xA0\xE9\x80"));
  EXPECT_EQ(HexOfUnicode("A\xE9\x80\x9F"), "004100E920AC0178");
}

// Passing a code page replaces the default Windows-1252. A becomes 0041 and the pair 82 A0 becomes
// the single unit 3042, so three bytes give two UTF-16 units after the prefix.
TEST(PdfCodePage, ADoubleByteCodePageChoosesTheUnicodeForm) {
  std::unique_ptr<TPdfCodePage> japanese = NamedCodePage("CP932");
  const std::string text = "A\x82\xA0";  // A, HIRAGANA LETTER A
  EXPECT_TRUE(HasDoubleByte(text, *japanese));
  EXPECT_FALSE(HasDoubleByte("ABC \xB1", *japanese));  // half-width katakana is single-byte
  EXPECT_EQ("<" + UnicodePrefix() + HexOfUnicode(text, *japanese) + ">",
            "<FEFF001B656E001B00413042>");
}

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::string ansi;
};

// A valid character outside the code page gives one question mark, however many bytes it has.
// Invalid input gives one per byte, so the overlong form yields two and the surrogate three.
// U+0081 keeps its byte because the code page leaves 81 undefined; U+0080 cannot, because byte 80
// is the euro.
TEST(PdfCodePage, Utf8BecomesWindows1252WithQuestionMarksOutside) {
  // Some literals are split before e or b because a hex escape would otherwise take these letters
  // as further digits.
  const Utf8Case cases[] = {
      {"ASCII", "Page 1", "Page 1"},
      {"Latin-1",
       "Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr\xF6\xDF"
       "e"},
      {"euro and quotes", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", "\x80 \x93x\x94"},
      {"outside the code page", "\xE3\x81\x82", "?"},
      {"outside the basic plane", "\xF0\x9F\x98\x80", "?"},
      {"malformed byte",
       "a\xFF"
       "b",
       "a?b"},
      {"truncated sequence", "a\xC3", "a?"},
      {"overlong form", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"undefined byte of the code page", "\xC2\x81", "\x81"},
      {"control character the code page lacks", "\xC2\x80", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AnsiOfUtf8(c.utf8), c.ansi);
  }
}

struct TextStringCase {
  const char* what;
  std::string utf8;
  std::string bytes;
};

// One character without a PDFDocEncoding code turns the whole string into UTF-16, high byte first,
// after FE FF. The no-break space is such a case because byte A0 stands for the euro there.
// Malformed bytes become question marks and do not force UTF-16.
TEST(PdfCodePage, TextStringsArePdfDocEncodingOrUtf16) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the UTF-16 strings; a plain literal would end at the
  // first one.
  const TextStringCase cases[] = {
      {"ASCII, control characters included", "Page 1\t\x01\x7F", "Page 1\t\x01\x7F"},
      {"Latin-1", "Ren\xC3\xA9 \xC3\xBF", "Ren\xE9 \xFF"},
      {"euro, bullet, OE and quotes", "\xE2\x82\xAC\xE2\x80\xA2\xC5\x92\xE2\x80\x9Cx\xE2\x80\x9D",
       "\xA0\x80\x96\x8Dx\x8E"},
      {"accents of their own", "\xCB\x98\xCB\x9C", "\x18\x1F"},
      {"ligatures and minus", "\xEF\xAC\x81\xEF\xAC\x82\xE2\x88\x92", "\x93\x94\x8A"},
      {"no-break space has no code", "a\xC2\xA0", "\xFE\xFF\x00\x61\x00\xA0"s},
      {"soft hyphen has no code", "\xC2\xAD", "\xFE\xFF\x00\xAD"s},
      {"C1 control has no code", "\xC2\x9F", "\xFE\xFF\x00\x9F"s},
      {"Cyrillic and CJK", "\xD0\x96 \xE5\xA0\xB1",
       "\xFE\xFF\x04\x16\x00\x20\x58\x31"s},
      {"one character without a code turns all of it", "\xE2\x82\xAC\xD0\x96",
       "\xFE\xFF\x20\xAC\x04\x16"s},
      {"beyond the basic plane as a surrogate pair", "\xF0\x9F\x98\x80",
       "\xFE\xFF\xD8\x3D\xDE\x00"s},
      {"malformed bytes", "a\xFF\xC3", "a??"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PdfTextStringOfUtf8(c.utf8), c.bytes);
  }
}

TEST(PdfDate, DatesShowTheClockAndIgnoreTheirArgument) {
  FixedClock clock(2024, 2, 29, 23, 59, 58);
  EXPECT_EQ(PdfDateOf(0), "D:20240229235958");
  EXPECT_EQ(PdfDateOf(12345.5), "D:20240229235958");
  // Day 45351 is 59 days after 1 January 2024, which is day 45292, and the fraction is the time of
  // day in seconds divided by 86400.
  EXPECT_DOUBLE_EQ(PdfNow(), 45351 + (23 * 3600 + 59 * 60 + 58) / 86400.0);
}

TEST(PdfDate, DateCountsDaysFromTheEndOf1899) {
  FixedClock clock(1899, 12, 30, 0, 0, 0);
  EXPECT_DOUBLE_EQ(PdfNow(), 0);
  // The second clock takes over while the first still exists, so the one set last counts. Noon
  // adds half a day.
  FixedClock later(2024, 1, 1, 12, 0, 0);
  EXPECT_DOUBLE_EQ(PdfNow(), 45292.5);
}

TEST(PdfDate, WithoutAFixedClockTheTextShowsTheLocalTime) {
  auto format = [](const std::tm& t) {
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &t);
    return std::string(text);
  };
  // The date is taken between two readings of the local time, so a second that ticks over during
  // the test does no harm. Comparing as text works because the fields have fixed widths and run
  // from year to second.
  const std::string before = format(PdfLocalNow());
  const std::string date = PdfDateOf(0);
  const std::string after = format(PdfLocalNow());
  // Two characters for "D:" and 14 digits, with no time zone behind them.
  EXPECT_EQ(date.size(), 16u);
  EXPECT_TRUE(pdftest::IsPdfDateAt(date, 0));
  EXPECT_GE(date, before);
  EXPECT_LE(date, after);
}

}  // namespace
