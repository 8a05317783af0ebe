// The stages of the import and the export as Paperloom runs them, one thread each: JPEG decode
// (whole, and with the DCT scaling the 2x rule allows for smaller pages), greyscale, JPEG
// encode of the pool picture and of the page, and the PDF writer printing and saving a
// 30-page document. The resampler has its own program (ResampleBench.cpp).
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

// The PDF writer: 30 pages printed through the export template, then saved to a file.
void PdfSave(benchmark::State& state) {
  const TJPEGImage page = EncodeJpeg(benchinput::PageBitmap(), kQuality);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "paperloom-pdf-save-bench.pdf";
  for (auto _ : state) {
    TPReport report;
    ConfigureExportReport(report);
    TExportTemplate exportTemplate(report);
    report.SetFileName(file.string());
    exportTemplate.SetPageSize(benchinput::kPageWidth, benchinput::kPageHeight, 0);
    report.StartDocument();
    for (int i = 0; i < 30; ++i) exportTemplate.PrintJpegPage(page);
    report.FinishDocument();
  }
  std::error_code ignored;
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(file, ignored)) / (1024 * 1024);
  std::filesystem::remove(file, ignored);
}
BENCHMARK(PdfSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
