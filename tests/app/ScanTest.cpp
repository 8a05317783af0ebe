// Scanning through the program's own controls: "Acquire" (menu and toolbar) with the scripted
// source manager, "Select Source" in the menu and in the options window, no source manager
// at all, and closing the program while a failed step waits for its retry.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/Project.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;

// Scans by triggering the program's real menu items and buttons, then checks what lands in the
// project. A test sets the PAPERLOOM_TWAIN variables first, then builds program_ on the temporary
// folder, queues any answer to the scan count prompt and triggers the control last, because the
// prompt blocks the call that opens it. Outcomes are read from the project's pool and pages, from
// the texts the scripted dialogs recorded and from calls.log in the folder.
class ScanTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::TempDir> folder_;
  // Declared after folder_ so that it is destroyed first; the program runs on that folder's path.
  // Empty until a test builds it, so the accessors below must not be called earlier.
  std::unique_ptr<apptest::Program> program_;

  MainWindow* Main() { return program_->Windows().Main(); }
  Project& TheProject() { return program_->Windows().TheProject(); }
  QStringList Messages() { return program_->Dialogs.Texts(TScriptedDialogs::TKind::Message); }
  QStringList Errors() { return program_->Dialogs.Texts(TScriptedDialogs::TKind::Error); }

  // The variables belong to the whole process and outlast the test, so each test sets
  // PAPERLOOM_TWAIN_DSM again before it builds the program.
  void UseDouble(const std::string& script) {
    testsupport::WriteFile(*folder_ / "script.txt", script);
    qputenv("PAPERLOOM_TWAIN_DSM", PAPERLOOM_TWAIN_DOUBLE);
    qputenv("PAPERLOOM_TWAIN_SCRIPT", (*folder_ / "script.txt").string().c_str());
    qputenv("PAPERLOOM_TWAIN_LOG", (*folder_ / "calls.log").string().c_str());
  }

  // Counts plain substring matches, so a longer entry containing the text counts too. No log file
  // means no calls, hence 0.
  int LoggedCalls(const std::string& call) {
    const auto log = *folder_ / "calls.log";
    if (!std::filesystem::exists(log)) return 0;
    const std::string text = testsupport::ReadFile(log);
    int count = 0;
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      ++count;
    }
    return count;
  }

  // Types the number of scans into the prompt that "Acquire" opens next and confirms it.
  static void AnswerScanCount(const QString& count) {
    // Has to be queued before the scan starts. The count is captured by value because the lambda
    // runs after this function has returned.
    apptest::WhenModalOpens([count] {
      auto* field = Child<QLineEdit>(QApplication::activeModalWidget(), "Edit1");
      apptest::TypeInto(field, count);
      QTest::keyClick(field, Qt::Key_Return);
    });
  }

  void Acquire(const QString& control) {
    if (control.startsWith("ToolButton")) {
      QTest::mouseClick(Child<QToolButton>(Main(), qPrintable(control)), Qt::LeftButton);
    } else {
      Child<QAction>(Main(), qPrintable(control))->trigger();
    }
  }

 private slots:
  void init() { folder_ = std::make_unique<testsupport::TempDir>(); }
  void cleanup() {
    program_.reset();
    folder_.reset();
  }

  void AcquireBringsAnEntryAndAPage_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("proMode");
    QTest::addColumn<int>("pages");
    QTest::newRow("menu") << "Acquire1" << false << 1;
    QTest::newRow("toolbar") << "ToolButton3" << false << 1;
    // In Pro-Mode the scan only fills the pool: one entry, but no page and no placed image.
    QTest::newRow("menu in Pro-Mode") << "Acquire1" << true << 0;
  }

  void AcquireBringsAnEntryAndAPage() {
    QFETCH(QString, control);
    QFETCH(bool, proMode);
    QFETCH(int, pages);
    // The image line's 40 and 30 come back below as the picture's width and height.
    UseDouble("source Flatbed\nenable\ndsevent XFERREADY\nimage 24 40 30\ndialog pick Flatbed\n");
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    if (proMode) Child<QAction>(Main(), "ProfessionalMode1")->trigger();
    AnswerScanCount("1");
    Acquire(control);
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(Messages(), QStringList());
    QCOMPARE(TheProject().PoolCount(), 1);
    const TProjectPicture& picture = TheProject().Pool(0).Picture;
    QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(40, 30));
    QVERIFY(program_->Windows().Images()->findChild<QWidget*>("Row0") != nullptr);
    QCOMPARE(TheProject().PageCount(), pages);
    QCOMPARE(TheProject().ImageCount(), pages);
    QCOMPARE(Main()->findChild<QWidget*>("Surface0") != nullptr, pages == 1);
    // The first scan asked for the source and remembers it.
    QCOMPARE(program_->Windows().Session().SourceName, QString("Flatbed"));
    QCOMPARE(LoggedCalls("CONTROL IDENTITY USERSELECT"), 1);
  }

  void SelectSourceInTheOptionsWindowRemembersThePick() {
    UseDouble("source A\nsource B\ndialog pick B\n");
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    OptionsWindow* options = program_->Windows().Options();
    Child<QAction>(Main(), "Options2")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(options));
    QTest::mouseClick(Child<QPushButton>(options, "Button2"), Qt::LeftButton);
    QCOMPARE(program_->Windows().Session().SourceName, QString("B"));
    QCOMPARE(TheProject().PoolCount(), 0);
    QCOMPARE(Messages(), QStringList());
  }

  void WithoutSourceManagerAcquireSaysSoAndSelectSourceDoesNothing() {
    // Nothing creates this file in the fresh folder, so loading the source manager fails.
    qputenv("PAPERLOOM_TWAIN_DSM", (*folder_ / "no-source-manager.so").string().c_str());
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    // Two scans are asked for, yet one message and one entry are expected: the run stops at the
    // first failure and leaves its entry with an empty picture.
    AnswerScanCount("2");
    Acquire("ToolButton3");
    QCOMPARE(Messages(), QStringList{"Error to load TWAIN_32.DLL"});
    QCOMPARE(TheProject().PoolCount(), 1);
    QVERIFY(TheProject().Pool(0).Picture.Empty());
    QCOMPARE(TheProject().PageCount(), 0);
    Child<QAction>(Main(), "SelectSource1")->trigger();
    QTest::mouseClick(Child<QPushButton>(program_->Windows().Options(), "Button2"), Qt::LeftButton);
    QCOMPARE(Messages(), QStringList{"Error to load TWAIN_32.DLL"});
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(program_->Windows().Session().SourceName, QString("VAZIDIVEZIVAVIV"));
  }

  // Last: closing the main window ends the program's message loop.
  void ClosingTheProgramEndsTheWaitForARetry() {
    // The second failure answer would serve the retry; the log must show that the retry never
    // came.
    UseDouble(
        "source A\nenable\ndsevent XFERREADY\nimage 24 4 4\n"
        "answer CONTROL PARENT OPENDSM FAILURE BUMMER\n"
        "answer CONTROL PARENT OPENDSM FAILURE BUMMER\n");
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    program_->Windows().Session().SourceName = "A";
    AnswerScanCount("1");
    // Acquire returns only when the wait is over, so the closing must come from a timer that fires
    // during it.
    QTimer::singleShot(50, Main(), [this] { Main()->close(); });
    bool waitOutlasted = false;  // the retry waits 4 seconds unless the program closes
    // Fires at 3 seconds, inside the 4-second wait, if closing did not cut that wait short.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&waitOutlasted] { waitOutlasted = true; });
    guard.start(3000);
    Acquire("Acquire1");
    QVERIFY(!waitOutlasted);
    QVERIFY(!Main()->isVisible());
    QCOMPARE(LoggedCalls("CONTROL PARENT OPENDSM"), 1);
    QCOMPARE(TheProject().PoolCount(), 1);
    QVERIFY(TheProject().Pool(0).Picture.Empty());
    QVERIFY(std::filesystem::exists(*folder_ / "settings.ini"));
  }
};

// Runs the private slots in the order of their declaration, which keeps the closing test last.
QTEST_MAIN(ScanTest)
#include "ScanTest.moc"
