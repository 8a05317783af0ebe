// Closing the program writes "settings.ini"; the next start reads it back into the options
// window, Pro-Mode (arranged before the main window shows), the source name and the zoom.
// "preferences.ini" carries the page resolution beside it, "lang.ini" the language.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "editor/Dialogs.h"
#include "editor/PaperSize.h"
#include "editor/Project.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InputPromptWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

using apptest::Child;
using apptest::TypeInto;

// Drives the program through its widgets with simulated clicks and keys, then in the restart tests
// builds a second program on the same temporary folder to see what came back. The first program
// lives in an inner scope, so it is destroyed before the second is built, while the folder is
// declared outside that scope and outlives both. Where the written files are compared between the
// two runs, saving and loading are checked apart. Answers to dialogs are scripted and have to be
// queued before the action that opens the dialog. One test drops the program without closing it,
// to rely on the kept session instead of the settings file.
class RestartTest : public QObject {
  Q_OBJECT

  static void Zoom(apptest::Program& program, const QString& typed, QString& shown) {
    // Arranged before the click, because the prompt is modal and has to be answered while it is
    // open. `typed` is captured by value; `shown` by reference, so the caller's string has to live
    // until the prompt was answered.
    apptest::WhenModalOpens([typed, &shown] {
      auto* field = Child<QLineEdit>(QApplication::activeModalWidget(), "Edit1");
      // Read before anything is typed: this is the zoom the program currently has, which callers
      // use to check it.
      shown = field->text();
      TypeInto(field, typed);
      QTest::keyClick(field, Qt::Key_Return);
    });
    QTest::mouseClick(Child<QToolButton>(program.Windows().Main(), "ToolButton4"), Qt::LeftButton);
  }

 private slots:
  void ClosingAndStartingAgainRestoresTheSettings() {
    // Both ways of closing the main window save the settings.
    const std::function<void(MainWindow*)> closings[] = {
        [](MainWindow* main) { Child<QAction>(main, "Exit1")->trigger(); },
        [](MainWindow* main) { main->close(); },
    };
    for (const auto& closeMain : closings) {
      // A new folder for each way of closing: with a shared one the second round would start from
      // the zoom 40 saved by the first, and the check for 20 below would fail.
      testsupport::TempDir folder;
      {
        apptest::Program program(folder.Path());
        OptionsWindow* options = program.Windows().Options();
        Child<QAction>(program.Windows().Main(), "Options2")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(options));
        TypeInto(Child<QLineEdit>(options, "Edit6"), "55");
        TypeInto(Child<QLineEdit>(options, "Edit2"), "1000");
        // This text appears in neither the expected settings.ini nor the restarted options window,
        // which shows "Paperloom" again.
        TypeInto(Child<QLineEdit>(options, "Edit3"), "Not kept");
        QTest::mouseClick(Child<QCheckBox>(options, "CheckBox3"), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(options, "CheckBox1"), Qt::LeftButton);
        auto* layout = Child<QComboBox>(options, "ComboBox1");
        // The combo box needs the focus for the key. One step up takes the layout from entry 3,
        // which an untouched start saves, to entry 2, the first number in the file below.
        layout->setFocus();
        QTest::keyClick(layout, Qt::Key_Up);
        Child<QAction>(program.Windows().Main(), "ProfessionalMode1")->trigger();
        QString shown;
        Zoom(program, "40", shown);
        QCOMPARE(shown, QString("20"));
        // Set directly in the session, so no scanner or source dialog is needed to get a name
        // worth saving.
        program.Windows().Session().SourceName = "Flatbed 2";
        closeMain(program.Windows().Main());
        QVERIFY(!program.Windows().Main()->isVisible());
        QVERIFY(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty());
      }
      // The whole file is compared, so the order of the lines, the CR LF endings and the empty
      // lines are all fixed. Three switches were turned on (two check boxes and Pro-Mode), hence
      // three times True. Height comes before width: 1500 is the untouched height, 1000 the typed
      // width.
      QCOMPARE(testsupport::ReadFile(folder / "settings.ini"),
               std::string("\r\n2\r\n55\r\n3\r\n\r\nTrue\r\nFalse\r\n1500\r\n1000\r\n0\r\nTrue\r\n"
                           "True\r\nFlatbed 2\r\n40\r\n"));

      // With false the main window stays hidden until Show() is called further down, so the
      // arrangement made during creation can be examined first.
      apptest::Program again(folder.Path(), false);
      // Pro-Mode was arranged while the windows were created, before the main window shows.
      MainWindow* main = again.Windows().Main();
      QVERIFY(!main->isVisible());
      QVERIFY(Child<QAction>(main, "ProfessionalMode1")->isChecked());
      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
      QVERIFY(again.Windows().PageProperties()->isVisible());
      // Frame geometry includes the window's border and title bar, so it is the outer corner that
      // has to meet the corner of the usable screen area.
      QCOMPARE(again.Windows().PageProperties()->frameGeometry().topLeft(), area.topLeft());
      QVERIFY(again.Windows().Images()->isVisible());
      QCOMPARE(again.Windows().Images()->frameGeometry().height(), area.height());
      // Arranged while the page-properties window still had its initial height, before it
      // sized itself: the main window starts below it.
      QVERIFY(main->frameGeometry().top() >=
              again.Windows().PageProperties()->frameGeometry().bottom());
      QCOMPARE(main->frameGeometry().left(), area.left());
      again.Show();

      OptionsWindow* options = again.Windows().Options();
      QCOMPARE(Child<QLineEdit>(options, "Edit6")->text(), QString("55"));
      QCOMPARE(Child<QLineEdit>(options, "Edit2")->text(), QString("1000"));
      QCOMPARE(Child<QLineEdit>(options, "Edit3")->text(), QString("Paperloom"));
      QVERIFY(Child<QCheckBox>(options, "CheckBox3")->isChecked());
      QVERIFY(Child<QCheckBox>(options, "CheckBox1")->isChecked());
      QVERIFY(!Child<QCheckBox>(options, "CheckBox2")->isChecked());
      QCOMPARE(Child<QComboBox>(options, "ComboBox1")->currentText(), QString("Outlines"));
      QCOMPARE(again.Windows().Session().SourceName, QString("Flatbed 2"));
      QString shown;
      // Typing the same 40 leaves the zoom as it was; the call is made for the value the prompt
      // shows on opening.
      Zoom(again, "40", shown);
      QCOMPARE(shown, QString("40"));
      QTest::mouseClick(Child<QPushButton>(again.Windows().PageProperties(), "Button1"),
                        Qt::LeftButton);
      // The new page takes its size from the restored options and zoom: 1000 * 40 / 100 = 400 wide
      // and 1500 * 40 / 100 = 600 high.
      QCOMPARE(again.Windows().TheProject().Page(0).Surface, QSize(400, 600));
    }
  }

  void PaperPresetResolutionAndLanguageComeBack() {
    testsupport::TempDir folder;
    {
      apptest::Program program(folder.Path());
      OptionsWindow* options = program.Windows().Options();
      Child<QAction>(program.Windows().Main(), "Options2")->trigger();
      QVERIFY(QTest::qWaitForWindowExposed(options));
      auto* presets = Child<QComboBox>(options, "PaperPreset");
      auto* height = Child<QLineEdit>(options, "Edit1");
      auto* width = Child<QLineEdit>(options, "Edit2");
      auto* resolution = Child<QLineEdit>(options, "PageResolution");
      auto* size = Child<QLabel>(options, "PaperSize");
      QCOMPARE(presets->currentText(), QString("Custom"));
      QCOMPARE(resolution->text(), QString("72"));
      presets->setFocus();
      // Home jumps to the first preset, whatever entry was current before.
      QTest::keyClick(presets, Qt::Key_Home);
      QCOMPARE(presets->currentText(), QString("A4 (150 dpi)"));
      // A4 is 210 x 297 mm, so at 150 dpi the width is 210 / 25.4 * 150 = 1240 pixels and the
      // height 297 / 25.4 * 150 = 1754, both rounded.
      QCOMPARE(height->text() + " " + width->text() + " " + resolution->text(),
               QString("1754 1240 150"));
      QTest::keyClick(presets, Qt::Key_Down);
      QTest::keyClick(presets, Qt::Key_Down);
      QCOMPARE(presets->currentText(), QString("A4 (300 dpi)"));
      QCOMPARE(height->text() + " " + width->text() + " " + resolution->text(),
               QString("3508 2480 300"));
      // The label is written with the decimal point of its locale. The expected text is adapted to
      // it, which works because every full stop in that text is a decimal point.
      const QChar point = size->locale().decimalPoint().front();
      QCOMPARE(size->text(), QString::fromUtf8("210.0 \u00D7 297.0 mm (8.27 \u00D7 11.69 in)")
                                 .replace(u'.', point));
      // Editing a field makes the size custom; the size shown follows.
      TypeInto(width, "2000");
      QCOMPARE(presets->currentText(), QString("Custom"));
      // 2000 pixels at 300 dpi are 2000 / 300 * 25.4 = 169.3 mm. The space after the 3 makes sure
      // that just one decimal is shown.
      QVERIFY2(size->text().startsWith(QString("169") + point + "3 "), qPrintable(size->text()));
      TypeInto(width, "2480");
      // The preset follows from the numbers: once height, width and resolution match an entry
      // again, it is selected without the list being touched.
      QCOMPARE(presets->currentText(), QString("A4 (300 dpi)"));
      QTest::mouseClick(Child<QRadioButton>(options, "Language1"), Qt::LeftButton);
      QCOMPARE(Child<QRadioButton>(options, "Language1")->text(), QString("French"));
      program.Windows().Main()->close();
      QVERIFY(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty());
    }
    const std::string settings = testsupport::ReadFile(folder / "settings.ini");
    // The pixel sizes are here but neither the preset's name nor the resolution. The fields left
    // alone keep their defaults, such as 80 and the zoom 20.
    QCOMPARE(settings, std::string("\r\n3\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n3508\r\n2480\r\n0\r\n"
                                   "False\r\nFalse\r\nVAZIDIVEZIVAVIV\r\n20\r\n"));
    const std::string preferences = testsupport::ReadFile(folder / "preferences.ini");
    QVERIFY2(preferences.find("[Page]\nResolution=300\n") != std::string::npos, preferences.c_str());

    apptest::Program again(folder.Path());
    OptionsWindow* options = again.Windows().Options();
    QCOMPARE(Child<QComboBox>(options, "PaperPreset")->currentText(), QString("A4 (300 dpi)"));
    QCOMPARE(Child<QLineEdit>(options, "PageResolution")->text(), QString("300"));
    // The language of "lang.ini" is applied and ticked.
    QVERIFY(Child<QRadioButton>(options, "Language1")->isChecked());
    for (const char* other : {"Language0", "Language2", "Language3"}) {
      QVERIFY2(!Child<QRadioButton>(options, other)->isChecked(), other);
    }
    // Compared with the loaded language's own line, so the test shows that captions were
    // translated without repeating the French text.
    QCOMPARE(Child<QCheckBox>(options, "CheckBox3")->text(),
             again.Windows().Language().LanguageLine(41));

    // A page saved now is an A4 page holding a 2480 x 3508 picture.
    QTest::mouseClick(Child<QPushButton>(again.Windows().PageProperties(), "Button1"),
                      Qt::LeftButton);
    const auto pdf = folder / "a4.pdf";
    // Queued before the click, since the save dialog takes its answer while the click is being
    // handled.
    again.Dialogs.SaveAnswers.push_back(QString::fromStdString(pdf.string()));
    QTest::mouseClick(Child<QToolButton>(again.Windows().Main(), "ToolButton2"), Qt::LeftButton);
    QVERIFY(again.Dialogs.Texts(TScriptedDialogs::TKind::Warning).isEmpty());
    QCOMPARE(testsupport::OutsideReaderProblems(pdf), std::string());
    const std::string info =
        testsupport::RunCommand("pdfinfo " + testsupport::Quote(pdf.string())).output;
    // The resolution decides the paper size: 2480 / 300 * 72 = 595.2 and 3508 / 300 * 72 = 841.9
    // points, rounded to whole points. At the default 72 dpi the page would measure 2480 x 3508
    // points.
    QVERIFY2(info.find("595 x 842 pts (A4)") != std::string::npos, info.c_str());
    const std::string images =
        testsupport::RunCommand("pdfimages -list " + testsupport::Quote(pdf.string())).output;
    // Width comes first in this listing. The spaces around the numbers keep them from matching
    // part of a longer one.
    QVERIFY2(images.find(" 2480  3508 ") != std::string::npos, images.c_str());
  }

  void TextRecognitionOptionsComeBack() {
    testsupport::TempDir folder;
    {
      apptest::Program program(folder.Path());
      OptionsWindow* options = program.Windows().Options();
      Child<QAction>(program.Windows().Main(), "Options2")->trigger();
      QVERIFY(QTest::qWaitForWindowExposed(options));
      auto* searchable = Child<QCheckBox>(options, "OcrSearchable");
      auto* languages = Child<QListWidget>(options, "OcrLanguages");
      auto* orientation = Child<QCheckBox>(options, "OcrOrientation");
      QCOMPARE(searchable->text(), QString("Make text searchable (OCR)"));
      QVERIFY(!searchable->isChecked());
      QVERIFY(!languages->isEnabled());
      // The installed languages, "eng" chosen by default.
      const QList<QListWidgetItem*> eng = languages->findItems("eng", Qt::MatchExactly);
      const QList<QListWidgetItem*> deu = languages->findItems("deu", Qt::MatchExactly);
      // The sizes are checked before the lists are indexed; both languages have to be installed
      // where the test runs.
      QCOMPARE(eng.size(), 1);
      QCOMPARE(deu.size(), 1);
      QCOMPARE(eng[0]->checkState(), Qt::Checked);
      // "osd" is Tesseract's data for detecting orientation and script, not a language to read, so
      // it must not be offered.
      QVERIFY(languages->findItems("osd", Qt::MatchExactly).isEmpty());
      QTest::mouseClick(searchable, Qt::LeftButton);
      QVERIFY(languages->isEnabled());
      // Only the height of this rectangle is used. Scrolling can move the row, so its position is
      // asked for again in the click below.
      const QRect deuRow = languages->visualItemRect(deu[0]);
      languages->scrollToItem(deu[0]);
      // A click on the item's check box ticks it.
      QTest::mouseClick(
          languages->viewport(), Qt::LeftButton, {},
          languages->visualItemRect(deu[0]).topLeft() + QPoint(8, deuRow.height() / 2));
      QCOMPARE(deu[0]->checkState(), Qt::Checked);
      QTest::mouseClick(orientation, Qt::LeftButton);
      // The project's options already hold the choices while the options window is still open;
      // nothing had to be confirmed.
      const TOptions& chosen = program.Windows().TheProject().Options();
      QVERIFY(chosen.Ocr);
      QVERIFY(chosen.OcrOrientation);
      QVERIFY(chosen.OcrLanguages == "deu+eng" || chosen.OcrLanguages == "eng+deu");
      program.Windows().Main()->close();
      QVERIFY(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty());
    }
    const std::string preferences = testsupport::ReadFile(folder / "preferences.ini");
    QVERIFY2(preferences.find("[Ocr]\nDetectOrientation=true\nEnabled=true\nLanguages=deu+eng\n") !=
                 std::string::npos,
             preferences.c_str());
    apptest::Program again(folder.Path());
    OptionsWindow* options = again.Windows().Options();
    QVERIFY(Child<QCheckBox>(options, "OcrSearchable")->isChecked());
    QVERIFY(Child<QCheckBox>(options, "OcrOrientation")->isChecked());
    auto* languages = Child<QListWidget>(options, "OcrLanguages");
    QCOMPARE(languages->findItems("deu", Qt::MatchExactly)[0]->checkState(), Qt::Checked);
    // A language nobody ticked stays unticked, so restoring does not simply tick the whole list.
    QCOMPARE(languages->findItems("fra", Qt::MatchExactly)[0]->checkState(), Qt::Unchecked);
  }

  // Options edited after the last change of the project are kept in the session too: a
  // program that dies then comes back with them, in its options and its options window.
  void EditedOptionsComeBackWithTheSession() {
    testsupport::TempDir folder;
    testsupport::TempDir sessions;
    apptest::WritePicture(folder / "sheet.png", 60, 80);
    {
      apptest::Program program(folder.Path(), true, sessions.Path());
      program.Windows().ImportFiles({QString::fromStdString((folder / "sheet.png").string())});
      // Importing goes on after ImportFiles returns; the page count is only meaningful once it has
      // finished.
      apptest::WaitForImports(program.Windows());
      QCOMPARE(program.Windows().TheProject().PageCount(), 1);
      OptionsWindow* options = program.Windows().Options();
      Child<QAction>(program.Windows().Main(), "Options2")->trigger();
      QVERIFY(QTest::qWaitForWindowExposed(options));
      TypeInto(Child<QLineEdit>(options, "Edit6"), "55");
      QTest::mouseClick(Child<QCheckBox>(options, "CheckBox3"), Qt::LeftButton);
      QTest::mouseClick(Child<QCheckBox>(options, "OcrSearchable"), Qt::LeftButton);
      // Gone without closing, as after a crash.
    }
    apptest::Program again(folder.Path(), true, sessions.Path());
    // The main window was never closed, so settings.ini was not written and the field shows the
    // default 80. The 55 found later can therefore only come from the session.
    QCOMPARE(Child<QLineEdit>(again.Windows().Options(), "Edit6")->text(), QString("80"));
    again.Dialogs.RestoreAnswers.push_back(TRestoreAnswer::Restore);
    again.Windows().OfferKeptSessions();
    QCOMPARE(again.Dialogs.Texts(TScriptedDialogs::TKind::Restore).size(), 1);
    QCOMPARE(again.Windows().TheProject().PageCount(), 1);
    const TOptions& kept = again.Windows().TheProject().Options();
    QCOMPARE(kept.Compression, QString("55"));
    QVERIFY(kept.Grayscale);
    QVERIFY(kept.Ocr);
    QCOMPARE(Child<QLineEdit>(again.Windows().Options(), "Edit6")->text(), QString("55"));
    QVERIFY(Child<QCheckBox>(again.Windows().Options(), "CheckBox3")->isChecked());
  }

  void FirstStartHasTheDefaults() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    QVERIFY(!std::filesystem::exists(folder / "settings.ini"));
    QVERIFY(!Child<QAction>(program.Windows().Main(), "ProfessionalMode1")->isChecked());
    QVERIFY(!program.Windows().PageProperties()->isVisible());
    QVERIFY(!program.Windows().Images()->isVisible());
    QCOMPARE(program.Windows().Session().SourceName, QString("VAZIDIVEZIVAVIV"));
    QCOMPARE(program.Windows().TheProject().ZoomPercent(), 20);
  }

  void UnreadableAndUnwritableSettingsAreReported() {
    testsupport::TempDir folder;
    // A directory under the file's name can be neither read nor written as a file, so loading and
    // saving both fail without any change of permissions.
    std::filesystem::create_directory(folder / "settings.ini");
    apptest::Program program(folder.Path());
    // Start-up went on past the failed read: every window exists.
    QVERIFY(program.Windows().Prompt() != nullptr);
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).size(), 1);
    program.Windows().Main()->close();
    QVERIFY(!program.Windows().Main()->isVisible());
    // The texts add up over the program's life: one error from the start and one from the failed
    // save, which did not keep the window from closing.
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).size(), 2);
    QVERIFY(std::filesystem::is_directory(folder / "settings.ini"));
  }
};

QTEST_MAIN(RestartTest)
#include "RestartTest.moc"
