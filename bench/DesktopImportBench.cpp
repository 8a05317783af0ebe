// The desktop program importing and exporting a long document, as a user runs it: the real
// windows (on the display QT_QPA_PLATFORM names), a session kept on disk, the files chosen in
// the load dialog. Prints the import time, the longest gap between the ticks of a 10 ms timer
// on the window's thread and between paints of the main window while the import runs (the
// window paints only what changes, so that gap is reported only), and the resident memory
// after the import and after the export; exits 1 when a target is missed: the import under
// 8 s, no timer gap of 100 ms or more, under 500 MiB resident.
//
//   paperloom_desktop_import_bench CORPUS-FOLDER [PAGES]     (default 200 pages)
// The corpus's page*.jpg files (bench/corpus.sh) are repeated up to PAGES files.
// PAPERLOOM_BENCH_NO_SESSION=1 runs without the session kept on disk, to tell its share.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "editor/ProgramFolder.h"
#include "editor/Project.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/ProgramWindows.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

double ResidentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  }
  return 0;
}

// The longest time between two calls of Note() since Start(), and when it ended.
class TGaps {
 public:
  void Start() {
    clock_.start();
    since_.start();
    longest_ = 0;
  }
  void Note() {
    const qint64 gap = clock_.restart();
    if (gap <= longest_) return;
    longest_ = gap;
    endedAt_ = since_.elapsed();
  }
  qint64 Longest() const { return longest_; }
  // When the longest gap ended, in ms since Start().
  qint64 EndedAt() const { return endedAt_; }

 private:
  QElapsedTimer clock_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
  qint64 endedAt_ = 0;
};

// Notes every paint of a widget of `window`.
class TPaintWatch : public QObject {
 public:
  TPaintWatch(TGaps& gaps, const QWidget* window) : gaps_(gaps), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() == window_) gaps_.Note();
    return false;
  }

 private:
  TGaps& gaps_;
  const QWidget* window_;
};

bool Check(const char* what, double value, double limit) {
  const bool met = value < limit;
  std::printf("  %-5s %s: %.1f, target < %.0f\n", met ? "ok" : "MISS", what, value, limit);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Paperloom");
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER [PAGES]\n", argv[0]);
    return 2;
  }
  const QStringList pages = QDir(argv[1]).entryList({"page*.jpg"}, QDir::Files, QDir::Name);
  const int count = argc > 2 ? std::atoi(argv[2]) : 200;
  if (pages.isEmpty() || count < 1) {
    std::fprintf(stderr, "no page*.jpg in %s\n", argv[1]);
    return 2;
  }
  QStringList files;
  for (int i = 0; i < count; ++i) files << QDir(argv[1]).filePath(pages[i % pages.size()]);

  QTemporaryDir temporary;
  const std::filesystem::path folder = temporary.path().toStdString();
  std::filesystem::copy(PAPERLOOM_LANGUAGES_DIR, folder / "Languages");
  SetProgramFolder(temporary.path() + "/");
  TScriptedDialogs dialogs;
  ProgramWindows program(&dialogs);
  const bool session = qEnvironmentVariableIntValue("PAPERLOOM_BENCH_NO_SESSION") == 0;
  if (session) program.KeepSessionsIn(QString::fromStdString((folder / "sessions").string()));
  program.CreateWindows();
  program.ShowMainWindow();
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  const double before = ResidentMiB();

  TGaps ticks;
  TGaps paints;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ticks.Note(); });
  TPaintWatch watch(paints, program.Main());
  app.installEventFilter(&watch);

  dialogs.OpenAnswers.push_back(files);
  QElapsedTimer importing;
  importing.start();
  ticks.Start();
  paints.Start();
  timer.start();
  program.Main()->ProgramCommands().ImportImageFiles();
  while (program.RunningImport() != nullptr) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  const double importSeconds = static_cast<double>(importing.elapsed()) / 1000;
  timer.stop();
  app.removeEventFilter(&watch);
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  const double imported = ResidentMiB();
  const int poolCount = program.TheProject().PoolCount();

  dialogs.SaveAnswers.push_back(QString::fromStdString((folder / "out.pdf").string()));
  QElapsedTimer exporting;
  exporting.start();
  program.Main()->ProgramCommands().ExportPdf();
  const double exportSeconds = static_cast<double>(exporting.elapsed()) / 1000;
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  const double exported = ResidentMiB();

  std::printf("desktop program, %d files (%s), %d pool pictures, platform %s, %s\n", count,
              argv[1], poolCount, qPrintable(QGuiApplication::platformName()),
              session ? "session kept on disk" : "no session");
  std::printf("  import: %.2f s; longest gap: timer %lld ms (ending %.2f s into the import), "
              "main-window paints %lld ms (ending %.2f s into it)\n",
              importSeconds, static_cast<long long>(ticks.Longest()),
              static_cast<double>(ticks.EndedAt()) / 1000, static_cast<long long>(paints.Longest()),
              static_cast<double>(paints.EndedAt()) / 1000);
  std::printf("  export: %.2f s (%lld bytes)\n", exportSeconds,
              static_cast<long long>(std::filesystem::file_size(folder / "out.pdf")));
  std::printf("  resident: %.1f MiB at start, %.1f MiB after the import, %.1f MiB after the export\n",
              before, imported, exported);
  for (const auto& error : dialogs.Texts(TScriptedDialogs::TKind::Error)) {
    std::printf("  error shown: %s\n", qPrintable(error));
  }
  std::printf("targets:\n");
  bool met = poolCount == count;
  if (!met) std::printf("  MISS  %d of %d files imported\n", poolCount, count);
  met = Check("import time (s)", importSeconds, 8) && met;
  met = Check("longest timer gap (ms)", static_cast<double>(ticks.Longest()), 100) && met;
  met = Check("resident after the import (MiB)", imported, 500) && met;
  met = Check("resident after the export (MiB)", exported, 500) && met;
  return met ? 0 : 1;
}
