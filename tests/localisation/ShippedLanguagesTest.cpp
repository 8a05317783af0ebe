// The language files we ship in languages/.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <utility>

#include "localisation/LanguageFile.h"
#include "localisation/LanguageFolder.h"
#include "localisation/TextLines.h"
#include "tests/localisation/QtPrinting.h"

namespace {

using namespace Qt::StringLiterals;

// The macro must expand to a string literal, because the slash is joined to it by literal
// concatenation. With the slash in place, file names can be appended directly.
const QString kShippedFolder = QStringLiteral(PAPERLOOM_LANGUAGES_DIR "/");

// Names keep their .txt ending, unlike the names expected from ListLanguages, so each can be
// appended to the folder to open the file.
QStringList ShippedFiles() {
  return QDir(kShippedFolder).entryList({u"*.txt"_s}, QDir::Files, QDir::Name);
}

// Any file in the folder is offered as a language, so nothing else may be shipped in it.
TEST(ShippedLanguagesTest, TheFolderOffersExactlyOurLanguages) {
  // List equality also compares order, so a new language must be inserted here at its alphabetical
  // place.
  EXPECT_EQ(ListLanguages(kShippedFolder),
            (QStringList{u"English"_s, u"French"_s, u"German"_s, u"Spanish"_s}));
}

TEST(ShippedLanguagesTest, EveryFileIsUtf8WithMarkAndHas72UsableLines) {
  const QStringList english = ReadLanguageFile(kShippedFolder + u"English.txt"_s);
  ASSERT_EQ(english.size(), kLanguageLineCount);
  for (const QString& file : ShippedFiles()) {
    SCOPED_TRACE(file.toStdString());
    // The raw bytes are split here because ReadLanguageFile drops lines past the limit, which
    // would hide a file that is too long.
    const QByteArray bytes = ReadFileBytes(kShippedFolder + file);
    // Without these three bytes the file would be decoded with the system code page, and its
    // letters would depend on the machine.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = SplitTextLines(DecodeLanguageText(bytes));
    ASSERT_EQ(lines.size(), kLanguageLineCount) << "no more and no fewer lines than are used";
    for (int i = 0; i < kLanguageLineCount; ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      // A translation may be empty only where English is empty, and must be empty there too.
      EXPECT_EQ(lines[i].isEmpty(), english[i].isEmpty());
      EXPECT_FALSE(lines[i].contains(u'\uFFFD')) << "not valid UTF-8";
      EXPECT_EQ(lines[i], lines[i].trimmed()) << "stray spaces are shown as they are";
    }
    // Indexes count from 0, so this is the 34th line of the file, the same entry as 33 in the
    // table below.
    EXPECT_EQ(lines[33], u"-"_s) << "the separator above Exit stays a separator";
  }
}

// English shows what the windows show before any language is applied.
const std::pair<int, const char*> kEnglishLayoutTexts[] = {
    {1, "Rotate"},
    {5, "Stretch"},
    {14, "Pageposition:"},
    {15, "Change to:"},
    {19, "Select Source"},
    {24, "Show scan-interface"},
    {26, "File"},
    {27, "Exit"},
    {28, "Scan"},
    {29, "Options"},
    {30, "Acquire"},
    {31, "Select Source"},
    {32, "Load image from file"},
    {33, "-"},
    {34, "Save to pdf"},
    {35, "PDF-Layout:"},
    {36, "Compression:"},
    {37, "Height:"},
    {38, "Width:"},
    {39, "Margin:"},
    {40, "New"},
    {41, "Convert image to grayscale-picture"},
    {43, "View"},
    {44, "Document-Propertiers"},
    {45, "Images"},
    {46, "Background"},
    {47, "Width:"},
    {48, "Height:"},
    {49,
     "Please press first \"Create new page\" to create the first pdf-page now add some images "
     "with \"load from file\" or scan"},
    {50, "Left:"},
    {51, "Top:"},
    {52, "Create new page"},
    {53, "Delete page"},
    {54, "Delete image"},
    {55, "Set"},
    {56, "Keep aspect ratio"},
    {57, "Delete text"},
    {58, "Page"},
    {59, "Image"},
    {60, "Page-Properties"},
    {61, "Images"},
    {62, "Add"},
    {63, "Delete"},
    {64, "Info"},
    {65, "Pro-Mode"},
    {66, "Make a Donation"},
    {71, "Reset default values"},
};

// Lines missing from the table, such as 0, 42 and 67 to 70, are not compared with any text here.
TEST(ShippedLanguagesTest, EnglishMatchesTheLayoutTexts) {
  const QStringList english = ReadLanguageFile(kShippedFolder + u"English.txt"_s);
  ASSERT_EQ(english.size(), kLanguageLineCount);
  for (const auto& [line, text] : kEnglishLayoutTexts) {
    EXPECT_EQ(english[line], QString::fromUtf8(text)) << "line " << line;
  }
}

}  // namespace
