// Driver, weight tables and the portable kernels of the Lanczos-3 resampler.
#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "imaging/ResampleKernels.h"

namespace resampling {
namespace {

constexpr double kLanczosLobes = 3.0;

// The product sinc(x) * sinc(x / 3), cut off at three lobes. It is 1 at zero and practically 0 at
// the other whole numbers, which is why drawing at the source's own size reproduces its pixels.
double Lanczos3(double x) {
  x = std::fabs(x);
  if (x >= kLanczosLobes) return 0.0;
  // The formula below would divide zero by zero here; its limit is 1.
  if (x < 1e-12) return 1.0;
  const double px = std::numbers::pi * x;
  return kLanczosLobes * std::sin(px) * std::sin(px / kLanczosLobes) / (px * px);
}

// Rounds one position's weights to fixed point by rounding their running sum, so that they
// add up to exactly one (a constant picture stays constant) and no partial sum is off by
// more than half a unit, however many small weights a strong reduction spreads over.
void Quantise(const std::vector<double>& weights, int16_t* out) {
  // Three equal weights show the method: the running sums round to 5461, 10923 and 16384, so the
  // stored weights are 5461, 5462 and 5461. Rounding each weight alone would give 5461 three times
  // and lose one unit.
  double sum = 0;
  for (double w : weights) sum += w;
  constexpr double kOne = 1 << kWeightBits;
  double running = 0;
  long before = 0;
  for (size_t k = 0; k < weights.size(); ++k) {
    running += weights[k];
    // The last sum is set to one outright, so floating-point error in the division cannot spoil
    // the total.
    const long upTo =
        k + 1 == weights.size() ? std::lround(kOne) : std::lround(running / sum * kOne);
    out[k] = static_cast<int16_t>(upTo - before);
    before = upTo;
  }
}

int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}
uint8_t Clamp8(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Sixteen accumulators at a time stay in registers while every source row of the run is
// added in; the fixed count lets the compiler vectorise the inner loops at -O2.
void VerticalPortable(const uint8_t* const* rows, const int16_t* weights, int taps, int bytes,
                      int16_t* out) {
  constexpr int kLanes = 16;
  int b = 0;
  for (; b + kLanes <= bytes; b += kLanes) {
    int32_t acc[kLanes];
    // Starting at half of the divisor turns the truncating shift into rounding to nearest. A
    // constant 200 gives (200 * 16384 + 128) >> 8 = 12800, which is 200 with six fractional bits.
    std::fill_n(acc, kLanes, 1 << (kVerticalShift - 1));
    for (int k = 0; k < taps; ++k) {
      const uint8_t* row = rows[k] + b;
      const int32_t w = weights[k];
      for (int i = 0; i < kLanes; ++i) acc[i] += row[i] * w;
    }
    for (int i = 0; i < kLanes; ++i) out[b + i] = Saturate16(acc[i] >> kVerticalShift);
  }
  // Bytes left over after the last full group of sixteen go through the same arithmetic singly, so
  // a column's result does not depend on where the group boundaries fall.
  for (; b < bytes; ++b) {
    int32_t acc = 1 << (kVerticalShift - 1);
    for (int k = 0; k < taps; ++k) acc += rows[k][b] * weights[k];
    out[b] = Saturate16(acc >> kVerticalShift);
  }
}

void HorizontalPortable(const int16_t* row, int channels, int origin, const TResampleAxis& axis,
                        uint8_t* out, int outBytes) {
  for (int j = 0; j < axis.Positions(); ++j, out += outBytes) {
    const auto position = static_cast<size_t>(j);
    // `row` begins at source pixel `origin`, not at pixel 0, so the absolute index in First has to
    // be made relative to it.
    const int16_t* px = row + static_cast<ptrdiff_t>(axis.First[position] - origin) * channels;
    const int16_t* w = axis.WeightsOf(j);
    constexpr int32_t kHalf = 1 << (kHorizontalShift - 1);
    int32_t sum[3] = {kHalf, kHalf, kHalf};
    for (int k = 0; k < axis.Count[position]; ++k, px += channels) {
      for (int c = 0; c < 3; ++c) sum[c] += px[c] * w[k];
    }
    // Overshoot and negative lobes are kept in the 16-bit intermediate and cut to 0 ... 255 only
    // here. The 12800 of a constant 200 comes back as (12800 * 16384 + half) >> 20 = 200.
    for (int c = 0; c < 3; ++c) out[c] = Clamp8(sum[c] >> kHorizontalShift);
    if (outBytes == 4) out[3] = 255;
  }
}

}  // namespace

// Halving 100 samples to 50 gives scale 2, support 6, at most 13 taps and a stride of 16. Position
// 0 has its centre at 1.0 and reads samples 0 to 6, the part below 0 being cut off; position 10
// has its centre at 21.0 and reads samples 15 to 26.
TResampleAxis ComputeAxis(int sourceSize, int targetSize, int firstPosition, int endPosition) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  // Never below 1: enlarging keeps the plain kernel, while shrinking stretches it over more source
  // samples.
  const double filterScale = std::max(scale, 1.0);
  const double support = kLanczosLobes * filterScale;
  const int maxTaps = std::min(static_cast<int>(std::ceil(support)) * 2 + 1, sourceSize);

  TResampleAxis axis;
  // Rounded up to a multiple of four and zero-filled, because the AVX2 horizontal kernel takes
  // weights in fours and the vertical pass may use one weight past an odd count.
  axis.Stride = (maxTaps + 3) & ~3;
  const int positions = endPosition - firstPosition;
  axis.First.resize(static_cast<size_t>(positions));
  axis.Count.resize(static_cast<size_t>(positions));
  axis.Weights.assign(static_cast<size_t>(positions) * static_cast<size_t>(axis.Stride), 0);
  std::vector<double> weights;
  for (int j = 0; j < positions; ++j) {
    // Pixel centres lie at half units. Counting from firstPosition gives a clipped run the same
    // centres, and so the same weights, as the full run.
    const double center = (firstPosition + j + 0.5) * scale;
    const int first = std::max(static_cast<int>(center - support + 0.5), 0);
    const int end = std::min(static_cast<int>(center + support + 0.5), sourceSize);
    weights.resize(static_cast<size_t>(end - first));
    for (int k = 0; k < end - first; ++k) {
      weights[static_cast<size_t>(k)] = Lanczos3((first + k + 0.5 - center) / filterScale);
    }
    const auto position = static_cast<size_t>(j);
    axis.First[position] = first;
    axis.Count[position] = end - first;
    Quantise(weights, axis.Weights.data() + position * static_cast<size_t>(axis.Stride));
  }
  return axis;
}

const TResampleKernels& PortableKernels() {
  static constexpr TResampleKernels kPortable{VerticalPortable, HorizontalPortable};
  return kPortable;
}

}  // namespace resampling

namespace {

using resampling::TResampleKernels;

void CheckFormat(const TBitmap& bitmap, const char* role) {
  if (bitmap.PixelFormat() != 24 && bitmap.PixelFormat() != 32) {
    throw Exception(std::string("Resampling needs a 24- or 32-bit ") + role + " bitmap");
  }
}

// Auto falls back to the portable kernels, whereas a forced Avx2 throws. The dereference relies on
// ResampleAvx2Available() being false when Avx2Kernels() is null.
const TResampleKernels& ChooseKernels(TResamplePath path) {
  if (path == TResamplePath::Portable) return resampling::PortableKernels();
  if (ResampleAvx2Available()) return *resampling::Avx2Kernels();
  if (path == TResamplePath::Avx2) {
    throw Exception("The AVX2 resampling path is not available on this computer");
  }
  return resampling::PortableKernels();
}

// Visible run [first, end) of a rectangle side starting at `origin` with `length` along a
// target side of `limit` pixels; empty when first >= end.
std::pair<int, int> VisibleRun(int origin, int length, int limit) {
  // Summed in 64 bits because origin + length can exceed an int.
  const int64_t end = std::min<int64_t>(int64_t{origin} + length, limit);
  // Origin -5 with length 20 and limit 10 gives [0, 10). Origin -30 with length 20 ends at -10,
  // which is raised to 0 and gives the empty run [0, 0).
  return {std::max(origin, 0), static_cast<int>(std::max<int64_t>(end, 0))};
}

}  // namespace

// Builds one weight table per axis, then makes each visible target row in two steps: the vertical
// kernel blends the needed source rows into `row`, and the horizontal kernel turns that into
// target pixels. Every check that throws stands before the first write to the target.
void ResampleInto(const TBitmap& source, TBitmap& target, int left, int top, int width, int height,
                  TResamplePath path) {
  CheckFormat(source, "source");
  CheckFormat(target, "target");
  if (&source == &target) throw Exception("Cannot resample a bitmap into itself");
  const TResampleKernels& kernels = ChooseKernels(path);
  if (width <= 0 || height <= 0) return;
  const auto [x0, x1] = VisibleRun(left, width, target.Width());
  const auto [y0, y1] = VisibleRun(top, height, target.Height());
  if (x0 >= x1 || y0 >= y1) return;
  // Tested only after clipping, so an empty source is accepted when nothing would be visible. Past
  // this point both source sizes are positive, as ComputeAxis requires.
  if (source.Empty()) throw Exception("Cannot resample an empty bitmap");

  // Positions count from the rectangle's own edge: with left = -5 the first visible column is
  // position 5.
  const resampling::TResampleAxis columns =
      resampling::ComputeAxis(source.Width(), width, x0 - left, x1 - left);
  const resampling::TResampleAxis lines =
      resampling::ComputeAxis(source.Height(), height, y0 - top, y1 - top);
  // Both ends of the source span grow with the output position.
  const int spanFirst = columns.First.front();
  const int spanEnd = columns.First.back() + columns.Count.back();
  const int channels = source.PixelFormat() / 8;
  const int outBytes = target.PixelFormat() / 8;
  const int spanBytes = (spanEnd - spanFirst) * channels;

  // The vertical pass fills only spanBytes, so the slack pixels at the end keep their initial
  // zeros for every output row.
  std::vector<int16_t> row(static_cast<size_t>(spanEnd - spanFirst + resampling::kRowSlackPixels) *
                               static_cast<size_t>(channels),
                           0);
  std::vector<const uint8_t*> rows(static_cast<size_t>(lines.Stride));
  const size_t spanOffset = static_cast<size_t>(spanFirst) * static_cast<size_t>(channels);
  const size_t targetOffset = static_cast<size_t>(x0) * static_cast<size_t>(outBytes);
  for (int r = 0; r < lines.Positions(); ++r) {
    const auto line = static_cast<size_t>(r);
    const auto count = static_cast<size_t>(lines.Count[line]);
    for (size_t k = 0; k < count; ++k) {
      rows[k] = source.ScanLine(lines.First[line] + static_cast<int>(k)) + spanOffset;
    }
    // Seven source rows become eight taps: the last pointer is repeated, and its weight is the
    // zero padding in the table, so the sum is unchanged.
    const size_t taps = (count + 1) & ~size_t{1};
    if (taps > count) rows[count] = rows[count - 1];
    kernels.Vertical(rows.data(), lines.WeightsOf(r), static_cast<int>(taps), spanBytes,
                     row.data());
    kernels.Horizontal(row.data(), channels, spanFirst, columns,
                       target.ScanLine(y0 + r) + targetOffset, outBytes);
  }
}

void ResampleInto(const TBitmap& source, TBitmap& target, int left, int top, int width,
                  int height) {
  ResampleInto(source, target, left, top, width, height, TResamplePath::Auto);
}

bool ResampleAvx2Available() {
#if defined(__x86_64__) || defined(__i386__)
  // Evaluated once, on the first call. The null test covers a build without the AVX2 kernels, the
  // second test the processor.
  static const bool available =
      resampling::Avx2Kernels() != nullptr && __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}
