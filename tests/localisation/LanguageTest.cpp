// Loading, recording and applying the interface language.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "localisation/Errors.h"
#include "localisation/Language.h"
#include "tests/hostile/ChildRun.h"
#include "tests/localisation/QtPrinting.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

// Remembers what the windows would have been told, in order.
class RecordingSink : public TLanguageSink {
 public:
  struct Call {
    TLanguageTarget target;
    QString text;
  };

  // Keeps each call, repeated ones too, so tests can check the order as well as the final state.
  void SetText(const TLanguageTarget& target, const QString& text) override {
    calls.push_back({target, text});
  }

  // The text each control ends up with: later calls win, as on the real controls.
  std::map<std::string, QString> Shown() const {
    std::map<std::string, QString> shown;
    for (const Call& call : calls) shown[Key(call.target)] = call.text;
    return shown;
  }

  // Leaves out the line number on purpose: two lines aimed at the same control get the same key,
  // and the later one replaces the earlier in Shown().
  static std::string Key(const TLanguageTarget& target) {
    return std::to_string(target.window) + "/" + target.objectName.toStdString() + "/" +
           std::to_string(target.kind);
  }

  std::vector<Call> calls;
};

// A program folder with "Languages/" in it; language files hold "<marker> <line number>".
class ProgramFolder {
 public:
  // The folder has to exist before WriteLanguage can put files into it. A case that needs it
  // missing removes it again.
  ProgramFolder() { fs::create_directory(LanguagesDir()); }

  fs::path Dir() const { return dir_.Path(); }
  fs::path LanguagesDir() const { return dir_ / "Languages"; }
  fs::path LangIni() const { return dir_ / "lang.ini"; }

  TLanguage MakeLanguage() const {
    return TLanguage(QString::fromStdString(Dir().string()),
                     QString::fromStdString(LanguagesDir().string()));
  }

  void WriteLanguage(const std::string& fileName, const std::string& marker, int lineCount) const {
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < lineCount; ++i) text += marker + " " + std::to_string(i) + "\r\n";
    testsupport::WriteFile(LanguagesDir() / fileName, text);
  }

  std::optional<std::string> LangIniContent() const {
    // A missing lang.ini and one that is a folder or a fifo both give no content, so a test can
    // tell them from an empty file, which gives "".
    if (!fs::is_regular_file(LangIni())) return std::nullopt;
    return testsupport::ReadFile(LangIni());
  }

 private:
  testsupport::TempDir dir_;
};

// Gives each test a fresh program folder, a language object without loaded lines and an empty
// sink.
class LanguageTest : public testing::Test {
 protected:
  fs::path LanguagesDir() const { return folder_.LanguagesDir(); }
  fs::path LangIni() const { return folder_.LangIni(); }
  void WriteLanguage(const std::string& fileName, const std::string& marker, int lineCount) const {
    folder_.WriteLanguage(fileName, marker, lineCount);
  }
  std::optional<std::string> LangIniContent() const { return folder_.LangIniContent(); }

  // Must stay above language_, whose initialiser calls folder_.MakeLanguage(); members are
  // initialised in the order of declaration.
  ProgramFolder folder_;
  TLanguage language_ = folder_.MakeLanguage();
  RecordingSink sink_;
};

// The order in which the lines reach the windows.
const std::vector<int> kAppliedLineOrder = {
    5,  13, 14, 15, 17, 18, 19, 21, 22, 23, 24, 5,  26, 27, 28, 29, 29, 29, 30, 31, 32, 33, 34,
    35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 53, 54, 54, 55,
    55, 56, 57, 58, 59, 60, 61, 1,  47, 48, 50, 51, 62, 63, 64, 64, 64, 65, 66, 66, 71};

// Where every line ends up once a language is applied, listed by line.
const TLanguageTarget kShownTargets[] = {
    {1, lwMain, "Rotate1", tkMenuItem},
    {5, lwOptions, "CheckBox2", tkCaption},
    {5, lwOptions, "Label4", tkCaption},
    {14, lwPageProperties, "Label7", tkCaption},
    {15, lwPageProperties, "Label14", tkCaption},
    {18, lwMain, "ToolButton3", tkHint},
    {19, lwOptions, "Button2", tkCaption},
    {21, lwMain, "ToolButton4", tkHint},
    {22, lwMain, "ToolButton1", tkHint},
    {23, lwMain, "ToolButton2", tkHint},
    {24, lwOptions, "CheckBox1", tkCaption},
    {26, lwMain, "File1", tkMenu},
    {27, lwMain, "Exit1", tkMenuItem},
    {28, lwMain, "Scan1", tkMenu},
    {29, lwMain, "Options1", tkMenu},
    {29, lwMain, "Options2", tkMenuItem},
    {29, lwOptions, "", tkWindowTitle},
    {30, lwMain, "Acquire1", tkMenuItem},
    {31, lwMain, "SelectSource1", tkMenuItem},
    {32, lwMain, "Loadfromfile1", tkMenuItem},
    {33, lwMain, "N1", tkSeparatorItem},
    {34, lwMain, "Savetopds1", tkMenuItem},
    {35, lwOptions, "Label1", tkCaption},
    {36, lwOptions, "Label12", tkCaption},
    {37, lwOptions, "Label2", tkCaption},
    {38, lwOptions, "Label3", tkCaption},
    {39, lwOptions, "Label5", tkCaption},
    {40, lwMain, "NewProject1", tkMenuItem},
    {41, lwOptions, "CheckBox3", tkCaption},
    {42, lwMain, "ToolButton5", tkHint},
    {43, lwMain, "Windows1", tkMenu},
    {44, lwMain, "DocumentPropertiers1", tkMenuItem},
    {45, lwMain, "Images1", tkMenuItem},
    {46, lwPageProperties, "Label1", tkCaption},
    {47, lwPageProperties, "Label2", tkCaption},
    {47, lwPageProperties, "Label8", tkCaption},
    {48, lwPageProperties, "Label3", tkCaption},
    {48, lwPageProperties, "Label9", tkCaption},
    {49, lwPageProperties, "Label4", tkCaption},
    {50, lwPageProperties, "Label5", tkCaption},
    {50, lwPageProperties, "Label10", tkCaption},
    {51, lwPageProperties, "Label6", tkCaption},
    {51, lwPageProperties, "Label11", tkCaption},
    {52, lwPageProperties, "Button1", tkCaption},
    {53, lwPageProperties, "Button2", tkCaption},
    {53, lwMain, "Delete1", tkMenuItem},
    {54, lwPageProperties, "Button3", tkCaption},
    {54, lwMain, "Deleteimage1", tkMenuItem},
    {55, lwPageProperties, "Button4", tkCaption},
    {55, lwPageProperties, "Button6", tkCaption},
    {56, lwPageProperties, "CheckBox1", tkCaption},
    {57, lwMain, "Deletelabel1", tkMenuItem},
    {58, lwPageProperties, "TabSheet1", tkTabCaption},
    {59, lwPageProperties, "TabSheet2", tkTabCaption},
    {60, lwPageProperties, "", tkWindowTitle},
    {61, lwImages, "", tkWindowTitle},
    {62, lwPageProperties, "Button7", tkCaption},
    {63, lwPageProperties, "Button8", tkCaption},
    {64, lwMain, "Info1", tkMenu},
    {64, lwMain, "Info2", tkMenuItem},
    {64, lwInfo, "", tkWindowTitle},
    {65, lwMain, "ProfessionalMode1", tkMenuItem},
    {66, lwMain, "MakeaDonation1", tkMenuItem},
    {66, lwDonation, "", tkWindowTitle},
    {71, lwOptions, "Button4", tkCaption},
};

// Builds the text WriteLanguage puts on a line, so Marked("EN", 5) is "EN 5". A text thereby shows
// which file and which line it came from.
QString Marked(const char* marker, int line) {
  return QStringLiteral("%1 %2").arg(marker).arg(line);
}

// Compares the complete sequence of line numbers, repeats included, with kAppliedLineOrder. Each
// text must also be that of the line its target names.
TEST_F(LanguageTest, AppliesTheLinesInTheirOrder) {
  // 72 lines, numbered 0 to 71, are just enough for the walk, whose last line is 71.
  WriteLanguage("English.txt", "EN", 72);
  language_.LoadLanguage(u"English"_s, sink_);

  std::vector<int> order;
  for (const RecordingSink::Call& call : sink_.calls) {
    order.push_back(call.target.line);
    EXPECT_EQ(call.text, Marked("EN", call.target.line));
  }
  EXPECT_EQ(order, kAppliedLineOrder);
}

// Checks the end state rather than the order. The maps are compared whole, so a control missing
// from kShownTargets fails the test just as a wrong text does.
TEST_F(LanguageTest, EveryControlEndsUpWithItsLine) {
  WriteLanguage("English.txt", "EN", 72);
  language_.LoadLanguage(u"English"_s, sink_);

  std::map<std::string, QString> expected;
  for (const TLanguageTarget& target : kShownTargets) {
    expected[RecordingSink::Key(target)] = Marked("EN", target.line);
  }
  // Lines 13 and 17 are overwritten by 49 and 36 and so are shown nowhere.
  EXPECT_EQ(sink_.Shown(), expected);
}

TEST_F(LanguageTest, PoolButtonCaptionsComeFromLines2031) {
  WriteLanguage("English.txt", "EN", 72);
  language_.LoadLanguage(u"English"_s, sink_);
  const TPoolButtonCaptions& captions = language_.PoolButtonCaptions();
  EXPECT_EQ(captions.SaveButton, u"EN 2"_s);
  EXPECT_EQ(captions.DeleteButton, u"EN 0"_s);
  EXPECT_EQ(captions.PlaceButton, u"EN 3"_s);
  EXPECT_EQ(captions.RotateButton, u"EN 1"_s);
}

TEST_F(LanguageTest, SwitchingLanguageReplacesLinesAndCaptions) {
  WriteLanguage("English.txt", "EN", 72);
  WriteLanguage("German.txt", "DE", 72);
  language_.LoadLanguage(u"English"_s, sink_);
  // A copy, not a reference, so it still holds the English captions after the second load.
  const TPoolButtonCaptions before = language_.PoolButtonCaptions();
  language_.LoadLanguage(u"German"_s, sink_);

  EXPECT_EQ(before.SaveButton, u"EN 2"_s);
  EXPECT_EQ(language_.PoolButtonCaptions().SaveButton, u"DE 2"_s);
  EXPECT_EQ(language_.LanguageLine(70), u"DE 70"_s);
  // The sink has received both languages. Since Shown() keeps the last text for each control, one
  // that the German load left out would still start with "EN".
  for (const auto& [key, text] : sink_.Shown()) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(text.startsWith(u"DE "_s));
  }
  EXPECT_EQ(LangIniContent(), "German\r\n");
}

// One length of a too short language file and what is left behind when loading stops.
struct ShortFileCase {
  int lineCount;
  int missingLine;     // named by the error
  size_t windowTexts;  // texts that reached the windows before the stop
};

// A file with fewer than 72 lines stops at the first line the walk needs and lacks.
const ShortFileCase kShortFileCases[] = {
    {0, 2, 0},  {2, 2, 0},    {3, 3, 0},    {4, 4, 0},    {5, 5, 0},
    {6, 13, 1}, {30, 30, 18}, {49, 49, 37}, {71, 71, 66},
};

TEST_F(LanguageTest, ShortFileStopsAtTheFirstMissingLineAndKeepsWhatWasSet) {
  WriteLanguage("English.txt", "EN", 72);
  for (const ShortFileCase& c : kShortFileCases) {
    SCOPED_TRACE("lines in the file: " + std::to_string(c.lineCount));
    RecordingSink englishSink;
    // Loads English again in each round, so that captions the short file did not reach show "EN"
    // and not the remains of the previous round.
    language_.LoadLanguage(u"English"_s, englishSink);
    WriteLanguage("Short.txt", "SH", c.lineCount);

    RecordingSink shortSink;
    try {
      language_.LoadLanguage(u"Short"_s, shortSink);
      FAIL() << "no error";
    } catch (const EListError& error) {
      EXPECT_EQ(error.Message(),
                "List index out of bounds (" + std::to_string(c.missingLine) + ")");
    }
    ASSERT_EQ(shortSink.calls.size(), c.windowTexts);
    for (const RecordingSink::Call& call : shortSink.calls) {
      EXPECT_EQ(call.text, Marked("SH", call.target.line));
    }
    // The lines that do exist stay loaded, so the list is as long as the short file and no longer
    // that of the English one.
    EXPECT_EQ(language_.LanguageLines().size(), c.lineCount);
    EXPECT_EQ(LangIniContent(), "Short\r\n");

    // Pool captions are read in the order 2, 0, 3, 1: those read before the stop are new.
    const TPoolButtonCaptions& captions = language_.PoolButtonCaptions();
    EXPECT_EQ(captions.SaveButton, c.lineCount > 2 ? u"SH 2"_s : u"EN 2"_s);
    EXPECT_EQ(captions.DeleteButton, c.lineCount > 2 ? u"SH 0"_s : u"EN 0"_s);
    EXPECT_EQ(captions.PlaceButton, c.lineCount > 3 ? u"SH 3"_s : u"EN 3"_s);
    EXPECT_EQ(captions.RotateButton, c.lineCount > 3 ? u"SH 1"_s : u"EN 1"_s);
  }
}

TEST_F(LanguageTest, StopBeforeLine49LeavesLine13OnTheInstructionLabel) {
  WriteLanguage("Short.txt", "SH", 49);
  EXPECT_THROW(language_.LoadLanguage(u"Short"_s, sink_), EListError);
  // The line number 49 plays no part in the lookup, because Key() ignores it.
  const TLanguageTarget instruction{49, lwPageProperties, "Label4", tkCaption};
  EXPECT_EQ(sink_.Shown()[RecordingSink::Key(instruction)], u"SH 13"_s);
}

// The outcomes ExpectFailure tells apart, each tied to one exception type and one message.
enum class Failure { kNone, kListIndex0, kOpenEnglish, kCreateLangIni };

void EnglishOnly(const ProgramFolder& f) {
  f.WriteLanguage("English.txt", "EN", 72);
}

void EnglishAndGerman(const ProgramFolder& f) {
  EnglishOnly(f);
  f.WriteLanguage("German.txt", "DE", 72);
}

// One state of the program folder before the start, and what InitLanguage must make of it. The
// arranging step is a plain function pointer, so lambdas in the table cannot capture anything.
struct StartCase {
  const char* situation;
  void (*arrange)(const ProgramFolder&);
  std::optional<std::string> langIniBefore;  // none: absent
  Failure failure;
  std::optional<std::string> langIniAfter;  // none: absent or not a file
  const char* loaded;                       // marker of the lines loaded, "" for none
};

const StartCase kStartCases[] = {
    {"lang.ini missing: English", EnglishAndGerman, std::nullopt, Failure::kNone, "English\r\n",
     "EN"},
    {"lang.ini names German", EnglishAndGerman, "German\r\n", Failure::kNone, "German\r\n", "DE"},
    {"only the first line of lang.ini counts", EnglishAndGerman, "German\nFrench\r\n",
     Failure::kNone, "German\r\n", "DE"},
    {"lang.ini without line end", EnglishAndGerman, "German", Failure::kNone, "German\r\n", "DE"},
    {"lang.ini empty: list-index error, nothing loaded", EnglishAndGerman, "", Failure::kListIndex0,
     "", ""},
    {"language file missing: English, the name still recorded", EnglishOnly, "Klingon\r\n",
     Failure::kNone, "Klingon\r\n", "EN"},
    {"empty first line: no such file, English", EnglishOnly, "\r\nGerman\r\n", Failure::kNone,
     "\r\n", "EN"},
    {"English.txt missing as well: file-open error", [](const ProgramFolder&) {}, "Klingon\r\n",
     Failure::kOpenEnglish, "Klingon\r\n", ""},
    {"Languages folder missing: file-open error",
     [](const ProgramFolder& f) { fs::remove(f.LanguagesDir()); }, std::nullopt,
     Failure::kOpenEnglish, "English\r\n", ""},
    {"lang.ini cannot be written: file-creation error, nothing loaded",
     [](const ProgramFolder& f) {
       // A folder in place of lang.ini reads as a missing file but cannot be replaced by one. Both
       // language files are there, so the failure can only come from the writing.
       EnglishAndGerman(f);
       fs::create_directory(f.LangIni());
     },
     std::nullopt, Failure::kCreateLangIni, std::nullopt, ""},
};

// The message must name the file and go on with the system's reason.
void ExpectFileError(const Exception& error, const std::string& verb, const fs::path& file) {
  // Only the part up to the reason is compared, since the reason's wording depends on the system.
  // The next check makes sure that some reason follows.
  const std::string prefix = "Cannot " + verb + " file \"" + file.string() + "\". ";
  EXPECT_EQ(error.Message().substr(0, prefix.size()), prefix);
  EXPECT_GT(error.Message().size(), prefix.size()) << "the reason is missing";
}

// Runs the action and checks that it ended the way the case says. An exception of any other type
// is not caught here and fails the test in GoogleTest.
void ExpectFailure(Failure failure, const ProgramFolder& f, const std::function<void()>& action) {
  try {
    action();
    // Reached only if the action did not throw, so an expected but absent error is reported here.
    EXPECT_EQ(failure, Failure::kNone) << "no error";
  } catch (const EListError& error) {
    EXPECT_EQ(failure, Failure::kListIndex0);
    EXPECT_EQ(error.Message(), "List index out of bounds (0)");
  } catch (const EFileOpenError& error) {
    EXPECT_EQ(failure, Failure::kOpenEnglish);
    ExpectFileError(error, "open", f.LanguagesDir() / "English.txt");
  } catch (const EFileCreateError& error) {
    EXPECT_EQ(failure, Failure::kCreateLangIni);
    ExpectFileError(error, "create", f.LangIni());
  }
}

TEST(LanguageStartTest, InitLanguageInEverySituation) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.situation);
    ProgramFolder folder;
    c.arrange(folder);
    // Written after the arranging step and before the language object is made. The case that puts
    // a folder at this path has no earlier content, so nothing is written over it.
    if (c.langIniBefore) testsupport::WriteFile(folder.LangIni(), *c.langIniBefore);
    TLanguage language = folder.MakeLanguage();
    RecordingSink sink;

    ExpectFailure(c.failure, folder, [&] { language.InitLanguage(sink); });

    EXPECT_EQ(folder.LangIniContent(), c.langIniAfter);
    // An empty marker means that nothing may have been loaded: no lines, no texts, no captions,
    // and asking for a line throws.
    if (*c.loaded == '\0') {
      EXPECT_TRUE(language.LanguageLines().isEmpty());
      EXPECT_TRUE(sink.calls.empty());
      EXPECT_TRUE(language.PoolButtonCaptions().SaveButton.isEmpty());
      EXPECT_THROW(language.LanguageLine(6), EListError);
    } else {
      EXPECT_EQ(language.LanguageLines().size(), 72);
      // The last line shows both which file was used and that it was read to its end.
      EXPECT_EQ(language.LanguageLine(71), Marked(c.loaded, 71));
      EXPECT_EQ(sink.calls.size(), kAppliedLineOrder.size());
    }
  }
}

// The language list cuts any extension, so "readme.doc" is offered as "readme". There is no
// readme.txt to load, so the English lines are used while lang.ini keeps the chosen name.
TEST_F(LanguageTest, AnyListedNameCanBeChosenAndIsRecorded) {
  WriteLanguage("English.txt", "EN", 72);
  testsupport::WriteFile(LanguagesDir() / "readme.doc", "Read me first");
  language_.LoadLanguage(u"readme"_s, sink_);
  EXPECT_EQ(language_.LanguageLine(0), u"EN 0"_s);
  EXPECT_EQ(LangIniContent(), "readme\r\n");
}

// A folder called German.txt counts as a missing file: English is loaded and "German" is recorded.
TEST_F(LanguageTest, AFolderNamedLikeTheFileIsNoLanguageFile) {
  WriteLanguage("English.txt", "EN", 72);
  fs::create_directory(LanguagesDir() / "German.txt");
  language_.LoadLanguage(u"German"_s, sink_);
  EXPECT_EQ(language_.LanguageLine(0), u"EN 0"_s);
  EXPECT_EQ(LangIniContent(), "German\r\n");
}

TEST_F(LanguageTest, FailedLoadFromTheOptionsWindowKeepsTheActiveLanguage) {
  WriteLanguage("English.txt", "EN", 72);
  WriteLanguage("German.txt", "DE", 72);
  language_.LoadLanguage(u"German"_s, sink_);
  // Drops the texts of the successful German load, so the check for no calls further down covers
  // the two failing loads alone.
  sink_.calls.clear();

  // Without English.txt the fallback for the missing French file fails too. The new name is in
  // lang.ini by then although the language did not change.
  fs::remove(LanguagesDir() / "English.txt");
  EXPECT_THROW(language_.LoadLanguage(u"French"_s, sink_), EFileOpenError);
  EXPECT_EQ(LangIniContent(), "French\r\n");

  fs::remove(LangIni());
  // Now German.txt could be read, but lang.ini cannot be created. That alone stops the load.
  fs::create_directory(LangIni());
  EXPECT_THROW(language_.LoadLanguage(u"German"_s, sink_), EFileCreateError);

  // After both failures the lines and captions are still those of the German file, and no window
  // was told anything.
  EXPECT_TRUE(sink_.calls.empty());
  EXPECT_EQ(language_.LanguageLine(0), u"DE 0"_s);
  EXPECT_EQ(language_.PoolButtonCaptions().SaveButton, u"DE 2"_s);
}

// A fifo would block the start-up, a huge file would fill memory: such a lang.ini
// is refused with a message naming it, and the program goes on as without the file.
TEST_F(LanguageTest, LangIniThatIsNoSmallRegularFileIsRefusedAndEnglishLoaded) {
  // Both files exist, so English lines at the end show that the name "German" was not taken from
  // the refused lang.ini.
  WriteLanguage("English.txt", "EN", 72);
  WriteLanguage("German.txt", "DE", 72);
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"2 MiB", [](const fs::path& p) {
         testsupport::WriteFile(p, "German\r\n");
         // Growing the file pads it with zero bytes. Its first line still reads "German", so only
         // the size speaks against it.
         fs::resize_file(p, 2u << 20);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Clears what the previous round left, since mkfifo fails if the path already exists.
    fs::remove_all(LangIni());
    make(LangIni());
    try {
      language_.InitLanguage(sink_);
      ADD_FAILURE() << "accepted";
    } catch (const EFileOpenError& error) {
      EXPECT_TRUE(error.Message().starts_with("Cannot open file \"" + LangIni().string() + "\". It "))
          << error.Message();
    }
    // The exception does not mean that nothing was loaded: English is in place by the time it
    // reaches the caller.
    EXPECT_EQ(language_.LanguageLine(0), u"EN 0"_s);
    // The two refused forms are a fifo and a file of 2 MiB, so a small regular file here could
    // only be a newly written one. The type is tested first because file_size reports an error for
    // a fifo.
    EXPECT_FALSE(fs::is_regular_file(LangIni()) && fs::file_size(LangIni()) < 100)
        << "lang.ini was written";
  }
  // Loading a language does not write through a lang.ini that is a fifo.
  fs::remove(LangIni());
  ASSERT_EQ(mkfifo(LangIni().c_str(), 0600), 0);
  EXPECT_THROW(language_.LoadLanguage(u"German"_s, sink_), EFileCreateError);
  // The fifo must still be there: the failed load neither replaced nor removed it.
  EXPECT_TRUE(fs::is_fifo(LangIni()));
}

TEST_F(LanguageTest, LangIniIsReplacedWithoutLeavingFilesBehind) {
  WriteLanguage("English.txt", "EN", 72);
  // Longer than the new content, so any rest of the old text would show if the file were merely
  // written over from its start.
  testsupport::WriteFile(LangIni(), "A much longer name than the next one\r\nsecond line\r\n");
  language_.LoadLanguage(u"English"_s, sink_);
  EXPECT_EQ(LangIniContent(), "English\r\n");

  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder_.Dir())) {
    entries.push_back(entry.path().filename().string());
  }
  // A directory iterator gives no fixed order. Sorted by byte value, the capital L comes before
  // the small one. A leftover temporary file would be a third entry.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"Languages", "lang.ini"}));
}

// Expects the error for line n to quote that same number, negative ones included.
void ExpectListError(const TLanguage& language, int n) {
  SCOPED_TRACE("line " + std::to_string(n));
  try {
    language.LanguageLine(n);
    ADD_FAILURE() << "no error";
  } catch (const EListError& error) {
    EXPECT_EQ(error.Message(), "List index out of bounds (" + std::to_string(n) + ")");
  }
}

TEST_F(LanguageTest, LanguageLineNamesTheMissingNumber) {
  ExpectListError(language_, 0);

  WriteLanguage("English.txt", "EN", 72);
  language_.LoadLanguage(u"English"_s, sink_);
  EXPECT_EQ(language_.LanguageLine(0), u"EN 0"_s);
  ExpectListError(language_, 72);
  ExpectListError(language_, -1);

  WriteLanguage("Short.txt", "SH", 10);
  EXPECT_THROW(language_.LoadLanguage(u"Short"_s, sink_), EListError);
  EXPECT_EQ(language_.LanguageLine(9), u"SH 9"_s);
  ExpectListError(language_, 10);
  ExpectListError(language_, 70);
}

TEST_F(LanguageTest, LinesBeyond71AreNotKept) {
  WriteLanguage("English.txt", "EN", 90);
  language_.LoadLanguage(u"English"_s, sink_);
  EXPECT_EQ(language_.LanguageLines().size(), 72);
  EXPECT_EQ(language_.LanguageLine(71), u"EN 71"_s);
  EXPECT_THROW(language_.LanguageLine(72), EListError);
}

// On a UTF-8 system the code page holds every letter, so even the texts that pass through
// it keep Greek and Cyrillic; elsewhere the same calls show the code page's substitutes.
TEST_F(LanguageTest, NonLatinTextsReachEveryTarget) {
  const QString greek = u"Επιλογές"_s;
  const QString name = u"Ελληνικά"_s;
  std::string text = "\xEF\xBB\xBF";
  // Lines end in a bare LF here, while WriteLanguage uses CR LF, so the loading has to accept
  // both.
  for (int i = 0; i < 72; ++i) text += greek.toStdString() + " " + std::to_string(i) + "\n";
  testsupport::WriteFile(LanguagesDir() / (name.toStdString() + ".txt"), text);
  // The language's name is Greek as well, so it has to survive being read from lang.ini, used as a
  // file name and written back.
  testsupport::WriteFile(LangIni(), name.toStdString() + "\r\n");

  language_.InitLanguage(sink_);

  EXPECT_EQ(LangIniContent(), name.toStdString() + "\r\n");
  for (const RecordingSink::Call& call : sink_.calls) {
    EXPECT_EQ(call.text, greek + u' ' + QString::number(call.target.line));
  }
  EXPECT_EQ(language_.PoolButtonCaptions().PlaceButton, greek + u" 3"_s);
  EXPECT_EQ(language_.CodePageLanguageLine(70), greek + u" 70"_s);
}

// Which of the two file errors `call` raised, if any.
std::string FileErrorOf(const std::function<void()>& call) {
  // Returns text instead of asserting, so that the result can become part of the report the child
  // hands back. The two file errors are caught before std::exception, which would otherwise take
  // them if they derive from it.
  try {
    call();
  } catch (const EFileOpenError&) {
    return "EFileOpenError";
  } catch (const EFileCreateError&) {
    return "EFileCreateError";
  } catch (const std::exception& e) {
    return std::string("another error: ") + e.what();
  }
  return "no error";
}

// Root may read and write anything, so the checks run in a child without privileges.
TEST_F(LanguageTest, PermissionsDeniedAreReported) {
  WriteLanguage("English.txt", "EN", 72);
  testsupport::WriteFile(LangIni(), "English\r\n");

  // The child strings its findings together into one report, and the test compares that text
  // afterwards. Two situations are tried in turn on the same language object.
  const hostiletest::TChildResult result = hostiletest::RunUnprivileged(
      [&] {
        fs::permissions(LangIni(), fs::perms::none);
        std::string report =
            "unreadable lang.ini: " + FileErrorOf([&] { language_.InitLanguage(sink_); }) + ", " +
            std::to_string(sink_.calls.size()) + " texts applied";
        // Has to happen while the folder can still be written to, because deleting a file needs
        // write permission on its folder.
        fs::remove(LangIni());
        // Read and execute rights still let the language files be found, but no lang.ini can be
        // created, so the start fails at the writing.
        fs::permissions(folder_.Dir(), fs::perms::owner_read | fs::perms::owner_exec);
        // The sink is not cleared between the two attempts, so 0 here says that neither of them
        // applied a text. The line count shows that no language was loaded either.
        report += "; read-only folder: " + FileErrorOf([&] { language_.InitLanguage(sink_); }) +
                  ", " + std::to_string(sink_.calls.size()) + " texts applied, " +
                  std::to_string(language_.LanguageLines().size()) + " lines";
        return report;
      },
      {folder_.Dir()});
  // Gives the write permission back; without it an ordinary user could not remove the folder's
  // entries.
  fs::permissions(folder_.Dir(), fs::perms::owner_all);

  // Checked first, since the report means something only if the child ran to its end.
  ASSERT_TRUE(result.Finished()) << result.Describe();
  EXPECT_EQ(result.Report,
            "unreadable lang.ini: EFileOpenError, 0 texts applied; "
            "read-only folder: EFileCreateError, 0 texts applied, 0 lines");
}

}  // namespace
