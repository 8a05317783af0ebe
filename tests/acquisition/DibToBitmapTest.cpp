/*
 * Checks the conversion of packed DIBs to bitmaps against two tables of cases, one that must
 * convert and one that must give an empty bitmap. BuildDib turns a recipe into bytes, BlockHolding
 * copies them into a global block, DibToBitmap reads them through the handle, and PixelsOf gives
 * the rows to compare. The tables are filled at program start in order of definition, so the
 * constants they use must stand above them.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "acquisition/DibToBitmap.h"

namespace acquisitiontest {
namespace {

// The recipes in kDibCases are filled by position, so a field inserted in the middle of DibRecipe
// shifts the values after it.
struct DibCase {
  const char* Name;
  DibRecipe Recipe;
  // Bytes before the first stored row: header, masks that follow it, then the table. Three used
  // entries give 40 + 3 * 4 = 52.
  size_t PixelOffset;
  PixelRows Expected;  // from the top row down
};

// GoogleTest finds this through the namespace of its argument and prints the name in failures in
// place of raw bytes.
void PrintTo(const DibCase& c, std::ostream* os) {
  *os << c.Name;
}

// 16-bit words and 32-bit pixels as they lie in memory (little-endian).
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

std::vector<uint8_t> Dwords(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) PutUint32(bytes, v);
  return bytes;
}

// Entry i is the grey i, i, i except for the replaced one. With entry 200 set to 0x123456, a pixel
// of 200 proves the table was read, as its plain grey would be 0xc8c8c8.
std::vector<uint32_t> GreyTableWith(size_t index, uint32_t colour) {
  std::vector<uint32_t> table(256);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint32_t>(i * 0x010101);
  table[index] = colour;
  return table;
}

// With a positive height the last row of a recipe is the top row expected. Channels narrower than
// eight bits are stretched to the full range: 0x4210 in 555 holds 16 of 31 three times, each
// giving 0x84, while the green of 0x8410 in 565 is 32 of 63 and gives 0x82.
const DibCase kDibCases[] = {
    {"OneBitTwoEntryTableRowsAt48",
     {3, 2, 1, DIB_RGB, 0, 40, {}, {0xff0000, 0x00ff00}, {{0b10100000}, {0b01100000}}},
     48,
     {{0xff0000, 0x00ff00, 0x00ff00}, {0x00ff00, 0xff0000, 0x00ff00}}},
    {"FourBitThreeUsedEntriesIndexPastTableIsBlack",
     {4, 1, 4, DIB_RGB, 3, 40, {}, {0x102030, 0x405060, 0x708090}, {{0x01, 0x25}}},
     52,
     {{0x102030, 0x405060, 0x708090, 0x000000}}},
    {"EightBitFullTable",
     {3, 1, 8, DIB_RGB, 0, 40, {}, GreyTableWith(200, 0x123456), {{200, 0, 255}}},
     40 + 1024,
     {{0x123456, 0x000000, 0xffffff}}},
    {"EightBitMoreThan256UsedEntriesMeansNoTable",
     {2, 1, 8, DIB_RGB, 300, 40, {}, {}, {{7, 9}}},
     40,
     {{0x000000, 0x000000}}},
    {"TwentyFourBitHasNoTableAndPaddedRows",
     {2, 2, 24, DIB_RGB, 0, 40, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
     40,
     {{0x090807, 0x0c0b0a}, {0x030201, 0x060504}}},
    {"TwentyFourBitSkipsAUsedTable",
     {1, 1, 24, DIB_RGB, 2, 40, {}, {0xaaaaaa, 0xbbbbbb}, {{0x33, 0x22, 0x11}}},
     48,
     {{0x112233}}},
    {"ThirtyTwoBitIgnoresFourthByte",
     {2, 1, 32, DIB_RGB, 0, 40, {}, {}, {Dwords({0xff112233, 0x00445566})}},
     40,
     {{0x112233, 0x445566}}},
    {"SixteenBitUncompressedIs555",
     {4, 1, 16, DIB_RGB, 0, 40, {}, {}, {Words({0x7c00, 0x03e0, 0x001f, 0x4210})}},
     40,
     {{0xff0000, 0x00ff00, 0x0000ff, 0x848484}}},
    {"SixteenBitFieldsAfterHeader565",
     {4,
      1,
      16,
      DIB_BITFIELDS,
      0,
      40,
      {0xf800, 0x07e0, 0x001f},
      {},
      {Words({0xf800, 0x07e0, 0x001f, 0x8410})}},
     52,
     {{0xff0000, 0x00ff00, 0x0000ff, 0x848284}}},
    {"ThirtyTwoBitFieldsInsideLongerHeader",
     {2,
      1,
      32,
      DIB_BITFIELDS,
      0,
      56,
      {0x000000ff, 0x0000ff00, 0x00ff0000},
      {},
      {Dwords({0x00332211, 0x00000080})}},
     56,
     {{0x112233, 0x800000}}},
    {"ThirtyTwoBitFieldsTenBitChannels",
     {1,
      1,
      32,
      DIB_BITFIELDS,
      0,
      40,
      {0x3ff00000, 0x000ffc00, 0x000003ff},
      {},
      {Dwords({0x3ff00000 | (0x200u << 10)})}},
     52,
     {{0xff8000}}},
    {"TopDownEightBit",
     {2, -2, 8, DIB_RGB, 2, 40, {}, {0x0000ff, 0xffff00}, {{0, 1}, {1, 1}}},
     48,
     {{0x0000ff, 0xffff00}, {0xffff00, 0xffff00}}},
    {"TopDownTwentyFourBit",
     {1, -2, 24, DIB_RGB, 0, 40, {}, {}, {{0x01, 0x02, 0x03}, {0x04, 0x05, 0x06}}},
     40,
     {{0x030201}, {0x060504}}},
};

class DibToBitmapCases : public ::testing::TestWithParam<DibCase> {};

TEST_P(DibToBitmapCases, ConvertsEveryPixelThroughTheColourTable) {
  const DibCase& c = GetParam();
  const std::vector<uint8_t> bytes = BuildDib(c.Recipe);
  DibInfoHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(DibPixelOffset(header), c.PixelOffset);

  const TGlobalBlock block = BlockHolding(bytes);
  const TBitmap bitmap = DibToBitmap(block.get());
  EXPECT_EQ(bitmap.Width(), c.Recipe.Width);
  EXPECT_EQ(bitmap.Height(), std::abs(c.Recipe.Height));
  EXPECT_EQ(bitmap.PixelFormat(), 24);
  EXPECT_EQ(PixelsOf(bitmap), c.Expected);
  // The block stays the caller's and is unlocked again: it can be locked afresh.
  EXPECT_EQ(GlobalBlockSize(block.get()), bytes.size());
  // One lock allows one successful unlock. Had the conversion left a lock of its own behind, the
  // second unlock would succeed as well.
  EXPECT_TRUE(GlobalBlockLock(block.get()) != nullptr);
  EXPECT_TRUE(GlobalBlockUnlock(block.get()));
  EXPECT_FALSE(GlobalBlockUnlock(block.get()));
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Dibs, DibToBitmapCases, ::testing::ValuesIn(kDibCases),
                         [](const auto& test) { return std::string(test.param.Name); });

struct UnreadableCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << c.Name;
}

// The drop must not exceed the size, or the unsigned difference wraps to a huge length.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// biSize is the first header field, so this changes what the header claims while the real length
// stays the same.
std::vector<uint8_t> WithHeaderSize(std::vector<uint8_t> bytes, uint32_t size) {
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}

// 40 header bytes and two rows of 6 bytes padded to 8, so 56 bytes in all.
const DibRecipe kSmall24{
    2, 2, 24, DIB_RGB, 0, 40, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}};

class UnreadableDibs : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableDibs, GiveAnEmptyBitmap) {
  const TGlobalBlock block = BlockHolding(GetParam().Bytes);
  EXPECT_TRUE(DibToBitmap(block.get()).Empty());
}

// Dropping 1 of the 56 bytes loses padding rather than colour and must still be refused; dropping
// 16 leaves exactly the header. The row of 40000 pixels has all its 120000 bytes, so its width is
// the reason for refusal.
const UnreadableCase kUnreadable[] = {
    {"LastRowCutShort", Truncated(BuildDib(kSmall24), 1)},
    {"OnlyTheHeader", Truncated(BuildDib(kSmall24), 16)},
    {"ShorterThanAHeader", std::vector<uint8_t>(39, 0)},
    {"CoreHeader", WithHeaderSize(BuildDib(kSmall24), 12)},
    {"HeaderSizePastTheBlock", WithHeaderSize(BuildDib(kSmall24), 4000)},
    {"RunLengthEncoded", BuildDib({2, 1, 8, DIB_RLE8, 2, 40, {}, {0, 0}, {{2, 1, 0, 1}}})},
    {"TwoBitsPerPixel", BuildDib({2, 1, 2, DIB_RGB, 0, 40, {}, {0, 0, 0, 0}, {{0}}})},
    {"BitFieldsOnTwentyFourBits",
     BuildDib({1, 1, 24, DIB_BITFIELDS, 0, 40, {0xff0000, 0xff00, 0xff}, {}, {{1, 2, 3}}})},
    {"NegativeWidth", BuildDib({-2, 1, 24, DIB_RGB, 0, 40, {}, {}, {{1, 2, 3, 4, 5, 6}}})},
    {"WiderThanABitmapMayBe",
     BuildDib({40000, 1, 24, DIB_RGB, 0, 40, {}, {}, {std::vector<uint8_t>(120000)}})},
};

INSTANTIATE_TEST_SUITE_P(Dibs, UnreadableDibs, ::testing::ValuesIn(kUnreadable),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST(DibToBitmap, NullOrForeignHandleGivesAnEmptyBitmap) {
  EXPECT_TRUE(DibToBitmap(nullptr).Empty());
  // These bytes are a readable DIB, so the refusal has to come from the handle and not from the
  // content.
  std::vector<uint8_t> notABlock = BuildDib(kSmall24);
  EXPECT_TRUE(DibToBitmap(notABlock.data()).Empty());
}

}  // namespace
}  // namespace acquisitiontest
