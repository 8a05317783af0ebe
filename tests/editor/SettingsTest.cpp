/*
 * Checks how the program's options are written to a settings file and read back. The file is plain
 * text with fourteen lines, and a value is known only by its line number. SaveSettings writes
 * TOptions and TSessionValues to it, and LoadSettings lays what it can read over the objects it is
 * given, so the tests pass in default objects and compare the fields afterwards. Damaged content,
 * paths that hold no regular file and failed writes are covered too, as are the reset of the
 * options and the program folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/Exception.h"
#include "editor/ProgramFolder.h"
#include "editor/Settings.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

const std::string kDefaultsFile =
    "\r\n3\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
    "VAZIDIVEZIVAVIV\r\n20\r\n";

TEST(Settings, DefaultsAreWrittenAsFourteenCrLfLines) {
  TempDir dir;
  SaveSettings(Q(dir / "settings.ini"), TOptions(), TSessionValues());
  EXPECT_EQ(ReadFile(dir / "settings.ini"), kDefaultsFile);
}

// A fifo would block the start-up, a huge file would fill memory, a folder is none: refused with
// a message naming the file, changing nothing.
TEST(Settings, FileThatIsNoSmallRegularFileIsRefused) {
  TempDir dir;
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"2 MiB",
       [](const std::filesystem::path& p) {
         // The front of this file is valid: layout -1 and compression 55. The resize then pads it
         // with zero bytes to 2 x 1048576 = 2097152 bytes. A loader that read just the start would
         // change both options, which the two checks after the catch would show.
         WriteFile(p, "\r\n-1\r\n55\r\n");
         std::filesystem::resize_file(p, 2u << 20);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = dir / name;
    make(path);
    TOptions options;
    TSessionValues session;
    try {
      LoadSettings(Q(path), options, session);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().starts_with("Cannot open file \"" + path.string() + "\". It "))
          << e.Message();
    }
    EXPECT_EQ(options.Compression, TOptions().Compression);
    EXPECT_EQ(options.LayoutIndex, TOptions().LayoutIndex);
  }
}

// Saving replaces the file; a fifo in its place stays a fifo and the save is refused.
TEST(Settings, SavingOverWhatIsNoRegularFileIsRefused) {
  TempDir dir;
  const std::filesystem::path fifo = dir / "settings.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  try {
    SaveSettings(Q(fifo), TOptions(), TSessionValues());
    ADD_FAILURE() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + fifo.string() + "\". It is not a regular file.");
  }
  // A save that wrote a new file and renamed it over the path would leave a regular file here.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The stored values all differ from the defaults, so one that is not written or not read back
// shows.
TEST(Settings, EveryValueGoesToItsLine) {
  TempDir dir;
  TOptions options;
  options.LayoutIndex = -1;
  options.Compression = "abc";
  options.Sharpness = "7";
  options.ShowScanInterface = true;
  options.Stretch = true;
  options.PageHeight = "842";
  options.PageWidth = "595";
  options.Margin = "10";
  options.Grayscale = true;
  // The title has no line in the file, so the options read back below keep the default title.
  options.Title = "not stored";
  const TSessionValues session{true, QString::fromUtf8("Scanner \xC3\xA4"), 35};
  SaveSettings(Q(dir / "settings.ini"), options, session);
  EXPECT_EQ(ReadFile(dir / "settings.ini"),
            "\r\n-1\r\nabc\r\n7\r\n\r\nTrue\r\nTrue\r\n842\r\n595\r\n10\r\nTrue\r\nTrue\r\n"
            "Scanner \xC3\xA4\r\n35\r\n");

  TOptions read;
  TSessionValues readSession;
  ASSERT_TRUE(LoadSettings(Q(dir / "settings.ini"), read, readSession));
  EXPECT_EQ(read.LayoutIndex, -1);
  EXPECT_EQ(read.Compression, "abc");
  EXPECT_EQ(read.Sharpness, "7");
  EXPECT_TRUE(read.ShowScanInterface);
  EXPECT_TRUE(read.Stretch);
  EXPECT_EQ(read.PageHeight, "842");
  EXPECT_EQ(read.PageWidth, "595");
  EXPECT_EQ(read.Margin, "10");
  EXPECT_TRUE(read.Grayscale);
  EXPECT_EQ(read.Title, "Paperloom");
  EXPECT_TRUE(readSession.ProMode);
  EXPECT_EQ(readSession.SourceName, session.SourceName);
  EXPECT_EQ(readSession.ZoomPercent, 35);
}

TEST(Settings, MissingFileChangesNothing) {
  TempDir dir;
  TOptions options;
  TSessionValues session;
  // False means that there was no file. An empty file gives true in the test of broken files,
  // though it leaves the defaults as well.
  EXPECT_FALSE(LoadSettings(Q(dir / "settings.ini"), options, session));
  EXPECT_EQ(session.ZoomPercent, 20);
  EXPECT_EQ(session.SourceName, "VAZIDIVEZIVAVIV");
  EXPECT_EQ(options.LayoutIndex, 3);
  EXPECT_EQ(options.PageWidth, "1200");
}

// What a damaged or foreign file leaves: (layout, compression, scan interface, height,
// grayscale, Pro-Mode, source, zoom) after reading it over the defaults.
struct TBrokenFileCase {
  const char* name;
  std::string file;
  int layout;
  const char* compression;
  bool showScan;
  const char* height;
  bool grayscale;
  bool proMode;
  const char* source;
  int zoom;
};

// A value that cannot be used falls back alone and its neighbours are still read: with Thumbs as
// layout the result is layout 3, yet compression 60 and zoom 40 come from the file. Layout 9 is
// refused although it is an integer. The bad zoom 2O ends in a letter O, not a zero. A switch is
// on only when its line is exactly True, so a different case or a space after it reads as off. An
// empty source line counts as a value and replaces the default name.
const TBrokenFileCase kBrokenFiles[] = {
    {"empty file", "", 3, "80", false, "1500", false, false, "VAZIDIVEZIVAVIV", 20},
    {"three lines", "\r\n1\r\n55\r\n", 1, "55", false, "1500", false, false, "VAZIDIVEZIVAVIV", 20},
    {"twelve lines, no source or zoom",
     "\r\n0\r\n70\r\n3\r\n\r\nTrue\r\nFalse\r\n900\r\n800\r\n0\r\nTrue\r\nTrue\r\n", 0, "70", true,
     "900", true, true, "VAZIDIVEZIVAVIV", 20},
    {"layout not an integer",
     "\r\nThumbs\r\n60\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "Src\r\n40\r\n",
     3, "60", false, "1500", false, false, "Src", 40},
    {"layout out of the list",
     "\r\n9\r\n60\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "Src\r\n40\r\n",
     3, "60", false, "1500", false, false, "Src", 40},
    {"zoom not an integer",
     "\r\n2\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nTrue\r\n"
     "Src\r\n2O\r\n",
     2, "80", false, "1500", false, true, "Src", 20},
    {"zoom zero",
     "\r\n2\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "Src\r\n0\r\n",
     2, "80", false, "1500", false, false, "Src", 20},
    {"zoom with a space",
     "\r\n2\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "Src\r\n 50\r\n",
     2, "80", false, "1500", false, false, "Src", 20},
    {"lower-case true is off",
     "\r\n3\r\n80\r\n3\r\n\r\ntrue\r\nFalse\r\n1500\r\n1200\r\n0\r\nTRUE\r\nTrue \r\n"
     "Src\r\n20\r\n",
     3, "80", false, "1500", false, false, "Src", 20},
    {"text fields are taken unchecked",
     "\r\n3\r\nhigh\r\n3\r\n\r\nFalse\r\nFalse\r\n-x-\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "\r\n20\r\n",
     3, "high", false, "-x-", false, false, "", 20},
    {"LF line ends", "\n1\n80\n3\n\nTrue\nFalse\n1500\n1200\n0\nFalse\nFalse\nSrc\n75\n", 1, "80",
     true, "1500", false, false, "Src", 75},
    {"no final line break",
     "\r\n3\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "Src\r\n45",
     3, "80", false, "1500", false, false, "Src", 45},
    {"extra lines are ignored",
     "\r\n3\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n"
     "Src\r\n45\r\n99\r\nmore\r\n",
     3, "80", false, "1500", false, false, "Src", 45},
};

TEST(Settings, BrokenFilesKeepTheDefaultsOfWhatCannotBeRead) {
  for (const TBrokenFileCase& c : kBrokenFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "settings.ini", c.file);
    TOptions options;
    TSessionValues session;
    ASSERT_TRUE(LoadSettings(Q(dir / "settings.ini"), options, session));
    EXPECT_EQ(options.LayoutIndex, c.layout);
    EXPECT_EQ(options.Compression, c.compression);
    EXPECT_EQ(options.ShowScanInterface, c.showScan);
    EXPECT_EQ(options.PageHeight, c.height);
    EXPECT_EQ(options.Grayscale, c.grayscale);
    EXPECT_EQ(session.ProMode, c.proMode);
    EXPECT_EQ(session.SourceName, c.source);
    EXPECT_EQ(session.ZoomPercent, c.zoom);
  }
}

// Returns the message instead of throwing, so that a test can check it in one expression. A save
// that succeeds gives "no error", which does not start with the expected text and so fails the
// check.
std::string SaveError(const QString& fileName) {
  try {
    SaveSettings(fileName, TOptions(), TSessionValues());
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(Settings, WriteErrorsAreReported) {
  TempDir dir;
  // With position 0, rfind can match only at the start, so a result of 0 means that the message
  // begins with this text. The parent folder is missing, and the save must report that.
  EXPECT_EQ(SaveError(Q(dir / "missing" / "settings.ini")).rfind("Cannot create file \"", 0), 0u);

  // A folder in the file's place stays as it was.
  std::filesystem::create_directory(dir / "settings.ini");
  WriteFile(dir / "settings.ini" / "inside", "x");
  EXPECT_EQ(SaveError(Q(dir / "settings.ini")).rfind("Cannot create file \"", 0), 0u);
  EXPECT_EQ(ReadFile(dir / "settings.ini" / "inside"), "x");
}

TEST(Settings, ResetDefaultsKeepsTitle) {
  TOptions options;
  options.LayoutIndex = 0;
  options.Compression = "5";
  options.Sharpness = "1";
  options.ShowScanInterface = options.Stretch = options.Grayscale = true;
  options.PageHeight = options.PageWidth = options.Margin = "9";
  options.Title = "My scans";
  // Each value set above, apart from the title, differs from its default, so a field that the
  // reset left alone would show below.
  options.ResetDefaults();
  EXPECT_EQ(options.LayoutIndex, 3);
  EXPECT_EQ(options.Compression, "80");
  EXPECT_EQ(options.Sharpness, "3");
  EXPECT_FALSE(options.ShowScanInterface || options.Stretch || options.Grayscale);
  EXPECT_EQ(options.PageHeight, "1500");
  EXPECT_EQ(options.PageWidth, "1200");
  EXPECT_EQ(options.Margin, "0");
  EXPECT_EQ(options.Title, "My scans");
}

TEST(Settings, ProgramFolderIsCreatedAndEndsWithSeparator) {
  TempDir dir;
  const QString folder = Q(dir / "a" / "b");
  SetProgramFolder(folder);
  EXPECT_EQ(ProgramFolder(), folder + "/");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
  // The folder was given without a final slash. ProgramFolder adds one, and the file name must not
  // get a second.
  EXPECT_EQ(SettingsFileName(), folder + "/settings.ini");
}

}  // namespace
