/*
 * Decodes JPEG 2000 pictures made by the OpenJPEG encoder and compares each pixel with a colour
 * worked out from the fixture's own sample formula. Expected repeats in plain integers what the
 * reader has to do: scale the samples to 8 bits, spread grey over three channels and lay alpha
 * over white. The same bytes go through the memory and the file entry point. Damaged or oversized
 * input is judged by the exception's message, which ErrorOf turns into a string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exception.h"
#include "imaging/Jpeg2000Reader.h"
#include "tests/imaging/Jpeg2000TestData.h"
#include "tests/imaging/TestPattern.h"
#include "tests/support/TempDir.h"

namespace {

using imagingtest::Jpeg2000Fixture;

// Rounds to the nearest level by adding half the divisor: at 12 bits 2048 gives (522240 + 2047) /
// 4095 = 128, and at 1 bit the values become 0 and 255.
int To8Bits(int value, int precision) {
  const int most = (1 << precision) - 1;
  return (value * 255 + most / 2) / most;
}

// The + 127 rounds to nearest. Black at alpha 127 gives (0 + 255 * 128 + 127) / 255 = 128; alpha 0
// gives white and alpha 255 the channel itself.
int OverWhite(int channel, int alpha) {
  return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

imagingtest::Rgb Expected(const Jpeg2000Fixture& f, int x, int y) {
  int v[4] = {0, 0, 0, 0};
  for (int c = 0; c < f.components; ++c) {
    v[c] = To8Bits(imagingtest::Jpeg2000Sample(f, c, x, y), f.precision);
  }
  const bool grey = f.components <= 2;
  // With two or four components the last one is alpha; otherwise the picture counts as opaque, and
  // OverWhite returns the channels unchanged.
  const int a = f.components == 2 || f.components == 4 ? v[f.components - 1] : 255;
  const int r = v[0], g = grey ? v[0] : v[1], b = grey ? v[0] : v[2];
  return {static_cast<uint8_t>(OverWhite(r, a)), static_cast<uint8_t>(OverWhite(g, a)),
          static_cast<uint8_t>(OverWhite(b, a))};
}

std::string ErrorOf(const std::vector<uint8_t>& bytes) {
  try {
    DecodeJpeg2000(bytes.data(), bytes.size());
  } catch (const Exception& e) {
    return e.Message();
  }
  // Stands for success, so input that is wrongly accepted shows up as a mismatch with the expected
  // message.
  return "decoded";
}

TEST(DecodeJpeg2000, EveryLayoutLandsInItsColours) {
  struct Case {
    const char* name;
    Jpeg2000Fixture fixture;
  };
  const Case cases[] = {
      {"grey", {6, 4, 1, 8, false}},          {"grey and alpha", {6, 4, 2, 8, false}},
      {"rgb", {6, 4, 3, 8, false}},           {"rgba", {6, 4, 4, 8, false}},
      {"rgb codestream", {5, 3, 3, 8, true}}, {"grey codestream", {7, 2, 1, 8, true}},
      {"16-bit rgb", {6, 4, 3, 16, false}},   {"12-bit grey", {6, 4, 1, 12, false}},
      {"1-bit grey", {9, 3, 1, 1, false}},    {"one pixel", {1, 1, 3, 8, false}},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = imagingtest::MakeJpeg2000(c.fixture);
    const std::string path = (dir / "picture.jp2").string();
    // Each case writes over the same file, so it must be written before the loop below reads it.
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    for (const TBitmap& bitmap : {DecodeJpeg2000(bytes.data(), bytes.size()), DecodeJpeg2000File(path)}) {
      ASSERT_EQ(bitmap.PixelFormat(), 24);
      ASSERT_EQ(bitmap.Width(), c.fixture.width);
      ASSERT_EQ(bitmap.Height(), c.fixture.height);
      int mismatches = 0;
      for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
          const imagingtest::Rgb want = Expected(c.fixture, x, y);
          const imagingtest::Rgb got = imagingtest::PixelOf(bitmap, x, y);
          if (got.r != want.r || got.g != want.g || got.b != want.b) {
            // Only the first three wrong pixels are printed, but the count goes on and is checked
            // after the loops.
            if (++mismatches <= 3) {
              ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << ToString(got)
                            << ", want " << ToString(want);
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

TEST(DecodeJpeg2000, SyccWithSubsampledChromaIsTurnedToRgb) {
  Jpeg2000Fixture f;
  f.subsampledRed = true;
  const std::vector<uint8_t> bytes = imagingtest::MakeJpeg2000(f);
  const TBitmap bitmap = DecodeJpeg2000(bytes.data(), bytes.size());
  ASSERT_EQ(bitmap.Width(), f.width);
  ASSERT_EQ(bitmap.Height(), f.height);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const imagingtest::Rgb got = imagingtest::PixelOf(bitmap, x, y);
      // Luma 76 with differences 85 and 255 comes to about (254, 0, 0), so a distance of 2 leaves
      // room for rounding. The planes are flat, so enlarging the chroma cannot shift the colour.
      EXPECT_LE(imagingtest::ColourDistance(got, {255, 0, 0}), 2) << ToString(got);
    }
  }
}

TEST(DecodeJpeg2000, BadInputFailsWithItsMessage) {
  const std::vector<uint8_t> jp2 = imagingtest::MakeJpeg2000({});
  Jpeg2000Fixture bare;
  bare.codestream = true;
  const std::vector<uint8_t> j2k = imagingtest::MakeJpeg2000(bare);
  std::vector<uint8_t> cut = jp2;
  cut.resize(jp2.size() * 2 / 3);
  std::vector<uint8_t> cutCodestream = j2k;
  cutCodestream.resize(60);
  // 30001 x 4 is refused for its side, while 20000 x 20000 has shorter sides but 400 million
  // pixels. The 12-byte case keeps just the JP2 signature box, so the file is recognised and then
  // fails as damaged.
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {{}, "not a JPEG 2000 file"},
      {{0xFF, 0xD8, 0xFF, 0xE0}, "not a JPEG 2000 file"},
      {imagingtest::Jpeg2000Claiming(30001, 4), "the picture is too large (30001 x 4 pixels)"},
      {imagingtest::Jpeg2000Claiming(20000, 20000), "the picture is too large (20000 x 20000 pixels)"},
      {cut, "damaged JPEG 2000 data: "},
      {cutCodestream, "damaged JPEG 2000 data: "},
      {std::vector<uint8_t>(jp2.begin(), jp2.begin() + 12), "damaged JPEG 2000 data: "},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message + " (" + std::to_string(bytes.size()) + " bytes)");
    const std::string error = ErrorOf(bytes);
    // A message ending in a colon and a space is only a prefix: some detail must follow it, but
    // its wording is left open.
    if (message.ends_with(": ")) {
      EXPECT_TRUE(error.starts_with(message)) << error;
      EXPECT_GT(error.size(), message.size()) << error;
    } else {
      EXPECT_EQ(error, message);
    }
  }
}

TEST(DecodeJpeg2000File, AMissingFileCannotBeOpened) {
  testsupport::TempDir dir;
  try {
    DecodeJpeg2000File((dir / "missing.jp2").string());
    FAIL() << "decoded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "cannot open the file");
  }
}

}  // namespace
