// Speed of the Lanczos-3 resampler on a scanned A4 page (2480 × 3508 at 300 dpi) drawn into
// the default export page of 1200 × 1500, portable and AVX2 paths, one thread; and what
// JPEG DCT scaling before it costs in accuracy and saves in time.
//
// Run:   cmake --build <build> --target paperloom_resample_bench
//        <build>/bench/paperloom_resample_bench
// The decode benchmarks report psnr_db, the accuracy of each DCT-scaled path against the
// full-size decode followed by the same resampling, and lanczos_reduction, the shrink left
// to the resampler after DCT scaling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/RawJpeg.h"
#include "imaging/Resample.h"

namespace {

constexpr int kPageWidth = 2480, kPageHeight = 3508;

// Paper with a little noise and uneven lighting, lines of small dark glyph strokes, and a
// photograph-like block: the detail and flat areas a scanned page has.
TBitmap ScanLikePage(int format) {
  TBitmap page(kPageWidth, kPageHeight, format);
  const int bytes = format / 8;
  std::mt19937 random(1);
  std::uniform_int_distribution<int> noise(-4, 4);
  for (int y = 0; y < kPageHeight; ++y) {
    uint8_t* row = page.ScanLine(y);
    const bool textLine = y > 300 && y < 2200 && (y % 60) < 34;
    for (int x = 0; x < kPageWidth; ++x) {
      int value = 238 - (x + y) / 400 + noise(random);
      if (textLine && x > 250 && x < 2230 && ((x / 4) * 7 + (y / 3) * 5) % 11 < 3) {
        value = 30 + noise(random);
      }
      const bool photo = y > 2400 && y < 3300 && x > 400 && x < 2080;
      int red = value, green = value, blue = value;
      if (photo) {
        red = 128 + static_cast<int>(100 * std::sin(x / 37.0) * std::cos(y / 53.0));
        green = 90 + (x * 3 + y) % 120;
        blue = 60 + static_cast<int>(50 * std::sin((x + y) / 11.0));
      }
      uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
      p[0] = static_cast<uint8_t>(std::clamp(blue, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(green, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(red, 0, 255));
      if (bytes == 4) p[3] = 0;
    }
  }
  return page;
}

void ResamplePage(benchmark::State& state) {
  const auto path = state.range(0) ? TResamplePath::Avx2 : TResamplePath::Portable;
  if (path == TResamplePath::Avx2 && !ResampleAvx2Available()) {
    state.SkipWithError("no AVX2 on this processor or in this build");
    return;
  }
  const int format = static_cast<int>(state.range(1));
  const TBitmap page = ScanLikePage(format);
  TBitmap target(1200, 1500, format);
  for (auto _ : state) {
    ResampleInto(page, target, 0, 0, 1200, 1500, path);
    benchmark::DoNotOptimize(target.Pixels().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ResamplePage)
    ->ArgNames({"avx2", "bits"})
    ->ArgsProduct({{0, 1}, {24, 32}})
    ->Unit(benchmark::kMillisecond);

// ---- JPEG DCT scaling -------------------------------------------------------------------

const std::vector<uint8_t>& PageJpeg() {
  static const std::vector<uint8_t> jpeg = rawjpeg::Encode(ScanLikePage(24), 90);
  return jpeg;
}

TBitmap DecodeAndResample(int denominator, int width, int height) {
  TBitmap decoded, target(width, height, 24);
  rawjpeg::Decode(PageJpeg(), denominator, decoded);
  ResampleInto(decoded, target, 0, 0, width, height);
  return target;
}

double Psnr(const TBitmap& a, const TBitmap& b) {
  double squares = 0;
  size_t count = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (size_t i = 0; i < static_cast<size_t>(a.Width()) * 3; ++i) {
      const double e = static_cast<double>(a.ScanLine(y)[i]) - b.ScanLine(y)[i];
      squares += e * e;
      ++count;
    }
  }
  return squares == 0 ? INFINITY
                      : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squares);
}

// Decode at 1/denominator, then resample to width × height; the timed loop covers both.
void DecodeScaledThenResample(benchmark::State& state) {
  const int denominator = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  const TBitmap fullPath = DecodeAndResample(1, width, height);
  const TBitmap scaledPath = DecodeAndResample(denominator, width, height);
  TBitmap decoded, target(width, height, 24);
  for (auto _ : state) {
    rawjpeg::Decode(PageJpeg(), denominator, decoded);
    ResampleInto(decoded, target, 0, 0, width, height);
    benchmark::DoNotOptimize(target.Pixels().data());
  }
  state.counters["psnr_db"] = Psnr(scaledPath, fullPath);
  state.counters["lanczos_reduction"] = std::min(static_cast<double>(decoded.Width()) / width,
                                                 static_cast<double>(decoded.Height()) / height);
}
BENCHMARK(DecodeScaledThenResample)
    ->ArgNames({"denom", "width", "height"})
    ->ArgsProduct({{1, 2, 4}, {1200}, {1500}})
    ->ArgsProduct({{1, 2, 4, 8}, {300}, {375}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
