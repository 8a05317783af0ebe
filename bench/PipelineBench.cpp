// The stages of the import and the export as Paperloom runs them, one thread each: JPEG decode
// (whole, and with the DCT scaling the 2x rule allows for smaller pages; into a cleared, an
// uncleared and a reused bitmap), the pool picture's decodability check, greyscale, JPEG
// encode of the pool picture and of the page, and the PDF writer printing and saving a
// 30-page document and documents of 10 to 10,000 pages. The resampler has its own program
// (ResampleBench.cpp).
//
// Run:   <build>/bench/paperloom_pipeline_bench
//        PAPERLOOM_BENCH_SCAN=page.jpg <build>/bench/paperloom_pipeline_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/BenchInput.h"
#include "editor/PdfExport.h"
#include "imaging/Conversions.h"
#include "imaging/JpegCodec.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"

namespace {

using benchinput::kQuality;
using benchinput::ScanJpeg;

// Decoding the scan for a page of width × height (0: the whole scan); DCT scaling as
// DecodeJpeg chooses it.
void Decode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeJpeg(ScanJpeg().data(), ScanJpeg().size(), width, height));
  }
  state.counters["denominator"] =
      JpegScaleDenominator(benchinput::kScanWidth, benchinput::kScanHeight, width, height);
}
BENCHMARK(Decode)
    ->ArgNames({"width", "height"})
    ->Args({0, 0})
    ->Args({1200, 1500})
    ->Args({600, 750})
    ->Args({300, 375})
    ->Unit(benchmark::kMillisecond);

// The check that a pool picture decodes (1/8 scale, every row read, no picture kept), against
// the Decode/0/0 line above, which it replaced.
void CheckDecodes(benchmark::State& state) {
  for (auto _ : state) CheckJpegDecodes(ScanJpeg().data(), ScanJpeg().size());
}
BENCHMARK(CheckDecodes)->Unit(benchmark::kMillisecond);

// The decode target of the whole scan: 0 a fresh bitmap cleared first (as every decode did
// before), 1 a fresh one left uncleared (DecodeJpeg now), 2 one bitmap reused from decode to
// decode. The pixels are the same in all three.
void DecodeTarget(benchmark::State& state) {
  const int how = static_cast<int>(state.range(0));
  TBitmap reused;
  for (auto _ : state) {
    if (how == 0) {
      TBitmap cleared(benchinput::kScanWidth, benchinput::kScanHeight, 24);
      DecodeJpegInto(ScanJpeg().data(), ScanJpeg().size(), cleared);
      benchmark::DoNotOptimize(cleared.Pixels().data());
    } else if (how == 1) {
      benchmark::DoNotOptimize(DecodeJpeg(ScanJpeg().data(), ScanJpeg().size()));
    } else {
      DecodeJpegInto(ScanJpeg().data(), ScanJpeg().size(), reused);
      benchmark::DoNotOptimize(reused.Pixels().data());
    }
  }
}
BENCHMARK(DecodeTarget)
    ->ArgName("cleared_fresh_reused")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

// Greying a rendered page; every iteration greys a fresh colour copy.
void Grey(benchmark::State& state) {
  TBitmap page;
  for (auto _ : state) {
    state.PauseTiming();
    page = benchinput::PageBitmap();
    state.ResumeTiming();
    ConvertToGrayscale(page);
    benchmark::DoNotOptimize(page.Pixels().data());
  }
}
BENCHMARK(Grey)->Unit(benchmark::kMillisecond);

void EncodePool(benchmark::State& state) {
  const TBitmap scan = DecodeJpeg(ScanJpeg().data(), ScanJpeg().size());
  for (auto _ : state) benchmark::DoNotOptimize(EncodeJpeg(scan, kQuality));
}
BENCHMARK(EncodePool)->Unit(benchmark::kMillisecond);

void EncodePage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EncodeJpeg(benchinput::PageBitmap(), kQuality));
}
BENCHMARK(EncodePage)->Unit(benchmark::kMillisecond);

// A document of `pages` pages of `page` printed through the export template and saved.
void PrintAndSave(const TJPEGImage& page, int pages, const std::filesystem::path& file) {
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate exportTemplate(report);
  report.SetFileName(file.string());
  exportTemplate.SetPageSize(benchinput::kPageWidth, benchinput::kPageHeight, 0);
  report.StartDocument();
  for (int i = 0; i < pages; ++i) exportTemplate.PrintJpegPage(page);
  report.FinishDocument();
}

std::filesystem::path BenchFile() {
  return std::filesystem::temp_directory_path() / "paperloom-pdf-save-bench.pdf";
}

// The PDF writer: 30 pages printed through the export template, then saved to a file.
void PdfSave(benchmark::State& state) {
  const TJPEGImage page = EncodeJpeg(benchinput::PageBitmap(), kQuality);
  const std::filesystem::path file = BenchFile();
  for (auto _ : state) PrintAndSave(page, 30, file);
  std::error_code ignored;
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(file, ignored)) / (1024 * 1024);
  std::filesystem::remove(file, ignored);
}
BENCHMARK(PdfSave)->Unit(benchmark::kMillisecond);

// The writer's own time per page as documents grow (a tiny picture per page, so that the
// codec does not hide it): flat when nothing in the writer grows with the page count.
void PdfPagesScaling(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  TBitmap tiny(16, 16, 24);
  const TJPEGImage page = EncodeJpeg(tiny, kQuality);
  const std::filesystem::path file = BenchFile();
  for (auto _ : state) PrintAndSave(page, pages, file);
  state.counters["per_page"] = benchmark::Counter(
      pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}
BENCHMARK(PdfPagesScaling)
    ->ArgName("pages")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
