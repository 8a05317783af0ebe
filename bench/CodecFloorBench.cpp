// The codec floor of one page: the JPEG work the import and the export cannot avoid, timed
// alone with plain libjpeg-turbo calls (no Paperloom code in the loop):
//   decode the 2480 × 3508 scan, encode it as the pool JPEG (quality 80), decode the pool
//   JPEG again for the export, encode the 1200 × 1500 page (quality 80).
// bench/compare.sh divides paperloom-cli's time per page by CodecFloorPerPage.
//
// Run:   <build>/bench/paperloom_codec_floor_bench [--benchmark_filter=...]
//        PAPERLOOM_BENCH_SCAN=page.jpg <build>/bench/paperloom_codec_floor_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchInput.h"
#include "bench/RawJpeg.h"

namespace {

using benchinput::kQuality;

void Decode(const std::vector<uint8_t>& jpeg, TBitmap& out) {
  rawjpeg::Decode(jpeg, 1, out);
}

std::vector<uint8_t> Encode(const TBitmap& bitmap) {
  return rawjpeg::Encode(bitmap, kQuality);
}

const TBitmap& Scan() {
  static const TBitmap scan = [] {
    TBitmap bitmap;
    Decode(benchinput::ScanJpeg(), bitmap);
    return bitmap;
  }();
  return scan;
}

const std::vector<uint8_t>& PoolJpeg() {
  static const std::vector<uint8_t> pool = Encode(Scan());
  return pool;
}

// The export's page, 32 bits as the export renders it.
const TBitmap& Page() {
  return benchinput::PageBitmap();
}

void DecodeScan(benchmark::State& state) {
  TBitmap out;
  for (auto _ : state) {
    Decode(benchinput::ScanJpeg(), out);
    benchmark::DoNotOptimize(out.Pixels().data());
  }
}
BENCHMARK(DecodeScan)->Unit(benchmark::kMillisecond);

void EncodePool(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Scan()));
  state.counters["pool_kB"] = static_cast<double>(PoolJpeg().size()) / 1024;
}
BENCHMARK(EncodePool)->Unit(benchmark::kMillisecond);

void DecodePool(benchmark::State& state) {
  TBitmap out;
  for (auto _ : state) {
    Decode(PoolJpeg(), out);
    benchmark::DoNotOptimize(out.Pixels().data());
  }
}
BENCHMARK(DecodePool)->Unit(benchmark::kMillisecond);

void EncodePage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Page()));
}
BENCHMARK(EncodePage)->Unit(benchmark::kMillisecond);

// All four, one after the other, as one page needs them.
void CodecFloorPerPage(benchmark::State& state) {
  TBitmap scan, pool;
  Page();
  for (auto _ : state) {
    Decode(benchinput::ScanJpeg(), scan);
    const std::vector<uint8_t> poolJpeg = Encode(scan);
    Decode(poolJpeg, pool);
    benchmark::DoNotOptimize(Encode(Page()));
  }
  state.counters["pool_kB"] = static_cast<double>(PoolJpeg().size()) / 1024;
}
BENCHMARK(CodecFloorPerPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
