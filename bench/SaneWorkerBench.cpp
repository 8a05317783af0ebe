// The cost of the process boundary of the SANE bridge: one colour page of a 300-dpi A4 scan's
// size from SANE's test device, read through the worker process (as the bridge reads it)
// against the same reads made with libsane in this process. Both read the frame in the
// worker's chunks, with its wait for the backend's threads before the last byte, and cancel
// after the page, as a frontend must.
//
// The test device's scan area ends at 200 mm, so the page is 200 x 200 mm at 375 dpi:
// 2953 x 2953 pixels, 26.2 MB, the bytes of an A4 page (2480 x 3508) at 300 dpi.
//
// Placement matters more than the boundary: the test backend hands each frame from its
// reader thread to sane_read through a pipe, and that handoff is 30-50 % slower when the two
// threads sit on different cores than on one. Where they land is up to the scheduler and
// differs from run to run, so each variant runs twice: "one_core:1" puts libsane's side (this
// thread and the backend's threads in process; the worker process and its threads through
// the worker) on one core and the rest (the bridge's copying) on another, the like-for-like
// comparison; "one_core:0" leaves placement to the scheduler, as the program does (the worker
// then keeps itself on the core it started on; PAPERLOOM_SANE_WORKER_ANY_CORE=1 lets it
// spread too).
//
//   build/bench/paperloom_sane_worker_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sane/sane.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/sane/BackendThreads.h"
#include "acquisition/sane/SaneWorkerClient.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDevice = "test:0";
constexpr std::chrono::milliseconds kFeederBound(1000);

// A SANE configuration of the test device alone, for the whole run.
class TTestDeviceConfig {
 public:
  TTestDeviceConfig() {
    std::string pattern = (fs::temp_directory_path() / "paperloom-sane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    std::ofstream(folder_ / "dll.conf") << "test\n";
    std::ofstream(folder_ / "test.conf")
        << "mode Color\ntest-picture \"Color pattern\"\nresolution 375\nbr_x 200\nbr_y 200\n";
    setenv("SANE_CONFIG_DIR", folder_.c_str(), 1);
    setenv("PAPERLOOM_SANE_WORKER", PAPERLOOM_SANE_WORKER, 1);
  }
  ~TTestDeviceConfig() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

 private:
  fs::path folder_;
};

const TTestDeviceConfig& Config() {
  static const TTestDeviceConfig config;
  return config;
}

// Pins the calling thread (and the threads and processes it starts later) to one core of
// those it may use, for one benchmark; restores the cores it had when it ends.
class TPlacement {
 public:
  explicit TPlacement(bool pinned) : pinned_(pinned) {
    CPU_ZERO(&allowed_);
    pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
    for (size_t cpu = 0; cpu < static_cast<size_t>(CPU_SETSIZE); ++cpu) {
      if (CPU_ISSET(cpu, &allowed_)) cores_.push_back(cpu);
    }
    if (cores_.empty()) pinned_ = false;
  }
  ~TPlacement() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
  }
  TPlacement(const TPlacement&) = delete;
  TPlacement& operator=(const TPlacement&) = delete;

  // The core for libsane's side, then (after the worker started there) another for this
  // thread.
  void PinToSaneCore() { Pin(0); }
  void PinToOtherCore() { Pin(cores_.size() > 1 ? 1 : 0); }

 private:
  void Pin(size_t index) {
    if (!pinned_) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cores_[index], &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  }

  bool pinned_;
  cpu_set_t allowed_;
  std::vector<size_t> cores_;
};

// Reads one frame in this process as the worker does; the bytes read.
size_t ReadFrameInProcess(SANE_Handle device, TBackendThreads& feeders, std::vector<uint8_t>& frame) {
  SANE_Parameters p{};
  if (sane_get_parameters(device, &p) != SANE_STATUS_GOOD) throw std::runtime_error("parameters");
  const size_t size = static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line);
  frame.clear();
  frame.reserve(size);
  std::vector<SANE_Byte> chunk(kFrameChunk);
  for (;;) {
    size_t wanted = chunk.size();
    if (feeders.Any() && frame.size() < size) {
      const size_t left = size - frame.size();
      if (left > 1) {
        wanted = std::min(wanted, left - 1);
      } else {
        feeders.AwaitEnd(kFeederBound);
      }
    }
    SANE_Int length = 0;
    const SANE_Status status =
        sane_read(device, chunk.data(), static_cast<SANE_Int>(wanted), &length);
    if (status == SANE_STATUS_EOF) return frame.size();
    if (status != SANE_STATUS_GOOD) throw std::runtime_error(sane_strstatus(status));
    frame.insert(frame.end(), chunk.begin(), chunk.begin() + length);
  }
}

void BM_PageInProcess(benchmark::State& state) {
  Config();
  TPlacement placement(state.range(0) != 0);
  placement.PinToSaneCore();
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) throw std::runtime_error("sane_init");
  SANE_Handle device = nullptr;
  if (sane_open(kDevice, &device) != SANE_STATUS_GOOD) throw std::runtime_error("sane_open");
  TBackendThreads feeders;
  std::vector<uint8_t> frame;
  size_t bytes = 0;
  for (auto _ : state) {
    if (feeders.Watch([&] { return sane_start(device); }) != SANE_STATUS_GOOD) {
      throw std::runtime_error("sane_start");
    }
    bytes = ReadFrameInProcess(device, feeders, frame);
    sane_cancel(device);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  sane_close(device);
  // sane_exit is left out: the test backend can hang in it (the worker takes that risk).
}

void BM_PageThroughWorker(benchmark::State& state) {
  Config();
  TPlacement placement(state.range(0) != 0);
  placement.PinToSaneCore();
  std::string problem;
  std::unique_ptr<TSaneWorkerClient> worker = TSaneWorkerClient::Launch(problem);
  if (worker == nullptr) throw std::runtime_error(problem);
  placement.PinToOtherCore();
  if (worker->Open(kDevice) != SANE_STATUS_GOOD) throw std::runtime_error("open");
  std::vector<uint8_t> frame;
  for (auto _ : state) {
    SANE_Parameters p{};
    if (worker->Start(p) != SANE_STATUS_GOOD) throw std::runtime_error("start");
    const size_t size = static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line);
    frame.clear();
    frame.reserve(size);
    std::optional<SANE_Status> status;
    do {
      status = worker->Read(frame, std::numeric_limits<size_t>::max());
    } while (status == SANE_STATUS_GOOD);
    if (status != SANE_STATUS_EOF) throw std::runtime_error("read");
    worker->Cancel();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["MB"] = static_cast<double>(frame.size()) / 1e6;
}

}  // namespace

// Both benchmarks, libsane's side on one core and left to the scheduler.
void Placed(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("one_core")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark->MinTime(3.0);
}

BENCHMARK(BM_PageThroughWorker)->Apply(Placed);
BENCHMARK(BM_PageInProcess)->Apply(Placed);
BENCHMARK_MAIN();
