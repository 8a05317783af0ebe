// The scan flow's host over the editor: the scan-count prompt, the pool entry a scan fills
// and the page it gets, and the values the flow reads from options and session.
#include <gtest/gtest.h>

#include <QFile>
#include <optional>
#include <string>
#include <vector>

#include "EditorTestFiles.h"
#include "base/Exception.h"
#include "editor/ProgramFolder.h"
#include "editor/Project.h"
#include "editor/ScanHost.h"
#include "editor/Settings.h"
#include "imaging/TempJpeg.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

using editortest::Q;

// Scripted dialogs that also keep every argument of the input prompt.
class PromptDialogs : public TScriptedDialogs {
 public:
  // The arguments of one input prompt, with Initial holding the text the field showed before the
  // user answered.
  struct TPrompt {
    QString Title, Prompt, Ok, Cancel, Initial;
  };
  std::vector<TPrompt> Prompts;

  bool InputPrompt(const QString& title, const QString& prompt, const QString& okCaption,
                   const QString& cancelCaption, QString& value) override {
    // The prompt has to be recorded before the base class runs, because value is passed by
    // reference and then receives the scripted answer.
    Prompts.push_back({title, prompt, okCaption, cancelCaption, value});
    return TScriptedDialogs::InputPrompt(title, prompt, okCaption, cancelCaption, value);
  }
};

// Connects a scan host to a real project, session and options, with scripted dialogs in place of a
// user. The host's program folder is a temporary directory, so the JPEG files a test writes go
// there.
class ScanHostTest : public testing::Test {
 protected:
  // The program folder is global to the process, so it is pointed at this test's own directory
  // before each test body runs.
  void SetUp() override { SetProgramFolder(Q(folder_.Path())); }

  testsupport::TempDir folder_;
  TOptions options_;
  Project project_{options_};
  TSessionValues session_;
  PromptDialogs dialogs_;
  bool proMode_ = false;
  // Declared last because it is built from the members above, which must already exist and must
  // outlive it. The text lookup returns the number it was asked for, so tests can see which
  // language line was used. The mode is fetched through a callback, so later changes to proMode_
  // are noticed.
  TScanHost host_{project_, session_, dialogs_,
                  [](int line) { return QStringLiteral("line %1").arg(line); },
                  [this] { return proMode_; }};
};

TEST_F(ScanHostTest, AsksForTheNumberOfScansWithTheLanguagesTexts) {
  dialogs_.PromptAnswers = {QStringLiteral("3")};
  int count = 0;
  EXPECT_TRUE(host_.AskScanCount(count));
  EXPECT_EQ(count, 3);
  ASSERT_EQ(dialogs_.Prompts.size(), 1u);
  const PromptDialogs::TPrompt& asked = dialogs_.Prompts[0];
  // Each number is the language line the host requested for that part of the prompt; the lookup in
  // the fixture turns 7 into this text.
  EXPECT_EQ(asked.Title, "line 7");
  EXPECT_EQ(asked.Prompt, "line 6");
  EXPECT_EQ(asked.Ok, "line 68");
  EXPECT_EQ(asked.Cancel, "line 69");
  EXPECT_EQ(asked.Initial, "1");
}

TEST_F(ScanHostTest, ScanCountTexts) {
  struct Case {
    // An empty optional means the prompt was cancelled, whereas a present but empty string means
    // it was confirmed with nothing typed. The first returns false and the second is a conversion
    // error.
    std::optional<QString> Answer;  // nullopt: cancelled
    bool Confirmed;
    int Count;
    const char* Error;  // the conversion error, if any
  };
  const Case cases[] = {
      {QStringLiteral("1"), true, 1, nullptr},
      {QStringLiteral("0"), true, 0, nullptr},
      {QStringLiteral("-4"), true, -4, nullptr},
      {QStringLiteral("+12"), true, 12, nullptr},
      {std::nullopt, false, 99, nullptr},
      {QStringLiteral("three"), false, 99, "'three' is not a valid integer value"},
      {QStringLiteral(" 3"), false, 99, "' 3' is not a valid integer value"},
      {QString(), false, 99, "'' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer ? c.Answer->toStdString() : "cancelled");
    dialogs_.PromptAnswers = {c.Answer};
    // 99 is a marker that no answer produces. It must survive both a cancel and a failed
    // conversion, which shows that the count is written on success alone.
    int count = 99;
    if (c.Error != nullptr) {
      try {
        host_.AskScanCount(count);
        ADD_FAILURE() << "no error";
      } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), c.Error);
      }
    } else {
      // Zero and negative numbers are confirmed as they are; the prompt checks that the text is an
      // integer, not that it makes sense as a number of scans.
      EXPECT_EQ(host_.AskScanCount(count), c.Confirmed);
    }
    EXPECT_EQ(count, c.Count);
  }
}

TEST_F(ScanHostTest, ScanFillsItsOwnEntryAndGetsAPage) {
  // With an entry already present, the new one gets index 1, so loading into the wrong entry would
  // be noticed.
  project_.AppendPoolEntry();  // someone else's entry
  const int entry = host_.AppendEmptyPoolEntry();
  EXPECT_EQ(entry, 1);
  EXPECT_TRUE(project_.Pool(entry).Picture.Empty());
  // Stands in for the scanner by leaving a picture in the program folder, where LoadPoolEntry
  // picks it up.
  StoreAsTempJpeg(editortest::SolidBitmap(40, 30, Qt::red), host_.ProgramFolder(),
                  host_.CompressionText());
  host_.LoadPoolEntry(entry);
  EXPECT_FALSE(project_.Pool(entry).Picture.Empty());
  EXPECT_TRUE(project_.Pool(0).Picture.Empty());
  // Loading fills the pool entry but makes no page; the page and the image on it come from
  // PlaceOnNewPage.
  EXPECT_EQ(project_.PageCount(), 0);
  host_.PlaceOnNewPage(entry);
  ASSERT_EQ(project_.PageCount(), 1);
  ASSERT_EQ(project_.ImageCount(), 1);
  EXPECT_EQ(project_.CurrentPage(), 0);
  EXPECT_EQ(project_.Image(0).Page, 0);
}

TEST_F(ScanHostTest, EntryWithoutTempJpegStaysEmpty) {
  const int entry = host_.AppendEmptyPoolEntry();
  // This test has written no temporary JPEG, so loading throws. The entry appended before stays in
  // the pool, still without a picture.
  EXPECT_THROW(host_.LoadPoolEntry(entry), Exception);
  EXPECT_TRUE(project_.Pool(entry).Picture.Empty());
}

TEST_F(ScanHostTest, ReadsOptionsAndSessionAtTheMomentOfUse) {
  EXPECT_EQ(host_.SourceName(), "VAZIDIVEZIVAVIV");
  // The host takes the name as UTF-8 bytes and the session keeps it as a QString, so the non-ASCII
  // letter checks the conversion in both directions.
  host_.SetSourceName("Scanner \xC3\xA4");
  EXPECT_EQ(session_.SourceName, QString::fromUtf8("Scanner \xC3\xA4"));
  EXPECT_EQ(host_.SourceName(), "Scanner \xC3\xA4");
  host_.SetSourceName("");
  EXPECT_TRUE(session_.SourceName.isEmpty());

  // Not a number on purpose: the host hands the compression text on as it stands and does not
  // convert it.
  options_.Compression = QStringLiteral("8x");
  options_.ShowScanInterface = true;
  EXPECT_EQ(host_.CompressionText(), "8x");
  EXPECT_TRUE(host_.ShowScanInterface());
  options_.ShowScanInterface = false;
  EXPECT_FALSE(host_.ShowScanInterface());

  EXPECT_FALSE(host_.ProMode());
  proMode_ = true;
  EXPECT_TRUE(host_.ProMode());

  // The host returns the folder in the encoding used for file names and with a trailing slash, so
  // a file name can be appended directly.
  EXPECT_EQ(host_.ProgramFolder(), QFile::encodeName(Q(folder_.Path()) + "/").toStdString());
  EXPECT_FALSE(host_.ProgramClosing());
  host_.SetProgramClosing();
  EXPECT_TRUE(host_.ProgramClosing());
}

TEST_F(ScanHostTest, MessagesGoToTheirDialogs) {
  // The two calls must end up as different dialog kinds. Each list is compared whole, so a text
  // sent to both would fail as well.
  host_.ShowMessage("Error to load TWAIN_32.DLL");
  host_.ShowError("'x' is not a valid integer value");
  EXPECT_EQ(dialogs_.Texts(TScriptedDialogs::TKind::Message),
            QStringList{"Error to load TWAIN_32.DLL"});
  EXPECT_EQ(dialogs_.Texts(TScriptedDialogs::TKind::Error),
            QStringList{"'x' is not a valid integer value"});
}

}  // namespace
