#pragma once
// TIFF files for the reader's tests: written through libtiff in many layouts, or built byte
// by byte where a header must lie about the data.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/imaging/TestPattern.h"

namespace imagingtest {

// RgbaAssociated stores premultiplied colours. Float32 (grey, IEEE floating point) and
// Grey32 (32-bit unsigned grey) are sound files libtiff's RGBA reader does not convert.
enum class TTiffKind { Rgb, Rgba, Grey, Bilevel, Palette, Cmyk, Rgb16, RgbaAssociated, Float32, Grey32 };

struct TiffFixture {
  TTiffKind kind = TTiffKind::Rgb;
  uint16_t compression = 1;  // COMPRESSION_NONE
  uint16_t orientation = 1;  // ORIENTATION_TOPLEFT
  bool tiled = false;
  bool planar = false;  // one plane per sample
  int block = 16;       // side of the pattern's blocks: the picture is 3 x 2 blocks
};

struct Rgba {
  Rgb rgb;
  uint8_t a = 255;
};

// The colour and fourth byte the reader must give at (x, y) of the fixture's picture:
// transparent parts laid over white, the fourth byte then 255.
Rgba ExpectedTiffPixel(const TiffFixture& fixture, int x, int y);

// Writes one page per fixture into the file at `path`.
void WriteTiff(const std::string& path, const std::vector<TiffFixture>& pages);

// A little-endian TIFF of 8-bit grey pixels in one uncompressed strip whose header claims
// width x height and stripByteCounts, followed by `stripData`.
std::vector<uint8_t> RawGreyTiff(uint32_t width, uint32_t height, uint32_t stripByteCounts,
                                 const std::vector<uint8_t>& stripData);

// Offset and length of the first strip (or tile) of the file's first page.
void FirstStripOf(const std::string& path, uint64_t& offset, uint64_t& length);

}  // namespace imagingtest
