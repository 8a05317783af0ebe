// Languages applied to the real windows: every line-table target is a real control, files in
// every encoding and line-end form reach the controls, switching at run time, and the
// failures of loading shown through the error display.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/Exception.h"
#include "editor/Project.h"
#include "editor/ui/Mnemonics.h"
#include "editor/ui/OptionsWindow.h"
#include "localisation/SystemCodePage.h"
#include "tests/editor/ui/LanguageWindows.h"
#include "tests/localisation/QtPrinting.h"

namespace {

using namespace uitest;
using namespace Qt::StringLiterals;

std::string Describe(const TLanguageTarget& target) {
  return "line " + std::to_string(target.line) + ", window " + std::to_string(target.window) +
         ", \"" + target.objectName.toStdString() + "\", kind " + std::to_string(target.kind);
}

// What the control of target shows; fails the test when there is no such control.
QString Shown(const LanguageWindows& windows, const TLanguageTarget& target) {
  // A missing control is reported without ending the test and read as an empty string, so a caller
  // walking many targets goes on to the rest.
  const std::optional<QString> text = ShownText(windows.Window(target.window), target);
  if (!text) ADD_FAILURE() << "no control for " << Describe(target);
  return text.value_or(QString());
}

// Checks that every control shows the line the table gives it from `lines`.
void ExpectEveryControlShows(const LanguageWindows& windows, const QStringList& lines) {
  // Walks FinalTargets and not the whole table, because some controls are written by two lines;
  // the earlier entry would be compared with text that has since been replaced.
  for (const TLanguageTarget& target : FinalTargets()) {
    SCOPED_TRACE(Describe(target));
    const QString line = lines.value(target.line);
    // Kinds that pass through the system code page may lose letters it lacks, so the expected text
    // takes the same conversion.
    EXPECT_EQ(Shown(windows, target),
              PassesThroughCodePage(target.kind) ? ThroughSystemCodePage(line) : line);
  }
}

// Searches all levels below the main window by object name and returns null when nothing matches;
// callers that use the result at once depend on the action existing.
QAction* Action(const LanguageWindows& windows, const char* name) {
  return windows.Window(lwMain)->findChild<QAction*>(QString::fromLatin1(name));
}

// The menu must exist, as its title is read without a check. mnemonics::Plain is applied so that
// the title can be compared with the line as the language file has it.
QString MenuTitle(const LanguageWindows& windows, const char* name) {
  return mnemonics::Plain(
      windows.Window(lwMain)->findChild<QMenu*>(QString::fromLatin1(name))->title());
}

TEST(WindowLanguage, EveryTargetOfTheLineTableIsARealControl) {
  LanguageWindows windows;
  windows.StartUp();
  // Takes the whole table, including entries a later line overwrites, since applying a language
  // has to resolve those too.
  for (const TLanguageTarget& target : LanguageTargets()) {
    // Pool buttons come into being with a pool entry, and start-up makes none, so there is no
    // control to find yet.
    if (target.kind == tkNotShown || target.kind == tkPoolButtonCaption) continue;
    SCOPED_TRACE(Describe(target));
    ASSERT_NE(windows.Window(target.window), nullptr);
    EXPECT_TRUE(static_cast<bool>(windows.Sink().Resolve(target)));
  }
}

TEST(WindowLanguage, AControlMissingFromItsWindowStopsTheWalkAndIsNamed) {
  // The window's only child is a label named File1, so the first case fails by name and the other
  // two by type: a label is neither a menu nor a page of a tab control.
  QWidget window;
  auto* label = new QLabel("Label", &window);
  label->setObjectName("File1");
  TWindowLanguage sink;
  sink.SetWindow(lwMain, &window);
  const struct {
    const char* name;
    TLanguageTarget target;
    const char* message;
  } cases[] = {
      {"no control of that name",
       {27, lwMain, "Exit1", tkMenuItem},
       "Language line 27 has no control \"Exit1\" in the main window"},
      {"a control that takes no such text",
       {26, lwMain, "File1", tkMenu},
       "Language line 26 has no control \"File1\" in the main window"},
      {"a page outside any tab control",
       {58, lwMain, "File1", tkTabCaption},
       "Language line 58 has no control \"File1\" in the main window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      sink.SetText(c.target, u"text"_s);
      // Reached when SetText returned normally. It records a failure without throwing, so the
      // handler below is not entered.
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(label->text(), "Label");
  }
}

TEST(WindowLanguage, AWindowThatDoesNotExistReceivesNothing) {
  TWindowLanguage sink;
  // A missing window is skipped silently, unlike a missing control in an existing window, which
  // throws in the test above.
  EXPECT_NO_THROW(sink.SetText({29, lwOptions, "", tkWindowTitle}, u"Optionen"_s));
  EXPECT_NO_THROW(sink.SetText({26, lwMain, "File1", tkMenu}, u"Datei"_s));
}

// How one language file is written. The same 72 lines go through each case, so a difference in the
// captions comes from the form of the file.
struct EncodingCase {
  const char* name;
  TEncoding encoding;
  QString lineEnd;
  QString ending;            // after the last line
  bool oddLastByte = false;  // one stray byte after UTF-16 text
};

void PrintTo(const EncodingCase& c, std::ostream* out) {
  *out << c.name;
}

class LanguageFileForms : public testing::TestWithParam<EncodingCase> {};

TEST_P(LanguageFileForms, GiveTheSameCaptionsOnTheWindows) {
  const EncodingCase& c = GetParam();
  // Letters outside ASCII, a tab and spaces, all kept as they are.
  QStringList lines;
  // The number makes each line distinct, so a line split, lost or added in reading shows up as a
  // shifted caption; the space at the end would reveal trimming.
  for (int i = 0; i < 72; ++i) lines << u"Zeile %1 äöü ß Ελληνικά\tEnde "_s.arg(i);
  LanguageWindows windows;
  QByteArray bytes = LanguageFileBytes(lines, c.encoding, c.lineEnd, c.ending);
  // Leaves half a UTF-16 unit at the end, which must neither cause an error nor alter a caption.
  if (c.oddLastByte) bytes += 'A';
  // With no lang.ini in the folder start-up picks English, so this name gets the file loaded
  // without choosing a language.
  testsupport::WriteFile(windows.LanguagesFolder() / "English.txt", bytes.toStdString());
  windows.StartUp();

  EXPECT_EQ(windows.Errors(), QStringList());
  ExpectEveryControlShows(windows, lines);
}

const QString kCr = u"\r"_s;
const QString kLf = u"\n"_s;
const QString kCrLf = u"\r\n"_s;
const QString kU2028 = u"\u2028"_s;

INSTANTIATE_TEST_SUITE_P(
    Forms, LanguageFileForms,
    testing::Values(
        EncodingCase{"Utf16LeCrLf", TEncoding::Utf16LittleEndian, kCrLf, {}},
        EncodingCase{"Utf16LeLf", TEncoding::Utf16LittleEndian, kLf, {}},
        EncodingCase{"Utf16LeOddLastByte", TEncoding::Utf16LittleEndian, kCrLf, {}, true},
        EncodingCase{"Utf16BeCrLf", TEncoding::Utf16BigEndian, kCrLf, {}},
        EncodingCase{"Utf16BeCr", TEncoding::Utf16BigEndian, kCr, {}},
        EncodingCase{"Utf16BeU2028", TEncoding::Utf16BigEndian, kU2028, {}},
        EncodingCase{"Utf16BeOddLastByteAfterLineEnd", TEncoding::Utf16BigEndian, kLf, kLf, true},
        EncodingCase{"Utf8MarkCrLf", TEncoding::Utf8WithMark, kCrLf, {}},
        EncodingCase{"Utf8MarkLf", TEncoding::Utf8WithMark, kLf, {}},
        EncodingCase{"Utf8MarkCr", TEncoding::Utf8WithMark, kCr, {}},
        EncodingCase{"Utf8MarkU2028", TEncoding::Utf8WithMark, kU2028, {}},
        EncodingCase{"Utf8MarkCrLfU2028", TEncoding::Utf8WithMark, kCrLf + kU2028, {}},
        EncodingCase{"Utf8MarkCrLfAtTheEnd", TEncoding::Utf8WithMark, kCrLf, kCrLf},
        EncodingCase{"SystemCodePageCrLf", TEncoding::SystemCodePage, kCrLf, {}},
        EncodingCase{"SystemCodePageLf", TEncoding::SystemCodePage, kLf, {}},
        EncodingCase{"SystemCodePageCrLfAtTheEnd", TEncoding::SystemCodePage, kCrLf, kCrLf}),
    [](const testing::TestParamInfo<EncodingCase>& test) { return test.param.name; });

// Lines "<marker> <n>" with a separator line 33, as a real file has it.
QStringList Language(const QString& marker, int count = 72) {
  QStringList lines = MarkedLines(marker, count);
  // A list of 33 lines or fewer has no index 33 to replace; the 40-line lists used below still get
  // their separator.
  if (count > 33) lines[33] = u"-"_s;
  return lines;
}

// Windows started in English, with three more languages ready to choose. Each test gets its own
// windows and folder, so a switch in one does not reach the next.
class LanguageSwitch : public testing::Test {
 protected:
  void SetUp() override {
    WriteLanguage(windows_, u"English"_s, Language(u"EN"_s));
    WriteLanguage(windows_, u"Deutsch"_s, Language(u"DE"_s));
    QStringList extra = Language(u"XX"_s);
    extra[33] = u"Nothing here"_s;
    WriteLanguage(windows_, u"Extra"_s, extra);
    WriteLanguage(windows_, u"Kurz"_s, Language(u"KU"_s, 40));
    // Has to come after the files are written: the options window lists the folder as it is
    // created, and ChooseLanguage clicks an entry of that list.
    windows_.StartUp();
    ASSERT_EQ(windows_.Errors(), QStringList());
  }
  LanguageWindows windows_;
};

TEST_F(LanguageSwitch, ChoosingALanguageChangesMenusLabelsHintsAndTitlesAtOnce) {
  // Confirms the starting captions, so the German ones found later must come from the switch.
  ExpectEveryControlShows(windows_, Language(u"EN"_s));
  windows_.ChooseLanguage(u"Deutsch"_s);

  EXPECT_EQ(windows_.Errors(), QStringList());
  // The choice is saved at once, in the form the next start-up reads.
  EXPECT_EQ(windows_.LangIniContent(), "Deutsch\r\n");
  ExpectEveryControlShows(windows_, Language(u"DE"_s));
  EXPECT_EQ(MenuTitle(windows_, "Info1"), "DE 64");
  EXPECT_EQ(mnemonics::Plain(Action(windows_, "Exit1")->text()), "DE 27");
  EXPECT_EQ(windows_.Window(lwMain)->findChild<QWidget*>("ToolButton3")->toolTip(), "DE 18");
  EXPECT_EQ(windows_.Window(lwInfo)->windowTitle(), "DE 64");
  // Lines applied twice to one control: the later one stays.
  EXPECT_EQ(windows_.Window(lwPageProperties)->findChild<QLabel*>("Label4")->text(), "DE 49");
  EXPECT_EQ(windows_.Window(lwOptions)->findChild<QLabel*>("Label12")->text(), "DE 36");
}

TEST_F(LanguageSwitch, PoolEntriesKeepTheCaptionsTheyWereMadeWith) {
  // One entry is made before the switch and one after it, so index 0 must hold English captions
  // and index 1 German ones.
  windows_.TheProject().AppendPoolEntry();
  windows_.ChooseLanguage(u"Deutsch"_s);
  windows_.TheProject().AppendPoolEntry();

  const struct {
    const char* button;
    // Index in the language file, where 0 to 3 hold Delete, Rotate, Save and Place in that order.
    int line;
  } buttons[] = {{"SaveButton", 2}, {"DeleteButton", 0}, {"PlaceButton", 3}, {"RotateButton", 1}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    QPushButton* before = windows_.PoolButton(0, b.button);
    QPushButton* after = windows_.PoolButton(1, b.button);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    // The switch leaves existing buttons alone: Save of the first entry stays "EN 2" while that of
    // the second reads "DE 2".
    EXPECT_EQ(before->text(), u"EN %1"_s.arg(b.line));
    EXPECT_EQ(after->text(), u"DE %1"_s.arg(b.line));
  }
}

TEST_F(LanguageSwitch, Line33TurnsTheSeparatorIntoAnItemThatDoesNothingAndBack) {
  // The pointer is used across both switches, so the language must change this action in place and
  // not replace it.
  QAction* n1 = Action(windows_, "N1");
  ASSERT_NE(n1, nullptr);
  EXPECT_TRUE(n1->isSeparator());

  windows_.ChooseLanguage(u"Extra"_s);
  EXPECT_FALSE(n1->isSeparator());
  EXPECT_EQ(mnemonics::Plain(n1->text()), "Nothing here");
  // Counting before the trigger separates dialogs opened by the item from calls recorded earlier.
  const size_t callsBefore = windows_.Dialogs.Calls.size();
  n1->trigger();
  EXPECT_EQ(windows_.Dialogs.Calls.size(), callsBefore);
  EXPECT_EQ(windows_.TheProject().PageCount(), 0);

  windows_.ChooseLanguage(u"English"_s);
  EXPECT_TRUE(n1->isSeparator());
}

TEST(LanguageCheckBoxes, FitTheirNewTextsWhetherLongerOrShorter) {
  LanguageWindows windows;
  QStringList wordy = Language(u"EN"_s);
  for (QString& line : wordy) {
    // The dash is left alone so that the menu separator stays one.
    if (line != u"-"_s) line = u"A caption a good deal longer than any English one, %1"_s.arg(line);
  }
  WriteLanguage(windows, u"Wordy"_s, wordy);
  WriteLanguage(windows, u"English"_s, Language(u"EN"_s));
  windows.StartUp();
  const struct {
    TLanguageWindow window;
    const char* name;
  } boxes[] = {{lwOptions, "CheckBox1"},
               {lwOptions, "CheckBox2"},
               {lwOptions, "CheckBox3"},
               {lwPageProperties, "CheckBox1"}};
  // Start-up is in English, so this order makes the boxes grow first and then shrink back.
  for (const char* language : {"Wordy", "English"}) {
    windows.ChooseLanguage(QString::fromLatin1(language));
    ASSERT_EQ(windows.Errors(), QStringList());
    for (const auto& box : boxes) {
      SCOPED_TRACE(std::string(language) + " " + box.name);
      auto* control = windows.Window(box.window)->findChild<QCheckBox*>(box.name);
      ASSERT_NE(control, nullptr);
      EXPECT_TRUE(control->text().startsWith(language[0] == 'W' ? u"A caption"_s : u"EN "_s));
      // Equal to the hint, not merely large enough: a box that kept its wide size after the return
      // to English fails here.
      EXPECT_EQ(control->size(), control->sizeHint());
    }
  }
}

TEST_F(LanguageSwitch, AShortFileChosenInTheOptionsStopsAtItsEndAndTheErrorIsShown) {
  windows_.ChooseLanguage(u"Kurz"_s);

  EXPECT_EQ(windows_.Errors(), QStringList({u"List index out of bounds (40)"_s}));
  // The name is stored although applying the lines failed, so lang.ini goes on naming the short
  // file.
  EXPECT_EQ(windows_.LangIniContent(), "Kurz\r\n");
  EXPECT_EQ(windows_.Language().LanguageLines().size(), 40);
  // Line 39 comes just before 40 in the order of application; the rest keep English.
  EXPECT_EQ(windows_.Window(lwOptions)->findChild<QLabel*>("Label5")->text(), "KU 39");
  // Nothing is rolled back on failure: lines applied before 40 keep the new text and later ones
  // the old, so the windows show a mix of both languages.
  EXPECT_EQ(MenuTitle(windows_, "File1"), "KU 26");
  EXPECT_EQ(mnemonics::Plain(Action(windows_, "NewProject1")->text()), "EN 40");
  EXPECT_EQ(windows_.Window(lwDonation)->windowTitle(), "EN 66");
  // The windows stay usable: the next choice works.
  windows_.ChooseLanguage(u"Deutsch"_s);
  // Still the one error from the short file; the complete language then also replaces the captions
  // left over from it.
  EXPECT_EQ(windows_.Errors().size(), 1);
  ExpectEveryControlShows(windows_, Language(u"DE"_s));
}

struct StartUpCase {
  const char* name;
  // Runs on the program folder before the windows are created, to set up the files that start-up
  // finds.
  std::function<void(const LanguageWindows&)> prepare;
  QString errorStart;                  // empty: no error shown
  QString errorMentions;               // a file name the message names
  std::optional<std::string> langIni;  // afterwards
  // 0 when no file could be loaded, and the file's own length when it ended too early.
  qsizetype languageLines;
  // These three captions sample how far the lines were applied: 26 comes before 40 in that order,
  // and 66 after it. Where nothing was applied they are the controls' own texts, such as "File".
  QString fileMenu;       // line 26
  QString newItem;        // line 40
  QString donationTitle;  // line 66
  int languagesOffered;   // entries of the options window's language list
};

void PrintTo(const StartUpCase& c, std::ostream* out) {
  *out << c.name;
}

class StartUpLanguage : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpLanguage, LoadsOrShowsTheErrorAndGoesOn) {
  const StartUpCase& c = GetParam();
  LanguageWindows windows;
  c.prepare(windows);
  windows.StartUp();

  const QStringList errors = windows.Errors();
  if (c.errorStart.isEmpty()) {
    EXPECT_EQ(errors, QStringList());
  } else {
    // Fatal, because the next two checks index errors[0].
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(c.errorStart)) << errors[0].toStdString();
    // An empty errorMentions is contained in any string, so cases that name no file pass here.
    EXPECT_TRUE(errors[0].contains(c.errorMentions)) << errors[0].toStdString();
  }
  // Compares optionals, so a lang.ini that is not a file differs from one that is empty.
  EXPECT_EQ(windows.LangIniContent(), c.langIni);
  EXPECT_EQ(windows.Language().LanguageLines().size(), c.languageLines);
  EXPECT_EQ(MenuTitle(windows, "File1"), c.fileMenu);
  EXPECT_EQ(mnemonics::Plain(Action(windows, "NewProject1")->text()), c.newItem);
  EXPECT_EQ(windows.Window(lwDonation)->windowTitle(), c.donationTitle);
  // Counts radio buttons in the whole window. That works because it has none besides the language
  // entries, as the case without a folder shows by expecting 0.
  EXPECT_EQ(windows.Options()->findChildren<QRadioButton*>().size(), c.languagesOffered);
  // Start-up went on: every window exists.
  for (TLanguageWindow window :
       {lwMain, lwOptions, lwPageProperties, lwImages, lwInfo, lwDonation}) {
    EXPECT_NE(windows.Window(window), nullptr) << window;
  }
}

void WriteEnglish(const LanguageWindows& windows) {
  WriteLanguage(windows, u"English"_s, Language(u"EN"_s));
}

// The bytes go in as given, so a case decides on its line ends or on no content at all.
void WriteLangIni(const LanguageWindows& windows, const std::string& content) {
  testsupport::WriteFile(windows.LangIni(), content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpLanguage,
    testing::Values(StartUpCase{"LangIniMissing",
                                WriteEnglish,
                                {},
                                {},
                                "English\r\n",
                                72,
                                "EN 26",
                                "EN 40",
                                "EN 66",
                                1},
                    StartUpCase{"LangIniEmpty",
                                [](const LanguageWindows& w) {
                                  WriteEnglish(w);
                                  // An empty file is not treated like a missing one: there is no
                                  // default to English, and asking for the first line fails at
                                  // index 0.
                                  WriteLangIni(w, "");
                                },
                                "List index out of bounds (0)",
                                {},
                                "",
                                0,
                                "File",
                                "New",
                                "Donation",
                                1},
                    StartUpCase{"FirstLineOfLangIniCounts",
                                [](const LanguageWindows& w) {
                                  WriteEnglish(w);
                                  WriteLanguage(w, u"Deutsch"_s, Language(u"DE"_s));
                                  WriteLangIni(w, "Deutsch\r\nEnglish\r\n");
                                },
                                {},
                                {},
                                "Deutsch\r\n",
                                72,
                                "DE 26",
                                "DE 40",
                                "DE 66",
                                2},
                    StartUpCase{"ChosenLanguageMissing",
                                [](const LanguageWindows& w) {
                                  WriteEnglish(w);
                                  // No language file has this name, so English is used without an
                                  // error, while lang.ini keeps the name it had.
                                  WriteLangIni(w, "Klingon\r\n");
                                },
                                {},
                                {},
                                "Klingon\r\n",
                                72,
                                "EN 26",
                                "EN 40",
                                "EN 66",
                                1},
                    StartUpCase{"EnglishMissingAsWell",
                                [](const LanguageWindows& w) {
                                  WriteLanguage(w, u"Deutsch"_s, Language(u"DE"_s));
                                  // Here the fallback fails as well: the message names English.txt
                                  // and not Klingon, and Deutsch, though offered, is not loaded.
                                  WriteLangIni(w, "Klingon\r\n");
                                },
                                "Cannot open file", "English.txt", "Klingon\r\n", 0, "File", "New",
                                "Donation", 1},
                    StartUpCase{"FileWithFewerThan72Lines",
                                [](const LanguageWindows& w) {
                                  WriteLanguage(w, u"English"_s, Language(u"EN"_s, 40));
                                },
                                "List index out of bounds (40)",
                                {},
                                "English\r\n",
                                40,
                                "EN 26",
                                "New",
                                "Donation",
                                1},
                    StartUpCase{
                        "LanguagesFolderMissing",
                        [](const LanguageWindows& w) { fs::remove_all(w.LanguagesFolder()); },
                        "Cannot open file", "English.txt", "English\r\n", 0, "File", "New",
                        "Donation", 0},
                    StartUpCase{"LangIniCannotBeWritten",
                                [](const LanguageWindows& w) {
                                  WriteEnglish(w);
                                  // A folder in the place of lang.ini keeps the file from being
                                  // created. That error comes before a language is loaded, so
                                  // English.txt has no effect although it is there.
                                  fs::create_directory(w.LangIni());
                                },
                                "Cannot create file", "lang.ini", std::nullopt, 0, "File", "New",
                                "Donation", 1}),
    [](const testing::TestParamInfo<StartUpCase>& test) { return test.param.name; });

}  // namespace
