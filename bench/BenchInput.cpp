/*
 * Builds the benchmarks' input on first use and keeps it: JPEG bytes, read from a file or drawn
 * and encoded, and a page bitmap decoded from those bytes and resampled.
 */
#include "bench/BenchInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"

namespace benchinput {
namespace {

TBitmap ScanLikeBitmap() {
  TBitmap page(kScanWidth, kScanHeight, 24);
  // The fixed seed repeats the same noise in each run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-5, 5);
  for (int y = 0; y < kScanHeight; ++y) {
    uint8_t* row = page.ScanLine(y);
    const bool textLine = y > 300 && y < 3300 && (y % 50) < 22;
    for (int x = 0; x < kScanWidth; ++x) {
      int grey = 240 + noise(random);
      // At y = 301, x = 250 gives (350 + 75) % 9 = 2, ink; x = 245 gives 418 % 9 = 4, paper.
      if (textLine && x > 240 && x < 2240 && ((x / 5) * 7 + y / 4) % 9 < 4) grey = 32;
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      const bool photo = y > 2600 && y < 3300 && x > 1400 && x < 2240;
      // The photograph replaces strokes under it; the sine keeps this byte within 40 to 160.
      p[0] = static_cast<uint8_t>(photo ? 100 + 60 * std::sin(x / 23.0) : grey - 6);
      p[1] = static_cast<uint8_t>(photo ? 120 + 50 * std::cos(y / 31.0) : grey - 3);
      p[2] = static_cast<uint8_t>(std::clamp(photo ? 140 + (x + y) % 90 : grey, 0, 255));
    }
  }
  return page;
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

const std::vector<uint8_t>& ScanJpeg() {
  // If reading or encoding throws, the static stays unset and the next call tries again.
  static const std::vector<uint8_t> jpeg = [] {
    if (const char* path = std::getenv("PAPERLOOM_BENCH_SCAN")) return ReadFile(path);
    return EncodeJpeg(ScanLikeBitmap(), 92).Data;
  }();
  return jpeg;
}

const TBitmap& PageBitmap() {
  static const TBitmap page = [] {
    // The full-size scan is freed when the lambda returns; only the page stays.
    const TBitmap scan = DecodeJpeg(ScanJpeg().data(), ScanJpeg().size());
    TBitmap target(kPageWidth, kPageHeight, 32);
    ResampleInto(scan, target, 0, 0, kPageWidth, kPageHeight);
    return target;
  }();
  return page;
}

}  // namespace benchinput
