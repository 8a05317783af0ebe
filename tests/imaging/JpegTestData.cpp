/*
 * Encodes test pictures as JPEG byte vectors in memory through libjpeg's compressor. A fixture
 * picks an input colour space and a stored one; pattern rows are built in the first and libjpeg
 * converts them to the second. The set-up steps build on each other: defaults, then stored colour
 * space, then sampling factors and scan script, then the scanlines.
 */
#include "tests/imaging/JpegTestData.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace imagingtest {
namespace {

// YCCK is fed as CMYK and YCbCr as RGB, because libjpeg does those conversions itself.
J_COLOR_SPACE InputSpace(TStoredSpace space) {
  switch (space) {
    case TStoredSpace::Grey:
      return JCS_GRAYSCALE;
    case TStoredSpace::Cmyk:
    case TStoredSpace::Ycck:
      return JCS_CMYK;
    default:
      return JCS_RGB;
  }
}

J_COLOR_SPACE StoredSpace(TStoredSpace space) {
  switch (space) {
    case TStoredSpace::Grey:
      return JCS_GRAYSCALE;
    case TStoredSpace::YCbCr:
      return JCS_YCbCr;
    case TStoredSpace::Rgb:
      return JCS_RGB;
    case TStoredSpace::Cmyk:
      return JCS_CMYK;
    case TStoredSpace::Ycck:
      return JCS_YCCK;
  }
  return JCS_UNKNOWN;
}

// Appends 1, 4 or 3 bytes per pixel, which must agree with input_components in MakeJpeg.
void PatternRow(const JpegFixture& f, int y, std::vector<uint8_t>& row) {
  row.clear();
  for (int x = 0; x < kPatternWidth; ++x) {
    const Rgb c = PatternColour(x, y);
    switch (f.space) {
      case TStoredSpace::Grey:
        row.push_back(GreyOf(c));
        break;
      case TStoredSpace::Cmyk:
      case TStoredSpace::Ycck: {
        const Cmyk ink = CmykOf(c);
        // XOR with 255 inverts an ink value, so 30 is stored as 225; XOR with 0 keeps it.
        const uint8_t flip = f.adobeMarker ? 255 : 0;
        for (uint8_t v : {ink.c, ink.m, ink.y, ink.k}) row.push_back(v ^ flip);
        break;
      }
      default:
        row.insert(row.end(), {c.r, c.g, c.b});
        break;
    }
  }
}

// Owns the buffer that jpeg_mem_dest allocates with malloc, hence free. Bytes copies it, so the
// result outlives this object.
struct MemoryOutput {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~MemoryOutput() { std::free(data); }
  std::vector<uint8_t> Bytes() const { return {data, data + size}; }
};

}  // namespace

Rgb ExpectedColour(const JpegFixture& fixture, const Rgb& patternColour) {
  if (fixture.space != TStoredSpace::Grey) return patternColour;
  const uint8_t g = GreyOf(patternColour);
  return {g, g, g};
}

std::vector<uint8_t> MakeJpeg(const JpegFixture& f) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  MemoryOutput out;
  jpeg_mem_dest(&info, &out.data, &out.size);
  info.image_width = kPatternWidth;
  info.image_height = kPatternHeight;
  info.in_color_space = InputSpace(f.space);
  info.input_components =
      f.space == TStoredSpace::Grey ? 1 : (info.in_color_space == JCS_CMYK ? 4 : 3);
  // Needs in_color_space to be set. This call and jpeg_set_colorspace both reset the component
  // table and the Adobe flag, so changes to those must come afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, StoredSpace(f.space));
  if (!f.adobeMarker) info.write_Adobe_marker = FALSE;
  info.comp_info[0].h_samp_factor = f.lumaH;
  info.comp_info[0].v_samp_factor = f.lumaV;
  for (int c = 1; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  // CMYK's black channel stays at full resolution, like its first channel.
  if (info.num_components == 4) {
    info.comp_info[3].h_samp_factor = f.lumaH;
    info.comp_info[3].v_samp_factor = f.lumaV;
  }
  jpeg_set_quality(&info, f.quality, TRUE);
  // Builds its scan script from the component count and stored colour space, so both must be final
  // here.
  if (f.progressive) jpeg_simple_progression(&info);
  info.arith_code = f.arithmetic ? TRUE : FALSE;
  info.restart_in_rows = f.restartRows;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  for (int y = 0; y < kPatternHeight; ++y) {
    PatternRow(f, y, row);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return out.Bytes();
}

std::vector<uint8_t> MakePlainJpeg(const TBitmap& bitmap, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  MemoryOutput out;
  jpeg_mem_dest(&info, &out.data, &out.size);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  // Matches the blue, green, red byte order of the 24-bit scan lines, which can then be passed
  // without conversion.
  info.in_color_space = JCS_EXT_BGR;
  info.input_components = 3;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < bitmap.Height(); ++y) {
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(bitmap.ScanLine(y))};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return out.Bytes();
}

// A plain byte scan that does not step over segments. Testing i + 1 against the size also keeps an
// empty vector from wrapping around.
size_t FindMarker(const std::vector<uint8_t>& jpeg, uint8_t code) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  return std::string::npos;
}

}  // namespace imagingtest
