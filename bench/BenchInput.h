#pragma once
// The input of the pipeline benchmarks: one scanned A4 page at 300 dpi (2480 × 3508) as the
// JPEG file a scanner leaves. PAPERLOOM_BENCH_SCAN names such a file (bench/compare.sh passes
// a page of its corpus, so that all timings of one run see the same data); without it a
// scan-like page is made here: paper with noise, lines of dark strokes, a photograph block,
// encoded at quality 92.
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"

namespace benchinput {

constexpr int kScanWidth = 2480, kScanHeight = 3508;
constexpr int kPageWidth = 1200, kPageHeight = 1500;  // the export's default page
constexpr int kQuality = 80;                          // the default compression

// The scan's JPEG file; made or read once per program.
const std::vector<uint8_t>& ScanJpeg();

// A page bitmap of the export's default size with the scan's kind of content (32 bits, as the
// export renders it).
const TBitmap& PageBitmap();

}  // namespace benchinput
