// The cost of the process boundary of the SANE bridge: one colour page of a 300-dpi A4 scan's
// size from SANE's test device, read through the worker process (as the bridge reads it)
// against the same reads made with libsane in this process. Both read the frame in the
// worker's chunks, with its wait for the backend's threads before the last byte, and cancel
// after the page, as a frontend must.
//
// The test device's scan area ends at 200 mm, so the page is 200 x 200 mm at 375 dpi:
// 2953 x 2953 pixels, 26.2 MB, the bytes of an A4 page (2480 x 3508) at 300 dpi.
//
//   build/bench/paperloom_sane_worker_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sane/sane.h>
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
  std::string problem;
  std::unique_ptr<TSaneWorkerClient> worker = TSaneWorkerClient::Launch(problem);
  if (worker == nullptr) throw std::runtime_error(problem);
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

BENCHMARK(BM_PageThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PageInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_MAIN();
