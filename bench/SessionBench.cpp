// What keeping a session costs: one change of a 200-page project (its journal record appended
// and flushed, and the share of the snapshots the journal is compacted into now and then), and
// reading back and rebuilding such a project after a crash. The pictures are 200 A4 scans at
// 300 dpi (bench/BenchInput); the folder's size is given as a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "bench/BenchInput.h"
#include "editor/Options.h"
#include "editor/Project.h"
#include "editor/SessionStore.h"

namespace {

constexpr int kPages = 200;

// A kept project of 200 scans, each on its own page with a label.
struct TKeptProject {
  QTemporaryDir root;
  TOptions options;
  Project project{options};
  std::unique_ptr<TSessionStore> store;

  TKeptProject() {
    store = std::make_unique<TSessionStore>(root.path());
    store->Watch(project, options);
    const std::vector<uint8_t>& scan = benchinput::ScanJpeg();
    for (int i = 0; i < kPages; ++i) {
      TJPEGImage jpeg;
      jpeg.Width = benchinput::kScanWidth;
      jpeg.Height = benchinput::kScanHeight;
      jpeg.Data = scan;
      project.PlaceOnNewPage(project.AddPoolPicture(std::move(jpeg)));
      project.AddTextLabel(project.CurrentPage(), QStringLiteral("Sheet %1").arg(i), "20", "20",
                           TFont());
    }
    // Half a gigabyte of pictures was just written: until the disk has taken it all, every
    // flush waits behind it (about 4 ms instead of 0.2 ms on a virtual disk), which would be
    // measured as the cost of a change.
    ::sync();
  }

  qint64 FolderBytes() const {
    qint64 bytes = 0;
    QDirIterator it(store->Folder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes += it.nextFileInfo().size();
    return bytes;
  }
};

TKeptProject& Kept() {
  static TKeptProject kept;
  return kept;
}

// One user change (an image moved by a pixel) and the snapshot it causes.
void KeepOneChange(benchmark::State& state) {
  TKeptProject& kept = Kept();
  int image = 0;
  for (auto _ : state) {
    kept.project.MoveImage(image, (image % 2) * 2 - 1, 0);
    image = (image + 1) % kPages;
  }
  state.counters["snapshot_bytes"] = static_cast<double>(kept.store->Snapshot(false, "running").size());
  state.counters["journal_bytes"] = static_cast<double>(kept.store->JournalBytes());
  state.counters["folder_MB"] = static_cast<double>(kept.FolderBytes()) / 1e6;
  if (!kept.store->Error().isEmpty()) state.SkipWithError(kept.store->Error().toStdString().c_str());
}
BENCHMARK(KeepOneChange)->Unit(benchmark::kMillisecond);

// The snapshot text alone, without touching the disk (written when the journal is compacted).
void SnapshotText(benchmark::State& state) {
  TKeptProject& kept = Kept();
  for (auto _ : state) benchmark::DoNotOptimize(kept.store->Snapshot(false, "running"));
}
BENCHMARK(SnapshotText)->Unit(benchmark::kMillisecond);

// After a crash: the session read back (every picture checked) and the project rebuilt.
void RestoreProject(benchmark::State& state) {
  TKeptProject& kept = Kept();
  for (auto _ : state) {
    const TSessionContent content = TSessionStore::Load(kept.store->Folder());
    TOptions options = content.Options;
    Project restored(options);
    restored.Restore(content);
    if (restored.PageCount() != kPages || !content.Problems.isEmpty()) {
      state.SkipWithError("the session did not restore whole");
    }
  }
}
BENCHMARK(RestoreProject)->Unit(benchmark::kMillisecond);

// The window's thread while a 200-sheet scan series is kept: a sheet arrives every 50 ms (a
// fast feeder), enters the pool (its picture written and flushed) and is placed on a new
// page, as the scan flow does; a 1 ms timer on the same thread notes how long it waited.
// The largest and the 99th-percentile wait are what a user would feel; the time a sheet
// took on the thread is given beside them. Argument 0 runs the same series without a
// session, for comparison.
void ScanSeriesResponsiveness(benchmark::State& state) {
  constexpr int kSheets = 200;
  const bool kept = state.range(0) != 0;
  for (auto _ : state) {
    QTemporaryDir root;
    TOptions options;
    Project project(options);
    TSessionStore store(root.path());
    if (kept) store.Watch(project, options);
    const std::vector<uint8_t>& scan = benchinput::ScanJpeg();
    std::vector<double> gaps;
    std::vector<double> sheetCosts;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      gaps.push_back(static_cast<double>(now - last) / 1e6);
      last = now;
    });
    QEventLoop loop;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    int sheets = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
      const qint64 begin = clock.nsecsElapsed();
      TJPEGImage jpeg;
      jpeg.Width = benchinput::kScanWidth;
      jpeg.Height = benchinput::kScanHeight;
      jpeg.Data = scan;
      project.PlaceOnNewPage(project.AddPoolPicture(std::move(jpeg)));
      sheetCosts.push_back(static_cast<double>(clock.nsecsElapsed() - begin) / 1e6);
      if (++sheets == kSheets) loop.quit();
    });
    tick.start(1);
    feeder.start(50);
    loop.exec();
    tick.stop();
    feeder.stop();
    if (!store.Error().isEmpty()) state.SkipWithError(store.Error().toStdString().c_str());
    std::sort(gaps.begin(), gaps.end());
    std::sort(sheetCosts.begin(), sheetCosts.end());
    const auto percentile = [](const std::vector<double>& sorted, double p) {
      return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * static_cast<double>(sorted.size() - 1))];
    };
    state.counters["gap_max_ms"] = gaps.empty() ? 0.0 : gaps.back();
    state.counters["gap_p99_ms"] = percentile(gaps, 0.99);
    state.counters["gap_median_ms"] = percentile(gaps, 0.5);
    state.counters["sheet_median_ms"] = percentile(sheetCosts, 0.5);
    state.counters["sheet_max_ms"] = sheetCosts.empty() ? 0.0 : sheetCosts.back();
  }
}
BENCHMARK(ScanSeriesResponsiveness)
    ->ArgName("kept")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
