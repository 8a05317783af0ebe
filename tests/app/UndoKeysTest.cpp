// Undo, redo and the keyboard, through the real widgets: a mouse drag undone with Ctrl+Z
// in one step, New undone with its pages shown again, the Edit menu naming the step, the
// standard shortcuts and the menus' mnemonics in every shipped language.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <set>

#include "editor/Project.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/Mnemonics.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;

// Sends key presses and mouse events to the running program and then compares several views of the
// same state: the project's data, the widgets found by object name and the captions of the Edit
// menu. Every test begins with Start, which makes a fresh folder and program and waits until the
// main window is active, because its shortcuts need an active window. Tests of pages and images
// then import pictures, which itself goes onto the undo stack. cleanup drops the program before
// its folder.
class UndoKeysTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<apptest::Program> program_;

  MainWindow* Main() { return program_->Windows().Main(); }
  PagePropertiesWindow* Properties() { return program_->Windows().PageProperties(); }
  Project& TheProject() { return program_->Windows().TheProject(); }
  // Gives null when no child has the name; the tests rely on that to show that a page's or image's
  // widget is gone.
  QWidget* Named(const QString& name) { return Main()->findChild<QWidget*>(name); }
  QWidget* PlacedImage(int image) { return Named(QStringLiteral("PlacedImage%1").arg(image)); }
  QAction* Item(const char* name) { return Child<QAction>(Main(), name); }

  void Start(const char* language = nullptr) {
    folder_ = std::make_unique<testsupport::TempDir>();
    if (language != nullptr) {
      // lang.ini has to be in the folder before the program is built there. Without a language the
      // file is not written.
      QFile ini(QString::fromStdString((folder_->Path() / "lang.ini").string()));
      QVERIFY(ini.open(QIODevice::WriteOnly));
      ini.write(QByteArray(language) + "\r\n");
    }
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Main()));
  }
  void Import(const std::vector<std::pair<std::string, QSize>>& pictures) {
    apptest::ImportThroughLoadButton(*program_, folder_->Path(), pictures);
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(Main(), static_cast<Qt::Key>(key), modifiers);
  }
  QStringList Errors() const { return program_->Dialogs.Texts(TScriptedDialogs::TKind::Error); }

 private slots:
  void cleanup() {
    program_.reset();
    folder_.reset();
  }

  void ADragIsOneStepThatCtrlZTakesBack() {
    Start();
    Import({{"wide.bmp", {300, 200}}});
    QVERIFY2(Errors().isEmpty(), qPrintable(Errors().join("; ")));
    // The import has already put its own step on the stack, so the drag is counted from here.
    const int steps = TheProject().UndoStack().count();
    // Press, several moves, release: the image follows every move.
    QWidget* image = PlacedImage(0);
    QTest::mousePress(image, Qt::LeftButton, {}, {10, 10});
    // Ten moves, from (12, 11) to (30, 20), that must end up as a single undo step.
    for (int x = 12; x <= 30; x += 2) QTest::mouseMove(image, QPoint(x, 10 + (x - 10) / 2));
    const QPoint end = image->mapFrom(Main(), image->mapTo(Main(), QPoint(30, 20)));
    QTest::mouseRelease(image, Qt::LeftButton, {}, end);
    const QRect moved = TheProject().Image(0).Bounds;
    QVERIFY(moved.topLeft() != QPoint(0, 0));
    QCOMPARE(TheProject().UndoStack().count(), steps + 1);
    QCOMPARE(mnemonics::Plain(Item("Undo1")->text()), QString("Undo Move Image"));
    QVERIFY(Item("Undo1")->isEnabled());

    Key(Qt::Key_Z);
    // Back at the page's corner: the 300 by 200 picture fills the 240 pixel width, and 200 * 240 /
    // 300 gives the height 160.
    QCOMPARE(TheProject().Image(0).Bounds, QRect(0, 0, 240, 160));
    QCOMPARE(PlacedImage(0)->geometry(), QRect(0, 0, 240, 160));
    QCOMPARE(mnemonics::Plain(Item("Redo1")->text()), QString("Redo Move Image"));
    Key(Qt::Key_Y);
    QCOMPARE(PlacedImage(0)->geometry(), moved);
    Key(Qt::Key_Z);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(PlacedImage(0)->geometry(), moved);
  }

  void UndoingTheImportRemovesItsPagesAndImages() {
    Start();
    // Two files chosen in one dialog make two pages but a single step, so one undo takes both
    // away.
    Import({{"wide.bmp", {300, 200}}, {"tall.bmp", {100, 300}}});
    QCOMPARE(TheProject().PageCount(), 2);
    QCOMPARE(mnemonics::Plain(Item("Undo1")->text()), QString("Undo Load Images"));
    Item("Undo1")->trigger();
    QCOMPARE(TheProject().PageCount(), 0);
    QCOMPARE(TheProject().ImageCount(), 0);
    QVERIFY(Named("Frame0") == nullptr);
    QVERIFY(Named("PlacedImage1") == nullptr);
    QCOMPARE(Child<QComboBox>(Properties(), "ComboBox1")->count(), 0);
    // The pictures stay in the pool.
    QCOMPARE(TheProject().PoolCount(), 2);
    // The import was the only step, so the item is disabled and its caption loses the step's name.
    QVERIFY(!Item("Undo1")->isEnabled());
    QCOMPARE(mnemonics::Plain(Item("Undo1")->text()), QString("Undo"));
    Item("Redo1")->trigger();
    QCOMPARE(TheProject().PageCount(), 2);
    QCOMPARE(PlacedImage(1)->parentWidget(), Named("Surface1"));
    // At 20 percent zoom 100 by 300 becomes 20 by 60.
    QCOMPARE(PlacedImage(1)->geometry(), QRect(0, 0, 20, 60));
  }

  void UndoingNewShowsEveryPageAgain() {
    Start();
    Import({{"wide.bmp", {300, 200}}, {"tall.bmp", {100, 300}}});
    Key(Qt::Key_N);
    QCOMPARE(TheProject().PageCount(), 0);
    QVERIFY(Named("Surface0") == nullptr);
    Key(Qt::Key_Z);
    QCOMPARE(TheProject().PageCount(), 2);
    for (int page = 0; page < 2; ++page) {
      QWidget* surface = Named(QStringLiteral("Surface%1").arg(page));
      QVERIFY(surface != nullptr);
      // isVisibleTo asks whether the widget would show along with the main window, so a page
      // restored but left hidden fails here.
      QVERIFY(surface->isVisibleTo(Main()));
      QCOMPARE(surface->size(), QSize(240, 300));
    }
    QCOMPARE(PlacedImage(0)->parentWidget(), Named("Surface0"));
    QCOMPARE(PlacedImage(0)->geometry(), QRect(0, 0, 240, 160));
    QCOMPARE(Child<QComboBox>(Properties(), "ComboBox1")->count(), 2);
  }

  void DeleteRemovesWhatWasClickedLast() {
    Start();
    Import({{"wide.bmp", {300, 200}}, {"tall.bmp", {100, 300}}});
    QTest::mouseClick(PlacedImage(0), Qt::LeftButton, {}, {10, 10});
    Key(Qt::Key_Delete, Qt::NoModifier);
    // Deletion clears Alive and hides the widget but keeps the entry, so index 0 stays valid for
    // the undo.
    QVERIFY(!TheProject().Image(0).Alive);
    QVERIFY(!PlacedImage(0)->isVisibleTo(Main()));
    QVERIFY(TheProject().Page(0).Alive);
    // A click on a page's free area selects the page; Delete then takes the page.
    QTest::mouseClick(Named("Surface1"), Qt::LeftButton, {}, {200, 280});
    // The point (200, 280) is on the 240 by 300 surface but clear of the 20 by 60 image, which is
    // why the page is selected.
    Key(Qt::Key_Delete, Qt::NoModifier);
    QVERIFY(!TheProject().Page(1).Alive);
    // Deleting a page does not clear the flag of the image on it.
    QVERIFY(TheProject().Image(1).Alive);
    // Undo runs backwards: the first press returns the page, the second the image.
    Key(Qt::Key_Z);
    Key(Qt::Key_Z);
    QVERIFY(TheProject().Page(1).Alive);
    QVERIFY(TheProject().Image(0).Alive);
    QVERIFY(PlacedImage(0)->isVisibleTo(Main()));
  }

  void ZoomKeysStepTheZoom() {
    Start();
    Import({{"wide.bmp", {300, 200}}});
    Key(Qt::Key_Plus);
    // One key press adds five points, 20 to 25, and the surface grows by a quarter, from 240 by
    // 300 to 300 by 375.
    QCOMPARE(TheProject().ZoomPercent(), 25);
    QCOMPARE(Named("Surface0")->size(), QSize(300, 375));
    Key(Qt::Key_Minus);
    Key(Qt::Key_Minus);
    QCOMPARE(TheProject().ZoomPercent(), 15);
    // Each zoom press is a step of its own; undo goes from 15 to 20, not back to 25.
    Key(Qt::Key_Z);
    QCOMPARE(TheProject().ZoomPercent(), 20);
    QCOMPARE(Named("Surface0")->size(), QSize(240, 300));
  }

  void ShortcutsAreTheStandardKeys() {
    Start();
    const struct {
      const char* item;
      QList<QKeySequence> keys;
    } shortcuts[] = {
        {"NewProject1", {QKeySequence("Ctrl+N")}},
        {"Loadfromfile1", {QKeySequence("Ctrl+O")}},
        {"Savetopds1", {QKeySequence("Ctrl+S")}},
        {"Exit1", {QKeySequence("Ctrl+Q")}},
        {"Acquire1", {QKeySequence("Ctrl+Shift+A")}},
        {"Undo1", {QKeySequence("Ctrl+Z")}},
        {"Redo1", {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}},
        {"Delete2", {QKeySequence("Del")}},
        {"ZoomIn1", {QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}},
        {"ZoomOut1", {QKeySequence("Ctrl+-")}},
    };
    for (const auto& shortcut : shortcuts) {
      QCOMPARE(Item(shortcut.item)->shortcuts(), shortcut.keys);
    }
    // Ctrl+O asks for the files as the toolbar button does.
    program_->Dialogs.OpenAnswers.push_back({});
    // The queued answer names no files; only the dialog's opening is under test.
    Key(Qt::Key_O);
    QCOMPARE(program_->Dialogs.Calls.size(), 1u);
    QCOMPARE(program_->Dialogs.Calls.front().Kind, TScriptedDialogs::TKind::OpenFiles);
  }

  void AltAndTheMnemonicOpensTheMenu() {
    Start();
    QMenu* file = Child<QMenu>(Main(), "File1");
    QVERIFY(!file->isVisible());
    QTest::keyClick(Main(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(file->isVisible());
    // Closed before the next key, since an open popup would take the keyboard.
    file->close();
    QMenu* edit = Child<QMenu>(Main(), "Edit1");
    QTest::keyClick(Main(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(edit->isVisible());
    edit->close();
  }

  void EveryShippedLanguageHasAMnemonicForEveryMenuAndItem_data() {
    QTest::addColumn<QString>("language");
    for (const char* language : {"English", "German", "French", "Spanish"}) {
      QTest::newRow(language) << QString(language);
    }
  }
  void EveryShippedLanguageHasAMnemonicForEveryMenuAndItem() {
    QFETCH(QString, language);
    Start(qPrintable(language));
    QVERIFY2(Errors().isEmpty(), qPrintable(Errors().join("; ")));
    const auto checkGroup = [](const QStringList& captions, const QString& group) {
      // One set per group: a letter may be used again in another menu but not twice in the same
      // one.
      std::set<QChar> letters;
      for (const QString& caption : captions) {
        const QChar letter = mnemonics::Letter(caption);
        QVERIFY2(!letter.isNull(), qPrintable(group + ": no mnemonic in " + caption));
        QVERIFY2(letters.insert(letter).second,
                 qPrintable(group + ": the mnemonic of " + caption + " is taken"));
      }
    };
    QStringList titles;
    for (QAction* action : Main()->menuBar()->actions()) {
      QMenu* menu = action->menu();
      titles << menu->title();
      QStringList items;
      for (QAction* item : menu->actions()) {
        if (!item->isSeparator()) items << item->text();
      }
      checkGroup(items, menu->objectName());
    }
    // Keeps an empty or short menu bar from passing the loop above unnoticed.
    QCOMPARE(titles.size(), 6);
    checkGroup(titles, "menu bar");
    // Shows that lang.ini took effect; with English captions the checks above could still pass.
    if (language == "German") {
      QCOMPARE(Child<QMenu>(Main(), "File1")->title(), QString("&Datei"));
    }
  }
};

QTEST_MAIN(UndoKeysTest)
#include "UndoKeysTest.moc"
