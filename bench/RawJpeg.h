#pragma once
// Plain libjpeg-turbo calls for the benchmarks that must time the codec itself, not
// Paperloom's wrapper around it (the codec floor) or need any DCT scale (the scaling study).
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"

namespace rawjpeg {

// Encodes a 24- or 32-bit bitmap (BGR, BGRX) at the given quality with libjpeg's defaults.
std::vector<uint8_t> Encode(const TBitmap& bitmap, int quality);

// Decodes with DCT scaling by 1/denominator into `out` as 24 bits; `out` is resized only
// when its size differs, so a loop reuses its buffer.
void Decode(const std::vector<uint8_t>& jpeg, int denominator, TBitmap& out);

}  // namespace rawjpeg
