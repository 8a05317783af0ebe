/*
 * Compresses raw RGB pixels into a JPEG held in memory and returns it with its size and quality.
 * Solid only builds the pixels for one colour and passes them to EncodeRgb. Errors raised by
 * libjpeg jump back into EncodeRgb, which cleans up and throws a C++ exception.
 */
#include "tests/pdf/TestJpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testjpeg {
namespace {

// The libjpeg part must stay the first member, because OnError casts the pointer to it back to the
// whole structure.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Never lets libjpeg end the process: the error comes back to EncodeRgb.
void OnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  manager->base.format_message(info, manager->message);
  // libjpeg requires that this handler does not return, so control goes back to the setjmp in
  // EncodeRgb.
  std::longjmp(manager->jump, 1);
}

}  // namespace

TJPEGImage EncodeRgb(int width, int height, const std::vector<uint8_t>& rgb, int quality) {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error(std::string("libjpeg: ") + errors.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < height; ++y) {
    // Rows are packed without padding: at width 300, row 2 starts at byte 1800.
    JSAMPROW row =
        const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);

  TJPEGImage jpeg;
  jpeg.Width = width;
  jpeg.Height = height;
  jpeg.Quality = quality;
  // The bytes are copied before the buffer is freed, since memory from jpeg_mem_dest belongs to
  // the caller.
  jpeg.Data.assign(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

TJPEGImage Solid(int width, int height, Colour colour) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
  return EncodeRgb(width, height, rgb);
}

}  // namespace testjpeg
