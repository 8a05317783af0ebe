#pragma once
// The pictures the scripted source manager delivers: pixel (x, y), counted from the top
// left, of the seed-th image of a script (seeds count from 1 over the whole script), so
// tests can tell the images apart and check every pixel.
#include <cstdint>

namespace twaindouble {

struct PatternColour {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

// Colour-table images (1, 4, 8 bits) use a grey ramp of 2^bits entries.
inline int PatternIndex(int bits, int x, int y, int seed) {
  return (x + 2 * y + seed) % (1 << bits);
}

inline PatternColour PatternTableEntry(int bits, int index) {
  const auto grey = static_cast<uint8_t>(index * 255 / ((1 << bits) - 1));
  return {grey, grey, grey};
}

inline PatternColour PatternPixel(int bits, int x, int y, int seed) {
  if (bits <= 8) return PatternTableEntry(bits, PatternIndex(bits, x, y, seed));
  return {static_cast<uint8_t>(16 * y + seed), static_cast<uint8_t>(x),
          static_cast<uint8_t>(40 * seed)};
}

}  // namespace twaindouble
