// AVX2 kernels of the Lanczos-3 resampler. They compute exactly the integer sums of the
// portable kernels (16 × 16-bit products added in 32 bits, same rounding and saturation),
// so both paths give identical pixels. Built with AVX2 code generation; without it this
// file only reports that the path is missing.
#include "imaging/ResampleKernels.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace resampling {
namespace {

// Two rows are interleaved byte by byte and widened to 16-bit pairs, so that one
// multiply-add applies the weights of both rows to 32 bytes at once.
void VerticalAvx2(const uint8_t* const* rows, const int16_t* weights, int taps, int bytes,
                  int16_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(1 << (kVerticalShift - 1));
  int b = 0;
  for (; b + 32 <= bytes; b += 32) {
    __m256i acc0 = half, acc1 = half, acc2 = half, acc3 = half;
    for (int k = 0; k < taps; k += 2) {
      const __m256i w = _mm256_set1_epi32(static_cast<int32_t>(
          static_cast<uint16_t>(weights[k]) | (static_cast<uint32_t>(weights[k + 1]) << 16)));
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + b));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + b));
      const __m256i lo = _mm256_unpacklo_epi8(a, c);
      const __m256i hi = _mm256_unpackhi_epi8(a, c);
      acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
      acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
      acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
      acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
    }
    // Lane by lane acc0..acc3 hold bytes 0-3, 4-7, 8-11, 12-15 (low) and 16-19 ... (high).
    const __m256i p01 = _mm256_packs_epi32(_mm256_srai_epi32(acc0, kVerticalShift),
                                           _mm256_srai_epi32(acc1, kVerticalShift));
    const __m256i p23 = _mm256_packs_epi32(_mm256_srai_epi32(acc2, kVerticalShift),
                                           _mm256_srai_epi32(acc3, kVerticalShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b),
                        _mm256_permute2x128_si256(p01, p23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b + 16),
                        _mm256_permute2x128_si256(p01, p23, 0x31));
  }
  // The tail is shorter than a vector: the same sums one byte at a time.
  for (; b < bytes; ++b) {
    int32_t acc = 1 << (kVerticalShift - 1);
    for (int k = 0; k < taps; ++k) acc += rows[k][b] * weights[k];
    out[b] = static_cast<int16_t>(std::clamp(acc >> kVerticalShift, -32768, 32767));
  }
}

// Four taps per step: the loads of pixels k, k+1 and k+2, k+3 go to the two lanes, a
// shuffle pairs each channel of neighbouring pixels, and one multiply-add weights them.
void HorizontalAvx2(const int16_t* row, int channels, int origin, const TResampleAxis& axis,
                    uint8_t* out, int outBytes) {
  // Pairs (p.c, q.c) for channels 0..2 of pixels p and q = p + 1; the rest zero.
  const __m256i pairs = channels == 3
                            ? _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4,
                                                                        5, 10, 11, -1, -1, -1, -1))
                            : _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4,
                                                                        5, 12, 13, -1, -1, -1, -1));
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  const ptrdiff_t step = 2 * channels;
  const int positions = axis.Positions();
  for (int j = 0; j < positions; ++j, out += outBytes) {
    const auto position = static_cast<size_t>(j);
    const int16_t* px = row + static_cast<ptrdiff_t>(axis.First[position] - origin) * channels;
    const int16_t* w = axis.WeightsOf(j);
    const int taps = (axis.Count[position] + 3) & ~3;
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < taps; k += 4, px += 2 * step, w += 4) {
      const __m256i v =
          _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(px + step),
                                                  reinterpret_cast<const __m128i*>(px)),
                              pairs);
      const __m256i wv = _mm256_permutevar8x32_epi32(
          _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w))), spread);
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, wv));
    }
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kHorizontalShift);
    const __m128i words = _mm_packs_epi32(sum, sum);
    sum = _mm_packus_epi16(words, words);
    const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    if (outBytes == 4) {
      const uint32_t pixel = bgr | 0xFF000000u;
      std::memcpy(out, &pixel, 4);
    } else if (j + 1 < positions) {
      // One 4-byte store; its last byte belongs to the next pixel, written right after.
      std::memcpy(out, &bgr, 4);
    } else {
      out[0] = static_cast<uint8_t>(bgr);
      out[1] = static_cast<uint8_t>(bgr >> 8);
      out[2] = static_cast<uint8_t>(bgr >> 16);
    }
  }
}

}  // namespace

const TResampleKernels* Avx2Kernels() {
  static constexpr TResampleKernels kAvx2{VerticalAvx2, HorizontalAvx2};
  return &kAvx2;
}

}  // namespace resampling

#else

namespace resampling {
const TResampleKernels* Avx2Kernels() {
  return nullptr;
}
}  // namespace resampling

#endif
