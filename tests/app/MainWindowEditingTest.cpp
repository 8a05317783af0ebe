// The main window and the page-properties window driven through their widgets: pages,
// imported images, mouse drags, sizing by value, labels, page order, zoom and Pro-Mode.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "editor/ImportRun.h"
#include "editor/Project.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InputPromptWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "editor/ui/PageWidgets.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;
using apptest::TypeInto;

// QtTest calls the private slots as tests, and each test gets its own program in its own folder,
// so no project state carries over. A test finds widgets by object name, clicks or types into
// them, then compares the Project records, the widgets' geometry or the texts of the property
// fields. Many expected numbers follow from the starting zoom of 20 percent, where five page units
// make one pixel: a page 240 pixels wide is 1200 units wide.
class MainWindowEditingTest : public QObject {
  Q_OBJECT

 private:
  // Declared before program_, so members are destroyed in the right order even without cleanup():
  // the program first, then the folder it runs in.
  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<apptest::Program> program_;

  MainWindow* Main() { return program_->Windows().Main(); }
  PagePropertiesWindow* Properties() { return program_->Windows().PageProperties(); }
  Project& TheProject() { return program_->Windows().TheProject(); }
  QWidget* Surface(int page) {
    // The number is the record index in the Project, not the place on screen: after a reorder,
    // Surface3 still belongs to page record 3. Child ends the whole run when the name is not
    // found, so a test that expects a widget to be gone has to call findChild itself.
    return Child<QWidget>(Main(), qPrintable(QStringLiteral("Surface%1").arg(page)));
  }
  QWidget* Frame(int page) {
    return Child<QWidget>(Main(), qPrintable(QStringLiteral("Frame%1").arg(page)));
  }
  QWidget* PlacedImage(int image) {
    return Child<QWidget>(Main(), qPrintable(QStringLiteral("PlacedImage%1").arg(image)));
  }
  QWidget* TextLabel(int label) {
    return Child<QWidget>(Main(), qPrintable(QStringLiteral("TextLabel%1").arg(label)));
  }
  QLineEdit* Field(const char* name) { return Child<QLineEdit>(Properties(), name); }

  void ShowPageProperties() {
    // Triggers the action directly, without opening its menu. QVERIFY returns from this helper
    // alone, but a failure recorded during init() makes QtTest skip the test function.
    Child<QAction>(Main(), "DocumentPropertiers1")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(Properties()));
  }
  // The new page takes the last position and becomes the current one; tests that add a label or
  // choose a colour straight afterwards depend on that.
  void ClickCreatePage() {
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button1"), Qt::LeftButton);
  }
  // Imports pictures written into the program folder through the toolbar's load button.
  void Import(const std::vector<std::pair<std::string, QSize>>& pictures) {
    apptest::ImportThroughLoadButton(*program_, folder_->Path(), pictures);
  }
  // Gives the error texts among the recorded dialog calls. They pile up over a test, so a test
  // that checks several cases in a loop has to clear Dialogs.Calls between them.
  QStringList Errors() const { return program_->Dialogs.Texts(TScriptedDialogs::TKind::Error); }
  // The frames' top edges in the page area, by page record.
  int FrameTop(int page) {
    // Pending layout requests have to run first, or the frame would still report its old place.
    // Mapping to the main window gives the frames a common origin, so their tops can be subtracted
    // from one another.
    apptest::SettleLayouts();
    return Frame(page)->mapTo(Main(), QPoint(0, 0)).y();
  }
  // Colours of a JPEG-compressed picture come back within a small error.
  static bool Near(QColor seen, QColor expected) {
    // The channels are compared one by one, and a difference of 24 still passes: a red of 255 may
    // come back as 231 but not as 230.
    return std::abs(seen.red() - expected.red()) <= 24 &&
           std::abs(seen.green() - expected.green()) <= 24 &&
           std::abs(seen.blue() - expected.blue()) <= 24;
  }

 private slots:
  // QtTest calls this before each test function. The folder has to exist first because the program
  // is started inside it.
  void init() {
    folder_ = std::make_unique<testsupport::TempDir>();
    program_ = std::make_unique<apptest::Program>(folder_->Path());
    ShowPageProperties();
  }
  void cleanup() {
    // The program goes before its folder, so no window is still working with files there when the
    // folder object is destroyed.
    program_.reset();
    folder_.reset();
  }

  // The cancel button beside the progress bar shows while an import runs; pressed, it keeps
  // the files added so far, and the bar shows them.
  void CancellingAnImportKeepsWhatItAdded() {
    QStringList chosen;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "scan" + std::to_string(i) + ".bmp";
      apptest::WritePicture(*folder_ / name, 1600, 2200);
      chosen << QString::fromStdString((*folder_ / name).string());
    }
    // The answer has to be queued before the click, since the load button asks for its files while
    // the click is being handled.
    program_->Dialogs.OpenAnswers.push_back(chosen);
    auto* cancel = Child<QToolButton>(Main(), "ImportCancel");
    QVERIFY(cancel->isHidden());
    QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton1"), Qt::LeftButton);
    // Read straight after the click. The import adds its files from the event loop, which has not
    // run again yet, so the run still exists and the handler below is connected before progress
    // reaches 2.
    TImportRun* run = program_->Windows().RunningImport();
    QVERIFY(run != nullptr);
    QVERIFY(!cancel->isHidden());
    // Stays -1 until the handler has pressed cancel, then holds the count at which it did.
    int added = -1;
    connect(run, &TImportRun::Progress, cancel, [&](int done) {
      // Acts once, at the first report of two or more files. Without the second condition a later
      // report would press cancel again and overwrite the count.
      if (done < 2 || added != -1) return;
      added = done;
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    apptest::WaitForImports(program_->Windows());
    // Holds only if progress is reported file by file; a jump from 1 to 3 would leave 3 here.
    QCOMPARE(added, 2);
    QCOMPARE(TheProject().PoolCount(), 2);
    QCOMPARE(TheProject().PageCount(), 2);
    QVERIFY(cancel->isHidden());
    auto* bar = Child<QProgressBar>(Main(), "ProgressBar1");
    // The bar is not reset or filled up by the cancel: it stays at 2 of the 40 chosen files.
    QCOMPARE(bar->value(), 2);
    QCOMPARE(bar->maximum(), 40);
    QVERIFY(Errors().isEmpty());
    // One undo step takes the import's pages away.
    Child<QAction>(Main(), "Undo1")->trigger();
    QCOMPARE(TheProject().PageCount(), 0);
    QCOMPARE(TheProject().ImageCount(), 0);
    // The pool is not part of that undo step, so both imported files remain available after their
    // pages are gone.
    QCOMPARE(TheProject().PoolCount(), 2);
  }

  // A placed image keeps its picture at the size it is drawn, and lets go of it once the page
  // area is scrolled far away from it.
  void PlacedImagesKeepThePictureAtTheSizeDrawnWhileNearSight() {
    // Twelve pages with frames 330 pixels high make a stack of about 3960 pixels, which puts the
    // first and the last image far apart when scrolling from end to end.
    std::vector<std::pair<std::string, QSize>> pictures;
    for (int i = 0; i < 12; ++i) {
      pictures.emplace_back("p" + std::to_string(i) + ".jpg", QSize(1200, 1700));
    }
    Import(pictures);
    QCOMPARE(TheProject().ImageCount(), 12);
    auto* first = static_cast<PlacedImageView*>(PlacedImage(0));
    // Decoding happens on worker threads, so the picture can be checked only after it has been
    // painted, decoded and delivered.
    apptest::DrawnWhenDecoded(first);
    // The kept picture has the size of the control, not the 1200 by 1700 of the file.
    QCOMPARE(first->Shown().size(), first->size());
    auto* scroll = Child<QScrollArea>(Main(), "ScrollBox1")->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    // Checked without running the event loop in between, so the picture has to be released as part
    // of the scroll itself.
    QVERIFY(first->Shown().isNull());
    auto* last = static_cast<PlacedImageView*>(PlacedImage(11));
    apptest::DrawnWhenDecoded(last);
    QCOMPARE(last->Shown().size(), last->size());
    scroll->setValue(0);
    // The release works in the other direction too: back at the top, the last image gives up its
    // picture.
    QVERIFY(last->Shown().isNull());
  }

  void CreateNewPageStacksFramesFromTheTop() {
    for (int i = 0; i < 3; ++i) ClickCreatePage();
    QCOMPARE(TheProject().PageCount(), 3);
    for (int page = 0; page < 3; ++page) {
      // At zoom 20 a new page of 1200 by 1500 units is drawn 240 by 300 pixels. The frame adds 30
      // pixels of height to the page surface, hence 330.
      QCOMPARE(Surface(page)->size(), QSize(240, 300));
      QCOMPARE(Frame(page)->height(), 330);
    }
    QVERIFY(FrameTop(0) < FrameTop(1));
    // The step from one top to the next equals the frame height, so the frames touch without
    // spacing.
    QCOMPARE(FrameTop(1) - FrameTop(0), 330);
    QCOMPARE(FrameTop(2) - FrameTop(1), 330);
    QCOMPARE(Frame(0)->width(), Child<QWidget>(Main(), "PageStack")->width());
    QCOMPARE(Surface(0)->mapTo(Frame(0), QPoint(0, 0)), QPoint(0, 0));
    auto* positions = Child<QComboBox>(Properties(), "ComboBox1");
    QCOMPARE(positions->count(), 3);
    // Positions count from zero, so the third page, which is the current one, shows 2.
    QCOMPARE(positions->currentText(), QString("2"));
    QCOMPARE(Child<QLabel>(Properties(), "Label13")->text(), QString("2"));
  }

  void ImportPlacesEachPictureFittedOnANewPage() {
    Import({{"wide.bmp", {300, 200}}, {"small.jpg", {100, 100}}});
    QVERIFY2(Errors().isEmpty(), qPrintable(Errors().join("; ")));
    QCOMPARE(TheProject().PoolCount(), 2);
    QCOMPARE(TheProject().PageCount(), 2);
    // The 300 by 200 picture is scaled by 0.8 to fill the page width of 240, which gives a height
    // of 160.
    QCOMPARE(PlacedImage(0)->geometry(), QRect(0, 0, 240, 160));
    QCOMPARE(PlacedImage(0)->parentWidget(), Surface(0));
    // The 100 by 100 picture is not enlarged to fill its page: it is drawn at the zoom, 100 * 20 /
    // 100 = 20 pixels a side.
    QCOMPARE(PlacedImage(1)->geometry(), QRect(0, 0, 20, 20));
    QCOMPARE(PlacedImage(1)->parentWidget(), Surface(1));
    // The picture is drawn stretched over the control: its corners keep their colours.
    const QImage shown = apptest::DrawnWhenDecoded(PlacedImage(0));
    // The probes lie 5 pixels inside each corner of the 240 by 160 control, for example 239 - 5 =
    // 234 and 159 - 5 = 154, well away from the borders between the quarters.
    QVERIFY(Near(shown.pixelColor(5, 5), Qt::red));
    QVERIFY(Near(shown.pixelColor(234, 5), Qt::green));
    QVERIFY(Near(shown.pixelColor(234, 154), Qt::blue));
    QVERIFY(Near(shown.pixelColor(5, 154), Qt::yellow));
  }

  // The files of the command line ("Open with"): imported in order as File -> load does; the
  // first that fails is shown and ends the import, the ones before it stay.
  void FilesGivenAtStartUpAreImportedInOrder() {
    apptest::WritePicture(*folder_ / "first.bmp", 300, 200);
    apptest::WritePicture(*folder_ / "second.jpg", 100, 100);
    const auto path = [this](const char* name) {
      return QString::fromStdString((*folder_ / name).string());
    };
    // The fourth path is a valid file placed after the missing one. If the import went on after
    // the failure, the pool and page counts below would be higher than 2.
    program_->Windows().ImportFiles({path("first.bmp"), path("second.jpg"), path("missing.gif"),
                                     path("first.bmp")});
    apptest::WaitForImports(program_->Windows());
    QCOMPARE(TheProject().PoolCount(), 2);
    QCOMPARE(TheProject().PageCount(), 2);
    QCOMPARE(PlacedImage(0)->geometry(), QRect(0, 0, 240, 160));
    QCOMPARE(PlacedImage(1)->geometry(), QRect(0, 0, 20, 20));
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors().front().contains("missing.gif"), qPrintable(Errors().front()));
  }

  void DraggingAnImageMovesItByTheMouseTravel() {
    Import({{"wide.bmp", {300, 200}}});
    // The travel is (15 - 10, 7 - 10) = (5, -3), and the image starts at (0, 0), so it ends at (5,
    // -3) with its size unchanged.
    apptest::Drag(PlacedImage(0), {10, 10}, {15, 7});
    QCOMPARE(TheProject().Image(0).Bounds, QRect(5, -3, 240, 160));
    QCOMPARE(PlacedImage(0)->geometry(), QRect(5, -3, 240, 160));
    QCOMPARE(TheProject().CurrentImage(), 0);
    // The fields show page units at zoom 20.
    QCOMPARE(Field("Edit1")->text(), QString("1200"));
    QCOMPARE(Field("Edit2")->text(), QString("800"));
    QCOMPARE(Field("Edit3")->text(), QString("25"));
    QCOMPARE(Field("Edit4")->text(), QString("-15"));
    // A further drag can take the image off the page: nothing keeps it inside.
    apptest::Drag(PlacedImage(0), {20, 20}, {-200, 10});
    // The travel is (-220, -10), added to the place left by the first drag: 5 - 220 = -215 and -3
    // - 10 = -13.
    QCOMPARE(TheProject().Image(0).Bounds.topLeft(), QPoint(-215, -13));
  }

  void MovingWithoutAPressMovesNothing() {
    Import({{"wide.bmp", {300, 200}}});
    // The press and release arm and disarm a drag first, so the test also covers a control that
    // has been dragged before, not just an untouched one.
    QTest::mousePress(PlacedImage(0), Qt::LeftButton, {}, {10, 10});
    QTest::mouseRelease(PlacedImage(0), Qt::LeftButton, {}, {10, 10});
    // Built by hand so that it carries no pressed button. If the drag were still armed, the image
    // would move by (20, 30).
    QMouseEvent hover(QEvent::MouseMove, QPointF(30, 40),
                      PlacedImage(0)->mapToGlobal(QPointF(30, 40)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(PlacedImage(0), &hover);
    QCOMPARE(TheProject().Image(0).Bounds, QRect(0, 0, 240, 160));
  }

  void SetWithKeepAspectRatioResizesTheImage() {
    Import({{"wide.bmp", {300, 200}}});
    QTest::mouseClick(PlacedImage(0), Qt::LeftButton, {}, {10, 10});
    Child<QTabWidget>(Properties(), "PageControl1")->setCurrentIndex(1);
    QVERIFY(Child<QCheckBox>(Properties(), "CheckBox1")->isChecked());
    TypeInto(Field("Edit1"), "600");
    // The height follows while the width is typed: 600 units at the image's 3 to 2 ratio give 400.
    QCOMPARE(Field("Edit2")->text(), QString("400"));
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button4"), Qt::LeftButton);
    // Converted back to pixels at zoom 20, 600 by 400 units become 120 by 80.
    QCOMPARE(PlacedImage(0)->geometry(), QRect(0, 0, 120, 80));
    QVERIFY(Errors().isEmpty());
  }

  void SetWithoutKeepAspectRatioAppliesEachField() {
    Import({{"wide.bmp", {300, 200}}});
    QTest::mouseClick(PlacedImage(0), Qt::LeftButton, {}, {10, 10});
    Child<QTabWidget>(Properties(), "PageControl1")->setCurrentIndex(1);
    // The box starts checked, so one click turns the ratio off, and the height stays at 800 when
    // the width changes.
    QTest::mouseClick(Child<QCheckBox>(Properties(), "CheckBox1"), Qt::LeftButton);
    TypeInto(Field("Edit1"), "500");
    QCOMPARE(Field("Edit2")->text(), QString("800"));
    TypeInto(Field("Edit3"), "100");
    TypeInto(Field("Edit4"), "x");
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button4"), Qt::LeftButton);
    // Width, height and left are applied before the bad "Top:" field stops the command.
    QCOMPARE(PlacedImage(0)->geometry(), QRect(20, 0, 100, 160));
    QCOMPARE(Errors(), QStringList{"'x' is not a valid integer value"});
  }

  void EmptyingTheWidthReportsAtOnce() {
    Import({{"wide.bmp", {300, 200}}});
    QTest::mouseClick(PlacedImage(0), Qt::LeftButton, {}, {10, 10});
    // TypeInto is not used here because its first key replaces the selected text, so the field
    // would never become empty. Backspace on the selection does empty it, and the error comes
    // without the set button being pressed.
    Field("Edit1")->setFocus();
    Field("Edit1")->selectAll();
    QTest::keyClick(Field("Edit1"), Qt::Key_Backspace);
    QCOMPARE(Errors(), QStringList{"'' is not a valid integer value"});
  }

  void AddedLabelMovesByMouse() {
    ClickCreatePage();
    Child<QTabWidget>(Properties(), "PageControl1")->setCurrentIndex(2);
    TypeInto(Field("Edit9"), "50");
    TypeInto(Field("Edit8"), "100");
    TypeInto(Field("Edit10"), "Hello");
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button7"), Qt::LeftButton);
    QCOMPARE(TheProject().LabelCount(), 1);
    QWidget* label = TextLabel(0);
    QCOMPARE(label->parentWidget(), Surface(0));
    // Edit9 holds the left edge and Edit8 the top, in page units: 50 and 100 become 10 and 20
    // pixels.
    QCOMPARE(label->pos(), QPoint(10, 20));
    QCOMPARE(label->size(), TheProject().Label(0).Bounds.size());
    QVERIFY(label->width() > 0);
    apptest::Drag(label, {3, 3}, {13, 8});
    // The drag travels (10, 5), so the label goes from (10, 20) to (20, 25), shown in the fields
    // as 100 and 125 units.
    QCOMPARE(TheProject().Label(0).Bounds.topLeft(), QPoint(20, 25));
    QCOMPARE(label->pos(), QPoint(20, 25));
    QCOMPARE(Field("Edit9")->text(), QString("100"));
    QCOMPARE(Field("Edit8")->text(), QString("125"));
    QCOMPARE(Field("Edit10")->text(), QString("Hello"));
  }

  void AddWithoutAPageDoesNothing() {
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button7"), Qt::LeftButton);
    QCOMPARE(TheProject().LabelCount(), 0);
    // An empty call list means that neither an error message nor any other recorded dialog
    // appeared.
    QVERIFY(program_->Dialogs.Calls.empty());
  }

  void TextSetAppliesCaptionPlaceAndChosenFont() {
    ClickCreatePage();
    Child<QTabWidget>(Properties(), "PageControl1")->setCurrentIndex(2);
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button7"), Qt::LeftButton);
    TFont big;
    big.Name = "DejaVu Sans";
    big.Height = -60;
    // Queued before SpeedButton1 is clicked, because that click opens the font dialog that takes
    // this answer.
    program_->Dialogs.FontAnswers.push_back(big);
    QTest::mouseClick(Child<QToolButton>(Properties(), "SpeedButton1"), Qt::LeftButton);
    TypeInto(Field("Edit10"), "Title");
    TypeInto(Field("Edit9"), "200");
    TypeInto(Field("Edit8"), "300");
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button6"), Qt::LeftButton);
    QVERIFY2(Errors().isEmpty(), qPrintable(Errors().join("; ")));
    const TextLabelRecord& label = TheProject().Label(0);
    QCOMPARE(label.Caption, QString("Title"));
    QCOMPARE(label.Bounds.topLeft(), QPoint(40, 60));
    QCOMPARE(label.Font.Name, QString("DejaVu Sans"));
    // The label's font is scaled like its place: -60 * 20 / 100 = -12. The window itself keeps the
    // unscaled font, as the last check shows.
    QCOMPARE(label.Font.Height, -12);
    QCOMPARE(TextLabel(0)->geometry(), label.Bounds);
    // The font dialog starts from the font it kept.
    QCOMPARE(Properties()->ChosenFont(), big);
  }

  void ClickingAPageShowsItsColourAndPosition() {
    ClickCreatePage();
    ClickCreatePage();
    program_->Dialogs.ColourAnswers.push_back(QColor(10, 20, 30));
    auto* colours = Child<QComboBox>(Properties(), "ColorBox1");
    colours->setFocus();
    // Home moves to the first entry of the list. The colour goes to page 1, the current page since
    // it was created last.
    QTest::keyClick(colours, Qt::Key_Home);  // the custom entry asks for a colour
    QCOMPARE(TheProject().Page(1).Colour, QColor(10, 20, 30));
    QCOMPARE(Surface(1)->grab().toImage().pixelColor(5, 5), QColor(10, 20, 30));
    QTest::mouseClick(Surface(0), Qt::LeftButton, {}, {100, 100});
    QCOMPARE(TheProject().CurrentPage(), 0);
    QCOMPARE(Child<QLabel>(Properties(), "Label13")->text(), QString("0"));
    // Page 0 kept its white, and selecting it updates the colour box without asking for a colour
    // or changing the page.
    QCOMPARE(colours->currentText(), QString("White"));
    QTest::mouseClick(Surface(1), Qt::LeftButton, {}, {100, 100});
    QCOMPARE(TheProject().CurrentPage(), 1);
    QCOMPARE(Child<QLabel>(Properties(), "Label13")->text(), QString("1"));
    QCOMPARE(Child<QComboBox>(Properties(), "ComboBox1")->currentText(), QString("1"));
  }

  void ChangeToReordersTheFrames() {
    for (int i = 0; i < 4; ++i) ClickCreatePage();
    QTest::mouseClick(Surface(3), Qt::LeftButton, {}, {50, 50});
    auto* positions = Child<QComboBox>(Properties(), "ComboBox1");
    positions->setFocus();
    // Up twice from position 3 chooses position 1.
    QTest::keyClick(positions, Qt::Key_Up);
    QTest::keyClick(positions, Qt::Key_Up);
    QCOMPARE(TheProject().Page(3).Position, 1);
    QCOMPARE(TheProject().Page(1).Position, 2);
    QCOMPARE(TheProject().Page(2).Position, 3);
    QCOMPARE(Child<QLabel>(Properties(), "Label13")->text(), QString("1"));
    QVERIFY(FrameTop(0) < FrameTop(3));
    QVERIFY(FrameTop(3) < FrameTop(1));
    QVERIFY(FrameTop(1) < FrameTop(2));
  }

  void DeletePageHidesItAndShrinksThePositions() {
    for (int i = 0; i < 3; ++i) ClickCreatePage();
    QTest::mouseClick(Surface(1), Qt::LeftButton, {}, {50, 50});
    QTest::mouseClick(Child<QPushButton>(Properties(), "Button2"), Qt::LeftButton);
    // The deleted page's frame is hidden, not destroyed, so it can still be looked up, and page 2
    // keeps its record number.
    QVERIFY(!Frame(1)->isVisible());
    QCOMPARE(TheProject().CurrentPage(), -1);
    auto* positions = Child<QComboBox>(Properties(), "ComboBox1");
    QCOMPARE(positions->count(), 2);
    // No page is current after the deletion, so no position is chosen although two are still
    // listed.
    QCOMPARE(positions->currentIndex(), -1);
    // Page 2 now follows page 0 directly, one frame height below it; the hidden frame takes no
    // space.
    QCOMPARE(FrameTop(2) - FrameTop(0), 330);
  }

  void ContextMenusActOnThePressedItem() {
    Import({{"a.bmp", {300, 200}}, {"b.bmp", {300, 200}}});
    // Image 0 is not the current one; the right press selects it before its menu opens.
    QCOMPARE(TheProject().CurrentImage(), 1);
    auto* imageMenu = Child<QMenu>(Main(), "PopupMenu2");
    // Set up before the press because an open menu can keep the press from returning; the timer
    // then fires from the menu's own event loop, chooses the entry and closes the menu.
    QTimer::singleShot(0, imageMenu, [imageMenu] {
      Child<QAction>(imageMenu, "Rotate1")->trigger();
      imageMenu->close();
    });
    QTest::mousePress(PlacedImage(0), Qt::RightButton, {}, {10, 10});
    QTest::mouseRelease(PlacedImage(0), Qt::RightButton, {}, {10, 10});
    QCOMPARE(TheProject().CurrentImage(), 0);
    QCOMPARE(TheProject().Image(0).Picture.QuarterTurns(), 1);
    QCOMPARE(TheProject().Image(1).Picture.QuarterTurns(), 0);
    // The release disarmed the drag: moving afterwards moves nothing.
    QTest::mouseMove(PlacedImage(0), {40, 40});
    QCOMPARE(TheProject().Image(0).Bounds.topLeft(), QPoint(0, 0));

    auto* pageMenu = Child<QMenu>(Main(), "PopupMenu1");
    QTimer::singleShot(0, pageMenu, [pageMenu] {
      Child<QAction>(pageMenu, "Delete1")->trigger();
      pageMenu->close();
    });
    // The point (200, 250) lies below the 160 pixels the image takes up, on the bare part of page
    // 1.
    QTest::mousePress(Surface(1), Qt::RightButton, {}, {200, 250});
    QTest::mouseRelease(Surface(1), Qt::RightButton, {}, {200, 250});
    QVERIFY(!TheProject().Page(1).Alive);
    QVERIFY(TheProject().Page(0).Alive);
  }

  void ZoomPromptRescalesEverything() {
    Import({{"wide.bmp", {300, 200}}});
    QString shown;
    // Has to come before the click, which does not return until the prompt is closed. That also
    // keeps the captured local valid while the answer runs.
    apptest::WhenModalOpens([&shown] {
      auto* prompt = qobject_cast<InputPromptWindow*>(QApplication::activeModalWidget());
      QVERIFY(prompt != nullptr);
      auto* field = Child<QLineEdit>(prompt, "Edit1");
      shown = field->text();
      TypeInto(field, "40");
      QTest::keyClick(field, Qt::Key_Return);
    });
    QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton4"), Qt::LeftButton);
    QCOMPARE(shown, QString("20"));
    QCOMPARE(TheProject().ZoomPercent(), 40);
    QCOMPARE(Surface(0)->size(), QSize(480, 600));
    // Doubling the zoom doubles the page to 480 by 600, while the extra 30 pixels of the frame
    // stay the same: 600 + 30 = 630.
    QCOMPARE(Frame(0)->height(), 630);
    QCOMPARE(PlacedImage(0)->geometry(), QRect(0, 0, 480, 320));
  }

  void ZoomPromptRejectsTextAndCancel() {
    ClickCreatePage();
    const struct {
      const char* typed;
      Qt::Key key;
      QStringList errors;
    } cases[] = {
        {"abc", Qt::Key_Return, {"'abc' is not a valid integer value"}},
        {"50", Qt::Key_Escape, {}},
    };
    for (const auto& c : cases) {
      // Without this the second case would still see the error recorded by the first.
      program_->Dialogs.Calls.clear();
      apptest::WhenModalOpens([&c] {
        auto* field = Child<QLineEdit>(QApplication::activeModalWidget(), "Edit1");
        TypeInto(field, c.typed);
        QTest::keyClick(field, c.key);
      });
      QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton4"), Qt::LeftButton);
      QCOMPARE(Errors(), c.errors);
      // Both cases leave the zoom alone: the bad text with an error, and Escape silently even
      // though 50 is a valid number.
      QCOMPARE(TheProject().ZoomPercent(), 20);
      QCOMPARE(Surface(0)->size(), QSize(240, 300));
    }
  }

  void ProModeArrangesTheWindowsOverTheWorkArea() {
    auto* proMode = Child<QAction>(Main(), "ProfessionalMode1");
    QVERIFY(!proMode->isChecked());
    ImagesWindow* images = program_->Windows().Images();
    const int imagesWidth = images->width();
    proMode->trigger();
    QVERIFY(proMode->isChecked());
    // Whole-window sizes: the work area is tiled frame to frame; the images window keeps
    // its width.
    QCOMPARE(images->width(), imagesWidth);
    const int imagesFrameWidth = images->frameGeometry().width();
    const QRect area = Main()->screen()->availableGeometry();
    // The images window takes the right side at full height and the rest goes to the other two.
    // With an area 1920 wide and an images frame of 300, for example, left is 1620.
    const int left = area.width() - imagesFrameWidth;
    QVERIFY(images->isVisible());
    QCOMPARE(Properties()->frameGeometry().topLeft(), area.topLeft());
    QCOMPARE(Properties()->frameGeometry().width(), left);
    QCOMPARE(images->frameGeometry().topLeft(), QPoint(area.left() + left, area.top()));
    QCOMPARE(images->frameGeometry().height(), area.height());
    const int below = Properties()->frameGeometry().height();
    // The main window fills what remains under the properties window, so the three frames cover
    // the work area without gap or overlap.
    QCOMPARE(Main()->frameGeometry(),
             QRect(area.left(), area.top() + below, left, area.height() - below));
    // Turning it off moves nothing; with it on, imported pictures only enter the pool.
    const QRect before = Main()->geometry();
    proMode->trigger();
    QVERIFY(!proMode->isChecked());
    QCOMPARE(Main()->geometry(), before);
    proMode->trigger();
    Import({{"wide.bmp", {300, 200}}});
    QCOMPARE(TheProject().PoolCount(), 1);
    QCOMPARE(TheProject().PageCount(), 0);
    // With Pro-Mode on, a picture reaches a page by this separate step, which creates one page
    // with one image from the pool.
    QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton5"), Qt::LeftButton);
    QCOMPARE(TheProject().PageCount(), 1);
    QCOMPARE(TheProject().ImageCount(), 1);
  }

  void NewEmptiesThePageArea() {
    Import({{"wide.bmp", {300, 200}}});
    Child<QAction>(Main(), "NewProject1")->trigger();
    QCOMPARE(TheProject().PageCount(), 0);
    // Uses findChild directly, since Child would end the run on a missing widget. A surface that
    // was merely hidden would still be found.
    QVERIFY(Main()->findChild<QWidget*>("Surface0") == nullptr);
    QCOMPARE(Child<QComboBox>(Properties(), "ComboBox1")->count(), 0);
    // A new project drops the pages but keeps the imported picture in the pool.
    QCOMPARE(TheProject().PoolCount(), 1);
  }
};

// With the widgets module included, this main() creates a QApplication, which the windows need.
// The moc file is included below because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(MainWindowEditingTest)
#include "MainWindowEditingTest.moc"
