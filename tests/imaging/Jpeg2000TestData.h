#pragma once
// JPEG 2000 pictures for the reader's tests, written losslessly through OpenJPEG's encoder.
#include <cstdint>
#include <vector>

namespace imagingtest {

struct Jpeg2000Fixture {
  int width = 6;
  int height = 4;
  int components = 3;   // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  int precision = 8;    // bits per sample, 1 ... 16
  bool codestream = false;  // a bare J2K codestream instead of a JP2 file
  // Three sYCC components, the two chroma ones at half the width and height, all of them
  // flat: luma 76, blue difference 85, red difference 255 (red).
  bool subsampledRed = false;
};

// The sample of component c at (x, y), within the fixture's precision.
int Jpeg2000Sample(const Jpeg2000Fixture& f, int c, int x, int y);

// The file's bytes; its samples are Jpeg2000Sample's.
std::vector<uint8_t> MakeJpeg2000(const Jpeg2000Fixture& f);

// A bare codestream of the fixture whose size fields (the picture's and its one tile's) claim
// width x height; the data behind them stays the fixture's.
std::vector<uint8_t> Jpeg2000Claiming(uint32_t width, uint32_t height);

}  // namespace imagingtest
