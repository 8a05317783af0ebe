// Closing the program writes "settings.ini"; the next start reads it back into the options
// window, Pro-Mode (arranged before the main window shows), the source name and the zoom.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "editor/Project.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InputPromptWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;
using apptest::TypeInto;

class RestartTest : public QObject {
  Q_OBJECT

  static void Zoom(apptest::Program& program, const QString& typed, QString& shown) {
    apptest::WhenModalOpens([typed, &shown] {
      auto* field = Child<QLineEdit>(QApplication::activeModalWidget(), "Edit1");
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
      testsupport::TempDir folder;
      {
        apptest::Program program(folder.Path());
        OptionsWindow* options = program.Windows().Options();
        Child<QAction>(program.Windows().Main(), "Options2")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(options));
        TypeInto(Child<QLineEdit>(options, "Edit6"), "55");
        TypeInto(Child<QLineEdit>(options, "Edit2"), "1000");
        TypeInto(Child<QLineEdit>(options, "Edit3"), "Not kept");
        QTest::mouseClick(Child<QCheckBox>(options, "CheckBox3"), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(options, "CheckBox1"), Qt::LeftButton);
        auto* layout = Child<QComboBox>(options, "ComboBox1");
        layout->setFocus();
        QTest::keyClick(layout, Qt::Key_Up);
        Child<QAction>(program.Windows().Main(), "ProfessionalMode1")->trigger();
        QString shown;
        Zoom(program, "40", shown);
        QCOMPARE(shown, QString("20"));
        program.Windows().Session().SourceName = "Flatbed 2";
        closeMain(program.Windows().Main());
        QVERIFY(!program.Windows().Main()->isVisible());
        QVERIFY(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty());
      }
      QCOMPARE(testsupport::ReadFile(folder / "settings.ini"),
               std::string("\r\n2\r\n55\r\n3\r\n\r\nTrue\r\nFalse\r\n1500\r\n1000\r\n0\r\nTrue\r\n"
                           "True\r\nFlatbed 2\r\n40\r\n"));

      apptest::Program again(folder.Path(), false);
      // Pro-Mode was arranged while the windows were created, before the main window shows.
      MainWindow* main = again.Windows().Main();
      QVERIFY(!main->isVisible());
      QVERIFY(Child<QAction>(main, "ProfessionalMode1")->isChecked());
      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
      QVERIFY(again.Windows().PageProperties()->isVisible());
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
      Zoom(again, "40", shown);
      QCOMPARE(shown, QString("40"));
      QTest::mouseClick(Child<QPushButton>(again.Windows().PageProperties(), "Button1"),
                        Qt::LeftButton);
      QCOMPARE(again.Windows().TheProject().Page(0).Surface, QSize(400, 600));
    }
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
    std::filesystem::create_directory(folder / "settings.ini");
    apptest::Program program(folder.Path());
    // Start-up went on past the failed read: every window exists.
    QVERIFY(program.Windows().Prompt() != nullptr);
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).size(), 1);
    program.Windows().Main()->close();
    QVERIFY(!program.Windows().Main()->isVisible());
    QCOMPARE(program.Dialogs.Texts(TScriptedDialogs::TKind::Error).size(), 2);
    QVERIFY(std::filesystem::is_directory(folder / "settings.ini"));
  }
};

QTEST_MAIN(RestartTest)
#include "RestartTest.moc"
