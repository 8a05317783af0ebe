#pragma once
// Internals of the resampler shared by its portable and AVX2 code paths. Both paths must
// compute the same integer sums with the same rounding, shifts and saturation, so that
// their results are bit-identical; the constants below fix that arithmetic.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace resampling {

// Weights are signed fixed point with this many fractional bits; a weight never exceeds
// about 1.3, so it fits an int16 for the 16 × 16-bit multiply-add of the AVX2 path.
constexpr int kWeightBits = 14;
// Fractional bits of the intermediate row left by the vertical pass. With weights summing
// in absolute value to at most about 1.6, an overshooting 8-bit value stays within int16.
constexpr int kIntermediateBits = 6;
constexpr int kVerticalShift = kWeightBits - kIntermediateBits;
constexpr int kHorizontalShift = kWeightBits + kIntermediateBits;

// Fixed-point weights of a run of consecutive output positions along one axis.
struct TResampleAxis {
  int Stride = 0;                // weights per position: a multiple of 4, zero-padded
  std::vector<int> First;        // first source index each position reads
  std::vector<int> Count;        // how many source indices it reads; First + Count <= size
  std::vector<int16_t> Weights;  // Stride per position, the first Count sum to 1 << kWeightBits

  int Positions() const { return static_cast<int>(First.size()); }
  const int16_t* WeightsOf(int position) const {
    return Weights.data() + static_cast<std::size_t>(position) * static_cast<std::size_t>(Stride);
  }
};

// Weights for output positions [firstPosition, endPosition) of an axis that maps
// sourceSize samples onto targetSize (both positive).
TResampleAxis ComputeAxis(int sourceSize, int targetSize, int firstPosition, int endPosition);

// Vertical pass: out[b] = saturate16((sum over k of rows[k][b] * weights[k] + round) >>
// kVerticalShift) for b < bytes. `taps` is even; an odd run is padded by the caller with a
// repeated row and weight 0.
using TVerticalKernel = void (*)(const uint8_t* const* rows, const int16_t* weights, int taps,
                                 int bytes, int16_t* out);

// Horizontal pass over one intermediate row holding `channels` (3 or 4) values per pixel,
// starting at source pixel `origin`. Writes axis.Positions() pixels of blue, green, red to
// `out`, `outBytes` (3 or 4) apart; a fourth byte is set to 255. The AVX2 path reads up to
// 8 pixels past the end of the row's span, which the caller provides as zeros.
using THorizontalKernel = void (*)(const int16_t* row, int channels, int origin,
                                   const TResampleAxis& axis, uint8_t* out, int outBytes);

struct TResampleKernels {
  TVerticalKernel Vertical;
  THorizontalKernel Horizontal;
};

// Slack the horizontal kernels may read past a row, in pixels.
constexpr int kRowSlackPixels = 8;

const TResampleKernels& PortableKernels();
// Null when this build was compiled without the AVX2 path.
const TResampleKernels* Avx2Kernels();

}  // namespace resampling
