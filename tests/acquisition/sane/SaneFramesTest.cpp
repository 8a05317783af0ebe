// SANE frames of every kind become the DIB a TWAIN native transfer hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/TwainTypes.h"
#include "acquisition/sane/SaneFrames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one frame the way a device would report it. bytesPerLine is given apart from pixels, so a
// case can pad its rows (2 colour pixels in 7 bytes) or make them too short, and data may hold
// more or less than lines says. Pass last as false for a pass that others follow.
TSaneFrame Frame(SANE_Frame format, int depth, int pixels, int lines, int bytesPerLine, Bytes data,
                 bool last = true) {
  TSaneFrame frame;
  frame.Parameters.format = format;
  frame.Parameters.last_frame = last ? SANE_TRUE : SANE_FALSE;
  frame.Parameters.depth = depth;
  frame.Parameters.pixels_per_line = pixels;
  frame.Parameters.lines = lines;
  frame.Parameters.bytes_per_line = bytesPerLine;
  frame.Data = std::move(data);
  return frame;
}

// 16-bit samples as SANE delivers them: in the machine's byte order.
Bytes Words(std::initializer_list<uint16_t> words) {
  // The copy keeps the host's byte order. A sample such as 0x8000 shows up a swapped read: it
  // would become 0x0080 and reduce to 0 instead of 128.
  Bytes bytes(words.size() * 2);
  std::memcpy(bytes.data(), std::data(words), bytes.size());
  return bytes;
}

// Copies the header out instead of casting, as a byte vector promises no alignment for it. The dib
// must hold at least a whole header.
DibInfoHeader HeaderOf(const Bytes& dib) {
  DibInfoHeader header{};
  std::memcpy(&header, dib.data(), sizeof header);
  return header;
}

// Row `row` counted from the top, without its padding.
Bytes TopDownRow(const Bytes& dib, int row) {
  const DibInfoHeader header = HeaderOf(dib);
  // Rows are padded to whole 32-bit words: 2 pixels of 24 bits are 48 bits, so (48 + 31) / 32 = 2
  // words or 8 bytes.
  const size_t stride = ((size_t(header.biWidth) * header.biBitCount + 31) / 32) * 4;
  // Rounded up to whole bytes, so 10 pixels of 1 bit give 2 bytes and the unused low bits of the
  // second one are compared too.
  const size_t used = (size_t(header.biWidth) * header.biBitCount + 7) / 8;
  // The rows follow the 40-byte header and the 4-byte table entries, bottom row first. With a
  // height of 2, the top row starts one stride in and row 1 starts at 0.
  const size_t start =
      40 + 4 * size_t(header.biClrUsed) + stride * size_t(header.biHeight - 1 - row);
  return Bytes(dib.data() + start, dib.data() + start + used);
}

// One input and the DIB expected from it. Colours is both the expected biClrUsed and the number of
// table entries counted into the expected size.
struct FrameCase {
  const char* Name;
  std::vector<TSaneFrame> Frames;
  int BitCount;
  int Width;
  int Height;
  int Colours;
  std::vector<Bytes> Rows;  // top-down, blue-green-red for colour
};

// The 16-bit samples scale by 255 / 65535 with rounding: 0x8000 gives 127.5 and so 128, 0x0101
// gives 1. In the 1-bit colour case the bits 101 010 are two pixels in red, green, blue order,
// which come out as 255, 0, 255 and 0, 255, 0.
std::vector<FrameCase> Cases() {
  return {
      {"colour 8 bits, rows padded by the device",
       {Frame(SANE_FRAME_RGB, 8, 2, 2, 7, {10, 20, 30, 40, 50, 60, 99, 70, 80, 90, 1, 2, 3, 99})},
       24,
       2,
       2,
       0,
       {{30, 20, 10, 60, 50, 40}, {90, 80, 70, 3, 2, 1}}},
      {"colour 16 bits reduced to 8",
       {Frame(SANE_FRAME_RGB, 16, 1, 1, 6, Words({0xffff, 0x8000, 0x0101}))},
       24,
       1,
       1,
       0,
       {{1, 128, 255}}},
      {"colour 1 bit: one bit per channel",
       {Frame(SANE_FRAME_RGB, 1, 2, 1, 1, {0b10101000})},
       24,
       2,
       1,
       0,
       {{255, 0, 255, 0, 255, 0}}},
      {"grey 8 bits",
       {Frame(SANE_FRAME_GRAY, 8, 3, 2, 3, {0, 127, 255, 1, 2, 3})},
       8,
       3,
       2,
       256,
       {{0, 127, 255}, {1, 2, 3}}},
      {"grey 16 bits reduced to 8",
       {Frame(SANE_FRAME_GRAY, 16, 4, 1, 8, Words({0x0000, 0x8000, 0xffff, 0x0101}))},
       8,
       4,
       1,
       256,
       {{0, 128, 255, 1}}},
      {"line-art: SANE's black bits become table index 0, bits past the width stay 0",
       {Frame(SANE_FRAME_GRAY, 1, 10, 2, 2, {0b10110000, 0b01111111, 0xff, 0xff})},
       1,
       10,
       2,
       2,
       {{0b01001111, 0b10000000}, {0x00, 0x00}}},
      {"three-pass colour in the order green, blue, red",
       {Frame(SANE_FRAME_GREEN, 8, 2, 1, 2, {20, 50}, false),
        Frame(SANE_FRAME_BLUE, 8, 2, 1, 2, {30, 60}, false),
        Frame(SANE_FRAME_RED, 8, 2, 1, 2, {10, 40})},
       24,
       2,
       1,
       0,
       {{30, 20, 10, 60, 50, 40}}},
      {"hand-scanner: unknown height, an incomplete last row is dropped",
       {Frame(SANE_FRAME_GRAY, 8, 2, -1, 2, {1, 2, 3, 4, 5})},
       8,
       2,
       2,
       256,
       {{1, 2}, {3, 4}}},
      {"more data than the announced lines",
       {Frame(SANE_FRAME_GRAY, 8, 1, 1, 1, {7, 8})},
       8,
       1,
       1,
       256,
       {{7}}},
  };
}

TEST(SaneFrames, EveryFrameKindBecomesAPackedBottomUpDib) {
  for (const FrameCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::string problem;
    const Bytes dib = SaneFramesToDibBytes(c.Frames, 50.0, problem);
    // Fatal, because the header is copied from the first 40 bytes next.
    ASSERT_FALSE(dib.empty()) << problem;
    const DibInfoHeader header = HeaderOf(dib);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, c.Width);
    EXPECT_EQ(header.biHeight, c.Height);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, c.BitCount);
    EXPECT_EQ(header.biCompression, DIB_RGB);
    EXPECT_EQ(header.biClrUsed, static_cast<uint32_t>(c.Colours));
    // 50 / 0.0254 is 1968.5 pixels per metre, rounded up.
    EXPECT_EQ(header.biXPelsPerMeter, 1969);  // 50 dpi
    // Worked out from the expected width and depth, not from the header under test, so a wrong
    // header cannot agree with itself.
    const size_t stride = ((size_t(c.Width) * size_t(c.BitCount) + 31) / 32) * 4;
    EXPECT_EQ(header.biSizeImage, stride * size_t(c.Height));
    EXPECT_EQ(dib.size(), 40 + 4 * size_t(c.Colours) + stride * size_t(c.Height));
    for (int row = 0; row < c.Height; ++row) {
      EXPECT_EQ(TopDownRow(dib, row), c.Rows[static_cast<size_t>(row)]) << row;
    }
  }
}

TEST(SaneFrames, ColourTablesAreGreyRampOrBlackAndWhite) {
  std::string problem;
  const Bytes grey = SaneFramesToDibBytes({Frame(SANE_FRAME_GRAY, 8, 1, 1, 1, {0})}, 50, problem);
  // Header, 256 entries of 4 bytes, and a single pixel padded to a 4-byte row. The check is fatal
  // because the entries are read by offset below.
  ASSERT_EQ(grey.size(), 40u + 1024 + 4);
  for (int i = 0; i < 256; ++i) {
    // Entry i starts at 40 + 4 * i and holds blue, green, red and a zero byte.
    const Bytes entry(grey.begin() + 40 + 4 * i, grey.begin() + 44 + 4 * i);
    EXPECT_EQ(entry, (Bytes{uint8_t(i), uint8_t(i), uint8_t(i), 0})) << i;
  }
  const Bytes lineArt =
      SaneFramesToDibBytes({Frame(SANE_FRAME_GRAY, 1, 1, 1, 1, {0})}, 50, problem);
  // Index 0 is black and index 1 white, which is why the line-art case above expects SANE's bits
  // inverted.
  EXPECT_EQ(Bytes(lineArt.begin() + 40, lineArt.begin() + 48),
            (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
}

// A refusal has three signs: no bytes, a problem text, and a null block from SaneFramesToDib. The
// short rows are 5 bytes where 2 colour pixels need 6; the incomplete row is 3 bytes of 4 with the
// height unknown.
TEST(SaneFrames, FramesThatMakeNoPageAreRefused) {
  const struct {
    const char* Name;
    std::vector<TSaneFrame> Frames;
  } cases[] = {
      {"no frames", {}},
      {"depth 4", {Frame(SANE_FRAME_GRAY, 4, 2, 1, 1, {0})}},
      {"rows shorter than their pixels", {Frame(SANE_FRAME_RGB, 8, 2, 1, 5, {1, 2, 3, 4, 5})}},
      {"not one complete row", {Frame(SANE_FRAME_GRAY, 8, 4, -1, 4, {1, 2, 3})}},
      {"three-pass without blue",
       {Frame(SANE_FRAME_RED, 8, 1, 1, 1, {1}, false), Frame(SANE_FRAME_GREEN, 8, 1, 1, 1, {2})}},
      {"three-pass frames of different widths",
       {Frame(SANE_FRAME_RED, 8, 1, 1, 1, {1}, false),
        Frame(SANE_FRAME_GREEN, 8, 2, 1, 2, {2, 2}, false),
        Frame(SANE_FRAME_BLUE, 8, 1, 1, 1, {3})}},
      {"a grey frame among three-pass frames",
       {Frame(SANE_FRAME_RED, 8, 1, 1, 1, {1}, false), Frame(SANE_FRAME_GRAY, 8, 1, 1, 1, {2})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Fresh for each case, so that a text left by an earlier one cannot pass for this one's.
    std::string problem;
    EXPECT_TRUE(SaneFramesToDibBytes(c.Frames, 50, problem).empty());
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(SaneFramesToDib(c.Frames, 50, problem), nullptr);
  }
}

TEST(SaneFrames, GlobalBlockHoldsTheSameBytes) {
  const std::vector<TSaneFrame> frames = {Frame(SANE_FRAME_RGB, 8, 1, 1, 3, {1, 2, 3})};
  std::string problem;
  const Bytes bytes = SaneFramesToDibBytes(frames, 300, problem);
  const TGlobalBlock block = SaneFramesToDib(frames, 300, problem);
  // Declared after the block, so it is destroyed first and the memory is unlocked before it is
  // released.
  const TGlobalBlockLock lock(block.get());
  // The block's size must match exactly, and the check is fatal because memcmp reads that many
  // bytes from both.
  ASSERT_EQ(lock.Size(), bytes.size());
  EXPECT_EQ(std::memcmp(lock.Data(), bytes.data(), bytes.size()), 0);
}

}  // namespace
