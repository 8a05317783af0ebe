// The import on worker threads against the serial import: same pool, pages, bytes and
// messages, however the files' reading times differ; cancelling keeps what was added; the
// event loop runs throughout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <random>

#include "editor/ImageImport.h"
#include "editor/ImportRun.h"
#include "editor/Project.h"
#include "editor/SessionStore.h"
#include "imaging/JpegCodec.h"
#include "imaging/TempJpeg.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

using editortest::Q;
using testsupport::ReadFile;
using testsupport::TempDir;

// A JPEG of noise, slow to decode and encode in proportion to its size.
void WriteNoiseJpeg(const std::filesystem::path& path, int width, int height, unsigned seed) {
  TBitmap bitmap(width, height, 24);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width * 3; ++x) row[x] = static_cast<uint8_t>(random() & 0xFF);
  }
  WriteJpegFile(EncodeJpeg(bitmap, 90), path.string());
}

// One project with its own folder for "temp.jpg".
struct TSide {
  TempDir dir;
  TOptions options;
  Project project{options};
  TScriptedDialogs dialogs;
  QString Folder() const { return Q(dir.Path()) + "/"; }
};

// Everything the two imports must agree on, as text, so that a difference shows where.
std::string Described(const Project& project) {
  std::string text;
  for (int e = 0; e < project.PoolCount(); ++e) {
    const TJPEGImage* jpeg = project.Pool(e).Picture.Source().Jpeg();
    text += "pool " + std::to_string(e) + ": " + std::to_string(jpeg->Width) + "x" +
            std::to_string(jpeg->Height) + " q" + std::to_string(jpeg->Quality) + " " +
            std::to_string(std::hash<std::string>()(
                std::string(jpeg->Data.begin(), jpeg->Data.end()))) +
            "\n";
  }
  for (int p = 0; p < project.PageCount(); ++p) {
    const QSize size = project.Page(p).Surface;
    text += "page " + std::to_string(p) + ": " + std::to_string(size.width()) + "x" +
            std::to_string(size.height()) + "\n";
  }
  for (int i = 0; i < project.ImageCount(); ++i) {
    const QRect b = project.Image(i).Bounds;
    text += "image " + std::to_string(i) + " on " + std::to_string(project.Image(i).Page) + ": " +
            std::to_string(b.x()) + "," + std::to_string(b.y()) + " " +
            std::to_string(b.width()) + "x" + std::to_string(b.height()) + "\n";
  }
  text += "current " + std::to_string(project.CurrentPage()) + "/" +
          std::to_string(project.CurrentImage()) + "\n";
  return text;
}

class ImportRunTest : public testing::Test {
 protected:
  QString File(const std::string& name) const { return Q(files.Path() / name); }

  // Starts the run and runs the event loop until it ends; `during` runs after every file.
  void RunToEnd(TImportRun& run, const std::function<void(int done)>& during = {}) {
    QEventLoop loop;
    QObject::connect(&run, &TImportRun::Ended, &loop, &QEventLoop::quit);
    if (during) QObject::connect(&run, &TImportRun::Progress, &loop, [&](int d, int) { during(d); });
    QTimer::singleShot(120000, &loop, [&loop] {
      ADD_FAILURE() << "the import did not end";
      loop.quit();
    });
    run.Start();
    if (run.Running()) loop.exec();
    EXPECT_FALSE(run.Running());
  }

  // The files of the order test: slow ones first, quick ones after, a two-page TIFF between.
  QStringList MixedFiles() {
    WriteNoiseJpeg(files / "slow1.jpg", 1800, 2400, 1);
    editortest::WriteSolidBmp(files / "quick1.bmp", 30, 40, Qt::red);
    WriteNoiseJpeg(files / "slow2.jpg", 1200, 900, 2);
    editortest::WriteTiff(files / "two.tif", {{50, 60, Qt::green}, {70, 20, Qt::blue}});
    editortest::WriteSolidJpeg(files / "quick2.jpg", 20, 20, Qt::yellow);
    WriteNoiseJpeg(files / "slow3.jpg", 900, 1300, 3);
    editortest::WriteSolidBmp(files / "quick3.bmp", 16, 16, Qt::cyan);
    return {File("slow1.jpg"), File("quick1.bmp"), File("slow2.jpg"), File("two.tif"),
            File("quick2.jpg"), File("slow3.jpg"), File("quick3.bmp")};
  }

  TempDir files;
  TSide serial;
  TSide threaded;
};

TEST_F(ImportRunTest, FilesOfDifferentReadingTimesComeOutAsTheSerialImport) {
  const QStringList chosen = MixedFiles();
  for (const bool proMode : {false, true}) {
    SCOPED_TRACE(proMode ? "Pro-Mode" : "new pages");
    serial.project.ClearProject();
    threaded.project.ClearProject();
    ImportImageFileList(serial.project, chosen, serial.Folder(), proMode, serial.dialogs);
    const int stepsBefore = threaded.project.UndoStack().count();
    TImportRun run(threaded.project, threaded.dialogs, chosen, threaded.Folder(), {proMode, -1},
                   4);
    std::vector<int> progress;
    RunToEnd(run, [&](int done) { progress.push_back(done); });

    EXPECT_EQ(Described(threaded.project), Described(serial.project));
    EXPECT_EQ(ReadFile(threaded.dir / "temp.jpg"), ReadFile(serial.dir / "temp.jpg"));
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(run.FilesDone(), 7);
    EXPECT_TRUE(threaded.dialogs.Calls.empty());
    // One undo step, named as the serial import's, takes the pages away; the pool stays.
    if (!proMode) {
      ASSERT_EQ(threaded.project.UndoStack().count(), stepsBefore + 1);
      EXPECT_EQ(threaded.project.UndoStack().undoText(), serial.project.UndoStack().undoText());
      const int pool = threaded.project.PoolCount();
      threaded.project.Undo();
      EXPECT_EQ(threaded.project.ImageCount(), 0);
      EXPECT_EQ(threaded.project.PoolCount(), pool);
      threaded.project.Redo();
      serial.project.Undo();
      serial.project.Redo();
      EXPECT_EQ(Described(threaded.project), Described(serial.project));
    }
  }
}

TEST_F(ImportRunTest, PicturesPlacedOnAPageComeOutAsTheSerialImport) {
  const QStringList chosen = MixedFiles();
  for (TSide* side : {&serial, &threaded}) {
    side->project.CreatePage();
    side->project.CreatePage();
  }
  ImportImageFilesOnPage(serial.project, chosen, serial.Folder(), 0, serial.dialogs);
  TImportRun run(threaded.project, threaded.dialogs, chosen, threaded.Folder(), {false, 0}, 3);
  RunToEnd(run);
  EXPECT_EQ(Described(threaded.project), Described(serial.project));
  EXPECT_EQ(threaded.project.Image(0).Page, 0);
}

// The third of five files is damaged: the first two stay, the error is the serial one, the
// last two are not added although they were read; a TIFF page left out before is told first.
TEST_F(ImportRunTest, ABadFileInTheMiddleIsReportedAndTheFilesBeforeItStay) {
  editortest::WriteTiff(files / "mixed.tif", {{40, 40, Qt::red}, {8, 8, Qt::gray, true}});
  WriteNoiseJpeg(files / "slow.jpg", 1500, 1500, 4);
  editortest::WriteTruncatedJpeg(files / "cut.jpg", 64, 64);
  editortest::WriteSolidBmp(files / "after1.bmp", 20, 20, Qt::blue);
  editortest::WriteSolidJpeg(files / "after2.jpg", 30, 30, Qt::green);
  const QStringList chosen{File("mixed.tif"), File("slow.jpg"), File("cut.jpg"),
                           File("after1.bmp"), File("after2.jpg")};
  QString serialError;
  try {
    ImportImageFileList(serial.project, chosen, serial.Folder(), false, serial.dialogs);
  } catch (const Exception& error) {
    serialError = QString::fromStdString(error.what());
  }
  ASSERT_FALSE(serialError.isEmpty());

  TImportRun run(threaded.project, threaded.dialogs, chosen, threaded.Folder(), {false, -1}, 4);
  RunToEnd(run);

  EXPECT_EQ(Described(threaded.project), Described(serial.project));
  EXPECT_EQ(threaded.project.PoolCount(), 2);
  EXPECT_EQ(ReadFile(threaded.dir / "temp.jpg"), ReadFile(serial.dir / "temp.jpg"));
  EXPECT_EQ(threaded.dialogs.Texts(TScriptedDialogs::TKind::Error), QStringList{serialError});
  EXPECT_EQ(threaded.dialogs.Texts(TScriptedDialogs::TKind::Message),
            serial.dialogs.Texts(TScriptedDialogs::TKind::Message));
  ASSERT_EQ(threaded.dialogs.Calls.size(), 2u);
  EXPECT_EQ(threaded.dialogs.Calls[0].Kind, TScriptedDialogs::TKind::Message);
  EXPECT_TRUE(serialError.contains("cut.jpg")) << serialError.toStdString();
}

// Options that fail at once fail as in the serial import, with its message.
TEST_F(ImportRunTest, ABadCompressionOrPageSizeFailsAsTheSerialImport) {
  editortest::WriteSolidBmp(files / "a.bmp", 20, 20, Qt::blue);
  struct TCase {
    QString Compression;
    QString Width;
  };
  for (const TCase& c : {TCase{"abc", "1200"}, TCase{"80", "wide"}}) {
    SCOPED_TRACE(c.Compression.toStdString() + " " + c.Width.toStdString());
    TSide one;
    TSide two;
    for (TSide* side : {&one, &two}) {
      side->options.Compression = c.Compression;
      side->options.PageWidth = c.Width;
    }
    EXPECT_THROW(ImportImageFileList(one.project, {File("a.bmp")}, one.Folder(), false,
                                     one.dialogs),
                 Exception);
    TImportRun run(two.project, two.dialogs, {File("a.bmp")}, two.Folder(), {false, -1});
    RunToEnd(run);
    EXPECT_EQ(two.project.PoolCount(), 0);
    ASSERT_EQ(two.dialogs.Texts(TScriptedDialogs::TKind::Error).size(), 1);
    EXPECT_FALSE(two.dialogs.Texts(TScriptedDialogs::TKind::Error).front().isEmpty());
  }
}

// Cancelled after the second file: the two stay as the serial import made them, nothing is
// added later, and the step undoes as one.
TEST_F(ImportRunTest, CancellingKeepsWhatIsAlreadyImported) {
  QStringList chosen;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "page" + std::to_string(i) + ".jpg";
    WriteNoiseJpeg(files / name, 600 + 40 * i, 800, static_cast<unsigned>(10 + i));
    chosen << File(name);
  }
  ImportImageFileList(serial.project, chosen.mid(0, 2), serial.Folder(), false, serial.dialogs);
  TImportRun run(threaded.project, threaded.dialogs, chosen, threaded.Folder(), {false, -1}, 2);
  RunToEnd(run, [&](int done) {
    if (done == 2) run.Cancel();
  });
  EXPECT_TRUE(run.Cancelled());
  EXPECT_EQ(run.FilesDone(), 2);
  // The workers still reading add nothing once they are done.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Described(threaded.project), Described(serial.project));
  EXPECT_TRUE(threaded.dialogs.Calls.empty());
  ASSERT_EQ(threaded.project.UndoStack().count(), 1);
  threaded.project.Undo();
  EXPECT_EQ(threaded.project.PageCount(), 0);
}

// A session kept on disk follows the import as it adds its files: restored, it holds every
// page and every pool picture with the same bytes.
TEST_F(ImportRunTest, TheSessionKeepsWhatTheImportAdded) {
  const QStringList chosen = MixedFiles();
  TempDir sessions;
  TSessionStore store(Q(sessions.Path()));
  ASSERT_TRUE(store.Active()) << store.Error().toStdString();
  store.Watch(threaded.project, threaded.options);
  TImportRun run(threaded.project, threaded.dialogs, chosen, threaded.Folder(), {false, -1}, 4);
  RunToEnd(run);
  ASSERT_TRUE(store.Error().isEmpty()) << store.Error().toStdString();
  const TSessionContent kept = TSessionStore::Load(store.Folder());
  EXPECT_TRUE(kept.Problems.isEmpty()) << kept.Problems.join(" ").toStdString();
  EXPECT_EQ(kept.AlivePages(), 8);
  ASSERT_EQ(kept.Pool.size(), 8u);
  for (int e = 0; e < 8; ++e) {
    EXPECT_EQ(kept.Pool[static_cast<size_t>(e)].Picture.Source().Jpeg()->Data,
              threaded.project.Pool(e).Picture.Source().Jpeg()->Data);
  }
  store.CloseNormally();
}

// With the session's pictures written by the readers, the store takes each file as it is,
// and a session whose program is killed right after the import restores all of it.
TEST_F(ImportRunTest, TheReadersWriteTheSessionsPicturesAhead) {
  const QStringList chosen = MixedFiles();
  TempDir sessions;
  auto store = std::make_unique<TSessionStore>(Q(sessions.Path()));
  ASSERT_TRUE(store->Active()) << store->Error().toStdString();
  store->Watch(threaded.project, threaded.options);
  auto run = std::make_unique<TImportRun>(threaded.project, threaded.dialogs, chosen,
                                          threaded.Folder(), TImportPlace{false, -1}, 4);
  run->WritePicturesAheadTo(*store);
  RunToEnd(*run);
  run.reset();
  ASSERT_TRUE(store->Error().isEmpty()) << store->Error().toStdString();
  EXPECT_EQ(store->PicturesTakenAhead(), 8);
  const QString folder = store->Folder();
  QStringList expected;
  for (int id = 0; id < 8; ++id) expected << QString("%1.jpg").arg(id);
  expected.sort();
  EXPECT_EQ(QDir(folder + "pictures").entryList(QDir::Files, QDir::Name), expected);
  store.reset();  // killed: nothing marked, nothing deleted

  const std::vector<TStaleSession> stale = TSessionStore::FindStale(Q(sessions.Path()));
  ASSERT_EQ(stale.size(), 1u);
  const TSessionContent& kept = stale.front().Content;
  EXPECT_TRUE(kept.Problems.isEmpty()) << kept.Problems.join(" ").toStdString();
  TOptions restoredOptions = kept.Options;
  Project restored(restoredOptions);
  restored.Restore(kept);
  EXPECT_EQ(Described(restored), Described(threaded.project));
}

// The thread that adds the files goes on running its events meanwhile: a timer on it keeps
// ticking between the files. The longest gap is reported; bench/ times it on real scans.
TEST_F(ImportRunTest, TheEventLoopRunsWhileFilesAreRead) {
  QStringList chosen;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "scan" + std::to_string(i) + ".jpg";
    WriteNoiseJpeg(files / name, 1240, 1754, static_cast<unsigned>(100 + i));
    chosen << File(name);
  }
  TImportRun run(threaded.project, threaded.dialogs, chosen, threaded.Folder(), {false, -1});
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  int ticks = 0;
  int ticksBetweenFiles = 0;
  int lastDone = -1;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
    ++ticks;
  });
  sinceTick.start();
  timer.start();
  RunToEnd(run, [&](int done) {
    if (done > 0 && done < run.FileCount() && ticks > 0 && done != lastDone) ++ticksBetweenFiles;
    lastDone = done;
    ticks = 0;
  });
  timer.stop();
  EXPECT_EQ(threaded.project.PoolCount(), 16);
  EXPECT_GT(ticksBetweenFiles, 0);
  std::printf("[ info ] longest gap between timer ticks during the import: %lld ms\n",
              static_cast<long long>(longestGap));
}

}  // namespace
