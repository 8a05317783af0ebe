#pragma once
// Reading the pixels of a bitmap of any format as colours, and changing a bitmap's format.
#include <cstdint>

#include "imaging/Picture.h"

// Writes row `row` of `bitmap` as width × 3 bytes blue, green, red into `bgr`.
// 1-, 4- and 8-bit pixels are looked up in the palette (an index past its end is black);
// 15- and 16-bit channels are widened by repeating their top bits, so full scale stays 255.
void ReadRowBgr(const TBitmap& bitmap, int row, uint8_t* bgr);

// A copy of `bitmap` in 24 or 32 bits per pixel (any other target throws Exception).
// The fourth byte of a 32-bit copy is 0, except that a 32-bit source is copied unchanged.
// Throws EOutOfResources when the copy cannot be allocated.
TBitmap ToPixelFormat(const TBitmap& bitmap, int pixelFormat);
