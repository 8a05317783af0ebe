#include "imaging/Conversions.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/JpegCodec.h"
#include "imaging/PixelFormats.h"

// The grey formula is defined in 80-bit extended arithmetic, which is long double here.
static_assert(std::numeric_limits<long double>::digits == 64,
              "ConvertToGrayscale needs the 80-bit extended long double");

namespace {

constexpr long double kRedWeight = 0.3L;
constexpr long double kGreenWeight = 0.6L;
constexpr long double kBlueWeight = 0.1L;

// Rounds 0 <= v < 2^62 to the nearest integer, halves to even: adding 2^63 leaves no bits
// below the unit in a 64-bit mantissa, so the addition itself rounds (in the default
// to-nearest-even mode), and subtracting 2^63 again is exact. Unlike nearbyintl this needs
// no library call that saves and restores the floating-point environment.
int RoundHalfEven(long double v) {
  constexpr long double kUnitShift = 0x1p63L;
  return static_cast<int>((v + kUnitShift) - kUnitShift);
}

// Every product of the formula, computed once: a pixel then needs the formula's two
// additions and its rounding only, bit for bit the same as evaluating it directly.
struct GreyProducts {
  long double red[256];
  long double green[256];
  long double blue[256];
};

const GreyProducts& Products() {
  static const GreyProducts products = [] {
    GreyProducts p;
    for (int i = 0; i < 256; ++i) {
      p.red[i] = static_cast<long double>(i) * kRedWeight;
      p.green[i] = static_cast<long double>(i) * kGreenWeight;
      p.blue[i] = static_cast<long double>(i) * kBlueWeight;
    }
    return p;
  }();
  return products;
}

// The grey value by the formula, fast. Ten times the exact decimal value is the integer
// 3R + 6G + B; unless that ends in 5 the exact value lies at least 0.1 from a half, far
// beyond the extended arithmetic's error, so both round alike. Only the decimal halves
// need the extended sum, which may lie just above, on or below the half.
uint8_t FastGrey(const GreyProducts& p, int r, int g, int b) {
  const int tenths = 3 * r + 6 * g + b;
  if (tenths % 10 != 5) return static_cast<uint8_t>((tenths + 5) / 10);
  return static_cast<uint8_t>(RoundHalfEven((p.red[r] + p.green[g]) + p.blue[b]));
}

void GreyDirectPixels(TBitmap& bitmap, int bytesPerPixel) {
  const GreyProducts& p = Products();
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* px = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, px += bytesPerPixel) {
      px[0] = px[1] = px[2] = FastGrey(p, px[2], px[1], px[0]);
    }
  }
}

void GreyPalette(TBitmap& bitmap) {
  for (TRGBQuad& entry : bitmap.Palette()) {
    const auto v = static_cast<uint8_t>(GrayValueOf(entry.Red, entry.Green, entry.Blue));
    entry = TRGBQuad{v, v, v};
  }
}

void GreyWordPixels(TBitmap& bitmap) {
  const bool is565 = bitmap.PixelFormat() == 16;
  std::vector<uint8_t> bgr(static_cast<size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    ReadRowBgr(bitmap, y, bgr.data());
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const size_t i = 3 * static_cast<size_t>(x);
      const auto v = static_cast<unsigned>(GrayValueOf(bgr[i + 2], bgr[i + 1], bgr[i]));
      const unsigned five = v >> 3;
      const unsigned word =
          is565 ? (five << 11) | ((v >> 2) << 5) | five : (five << 10) | (five << 5) | five;
      out[2 * x] = static_cast<uint8_t>(word);
      out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
}

// Copies a square tile at a time so that both bitmaps are walked cache-friendly.
constexpr int kRotateTile = 64;

void RotateTile(const TBitmap& source, TBitmap& target, int tileY, int tileX) {
  const int h = source.Height();
  const int yEnd = std::min(tileY + kRotateTile, target.Height());
  const int xEnd = std::min(tileX + kRotateTile, target.Width());
  for (int y = tileY; y < yEnd; ++y) {
    uint8_t* out = target.ScanLine(y);
    for (int x = tileX; x < xEnd; ++x) {
      std::memcpy(out + 4 * static_cast<size_t>(x),
                  source.ScanLine(h - 1 - x) + 4 * static_cast<size_t>(y), 4);
    }
  }
}

}  // namespace

int GrayValueOf(int red, int green, int blue) {
  const long double v = (static_cast<long double>(red) * kRedWeight +
                         static_cast<long double>(green) * kGreenWeight) +
                        static_cast<long double>(blue) * kBlueWeight;
  return RoundHalfEven(v);
}

TBitmap GraphicToBitmap(const TPicture& picture) {
  if (const TBitmap* bitmap = picture.Bitmap()) return ToPixelFormat(*bitmap, 24);
  if (const TJPEGImage* jpeg = picture.Jpeg()) {
    if (jpeg->Empty()) return TBitmap(0, 0, 24);
    return DecodeJpeg(jpeg->Data.data(), jpeg->Data.size());
  }
  return TBitmap(0, 0, 24);
}

void RotateClockwise(TBitmap& bitmap) {
  TBitmap converted;
  if (bitmap.PixelFormat() != 32) converted = ToPixelFormat(bitmap, 32);
  const TBitmap& source = bitmap.PixelFormat() == 32 ? bitmap : converted;
  TBitmap target(source.Height(), source.Width(), 32);
  // Target pixel (x', y') is source pixel (y', H - 1 - x').
  for (int tileY = 0; tileY < target.Height(); tileY += kRotateTile) {
    for (int tileX = 0; tileX < target.Width(); tileX += kRotateTile) {
      RotateTile(source, target, tileY, tileX);
    }
  }
  bitmap = std::move(target);
}

void ConvertToGrayscale(TBitmap& bitmap) {
  switch (bitmap.PixelFormat()) {
    case 24:
    case 32:
      GreyDirectPixels(bitmap, bitmap.PixelFormat() / 8);
      break;
    case 15:
    case 16:
      GreyWordPixels(bitmap);
      break;
    default:
      GreyPalette(bitmap);
      break;
  }
}

TJPEGImage EncodeJpeg(const TBitmap& bitmap, const std::string& compressionText) {
  return EncodeJpeg(bitmap, JpegQualityOf(compressionText));
}

TBitmap Oriented(TBitmap bitmap, int orientation) {
  const int format = bitmap.PixelFormat();
  if (orientation < 2 || orientation > 8 || (format != 24 && format != 32)) return bitmap;
  const size_t bytes = static_cast<size_t>(format / 8);
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  const bool turned = orientation >= 5;
  TBitmap out(turned ? h : w, turned ? w : h, format);
  for (int y = 0; y < out.Height(); ++y) {
    uint8_t* row = out.ScanLine(y);
    for (int x = 0; x < out.Width(); ++x) {
      // The stored pixel shown at (x, y).
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        default: sx = w - 1 - y; sy = x; break;  // 8
      }
      std::memcpy(row + bytes * static_cast<size_t>(x),
                  bitmap.ScanLine(sy) + bytes * static_cast<size_t>(sx), bytes);
    }
  }
  return out;
}
