#pragma once
// JPEG files written straight through libjpeg, in every colour space and coding mode the
// decoder must handle; the content is the test pattern.
#include <cstdint>
#include <vector>

#include "tests/imaging/TestPattern.h"

namespace imagingtest {

enum class TStoredSpace { Grey, YCbCr, Rgb, Cmyk, Ycck };

struct JpegFixture {
  TStoredSpace space = TStoredSpace::YCbCr;
  int lumaH = 2;  // sampling factors of the first component
  int lumaV = 2;
  bool progressive = false;
  bool arithmetic = false;
  bool adobeMarker = true;  // CMYK/YCCK only: written with Adobe's inverted values
  int restartRows = 0;
  int quality = 95;
};

// The colour a correct decoder must show in the centre of each block of the fixture.
Rgb ExpectedColour(const JpegFixture& fixture, const Rgb& patternColour);

// Encodes the test pattern (kPatternWidth x kPatternHeight) as described.
std::vector<uint8_t> MakeJpeg(const JpegFixture& fixture);

// Encodes a 24-bit bitmap with libjpeg's defaults at the given quality.
std::vector<uint8_t> MakePlainJpeg(const TBitmap& bitmap, int quality);

// Position of the first marker 0xFF `code` in a JPEG file, or npos.
size_t FindMarker(const std::vector<uint8_t>& jpeg, uint8_t code);

}  // namespace imagingtest
