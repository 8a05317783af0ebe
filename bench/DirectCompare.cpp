// What --direct changes, on one scan page: the quality of the written page (PSNR against the
// ideal page: the input picture resampled onto the page with no JPEG generation at all, i.e.
// the page bitmap --direct renders before it is encoded) and the time per page on one
// thread, for the default road (decode the file, encode the pool JPEG, decode it, render,
// encode the page) and for --direct (decode the file, render, encode the page).
//
// Run:   <build>/bench/paperloom_direct_compare [repetitions [quality]]
//        PAPERLOOM_BENCH_SCAN=page.jpg <build>/bench/paperloom_direct_compare
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchInput.h"
#include "editor/Options.h"
#include "editor/PdfExport.h"
#include "editor/Project.h"
#include "imaging/JpegCodec.h"

namespace {

using Clock = std::chrono::steady_clock;

// One page as each road makes it: the written page JPEG, and the page bitmap before it.
struct TRoad {
  TJPEGImage Written;
  TBitmap Page;
};

TRoad Render(bool direct, int quality, TBitmap& page) {
  const std::vector<uint8_t>& scan = benchinput::ScanJpeg();
  TBitmap decoded = DecodeJpeg(scan.data(), scan.size());
  TOptions options;  // the defaults: 1200 x 1500 pages
  options.Compression = QString::number(quality);
  Project project(options);
  const int entry = direct ? project.AddPoolPicture(std::move(decoded))
                           : project.AddPoolPicture(EncodeJpeg(decoded, quality));
  project.PlaceOnNewPage(entry);
  TRoad road;
  road.Written = RenderExportPage(project, project.DocumentOrder().front(), page);
  road.Page = page;
  return road;
}

// Over the colour channels of the page's pixels (32-bit page against 24-bit decode).
double Psnr(const TBitmap& reference, const TBitmap& seen) {
  double squared = 0;
  for (int y = 0; y < reference.Height(); ++y) {
    const uint8_t* r = reference.ScanLine(y);
    const uint8_t* s = seen.ScanLine(y);
    for (int x = 0; x < reference.Width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        const int d = int{r[4 * x + c]} - int{s[3 * x + c]};
        squared += static_cast<double>(d * d);
      }
    }
  }
  const double mean = squared / (3.0 * reference.Width() * reference.Height());
  return 10.0 * std::log10(255.0 * 255.0 / mean);
}

double MedianMs(bool direct, int quality, int repetitions) {
  std::vector<double> times;
  TBitmap page;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    Render(direct, quality, page);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Qt Gui draws label text; there is no screen to show.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  const QGuiApplication application(qtArgc, argv);
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int quality = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 100) : benchinput::kQuality;
  TBitmap page;
  const TRoad ideal = Render(true, quality, page);
  const TRoad pooled = Render(false, quality, page);
  const TBitmap directPage = DecodeJpeg(ideal.Written.Data.data(), ideal.Written.Data.size());
  const TBitmap defaultPage = DecodeJpeg(pooled.Written.Data.data(), pooled.Written.Data.size());
  // Each road timed in turn, several rounds, so that both see the same machine.
  std::vector<double> defaultMs, directMs;
  for (int round = 0; round < 3; ++round) {
    defaultMs.push_back(MedianMs(false, quality, repetitions));
    directMs.push_back(MedianMs(true, quality, repetitions));
  }
  std::sort(defaultMs.begin(), defaultMs.end());
  std::sort(directMs.begin(), directMs.end());
  std::printf("page %d x %d at quality %d, %d repetitions x 3 rounds, one thread\n",
              ideal.Page.Width(), ideal.Page.Height(), quality, repetitions);
  std::printf("%-10s %12s %12s\n", "road", "PSNR dB", "ms/page");
  std::printf("%-10s %12.2f %12.1f\n", "default", Psnr(ideal.Page, defaultPage), defaultMs[1]);
  std::printf("%-10s %12.2f %12.1f\n", "--direct", Psnr(ideal.Page, directPage), directMs[1]);
  std::printf("speed-up %.2fx\n", defaultMs[1] / directMs[1]);
  return 0;
}
