// Language files in every encoding and line-end form, read back from files on disk.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "localisation/Errors.h"
#include "localisation/LanguageFile.h"
#include "localisation/SystemCodePage.h"
#include "localisation/TextLines.h"
#include "tests/localisation/QtPrinting.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Qt::StringLiterals;

using testsupport::TempDir;

// All bytes of a literal, embedded NULs included.
template <size_t N>
QByteArray Bytes(const char (&literal)[N]) {
  // N counts the NUL that the compiler appends, so N - 1 drops just that one. For "a\0b\0" N is 5
  // and the result has the four written bytes. Passing the length keeps the constructor from
  // stopping at the first NUL.
  return QByteArray(literal, N - 1);
}

// Writes each 16-bit unit of the string as two bytes and adds no mark, so callers put one in
// front. The euro sign U+20AC becomes AC 20 in little-endian order and 20 AC in big-endian order.
// A character beyond the BMP is already two units in a QString and comes out as four bytes.
QByteArray Utf16(const QString& text, bool littleEndian) {
  QByteArray bytes;
  for (QChar unit : text) {
    const char low = static_cast<char>(unit.unicode() & 0xFF);
    const char high = static_cast<char>(unit.unicode() >> 8);
    bytes.append(littleEndian ? low : high);
    bytes.append(littleEndian ? high : low);
  }
  return bytes;
}

// The encoder is a plain function pointer, so the lambdas in the table below cannot capture
// anything.
struct Encoding {
  const char* name;
  QByteArray (*encode)(const QString&);
};

// Without a mark the file is in the system code page, which is UTF-8 on Linux.
const Encoding kEncodings[] = {
    {"UTF-16LE", [](const QString& t) { return QByteArray("\xFF\xFE") + Utf16(t, true); }},
    {"UTF-16BE", [](const QString& t) { return QByteArray("\xFE\xFF") + Utf16(t, false); }},
    {"UTF-8 with mark", [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); }},
    {"no mark", [](const QString& t) { return t.toUtf8(); }},
};

struct LineEnd {
  const char* name;
  QString text;
  // A line end directly followed by U+2028 is one line end, so with line ends that start
  // with U+2028 an empty line merges into the line end before it.
  bool keepsEmptyLines;
};

// The flag depends on what two line ends in a row look like. Two of "U+2028" form a single run and
// count as one line end, so the empty line between them is lost. Two of "CR U+2028" stay separate,
// because the second CR starts a new line end.
const LineEnd kLineEnds[] = {
    {"CR", u"\r"_s, true},
    {"LF", u"\n"_s, true},
    {"CR LF", u"\r\n"_s, true},
    {"U+2028", u"\u2028"_s, false},
    {"CR U+2028", u"\r\u2028"_s, true},
    {"LF U+2028", u"\n\u2028"_s, true},
    {"CR LF U+2028", u"\r\n\u2028"_s, true},
    {"U+2028 U+2028", u"\u2028\u2028"_s, false},
};

// Texts that must come back exactly: spaces and tabs kept, escapes not interpreted, an
// empty line in the middle, letters outside Latin-1 and a character beyond the BMP.
const QStringList kSampleLines = {
    u"Datei"_s,
    u"  leading and trailing  "_s,
    u"\ttab\\n not an escape"_s,
    u""_s,
    u"Größe € Ελληνικά Русский \U0001F600"_s,
};

// Each call writes to the same file name, so a result is valid only if the write replaces the
// earlier content. The bytes go through a std::string with their length, so embedded NULs reach
// the disk.
QStringList ReadBack(const TempDir& dir, const QByteArray& bytes) {
  const auto path = dir / "Sample.txt";
  testsupport::WriteFile(path, bytes.toStdString());
  return ReadLanguageFile(QString::fromStdString(path.string()));
}

// Runs 4 encodings with 8 line ends, each with and without a final line end, which makes 64 files.
TEST(LanguageFileEncodingTest, EveryEncodingAndLineEndGivesTheSameLines) {
  TempDir dir;
  for (const Encoding& encoding : kEncodings) {
    for (const LineEnd& lineEnd : kLineEnds) {
      for (bool endsWithLineEnd : {false, true}) {
        SCOPED_TRACE(std::string(encoding.name) + ", " + lineEnd.name +
                     (endsWithLineEnd ? ", line end at the end" : ", no final line end"));
        QString text = kSampleLines.join(lineEnd.text);
        // The expected list is the same in both rounds, since a line end after the last text must
        // not add an empty line.
        if (endsWithLineEnd) text += lineEnd.text;
        QStringList expected = kSampleLines;
        // A null QString compares equal to an empty one, so this removes the one empty sample line
        // and leaves four.
        if (!lineEnd.keepsEmptyLines) expected.removeAll(QString());
        EXPECT_EQ(ReadBack(dir, encoding.encode(text)), expected);
      }
    }
  }
}

TEST(LanguageFileEncodingTest, LinesBeyond71AreIgnored) {
  TempDir dir;
  QStringList lines;
  // Numbers run from 0 to 79, so the reader must keep the first 72 lines and drop the last eight.
  for (int i = 0; i < 80; ++i) lines.append(QStringLiteral("line %1").arg(i));
  for (const Encoding& encoding : kEncodings) {
    SCOPED_TRACE(encoding.name);
    const QStringList read = ReadBack(dir, encoding.encode(lines.join(u"\r\n")));
    // Stops before first() and last(), which must not be called on an empty list.
    ASSERT_EQ(read.size(), kLanguageLineCount);
    EXPECT_EQ(read.first(), u"line 0"_s);
    EXPECT_EQ(read.last(), u"line 71"_s);
  }
}

// A plain literal converted to QByteArray ends at its first NUL, so cases with a NUL build their
// bytes with Bytes or Utf16. In the expected value, an empty list means no lines at all, while a
// list with one empty string means one empty line.
struct ByteCase {
  const char* situation;
  QByteArray bytes;
  QStringList expected;
};

// Some literals are split after a hex escape because the escape would otherwise swallow following
// letters such as a, b or e as hex digits. In the surrogate case the bytes 3D D8 00 DE are the
// little-endian units D83D and DE00, which together give U+1F600.
const ByteCase kByteCases[] = {
    {"empty file", "", {}},
    {"UTF-16LE mark only", "\xFF\xFE", {}},
    {"UTF-16BE mark only", "\xFE\xFF", {}},
    {"UTF-8 mark only", "\xEF\xBB\xBF", {}},
    {"UTF-16LE odd last byte ignored",
     QByteArray("\xFF\xFE") + Utf16(u"ab\r\ncd"_s, true) + "x",
     {u"ab"_s, u"cd"_s}},
    {"UTF-16BE odd last byte ignored",
     QByteArray("\xFE\xFF") + Utf16(u"ab\r\ncd"_s, false) + "x",
     {u"ab"_s, u"cd"_s}},
    {"UTF-16LE mark and one odd byte", "\xFF\xFE\x41", {}},
    {"UTF-16LE NUL ends the text",
     QByteArray("\xFF\xFE") + Utf16(u"a\r\nb\0c\r\nd"_s, true),
     {u"a"_s, u"b"_s}},
    {"UTF-16BE NUL ends the text",
     QByteArray("\xFE\xFF") + Utf16(u"a\r\nb\0c\r\nd"_s, false),
     {u"a"_s, u"b"_s}},
    {"UTF-8 NUL ends the text",
     Bytes("\xEF\xBB\xBF"
           "a\nb\0c\nd"),
     {u"a"_s, u"b"_s}},
    {"no mark NUL ends the text", Bytes("a\nb\0c\nd"), {u"a"_s, u"b"_s}},
    {"NUL first", Bytes("\0a\nb"), {}},
    {"UTF-16 without a mark is read byte by byte up to its first NUL", Bytes("a\0b\0"), {u"a"_s}},
    {"a second mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", {u"\uFEFFx"_s}},
    {"a UTF-16LE mark after a UTF-8 mark is text", "\xEF\xBB\xBF\xFF\xFE", {u"\uFFFD\uFFFD"_s}},
    {"UTF-16LE surrogate pair", Bytes("\xFF\xFE\x3D\xD8\x00\xDE"), {u"\U0001F600"_s}},
    {"no mark UTF-8 letters",
     "Gr\xC3\xB6\xC3\x9F"
     "e",
     {u"Größe"_s}},
    {"no mark byte invalid in UTF-8", "M\xE4rz", {u"M\uFFFDrz"_s}},
    {"UTF-8 sequence cut off at the end",
     "\xEF\xBB\xBF"
     "ab\xC3",
     {u"ab\uFFFD"_s}},
    {"UTF-8 mark cut off", "\xEF\xBB", {u"\uFFFD\uFFFD"_s}},
    {"no mark sequence cut off at the end", "ab\xC3", {u"ab\uFFFD"_s}},
    {"a single line end gives one empty line", "\r\n", {u""_s}},
    {"two line ends give two empty lines", "\r\n\r\n", {u""_s, u""_s}},
    {"CR CR is two line ends", "a\r\rb", {u"a"_s, u""_s, u"b"_s}},
    {"LF CR is two line ends", "a\n\rb", {u"a"_s, u""_s, u"b"_s}},
    {"LF LF is two line ends", "a\n\nb", {u"a"_s, u""_s, u"b"_s}},
    {"U+2028 LF is two line ends", "a\xE2\x80\xA8\nb", {u"a"_s, u""_s, u"b"_s}},
    {"CR U+2028 LF is two line ends", "a\r\xE2\x80\xA8\nb", {u"a"_s, u""_s, u"b"_s}},
    {"U+2028 U+2028 is one line end",
     "a\xE2\x80\xA8\xE2\x80\xA8"
     "b",
     {u"a"_s, u"b"_s}},
    {"CR LF U+2028 U+2028 is one line end",
     "a\r\n\xE2\x80\xA8\xE2\x80\xA8"
     "b",
     {u"a"_s, u"b"_s}},
    {"U+2029 is no line end",
     "a\xE2\x80\xA9"
     "b",
     {u"a\u2029b"_s}},
};

TEST(LanguageFileEncodingTest, ByteLevelCases) {
  TempDir dir;
  for (const ByteCase& c : kByteCases) {
    // Names the failing case, since the expectation below is the same line for the whole table.
    SCOPED_TRACE(c.situation);
    EXPECT_EQ(ReadBack(dir, c.bytes), c.expected);
  }
}

TEST(LanguageFileEncodingTest, MarklessTextIsDecodedWithTheSystemCodePage) {
  const QByteArray bytes =
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x82\xAC";
  // Comparing the two functions holds for whatever the system code page is. The next check adds
  // the UTF-8 mark, so there the text is fixed.
  EXPECT_EQ(DecodeLanguageText(bytes), DecodeSystemText(bytes));
  EXPECT_EQ(DecodeLanguageText("\xEF\xBB\xBF" + bytes), u"Größe €"_s);
}

TEST(LanguageFileEncodingTest, MissingFileIsAFileOpenError) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "Missing.txt").string());
  try {
    ReadLanguageFile(path);
    // Reached only when nothing was thrown. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "no error";
  } catch (const EFileOpenError& error) {
    EXPECT_EQ(error.Message(),
              "Cannot open file \"" + path.toStdString() + "\". No such file or directory");
  }
}

TEST(TextLinesTest, SplitsPlainTextWithoutDecoding) {
  EXPECT_EQ(SplitTextLines(u"English"_s), QStringList{u"English"_s});
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces. The final line end adds no third line.
  EXPECT_EQ(SplitTextLines(u"German\r\nFrench\r\n"_s), (QStringList{u"German"_s, u"French"_s}));
  EXPECT_EQ(SplitTextLines(u""_s), QStringList{});
}

TEST(SystemCodePageTest, RoundTripKeepsEveryCharacterOnAUtf8System) {
  const QString text = u"Größe € Ελληνικά Русский \U0001F600"_s;
  // Holds only where the system code page is UTF-8. A narrower code page could not represent
  // German, Greek, Russian and an emoji together.
  EXPECT_EQ(EncodeSystemText(text), text.toUtf8());
  EXPECT_EQ(ThroughSystemCodePage(text), text);
}

TEST(SystemCodePageTest, ALoneSurrogateBecomesTheSubstituteWhereverItStands) {
  const QChar lone(0xD83D);
  const struct {
    const char* situation;
    QString text;
    QByteArray expected;
  } cases[] = {
      {"in the middle", u"a"_s + lone + u"b"_s,
       "a\xEF\xBF\xBD"
       "b"},
      {"at the end", u"ab"_s + lone, "ab\xEF\xBF\xBD"},
  };
  // At the end of the text no further unit shows that the pair is incomplete, so the substitute
  // has to be written when the input runs out. In the middle, the "b" after it must survive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    EXPECT_EQ(EncodeSystemText(c.text), c.expected);
  }
}

}  // namespace
