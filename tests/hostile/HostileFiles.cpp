/*
 * Builds small picture files byte by byte, valid or damaged in one chosen way, for feeding to
 * picture readers. The BMP, GIF, ICO and TIFF builders write their headers through shared
 * little-endian helpers, and the sizes and offsets in a header can claim something other than the
 * bytes that follow. The JPEG variants instead take an encoded picture and patch or cut it at a
 * marker found by search.
 */
#include "tests/hostile/HostileFiles.h"

#include <algorithm>
#include <stdexcept>

#include "imaging/JpegCodec.h"
#include "imaging/Picture.h"

namespace hostiletest {
namespace {

void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// Offset of the first marker FF `code` after the start-of-image marker.
size_t MarkerOffset(const Bytes& jpeg, uint8_t code) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  throw std::logic_error("marker missing from the JPEG");
}

void BitmapInfoHeader(Bytes& out, int32_t width, int32_t height, uint16_t bitCount) {
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, bitCount);
  for (int i = 0; i < 6; ++i) Put32(out, 0);  // no compression, sizes and colours unset
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
// words, so 16 bytes. A negative width counts as 0.
size_t RowBytes(int32_t width, int bits) {
  return ((static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

size_t Rows(int32_t height) {
  return static_cast<size_t>(height < 0 ? -int64_t{height} : height);
}

// One directory entry holding its value in place.
void TiffEntry(Bytes& out, uint16_t tag, uint16_t type, uint32_t value) {
  Put16(out, tag);
  Put16(out, type);
  Put32(out, 1);
  if (type == 3) {
    Put16(out, value);
    Put16(out, 0);
  } else {
    Put32(out, value);
  }
}

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
// Must match the number of TiffEntry calls in Tiff, or the data offsets computed from kIfdSize go
// wrong. The size is a count, the 12-byte entries and the link to the next directory: 2 + 9 * 12 +
// 4 = 114 bytes.
constexpr size_t kTiffEntries = 9;
constexpr size_t kIfdSize = 2 + kTiffEntries * 12 + 4;

}  // namespace

Bytes SmallJpeg() {
  TBitmap bitmap(16, 16, 24);
  for (size_t i = 0; i < bitmap.Pixels().size(); ++i) {
    bitmap.Pixels()[i] = static_cast<uint8_t>(i * 7);
  }
  return EncodeJpeg(bitmap, 90).Data;
}

Bytes JpegClaiming(uint16_t width, uint16_t height) {
  Bytes jpeg = SmallJpeg();
  const size_t frame = MarkerOffset(jpeg, 0xC0);
  // Two marker bytes, two length bytes and one precision byte come before the height, which is
  // stored high byte first: 65500 becomes FF DC. The scan still holds only 16 x 16 pixels.
  jpeg[frame + 5] = static_cast<uint8_t>(height >> 8);
  jpeg[frame + 6] = static_cast<uint8_t>(height);
  jpeg[frame + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[frame + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

Bytes ScanCutShort(const Bytes& jpeg) {
  const size_t scan = MarkerOffset(jpeg, 0xDA);
  Bytes out = Prefix(jpeg, scan + (jpeg.size() - scan) / 2);
  if (out.back() == 0xFF) out.pop_back();  // no half of a stuffed byte
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Sixteen counts of 255 claim 4080 codes, far more than the 256 symbols a Huffman table can have,
// while the segment's length stays as it was.
Bytes JpegWithBrokenTables() {
  Bytes jpeg = SmallJpeg();
  const size_t table = MarkerOffset(jpeg, 0xC4);
  // The sixteen code-length counts that follow the table's class byte.
  std::fill(jpeg.begin() + static_cast<long>(table) + 5,
            jpeg.begin() + static_cast<long>(table) + 21, uint8_t{0xFF});
  return jpeg;
}

Bytes Bmp(int32_t width, int32_t height, bool withPixels, uint16_t bitCount) {
  const size_t pixelBytes = withPixels ? RowBytes(width, bitCount) * Rows(height) : 0;
  Bytes out = {'B', 'M'};
  Put32(out, static_cast<uint32_t>(54 + pixelBytes));
  Put32(out, 0);
  Put32(out, 54);
  BitmapInfoHeader(out, width, height, bitCount);
  out.resize(out.size() + pixelBytes, 0x80);
  return out;
}

Bytes Gif(uint16_t screenWidth, uint16_t screenHeight, uint16_t width, uint16_t height) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, screenWidth);
  Put16(out, screenHeight);
  out.insert(out.end(), {0x80, 0, 0});                 // a global table of two colours
  out.insert(out.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});  // black, white
  out.push_back(0x2C);                                 // image descriptor
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(0);
  out.push_back(2);                                 // LZW minimum code size
  // The codes are 3 bits wide and packed from the low bit up: 4, 0 and 5 give 0x144, stored as 44
  // 01. The 02 before them is the block's length and the 00 after them ends the data.
  out.insert(out.end(), {0x02, 0x44, 0x01, 0x00});  // clear, index 0, end of information
  out.push_back(0x3B);
  return out;
}

Bytes Ico(int32_t width, int32_t height, bool withPixels, uint32_t dataOffset) {
  const size_t pixelBytes =
      withPixels ? (RowBytes(width, 32) + RowBytes(width, 1)) * Rows(height) : 0;
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<uint8_t>(width >= 256 ? 0 : width));
  out.push_back(static_cast<uint8_t>(height >= 256 ? 0 : height));
  out.insert(out.end(), {0, 0});
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, static_cast<uint32_t>(40 + pixelBytes));
  // 22 is the 6-byte header plus this 16-byte entry, where the image is written; another offset
  // changes only the claim, not the layout.
  Put32(out, dataOffset != 0 ? dataOffset : 22);
  BitmapInfoHeader(out, width, 2 * height, 32);  // XOR image and AND mask
  out.resize(out.size() + pixelBytes, 0x40);
  return out;
}

Bytes Tiff(const TTiffSpec& spec) {
  const uint64_t pixels = uint64_t{spec.Width} * spec.Height;
  // Up to 4096 pixels get real data; a larger claim gets a single byte, so 100000 x 100000 still
  // makes a tiny file.
  const size_t dataBytes = pixels <= 4096 ? static_cast<size_t>(pixels) : 1;
  Bytes out = {'I', 'I', 42, 0};
  Put32(out, spec.FirstIfd);
  for (int page = 0; page < spec.Pages; ++page) {
    const size_t ifd = out.size();
    const size_t data = ifd + kIfdSize;
    // The padding byte keeps the next directory at an even offset. With one pixel per page, the
    // first directory at 8 has its data at 122 and its successor at 124.
    const size_t next = data + dataBytes + dataBytes % 2;
    Put16(out, kTiffEntries);
    TiffEntry(out, 256, kLong, spec.Width);
    TiffEntry(out, 257, kLong, spec.Height);
    TiffEntry(out, 258, kShort, 8);
    TiffEntry(out, 259, kShort, 1);  // no compression
    TiffEntry(out, 262, kShort, 1);  // black is zero
    TiffEntry(out, 273, kLong,
              spec.StripOffset != 0 ? spec.StripOffset : static_cast<uint32_t>(data));
    TiffEntry(out, 277, kShort, 1);
    TiffEntry(out, 278, kLong, spec.Height);
    TiffEntry(out, 279, kLong,
              spec.StripBytes != 0 ? spec.StripBytes : static_cast<uint32_t>(pixels));
    const bool last = page + 1 == spec.Pages;
    // 8 is where the first directory is written, so LoopBack closes the chain into a ring.
    Put32(out, last ? (spec.LoopBack ? 8u : 0u) : static_cast<uint32_t>(next));
    for (size_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<uint8_t>(40 + i * 13));
    out.resize(next);
  }
  return out;
}

Bytes Prefix(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(count, bytes.size())));
}

Bytes Overwritten(Bytes bytes, size_t at, std::initializer_list<uint8_t> with) {
  if (at + with.size() > bytes.size()) throw std::logic_error("overwriting past the end");
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<long>(at));
  return bytes;
}

}  // namespace hostiletest
