/*
 * Unpacks bitmap rows of any pixel layout into blue, green, red triples and builds 24- or 32-bit
 * copies from them. ReadRowBgr picks a row routine by pixel format. ToPixelFormat calls it row by
 * row, straight into a 24-bit result, or through a one-row buffer when each pixel has to grow to
 * four bytes.
 */
#include "imaging/PixelFormats.h"

#include <cstring>

namespace {

void PaletteRow(const TBitmap& bitmap, const uint8_t* in, uint8_t* bgr) {
  const int bits = bitmap.PixelFormat();
  const int perByte = 8 / bits;
  const int mask = (1 << bits) - 1;
  const auto& palette = bitmap.Palette();
  for (int x = 0; x < bitmap.Width(); ++x) {
    // The leftmost pixel sits in the top bits: with 4 bits, x = 0 gives shift 4 and x = 1 gives
    // shift 0.
    const int shift = 8 - bits * (x % perByte + 1);
    const auto index = static_cast<size_t>((in[x / perByte] >> shift) & mask);
    const TRGBQuad colour = index < palette.size() ? palette[index] : TRGBQuad{};
    bgr[0] = colour.Blue;
    bgr[1] = colour.Green;
    bgr[2] = colour.Red;
    bgr += 3;
  }
}

// Full scale 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132; a plain shift would stop at
// 248.
uint8_t Widen5(unsigned v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t Widen6(unsigned v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

void WordRow(const TBitmap& bitmap, const uint8_t* in, uint8_t* bgr) {
  const bool is565 = bitmap.PixelFormat() == 16;
  for (int x = 0; x < bitmap.Width(); ++x) {
    const auto word = static_cast<unsigned>(in[2 * x] | (in[2 * x + 1] << 8));
    bgr[0] = Widen5(word & 0x1F);
    if (is565) {
      bgr[1] = Widen6((word >> 5) & 0x3F);
      // The word has 16 bits, so nothing is left above red to mask off; the 15-bit layout has a
      // spare top bit and needs its mask.
      bgr[2] = Widen5(word >> 11);
    } else {
      bgr[1] = Widen5((word >> 5) & 0x1F);
      bgr[2] = Widen5((word >> 10) & 0x1F);
    }
    bgr += 3;
  }
}

void QuadRow(int width, const uint8_t* in, uint8_t* bgr) {
  for (int x = 0; x < width; ++x) {
    std::memcpy(bgr + 3 * x, in + 4 * x, 3);
  }
}

}  // namespace

void ReadRowBgr(const TBitmap& bitmap, int row, uint8_t* bgr) {
  if (bitmap.Width() == 0) return;
  const uint8_t* in = bitmap.ScanLine(row);
  switch (bitmap.PixelFormat()) {
    case 24:
      std::memcpy(bgr, in, static_cast<size_t>(bitmap.Width()) * 3);
      break;
    case 32:
      QuadRow(bitmap.Width(), in, bgr);
      break;
    case 15:
    case 16:
      WordRow(bitmap, in, bgr);
      break;
    default:
      PaletteRow(bitmap, in, bgr);
      break;
  }
}

TBitmap ToPixelFormat(const TBitmap& bitmap, int pixelFormat) {
  if (pixelFormat != 24 && pixelFormat != 32) throw Exception("Invalid pixel format");
  if (bitmap.PixelFormat() == pixelFormat) return bitmap;
  // The constructor zeroes the buffer, which is what leaves the fourth byte at 0, since the loop
  // below writes three bytes per pixel.
  TBitmap result(bitmap.Width(), bitmap.Height(), pixelFormat);
  if (bitmap.Empty()) return result;
  if (pixelFormat == 24) {
    for (int y = 0; y < bitmap.Height(); ++y) ReadRowBgr(bitmap, y, result.ScanLine(y));
    return result;
  }
  std::vector<uint8_t> bgr(static_cast<size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* in = bitmap.ScanLine(y);
    if (bitmap.PixelFormat() != 24) {
      ReadRowBgr(bitmap, y, bgr.data());
      in = bgr.data();
    }
    uint8_t* out = result.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return result;
}
