#pragma once
// The picture most imaging tests draw: 3 x 2 flat blocks of distinct colours. Flat blocks
// aligned to JPEG's largest MCU keep lossy codecs close to the colours in block centres.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/Picture.h"

namespace imagingtest {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::string ToString(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

constexpr int kBlock = 32;
constexpr int kPatternWidth = 3 * kBlock;
constexpr int kPatternHeight = 2 * kBlock;

// Chosen so that CMYK round trips are exact: pure primaries, white, black and a grey.
constexpr Rgb kBlockColours[6] = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                  {255, 255, 255}, {0, 0, 0},   {128, 128, 128}};

inline int BlockOf(int x, int y, int block = kBlock) {
  return (y / block) * 3 + x / block;
}
inline Rgb PatternColour(int x, int y, int block = kBlock) {
  return kBlockColours[BlockOf(x, y, block)];
}

// Colour of a 24- or 32-bit bitmap pixel.
inline Rgb PixelOf(const TBitmap& bitmap, int x, int y) {
  const int bytes = bitmap.PixelFormat() / 8;
  const uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
  return {p[2], p[1], p[0]};
}

inline int ColourDistance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Cmyk {
  uint8_t c = 0, m = 0, y = 0, k = 0;
};

// Plain ink amounts (0 = no ink) of a colour; exact for the pattern's colours.
inline Cmyk CmykOf(const Rgb& rgb) {
  const int k = 255 - std::max({rgb.r, rgb.g, rgb.b});
  if (k == 255) return {0, 0, 0, 255};
  const auto ink = [k](int v) { return static_cast<uint8_t>((255 - v - k) * 255 / (255 - k)); };
  return {ink(rgb.r), ink(rgb.g), ink(rgb.b), static_cast<uint8_t>(k)};
}

// The grey level greyscale fixtures store for a pattern colour.
inline uint8_t GreyOf(const Rgb& c) {
  return static_cast<uint8_t>((c.r * 3 + c.g * 6 + c.b) / 10);
}

// A 24-bit bitmap of the pattern.
inline TBitmap PatternBitmap(int block = kBlock) {
  TBitmap bitmap(3 * block, 2 * block, 24);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Rgb c = PatternColour(x, y, block);
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return bitmap;
}

}  // namespace imagingtest
