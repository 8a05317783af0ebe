// "Save to pdf" from the toolbar writes the pages as they were arranged in the windows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "editor/Project.h"
#include "editor/SessionStore.h"
#include "editor/ui/ExportProgressWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

using apptest::Child;
using apptest::TypeInto;

namespace {

struct Rgb {
  int r, g, b;
};

// The pixels are three bytes each, row after row, with no header before them: at width 300, (150,
// 100) starts at (100 * 300 + 150) * 3 = 90450. The point must lie inside the picture. The casts
// keep bytes above 127 from turning negative where char is signed.
Rgb PixelAt(const std::string& ppm, int width, int x, int y) {
  const size_t at = static_cast<size_t>(y * width + x) * 3;
  return {static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]),
          static_cast<uint8_t>(ppm[at + 2])};
}

// A scanned page of typed text at 300 dpi: long enough to recognise that a cancel is seen
// while it is read.
void WriteTextScan(const std::filesystem::path& path) {
  // An A4 page at 300 dpi.
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.setPen(Qt::black);
  painter.setFont(QFont("DejaVu Serif", 30));
  QString text;
  // The cancel test later looks for the start of this sentence in the exported file, so the two
  // wordings must stay in step.
  for (int i = 0; i < 40; ++i) text += "Every page of this scan is read for its words. ";
  painter.drawText(QRect(200, 200, 2080, 3100), Qt::TextWordWrap, text);
  // Painting has to be finished before the image is saved.
  painter.end();
  QVERIFY(page.save(QString::fromStdString(path.string())));
}

// Allows 32 steps either way in each channel: an expected green of 160 accepts 128 to 192. That
// leaves room for small rendering differences and still tells red from yellow, which differ by 255
// in green.
bool Near(Rgb seen, QColor expected) {
  return std::abs(seen.r - expected.red()) <= 32 && std::abs(seen.g - expected.green()) <= 32 &&
         std::abs(seen.b - expected.blue()) <= 32;
}

}  // namespace

// Qt Test runs each private slot as a test. Each one makes its own folder first and its program
// second, so the program is destroyed before the folder it works in.
class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void SavedPagesShowTheArrangement() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    MainWindow* main = program.Windows().Main();
    PagePropertiesWindow* properties = program.Windows().PageProperties();
    Child<QAction>(main, "DocumentPropertiers1")->trigger();
    // The window must be up before the test types into it and gives its controls the focus.
    QVERIFY(QTest::qWaitForWindowExposed(properties));

    // Page 0: the picture, 600 x 400 page units, dragged to (250, 500).
    apptest::WritePicture(folder / "quarters.bmp", 300, 200);
    // Answers are queued before the click, because the file dialog is asked for during it.
    program.Dialogs.OpenAnswers.push_back(
        {QString::fromStdString((folder / "quarters.bmp").string())});
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton1"), Qt::LeftButton);
    // The import may still be running after the click, and PlacedImage0 exists only once it has
    // placed the picture.
    apptest::WaitForImports(program.Windows());
    QWidget* image = Child<QWidget>(main, "PlacedImage0");
    QTest::mouseClick(image, Qt::LeftButton, {}, {10, 10});
    TypeInto(Child<QLineEdit>(properties, "Edit1"), "600");
    QTest::mouseClick(Child<QPushButton>(properties, "Button4"), Qt::LeftButton);
    apptest::Drag(image, {10, 10}, {60, 110});
    // The window shows five page units per pixel: 600 x 400 units are 120 x 80 pixels, and the
    // drag by (50, 100) pixels moves the picture to (250, 500) units.
    QCOMPARE(image->geometry(), QRect(50, 100, 120, 80));

    // Page 1: a coloured page with a label, then moved in front of page 0.
    QTest::mouseClick(Child<QPushButton>(properties, "Button1"), Qt::LeftButton);
    // Home selects the first entry of the colour box, which asks for a colour; this answer has to
    // be waiting by then.
    program.Dialogs.ColourAnswers.push_back(QColor(40, 160, 90));
    auto* colours = Child<QComboBox>(properties, "ColorBox1");
    colours->setFocus();
    QTest::keyClick(colours, Qt::Key_Home);
    TFont font;
    font.Name = "DejaVu Sans";
    font.Height = -200;
    program.Dialogs.FontAnswers.push_back(font);
    Child<QTabWidget>(properties, "PageControl1")->setCurrentIndex(2);
    QTest::mouseClick(Child<QWidget>(properties, "SpeedButton1"), Qt::LeftButton);
    TypeInto(Child<QLineEdit>(properties, "Edit10"), "MMMM");
    TypeInto(Child<QLineEdit>(properties, "Edit9"), "100");
    TypeInto(Child<QLineEdit>(properties, "Edit8"), "1000");
    QTest::mouseClick(Child<QPushButton>(properties, "Button7"), Qt::LeftButton);
    auto* positions = Child<QComboBox>(properties, "ComboBox1");
    positions->setFocus();
    QTest::keyClick(positions, Qt::Key_Up);
    // Moving a page changes its Position but not its index: the page made second is still Page(1),
    // now at position 0. The pdf follows the positions, so its first page is Page(1).
    QCOMPARE(program.Windows().TheProject().Page(1).Position, 0);

    const auto pdf = folder / "arranged.pdf";
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString(pdf.string()));
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton2"), Qt::LeftButton);
    QVERIFY2(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty(),
             qPrintable(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).join("; ")));
    for (const auto kind : {TScriptedDialogs::TKind::Message, TScriptedDialogs::TKind::Warning}) {
      QVERIFY2(program.Dialogs.Texts(kind).isEmpty(),
               qPrintable(program.Dialogs.Texts(kind).join("; ")));
    }
    QVERIFY(std::filesystem::exists(pdf));
    // An empty string means that the outside readers found nothing to complain about.
    QCOMPARE(testsupport::OutsideReaderProblems(pdf), std::string());

    // 1200 x 1500 page units at 18 dots per inch: a quarter of a page unit per pixel.
    int width = 0;
    int height = 0;
    const std::string first = testsupport::RenderPage(pdf, 1, 18, width, height);
    QCOMPARE(width, 300);
    QCOMPARE(height, 375);
    // The point lies well above the label, which starts at row 250, so it shows the bare page
    // colour.
    QVERIFY(Near(PixelAt(first, width, 150, 100), QColor(40, 160, 90)));
    // The label's letters (from 25, 250 on) are dark on the page colour.
    int dark = 0;
    // The label stands at (100, 1000) units, which is pixel (25, 250), and its height of 200 units
    // makes 50 rows.
    for (int y = 250; y < 300; ++y) {
      for (int x = 25; x < 150; ++x) {
        const Rgb p = PixelAt(first, width, x, y);
        // The page colour adds up to 40 + 160 + 90 = 290, far above 150, so the background is not
        // counted as dark.
        dark += p.r + p.g + p.b < 150 ? 1 : 0;
      }
    }
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));

    // The pdf's second page is Page(0). Its picture covers 62.5 to 212.5 across and 125 to 225
    // down, with the four colours meeting at (137.5, 175). The coloured samples take one point in
    // each quarter; the white one at (50, 150) lies just left of the edge and would catch a
    // picture placed too far left.
    const std::string second = testsupport::RenderPage(pdf, 2, 18, width, height);
    const struct {
      int x, y;
      QColor colour;
    } samples[] = {
        {100, 150, Qt::red}, {175, 150, Qt::green}, {175, 200, Qt::blue}, {100, 200, Qt::yellow},
        {30, 30, Qt::white}, {250, 300, Qt::white}, {50, 150, Qt::white},
    };
    for (const auto& s : samples) {
      const Rgb seen = PixelAt(second, width, s.x, s.y);
      QVERIFY2(Near(seen, s.colour), qPrintable(QStringLiteral("(%1, %2): %3 %4 %5")
                                                    .arg(s.x)
                                                    .arg(s.y)
                                                    .arg(seen.r)
                                                    .arg(seen.g)
                                                    .arg(seen.b)));
    }
  }

  // Qt draws a range of 0 ... 0 as a busy bar; after an export the bar is empty.
  void ProgressBarIsEmptyAfterAOnePageOrAFailedExport() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    auto* bar = Child<QProgressBar>(program.Windows().Main(), "ProgressBar1");
    // A maximum above the minimum rules out the busy bar, and the value must stand at the minimum.
    // A failed QVERIFY2 returns from this lambda alone, so the test goes on but counts as failed.
    const auto expectEmpty = [bar](const char* when) {
      QVERIFY2(bar->maximum() > bar->minimum(), when);
      QVERIFY2(bar->value() == bar->minimum(), when);
    };
    // No page: the export fails.
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString((folder / "none.pdf").string()));
    QTest::mouseClick(Child<QToolButton>(program.Windows().Main(), "ToolButton2"), Qt::LeftButton);
    // No page has been made yet, and the user gets the reason along with the file's name.
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Warning),
             QStringList{"Could not create pdf\n\"" +
                         QString::fromStdString((folder / "none.pdf").string()) +
                         "\": There is no page to save."});
    expectEmpty("failed");
    // Adds the one page that the second export needs.
    QTest::mouseClick(Child<QPushButton>(program.Windows().PageProperties(), "Button1"),
                      Qt::LeftButton);
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString((folder / "one.pdf").string()));
    QTest::mouseClick(Child<QToolButton>(program.Windows().Main(), "ToolButton2"), Qt::LeftButton);
    QVERIFY(std::filesystem::exists(folder / "one.pdf"));
    // The texts pile up over the whole test, so a count still at 1 means the second export added
    // no warning.
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Warning).size(), 1);
    expectEmpty("one page");
  }

  void NoToTheOverwriteQuestionKeepsTheFile() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    // With a page present, the export cannot stop for want of one, and the file is kept because of
    // the answer.
    program.Windows().TheProject().CreatePage();
    const auto pdf = folder / "kept.pdf";
    testsupport::WriteFile(pdf, "old");
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString(pdf.string()));
    // false is the user's No.
    program.Dialogs.ConfirmAnswers.push_back(false);
    Child<QAction>(program.Windows().Main(), "Savetopds1")->trigger();
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Confirm),
             QStringList{"Do you want do overwrite: " + QString::fromStdString(pdf.string())});
    QCOMPARE(testsupport::ReadFile(pdf), std::string("old"));
  }
  // With text recognition on, the export shows its own window over a program that keeps
  // painting; its Cancel stops the recognition, the old file stays and the user is told.
  void CancelStopsARecognisingExport() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    MainWindow* main = program.Windows().Main();
    Child<QAction>(main, "Options2")->trigger();
    QTest::mouseClick(Child<QCheckBox>(program.Windows().Options(), "OcrSearchable"),
                      Qt::LeftButton);
    // The option has to be on before the export starts, or no progress window would come up to
    // cancel.
    QVERIFY(program.Windows().TheOptions().Ocr);
    QStringList scans;
    // Three full pages give the export plenty left to do when Cancel is pressed during the first.
    for (int i = 0; i < 3; ++i) {
      const auto scan = folder / ("scan" + std::to_string(i) + ".png");
      WriteTextScan(scan);
      scans << QString::fromStdString(scan.string());
    }
    program.Dialogs.OpenAnswers.push_back(scans);
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton1"), Qt::LeftButton);
    apptest::WaitForImports(program.Windows());
    QCOMPARE(program.Windows().TheProject().PageCount(), 3);

    const auto pdf = folder / "kept.pdf";
    testsupport::WriteFile(pdf, "old");
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString(pdf.string()));
    program.Dialogs.ConfirmAnswers.push_back(true);
    // The timer's function notes what it sees and the checks follow after the export: a QVERIFY
    // inside it would return from that function alone. An elapsed timer is invalid until started,
    // so isValid() also tells whether the window was seen and whether Cancel was pressed.
    bool seenModal = false;
    bool barMoved = false;
    QString cancelText;
    QElapsedTimer sinceShown;
    QElapsedTimer sinceCancel;
    QTimer watch;
    watch.setInterval(20);
    // Cancel is pressed a second after the window came up, while the first page is read.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* window = main->findChild<ExportProgressWindow*>();
      // The timer keeps firing while the export winds down; the last condition prevents a second
      // press.
      if (window == nullptr || !window->isVisible() || sinceCancel.isValid()) return;
      if (!sinceShown.isValid()) sinceShown.start();
      // The first tick that sees the window starts the clock and leaves here, as do the later ones
      // until a second has passed.
      if (sinceShown.elapsed() < 1000) return;
      // Taken before the press, since the window is gone once the export has ended.
      seenModal = QApplication::activeModalWidget() == window;
      barMoved = Child<QProgressBar>(main, "ProgressBar1")->value() > 0;
      cancelText = window->CancelButton->text();
      QTest::mouseClick(window->CancelButton, Qt::LeftButton);
      sinceCancel.start();
    });
    // The watch must run before the click, which does not return until the export is over. Its
    // ticks arrive while the export lets events run.
    watch.start();
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton2"), Qt::LeftButton);
    watch.stop();
    // Fails if the export ended before Cancel could be pressed, in which case the checks below
    // would say nothing about cancelling.
    QVERIFY(sinceCancel.isValid());
    // The time is reported for information; no limit is set on it.
    qInfo("the export ended %lld ms after Cancel was pressed", sinceCancel.elapsed());
    QVERIFY(seenModal);
    QVERIFY(barMoved);
    QCOMPARE(cancelText, QString("Cancel"));
    QCOMPARE(testsupport::ReadFile(pdf), std::string("old"));
    // A cancel is told as a plain message, not as the warning a failed export gives.
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Message),
             QStringList{"The export was cancelled; \"" + QString::fromStdString(pdf.string()) +
                         "\" was left as it was."});
    QVERIFY(program.Dialogs.Texts(TScriptedDialogs::TKind::Warning).isEmpty());
    // Neither the window nor its modal hold may outlive the export, or the main window would stay
    // blocked for the next one.
    QVERIFY(main->findChild<ExportProgressWindow*>() == nullptr);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // The next export, not cancelled, writes the file with its text.
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString(pdf.string()));
    // The old file is still there, so the overwrite question comes again.
    program.Dialogs.ConfirmAnswers.push_back(true);
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton2"), Qt::LeftButton);
    QCOMPARE(testsupport::OutsideReaderProblems(pdf), std::string());
    const auto text =
        testsupport::RunCommand("pdftotext " + testsupport::Quote(pdf.string()) + " -");
    // The scans went in as pictures, so words found by pdftotext can come only from the
    // recognition.
    QVERIFY2(text.output.find("Every page of this scan") != std::string::npos, text.output.c_str());
  }
  // The work counts as saved after an export only when nothing changed while the export let
  // events run (a scan of a series may add a page meanwhile): the file has the project as it
  // was when its pages began.
  void ChangesDuringARecognisingExportAreNotMarkedSaved() {
    testsupport::TempDir folder;
    const auto sessions = folder / "sessions";
    // The session folder is given here so that the test can read back what the program keeps on
    // disk.
    apptest::Program program(folder.Path(), true, sessions);
    MainWindow* main = program.Windows().Main();
    Child<QAction>(main, "Options2")->trigger();
    QTest::mouseClick(Child<QCheckBox>(program.Windows().Options(), "OcrSearchable"),
                      Qt::LeftButton);
    const auto scan = folder / "scan.png";
    WriteTextScan(scan);
    program.Dialogs.OpenAnswers.push_back({QString::fromStdString(scan.string())});
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton1"), Qt::LeftButton);
    apptest::WaitForImports(program.Windows());
    QCOMPARE(program.Windows().TheProject().PageCount(), 1);
    // Loads the first session found in the folder and returns its saved mark, so the check is made
    // on the stored state and not on the program's memory. A session must already be there.
    const auto keptSaved = [&sessions] {
      const auto session = *std::filesystem::directory_iterator(sessions);
      return TSessionStore::Load(QString::fromStdString(session.path().string()) + "/").Saved;
    };
    // Imported work starts out unsaved, so a true later on must come from an export.
    QVERIFY(!keptSaved());

    Project& project = program.Windows().TheProject();
    QTimer addPage;
    addPage.setInterval(20);
    // Waits for the progress window, adds one page in the middle of the export and stops itself,
    // so that exactly one page is added.
    QObject::connect(&addPage, &QTimer::timeout, [&] {
      auto* window = main->findChild<ExportProgressWindow*>();
      if (window == nullptr || !window->isVisible()) return;
      project.CreatePage();
      addPage.stop();
    });
    addPage.start();
    const auto first = folder / "first.pdf";
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString(first.string()));
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton2"), Qt::LeftButton);
    // The timer stops itself only after adding the page, so this proves that the change fell
    // within the export.
    QVERIFY(!addPage.isActive());
    QVERIFY(std::filesystem::exists(first));
    QCOMPARE(project.PageCount(), 2);
    const auto info = testsupport::RunCommand("pdfinfo " + testsupport::Quote(first.string()));
    // The file has one page while the project now has two. The line breaks in the search make the
    // whole line match, so a count such as 10 would not pass.
    QVERIFY2(info.output.find("\nPages:           1\n") != std::string::npos, info.output.c_str());
    // The added page is in no file yet, so the work must still count as unsaved.
    QVERIFY(!keptSaved());

    const auto second = folder / "second.pdf";
    program.Dialogs.SaveAnswers.push_back(QString::fromStdString(second.string()));
    // Nothing changes during this export, as the timer has stopped, and both pages are written;
    // now the work counts as saved.
    QTest::mouseClick(Child<QToolButton>(main, "ToolButton2"), Qt::LeftButton);
    QVERIFY(std::filesystem::exists(second));
    QVERIFY(keptSaved());
  }
};

// Supplies a main that creates the QApplication and runs the slots. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ExportTest)
#include "ExportTest.moc"
