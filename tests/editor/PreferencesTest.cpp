/*
 * These tests store editor options and last-used folders in an INI file in a temporary directory,
 * then check both what a second object reads back and the raw text on disk. Values travel from
 * TOptions through WritePreferences into a TPreferences object, and reach the file when Save is
 * called. Reading goes the other way and replaces option values that the file supplies. The last
 * tests cover the separate settings file and a target path that cannot be written.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "editor/Preferences.h"
#include "editor/Settings.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using editortest::Q;

TEST(Preferences, ValuesComeBackAfterARestart) {
  TempDir dir;
  const QString file = Q(dir / "preferences.ini");
  {
    TPreferences preferences(file);
    TOptions options;
    options.PageResolution = "300";
    WritePreferences(preferences, options);
    // The folder name holds a two-byte UTF-8 character, so a wrong encoding on either the write or
    // the read would show up in the comparison below.
    SetLastFolder(preferences, TFileDialog::OpenPicture, QString::fromUtf8("/scans/\xC3\xA4"));
    SetLastFolder(preferences, TFileDialog::SavePdf, "/documents");
    preferences.Save();
  }
  TPreferences again(file);
  TOptions options;
  ReadPreferences(again, options);
  EXPECT_EQ(options.PageResolution, "300");
  EXPECT_EQ(LastFolder(again, TFileDialog::OpenPicture), QString::fromUtf8("/scans/\xC3\xA4"));
  EXPECT_EQ(LastFolder(again, TFileDialog::SavePdf), "/documents");
  // No folder was stored for this dialog kind, so the lookup gives an empty string and does not
  // borrow one from the other kinds.
  EXPECT_EQ(LastFolder(again, TFileDialog::SavePicture), QString());
  const std::string text = ReadFile(dir / "preferences.ini");
  EXPECT_NE(text.find("[Page]\nResolution=300\n"), std::string::npos) << text;
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Preferences, MissingFileKeepsTheDefaultsAndWritingKeepsUnknownKeys) {
  TempDir dir;
  TOptions options;
  // Reading must not create the file as a side effect, which the existence check two lines down
  // verifies.
  ReadPreferences(TPreferences(Q(dir / "preferences.ini")), options);
  EXPECT_EQ(options.PageResolution, "72");
  EXPECT_FALSE(std::filesystem::exists(dir / "preferences.ini"));

  // The [Later] section stands for keys this program does not know; Save has to carry them over
  // when it rewrites the file.
  WriteFile(dir / "preferences.ini", "[Later]\nFeature=on\n[Page]\nResolution=150\n");
  TPreferences preferences(Q(dir / "preferences.ini"));
  ReadPreferences(preferences, options);
  EXPECT_EQ(options.PageResolution, "150");
  options.PageResolution = "200";
  WritePreferences(preferences, options);
  preferences.Save();
  const std::string text = ReadFile(dir / "preferences.ini");
  EXPECT_NE(text.find("Feature=on"), std::string::npos) << text;
  EXPECT_NE(text.find("Resolution=200"), std::string::npos) << text;
}

TEST(Preferences, SettingsFileKeepsItsFourteenLines) {
  TempDir dir;
  TOptions options;
  options.PageResolution = "300";
  SaveSettings(Q(dir / "settings.ini"), options, TSessionValues());
  const std::string text = ReadFile(dir / "settings.ini");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
  // The page resolution goes to the preferences file alone, so its value must not turn up among
  // the settings lines.
  EXPECT_EQ(text.find("300"), std::string::npos);
  EXPECT_EQ(PreferencesFileBeside(Q(dir / "settings.ini")), Q(dir / "preferences.ini"));
}

// A folder in the file's place stays as it was.
TEST(Preferences, AFileThatCannotBeWrittenIsReported) {
  TempDir dir;
  std::filesystem::create_directory(dir / "preferences.ini");
  // The file inside makes the folder non-empty, so it can be neither opened for writing nor
  // replaced by a plain rename.
  WriteFile(dir / "preferences.ini" / "inside", "x");
  TPreferences preferences(Q(dir / "preferences.ini"));
  TOptions options;
  options.PageResolution = "300";
  WritePreferences(preferences, options);
  try {
    preferences.Save();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(message.rfind("Cannot create file \"" + (dir / "preferences.ini").string() + "\". ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(std::generic_category().message(EISDIR)), std::string::npos) << message;
  }
  EXPECT_EQ(ReadFile(dir / "preferences.ini" / "inside"), "x");
}

}  // namespace
