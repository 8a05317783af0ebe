#pragma once
// Picture files built byte by byte, so that a header can claim what the data does not hold.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace hostiletest {

using Bytes = std::vector<uint8_t>;

// A valid 16 x 16 baseline JPEG.
Bytes SmallJpeg();
// SmallJpeg with the frame header claiming width x height (and its data unchanged).
Bytes JpegClaiming(uint16_t width, uint16_t height);
// A JPEG keeping its headers and the first half of its entropy-coded data, then the end-of-
// image marker: the data ends early without the file being cut.
Bytes ScanCutShort(const Bytes& jpeg);
// SmallJpeg with its Huffman tables overwritten.
Bytes JpegWithBrokenTables();

// A 24-bit bottom-up BMP; with `withPixels` false only the headers are written.
Bytes Bmp(int32_t width, int32_t height, bool withPixels = true, uint16_t bitCount = 24);

// A GIF89a with a two-colour table whose one image is width x height at the origin of a
// screenWidth x screenHeight logical screen; the image data codes a single pixel. The image
// descriptor starts at kGifImageOffset.
Bytes Gif(uint16_t screenWidth, uint16_t screenHeight, uint16_t width, uint16_t height);
constexpr size_t kGifImageOffset = 19;

// An icon with one 32-bit image whose bitmap header claims width x height; with
// `withPixels` false the pixel and mask data are missing. `dataOffset` 0 puts the image
// right after the directory.
Bytes Ico(int32_t width, int32_t height, bool withPixels = true, uint32_t dataOffset = 0);

struct TTiffSpec {
  uint32_t Width = 4;
  uint32_t Height = 3;
  int Pages = 1;
  bool LoopBack = false;     // the last directory points back to the first
  uint32_t StripBytes = 0;   // claimed strip size; 0: Width * Height
  uint32_t StripOffset = 0;  // 0: right after the directory
  uint32_t FirstIfd = 8;     // offset of the first directory as the header gives it
};

// A little-endian TIFF of 8-bit grey pages in one uncompressed strip each, every strip
// holding Width * Height bytes (or one byte when that passes 4096) behind its directory.
Bytes Tiff(const TTiffSpec& spec);

// The first `count` bytes (or all of them when there are fewer).
Bytes Prefix(const Bytes& bytes, size_t count);

// `bytes` with the bytes from `at` on replaced by `with`.
Bytes Overwritten(Bytes bytes, size_t at, std::initializer_list<uint8_t> with);

}  // namespace hostiletest
