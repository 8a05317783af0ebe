/*
 * Checks the greyscale, quarter-turn, 24-bit and JPEG conversions on bitmaps whose results are
 * known pixel by pixel. SetPixel writes blue, green and red bytes straight into a scan line, the
 * conversion runs, and PixelOf reads the result back as an Rgb. Greyscale is also held against
 * DirectGrey, a second form of the formula, over the whole colour cube, and a turned picture
 * against the source pixel that each position must come from. No bitmap is shared between tests,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/Conversions.h"
#include "imaging/JpegCodec.h"
#include "imaging/PixelFormats.h"
#include "tests/imaging/TestPattern.h"

namespace {

using imagingtest::Rgb;

// Fits 24- and 32-bit bitmaps only: the pixel step is format / 8, so 3 or 4 bytes, and a fourth
// byte stays as it was. x and y must lie inside the bitmap, as they become a plain pointer offset.
void SetPixel(TBitmap& bitmap, int x, int y, Rgb c) {
  uint8_t* p =
      bitmap.ScanLine(y) + static_cast<size_t>(x) * static_cast<size_t>(bitmap.PixelFormat() / 8);
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// ---- Greyscale ---------------------------------------------------------------------------

// The formula written out once more, independently of the implementation's tables.
int DirectGrey(int r, int g, int b) {
  // The long double type and the order of the sums are part of the rule, because they decide on
  // which side of a half a value lands. nearbyint takes exact halves to even in the default
  // rounding mode.
  const long double v = (r * 0.3L + g * 0.6L) + b * 0.1L;
  return static_cast<int>(std::nearbyint(v));
}

struct GreyCase {
  Rgb colour;
  int grey;
};

TEST(ConvertToGrayscale, GivesTheGreyValuesOfTheTable) {
  // No plain rule for halves gives this table. Red 255 is 76.5 and becomes 76, so halves do not
  // just go up; {0, 1, 99} is 10.5 and becomes 11, so they do not just go to even.
  const GreyCase cases[] = {
      {{255, 0, 0}, 76},      {{0, 255, 0}, 153}, {{0, 0, 255}, 26}, {{10, 20, 30}, 18},
      {{255, 255, 255}, 255}, {{0, 1, 99}, 11},   {{0, 2, 173}, 19}, {{0, 0, 0}, 0},
  };
  TBitmap bitmap(static_cast<int>(std::size(cases)), 1, 24);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SetPixel(bitmap, static_cast<int>(i), 0, cases[i].colour);
  }
  ConvertToGrayscale(bitmap);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(ToString(cases[i].colour));
    const uint8_t g = static_cast<uint8_t>(cases[i].grey);
    EXPECT_EQ(imagingtest::PixelOf(bitmap, static_cast<int>(i), 0), (Rgb{g, g, g}));
    EXPECT_EQ(GrayValueOf(cases[i].colour.r, cases[i].colour.g, cases[i].colour.b), cases[i].grey);
  }
}

// Every one of the 2^24 colours once, in a 4096 x 4096 bitmap.
TEST(ConvertToGrayscale, MatchesTheDirectFormulaOnEveryColour) {
  TBitmap bitmap(4096, 4096, 24);
  for (int y = 0; y < 4096; ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < 4096; ++x, p += 3) {
      // Runs from 0 to 2^24 - 1 over the rows. The low byte becomes red, the middle one green and
      // the high one blue, and the checking loop must unpack it the same way.
      const uint32_t colour = static_cast<uint32_t>(y) * 4096 + static_cast<uint32_t>(x);
      p[0] = static_cast<uint8_t>(colour >> 16);
      p[1] = static_cast<uint8_t>(colour >> 8);
      p[2] = static_cast<uint8_t>(colour);
    }
  }
  ConvertToGrayscale(bitmap);
  int64_t mismatches = 0;
  int64_t aboveDecimal = 0;
  for (int y = 0; y < 4096; ++y) {
    const uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < 4096; ++x, p += 3) {
      const uint32_t colour = static_cast<uint32_t>(y) * 4096 + static_cast<uint32_t>(x);
      const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = static_cast<int>(colour >> 16);
      const int want = DirectGrey(r, g, b);
      if (p[0] != want || p[1] != want || p[2] != want) ++mismatches;
      // Exact decimal arithmetic, halves to even, on tenths: 3r + 6g + b.
      const int tenths = 3 * r + 6 * g + b;
      // Whole tenths keep floating-point error out: 105 is a tie and 10 is even, so it gives 10;
      // 255 gives 25 + 1 = 26; 104 is no tie and gives 109 / 10 = 10.
      const int decimal =
          tenths % 10 == 5 ? (tenths / 10) + ((tenths / 10) % 2) : (tenths + 5) / 10;
      if (want > decimal) ++aboveDecimal;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The weights lie just above their decimal values: about one colour in fifty rounds up.
  EXPECT_GT(aboveDecimal, (int64_t{1} << 24) / 60);
  // The bounds are 279620 and 419430 colours and test DirectGrey alone, not the bitmap: long
  // double has to tip some ties upwards here. With exact decimals the count would be 0.
  EXPECT_LT(aboveDecimal, (int64_t{1} << 24) / 40);
}

TEST(ConvertToGrayscale, KeepsTheFormat) {
  TBitmap bitmap32(2, 1, 32);
  SetPixel(bitmap32, 0, 0, {0, 1, 99});
  SetPixel(bitmap32, 1, 0, {255, 0, 0});
  bitmap32.ScanLine(0)[3] = 0x5A;
  ConvertToGrayscale(bitmap32);
  EXPECT_EQ(bitmap32.PixelFormat(), 32);
  EXPECT_EQ(imagingtest::PixelOf(bitmap32, 0, 0), (Rgb{11, 11, 11}));
  EXPECT_EQ(imagingtest::PixelOf(bitmap32, 1, 0), (Rgb{76, 76, 76}));
  EXPECT_EQ(bitmap32.ScanLine(0)[3], 0x5A) << "the fourth byte is left alone";

  TBitmap palette(3, 1, 8);
  // A palette bitmap is converted through its colour table: the entries turn grey, while the index
  // 2 in the first pixel has to stay.
  palette.Palette() = {{255, 0, 0}, {0, 2, 173}, {10, 20, 30}};
  palette.ScanLine(0)[0] = 2;
  ConvertToGrayscale(palette);
  EXPECT_EQ(palette.PixelFormat(), 8);
  EXPECT_EQ(palette.Palette(), (std::vector<TRGBQuad>{{76, 76, 76}, {19, 19, 19}, {18, 18, 18}}));
  EXPECT_EQ(palette.ScanLine(0)[0], 2);

  TBitmap words(1, 1, 16);
  const uint16_t red = 0xF800;
  std::memcpy(words.ScanLine(0), &red, 2);
  ConvertToGrayscale(words);
  uint16_t grey = 0;
  std::memcpy(&grey, words.ScanLine(0), 2);
  // The red field 31 must widen to 255, whose grey is 76; packed as 9, 19 and 9 that is 0x4A69.
  // Widening it to 248 would give grey 74 and a green field of 18.
  EXPECT_EQ(grey, (76 >> 3) << 11 | (76 >> 2) << 5 | (76 >> 3));
}

TEST(ConvertToGrayscale, EmptyBitmapStaysEmpty) {
  TBitmap bitmap(0, 0, 24);
  ConvertToGrayscale(bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

// ---- Rotation ----------------------------------------------------------------------------

Rgb Numbered(int i) {
  // Red and green both depend on i, so a misplaced pixel shows. i may go up to 25 before 10 * i +
  // 1 no longer fits a byte.
  return {static_cast<uint8_t>(10 * i + 1), static_cast<uint8_t>(i), 200};
}

TEST(RotateClockwise, TurnsThreeByTwoAQuarterClockwise) {
  // Source (3 x 2):  0 1 2      Result (2 x 3):  3 0
  //                  3 4 5                       4 1
  //                                              5 2
  TBitmap bitmap(3, 2, 24);
  for (int i = 0; i < 6; ++i) SetPixel(bitmap, i % 3, i / 3, Numbered(i));
  RotateClockwise(bitmap);
  // The result has 32 bits even though the source has 24, and its sides are swapped.
  ASSERT_EQ(bitmap.PixelFormat(), 32);
  ASSERT_EQ(bitmap.Width(), 2);
  ASSERT_EQ(bitmap.Height(), 3);
  const int expected[3][2] = {{3, 0}, {4, 1}, {5, 2}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 2; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      EXPECT_EQ(imagingtest::PixelOf(bitmap, x, y), Numbered(expected[y][x]));
    }
  }
}

TEST(RotateClockwise, FourTurnsGiveThePictureBack) {
  // Larger than one copy tile in both directions, and not square.
  TBitmap bitmap(70, 131, 32);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Multiplying by an odd number modulo 2^32 keeps different inputs different, and y * 1000 +
      // x is unique while x stays below 1000. So a swapped pixel cannot go unnoticed, and the
      // fourth byte is covered too.
      const uint32_t value = static_cast<uint32_t>(y * 1000 + x) * 2654435761u;
      std::memcpy(bitmap.ScanLine(y) + 4 * x, &value, 4);
    }
  }
  const TBitmap original = bitmap;
  RotateClockwise(bitmap);
  ASSERT_EQ(bitmap.Width(), 131);
  ASSERT_EQ(bitmap.Height(), 70);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Column x of the result is a source row counted from the bottom, and row y is source column
      // y: (0, 0) comes from (0, 130), and (130, 0) from (0, 0).
      ASSERT_EQ(std::memcmp(bitmap.ScanLine(y) + 4 * x,
                            original.ScanLine(original.Height() - 1 - x) + 4 * y, 4),
                0)
          << x << ", " << y;
    }
  }
  for (int turn = 0; turn < 3; ++turn) RotateClockwise(bitmap);
  EXPECT_EQ(bitmap.Width(), original.Width());
  EXPECT_EQ(bitmap.Pixels(), original.Pixels());
}

TEST(RotateClockwise, EmptyBitmapStaysEmpty) {
  TBitmap bitmap(0, 5, 24);
  RotateClockwise(bitmap);
  // The sides are swapped even when there are no pixels to move.
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_TRUE(bitmap.Empty());
}

// ---- To 24 bits --------------------------------------------------------------------------

TEST(GraphicToBitmap, ConvertsEveryBitmapFormat) {
  struct Case {
    int format;
    std::vector<uint8_t> row;  // the one row of a 2 x 1 bitmap
    Rgb first, second;
  };
  const std::vector<TRGBQuad> palette = {{0, 0, 0}, {250, 20, 30}, {1, 2, 3}};
  // Rows are raw bytes with the left pixel in the high bits: 0x40 is index 0 then 1, and 0x21 is
  // index 2 then 1. Words have their low byte first, and their fields widen by repeating the top
  // bits: in 0x8410 red 16 gives 128 + 4 = 132 and green 32 gives 128 + 2 = 130.
  const Case cases[] = {
      {1, {0x40}, {0, 0, 0}, {250, 20, 30}},
      {4, {0x21}, {1, 2, 3}, {250, 20, 30}},
      {4, {0x2F}, {1, 2, 3}, {0, 0, 0}},  // index past the palette: black
      {8, {0x01, 0x02}, {250, 20, 30}, {1, 2, 3}},
      {15, {0xFF, 0x7F, 0x1F, 0x00}, {255, 255, 255}, {0, 0, 255}},
      {16, {0x00, 0xF8, 0xE0, 0x07}, {255, 0, 0}, {0, 255, 0}},
      {16, {0x10, 0x84, 0x00, 0x00}, {132, 130, 132}, {0, 0, 0}},
      {24, {1, 2, 3, 4, 5, 6}, {3, 2, 1}, {6, 5, 4}},
      {32, {1, 2, 3, 99, 4, 5, 6, 99}, {3, 2, 1}, {6, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TBitmap bitmap(2, 1, c.format);
    bitmap.Palette() = palette;
    std::memcpy(bitmap.ScanLine(0), c.row.data(), c.row.size());
    const TBitmap result = GraphicToBitmap(TPicture(bitmap));
    ASSERT_EQ(result.PixelFormat(), 24);
    ASSERT_EQ(result.Width(), 2);
    EXPECT_EQ(imagingtest::PixelOf(result, 0, 0), c.first);
    EXPECT_EQ(imagingtest::PixelOf(result, 1, 0), c.second);
  }
}

TEST(GraphicToBitmap, DecodesAJpegPicture) {
  TBitmap picture(640, 480, 24);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x)
      SetPixel(picture, x, y, x < 320 ? Rgb{200, 30, 40} : Rgb{20, 40, 220});
  }
  const TBitmap result = GraphicToBitmap(TPicture(EncodeJpeg(picture, 90)));
  ASSERT_EQ(result.PixelFormat(), 24);
  ASSERT_EQ(result.Width(), 640);
  ASSERT_EQ(result.Height(), 480);
  // Columns 100 and 500 lie far from the colour edge at 320, where JPEG may blend the two halves.
  EXPECT_LE(imagingtest::ColourDistance(imagingtest::PixelOf(result, 100, 240), {200, 30, 40}), 4);
  EXPECT_LE(imagingtest::ColourDistance(imagingtest::PixelOf(result, 500, 240), {20, 40, 220}), 4);
}

TEST(GraphicToBitmap, EmptyPictureGivesEmptyBitmap) {
  const TBitmap result = GraphicToBitmap(TPicture());
  EXPECT_TRUE(result.Empty());
  EXPECT_EQ(result.PixelFormat(), 24);
}

// ---- JPEG at a compression text ------------------------------------------------------------

TEST(EncodeJpegWithText, UsesTheQualityRule) {
  const TBitmap bitmap = imagingtest::PatternBitmap(8);
  // Only the low eight bits count, and the limit comes after: 300 is 256 + 44 and gives 44, while
  // 150 fits a byte and is limited to 100.
  const std::pair<const char*, int> cases[] = {{"80", 80}, {"300", 44}, {"0", 1}, {"150", 100}};
  for (const auto& [text, quality] : cases) {
    SCOPED_TRACE(text);
    const TJPEGImage jpeg = EncodeJpeg(bitmap, std::string(text));
    EXPECT_EQ(jpeg.Quality, quality);
    EXPECT_EQ(jpeg.Data, EncodeJpeg(bitmap, quality).Data);
  }
  try {
    EncodeJpeg(bitmap, std::string("abc"));
    FAIL() << "encoded";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
}

}  // namespace
