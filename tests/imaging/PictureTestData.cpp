/*
 * Builds small BMP, GIF and ICO files in memory, byte by byte, from one pattern of coloured
 * blocks, and states the pixel to expect after each is decoded. Writers and expectations draw on
 * the same PatternColour and BlockOf, so a change to how a block is encoded has to be matched in
 * the expected-pixel function for that format. Expected colours assume that transparent areas are
 * shown over white.
 */
#include "tests/imaging/PictureTestData.h"

namespace imagingtest {
namespace {

// RleData steps through a row one whole block at a time and stores kSmallBlock as a one-byte run
// length, so the width must stay a multiple of it and the block must fit in 255.
constexpr int kWidth = 3 * kSmallBlock;
constexpr int kHeight = 2 * kSmallBlock;

// Writes the low bytes of value, least significant first, as all three formats require: 0xF800 in
// 2 bytes becomes 00 F8.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Expects a single row, not the accumulated pixels: a row of 6 bytes gains 2 zeros.
void PadRow(std::vector<uint8_t>& row) {
  while (row.size() % 4 != 0) row.push_back(0);
}

int BitsOf(TBmpKind kind) {
  switch (kind) {
    case TBmpKind::Bits1:
      return 1;
    case TBmpKind::Bits4:
    case TBmpKind::Rle4:
      return 4;
    case TBmpKind::Bits8:
    case TBmpKind::Rle8:
      return 8;
    case TBmpKind::Bits16Rgb565:
    case TBmpKind::Bits16Rgb555:
      return 16;
    case TBmpKind::Bits24:
    case TBmpKind::Bits24TopDown:
      return 24;
    // Any kind not listed above is treated as 32-bit, so a new kind with another depth needs its
    // own case.
    default:
      return 32;
  }
}

// Shared by the 32-bit writer and ExpectedBmpPixel, which keeps the stored and the expected alpha
// in step.
uint8_t AlphaOf(int block) {
  return block == 1 ? 128 : block == 4 ? 0 : 255;
}

int PaletteIndex(TBmpKind kind, int x, int y) {
  const Rgb c = PatternColour(x, y, kSmallBlock);
  // The threshold of 128 must match the one in ExpectedBmpPixel; index 0 is black and 1 is white
  // in Palette.
  if (kind == TBmpKind::Bits1) return GreyOf(c) < 128 ? 0 : 1;
  return BlockOf(x, y, kSmallBlock);
}

std::vector<uint8_t> UncompressedRow(TBmpKind kind, int y) {
  std::vector<uint8_t> row;
  const int bits = BitsOf(kind);
  for (int x = 0; x < kWidth; ++x) {
    const Rgb c = PatternColour(x, y, kSmallBlock);
    if (bits <= 8) {
      const int perByte = 8 / bits;
      if (x % perByte == 0) row.push_back(0);
      // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0; at
      // 1 bit, x = 0 shifts by 7.
      row.back() |=
          static_cast<uint8_t>(PaletteIndex(kind, x, y) << (8 - bits * (x % perByte + 1)));
    } else if (kind == TBmpKind::Bits16Rgb565) {
      // Dropping low bits loses up to 7 per channel, which the 16-bit tolerance in
      // ExpectedBmpPixel allows for.
      Put(row, static_cast<uint64_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3), 2);
    } else if (kind == TBmpKind::Bits16Rgb555) {
      Put(row, static_cast<uint64_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3), 2);
    } else {
      row.insert(row.end(), {c.b, c.g, c.r});
      if (bits == 32)
        row.push_back(kind == TBmpKind::Bits32Alpha ? AlphaOf(BlockOf(x, y, kSmallBlock)) : 0);
    }
  }
  PadRow(row);
  return row;
}

// Run-length rows: one run per block, then end of line; end of bitmap after the last row.
std::vector<uint8_t> RleData(TBmpKind kind) {
  std::vector<uint8_t> data;
  for (int r = 0; r < kHeight; ++r) {
    // Rows are stored bottom first, so r = 0 writes the last picture row.
    const int y = kHeight - 1 - r;
    for (int x = 0; x < kWidth; x += kSmallBlock) {
      // The index is sampled at the first pixel of the run and stands for all of it.
      const int index = PaletteIndex(kind, x, y);
      data.push_back(kSmallBlock);
      // A 4-bit run alternates between the two halves of its byte, so both hold the index: 3
      // becomes 0x33.
      data.push_back(static_cast<uint8_t>(kind == TBmpKind::Rle4 ? index << 4 | index : index));
    }
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  return data;
}

// 5-5-5 is the default 16-bit layout and needs no masks, so it stays at 0, while 5-6-5 must
// declare its masks.
uint32_t CompressionOf(TBmpKind kind) {
  switch (kind) {
    case TBmpKind::Rle8:
      return 1;
    case TBmpKind::Rle4:
      return 2;
    case TBmpKind::Bits16Rgb565:
    case TBmpKind::Bits32Alpha:
      return 3;  // bit fields
    default:
      return 0;
  }
}

// Entries take 4 bytes each, from which MakeBmp derives the colour count; deeper formats get an
// empty palette and a count of 0.
std::vector<uint8_t> Palette(TBmpKind kind) {
  std::vector<uint8_t> palette;
  if (BitsOf(kind) > 8) return palette;
  if (kind == TBmpKind::Bits1) return {0, 0, 0, 0, 255, 255, 255, 0};
  for (const Rgb& c : kBlockColours) palette.insert(palette.end(), {c.b, c.g, c.r, 0});
  return palette;
}

// BITMAPINFOHEADER, or the V4 header where masks (with alpha) are needed.
std::vector<uint8_t> InfoHeader(TBmpKind kind, int32_t width, int32_t height, uint32_t imageSize,
                                uint32_t colours) {
  const bool v4 = kind == TBmpKind::Bits32Alpha;
  std::vector<uint8_t> h;
  Put(h, v4 ? 108 : 40, 4);
  Put(h, static_cast<uint32_t>(width), 4);
  // A negative height keeps its two's complement bits through the cast, and that sign marks a
  // top-down image.
  Put(h, static_cast<uint32_t>(height), 4);
  Put(h, 1, 2);
  Put(h, static_cast<uint64_t>(BitsOf(kind)), 2);
  Put(h, CompressionOf(kind), 4);
  Put(h, imageSize, 4);
  Put(h, 2835, 4);
  Put(h, 2835, 4);
  Put(h, colours, 4);
  Put(h, 0, 4);
  // These 12 bytes follow the 40-byte header without being counted in its size field, but they do
  // count in info.size(), so the pixel offset comes out as 14 + 52 = 66.
  if (kind == TBmpKind::Bits16Rgb565) {
    Put(h, 0xF800, 4);
    Put(h, 0x07E0, 4);
    Put(h, 0x001F, 4);
  }
  if (v4) {
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put(h, mask, 4);
    Put(h, 0x73524742, 4);  // 'sRGB'
    // Zeroed endpoints and gamma bring the header to its declared size: 40 + 16 + 4 + 48 = 108.
    h.resize(h.size() + 36 + 12, 0);
  }
  return h;
}

std::vector<uint8_t> WithFileHeader(const std::vector<uint8_t>& info,
                                    const std::vector<uint8_t>& palette,
                                    const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> file = {'B', 'M'};
  // 14 is the size of the file header itself; a 24-bit image without a palette has its pixels at
  // 14 + 40 = 54.
  const size_t offset = 14 + info.size() + palette.size();
  Put(file, offset + pixels.size(), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// ---- GIF ----

// LZW codes at a fixed width of 4 bits: a clear code before every third literal keeps the
// decoder's table from growing past 15 entries.
std::vector<uint8_t> LzwLiterals(const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int bitCount = 0;
  const auto emit = [&](uint32_t code) {
    buffer |= code << bitCount;
    bitCount += 4;
    while (bitCount >= 8) {
      bytes.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      bitCount -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 3 == 0) emit(8);
    emit(indices[i]);
  }
  emit(9);
  // An odd number of codes leaves 4 bits over, written with zeros above them.
  if (bitCount > 0) bytes.push_back(static_cast<uint8_t>(buffer));
  return bytes;
}

// Each block carries a length byte of at most 255, and a zero length ends the list: 300 bytes
// become blocks of 255 and 45, then 0.
void PutSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.data() + i, data.data() + i + n);
  }
  out.push_back(0);
}

// Writes one full-size frame, so indices must hold kWidth * kHeight entries. A negative
// transparent clears the transparency flag, and the index byte is then just 0.
void PutFrame(std::vector<uint8_t>& gif, const std::vector<uint8_t>& indices, int transparent) {
  gif.insert(gif.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(transparent >= 0 ? 1 : 0), 10, 0,
                         static_cast<uint8_t>(std::max(transparent, 0)), 0});
  gif.push_back(0x2C);
  Put(gif, 0, 2);
  Put(gif, 0, 2);
  Put(gif, kWidth, 2);
  Put(gif, kHeight, 2);
  gif.push_back(0);
  // Must agree with LzwLiterals: 3 bits put the clear code at 8 and start codes at 4 bits.
  gif.push_back(3);  // minimum code size for 8 colours
  PutSubBlocks(gif, LzwLiterals(indices));
}

constexpr Rgb kGifSecondFrame = {10, 200, 90};

// ---- ICO ----

// One icon image: BITMAPINFOHEADER (height doubled), colour rows, AND-mask rows. 8-bit
// images index the pattern's colours and mask block 4; 32-bit ones are one opaque colour.
std::vector<uint8_t> IconImage(int width, int height, int bits, Rgb flat) {
  std::vector<uint8_t> image;
  Put(image, 40, 4);
  Put(image, static_cast<size_t>(width), 4);
  // The doubled height counts the colour rows and the mask rows together.
  Put(image, static_cast<uint64_t>(2 * height), 4);
  Put(image, 1, 2);
  Put(image, static_cast<size_t>(bits), 2);
  // Fills the remaining header fields with zeros. Zero colours used means a full table at 8 bits,
  // hence the 256 palette entries below.
  image.resize(40, 0);
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      const Rgb c = i < 6 ? kBlockColours[i] : Rgb{};
      image.insert(image.end(), {c.b, c.g, c.r, 0});
    }
  }
  for (int r = 0; r < height; ++r) {
    const int y = height - 1 - r;
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) {
      if (bits == 8) {
        row.push_back(static_cast<uint8_t>(BlockOf(x, y, 16)));
      } else {
        row.insert(row.end(), {flat.b, flat.g, flat.r, 255});
      }
    }
    PadRow(row);
    image.insert(image.end(), row.begin(), row.end());
  }
  for (int r = 0; r < height; ++r) {
    const int y = height - 1 - r;
    // The mask has one bit per pixel and its rows are padded too: width 48 needs 6 bytes and takes
    // 8.
    std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8), 0);
    for (int x = 0; x < width; ++x) {
      if (bits == 8 && BlockOf(x, y, 16) == 4) {
        // A set bit makes the pixel transparent, with the leftmost pixel in the top bit.
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    PadRow(row);
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

}  // namespace

std::vector<uint8_t> MakeBmp(TBmpKind kind) {
  std::vector<uint8_t> pixels;
  if (kind == TBmpKind::Rle4 || kind == TBmpKind::Rle8) {
    pixels = RleData(kind);
  } else {
    const bool topDown = kind == TBmpKind::Bits24TopDown;
    for (int r = 0; r < kHeight; ++r) {
      // Row order and the sign of the height below must change together, or the picture comes out
      // upside down.
      const std::vector<uint8_t> row = UncompressedRow(kind, topDown ? r : kHeight - 1 - r);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
  }
  const int32_t height = kind == TBmpKind::Bits24TopDown ? -kHeight : kHeight;
  const std::vector<uint8_t> palette = Palette(kind);
  return WithFileHeader(InfoHeader(kind, kWidth, height, static_cast<uint32_t>(pixels.size()),
                                   static_cast<uint32_t>(palette.size() / 4)),
                        palette, pixels);
}

// Sets tolerance to the largest difference per channel to accept; paletted and 24-bit kinds must
// match exactly.
Rgb ExpectedBmpPixel(TBmpKind kind, int x, int y, int& tolerance) {
  const Rgb c = PatternColour(x, y, kSmallBlock);
  tolerance = BitsOf(kind) == 16 ? 8 : 0;
  if (kind == TBmpKind::Bits1) {
    const uint8_t v = GreyOf(c) < 128 ? 0 : 255;
    return {v, v, v};
  }
  if (kind == TBmpKind::Bits32Alpha) {
    const int a = AlphaOf(BlockOf(x, y, kSmallBlock));
    tolerance = 1;
    const auto over = [a](int v) {
      // Blends over white, rounding to nearest: v = 0 at alpha 128 gives (32385 + 127) / 255 =
      // 127, and alpha 0 gives 255. The tolerance of 1 leaves room for other rounding.
      return static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
    };
    return {over(c.r), over(c.g), over(c.b)};
  }
  return c;
}

// Gives 54 bytes that declare the requested size but carry no pixel data.
std::vector<uint8_t> BmpHeaderOnly(int32_t width, int32_t height) {
  return WithFileHeader(InfoHeader(TBmpKind::Bits24, width, height, 0, 0), {}, {});
}

std::vector<uint8_t> MakeGif() {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  Put(gif, kWidth, 2);
  Put(gif, kHeight, 2);
  // The low three bits of 0xF2 hold 2, meaning 2^(2+1) = 8 entries, so the loop below must write
  // exactly that many.
  gif.insert(gif.end(), {0xF2, 0, 0});  // global table of 8 colours
  for (int i = 0; i < 8; ++i) {
    // Index 6 is set aside as the transparent entry and 7 holds the second frame's colour.
    const Rgb c = i < 6 ? kBlockColours[i] : i == 7 ? kGifSecondFrame : Rgb{};
    gif.insert(gif.end(), {c.r, c.g, c.b});
  }
  // The loop count of 0 repeats the animation forever.
  gif.insert(gif.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3,
                         1, 0, 0, 0});
  std::vector<uint8_t> first;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int block = BlockOf(x, y, kSmallBlock);
      first.push_back(static_cast<uint8_t>(block == 4 ? 6 : block));
    }
  }
  PutFrame(gif, first, 6);
  PutFrame(gif, std::vector<uint8_t>(kWidth * kHeight, 7), -1);
  gif.push_back(0x3B);
  return gif;
}

// Overwrites the screen size just after the 6-byte signature, low byte first (300 becomes 2C 01),
// and leaves the frames at their own size.
std::vector<uint8_t> MakeGifOnScreen(uint16_t screenWidth, uint16_t screenHeight) {
  std::vector<uint8_t> gif = MakeGif();
  gif[6] = static_cast<uint8_t>(screenWidth);
  gif[7] = static_cast<uint8_t>(screenWidth >> 8);
  gif[8] = static_cast<uint8_t>(screenHeight);
  gif[9] = static_cast<uint8_t>(screenHeight >> 8);
  return gif;
}

// Describes the first frame only; block 4 is transparent there and so appears white.
Rgb ExpectedGifPixel(int x, int y) {
  return BlockOf(x, y, kSmallBlock) == 4 ? Rgb{255, 255, 255} : PatternColour(x, y, kSmallBlock);
}

std::vector<uint8_t> MakeIcon() {
  // The three arrays run in parallel and must keep the same order. Only the 48 by 32 image carries
  // the pattern; decoding either of the others gives one flat colour.
  const std::vector<uint8_t> images[] = {
      IconImage(8, 8, 32, {255, 0, 255}),
      IconImage(48, 32, 8, {}),
      IconImage(16, 16, 32, {0, 255, 255}),
  };
  const int sizes[][2] = {{8, 8}, {48, 32}, {16, 16}};
  const int bits[] = {32, 8, 32};
  std::vector<uint8_t> icon;
  Put(icon, 0, 2);
  Put(icon, 1, 2);
  Put(icon, 3, 2);
  // Image data starts after the 6-byte header and three 16-byte entries, at 54. The first image
  // takes 40 + 256 + 32 = 328 bytes, so the second starts at 382.
  size_t offset = 6 + 3 * 16;
  for (int i = 0; i < 3; ++i) {
    icon.insert(icon.end(),
                {static_cast<uint8_t>(sizes[i][0]), static_cast<uint8_t>(sizes[i][1]), 0, 0});
    Put(icon, 1, 2);
    Put(icon, static_cast<uint64_t>(bits[i]), 2);
    Put(icon, images[i].size(), 4);
    Put(icon, offset, 4);
    offset += images[i].size();
  }
  for (const auto& image : images) icon.insert(icon.end(), image.begin(), image.end());
  return icon;
}

// Applies to the 48 by 32 image, whose blocks are 16 pixels wide whatever kSmallBlock is.
Rgb ExpectedIconPixel(int x, int y) {
  return BlockOf(x, y, 16) == 4 ? Rgb{255, 255, 255} : PatternColour(x, y, 16);
}

}  // namespace imagingtest
