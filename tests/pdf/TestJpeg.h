#pragma once
// JPEG pictures for the report tests, encoded with libjpeg directly so that the tests do not
// depend on the imaging library.
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"

namespace testjpeg {

struct Colour {
  uint8_t r, g, b;
};

// A baseline three-component JPEG of the pixels (rows top-down, red, green, blue each).
TJPEGImage EncodeRgb(int width, int height, const std::vector<uint8_t>& rgb, int quality = 95);
// A JPEG of one colour.
TJPEGImage Solid(int width, int height, Colour colour);

}  // namespace testjpeg
