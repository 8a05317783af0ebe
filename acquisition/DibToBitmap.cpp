/*
 * Turns a packed DIB into a 24-bit bitmap in two stages. ReadLayout first checks the header and
 * proves that masks, colour table and pixel rows fit in the data, then records where they lie.
 * ConvertRow afterwards reads the rows by that layout without bounds checks of its own, so it must
 * not be given a layout from elsewhere. DibToBitmap only adds the locking of a global memory block
 * around this.
 */
#include "acquisition/DibToBitmap.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "acquisition/GlobalMemory.h"

namespace {

constexpr size_t kMaskBytes = 12;  // red, green and blue masks, 32 bits each

struct DibLayout {
  int Width = 0;
  int Height = 0;
  bool TopDown = false;
  int Bits = 0;
  size_t Stride = 0;
  size_t PixelOffset = 0;
  std::array<uint32_t, 3> Masks{};  // red, green, blue; used by 16 and 32 bits
  std::vector<TRGBQuad> Palette;
};

// Builds the value byte by byte, low byte first, so neither the alignment of the address nor the
// byte order of the machine matters.
uint32_t ReadUint32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Decides which combinations of depth and compression the later steps can handle. With bit-field
// masks a header size of 40 or of at least 52 passes; 44 would leave the masks partly inside the
// header.
bool ReadableFormat(const DibInfoHeader& header) {
  // Bit-field masks sit at offset 40: right after a 40-byte header, or inside one that has
  // room for them.
  if (header.biCompression == DIB_BITFIELDS && header.biSize != sizeof header &&
      header.biSize < sizeof header + kMaskBytes) {
    return false;
  }
  switch (header.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      return header.biCompression == DIB_RGB;
    case 16:
    case 32:
      return header.biCompression == DIB_RGB || header.biCompression == DIB_BITFIELDS;
    default:
      return false;
  }
}

std::array<uint32_t, 3> ChannelMasks(const DibInfoHeader& header, const uint8_t* data) {
  if (header.biCompression == DIB_BITFIELDS) {
    // Offset 40 is right for both accepted header kinds. ReadLayout calls this after its size
    // check, which covers these 12 bytes.
    return {ReadUint32(data + 40), ReadUint32(data + 44), ReadUint32(data + 48)};
  }
  // Without masks, 16-bit pixels hold five bits per channel and 32-bit pixels eight.
  if (header.biBitCount == 16) return {0x7c00, 0x03e0, 0x001f};
  return {0xff0000, 0x00ff00, 0x0000ff};
}

std::vector<TRGBQuad> ReadPalette(const uint8_t* table, uint32_t entries) {
  std::vector<TRGBQuad> palette(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = table + 4 * static_cast<size_t>(i);
    // The table stores blue, green, red and a fourth byte that is skipped.
    palette[i] = TRGBQuad{entry[2], entry[1], entry[0]};
  }
  return palette;
}

std::optional<DibLayout> ReadLayout(const uint8_t* data, size_t size) {
  DibInfoHeader header;
  if (data == nullptr || size < sizeof header) return std::nullopt;
  std::memcpy(&header, data, sizeof header);
  // INT32_MIN is ruled out before std::abs, because its positive counterpart does not fit in an
  // int.
  if (header.biSize < sizeof header || header.biSize > size || !ReadableFormat(header) ||
      header.biWidth < 0 || header.biWidth > TBitmap::kMaxSide || header.biHeight == INT32_MIN ||
      std::abs(header.biHeight) > TBitmap::kMaxSide) {
    return std::nullopt;
  }
  DibLayout layout;
  layout.Width = header.biWidth;
  layout.Height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  layout.TopDown = header.biHeight < 0;
  layout.Bits = header.biBitCount;
  layout.Stride = TBitmap::StrideFor(layout.Width, layout.Bits);
  layout.PixelOffset = DibPixelOffset(header);
  // The masks and the colour table lie before the pixel rows, so this bounds them too.
  const uint64_t end =
      uint64_t{layout.PixelOffset} + uint64_t{layout.Stride} * static_cast<uint64_t>(layout.Height);
  // The sum is 64 bits wide so that it cannot wrap where size_t has 32. A 24-bit image of 100 by
  // 50 with a 40-byte header and no table needs 40 + 300 * 50 = 15040 bytes.
  if (end > size) return std::nullopt;
  layout.Masks = ChannelMasks(header, data);
  // The table is the last thing before the pixels, so it is found by counting back: at 8 bits with
  // 256 entries and a 40-byte header, 1064 - 1024 = 40.
  const size_t tableOffset = layout.PixelOffset - 4 * size_t{DibColourTableEntries(header)};
  layout.Palette = ReadPalette(data + tableOffset, DibColourTableEntries(header));
  return layout;
}

// One channel scaled from its mask's range to 0 ... 255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // Also keeps a zero mask from reaching the shift by 32 and the division by zero below.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t range = mask >> shift;
  const uint64_t value = (pixel & mask) >> shift;
  // Adding half the range rounds to nearest: 16 in a five-bit channel gives (4080 + 15) / 31 =
  // 132. The 64-bit operands leave room for wide masks.
  return static_cast<uint8_t>((value * 255 + range / 2) / range);
}

// Masks are ordered red first but output bytes blue first, the order in which 24-bit rows are
// copied.
void PutMasked(uint8_t* out, uint32_t pixel, const std::array<uint32_t, 3>& masks) {
  out[0] = Channel(pixel, masks[2]);
  out[1] = Channel(pixel, masks[1]);
  out[2] = Channel(pixel, masks[0]);
}

void ConvertRow(const DibLayout& layout, const uint8_t* in, uint8_t* out) {
  for (int x = 0; x < layout.Width; ++x, out += 3) {
    switch (layout.Bits) {
      case 24:
        std::memcpy(out, in + 3 * static_cast<size_t>(x), 3);
        break;
      case 16: {
        const uint8_t* p = in + 2 * static_cast<size_t>(x);
        PutMasked(out, uint32_t{p[0]} | uint32_t{p[1]} << 8, layout.Masks);
        break;
      }
      case 32:
        PutMasked(out, ReadUint32(in + 4 * static_cast<size_t>(x)), layout.Masks);
        break;
      default: {
        // 1, 4 or 8 bits per index, the leftmost pixel in the most significant bits.
        const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(layout.Bits);
        // At 4 bits, pixel 2 starts at bit 8 and is shifted by 4, the high half of byte 1; pixel 3
        // starts at bit 12 and is shifted by 0.
        const int shift = 8 - layout.Bits - static_cast<int>(bit % 8);
        const unsigned index = (in[bit / 8] >> shift) & ((1u << layout.Bits) - 1);
        // biClrUsed may give fewer colours than the depth can index; an index beyond them takes a
        // default colour instead of reading past the palette.
        const TRGBQuad colour = index < layout.Palette.size() ? layout.Palette[index] : TRGBQuad{};
        out[0] = colour.Blue;
        out[1] = colour.Green;
        out[2] = colour.Red;
      }
    }
  }
}

}  // namespace

uint32_t DibColourTableEntries(const DibInfoHeader& header) {
  uint64_t entries = header.biClrUsed;
  // At 16 and 24 bits the power exceeds 256, so there is no table unless biClrUsed asks for one:
  // 16 entries there still put 64 bytes before the pixels.
  if (entries == 0) entries = header.biBitCount < 32 ? uint64_t{1} << header.biBitCount : 0;
  return entries > 256 ? 0 : static_cast<uint32_t>(entries);
}

size_t DibPixelOffset(const DibInfoHeader& header) {
  const bool masksAfterHeader =
      header.biCompression == DIB_BITFIELDS && header.biSize < sizeof header + kMaskBytes;
  // A 40-byte header with masks and no table gives 52; a 108-byte header already contains its
  // masks and gives 108.
  return size_t{header.biSize} + (masksAfterHeader ? kMaskBytes : 0) +
         4 * size_t{DibColourTableEntries(header)};
}

TBitmap DibBytesToBitmap(const uint8_t* data, size_t size) {
  const std::optional<DibLayout> layout = ReadLayout(data, size);
  if (!layout) return {};
  TBitmap bitmap;
  try {
    bitmap.SetSize(layout->Width, layout->Height, 24);
  } catch (const Exception&) {
    // A size that SetSize refuses ends like an unreadable DIB, so callers need to test only for an
    // empty bitmap.
    return {};
  }
  for (int y = 0; y < layout->Height; ++y) {
    // Output rows run from the top, so in a bottom-up DIB of height 3 row 0 is read from stored
    // row 2.
    const int sourceRow = layout->TopDown ? y : layout->Height - 1 - y;
    const uint8_t* in =
        data + layout->PixelOffset + layout->Stride * static_cast<size_t>(sourceRow);
    ConvertRow(*layout, in, bitmap.ScanLine(y));
  }
  return bitmap;
}

TBitmap DibToBitmap(TW_HANDLE dib) {
  const TGlobalBlockLock lock(dib);
  if (lock.Data() == nullptr) return {};
  // The block may be larger than the DIB, since ReadLayout rejects only data that is too short.
  // The pixels are copied before the lock ends, so the caller may free the block at once.
  return DibBytesToBitmap(static_cast<const uint8_t*>(lock.Data()), lock.Size());
}
