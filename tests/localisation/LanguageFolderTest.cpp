// Which languages the options window offers: the files of the language folder.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "localisation/LanguageFolder.h"
#include "tests/localisation/QtPrinting.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Qt::StringLiterals;
using testsupport::TempDir;

// Each case runs under a locale of its own and puts the locale back afterwards.
class LanguageFolderTest : public testing::Test {
 protected:
  // The default locale is shared by the whole process. Without the reset, the last one set by
  // SortsByTheUsersLocale would order the names in tests that run later.
  ~LanguageFolderTest() override { QLocale::setDefault(QLocale::system()); }

  QString Folder() const { return QString::fromStdString(dir_.Path().string()); }

  // Only the names matter to the listing, so each file gets the same short content.
  void AddFiles(const std::vector<const char*>& names) const {
    for (const char* name : names) testsupport::WriteFile(dir_ / name, "x\r\n");
  }

  TempDir dir_;
};

struct ListingCase {
  const char* situation;
  std::vector<const char*> files;
  QStringList expected;
};

const ListingCase kListingCases[] = {
    {"any extension counts",
     {"English.txt", "Deutsch.txt", "readme.doc"},
     {u"Deutsch"_s, u"English"_s, u"readme"_s}},
    {"sorted without regard to case",
     {"beta.txt", "Alpha.txt", "gamma.txt", "Delta.TXT"},
     {u"Alpha"_s, u"beta"_s, u"Delta"_s, u"gamma"_s}},
    {"equal names are kept", {"English.txt", "English.bak"}, {u"English"_s, u"English"_s}},
    {"name up to the last dot, or the whole name",
     {"pt.BR.txt", "NoExtension", "trailing.", ".hidden"},
     {u""_s, u"NoExtension"_s, u"pt.BR"_s, u"trailing"_s}},
};

// Each case fills a folder of its own so that files of earlier cases do not mix in. Names are cut
// at the last dot: "pt.BR.txt" gives "pt.BR", and ".hidden" gives an empty name, which sorts
// first. The second call checks that a trailing slash changes nothing.
TEST_F(LanguageFolderTest, ListsEveryFileByName) {
  for (const ListingCase& c : kListingCases) {
    SCOPED_TRACE(c.situation);
    TempDir folder;
    for (const char* name : c.files) testsupport::WriteFile(folder / name, "x");
    const QString path = QString::fromStdString(folder.Path().string());
    EXPECT_EQ(ListLanguages(path), c.expected);
    EXPECT_EQ(ListLanguages(path + u'/'), c.expected);
  }
}

TEST_F(LanguageFolderTest, SubfoldersAreNeitherListedNorEntered) {
  AddFiles({"English.txt"});
  // A folder whose name looks like a language file, with a real file inside: neither "Old" nor
  // "German" may appear.
  std::filesystem::create_directory(dir_ / "Old.txt");
  testsupport::WriteFile(dir_ / "Old.txt" / "German.txt", "x");
  EXPECT_EQ(ListLanguages(Folder()), QStringList{u"English"_s});
}

// Covers a missing folder with and without a trailing slash, and an empty path; each gives an
// empty list instead of an error.
TEST_F(LanguageFolderTest, MissingFolderGivesAnEmptyList) {
  EXPECT_EQ(ListLanguages(Folder() + u"/Languages"_s), QStringList{});
  EXPECT_EQ(ListLanguages(Folder() + u"/Languages/"_s), QStringList{});
  EXPECT_EQ(ListLanguages(u""_s), QStringList{});
}

TEST_F(LanguageFolderTest, AFileInPlaceOfTheFolderGivesAnEmptyList) {
  AddFiles({"Languages"});
  EXPECT_EQ(ListLanguages(Folder() + u"/Languages"_s), QStringList{});
}

struct LocaleCase {
  QLocale::Language language;
  QLocale::Territory territory;
  QStringList expected;
};

// Swedish sorts Ä after Z, German beside A: the order follows the user's locale.
const LocaleCase kLocaleCases[] = {
    {QLocale::Swedish, QLocale::Sweden, {u"apa"_s, u"Zulu"_s, u"Ärlig"_s}},
    {QLocale::German, QLocale::Germany, {u"apa"_s, u"Ärlig"_s, u"Zulu"_s}},
};

TEST_F(LanguageFolderTest, SortsByTheUsersLocale) {
  // Written once for both locales, so a different order can only come from the locale.
  AddFiles({"Zulu.txt", "Ärlig.txt", "apa.txt"});
  for (const LocaleCase& c : kLocaleCases) {
    const QLocale locale(c.language, c.territory);
    SCOPED_TRACE(locale.name().toStdString());
    // ListLanguages takes no locale argument, so the default has to be set before the call.
    QLocale::setDefault(locale);
    EXPECT_EQ(ListLanguages(Folder()), c.expected);
  }
}

}  // namespace
