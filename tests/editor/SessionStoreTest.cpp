#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

#include "editor/PdfExport.h"
#include "editor/Project.h"
#include "editor/SessionStore.h"
#include "imaging/JpegCodec.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"
#include "pdf/PdfDate.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace {

using editortest::Q;
using editortest::SolidBitmap;
using testsupport::ReadFile;
using testsupport::TempDir;

std::tm FixedClock() {
  std::tm fixed{};
  fixed.tm_year = 2025 - 1900;
  fixed.tm_mon = 5;
  fixed.tm_mday = 1;
  return fixed;
}

TJPEGImage Jpeg(int width, int height, const QColor& colour) {
  return EncodeJpeg(SolidBitmap(width, height, colour), 90);
}

// The messages a store reported, in order.
QStringList* Failures(TSessionStore& store) {
  auto* messages = new QStringList;
  QObject::connect(&store, &TSessionStore::Failed, &store,
                   [messages](const QString& message) { messages->append(message); });
  QObject::connect(&store, &QObject::destroyed, [messages] { delete messages; });
  return messages;
}

// The session folders under a root.
QStringList SessionFolders(const std::filesystem::path& root) {
  return QDir(Q(root)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Cuts the file at `path` at every byte offset from `from` on, calling `check` after each cut.
void ForEachCut(const QString& path, qsizetype from, const std::function<void(qsizetype)>& check) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  ASSERT_GT(whole.size(), from);
  for (qsizetype cut = from; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(whole.left(cut));
    out.close();
    check(cut);
  }
}

class SessionStoreTest : public testing::Test {
 protected:
  SessionStoreTest() {
    ConfigureExportReport(report);
    SetPdfClock(FixedClock);
  }
  ~SessionStoreTest() override { SetPdfClock(nullptr); }

  // A store following `p` under the root.
  std::unique_ptr<TSessionStore> Keep(Project& p) {
    auto kept = std::make_unique<TSessionStore>(Q(root.Path()));
    kept->Watch(p, options);
    return kept;
  }

  // Pages with placed, moved, rotated and resized images, labels, colours, a reordered and a
  // deleted page, a turned pool entry and one deleted from the pool, at a changed zoom.
  void Edit(Project& p) {
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::darkYellow};
    for (int i = 0; i < 4; ++i) p.AddPoolPicture(Jpeg(200 + 40 * i, 300 - 30 * i, colours[i]));
    p.PlaceAllImages();
    p.SetPageColour(1, QColor(0x12, 0x34, 0x56));
    p.SetCurrentImage(0);
    p.RotateImage();
    p.MoveImage(1, 7, -3);
    p.SetImageBounds(2, QRect(5, 6, 70, 40));
    TFont font;
    font.Name = "DejaVu Sans";
    font.Height = -30;
    font.Bold = true;
    font.Color = Qt::darkGreen;
    p.AddTextLabel(0, "First page", "10", "20", font);
    p.AddTextLabel(2, "Third", "", "300", font);
    p.SetLabelCaption(1, "Third page");
    p.MoveLabel(0, 3, 4);
    p.SetCurrentPage(3);
    p.ChangePagePosition(0);
    p.SetCurrentPage(2);
    p.DeletePage();
    p.OnRotate(1);
    p.PlacePoolImage(1, 0);
    p.Deletefromlist(3);
    p.ChangeZoom(25);
  }

  std::string Export(Project& p, const std::string& name) {
    const auto pdf = dir / name;
    TPRRandom::Instance().Seed(4242);
    WritePdf(p, Q(pdf), report, form, {});
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
    return ReadFile(pdf);
  }

  // The only stale session under the root.
  TStaleSession OnlyStale() {
    std::vector<TStaleSession> stale = TSessionStore::FindStale(Q(root.Path()));
    EXPECT_EQ(stale.size(), 1u);
    return stale.empty() ? TStaleSession{} : stale.front();
  }

  TempDir root;
  TempDir dir;
  TOptions options;
  Project project{options};
  TPReport report;
  TExportTemplate form{report};
};

TEST_F(SessionStoreTest, ARestoredProjectExportsTheSameBytes) {
  auto store = Keep(project);
  ASSERT_TRUE(store->Active()) << store->Error().toStdString();
  Edit(project);
  options.Title = "Kept title";
  options.Compression = "55";
  options.PageResolution = "150";
  options.OcrLanguages = "deu+eng";
  options.OcrOrientation = true;
  project.MoveImage(0, 1, 1);  // a change after the options were set keeps them
  const std::string before = Export(project, "before.pdf");
  const QString folder = store->Folder();
  store.reset();  // as if the program had died: nothing marked, nothing deleted

  const TStaleSession stale = OnlyStale();
  EXPECT_EQ(QDir(stale.Folder), QDir(folder));
  EXPECT_TRUE(stale.Content.Problems.isEmpty()) << stale.Content.Problems.join(' ').toStdString();
  EXPECT_EQ(stale.Content.PoolPictures(), 3);
  EXPECT_EQ(stale.Content.AlivePages(), 3);
  EXPECT_EQ(stale.Content.Options.Title, "Kept title");
  EXPECT_EQ(stale.Content.Options.Compression, "55");
  EXPECT_EQ(stale.Content.Options.PageResolution, "150");
  EXPECT_EQ(stale.Content.Options.OcrLanguages, "deu+eng");
  EXPECT_TRUE(stale.Content.Options.OcrOrientation);
  EXPECT_FALSE(stale.Content.Options.Ocr);

  TOptions restoredOptions = stale.Content.Options;
  Project restored(restoredOptions);
  restored.Restore(stale.Content);
  EXPECT_EQ(restored.ZoomPercent(), 25);
  EXPECT_EQ(restored.PagePositions(), project.PagePositions());
  EXPECT_EQ(restored.DocumentOrder(), project.DocumentOrder());
  EXPECT_EQ(restored.Pool(1).Picture.QuarterTurns(), 1);
  EXPECT_FALSE(restored.Pool(3).Alive);
  EXPECT_EQ(restored.CurrentPage(), project.CurrentPage());
  EXPECT_EQ(restored.UndoStack().count(), 0);
  const std::string after = Export(restored, "after.pdf");
  EXPECT_TRUE(before == after) << "the restored export differs";
}

TEST_F(SessionStoreTest, PoolPicturesAreOnDiskBeforeTheEntryIsShown) {
  auto store = Keep(project);
  const TJPEGImage jpeg = Jpeg(64, 48, Qt::magenta);
  bool seen = false;
  QObject::connect(&project, &Project::PoolEntryAdded, [&] {
    QFile file(store->Folder() + "pictures/0.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), jpeg.Data);
    seen = true;
  });
  project.AddPoolPicture(jpeg);
  EXPECT_TRUE(seen);
}

ino_t Inode(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The pictures folder's files, by name.
QStringList PictureFiles(const TSessionStore& store) {
  return QDir(store.Folder() + "pictures").entryList(QDir::Files, QDir::Name);
}

// A picture an import's reader wrote ahead is taken as it is when its entry enters the pool:
// the very file (a hard link keeps its inode from being reused by a second write), listed
// like any other, and restored after the program is killed.
TEST_F(SessionStoreTest, APictureWrittenAheadIsTakenNotWrittenAgain) {
  auto store = Keep(project);
  TJPEGImage jpeg = Jpeg(64, 48, Qt::magenta);
  const std::vector<uint8_t> bytes = jpeg.Data;
  TSessionStore::TWrittenAhead ahead = store->WriteAhead(jpeg);
  ASSERT_TRUE(ahead);
  const QStringList staged = PictureFiles(*store);
  ASSERT_EQ(staged.size(), 1);
  EXPECT_FALSE(staged.front().endsWith(".jpg"));
  const std::string held = (dir.Path() / "held").string();
  ASSERT_EQ(::link(QFile::encodeName(store->Folder() + "pictures/" + staged.front()).constData(),
                   held.c_str()),
            0)
      << std::strerror(errno);

  project.PlaceOnNewPage(project.AddPoolPicture(std::move(jpeg)));
  ahead.reset();
  EXPECT_EQ(store->PicturesTakenAhead(), 1);
  EXPECT_EQ(PictureFiles(*store), QStringList{"0.jpg"});
  EXPECT_NE(Inode(held), 0u);
  EXPECT_EQ(Inode(QFile::encodeName(store->Folder() + "pictures/0.jpg").toStdString()),
            Inode(held));
  store.reset();  // killed right after the import

  const TStaleSession stale = OnlyStale();
  EXPECT_TRUE(stale.Content.Problems.isEmpty()) << stale.Content.Problems.join(' ').toStdString();
  ASSERT_EQ(stale.Content.Pool.size(), 1u);
  EXPECT_EQ(stale.Content.Pool[0].Picture.Source().Jpeg()->Data, bytes);
  EXPECT_EQ(stale.Content.AlivePages(), 1);
}

// A picture written ahead whose entry never comes (a cancelled import) leaves no file; the
// same bytes added later are written as any other picture.
TEST_F(SessionStoreTest, APictureWrittenAheadButNotAddedLeavesNothing) {
  auto store = Keep(project);
  TJPEGImage jpeg = Jpeg(40, 30, Qt::cyan);
  const std::vector<uint8_t> bytes = jpeg.Data;
  TSessionStore::TWrittenAhead ahead = store->WriteAhead(jpeg);
  ASSERT_TRUE(ahead);
  ahead.reset();
  EXPECT_TRUE(PictureFiles(*store).isEmpty());
  project.AddPoolPicture(std::move(jpeg));
  EXPECT_EQ(store->PicturesTakenAhead(), 0);
  ASSERT_EQ(PictureFiles(*store), QStringList{"0.jpg"});
  EXPECT_EQ(ReadFile(QFile::encodeName(store->Folder() + "pictures/0.jpg").toStdString()),
            std::string(bytes.begin(), bytes.end()));
}

TEST_F(SessionStoreTest, ANormalCloseKeepsOnlyUnsavedWork) {
  struct TCase {
    const char* name;
    bool addWork;
    bool exportAfter;
    bool changeAfterExport;
    bool kept;
  };
  const TCase cases[] = {{"empty project", false, false, false, false},
                         {"unsaved work", true, false, false, true},
                         {"exported last", true, true, false, false},
                         {"changed after the export", true, true, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOptions o;
    Project p(o);
    auto store = Keep(p);
    if (c.addWork) p.PlaceOnNewPage(p.AddPoolPicture(Jpeg(30, 30, Qt::red)));
    if (c.exportAfter) store->MarkSaved();
    if (c.changeAfterExport) p.SetPageColour(0, Qt::blue);
    const QString folder = store->Folder();
    store->CloseNormally();
    EXPECT_EQ(QDir(folder).exists(), c.kept);
    const std::vector<TStaleSession> stale = TSessionStore::FindStale(Q(root.Path()));
    ASSERT_EQ(stale.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(stale.front().Content.PoolPictures(), 1);
      TSessionStore::Discard(stale.front().Folder);
    }
    EXPECT_TRUE(SessionFolders(root.Path()).isEmpty());
  }
}

TEST_F(SessionStoreTest, ARunningSessionIsNotOffered) {
  auto store = Keep(project);
  project.AddPoolPicture(Jpeg(30, 30, Qt::red));
  EXPECT_TRUE(TSessionStore::FindStale(Q(root.Path())).empty());
  EXPECT_TRUE(QDir(store->Folder()).exists());
}

TEST_F(SessionStoreTest, StaleSessionsComeNewestFirst) {
  QStringList folders;
  for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    TOptions o;
    Project p(o);
    auto store = Keep(p);
    p.AddPoolPicture(Jpeg(20, 20, colour));
    folders.prepend(store->Folder());
    usleep(5000);
  }
  const std::vector<TStaleSession> stale = TSessionStore::FindStale(Q(root.Path()));
  ASSERT_EQ(stale.size(), 3u);
  for (size_t i = 0; i < stale.size(); ++i) EXPECT_EQ(stale[i].Folder, folders[static_cast<qsizetype>(i)]);
}

// The journal cut at every byte offset of its last record: everything before it comes back,
// and the message says that the last change was lost (cut right before the record, the file
// just ends there: nothing to say).
TEST_F(SessionStoreTest, ACutJournalRecordFallsBackToTheChangeBefore) {
  auto store = Keep(project);
  project.PlaceOnNewPage(project.AddPoolPicture(Jpeg(40, 30, Qt::red)));
  project.AddTextLabel(0, "Kept", "5", "5", TFont());
  const QRect beforeMove = project.Image(0).Bounds;
  const QString folder = store->Folder();
  const QString journal = folder + "journal-1.log";
  const qint64 start = QFileInfo(journal).size();
  project.MoveImage(0, 9, 9);
  store.reset();

  QFile file(journal);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray last = file.readAll().mid(start);
  file.close();
  ASSERT_TRUE(last.startsWith("PaperloomChange 1 ")) << last.toStdString();
  ASSERT_TRUE(last.contains("\"Operation\":\"MoveImage\""));
  EXPECT_EQ(TSessionStore::Load(folder).Images.at(0).Bounds, beforeMove.translated(9, 9));
  ForEachCut(journal, start, [&](qsizetype cut) {
    const TSessionContent content = TSessionStore::Load(folder);
    ASSERT_EQ(content.Images.size(), 1u);
    EXPECT_EQ(content.Images[0].Bounds, beforeMove);
    ASSERT_EQ(content.Labels.size(), 1u);
    EXPECT_EQ(content.Labels[0].Caption, "Kept");
    EXPECT_EQ(content.PoolPictures(), 1);
    EXPECT_EQ(content.Problems, cut == start ? QStringList()
                                             : QStringList{"The last change could not be restored."});
  });
}

// After a new snapshot, that snapshot cut at every byte offset: the older one and the journals
// lead up to it, so no change is lost, the one after the snapshot included.
TEST_F(SessionStoreTest, ACutSnapshotIsReplacedByTheOneBeforeAndItsJournal) {
  auto store = Keep(project);
  project.PlaceOnNewPage(project.AddPoolPicture(Jpeg(40, 30, Qt::red)));
  project.MoveImage(0, 3, 3);
  ASSERT_TRUE(store->Compact());
  project.PlaceOnNewPage(project.AddPoolPicture(Jpeg(30, 40, Qt::blue)));
  project.MoveImage(1, 9, 9);
  const QRect moved = project.Image(1).Bounds;
  const QString folder = store->Folder();
  store.reset();

  // The second snapshot (the first is of the empty project); the journal after it holds the
  // second picture and the move.
  const QString newest = folder + "slot-0.json";
  QFile slot(newest);
  ASSERT_TRUE(slot.open(QIODevice::ReadOnly));
  ASSERT_TRUE(slot.readAll().startsWith("PaperloomSession 1 "));
  slot.close();
  ForEachCut(newest, 0, [&](qsizetype) {
    const TSessionContent content = TSessionStore::Load(folder);
    ASSERT_EQ(content.Images.size(), 2u);
    EXPECT_EQ(content.Images[1].Bounds, moved);
    EXPECT_EQ(content.PoolPictures(), 2);
    EXPECT_TRUE(content.Problems.isEmpty()) << content.Problems.join('|').toStdString();
  });
}

// Both snapshots unreadable: the complete pictures still come back to the pool.
TEST_F(SessionStoreTest, WithoutASnapshotTheWholePicturesReturnToThePool) {
  auto store = Keep(project);
  for (int i = 0; i < 3; ++i) project.AddPoolPicture(Jpeg(40 + i, 30, Qt::red));
  const QString folder = store->Folder();
  store.reset();
  QFile::remove(folder + "slot-0.json");
  QFile slot(folder + "slot-1.json");
  ASSERT_TRUE(slot.open(QIODevice::WriteOnly | QIODevice::Truncate));
  slot.write("PaperloomSession 1 9");
  slot.close();
  QFile picture(folder + "pictures/1.jpg");
  ASSERT_TRUE(picture.resize(picture.size() / 2));

  const TStaleSession stale = OnlyStale();
  ASSERT_EQ(stale.Content.Pool.size(), 2u);
  EXPECT_EQ(stale.Content.Pool[0].Picture.Width(), 40);
  EXPECT_EQ(stale.Content.Pool[1].Picture.Width(), 42);
  EXPECT_EQ(stale.Content.Problems.size(), 2);
  Project restored(options);
  restored.Restore(stale.Content);
  EXPECT_EQ(restored.PoolCount(), 2);
}

// A pool file that is missing or empty: every other picture and page is restored, the images
// of the lost picture are left out, and the message names what was lost.
TEST_F(SessionStoreTest, ALostPictureIsLeftOutAndNamed) {
  struct TCase {
    const char* name;
    std::function<void(const QString& path)> damage;
  };
  const TCase cases[] = {{"missing", [](const QString& path) { QFile::remove(path); }},
                         {"zero length", [](const QString& path) { QFile(path).resize(0); }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOptions o;
    Project p(o);
    auto store = Keep(p);
    for (int i = 0; i < 3; ++i) p.PlaceOnNewPage(p.AddPoolPicture(Jpeg(50 + i, 30, Qt::blue)));
    const QString folder = store->Folder();
    store.reset();
    c.damage(folder + "pictures/1.jpg");

    const TSessionContent content = TSessionStore::Load(folder);
    ASSERT_EQ(content.Problems.size(), 2) << content.Problems.join('|').toStdString();
    EXPECT_TRUE(content.Problems[0].startsWith("A scanned or imported picture could not be restored: picture 1"))
        << content.Problems[0].toStdString();
    EXPECT_EQ(content.Problems[1], "1 placed image(s) lost their picture and were left out.");
    EXPECT_EQ(content.AlivePages(), 3);
    EXPECT_EQ(content.PoolPictures(), 2);
    ASSERT_EQ(content.Images.size(), 3u);
    EXPECT_TRUE(content.Images[0].Alive);
    EXPECT_FALSE(content.Images[1].Alive);
    EXPECT_TRUE(content.Images[2].Alive);
    Project restored(o);
    restored.Restore(content);
    TPRRandom::Instance().Seed(1);
    const auto pdf = dir / (std::string(c.name) + ".pdf");
    WritePdf(restored, Q(pdf), report, form, {});
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
    TSessionStore::Discard(folder);
  }
}

// A session folder that stops taking files: the project goes on in memory, the first failure
// is reported once with the folder and the system's reason, the journal that is open already
// still takes the changes, and what was kept restores.
TEST_F(SessionStoreTest, AFolderThatRefusesFilesIsReportedOnce) {
  auto store = Keep(project);
  const QStringList* failed = Failures(*store);
  project.PlaceOnNewPage(project.AddPoolPicture(Jpeg(30, 30, Qt::red)));
  const QString folder = store->Folder();
  const bool root = geteuid() == 0;
  // Root writes through permissions, but not into an immutable folder.
  const std::string lock = root ? "chattr +i " : "chmod 0555 ";
  const std::string unlock = root ? "chattr -i " : "chmod 0755 ";
  const std::string folders = testsupport::Quote(folder.toStdString()) + " " +
                              testsupport::Quote((folder + "pictures").toStdString());
  ASSERT_EQ(testsupport::RunCommand(lock + folders).exitCode, 0);
  project.AddPoolPicture(Jpeg(31, 30, Qt::green));
  project.SetPageColour(0, Qt::yellow);
  EXPECT_FALSE(store->Compact());
  project.MoveImage(0, 2, 2);
  EXPECT_EQ(project.PoolCount(), 2);
  ASSERT_EQ(failed->size(), 1);
  const QString message = failed->front();
  EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder))) << message.toStdString();
  EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(root ? EPERM : EACCES))))
      << message.toStdString();
  store.reset();
  ASSERT_EQ(testsupport::RunCommand(unlock + folders).exitCode, 0);
  const TSessionContent content = TSessionStore::Load(folder);
  EXPECT_TRUE(content.Problems.isEmpty()) << content.Problems.join('|').toStdString();
  EXPECT_EQ(content.PoolPictures(), 1);
  ASSERT_EQ(content.AlivePages(), 1);
  EXPECT_EQ(content.Pages[0].Colour, QColor(Qt::yellow));
  EXPECT_EQ(content.Images.at(0).Bounds, project.Image(0).Bounds);
}

// A disk that fills up: a small file system mounted for the test (root only).
TEST_F(SessionStoreTest, AFullDiskIsReportedAndTheCompleteWorkRestores) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const auto mount = dir / "small";
  std::filesystem::create_directory(mount);
  const std::string target = testsupport::Quote(mount.string());
  if (testsupport::RunCommand("mount -t tmpfs -o size=160k tmpfs " + target).exitCode != 0) {
    GTEST_SKIP() << "this system refuses to mount a tmpfs here";
  }
  {
    TSessionStore store(Q(mount));
    store.Watch(project, options);
    const QStringList* failed = Failures(store);
    ASSERT_TRUE(store.Active());
    // Noise compresses badly, so each picture takes tens of kilobytes.
    for (int i = 0; i < 12 && failed->isEmpty(); ++i) {
      TBitmap noise(160, 160, 24);
      uint32_t state = 12345u + static_cast<uint32_t>(i);
      for (uint8_t& byte : noise.Pixels()) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
      }
      project.PlaceOnNewPage(project.AddPoolPicture(EncodeJpeg(noise, 95)));
    }
    ASSERT_EQ(failed->size(), 1);
    EXPECT_TRUE(failed->front().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << failed->front().toStdString();
    EXPECT_EQ(project.PoolCount(), project.PageCount());
    // The pictures written before the disk was full come back with their pages; a page whose
    // picture never reached the disk comes back empty, and the message says so.
    const TSessionContent content = TSessionStore::Load(store.Folder());
    EXPECT_GE(content.PoolPictures(), 1);
    EXPECT_LT(content.PoolPictures(), project.PoolCount());
    int shown = 0;
    for (const PlacedImageRecord& image : content.Images) {
      if (image.Alive) {
        EXPECT_FALSE(image.Picture.Empty());
      }
      shown += image.Alive ? 1 : 0;
    }
    EXPECT_EQ(shown, content.PoolPictures());
    if (content.AlivePages() > shown) {
      EXPECT_EQ(content.Problems,
                QStringList{"1 placed image(s) lost their picture and were left out."});
    }
    Project restored(options);
    restored.Restore(content);
    TPRRandom::Instance().Seed(1);
    const auto pdf = dir / "full.pdf";
    WritePdf(restored, Q(pdf), report, form, {});
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
  }
  EXPECT_EQ(testsupport::RunCommand("umount " + target).exitCode, 0);
}

}  // namespace
