// The Lanczos-3 resampler against a slow double-precision reference written here, its
// clipping, its error cases, and its two code paths against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "imaging/Resample.h"
#include "tests/support/Checksum.h"

namespace {

// ---- Pictures ---------------------------------------------------------------------------

enum class TContent { Noise, Scan };

// Handles only 24- and 32-bit bitmaps, stored blue, green, red. `extra` goes into the fourth byte
// of a 32-bit pixel and is dropped at 24 bits.
void SetPixel(TBitmap& bitmap, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t extra) {
  const int bytes = bitmap.PixelFormat() / 8;
  uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
  p[0] = b;
  p[1] = g;
  p[2] = r;
  if (bytes == 4) p[3] = extra;
}

// Noise is the hardest case for ringing and overflow; "scan" has paper, soft shading and
// hard dark strokes like a scanned page. The bytes are the top ones of std::mt19937, whose
// sequence the standard fixes, so that the pictures and the checksums of what is drawn from
// them are the same with every standard library.
TBitmap MakePicture(int width, int height, int format, TContent content, uint32_t seed) {
  TBitmap bitmap(width, height, format);
  std::mt19937 random(seed);
  auto byte = [&random] { return static_cast<uint8_t>(random() >> 24); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (content == TContent::Noise) {
        // The declarators are evaluated left to right, which fixes the order of the draws; four
        // byte() calls written as arguments of SetPixel would have no fixed order. `extra` is
        // drawn for 24-bit pictures too, so one seed gives the same colours at both depths.
        const uint8_t b = byte(), g = byte(), r = byte(), extra = byte();
        SetPixel(bitmap, x, y, b, g, r, extra);
        continue;
      }
      const bool stroke = (x / 3 + y / 5) % 7 == 0 || (x * 7 + y * 3) % 23 < 2;
      // Paper lies between 235 - 19 - 5 = 211 and 235, strokes between 20 and 34. With the offsets
      // of -4 and +8 below, the channels stay within 16 ... 243, so the casts cannot wrap. The
      // byte() here is also drawn for stroke pixels, which therefore use three draws instead of
      // two; moving it would change the pictures and their checksums.
      const int paper = 235 - (x + y) % 20 - byte() % 6;
      const int shade = stroke ? 20 + byte() % 15 : paper;
      const uint8_t extra = byte();
      SetPixel(bitmap, x, y, static_cast<uint8_t>(shade), static_cast<uint8_t>(shade - 4),
               static_cast<uint8_t>(std::min(255, shade + 8)), extra);
    }
  }
  return bitmap;
}

// Fills the raw buffer instead of going through SetPixel, so it also serves depths such as the 1-
// and 15-bit targets of the error test.
TBitmap FilledBitmap(int width, int height, int format, uint8_t value) {
  TBitmap bitmap(width, height, format);
  std::fill(bitmap.Pixels().begin(), bitmap.Pixels().end(), value);
  return bitmap;
}

// Returns blue, green, red as int, so that callers can subtract levels without wrapping. The
// fourth byte of 32-bit pixels is left out, so tests that care about it must look at the bytes
// themselves.
std::array<int, 3> ColourAt(const TBitmap& bitmap, int x, int y) {
  const uint8_t* p =
      bitmap.ScanLine(y) + static_cast<size_t>(x) * static_cast<size_t>(bitmap.PixelFormat() / 8);
  return {p[0], p[1], p[2]};
}

// ---- Reference --------------------------------------------------------------------------

double Sinc(double x) {
  // The limit at zero. The division would give NaN here, which would spread through the sum into
  // every weight of the position.
  if (x == 0) return 1.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Weights of every source sample for output position `position` of an axis mapping `in`
// samples onto `out`: Lanczos-3 stretched by the reduction factor when shrinking, samples
// outside the picture left out and the rest normalised.
std::vector<double> ReferenceWeights(int in, int64_t out, int64_t position) {
  // Samples sit at half positions. Mapping 4 samples onto 2 gives scale 2 and, for position 0,
  // center 1.0, midway between samples 0 and 1 at 0.5 and 1.5. Their distances d are -0.25 and
  // 0.25, those of samples 2 and 3 are 0.75 and 1.25, so all four contribute.
  const double scale = static_cast<double>(in) / static_cast<double>(out);
  // When enlarging, the scale is below 1 and the kernel keeps its radius of 3 source samples; when
  // shrinking, the radius grows to 3 * scale, so that no source sample is skipped between two
  // output positions.
  const double stretch = std::max(1.0, scale);
  const double center = (static_cast<double>(position) + 0.5) * scale;
  std::vector<double> weights(static_cast<size_t>(in));
  double sum = 0;
  for (size_t s = 0; s < weights.size(); ++s) {
    const double d = (static_cast<double>(s) + 0.5 - center) / stretch;
    weights[s] = std::fabs(d) < 3 ? Sinc(d) * Sinc(d / 3) : 0.0;
    sum += weights[s];
  }
  // Near an edge part of the kernel falls outside the picture and the sum changes. Dividing by it
  // keeps the brightness there, so a flat picture stays flat up to its border.
  for (double& w : weights) w /= sum;
  return weights;
}

// The resampled picture of width × height (or the part [x0, x0 + columns) × [y0, y0 + lines)
// of it) in doubles, channel by channel, before rounding.
struct TReference {
  int Columns = 0;
  int Lines = 0;
  std::vector<double> Values;  // blue, green, red per pixel, rows top-down

  // The kernel has negative lobes, so hard edges can overshoot: a value of -4.2 becomes 0 and
  // 258.7 becomes 255. This is the result an 8-bit bitmap should hold.
  std::array<int, 3> Rounded(int x, int y) const {
    std::array<int, 3> c{};
    for (size_t k = 0; k < 3; ++k) {
      c[k] = static_cast<int>(std::clamp(std::round(At(x, y, k)), 0.0, 255.0));
    }
    return c;
  }

  double At(int x, int y, size_t channel) const {
    const size_t pixel =
        static_cast<size_t>(y) * static_cast<size_t>(Columns) + static_cast<size_t>(x);
    return Values[pixel * 3 + channel];
  }
};

// Works in two passes, first across each source line, then down the columns, and keeps the values
// between them unrounded and unclamped. x0 and y0 count from the corner of the full width x height
// picture, while negative `columns` or `lines` mean the whole extent. A picture too large to hold
// can thus be checked through a small part of it.
TReference Reference(const TBitmap& source, int64_t width, int64_t height, int64_t x0 = 0,
                     int64_t y0 = 0, int columns = -1, int lines = -1) {
  TReference ref;
  ref.Columns = columns < 0 ? static_cast<int>(width) : columns;
  ref.Lines = lines < 0 ? static_cast<int>(height) : lines;
  const int w = source.Width();
  const size_t rowValues = static_cast<size_t>(ref.Columns) * 3;
  // One row per source line, already at the output's width; the vertical pass below reads it in
  // place of the source.
  std::vector<double> across(static_cast<size_t>(source.Height()) * rowValues, 0.0);
  for (int i = 0; i < ref.Columns; ++i) {
    const std::vector<double> weights = ReferenceWeights(w, width, x0 + i);
    for (int y = 0; y < source.Height(); ++y) {
      for (int s = 0; s < w; ++s) {
        const double weight = weights[static_cast<size_t>(s)];
        // Skips the samples beyond the kernel's reach. This saves time only, since they would add
        // nothing.
        if (weight == 0) continue;
        const std::array<int, 3> c = ColourAt(source, s, y);
        double* out = &across[static_cast<size_t>(y) * rowValues + static_cast<size_t>(i) * 3];
        for (size_t k = 0; k < 3; ++k) out[k] += weight * c[k];
      }
    }
  }
  ref.Values.assign(static_cast<size_t>(ref.Lines) * rowValues, 0.0);
  for (int j = 0; j < ref.Lines; ++j) {
    const std::vector<double> weights = ReferenceWeights(source.Height(), height, y0 + j);
    for (int s = 0; s < source.Height(); ++s) {
      const double weight = weights[static_cast<size_t>(s)];
      if (weight == 0) continue;
      // The three channels of all the columns share the weight of their line, so the row is
      // handled as a flat run of values.
      for (size_t v = 0; v < rowValues; ++v) {
        ref.Values[static_cast<size_t>(j) * rowValues + v] +=
            weight * across[static_cast<size_t>(s) * rowValues + v];
      }
    }
  }
  return ref;
}

struct TDifference {
  int MaxAbs = 0;
  // Stays infinite when there is no error at all, which passes any lower bound.
  double Psnr = INFINITY;
};

// Compares `bitmap` at (left, top) with the whole reference: the largest difference from the
// rounded result, and the peak signal-to-noise ratio against the exact result limited to
// 0 ... 255 (so it includes the unavoidable error of rounding to 8 bits, about 59 dB).
TDifference Compare(const TBitmap& bitmap, int left, int top, const TReference& ref) {
  TDifference diff;
  double squares = 0;
  for (int y = 0; y < ref.Lines; ++y) {
    for (int x = 0; x < ref.Columns; ++x) {
      const std::array<int, 3> got = ColourAt(bitmap, left + x, top + y);
      for (size_t k = 0; k < 3; ++k) {
        const double exact = ref.At(x, y, k);
        // The exact value is clamped but not rounded. Overshoot that no bitmap can store is not
        // counted as an error, while the loss from rounding is.
        const double e = got[k] - std::clamp(exact, 0.0, 255.0);
        squares += e * e;
        diff.MaxAbs = std::max(diff.MaxAbs, std::abs(got[k] - ref.Rounded(x, y)[k]));
      }
    }
  }
  const double mse = squares / (static_cast<double>(ref.Lines) * ref.Columns * 3);
  // A mean square error of zero would divide by zero. Rounding alone gives about 1/12, hence 10 *
  // log10(65025 * 12), or about 59 dB.
  if (mse > 0) diff.Psnr = 10 * std::log10(255.0 * 255.0 / mse);
  return diff;
}

// The fixed-point weights and 16-bit intermediate keep every pixel within one level of the
// rounded exact result, and the error against the unrounded result small.
constexpr int kMaxLevels = 1;
// 55 dB corresponds to a mean square error of about 0.21, against 0.083 from rounding alone. Being
// off by one level is thus tolerated in some pixels but not throughout the picture.
constexpr double kMinPsnr = 55.0;

// Tests loop over this list, so a machine without AVX2 still checks the portable path instead of
// failing.
std::vector<TResamplePath> Paths() {
  std::vector<TResamplePath> paths{TResamplePath::Portable};
  if (ResampleAvx2Available()) paths.push_back(TResamplePath::Avx2);
  return paths;
}

std::string PathName(TResamplePath path) {
  return path == TResamplePath::Avx2 ? "AVX2" : "portable";
}

// ---- Accuracy ---------------------------------------------------------------------------

struct TSizeCase {
  const char* Name;
  int SourceWidth, SourceHeight, Width, Height;
  int SourceFormat, TargetFormat;
  TContent Content;
  const char* Checksum;  // of the output's pixels (testsupport::TChecksum), both paths
};

// The rows cover both directions on each axis, mixed depths and the smallest sizes. In "shrink
// 700x" the kernel reaches 3 * 700 = 2100 samples to either side, a span wider than the 2800
// samples of the row, so every output pixel has its kernel cut off at an edge.
const TSizeCase kSizeCases[] = {
    {"shrink 2.3x", 230, 310, 100, 134, 24, 24, TContent::Scan, "94482eea16eb1a47"},
    {"shrink noise", 230, 310, 100, 134, 24, 24, TContent::Noise, "f29cb9f4a7de02ee"},
    {"shrink 11x", 400, 300, 37, 27, 32, 24, TContent::Noise, "ab27f0d99c54078d"},
    {"shrink 700x", 2800, 6, 4, 3, 24, 24, TContent::Scan, "a5892ef9fbf0677d"},
    {"shrink barely", 101, 99, 100, 98, 24, 32, TContent::Noise, "1cc8ec730fe0d945"},
    {"enlarge 7x", 17, 13, 120, 95, 24, 32, TContent::Noise, "2496a871ec5b75a1"},
    {"enlarge slightly", 60, 45, 67, 49, 32, 32, TContent::Scan, "82e89fa7b3a2f9fa"},
    {"x shrinks, y grows", 300, 20, 40, 150, 24, 24, TContent::Noise, "eda857cb9effa64c"},
    {"x grows, y shrinks", 20, 300, 150, 40, 32, 24, TContent::Noise, "af05ead5eba28037"},
    {"tiny 2x2 grows", 2, 2, 7, 5, 24, 24, TContent::Noise, "c55cb1e6fe93d056"},
    {"tiny 3x2 to one pixel", 3, 2, 1, 1, 24, 24, TContent::Noise, "ce555419877637e0"},
    {"one pixel grows", 1, 1, 9, 4, 32, 24, TContent::Noise, "36a926fe250cb105"},
    {"one pixel stays", 1, 1, 1, 1, 24, 24, TContent::Noise, "6d460818c0137c5d"},
    {"column shrinks", 1, 200, 1, 37, 24, 24, TContent::Noise, "83b0f3934a318fda"},
    {"column grows wide", 1, 50, 5, 120, 24, 32, TContent::Noise, "a9c4af81c9c4f9ab"},
    {"row grows", 150, 1, 400, 1, 32, 24, TContent::Noise, "19a60dbeeb6732b8"},
    {"row shrinks tall", 150, 1, 20, 3, 24, 24, TContent::Noise, "de00f013e7e6d94c"},
    {"everything into one pixel", 57, 41, 1, 1, 24, 24, TContent::Scan, "8249421a7f31730f"},
};

TEST(ResampleTest, MatchesDoublePrecisionReference) {
  for (const TSizeCase& c : kSizeCases) {
    const TBitmap source = MakePicture(c.SourceWidth, c.SourceHeight, c.SourceFormat, c.Content, 7);
    // Computed once per case, outside the loop over the paths, because the reference visits every
    // source sample for every output position.
    const TReference ref = Reference(source, c.Width, c.Height);
    for (TResamplePath path : Paths()) {
      SCOPED_TRACE(std::string(c.Name) + ", " + PathName(path));
      TBitmap target(c.Width, c.Height, c.TargetFormat);
      ResampleInto(source, target, 0, 0, c.Width, c.Height, path);
      const TDifference diff = Compare(target, 0, 0, ref);
      EXPECT_LE(diff.MaxAbs, kMaxLevels);
      EXPECT_GE(diff.Psnr, kMinPsnr);
    }
  }
}

// The pixel bytes of a bitmap, without the padding at the end of its rows.
std::string PixelChecksum(const TBitmap& bitmap) {
  testsupport::TChecksum checksum;
  const size_t rowBytes =
      static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.PixelFormat() / 8);
  // For 32-bit targets the fourth byte goes into the checksum as well, although Compare never
  // looks at it.
  for (int y = 0; y < bitmap.Height(); ++y) checksum.Add(bitmap.ScanLine(y), rowBytes);
  return checksum.Hex();
}

// Every output byte is pinned besides the error bounds above: a change of the arithmetic
// shows here even while it stays within them, and is taken on by updating the checksums.
TEST(ResampleTest, OutputMatchesItsChecksum) {
  for (const TSizeCase& c : kSizeCases) {
    // The seed, the order of the draws in MakePicture and the table's sizes all feed into the
    // checksums; changing one of them invalidates the pinned values even if the resampler is
    // untouched.
    const TBitmap source = MakePicture(c.SourceWidth, c.SourceHeight, c.SourceFormat, c.Content, 7);
    for (TResamplePath path : Paths()) {
      SCOPED_TRACE(std::string(c.Name) + ", " + PathName(path));
      TBitmap target(c.Width, c.Height, c.TargetFormat);
      ResampleInto(source, target, 0, 0, c.Width, c.Height, path);
      EXPECT_EQ(PixelChecksum(target), c.Checksum);
    }
  }
}

// At scale 1 the output centres fall on the source samples. The sinc is 1 at distance 0 and 0 at
// other whole distances, so each pixel takes only its own sample, and even noise must come back
// byte for byte.
TEST(ResampleTest, SameSizeCopiesExactly) {
  const TBitmap source = MakePicture(64, 48, 24, TContent::Noise, 3);
  for (TResamplePath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    TBitmap target(64, 48, 24);
    ResampleInto(source, target, 0, 0, 64, 48, path);
    EXPECT_EQ(target.Pixels(), source.Pixels());
  }
}

// Allows no deviation, unlike the comparison with the reference. Weights whose sum is slightly off
// after rounding to fixed point could turn 255 into 254, which kMaxLevels would let through. The
// 20000 to 2 case spreads the sum over thousands of tiny weights.
TEST(ResampleTest, ConstantPictureStaysExactlyConstant) {
  struct TCase {
    int SourceWidth, SourceHeight, Width, Height;
    std::array<uint8_t, 3> Colour;
  };
  const TCase cases[] = {
      {300, 200, 77, 41, {0, 0, 0}},      {300, 200, 77, 41, {255, 255, 255}},
      {13, 9, 200, 150, {255, 255, 255}}, {13, 9, 200, 150, {17, 128, 250}},
      {250, 3, 21, 90, {1, 254, 99}},     {2, 1, 5, 7, {255, 0, 255}},
      {1000, 7, 3, 1, {200, 201, 202}},   {20000, 2, 2, 1, {255, 255, 255}},
  };
  for (const TCase& c : cases) {
    TBitmap source(c.SourceWidth, c.SourceHeight, 32);
    for (int y = 0; y < c.SourceHeight; ++y) {
      for (int x = 0; x < c.SourceWidth; ++x) {
        // The fourth byte varies from pixel to pixel so that any leak into the colours or into the
        // target's own fourth byte shows up; the target must hold 255 there.
        SetPixel(source, x, y, c.Colour[0], c.Colour[1], c.Colour[2],
                 static_cast<uint8_t>((x * 31 + y) & 255));
      }
    }
    for (TResamplePath path : Paths()) {
      SCOPED_TRACE(std::to_string(c.SourceWidth) + "x" + std::to_string(c.SourceHeight) + " into " +
                   std::to_string(c.Width) + "x" + std::to_string(c.Height) + ", " +
                   PathName(path));
      TBitmap target(c.Width, c.Height, 32);
      ResampleInto(source, target, 0, 0, c.Width, c.Height, path);
      int wrong = 0;
      for (int y = 0; y < c.Height; ++y) {
        for (int x = 0; x < c.Width; ++x) {
          const uint8_t* p = target.ScanLine(y) + x * 4;
          wrong += p[0] != c.Colour[0] || p[1] != c.Colour[1] || p[2] != c.Colour[2] || p[3] != 255;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// One-pixel stripes shrunk by 2.5 would show a beat pattern with an unstretched kernel.
TEST(ResampleTest, ShrinkingFineStripesGivesEvenGrey) {
  TBitmap source(600, 4, 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 600; ++x) {
      const uint8_t v = x % 2 ? 255 : 0;
      SetPixel(source, x, y, v, v, v, 0);
    }
  }
  for (TResamplePath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    TBitmap target(240, 4, 24);
    ResampleInto(source, target, 0, 0, 240, 4, path);
    int lowest = 255, highest = 0;
    for (int y = 0; y < 4; ++y) {
      // The kernel reaches 3 * 2.5 = 7.5 source samples. Column 3 is centred at 3.5 * 2.5 = 8.75
      // and sees a full window, column 2 at 6.25 does not. The same holds at the right end, where
      // 236 is the last column with a full window.
      for (int x = 3; x < 237; ++x) {
        lowest = std::min(lowest, ColourAt(target, x, y)[1]);
        highest = std::max(highest, ColourAt(target, x, y)[1]);
      }
    }
    // The mean of the stripes is 127.5, and the bounds leave a little room around it for the
    // ripple of the kernel and for rounding.
    EXPECT_GE(lowest, 125);
    EXPECT_LE(highest, 130);
  }
}

TEST(ResampleTest, FourthSourceByteDoesNotMatter) {
  const TBitmap wide = MakePicture(90, 70, 32, TContent::Noise, 11);
  // Holds the same colours as `wide` without its noisy fourth bytes. The target size shrinks
  // across and grows down, so both kinds of pass are exercised.
  TBitmap narrow(90, 70, 24);
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 90; ++x) {
      const std::array<int, 3> c = ColourAt(wide, x, y);
      SetPixel(narrow, x, y, static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
               static_cast<uint8_t>(c[2]), 0);
    }
  }
  for (TResamplePath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    TBitmap fromWide(41, 103, 24), fromNarrow(41, 103, 24);
    ResampleInto(wide, fromWide, 0, 0, 41, 103, path);
    ResampleInto(narrow, fromNarrow, 0, 0, 41, 103, path);
    EXPECT_EQ(fromWide.Pixels(), fromNarrow.Pixels());
  }
}

// ---- Clipping ---------------------------------------------------------------------------

struct TClipCase {
  const char* Name;
  int Left, Top, Width, Height;  // in a 60 × 40 target
};

const TClipCase kPartlyOutside[] = {
    {"left", -17, 5, 50, 30},
    {"top", 4, -23, 50, 30},
    {"right", 31, 6, 50, 30},
    {"bottom", 3, 25, 50, 30},
    {"top left corner", -9, -8, 25, 20},
    {"every side", -30, -11, 130, 77},
    {"inside", 7, 3, 41, 29},
};

// Draws the same rectangle into a target large enough to hold it, then cuts out the part
// that falls on the small one.
TEST(ResampleTest, ClippedDrawingEqualsCutOutOfFullDrawing) {
  const TBitmap source = MakePicture(83, 61, 24, TContent::Noise, 5);
  // Must exceed the farthest overhang so that the large drawing is itself never clipped. The
  // widest case runs from -30 to 100, which becomes 170 to 300 in a target 460 pixels wide.
  constexpr int kMargin = 200;
  for (const TClipCase& c : kPartlyOutside) {
    for (int format : {24, 32}) {
      for (TResamplePath path : Paths()) {
        SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(format) + " bits, " +
                     PathName(path));
        TBitmap large(60 + 2 * kMargin, 40 + 2 * kMargin, format);
        ResampleInto(source, large, c.Left + kMargin, c.Top + kMargin, c.Width, c.Height, path);
        const TBitmap before = FilledBitmap(60, 40, format, 0x5A);
        TBitmap small = before;
        ResampleInto(source, small, c.Left, c.Top, c.Width, c.Height, path);
        int wrong = 0, drawn = 0;
        for (int y = 0; y < 40; ++y) {
          for (int x = 0; x < 60; ++x) {
            const bool inside =
                x >= c.Left && x < c.Left + c.Width && y >= c.Top && y < c.Top + c.Height;
            const TBitmap& expected = inside ? large : before;
            const int ex = inside ? x + kMargin : x, ey = inside ? y + kMargin : y;
            const auto bytes = static_cast<size_t>(format / 8);
            const auto at = static_cast<size_t>(x);
            drawn += inside;
            // Compares whole pixels including the fourth byte. Inside the rectangle they must
            // match the large drawing, outside it the fill value must survive.
            wrong +=
                !std::equal(small.ScanLine(y) + at * bytes, small.ScanLine(y) + (at + 1) * bytes,
                            expected.ScanLine(ey) + static_cast<size_t>(ex) * bytes);
          }
        }
        // Guards against a table entry that misses the target, which would otherwise pass without
        // testing any drawn pixel.
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// The first four rectangles only touch the target's border: -50 + 50 ends at column 0, and column
// 60 is the first one beyond the right edge. Negative sizes are not read as mirrored rectangles,
// although "negative width" would then cover the visible columns 20 to 39.
TEST(ResampleTest, NothingVisibleDrawsNothing) {
  const TClipCase cases[] = {
      {"wholly left", -50, 5, 50, 30},
      {"wholly above", 4, -30, 50, 30},
      {"wholly right", 60, 6, 50, 30},
      {"wholly below", 3, 40, 50, 30},
      {"far away", -2000000000, 2000000000, 2000000000, 100},
      {"zero width", 5, 5, 0, 30},
      {"zero height", 5, 5, 30, 0},
      {"negative width", 40, 5, -20, 30},
      {"negative height", 5, 30, 20, -25},
      {"both negative", 50, 30, -40, -20},
  };
  const TBitmap source = MakePicture(20, 10, 32, TContent::Noise, 9);
  for (const TClipCase& c : cases) {
    for (TResamplePath path : Paths()) {
      SCOPED_TRACE(std::string(c.Name) + ", " + PathName(path));
      const TBitmap before = FilledBitmap(60, 40, 24, 0xA5);
      TBitmap target = before;
      ResampleInto(source, target, c.Left, c.Top, c.Width, c.Height, path);
      EXPECT_EQ(target.Pixels(), before.Pixels());
    }
  }
}

// A rectangle millions of pixels wide is only computed where it is visible.
TEST(ResampleTest, HugeRectangleComputesOnlyTheVisiblePart) {
  const TBitmap source = MakePicture(40, 30, 24, TContent::Noise, 13);
  const int width = 2000000000, height = 1500000000;
  const int left = -1234567890, top = -987654321;
  // The visible part starts at column 1234567890 of the full picture, near source position 24.7 of
  // 40. Its 32 columns span less than a millionth of a source sample, so the result is almost
  // flat, and an overflow in the position arithmetic would land on a different spot of the noise.
  const TReference ref = Reference(source, width, height, -left, -top, 32, 24);
  for (TResamplePath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    TBitmap target(32, 24, 32);
    ResampleInto(source, target, left, top, width, height, path);
    const TDifference diff = Compare(target, 0, 0, ref);
    // Only the largest difference is checked. In a nearly flat picture the pixels share their
    // rounding error, and one close to 0.5 in every channel would alone bring the ratio down to
    // about 54 dB, below kMinPsnr.
    EXPECT_LE(diff.MaxAbs, kMaxLevels);
  }
}

// ---- Errors -----------------------------------------------------------------------------

TEST(ResampleTest, UnsupportedInputFailsAndLeavesTargetAlone) {
  struct TCase {
    const char* Name;
    int SourceFormat, SourceWidth, TargetFormat;
    const char* Message;
  };
  const TCase cases[] = {
      {"8-bit source", 8, 10, 24, "Resampling needs a 24- or 32-bit source bitmap"},
      {"16-bit source", 16, 10, 32, "Resampling needs a 24- or 32-bit source bitmap"},
      {"1-bit target", 24, 10, 1, "Resampling needs a 24- or 32-bit target bitmap"},
      {"15-bit target", 32, 10, 15, "Resampling needs a 24- or 32-bit target bitmap"},
      {"empty source", 24, 0, 24, "Cannot resample an empty bitmap"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBitmap source(c.SourceWidth, 10, c.SourceFormat);
    const TBitmap before = FilledBitmap(30, 20, c.TargetFormat, 0x33);
    TBitmap target = before;
    try {
      ResampleInto(source, target, 0, 0, 30, 20);
      // Not fatal, so the check of the target below and the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(target.Pixels(), before.Pixels());
  }
}

TEST(ResampleTest, RefusesToDrawABitmapIntoItself) {
  TBitmap bitmap = MakePicture(30, 20, 24, TContent::Noise, 1);
  // Must be a copy with pixels of its own, since the check at the end compares it with the bitmap
  // that was passed as both source and target.
  const TBitmap before = bitmap;
  EXPECT_THROW(ResampleInto(bitmap, bitmap, 0, 0, 10, 10), Exception);
  EXPECT_EQ(bitmap.Pixels(), before.Pixels());
}

// ---- The two paths ----------------------------------------------------------------------

TEST(ResampleTest, ForcingAvx2WithoutItFails) {
  // Runs only where AVX2 is missing. Asking for that path by name must then throw and not fall
  // back quietly to the portable one.
  if (ResampleAvx2Available()) GTEST_SKIP() << "this processor and build have the AVX2 path";
  const TBitmap source = MakePicture(10, 10, 24, TContent::Noise, 1);
  TBitmap target(5, 5, 24);
  EXPECT_THROW(ResampleInto(source, target, 0, 0, 5, 5, TResamplePath::Avx2), Exception);
}

TEST(ResampleTest, Avx2AndPortablePathsAgreeBitForBit) {
  if (!ResampleAvx2Available()) {
    GTEST_SKIP() << "this processor or build has no AVX2, so there is only the portable path";
  }
  std::mt19937 random(2024);
  // The standard does not fix the algorithm of uniform_int_distribution, so the sizes can differ
  // between standard libraries. That is harmless here because no checksum depends on them.
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 80; ++round) {
    const int sourceWidth = between(1, 260), sourceHeight = between(1, 260);
    const int sourceFormat = between(0, 1) ? 32 : 24, targetFormat = between(0, 1) ? 32 : 24;
    const int targetWidth = between(1, 200), targetHeight = between(1, 200);
    const int width = between(1, 300), height = between(1, 300);
    // Both ends are included: at -width or targetWidth the rectangle just misses the target, and
    // both paths must leave it blank.
    const int left = between(-width, targetWidth), top = between(-height, targetHeight);
    SCOPED_TRACE(std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) + " into " +
                 std::to_string(width) + "x" + std::to_string(height) + " at " +
                 std::to_string(left) + "," + std::to_string(top));
    const TBitmap source =
        MakePicture(sourceWidth, sourceHeight, sourceFormat,
                    round % 3 ? TContent::Noise : TContent::Scan, static_cast<uint32_t>(round));
    const TBitmap blank = FilledBitmap(targetWidth, targetHeight, targetFormat, 0x77);
    TBitmap portable = blank, avx2 = blank;
    ResampleInto(source, portable, left, top, width, height, TResamplePath::Portable);
    ResampleInto(source, avx2, left, top, width, height, TResamplePath::Avx2);
    // Fatal, so the first differing round ends the test, with its sizes in the trace, instead of
    // up to 80 failures printing whole buffers.
    ASSERT_EQ(portable.Pixels(), avx2.Pixels());
  }
}

TEST(ResampleTest, Avx2AndPortablePathsAgreeOnAPageSizedPicture) {
  if (!ResampleAvx2Available()) {
    GTEST_SKIP() << "this processor or build has no AVX2, so there is only the portable path";
  }
  // Far larger than the random pictures, which end at 260 pixels a side, and drawn without
  // clipping.
  const TBitmap source = MakePicture(1240, 1754, 24, TContent::Scan, 17);
  for (int format : {24, 32}) {
    SCOPED_TRACE(format);
    TBitmap portable(600, 750, format), avx2(600, 750, format);
    ResampleInto(source, portable, 0, 0, 600, 750, TResamplePath::Portable);
    ResampleInto(source, avx2, 0, 0, 600, 750, TResamplePath::Avx2);
    EXPECT_EQ(portable.Pixels(), avx2.Pixels());
  }
}

TEST(ResampleTest, AutoPathDrawsTheSameAsTheChosenOne) {
  const TBitmap source = MakePicture(97, 55, 24, TContent::Noise, 21);
  TBitmap automatic(50, 80, 24), portable(50, 80, 24);
  // Leaves the choice of path to the default argument. Comparing with the portable path holds on
  // any machine only because the two paths agree bit for bit.
  ResampleInto(source, automatic, 0, 0, 50, 80);
  ResampleInto(source, portable, 0, 0, 50, 80, TResamplePath::Portable);
  EXPECT_EQ(automatic.Pixels(), portable.Pixels());
}

}  // namespace
