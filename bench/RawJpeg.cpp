/*
 * Encodes and decodes JPEGs in memory by driving libjpeg directly, handing it the bitmap's own
 * rows. Each function sets up its own error manager and jump point, then keeps libjpeg's order:
 * create, attach memory, set parameters, start, pass scanlines, finish, destroy. A libjpeg error
 * lands back at the setjmp, which destroys the codec object and throws std::runtime_error.
 */
#include "bench/RawJpeg.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <stdexcept>

namespace rawjpeg {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; this one jumps back
// to the call that set `Jump`, so no C++ exception crosses libjpeg's frames.
struct TJpegError {
  // Must stay the first member: JumpOnError casts libjpeg's pointer to it back to TJpegError.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

}  // namespace

std::vector<uint8_t> Encode(const TBitmap& bitmap, int quality) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JumpOnError;
  unsigned char* data = nullptr;
  unsigned long size = 0;
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(data);
    throw std::runtime_error("encoding the benchmark picture failed");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = bitmap.PixelFormat() == 32 ? 4 : 3;
  info.in_color_space = bitmap.PixelFormat() == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  // Reads in_color_space, so it follows that assignment; it also resets the quantisation tables,
  // so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(bitmap.ScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The buffer is malloc'd by libjpeg and outlives the destroy call, so it is copied, then freed
  // here.
  std::vector<uint8_t> jpeg(data, data + size);
  std::free(data);
  return jpeg;
}

void Decode(const std::vector<uint8_t>& jpeg, int denominator, TBitmap& out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JumpOnError;
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("decoding the benchmark picture failed");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, which resets the scale. Sizes round up: 3508 rows at 1/8 give
  // 439.
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  if (out.Width() != width || out.Height() != height || out.PixelFormat() != 24) {
    out.SetSize(width, height, 24);
  }
  jpeg_start_decompress(&info);
  // Up to 16 rows a call, as many as libjpeg hands out at once.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i) {
      // Past the bottom, pointers repeat the last row: with height 439 at scanline 432, entries 6
      // to 15 all point to row 438.
      rows[i] = out.ScanLine(std::min(static_cast<int>(info.output_scanline) + i, height - 1));
    }
    jpeg_read_scanlines(&info, rows, 16);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

}  // namespace rawjpeg
