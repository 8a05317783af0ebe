// The codec floor of one page: the JPEG work the import and the export cannot avoid, timed
// alone with plain libjpeg-turbo calls (no Paperloom code in the loop):
//   decode the 2480 × 3508 scan, encode it as the pool JPEG (quality 80), decode the pool
//   JPEG again for the export, encode the 1200 × 1500 page (quality 80).
// bench/compare.sh divides paperloom-cli's time per page by CodecFloorPerPage.
//
// Run:   <build>/bench/paperloom_codec_floor_bench [--benchmark_filter=...]
//        PAPERLOOM_BENCH_SCAN=page.jpg <build>/bench/paperloom_codec_floor_bench
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "bench/BenchInput.h"

namespace {

using benchinput::kQuality;

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// Decoded pixels, three (BGR) or four (BGRX) bytes each, rows packed.
struct TPixels {
  int Width = 0;
  int Height = 0;
  int Components = 3;
  std::vector<uint8_t> Bytes;
};

void Decode(const std::vector<uint8_t>& jpeg, TPixels& out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JumpOnError;
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("decoding failed");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  out.Width = static_cast<int>(info.output_width);
  out.Height = static_cast<int>(info.output_height);
  out.Components = 3;
  const size_t stride = static_cast<size_t>(out.Width) * 3;
  out.Bytes.resize(stride * out.Height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i) {
      const size_t row = std::min<size_t>(info.output_scanline + i, info.output_height - 1);
      rows[i] = out.Bytes.data() + row * stride;
    }
    jpeg_read_scanlines(&info, rows, 16);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

std::vector<uint8_t> Encode(const TPixels& in) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JumpOnError;
  unsigned char* data = nullptr;
  unsigned long size = 0;
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(data);
    throw std::runtime_error("encoding failed");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(in.Width);
  info.image_height = static_cast<JDIMENSION>(in.Height);
  info.input_components = in.Components;
  info.in_color_space = in.Components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(in.Width) * in.Components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(in.Bytes.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> jpeg(data, data + size);
  std::free(data);
  return jpeg;
}

const TPixels& Scan() {
  static const TPixels scan = [] {
    TPixels pixels;
    Decode(benchinput::ScanJpeg(), pixels);
    return pixels;
  }();
  return scan;
}

const std::vector<uint8_t>& PoolJpeg() {
  static const std::vector<uint8_t> pool = Encode(Scan());
  return pool;
}

// The export's page: 32-bit rows without padding (1200 * 4 is a multiple of four).
const TPixels& Page() {
  static const TPixels page = [] {
    const TBitmap& bitmap = benchinput::PageBitmap();
    TPixels pixels{bitmap.Width(), bitmap.Height(), 4, bitmap.Pixels()};
    return pixels;
  }();
  return page;
}

void DecodeScan(benchmark::State& state) {
  TPixels out;
  for (auto _ : state) {
    Decode(benchinput::ScanJpeg(), out);
    benchmark::DoNotOptimize(out.Bytes.data());
  }
}
BENCHMARK(DecodeScan)->Unit(benchmark::kMillisecond);

void EncodePool(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Scan()));
  state.counters["pool_kB"] = static_cast<double>(PoolJpeg().size()) / 1024;
}
BENCHMARK(EncodePool)->Unit(benchmark::kMillisecond);

void DecodePool(benchmark::State& state) {
  TPixels out;
  for (auto _ : state) {
    Decode(PoolJpeg(), out);
    benchmark::DoNotOptimize(out.Bytes.data());
  }
}
BENCHMARK(DecodePool)->Unit(benchmark::kMillisecond);

void EncodePage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Page()));
}
BENCHMARK(EncodePage)->Unit(benchmark::kMillisecond);

// All four, one after the other, as one page needs them.
void CodecFloorPerPage(benchmark::State& state) {
  TPixels scan, pool;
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
