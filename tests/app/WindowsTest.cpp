// The windows' structure and the secondary windows: the main window's controls and menus,
// the input prompt, the options window, the images window and the page-properties sizing.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

#include "editor/Project.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InputPromptWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "editor/ui/ThumbnailView.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;
using apptest::TypeInto;

// Checks the windows' sizes, captions, control names and reactions against fixed expected values.
// Tests of the whole program call Start and reach the windows through program_; the input prompt
// and one options window are built directly, without a program. Modal prompts need their answer
// queued before they open, and imports are waited for before their results are read. init makes a
// new folder for each test, and cleanup destroys the program before that folder.
class WindowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<apptest::Program> program_;

  MainWindow* Main() { return program_->Windows().Main(); }
  void Start() { program_ = std::make_unique<apptest::Program>(folder_->Path()); }
  // Writes count pictures of equal size, queues their names as the dialog's answer and clicks the
  // load button. The answer has to be there before the click, because the click leads to the
  // dialog.
  void Import(int count, QSize size) {
    QStringList chosen;
    for (int i = 0; i < count; ++i) {
      const auto path = *folder_ / ("picture" + std::to_string(i) + ".bmp");
      apptest::WritePicture(path, size.width(), size.height());
      chosen << QString::fromStdString(path.string());
    }
    program_->Dialogs.OpenAnswers.push_back(chosen);
    QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton1"), Qt::LeftButton);
    // The load goes on after the click returns, so the error list is complete only after this
    // wait.
    apptest::WaitForImports(program_->Windows());
    QVERIFY(program_->Dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty());
  }
  // Answers the prompt that opens next: types `text` and presses `key`, or closes it by its
  // close box when key is 0. focused tells whether the text field had the focus.
  static void AnswerPrompt(const QString& text, int key, bool& focused) {
    // text and key are copied, because the lambda runs after this function returns; focused is a
    // reference, so the caller's variable must live until the prompt has closed.
    apptest::WhenModalOpens([text, key, &focused] {
      auto* prompt = qobject_cast<InputPromptWindow*>(QApplication::activeModalWidget());
      auto* field = Child<QLineEdit>(prompt, "Edit1");
      focused = prompt->focusWidget() == field;
      TypeInto(field, text);
      if (key == 0) {
        prompt->close();
      } else {
        QTest::keyClick(field, static_cast<Qt::Key>(key));
      }
    });
  }

 private slots:
  void init() { folder_ = std::make_unique<testsupport::TempDir>(); }
  void cleanup() {
    program_.reset();
    folder_.reset();
  }

  void MainWindowHasItsLayoutAndToolbar() {
    Start();
    QCOMPARE(Main()->windowTitle(), QString("Paperloom"));
    QCOMPARE(Main()->size(), QSize(654, 458));
    QCOMPARE(Child<QWidget>(Main(), "Panel1")->height(), 41);
    QCOMPARE(Child<QProgressBar>(Main(), "ProgressBar1")->height(), 17);
    QVERIFY(Child<QScrollArea>(Main(), "ScrollBox1")->height() > 300);
    const char* order[] = {"ToolButton3", "ToolButton1", "ToolButton5", "ToolButton4",
                           "ToolButton2"};
    // Starts left of the window so that a first button at x = 0 passes; from then on each must lie
    // right of the one before.
    int lastX = -1;
    for (const char* name : order) {
      auto* button = Child<QToolButton>(Main(), name);
      QCOMPARE(button->size(), QSize(31, 30));
      QCOMPARE(button->iconSize(), QSize(24, 24));
      QVERIFY2(!button->icon().isNull(), name);
      QVERIFY2(!button->toolTip().isEmpty(), name);
      const int x = button->mapTo(Main(), QPoint(0, 0)).x();
      QVERIFY2(x > lastX, name);
      lastX = x;
    }
    QCOMPARE(Child<QToolButton>(Main(), "ToolButton4")->toolTip(), QString("Change the zoom"));
    QCOMPARE(Child<QWidget>(Main(), "Panel7")->width(), 99);
  }

  void MenusHoldEveryCommand() {
    Start();
    const struct {
      const char* menu;
      const char* caption;
      std::vector<std::pair<const char*, const char*>> items;
    } menus[] = {
        // Each caption carries a mnemonic of its own within its menu (the "&").
        {"File1",
         "&File",
         {{"NewProject1", "&New"},
          {"N2", ""},
          {"Loadfromfile1", "&Load image from file"},
          {"Savetopds1", "&Save to pdf"},
          {"N1", ""},  // the language's line 33: "-" keeps it a separator, without text
          {"Exit1", "&Exit"}}},
        {"Edit1",
         "&Edit",
         {{"Undo1", "&Undo"}, {"Redo1", "&Redo"}, {"N3", ""}, {"Delete2", "&Delete"}}},
        {"Scan1", "&Scan", {{"Acquire1", "&Acquire"}, {"SelectSource1", "&Select Source"}}},
        {"Windows1",
         "&View",
         {{"DocumentPropertiers1", "&Document-Propertiers"},
          {"Images1", "&Images"},
          {"ProfessionalMode1", "&Pro-Mode"},
          {"N4", ""},
          {"ZoomIn1", "&Zoom In"},
          {"ZoomOut1", "Zoom &Out"}}},
        {"Options1", "&Options", {{"Options2", "&Options"}}},
        {"Info1", "&Info", {{"Info2", "&Info"}, {"MakeaDonation1", "&Make a Donation"}}},
        {"PopupMenu1", "", {{"Delete1", "&Delete page"}}},
        {"PopupMenu2", "", {{"Rotate1", "&Rotate"}, {"Deleteimage1", "&Delete image"}}},
        {"PopupMenu3", "", {{"Deletelabel1", "&Delete text"}}},
    };
    for (const auto& menu : menus) {
      auto* shown = Child<QMenu>(Main(), menu.menu);
      QCOMPARE(shown->title(), QString(menu.caption));
      const QList<QAction*> actions = shown->actions();
      // Has to match before the loop below indexes the actions by the table's positions.
      // Separators are actions too and count.
      QCOMPARE(actions.size(), static_cast<qsizetype>(menu.items.size()));
      for (size_t i = 0; i < menu.items.size(); ++i) {
        const QAction* action = actions[static_cast<qsizetype>(i)];
        QCOMPARE(action->objectName(), QString(menu.items[i].first));
        QCOMPARE(action->text(), QString(menu.items[i].second));
        const QString expected(menu.items[i].second);
        // An empty caption in the table means a separator, and an item with a caption must not be
        // one.
        QCOMPARE(action->isSeparator(), expected.isEmpty());
      }
    }
    // Nine menus are in the table; the three popup menus are not on the bar, which leaves six.
    QCOMPARE(Main()->menuBar()->actions().size(), 6);
  }

  void ViewAndOptionsCommandsShowTheirWindows() {
    Start();
    const std::pair<const char*, QWidget*> commands[] = {
        {"DocumentPropertiers1", program_->Windows().PageProperties()},
        {"Images1", program_->Windows().Images()},
        {"Options2", program_->Windows().Options()},
    };
    for (const auto& [action, window] : commands) {
      // Without this check a window that was open from the start would let a dead command pass.
      QVERIFY(!window->isVisible());
      Child<QAction>(Main(), action)->trigger();
      QVERIFY2(window->isVisible(), action);
    }
  }

  void LogoPanelFollowsTheLocale() {
    Start();
    const struct {
      QLocale::Language language;
      int id;
      bool shown;
    } cases[] = {
        {QLocale::Turkish, 0x1F, true}, {QLocale::Arabic, 0x01, true},
        {QLocale::Persian, 0x29, true}, {QLocale::English, 0x09, false},
        {QLocale::German, 0x07, false},
    };
    auto* panel = Child<QWidget>(Main(), "Panel7");
    for (const auto& c : cases) {
      const QLocale locale(c.language);
      QCOMPARE(MainWindow::PrimaryLanguageId(locale), c.id);
      // The same panel is switched on and off in turn: three languages show it, the last two must
      // hide it again.
      Main()->ShowLocaleLogo(locale);
      QCOMPARE(panel->isVisible(), c.shown);
    }
    QUrl opened;
    // Puts a recorder in place of the real opener, so the click yields an address to compare.
    Main()->OpenUrl = [&opened](const QUrl& address) { opened = address; };
    QTest::mouseClick(Child<QLabel>(panel, "Image1"), Qt::LeftButton);
    QCOMPARE(opened, QUrl(makerlinks::kWebAddress));
  }

  void PromptAnswersByEnterEscapeAndCloseBox() {
    // One prompt serves all cases, so InputPrompt has to replace what the previous call left:
    // PromptCancelled, the size and the typed text.
    InputPromptWindow prompt;
    const struct {
      int key;
      bool confirmed;
    } cases[] = {
        {Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}, {0, false}};
    for (const auto& c : cases) {
      // A wrong size on purpose: InputPrompt must bring it to 24 + 225 + 5 = 254 by 64 + 25 + 5 =
      // 94 each time.
      prompt.resize(600, 400);
      bool focused = false;
      AnswerPrompt("typed", c.key, focused);
      QString value = "5";
      const bool confirmed = prompt.InputPrompt("Title", "Question:", "Yes", "No", value);
      QVERIFY(focused);
      QCOMPARE(confirmed, c.confirmed);
      QCOMPARE(prompt.PromptCancelled, !c.confirmed);
      // The typed text comes back even after Escape or the close box, so a caller has to go by the
      // return value, not by a changed text.
      QCOMPARE(value, QString("typed"));
      // Sized to its controls: 5 pixels right of the field and below the buttons.
      QCOMPARE(prompt.size(), QSize(24 + 225 + 5, 64 + 25 + 5));
      QCOMPARE(prompt.windowTitle(), QString("Title"));
      QCOMPARE(Child<QLabel>(&prompt, "Label1")->text(), QString("Question:"));
      QCOMPARE(Child<QPushButton>(&prompt, "Button1")->text(), QString("Yes"));
      QCOMPARE(Child<QPushButton>(&prompt, "Button2")->text(), QString("No"));
    }
  }

  void PromptButtonsConfirmAndCancel() {
    InputPromptWindow prompt;
    const std::pair<const char*, bool> cases[] = {{"Button1", true}, {"Button2", false}};
    for (const auto& [button, confirmed] : cases) {
      // The init capture copies the name out of the structured binding, which C++17 does not let a
      // lambda capture directly.
      apptest::WhenModalOpens([&prompt, button = button] {
        QTest::mouseClick(Child<QPushButton>(&prompt, button), Qt::LeftButton);
      });
      QString value = "7";
      QCOMPARE(prompt.InputPrompt("T", "P", "OK", "Cancel", value), confirmed);
      // Nothing was typed, so the text passed in comes back unchanged with either button.
      QCOMPARE(value, QString("7"));
    }
  }

  void OptionsWindowEditsTheOptions() {
    testsupport::WriteFile(*folder_ / "English.txt", "x");
    testsupport::WriteFile(*folder_ / "Deutsch.txt", "x");
    testsupport::WriteFile(*folder_ / "readme.doc", "x");
    TOptions options;
    // Built on the local options object, which it edits in place; declared after it, so it is
    // destroyed first.
    OptionsWindow window(options, QString::fromStdString(folder_->Path().string()));
    QString chosen;
    window.LanguageChosen = [&chosen](const QString& name) { chosen = name; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(533, 556));
    QCOMPARE(window.windowTitle(), QString("Options"));
    QCOMPARE(Child<QComboBox>(&window, "ComboBox1")->currentText(), QString("Thumbnails"));
    QVERIFY(!Child<QLineEdit>(&window, "Edit7")->isVisible());

    TypeInto(Child<QLineEdit>(&window, "Edit6"), "55");
    // Not a number, and still stored as typed: the option is a string and the window does not
    // filter it.
    TypeInto(Child<QLineEdit>(&window, "Edit1"), "abc");
    TypeInto(Child<QLineEdit>(&window, "Edit3"), "My title");
    QTest::mouseClick(Child<QCheckBox>(&window, "CheckBox2"), Qt::LeftButton);
    QTest::mouseClick(Child<QCheckBox>(&window, "CheckBox1"), Qt::LeftButton);
    auto* layout = Child<QComboBox>(&window, "ComboBox1");
    layout->setFocus();
    // Three steps up from Thumbnails end at the first entry, index 0.
    for (int i = 0; i < 3; ++i) QTest::keyClick(layout, Qt::Key_Up);
    QCOMPARE(options.LayoutIndex, 0);
    // Free text that matches no entry sets the index to -1.
    TypeInto(layout->lineEdit(), "Custom");
    QCOMPARE(options.LayoutIndex, -1);
    // No confirming button was pressed: each edit is already in options.
    QCOMPARE(options.Compression, QString("55"));
    QCOMPARE(options.PageHeight, QString("abc"));
    QCOMPARE(options.Title, QString("My title"));
    QVERIFY(options.Stretch);
    QVERIFY(options.ShowScanInterface);

    // Restores defaults: compression goes from 55 to 80, the page height from abc to 1500, the
    // layout to Thumbnails. The title is left as typed.
    QTest::mouseClick(Child<QPushButton>(&window, "Button4"), Qt::LeftButton);
    QCOMPARE(options.Compression, QString("80"));
    QCOMPARE(Child<QLineEdit>(&window, "Edit6")->text(), QString("80"));
    QCOMPARE(Child<QLineEdit>(&window, "Edit1")->text(), QString("1500"));
    QCOMPARE(layout->currentText(), QString("Thumbnails"));
    QVERIFY(!Child<QCheckBox>(&window, "CheckBox2")->isChecked());
    QCOMPARE(Child<QLineEdit>(&window, "Edit3")->text(), QString("My title"));

    // One radio button per file of the language folder, sorted, three to a row.
    const QList<QRadioButton*> languages =
        Child<QWidget>(&window, "RadioGroup1")->findChildren<QRadioButton*>();
    QStringList names;
    for (QRadioButton* button : languages) names << button->text();
    // The extension is cut off and does not decide what is listed, so readme.doc becomes an entry
    // as well.
    QCOMPARE(names, QStringList({"Deutsch", "English", "readme"}));
    QCOMPARE(languages[0]->y(), languages[2]->y());
    QVERIFY(languages[0]->x() < languages[1]->x());
    QTest::mouseClick(languages[2], Qt::LeftButton);
    QCOMPARE(chosen, QString("readme"));

    QTest::mouseClick(Child<QPushButton>(&window, "Button3"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
  }

  void ImagesWindowRowsAndWheel() {
    Start();
    // Pro-Mode keeps the import from making pages, so just the pool and its rows are filled.
    Child<QAction>(Main(), "ProfessionalMode1")->setChecked(true);
    ImagesWindow* images = program_->Windows().Images();
    images->show();
    QVERIFY(QTest::qWaitForWindowExposed(images));
    QCOMPARE(images->windowTitle(), QString("Images"));
    // Twelve rows of 100 pixels, 1200 in all, are enough to need scrolling over more than two
    // pages.
    Import(12, QSize(40, 30));
    QCOMPARE(program_->Windows().TheProject().PageCount(), 0);
    // Row positions are read next, so pending layout work has to be finished.
    apptest::SettleLayouts();
    for (int entry = 0; entry < 12; ++entry) {
      auto* row = Child<QWidget>(images, qPrintable(QStringLiteral("Row%1").arg(entry)));
      QCOMPARE(row->height(), 100);
      QCOMPARE(row->y(), entry * 100);
      auto* buttons = Child<QWidget>(row, "ButtonPanel");
      QCOMPARE(buttons->width(), 100);
      // right() is the last pixel inside, hence the - 1: the panel touches the row's right edge.
      QCOMPARE(buttons->geometry().right(), row->width() - 1);
      const std::pair<const char*, int> tops[] = {
          {"SaveButton", 3}, {"DeleteButton", 21}, {"PlaceButton", 39}, {"RotateButton", 57}};
      for (const auto& [name, top] : tops) {
        QCOMPARE(Child<QPushButton>(buttons, name)->geometry(), QRect(10, top, 80, 15));
      }
    }
    QCOMPARE(Child<QPushButton>(images, "PlaceButton")->text(), QString("Place"));

    auto* scroll = Child<QScrollArea>(images, "ScrollBox1");
    QScrollBar* bar = scroll->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // Needed for the second turn: with less range the bar would stop short of 2 * pageStep.
    QVERIFY(bar->maximum() > 2 * bar->pageStep());
    // Each event scrolls one page, whatever its distance.
    const struct {
      int delta;
      int expected;
    } wheel[] = {{-120, bar->pageStep()}, {-15, 2 * bar->pageStep()}, {240, bar->pageStep()}};
    // The expected values build on each other: one page down, a second one for the small turn of
    // 15, then one back up for 240.
    for (const auto& turn : wheel) {
      QWheelEvent event(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)), {},
                        {0, turn.delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(scroll->viewport(), &event);
      QCOMPARE(bar->value(), turn.expected);
    }
  }

  void PlaceButtonNeedsAPage() {
    Start();
    Child<QAction>(Main(), "ProfessionalMode1")->setChecked(true);
    Import(1, QSize(40, 30));
    auto* row = Child<QWidget>(program_->Windows().Images(), "Row0");
    // No page exists, since the import ran in Pro-Mode, so placing gives the message and no image.
    QTest::mouseClick(Child<QPushButton>(row, "PlaceButton"), Qt::LeftButton);
    QCOMPARE(program_->Dialogs.Texts(TScriptedDialogs::TKind::Message),
             QStringList{"Please select a page first."});
    QCOMPARE(program_->Windows().TheProject().ImageCount(), 0);
    program_->Windows().TheProject().CreatePage();
    QTest::mouseClick(Child<QPushButton>(row, "PlaceButton"), Qt::LeftButton);
    QCOMPARE(program_->Windows().TheProject().ImageCount(), 1);
    QTest::mouseClick(Child<QPushButton>(row, "DeleteButton"), Qt::LeftButton);
    // The row is not destroyed but shrunk to one pixel, and the pool entry stays with Alive
    // cleared, so row numbers and pool indexes keep matching.
    QCOMPARE(row->height(), 1);
    QVERIFY(!program_->Windows().TheProject().Pool(0).Alive);
  }

  void ThumbnailIsDecodedAtTheSizeShown() {
    Start();
    Child<QAction>(Main(), "ProfessionalMode1")->setChecked(true);
    ImagesWindow* images = program_->Windows().Images();
    images->show();
    QVERIFY(QTest::qWaitForWindowExposed(images));
    Import(1, QSize(1600, 1200));
    auto* thumbnail = Child<ThumbnailView>(images, "Thumbnail");
    // Called for its waiting; the image it returns is not used.
    apptest::DrawnWhenDecoded(thumbnail);
    const QSize shown = thumbnail->Shown().size();
    // The size the picture takes inside the thumbnail with its 4 to 3 shape kept; the decoded
    // image may be larger but not smaller.
    const QSize fitted = QSize(1600, 1200).scaled(thumbnail->size(), Qt::KeepAspectRatio);
    QVERIFY2(shown.width() >= fitted.width() && shown.height() >= fitted.height(),
             qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    // At most 800 pixels wide, which rules out a decode at the full 1600.
    QVERIFY2(shown.width() <= 1600 / 2, qPrintable(QString::number(shown.width())));
  }

  void PagePropertiesSizesItselfToTheChangeToList() {
    Start();
    PagePropertiesWindow* properties = program_->Windows().PageProperties();
    properties->show();
    QVERIFY(QTest::qWaitForWindowExposed(properties));
    QCOMPARE(properties->windowTitle(), QString("Page-Properties"));
    QCOMPARE(properties->width(), 909);
    auto* list = Child<QComboBox>(properties, "ComboBox1");
    auto* page = Child<QWidget>(properties, "TabSheet1");
    // bottom() is the last row inside the list, so + 1 gives the edge below it and + 5 the margin.
    QCOMPARE(page->height(), list->geometry().bottom() + 1 + 5);
    // The window in turn ends 5 pixels below the tab page, measured in window coordinates.
    QCOMPARE(properties->height(), page->mapTo(properties, QPoint(0, page->height())).y() + 5);
    QCOMPARE(Child<QWidget>(properties, "Panel1")->width(), 121);
    QVERIFY(Child<QLabel>(properties, "Label4")->wordWrap());
    QCOMPARE(Child<QWidget>(properties, "Image1")->size(), QSize(73, 93));
    QCOMPARE(Child<QLineEdit>(properties, "Edit10")->text(), QString("Text"));
    auto* tabs = Child<QTabWidget>(properties, "PageControl1");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QString("Page"));
    QCOMPARE(tabs->tabText(1), QString("Image"));
    QCOMPARE(tabs->tabText(2), QString("Text"));
    // Every control of the image and text tabs fits into the page the "Page" tab decides.
    for (const char* name : {"TabSheet2", "TabSheet3"}) {
      for (QWidget* control : Child<QWidget>(properties, name)->findChildren<QWidget*>()) {
        // Strictly less, because bottom() names a control's last row: the lowest allowed is height
        // - 1.
        QVERIFY2(control->geometry().bottom() < page->height(), qPrintable(control->objectName()));
      }
    }
  }
};

QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
