/*
 * Writes TIFF files from fixtures and computes the pixels a reader should give for them. Both
 * sides take the colour of a pixel from the same block pattern: SamplesAt turns it into stored
 * values, ExpectedTiffPixel into the visible result, so a change to one needs the matching change
 * in the other. WriteTiff sets a page's fields first, then sends rows built by StoredRow through
 * WriteStrips or WriteTiles, and then closes the page's directory. RawGreyTiff goes round libtiff
 * and puts down header bytes itself, so its fields may contradict the data.
 */
#include "tests/imaging/TiffTestData.h"

#include <tiffio.h>

#include <cstring>
#include <stdexcept>

namespace imagingtest {
namespace {

// Block 1 is half transparent, block 3 fully transparent, the rest opaque. Used for the stored
// samples as well as for the expected pixels, so both agree.
uint8_t AlphaOfBlock(int block) {
  return block == 1 ? 128 : block == 3 ? 0 : 255;
}

// Must equal the number of values SamplesAt returns for the kind. The default covers grey,
// bilevel, palette and the two 32-bit kinds.
int SamplesOf(TTiffKind kind) {
  switch (kind) {
    case TTiffKind::Rgb:
    case TTiffKind::Rgb16:
      return 3;
    case TTiffKind::Rgba:
    case TTiffKind::RgbaAssociated:
    case TTiffKind::Cmyk:
      return 4;
    default:
      return 1;
  }
}

int BitsOf(TTiffKind kind) {
  switch (kind) {
    case TTiffKind::Bilevel:
      return 1;
    case TTiffKind::Rgb16:
      return 16;
    case TTiffKind::Float32:
    case TTiffKind::Grey32:
      return 32;
    default:
      return 8;
  }
}

// Bilevel pages are declared with 0 as white, which is why SamplesAt stores 1 for dark blocks.
uint16_t PhotometricOf(TTiffKind kind) {
  switch (kind) {
    case TTiffKind::Grey:
    case TTiffKind::Float32:
    case TTiffKind::Grey32:
      return PHOTOMETRIC_MINISBLACK;
    case TTiffKind::Bilevel:
      return PHOTOMETRIC_MINISWHITE;
    case TTiffKind::Palette:
      return PHOTOMETRIC_PALETTE;
    case TTiffKind::Cmyk:
      return PHOTOMETRIC_SEPARATED;
    default:
      return PHOTOMETRIC_RGB;
  }
}

// Sample values of one pixel, 16-bit samples as their full value.
std::vector<unsigned> SamplesAt(const TiffFixture& f, int x, int y) {
  const int block = BlockOf(x, y, f.block);
  const Rgb c = kBlockColours[block];
  switch (f.kind) {
    case TTiffKind::Rgb:
      return {c.r, c.g, c.b};
    case TTiffKind::Rgb16:
      // Spreads 8 bits over 16 so that both ends are reached: 255 * 257 = 65535, and 0x80 becomes
      // 0x8080.
      return {c.r * 257u, c.g * 257u, c.b * 257u};
    case TTiffKind::Rgba:
      return {c.r, c.g, c.b, AlphaOfBlock(block)};
    case TTiffKind::RgbaAssociated: {
      const unsigned a = AlphaOfBlock(block);
      // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. At alpha 0
      // each colour becomes 0, at 255 it stays as it is.
      const auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
      return {pre(c.r), pre(c.g), pre(c.b), a};
    }
    case TTiffKind::Grey:
      return {GreyOf(c)};
    case TTiffKind::Float32: {
      const float value = static_cast<float>(GreyOf(c)) / 255.0f;
      uint32_t bits = 0;
      // Carries the float's bit pattern in an unsigned, so StoredRow can copy four bytes for both
      // 32-bit kinds without knowing which one it has.
      std::memcpy(&bits, &value, 4);
      return {bits};
    }
    case TTiffKind::Grey32:
      // Repeats the grey byte four times: 0x80 becomes 0x80808080, and 255 gives the largest
      // 32-bit value without overflow.
      return {GreyOf(c) * 0x01010101u};
    case TTiffKind::Bilevel:
      return {GreyOf(c) < 128 ? 1u : 0u};
    case TTiffKind::Palette:
      // The block number is the palette index; SetPageFields puts the block colours into the first
      // six entries of the colour map.
      return {static_cast<unsigned>(block)};
    case TTiffKind::Cmyk: {
      const Cmyk ink = CmykOf(c);
      return {ink.c, ink.m, ink.y, ink.k};
    }
  }
  // Each enumerator returns above, so this is reached only by a value outside the enum.
  return {};
}

// One stored row of one plane (plane -1: all samples interleaved).
std::vector<uint8_t> StoredRow(const TiffFixture& f, int width, int y, int plane) {
  // y is a row of the picture as seen; callers translate stored rows through ImageRowOf first.
  // With a plane given, one sample per pixel is kept, so plane 1 of an RGB page yields just the
  // green bytes.
  const int bits = BitsOf(f.kind);
  std::vector<uint8_t> row;
  uint8_t bitByte = 0;
  for (int x = 0; x < width; ++x) {
    const std::vector<unsigned> samples = SamplesAt(f, x, y);
    for (int s = 0; s < static_cast<int>(samples.size()); ++s) {
      if (plane >= 0 && s != plane) continue;
      const unsigned v = samples[static_cast<size_t>(s)];
      if (bits == 1) {
        // The leftmost pixel goes into the highest bit: x = 10 sets bit 5 of the second byte.
        bitByte = static_cast<uint8_t>(bitByte | (v << (7 - x % 8)));
        // A byte is finished after eight pixels or at the end of the row, where unused low bits
        // stay 0: a width of 20 would give three bytes. The exchange clears the collector for the
        // next byte.
        if (x % 8 == 7 || x == width - 1) row.push_back(std::exchange(bitByte, 0));
      } else if (bits == 32) {
        row.resize(row.size() + 4);
        // Copied in the machine's byte order, which is also what libtiff expects in buffers handed
        // to it.
        std::memcpy(row.data() + row.size() - 4, &v, 4);
      } else if (bits == 16) {
        const uint16_t word = static_cast<uint16_t>(v);
        row.resize(row.size() + 2);
        std::memcpy(row.data() + row.size() - 2, &word, 2);
      } else {
        row.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return row;
}

// Has to run before the first row or tile of the page, since libtiff lays out its strips from
// these fields. The casts matter because TIFFSetField is variadic and reads each argument with the
// type the tag prescribes.
void SetPageFields(TIFF* tif, const TiffFixture& f, int width, int height) {
  const int samples = SamplesOf(f.kind);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(BitsOf(f.kind)));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PhotometricOf(f.kind));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, f.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, f.orientation);
  // The quality is a setting of the JPEG codec and is known to libtiff only once the compression
  // has been set, so it must stay below that call. A high value keeps block centres close to their
  // colours.
  if (f.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
  // RGB accounts for three samples; the fourth has to be declared, together with whether the
  // colours are already multiplied by it.
  if (f.kind == TTiffKind::Rgba || f.kind == TTiffKind::RgbaAssociated) {
    const uint16_t extra[1] = {f.kind == TTiffKind::Rgba ? uint16_t{EXTRASAMPLE_UNASSALPHA}
                                                         : uint16_t{EXTRASAMPLE_ASSOCALPHA}};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // Without this field samples count as unsigned integers, which is right for Grey32 and would
  // misread Float32.
  if (f.kind == TTiffKind::Float32) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  if (f.kind == TTiffKind::Cmyk) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (f.kind == TTiffKind::Palette) {
    static uint16_t map[3][256];
    for (int i = 0; i < 256; ++i) {
      // Colour maps hold 16-bit values, hence the factor 257. Indices from 6 on are not used by
      // the pattern.
      const Rgb c = i < 6 ? kBlockColours[i] : Rgb{};
      map[0][i] = static_cast<uint16_t>(c.r * 257);
      map[1][i] = static_cast<uint16_t>(c.g * 257);
      map[2][i] = static_cast<uint16_t>(c.b * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
  }
  if (f.tiled) {
    // Must match the 16 x 16 tiles that WriteTiles builds; TIFF also asks for tile sides that are
    // multiples of 16.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
  } else {
    // A page of 32 rows gets two strips per plane, so reading has to cross a strip border.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  }
}

// Image row shown by stored row r.
int ImageRowOf(const TiffFixture& f, int height, int r) {
  // With 32 rows stored bottom-up, stored row 0 shows image row 31. Other orientations are written
  // top-down, so the expected pixels fit only fixtures that use top-left or bottom-left.
  return f.orientation == ORIENTATION_BOTLEFT ? height - 1 - r : r;
}

void WriteTiles(TIFF* tif, const TiffFixture& f, int width, int height) {
  // Three for 8-bit RGB. One-bit samples would give 0, so tiles need kinds with whole bytes per
  // pixel.
  const size_t bytesPerPixel =
      static_cast<size_t>(SamplesOf(f.kind)) * static_cast<size_t>(BitsOf(f.kind)) / 8;
  std::vector<uint8_t> tile(16 * 16 * bytesPerPixel);
  for (int ty = 0; ty < height; ty += 16) {
    for (int tx = 0; tx < width; tx += 16) {
      for (int r = 0; r < 16; ++r) {
        const std::vector<uint8_t> row = StoredRow(f, width, ImageRowOf(f, height, ty + r), -1);
        // Cuts 16 pixels out of the full row, starting at the tile's left edge. This needs a width
        // that is a multiple of 16, as 3 * 16 = 48 is.
        std::memcpy(&tile[static_cast<size_t>(r) * 16 * bytesPerPixel],
                    &row[static_cast<size_t>(tx) * bytesPerPixel], 16 * bytesPerPixel);
      }
      if (TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0,
                        0) < 0) {
        throw std::runtime_error("tile");
      }
    }
  }
}

void WriteStrips(TIFF* tif, const TiffFixture& f, int width, int height) {
  const int planes = f.planar ? SamplesOf(f.kind) : 1;
  // Planes form the outer loop because each is stored as a run of strips of its own, and
  // compressed rows have to be written in sequence.
  for (int plane = 0; plane < planes; ++plane) {
    for (int r = 0; r < height; ++r) {
      // Built afresh for each call: TIFFWriteScanline takes a non-const buffer and may change it
      // while encoding.
      std::vector<uint8_t> row =
          StoredRow(f, width, ImageRowOf(f, height, r), f.planar ? plane : -1);
      if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(r),
                            static_cast<uint16_t>(plane)) < 0) {
        throw std::runtime_error("scanline");
      }
    }
  }
}

// Lowest byte first, whatever the machine's own order: 0x1234 in two bytes becomes 34 12.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Rgba ExpectedTiffPixel(const TiffFixture& f, int x, int y) {
  const int block = BlockOf(x, y, f.block);
  const Rgb c = kBlockColours[block];
  switch (f.kind) {
    case TTiffKind::Grey: {
      const uint8_t g = GreyOf(c);
      return {{g, g, g}, 255};
    }
    case TTiffKind::Bilevel: {
      // Same threshold as in SamplesAt, but giving the visible shade: dark blocks are 0 here and 1
      // in the file.
      const uint8_t v = GreyOf(c) < 128 ? 0 : 255;
      return {{v, v, v}, 255};
    }
    case TTiffKind::Rgba:
    case TTiffKind::RgbaAssociated: {
      // The reader premultiplies; white shows through the rest.
      const int a = AlphaOfBlock(block);
      // Blends with white: 200 at alpha 128 gives 100 + 127 = 227. Alpha 0 gives 255 and alpha 255
      // the colour itself, so the sum stays within a byte.
      const auto over = [a](int v) { return static_cast<uint8_t>((v * a + 127) / 255 + 255 - a); };
      return {{over(c.r), over(c.g), over(c.b)}, 255};
    }
    default:
      return {c, 255};
  }
}

void WriteTiff(const std::string& path, const std::vector<TiffFixture>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) throw std::runtime_error("cannot write " + path);
  for (const TiffFixture& f : pages) {
    const int width = 3 * f.block;
    const int height = 2 * f.block;
    SetPageFields(tif, f, width, height);
    if (f.tiled) {
      WriteTiles(tif, f, width, height);
    } else {
      WriteStrips(tif, f, width, height);
    }
    // Ends the page; the fields set in the next round go into a new directory.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

std::vector<uint8_t> RawGreyTiff(uint32_t width, uint32_t height, uint32_t stripByteCounts,
                                 const std::vector<uint8_t>& stripData) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  // Header, entry count, nine entries of 12 bytes and the link to the next directory: the pixels
  // start at byte 122. Adding an entry below means changing the 9.
  constexpr uint32_t kDataOffset = 8 + 2 + 9 * 12 + 4;
  // TIFF wants entries in ascending order of tag. Width, height and byte count go in unchecked, so
  // callers can make them disagree with stripData.
  const Entry entries[] = {
      {256, kLong, width}, {257, kLong, height}, {258, kShort, 8},
      {259, kShort, 1},    {262, kShort, 1},     {273, kLong, kDataOffset},
      {277, kShort, 1},    {278, kLong, height}, {279, kLong, stripByteCounts}};
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  PutLittle(out, 8, 4);
  PutLittle(out, std::size(entries), 2);
  for (const Entry& e : entries) {
    PutLittle(out, e.tag, 2);
    PutLittle(out, e.type, 2);
    PutLittle(out, 1, 4);
    PutLittle(out, e.value, 4);  // a SHORT sits in the low two bytes, little-endian
  }
  // A zero link marks this as the last directory.
  PutLittle(out, 0, 4);
  out.insert(out.end(), stripData.begin(), stripData.end());
  return out;
}

void FirstStripOf(const std::string& path, uint64_t& offset, uint64_t& length) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) throw std::runtime_error("cannot read " + path);
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  const bool tiled = TIFFIsTiled(tif);
  TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
  // The arrays belong to the open TIFF, so the values are copied out before TIFFClose frees them.
  offset = offsets[0];
  length = counts[0];
  TIFFClose(tif);
}

}  // namespace imagingtest
