#pragma once
// BMP, GIF and ICO files built byte by byte, in the variants Qt's readers must handle. The
// pictures show the test pattern with blocks of kSmallBlock pixels.
#include <cstdint>
#include <vector>

#include "tests/imaging/TestPattern.h"

namespace imagingtest {

constexpr int kSmallBlock = 4;  // pictures are 12 x 8 pixels

enum class TBmpKind {
  Bits1,
  Bits4,
  Bits8,
  Rle4,
  Rle8,
  Bits16Rgb565,
  Bits16Rgb555,
  Bits24,
  Bits24TopDown,
  Bits32,
  Bits32Alpha
};

std::vector<uint8_t> MakeBmp(TBmpKind kind);

// The colour a reader must show at (x, y), transparency laid over white; `tolerance`
// receives the allowed difference (16-bit pixels cannot hold every 8-bit level).
Rgb ExpectedBmpPixel(TBmpKind kind, int x, int y, int& tolerance);

// A BMP whose header claims width x height with no pixel data behind it.
std::vector<uint8_t> BmpHeaderOnly(int32_t width, int32_t height);

// A two-frame GIF: the first frame shows the pattern with the block at index 4 transparent,
// the second is all one other colour.
std::vector<uint8_t> MakeGif();
Rgb ExpectedGifPixel(int x, int y);

// MakeGif's frames on a larger logical screen; the rest of the screen stays transparent.
std::vector<uint8_t> MakeGifOnScreen(uint16_t screenWidth, uint16_t screenHeight);

// An icon with three images: 8 x 8 and 16 x 16 in flat colours (32-bit), and the largest,
// 48 x 32 with 8 bits, showing the pattern (block 16) with block 4 transparent through its
// AND mask. (Qt's reader ignores the AND mask of 24-bit icon images.)
std::vector<uint8_t> MakeIcon();
Rgb ExpectedIconPixel(int x, int y);

}  // namespace imagingtest
