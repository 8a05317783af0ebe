// Drag and drop through the real windows: picture files dropped on the main window or the
// images window are imported as File -> load imports them (same order, same messages);
// dropped on a page they are placed on that page; a pool entry dropped on a page is placed
// there.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "editor/Project.h"
#include "editor/ui/Drops.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/MainWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;

namespace {

// The events a drag over `target` at `at` and a drop there deliver; true when the drop was
// accepted. As Qt does, a move after an accepted enter starts accepted.
bool DropOn(QWidget* target, QPoint at, QMimeData* data) {
  const std::unique_ptr<QMimeData> owned(data);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  move.accept();
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

QMimeData* Files(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

}  // namespace

class DragDropTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<apptest::Program> program_;

  void Start() {
    program_.reset();
    folder_ = std::make_unique<testsupport::TempDir>();
    program_ = std::make_unique<apptest::Program>(folder_->Path());
  }
  MainWindow* Main() { return program_->Windows().Main(); }
  // DropOn, then the import a drop of files starts runs to its end.
  bool Drop(QWidget* target, QPoint at, QMimeData* data) {
    const bool accepted = DropOn(target, at, data);
    apptest::WaitForImports(program_->Windows());
    return accepted;
  }
  Project& TheProject() { return program_->Windows().TheProject(); }
  QWidget* Named(const QString& name) { return Main()->findChild<QWidget*>(name); }
  QString Picture(const char* name, int width, int height) {
    apptest::WritePicture(folder_->Path() / name, width, height);
    return QString::fromStdString((folder_->Path() / name).string());
  }
  QString Broken(const char* name) {
    const QString path = QString::fromStdString((folder_->Path() / name).string());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write("GIF89a not really");
    return path;
  }
  // A point on the toolbar, off every page.
  QPoint BesideThePages() {
    apptest::SettleLayouts();
    return Child<QWidget>(Main(), "ToolBar1")->mapTo(Main(), QPoint(2, 2));
  }
  // A point on a page, scrolled into view as a user would.
  QPoint OnPage(int page) {
    apptest::SettleLayouts();
    QWidget* surface = Named(QStringLiteral("Surface%1").arg(page));
    Child<QScrollArea>(Main(), "ScrollBox1")->ensureWidgetVisible(surface, 0, 0);
    return surface->mapTo(Main(), QPoint(60, 80));
  }
  // The error texts, the test's folder written as "FOLDER".
  QStringList Errors() const {
    QStringList errors = program_->Dialogs.Texts(TScriptedDialogs::TKind::Error);
    errors.replaceInStrings(QString::fromStdString(folder_->Path().string()), "FOLDER");
    return errors;
  }
  // Pixel sizes of the pool's pictures, in pool order.
  QList<QSize> PoolSizes() {
    QList<QSize> sizes;
    for (int e = 0; e < TheProject().PoolCount(); ++e) {
      sizes << QSize(TheProject().Pool(e).Picture.Width(), TheProject().Pool(e).Picture.Height());
    }
    return sizes;
  }

 private slots:
  void cleanup() {
    program_.reset();
    folder_.reset();
  }

  void FilesDroppedOnTheWindowAreImportedInTheDroppedOrder() {
    Start();
    const QString wide = Picture("wide.bmp", 300, 200);
    const QString small = Picture("small.jpg", 100, 100);
    QVERIFY(Drop(Main(), BesideThePages(), Files({small, wide})));
    QVERIFY2(Errors().isEmpty(), qPrintable(Errors().join("; ")));
    QCOMPARE(PoolSizes(), (QList<QSize>{{100, 100}, {300, 200}}));
    QCOMPARE(TheProject().PageCount(), 2);
    QCOMPARE(TheProject().Image(0).Page, 0);
    QCOMPARE(TheProject().Image(1).Page, 1);
    QCOMPARE(Named("PlacedImage1")->geometry(), QRect(0, 0, 240, 160));
    QCOMPARE(TheProject().UndoStack().undoText(), QString("Load Images"));
  }

  // A file that cannot be read stops the import with the message File -> load shows; the
  // files before it stay imported.
  void ADroppedFileThatFailsGivesTheLoadMessage() {
    QStringList viaLoad;
    QList<QSize> poolViaLoad;
    for (const bool drop : {false, true}) {
      Start();
      const QStringList files{Picture("one.bmp", 40, 30), Broken("two.gif"),
                              Picture("three.bmp", 50, 20)};
      if (drop) {
        QVERIFY(Drop(Main(), BesideThePages(), Files(files)));
        QVERIFY(!Errors().isEmpty());
        QCOMPARE(Errors(), viaLoad);
        QCOMPARE(PoolSizes(), poolViaLoad);
      } else {
        program_->Dialogs.OpenAnswers.push_back(files);
        QTest::mouseClick(Child<QToolButton>(Main(), "ToolButton1"), Qt::LeftButton);
        apptest::WaitForImports(program_->Windows());
        viaLoad = Errors();
        poolViaLoad = PoolSizes();
      }
    }
    QCOMPARE(poolViaLoad, (QList<QSize>{{40, 30}}));
  }

  void FilesDroppedOnAPageArePlacedOnIt() {
    Start();
    QVERIFY(Drop(Main(), BesideThePages(),
                   Files({Picture("a.bmp", 300, 200), Picture("b.bmp", 300, 200)})));
    QVERIFY(Drop(Main(), OnPage(1), Files({Picture("c.bmp", 100, 100)})));
    QVERIFY2(Errors().isEmpty(), qPrintable(Errors().join("; ")));
    QCOMPARE(TheProject().PageCount(), 2);
    QCOMPARE(TheProject().PoolCount(), 3);
    QCOMPARE(TheProject().ImageCount(), 3);
    QCOMPARE(TheProject().Image(2).Page, 1);
    QCOMPARE(Named("PlacedImage2")->parentWidget(), Named("Surface1"));
    QCOMPARE(Named("PlacedImage2")->geometry(), QRect(0, 0, 20, 20));
    // Onto a picture already on the page counts as onto the page.
    OnPage(0);
    QVERIFY(Drop(Main(), Named("PlacedImage0")->mapTo(Main(), QPoint(5, 5)),
                   Files({Picture("d.bmp", 10, 10)})));
    QCOMPARE(TheProject().Image(3).Page, 0);
    TheProject().Undo();
    QCOMPARE(TheProject().ImageCount(), 3);
  }

  void APoolEntryDroppedOnAPageIsPlacedThere() {
    Start();
    QVERIFY(Drop(Main(), BesideThePages(),
                   Files({Picture("a.bmp", 300, 200), Picture("b.bmp", 100, 100)})));
    QVERIFY(Drop(Main(), OnPage(0), drops::PoolEntryData(1)));
    QCOMPARE(TheProject().ImageCount(), 3);
    QCOMPARE(TheProject().Image(2).Page, 0);
    QCOMPARE(&TheProject().Image(2).Picture.Source(), &TheProject().Pool(1).Picture.Source());
    QCOMPARE(Named("PlacedImage2")->parentWidget(), Named("Surface0"));
    // Beside the pages there is nowhere to put it.
    QVERIFY(!Drop(Main(), BesideThePages(), drops::PoolEntryData(0)));
    QCOMPARE(TheProject().ImageCount(), 3);
    QCOMPARE(TheProject().PageCount(), 2);
  }

  void FilesDroppedOnTheImagesWindowAreImported() {
    Start();
    ImagesWindow* images = program_->Windows().Images();
    QVERIFY(Drop(images, QPoint(20, 20), Files({Picture("a.bmp", 30, 40)})));
    QCOMPARE(PoolSizes(), (QList<QSize>{{30, 40}}));
    QCOMPARE(TheProject().PageCount(), 1);
    QVERIFY(images->findChild<QWidget*>("Row0") != nullptr);
    // Other data is refused.
    auto* text = new QMimeData;
    text->setText("just words");
    QVERIFY(!Drop(images, QPoint(20, 20), text));
  }
};

QTEST_MAIN(DragDropTest)
#include "DragDropTest.moc"
