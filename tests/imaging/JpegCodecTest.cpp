/*
 * Tests the JPEG codec: the quality rule, decoding of each stored colour space and coding mode,
 * encoding, scaled decoding, file reading and the cheaper decodability check. Good pictures come
 * from MakeJpeg fixtures or EncodeJpeg, and small helpers damage a copy at an offset found through
 * FindMarker. The damage tests then compare the exception's message with the expected text, and
 * the check's verdict with that of a full decode. Standard error is captured around those decodes,
 * because libjpeg must report through exceptions and print nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/JpegCodec.h"
#include "imaging/PixelFormats.h"
#include "tests/imaging/JpegTestData.h"
#include "tests/support/TempDir.h"

namespace {

using imagingtest::JpegFixture;
using imagingtest::TStoredSpace;

// ---- Quality rule ----------------------------------------------------------------------

struct QualityCase {
  const char* text;
  int quality;
};

TEST(JpegQualityOf, KeepsEightBitsAndLimitsToOneToHundred) {
  // The number is reduced to its low eight bits first and limited to 1 to 100 after that. So -1
  // becomes 255 and then 100, -200 becomes 56, 256 becomes 0 and then 1, and 355 becomes 99.
  // Limiting first would turn 300 into 100 instead of 44.
  const QualityCase cases[] = {
      {"80", 80},   {"0", 1},     {"150", 100}, {"300", 44},         {"-1", 100},
      {"+80", 80},  {"1", 1},     {"100", 100}, {"256", 1},          {"257", 1},
      {"-200", 56}, {"0044", 44}, {"355", 99},  {"2147483647", 100}, {"-2147483648", 1},
  };
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JpegQualityOf(c.text), c.quality);
  }
}

TEST(JpegQualityOf, RejectsWhatIsNoDecimalInteger) {
  // Spaces, prefixes, exponents and fractions are refused, and so is a sign without digits. The
  // long numbers lie just outside the signed 32-bit range, whose two ends are accepted in the test
  // above.
  const char* cases[] = {"",    " 80", "80 ", "8a",         "+",           "-",          "0x10",
                         "$10", "1e2", "8.0", "2147483648", "-2147483649", "99999999999"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      JpegQualityOf(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      // The message quotes the text as it was given, spaces included; the empty text gives two
      // quotes with nothing between them.
      EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// ---- Decoding every colour space and coding mode ------------------------------------------

struct DecodeCase {
  const char* name;
  JpegFixture fixture;
};

class DecodeColours : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeColours, BlockCentresShowTheirColours) {
  const JpegFixture& f = GetParam().fixture;
  const std::vector<uint8_t> jpeg = imagingtest::MakeJpeg(f);
  const TBitmap bitmap = DecodeJpeg(jpeg.data(), jpeg.size());
  ASSERT_EQ(bitmap.PixelFormat(), 24);
  ASSERT_EQ(bitmap.Width(), imagingtest::kPatternWidth);
  ASSERT_EQ(bitmap.Height(), imagingtest::kPatternHeight);
  // Quality 95 on flat, MCU-aligned blocks: centres within 4 levels of the colour.
  for (int block = 0; block < 6; ++block) {
    // Blocks are numbered along the rows, three to a row: block 4 is the middle one of the second
    // row. The centre is sampled because it lies farthest from the edges, where neighbouring
    // colours mix.
    const int x = (block % 3) * imagingtest::kBlock + imagingtest::kBlock / 2;
    const int y = (block / 3) * imagingtest::kBlock + imagingtest::kBlock / 2;
    const imagingtest::Rgb want = imagingtest::ExpectedColour(f, imagingtest::kBlockColours[block]);
    const imagingtest::Rgb got = imagingtest::PixelOf(bitmap, x, y);
    EXPECT_LE(imagingtest::ColourDistance(got, want), 4)
        << "block " << block << ": got " << ToString(got) << ", want " << ToString(want);
  }
}

// The luma factors default to 2 x 2, which is 4:2:0. The grey, RGB and CMYK cases pass 1 x 1
// explicitly.
JpegFixture Fixture(TStoredSpace space, int h = 2, int v = 2) {
  JpegFixture f;
  f.space = space;
  f.lumaH = h;
  f.lumaV = v;
  return f;
}

// Takes the fixture by value and returns the changed copy, so the calls can be nested in the table
// below. A restartRows of 0 means no restart markers.
JpegFixture With(JpegFixture f, bool progressive, bool arithmetic, int restartRows = 0) {
  f.progressive = progressive;
  f.arithmetic = arithmetic;
  f.restartRows = restartRows;
  return f;
}

JpegFixture WithoutAdobe(JpegFixture f) {
  f.adobeMarker = false;
  return f;
}

const DecodeCase kDecodeCases[] = {
    {"Grey", Fixture(TStoredSpace::Grey, 1, 1)},
    {"YCbCr420", Fixture(TStoredSpace::YCbCr, 2, 2)},
    {"YCbCr422", Fixture(TStoredSpace::YCbCr, 2, 1)},
    {"YCbCr440", Fixture(TStoredSpace::YCbCr, 1, 2)},
    {"YCbCr444", Fixture(TStoredSpace::YCbCr, 1, 1)},
    {"YCbCr411", Fixture(TStoredSpace::YCbCr, 4, 1)},
    {"Rgb", Fixture(TStoredSpace::Rgb, 1, 1)},
    {"CmykAdobeInverted", Fixture(TStoredSpace::Cmyk, 1, 1)},
    {"CmykPlain", WithoutAdobe(Fixture(TStoredSpace::Cmyk, 1, 1))},
    {"YcckAdobeInverted", Fixture(TStoredSpace::Ycck, 2, 2)},
    {"ProgressiveYCbCr", With(Fixture(TStoredSpace::YCbCr), true, false)},
    {"ProgressiveGrey", With(Fixture(TStoredSpace::Grey, 1, 1), true, false)},
    {"ProgressiveCmyk", With(Fixture(TStoredSpace::Cmyk, 1, 1), true, false)},
    {"ArithmeticYCbCr", With(Fixture(TStoredSpace::YCbCr), false, true)},
    {"ArithmeticProgressive", With(Fixture(TStoredSpace::YCbCr), true, true)},
    {"RestartIntervals", With(Fixture(TStoredSpace::YCbCr), false, false, 1)},
};

// The case names become part of the test names, so each must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(AllKinds, DecodeColours, testing::ValuesIn(kDecodeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Encoding ----------------------------------------------------------------------------

// The luminance table's first (DC) entry as libjpeg scales the standard table for `quality`,
// limited to 255 for baseline.
int ExpectedLumaDc(int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  // Quality 44 has scale 5000 / 44 = 113 and gives (1808 + 50) / 100 = 18; quality 80 has scale 40
  // and gives 6. The limits matter at the ends: quality 1 would give 800 and becomes 255, and
  // quality 100 would give 0 and becomes 1.
  return std::clamp((16 * scale + 50) / 100, 1, 255);
}

// A reused target holds whatever the last picture left: the decode into it gives the same
// bytes as a fresh decode, row padding included (odd widths pad their 24-bit rows).
TEST(DecodeJpegInto, ReusedTargetsGiveTheSameBytesAsFreshOnes) {
  TBitmap source(37, 21, 24);
  for (size_t i = 0; i < source.Pixels().size(); ++i) {
    source.Pixels()[i] = static_cast<uint8_t>(i * 13);
  }
  const std::vector<uint8_t> jpeg = imagingtest::MakePlainJpeg(source, 90);
  const TBitmap fresh = DecodeJpeg(jpeg.data(), jpeg.size());
  // The targets cover a buffer that must shrink, one that fits already, one that must grow, one of
  // another format and one with no pixels at all.
  const struct {
    const char* name;
    int width, height, format;
  } leftovers[] = {{"larger", 80, 60, 24},
                   {"same size", 37, 21, 24},
                   {"smaller", 5, 3, 24},
                   {"32 bits", 50, 40, 32},
                   {"empty", 0, 0, 24}};
  for (const auto& c : leftovers) {
    SCOPED_TRACE(c.name);
    TBitmap target(c.width, c.height, c.format);
    // Fills the whole buffer, padding included, so a byte that the decoder fails to write stays
    // visible as 0xAB.
    std::fill(target.Pixels().begin(), target.Pixels().end(), uint8_t{0xAB});
    DecodeJpegInto(jpeg.data(), jpeg.size(), target);
    EXPECT_EQ(target.Width(), 37);
    EXPECT_EQ(target.PixelFormat(), 24);
    EXPECT_EQ(target.Pixels(), fresh.Pixels());
  }
  // 37 pixels take 111 bytes and the row is padded to 112, so index 111 is the one padding byte.
  // It has to be zero for equal pictures to have equal buffers.
  EXPECT_EQ(fresh.ScanLine(0)[37 * 3], 0);  // padding
}

TEST(EncodeJpeg, WritesBaselineThreeComponentsAtTheQuality) {
  const TBitmap bitmap = imagingtest::PatternBitmap();
  for (int quality : {1, 44, 80, 100}) {
    SCOPED_TRACE(quality);
    const TJPEGImage jpeg = EncodeJpeg(bitmap, quality);
    EXPECT_EQ(jpeg.Quality, quality);
    EXPECT_EQ(jpeg.Width, bitmap.Width());
    EXPECT_EQ(jpeg.Height, bitmap.Height());
    // C0 marks a baseline frame and C2 a progressive one; the first must be there and the second
    // must not.
    const size_t sof = imagingtest::FindMarker(jpeg.Data, 0xC0);
    ASSERT_NE(sof, std::string::npos) << "no baseline frame header";
    EXPECT_EQ(imagingtest::FindMarker(jpeg.Data, 0xC2), std::string::npos);
    // After the two marker bytes come the length (2), the precision (1), the height (2) and the
    // width (2), which puts the component count at offset 9. Each component then takes three bytes
    // with its sampling in the second, so the first two are at 11 and 14.
    EXPECT_EQ(jpeg.Data[sof + 9], 3) << "component count";
    // 4:2:0, libjpeg's default sampling: luma 2x2, chroma 1x1.
    EXPECT_EQ(jpeg.Data[sof + 11], 0x22);
    EXPECT_EQ(jpeg.Data[sof + 14], 0x11);
    const size_t dqt = imagingtest::FindMarker(jpeg.Data, 0xDB);
    ASSERT_NE(dqt, std::string::npos);
    EXPECT_EQ(jpeg.Data[dqt + 4], 0) << "8-bit table 0";
    // The table's marker and length take four bytes, the precision and table number one more, and
    // then the DC entry follows.
    EXPECT_EQ(jpeg.Data[dqt + 5], ExpectedLumaDc(quality));
  }
}

TEST(EncodeJpeg, LimitsTheQualityToOneToHundred) {
  const TBitmap bitmap = imagingtest::PatternBitmap(8);
  EXPECT_EQ(EncodeJpeg(bitmap, 0).Quality, 1);
  EXPECT_EQ(EncodeJpeg(bitmap, 101).Quality, 100);
  // The limit must act on the encoding itself and not just on the stored Quality, so the bytes are
  // compared as well.
  EXPECT_EQ(EncodeJpeg(bitmap, 0).Data, EncodeJpeg(bitmap, 1).Data);
}

TEST(EncodeJpeg, EncodesEveryFormatAsItsTwentyFourBitCopy) {
  TBitmap source = imagingtest::PatternBitmap(8);
  TBitmap palette8(source.Width(), source.Height(), 8);
  TBitmap palette4(source.Width(), source.Height(), 4);
  TBitmap palette1(source.Width(), source.Height(), 1);
  for (TBitmap* b : {&palette8, &palette4, &palette1}) {
    // All three palettes get the same block colours; the 1-bit bitmap can reach only the first two
    // of them.
    for (const auto& c : imagingtest::kBlockColours) b->Palette().push_back({c.r, c.g, c.b});
  }
  TBitmap words16(source.Width(), source.Height(), 16);
  TBitmap words15(source.Width(), source.Height(), 15);
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      const int block = imagingtest::BlockOf(x, y, 8);
      palette8.ScanLine(y)[x] = static_cast<uint8_t>(block);
      // The left pixel of a pair goes into the high half of the byte. The |= here and in the 1-bit
      // line adds to what is there, so it relies on new bitmaps starting out as zeros.
      palette4.ScanLine(y)[x / 2] |= static_cast<uint8_t>(block << (x % 2 ? 0 : 4));
      palette1.ScanLine(y)[x / 8] |= static_cast<uint8_t>((block & 1) << (7 - x % 8));
      const uint16_t w16 = static_cast<uint16_t>((x * 997 + y * 131) & 0xFFFF);
      std::memcpy(words16.ScanLine(y) + 2 * x, &w16, 2);
      // Clears the top bit, which a 15-bit pixel does not use, so that each of the three fields
      // has five bits.
      const uint16_t w15 = static_cast<uint16_t>(w16 & 0x7FFF);
      std::memcpy(words15.ScanLine(y) + 2 * x, &w15, 2);
    }
  }
  const TBitmap bitmap32 = ToPixelFormat(source, 32);
  const TBitmap* formats[] = {&source,   &bitmap32, &palette8, &palette4,
                              &palette1, &words16,  &words15};
  for (const TBitmap* b : formats) {
    SCOPED_TRACE(b->PixelFormat());
    const std::vector<uint8_t> expected = imagingtest::MakePlainJpeg(ToPixelFormat(*b, 24), 80);
    // The expected bytes come from a separate encoder in the test data, fed with the 24-bit copy.
    // Equal bytes show that the direct path from each format loses nothing and adds nothing.
    EXPECT_EQ(EncodeJpeg(*b, 80).Data, expected);
  }
}

TEST(EncodeJpeg, RoundTripStaysWithinTolerance) {
  // A smooth picture: at quality 90 every channel stays within 12 levels, 1.5 on average.
  TBitmap bitmap(120, 80, 24);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      // The largest values are 238, 237 and 198, so no channel wraps round and the picture has no
      // sharp edge that would raise the error.
      p[0] = static_cast<uint8_t>(2 * x);
      p[1] = static_cast<uint8_t>(3 * y);
      p[2] = static_cast<uint8_t>(x + y);
    }
  }
  const TJPEGImage jpeg = EncodeJpeg(bitmap, 90);
  const TBitmap decoded = DecodeJpeg(jpeg.Data.data(), jpeg.Data.size());
  ASSERT_EQ(decoded.Width(), bitmap.Width());
  ASSERT_EQ(decoded.Height(), bitmap.Height());
  int worst = 0;
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Stops at three bytes per pixel, so row padding does not enter the mean, which is taken over
    // 120 * 80 * 3 = 28800 values.
    for (size_t i = 0; i < 3 * static_cast<size_t>(bitmap.Width()); ++i) {
      const int d = std::abs(decoded.ScanLine(y)[i] - bitmap.ScanLine(y)[i]);
      worst = std::max(worst, d);
      sum += d;
    }
  }
  EXPECT_LE(worst, 12);
  EXPECT_LE(sum / (3.0 * bitmap.Width() * bitmap.Height()), 1.5);
}

TEST(EncodeJpeg, RefusesAnEmptyBitmap) {
  // Covers no width, no height and a default bitmap; the message has to be the same for each.
  for (const TBitmap& empty : {TBitmap(0, 5, 24), TBitmap(7, 0, 32), TBitmap()}) {
    try {
      EncodeJpeg(empty, 80);
      ADD_FAILURE() << "encoded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot encode an empty picture as JPEG");
    }
  }
}

TEST(IsJpegDamageWarning, TellsDamageFromHarmlessWarnings) {
  // Extra bytes are harmless only before the scan header (0xda) or the end marker (0xd9), where no
  // pixel data is lost; before a restart marker such as 0xd3 they count as damage. The end-of-file
  // text has to match as a whole, so the same words with more behind them are not taken for it.
  const std::pair<const char*, bool> cases[] = {
      {"Premature end of JPEG file", true},
      {"Corrupt JPEG data: premature end of data segment", true},
      {"Corrupt JPEG data: 3 extraneous bytes before marker 0xda", false},
      {"Corrupt JPEG data: 1 extraneous bytes before marker 0xd9", false},
      {"Corrupt JPEG data: 2 extraneous bytes before marker 0xd3", true},
      {"Corrupt JPEG data: found marker 0xd9 instead of RST2", true},
      {"Corrupt JPEG data: bad Huffman code", true},
      {"Inconsistent progression sequence for component 1 coefficient 6", true},
      {"Corrupt JPEG data: bad ICC marker", true},
      {"Unknown Adobe color transform code 7", true},
      {"Warning: unknown JFIF revision number 3.01", false},
      {"Premature end of JPEG file and more", false},
      {"", false},
  };
  for (const auto& [message, damage] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(IsJpegDamageWarning(message), damage);
  }
}

// ---- Warnings: one fixture per kind -------------------------------------------------------

std::vector<uint8_t> Truncated(std::vector<uint8_t> jpeg) {
  // Drops the last third, end marker included, so the decoder runs out of input.
  jpeg.resize(jpeg.size() * 2 / 3);
  return jpeg;
}

std::vector<uint8_t> Inserted(std::vector<uint8_t> jpeg, size_t at, std::vector<uint8_t> bytes) {
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return jpeg;
}

std::vector<uint8_t> StrayByteBeforeEnd(const std::vector<uint8_t>& jpeg) {
  // Relies on the file ending with the two-byte end marker: the zero goes right in front of it.
  return Inserted(jpeg, jpeg.size() - 2, {0x00});
}

std::vector<uint8_t> GarbageBeforeScan(const std::vector<uint8_t>& jpeg) {
  // Three bytes in front of the scan header lie between two segments, where the decoder skips
  // ahead to the next marker without touching the pixel data.
  return Inserted(jpeg, imagingtest::FindMarker(jpeg, 0xDA), {0x12, 0x34, 0x56});
}

std::vector<uint8_t> JfifRevision(std::vector<uint8_t> jpeg, uint8_t major) {
  const size_t app0 = imagingtest::FindMarker(jpeg, 0xE0);
  jpeg[app0 + 9] = major;  // FF E0, length, "JFIF\0", then the major version
  return jpeg;
}

std::vector<uint8_t> StrayByteBeforeRestart(const std::vector<uint8_t>& jpeg) {
  // 0xD1 is the second restart marker, as the numbering starts at 0xD0. The fixture therefore
  // needs at least three rows of blocks with a marker between them. Four bytes go in, and the
  // expected warning names that number.
  return Inserted(jpeg, imagingtest::FindMarker(jpeg, 0xD1), {0x12, 0x34, 0x56, 0x78});
}

std::vector<uint8_t> WrongRestartNumber(std::vector<uint8_t> jpeg) {
  // Replaces only the second byte of the marker, so RST3 turns up where RST1 is due, while the
  // data around it stays intact.
  jpeg[imagingtest::FindMarker(jpeg, 0xD1) + 1] = 0xD3;
  return jpeg;
}

std::vector<uint8_t> CutAndEnded(std::vector<uint8_t> jpeg) {
  const size_t sos = imagingtest::FindMarker(jpeg, 0xDA);
  // Keeps the headers and a third of what follows the scan marker. The end marker added next makes
  // the decoder meet a marker inside the pixel data instead of the end of the input.
  jpeg.resize(sos + (jpeg.size() - sos) / 3);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

// Sixteen one bits are no code of the standard Huffman tables.
std::vector<uint8_t> BadHuffmanCode(const std::vector<uint8_t>& jpeg) {
  const size_t sos = imagingtest::FindMarker(jpeg, 0xDA);
  // The segment length is stored high byte first and counts its own two bytes but not the marker.
  // With three components it is 12, so the data starts 14 bytes after the marker.
  const size_t data = sos + 2 + static_cast<size_t>(jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  // Inside the scan an FF must be followed by a 00, which the decoder drops. The four pairs are
  // thus 32 one bits in a row, which leaves sixteen even after the code under way has used up
  // some.
  return Inserted(jpeg, data + 4, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});
}

std::vector<uint8_t> AdobeTransform(std::vector<uint8_t> jpeg, uint8_t transform) {
  const size_t app14 = imagingtest::FindMarker(jpeg, 0xEE);
  jpeg[app14 + 15] = transform;  // FF EE, length, "Adobe", version, two flag words
  return jpeg;
}

// The pictures the damage cases start from: a plain baseline one, one with a restart marker
// every row, and an Adobe CMYK one.
struct TDamageBases {
  std::vector<uint8_t> Good;
  std::vector<uint8_t> Restarted;
  std::vector<uint8_t> Adobe;
};

TDamageBases DamageBases() {
  JpegFixture restarts;
  restarts.restartRows = 1;
  JpegFixture cmyk;
  cmyk.space = TStoredSpace::Cmyk;
  return {EncodeJpeg(imagingtest::PatternBitmap(), 80).Data, imagingtest::MakeJpeg(restarts),
          imagingtest::MakeJpeg(cmyk)};
}

TEST(DecodeJpeg, AcceptsOnlyTheWarningsThatLeaveThePictureUnchanged) {
  const TDamageBases bases = DamageBases();
  const std::vector<uint8_t>& good = bases.Good;
  const std::vector<uint8_t>& restarted = bases.Restarted;
  const std::vector<uint8_t>& adobe = bases.Adobe;
  struct Case {
    const char* name;
    std::vector<uint8_t> original;
    std::vector<uint8_t> changed;
    std::string error;  // empty: accepted, and decoded exactly as the original
  };
  const Case cases[] = {
      {"stray byte before the end", good, StrayByteBeforeEnd(good), ""},
      {"garbage before the scan", good, GarbageBeforeScan(good), ""},
      {"unknown JFIF revision", good, JfifRevision(good, 3), ""},
      {"stray bytes before a restart marker", restarted, StrayByteBeforeRestart(restarted),
       "Corrupt JPEG data: 4 extraneous bytes before marker 0xd1"},
      {"wrong restart marker", restarted, WrongRestartNumber(restarted),
       "Corrupt JPEG data: found marker 0xd3 instead of RST1"},
      {"cut, then ended", good, CutAndEnded(good),
       "Corrupt JPEG data: premature end of data segment"},
      {"cut", good, Truncated(good), "Premature end of JPEG file"},
      {"bad Huffman code", good, BadHuffmanCode(good), "Corrupt JPEG data: bad Huffman code"},
      {"unknown Adobe transform", adobe, AdobeTransform(adobe, 7),
       "Unknown Adobe color transform code 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes sure that the helper really changed the data; otherwise an accepted case would prove
    // nothing.
    ASSERT_NE(c.original, c.changed);
    testing::internal::CaptureStderr();
    try {
      const TBitmap decoded = DecodeJpeg(c.changed.data(), c.changed.size());
      EXPECT_EQ(c.error, "") << "accepted";
      const TBitmap expected = DecodeJpeg(c.original.data(), c.original.size());
      // An accepted warning must leave the pixels identical to those of the undamaged file, not
      // just similar.
      EXPECT_EQ(decoded.Pixels(), expected.Pixels());
    } catch (const Exception& e) {
      // Also catches a harmless case that is refused: its expected text is empty, so whatever
      // message arrives fails here.
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libjpeg printed";
  }
}

// ---- DCT scaling -------------------------------------------------------------------------

struct ScaleCase {
  int width, height, maxWidth, maxHeight, denominator;
};

TEST(JpegScaleDenominator, LeavesTheResamplerAtLeastTwofoldReduction) {
  // The denominator is the largest of 1, 2, 4 and 8 that leaves a reduction of at least 2 in both
  // directions. 2480 / 620 and 3508 / 877 are both 4, so half size still leaves 2; with 621 the
  // ratio is about 3.99 and the picture stays at full size. A bound of 0 sets no limit for that
  // side.
  const ScaleCase cases[] = {
      {2480, 3508, 0, 0, 1},        // no bound
      {2480, 3508, 1078, 1525, 1},  // shrunk by 2.3: full size
      {2480, 3508, 620, 877, 2},    // shrunk by 4: half size
      {2480, 3508, 621, 877, 1},    // a little less than 4 in one direction
      {2480, 3508, 310, 438, 4},    // by 8
      {2480, 3508, 155, 219, 8},    // by 16
      {2480, 3508, 10, 10, 8},      // libjpeg scales by 1/8 at most
      {2480, 3508, 620, 0, 2},      // only a width bound
      {2480, 3508, 0, 3508, 1},     // only a height bound, no shrinking
      {256, 256, 64, 64, 2},       {256, 256, 65, 64, 1}, {256, 256, 300, 300, 1},  // enlarging
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " into " +
                 std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
    EXPECT_EQ(JpegScaleDenominator(c.width, c.height, c.maxWidth, c.maxHeight), c.denominator);
  }
}

TEST(DecodeJpeg, ScalesOnlyAsFarAsTheRuleAllows) {
  TBitmap bitmap(256, 192, 24);
  const TJPEGImage jpeg = EncodeJpeg(bitmap, 80);
  struct Case {
    int maxWidth, maxHeight, width, height;
  };
  // The decoder stops above the wanted size and leaves the rest to the resampler. 256 / 111 is
  // about 2.3 and gives full size, 256 / 64 = 4 gives half, and 256 / 16 = 16 gives an eighth, so
  // 32 x 24.
  const Case cases[] = {{0, 0, 256, 192}, {111, 83, 256, 192}, {64, 48, 128, 96}, {16, 12, 32, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
    const TBitmap decoded = DecodeJpeg(jpeg.Data.data(), jpeg.Data.size(), c.maxWidth, c.maxHeight);
    EXPECT_EQ(decoded.Width(), c.width);
    EXPECT_EQ(decoded.Height(), c.height);
  }
}

// ---- Header, files and bad input -----------------------------------------------------------

TEST(JpegSize, ReadsTheHeaderOnly) {
  std::vector<uint8_t> jpeg = EncodeJpeg(TBitmap(40, 30, 24), 80).Data;
  // Cut just after the scan header: no pixel data at all.
  const size_t sos = imagingtest::FindMarker(jpeg, 0xDA);
  // Keeps the scan header whole: two marker bytes plus the length stored behind them. Reading
  // pixel data from here on would fail, so success shows that JpegSize stops at the header.
  jpeg.resize(sos + 2 + static_cast<size_t>(jpeg[sos + 2] << 8 | jpeg[sos + 3]));
  int width = 0, height = 0;
  JpegSize(jpeg.data(), jpeg.size(), width, height);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
}

std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> jpeg, int width, int height) {
  const size_t sof = imagingtest::FindMarker(jpeg, 0xC0);
  // The frame header stores the height before the width, each high byte first: 60000 goes in as EA
  // 60. The compressed data is left alone, so only the claim changes.
  jpeg[sof + 5] = static_cast<uint8_t>(height >> 8);
  jpeg[sof + 6] = static_cast<uint8_t>(height);
  jpeg[sof + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[sof + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

TEST(DecodeJpeg, BadInputFailsWithAClearMessage) {
  const std::vector<uint8_t> good = EncodeJpeg(imagingtest::PatternBitmap(), 80).Data;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::string message;
  };
  // The two size limits differ in where they come from. 65535 is above libjpeg's own 65500 and
  // gets its message, while 60000 passes that and meets the codec's limit. 30001 x 8 has few
  // pixels, so it shows that the side is limited as well as the area.
  const Case cases[] = {
      {"empty", {}, "Empty input file"},
      {"not a JPEG",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0},
       "Not a JPEG file: starts with 0x47 0x49"},
      {"only the start marker", {0xFF, 0xD8}, "Premature end of JPEG file"},
      {"truncated", Truncated(good), "Premature end of JPEG file"},
      {"hostile size", WithFrameSize(good, 60000, 60000),
       "JPEG picture too large: 60000 x 60000 pixels"},
      {"too wide", WithFrameSize(good, 30001, 8), "JPEG picture too large: 30001 x 8 pixels"},
      {"beyond JPEG", WithFrameSize(good, 65535, 65535),
       "Maximum supported image dimension is 65500 pixels"},
      {"zero height", WithFrameSize(good, 96, 0), "Empty JPEG image (DNL not supported)"},
      {"zero width", WithFrameSize(good, 0, 64), "Empty JPEG image (DNL not supported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    try {
      DecodeJpeg(c.data.data(), c.data.size());
      ADD_FAILURE() << "decoded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libjpeg printed";
  }
}

TEST(ReadJpegFile, KeepsTheDataAndReadsTheSize) {
  testsupport::TempDir dir;
  const TJPEGImage written = EncodeJpeg(imagingtest::PatternBitmap(), 70);
  const std::string bytes(written.Data.begin(), written.Data.end());
  testsupport::WriteFile(dir / "a.jpg", bytes);
  // The read picture must carry the very bytes of the file, not a new encoding of its pixels, and
  // take its size from the header.
  const TJPEGImage read = ReadJpegFile((dir / "a.jpg").string());
  EXPECT_EQ(read.Data, written.Data);
  EXPECT_EQ(read.Width, imagingtest::kPatternWidth);
  EXPECT_EQ(read.Height, imagingtest::kPatternHeight);
}

TEST(ReadJpegFile, NamesTheFileInItsErrors) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> good = EncodeJpeg(imagingtest::PatternBitmap(), 80).Data;
  const std::vector<uint8_t> cut = Truncated(good);
  testsupport::WriteFile(dir / "cut.jpg", std::string(cut.begin(), cut.end()));
  testsupport::WriteFile(dir / "empty.jpg", "");
  const std::string missing = (dir / "missing.jpg").string();
  const std::string cutPath = (dir / "cut.jpg").string();
  const std::string emptyPath = (dir / "empty.jpg").string();
  // Each message carries the full path, and the reason follows it. An empty file gets a wording of
  // its own here, unlike the text DecodeJpeg gives for empty data.
  const std::pair<std::string, std::string> cases[] = {
      {missing, "Cannot open file \"" + missing + "\". No such file or directory"},
      {cutPath, "Cannot read JPEG file \"" + cutPath + "\": Premature end of JPEG file"},
      {emptyPath, "Cannot read JPEG file \"" + emptyPath + "\": the file is empty"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    try {
      ReadJpegFile(path);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace

// ---- The decodability check at 1/8 scale ---------------------------------------------------

// What DecodeJpeg says of the data: "" when it decodes, else its message.
std::string FullDecodeVerdict(const std::vector<uint8_t>& data) {
  try {
    DecodeJpeg(data.data(), data.size());
    return "";
  } catch (const Exception& e) {
    return e.Message();
  }
}

// The counterpart of FullDecodeVerdict for the check: "" means accepted, so the two strings can be
// compared directly.
std::string CheckVerdict(const std::vector<uint8_t>& data) {
  try {
    CheckJpegDecodes(data.data(), data.size());
    return "";
  } catch (const Exception& e) {
    return e.Message();
  }
}

// The check must accept and refuse exactly what a full decode does, with its message: the
// damage cases, and the data cut or with one byte changed at many places in every coding mode.
TEST(CheckJpegDecodes, RefusesExactlyWhatAFullDecodeRefuses) {
  const TDamageBases bases = DamageBases();
  const std::vector<uint8_t>& good = bases.Good;
  const std::vector<uint8_t>& restarted = bases.Restarted;
  const std::vector<uint8_t>& adobe = bases.Adobe;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"good", good},
      {"stray byte before the end", StrayByteBeforeEnd(good)},
      {"garbage before the scan", GarbageBeforeScan(good)},
      {"stray bytes before a restart marker", StrayByteBeforeRestart(restarted)},
      {"wrong restart marker", WrongRestartNumber(restarted)},
      {"cut, then ended", CutAndEnded(good)},
      {"bad Huffman code", BadHuffmanCode(good)},
      {"unknown Adobe transform", AdobeTransform(adobe, 7)},
      {"hostile size", WithFrameSize(good, 60000, 60000)},
      {"too wide", WithFrameSize(good, 30001, 8)},
  };
  JpegFixture progressive;
  progressive.progressive = true;
  JpegFixture arithmetic;
  arithmetic.arithmetic = true;
  JpegFixture flat;
  // Without subsampling the chroma has as many blocks as the luma, which gives the reduced decode
  // another layout to agree on.
  flat.lumaH = flat.lumaV = 1;
  const std::pair<const char*, std::vector<uint8_t>> modes[] = {
      {"baseline", good},
      {"progressive", imagingtest::MakeJpeg(progressive)},
      {"arithmetic", imagingtest::MakeJpeg(arithmetic)},
      {"1x1 sampling", imagingtest::MakeJpeg(flat)},
  };
  for (const auto& [mode, data] : modes) {
    const size_t scan = imagingtest::FindMarker(data, 0xDA);
    // Steps through the scan in about forty places, or byte by byte when fewer than eighty bytes
    // remain. The first place is the scan marker itself, so there the cut leaves only the headers
    // and the change breaks the marker.
    for (size_t at = scan; at < data.size(); at += std::max<size_t>(1, (data.size() - scan) / 40)) {
      cases.emplace_back(std::string(mode) + " cut at " + std::to_string(at),
                         std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(at)));
      std::vector<uint8_t> changed = data;
      // XOR with a value other than zero always alters the byte, so each of these copies differs
      // from the intact data.
      changed[at] = static_cast<uint8_t>(changed[at] ^ 0x5A);
      cases.emplace_back(std::string(mode) + " byte changed at " + std::to_string(at), changed);
    }
  }
  int refused = 0;
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    const std::string full = FullDecodeVerdict(data);
    // Compares the texts and not just success or failure, so damage has to be reported in the same
    // words at the reduced scale.
    EXPECT_EQ(CheckVerdict(data), full);
    refused += full.empty() ? 0 : 1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libjpeg printed";
  }
  // Two empty verdicts are equal too, so the comparison says little unless enough of the cases are
  // refused.
  EXPECT_GT(refused, static_cast<int>(cases.size()) / 4);  // the table holds damage indeed
}

TEST(JpegFromData, KeepsTheDataAndReadsTheSizeOrRefusesDamage) {
  const std::vector<uint8_t> good = EncodeJpeg(imagingtest::PatternBitmap(), 80).Data;
  const TJPEGImage jpeg = JpegFromData(good);
  EXPECT_EQ(jpeg.Data, good);
  EXPECT_EQ(jpeg.Width, imagingtest::PatternBitmap().Width());
  EXPECT_EQ(jpeg.Height, imagingtest::PatternBitmap().Height());
  // JpegFromData leaves Quality at its default, so the 80 used for encoding must not be expected
  // back.
  EXPECT_EQ(jpeg.Quality, TJPEGImage().Quality);
  EXPECT_THROW(JpegFromData({}), Exception);
  // The cut data still has a whole header from which the size could be read, so this refusal shows
  // that the pixel data is checked as well.
  EXPECT_THROW(JpegFromData(Truncated(good)), Exception);
}
