#include "imaging/JpegCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
// jpeglib.h needs FILE and size_t declared before it.

#include <jpeglib.h>
// After jpeglib.h: the message codes depend on its configuration.
#include <jerror.h>

#include "imaging/PixelFormats.h"

namespace {

// libjpeg reports errors through error_exit, which must not return. A C++ exception thrown
// from there would unwind through libjpeg's C frames, so error_exit longjmps instead, back
// into one of the small Try... functions below. Those hold nothing with a destructor (and
// nothing that is still read after the jump); the C++ caller turns their false into an
// exception.
struct JpegErrors {
  jpeg_error_mgr manager;  // first member: libjpeg's err pointer is cast back to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg goes on after a warning, but most of them mean that pixels were lost or made up
// (the rest of the picture filled with grey, a colour model guessed). Only these leave the
// picture complete and unchanged; every other warning is an error.
// - Extraneous bytes before a marker other than a restart marker: the stray bytes are skipped
//   and the scan's data was read in full. Before a restart marker they mean that a segment's
//   data and its decoding are out of step, so its pixels are suspect.
// - An unknown JFIF revision: the marker carries no pixel data.
bool IsHarmlessWarning(int code, int marker) {
  constexpr int kFirstRestart = 0xD0, kLastRestart = 0xD7;
  if (code == JWRN_EXTRANEOUS_DATA) return marker < kFirstRestart || marker > kLastRestart;
  return code == JWRN_JFIF_MAJOR;
}

// The warnings libjpeg's decoder gives, for telling its texts apart.
constexpr int kDecoderWarnings[] = {
    JWRN_ADOBE_XFORM,   JWRN_ARITH_BAD_CODE, JWRN_BOGUS_PROGRESSION, JWRN_EXTRANEOUS_DATA,
    JWRN_HIT_MARKER,    JWRN_HUFF_BAD_CODE,  JWRN_JFIF_MAJOR,        JWRN_JPEG_EOF,
    JWRN_MUST_RESYNC,   JWRN_NOT_SEQUENTIAL, JWRN_BOGUS_ICC,
};

[[noreturn]] void FailJump(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace output
  if (!IsHarmlessWarning(info->err->msg_code, info->err->msg_parm.i[1])) FailJump(info);
  ++info->err->num_warnings;
}

void OutputNothing(j_common_ptr) {}

// True when `text` is what `format` prints: each conversion stands for a run of digits
// (decimal or hexadecimal), everything else must match exactly. The digits of the last two
// conversions are kept in `numbers` (a marker code is the last one).
bool MatchesFormat(const char* format, const char* text, unsigned long (&numbers)[2]) {
  while (*format != '\0') {
    if (*format != '%') {
      if (*format++ != *text++) return false;
      continue;
    }
    while (*format != '\0' && !std::isalpha(static_cast<unsigned char>(*format))) ++format;
    const bool hex = *format == 'x';
    if (*format != '\0') ++format;
    if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    numbers[0] = numbers[1];
    numbers[1] = std::strtoul(text, &end, hex ? 16 : 10);
    text = end;
    while (std::isxdigit(static_cast<unsigned char>(*text))) ++text;
  }
  return *text == '\0';
}

void InitErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = FailJump;
  errors.manager.emit_message = EmitMessage;
  errors.manager.output_message = OutputNothing;
  errors.message[0] = '\0';
}

// ---- Decompression --------------------------------------------------------------------

bool TryOpen(j_decompress_ptr info, JpegErrors* errors, const uint8_t* data, size_t size) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  return true;
}

bool TryOpenFile(j_decompress_ptr info, JpegErrors* errors, std::FILE* file) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_stdio_src(info, file);
  jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);  // Exif
  jpeg_read_header(info, TRUE);
  return true;
}

bool TryCalcOutput(j_decompress_ptr info, JpegErrors* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_calc_output_dimensions(info);
  return true;
}

bool TryStart(j_decompress_ptr info, JpegErrors* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(info);
  return true;
}

bool TryReadRow(j_decompress_ptr info, JpegErrors* errors, uint8_t* row) {
  if (setjmp(errors->jump)) return false;
  JSAMPROW rows[1] = {row};
  jpeg_read_scanlines(info, rows, 1);
  return true;
}

bool TryFinish(j_decompress_ptr info, JpegErrors* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_finish_decompress(info);
  return true;
}

// Owns one libjpeg decompressor; every failed step throws with libjpeg's message.
class Decompressor {
 public:
  Decompressor() {
    std::memset(&info_, 0, sizeof info_);
    InitErrors(errors_);
    info_.err = &errors_.manager;
  }
  ~Decompressor() { jpeg_destroy_decompress(&info_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  j_decompress_ptr Info() { return &info_; }
  JpegErrors* Errors() { return &errors_; }

  void Check(bool succeeded) {
    if (succeeded) return;
    if (errors_.manager.msg_code == JERR_NO_BACKING_STORE) {
      throw Exception("Not enough memory to decode the JPEG picture");
    }
    throw Exception(errors_.message);
  }

 private:
  jpeg_decompress_struct info_;
  JpegErrors errors_;
};

void CheckDecodedSize(JDIMENSION width, JDIMENSION height) {
  if (width > TBitmap::kMaxSide || height > TBitmap::kMaxSide ||
      static_cast<int64_t>(TBitmap::StrideFor(static_cast<int>(width), 24)) * height >
          TBitmap::kMaxBytes) {
    throw Exception("JPEG picture too large: " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
  }
}

uint8_t Product255(unsigned a, unsigned b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// Adobe's writers store CMYK inverted (255 = no ink) and mark the file with an APP14
// marker; without that marker the values are taken as plain ink amounts.
void CmykRowToBgr(const uint8_t* cmyk, int width, bool inverted, uint8_t* bgr) {
  const unsigned flip = inverted ? 0 : 255;
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3] ^ flip;
    bgr[0] = Product255(cmyk[2] ^ flip, k);
    bgr[1] = Product255(cmyk[1] ^ flip, k);
    bgr[2] = Product255(cmyk[0] ^ flip, k);
  }
}

// The arithmetic decoder fills the rest of a scan whose data stops early with grey and warns
// about nothing. In a single-scan file the decoder reads at most a few bands of rows ahead,
// so a marker already met while more rows than that are still to come means the data is cut.
bool ArithmeticScanEndedEarly(j_decompress_ptr info) {
  if (!info->arith_code || jpeg_has_multiple_scans(info) || info->unread_marker == 0) {
    return false;
  }
  const JDIMENSION band = static_cast<JDIMENSION>(info->max_v_samp_factor) * DCTSIZE;
  return info->output_scanline + 3 * band < info->output_height;
}

void ReadRows(Decompressor& d, TBitmap& bitmap, bool cmyk) {
  j_decompress_ptr info = d.Info();
  std::vector<uint8_t> cmykRow(cmyk ? static_cast<size_t>(bitmap.Width()) * 4 : 0);
  const bool inverted = info->saw_Adobe_marker;
  for (int y = 0; y < bitmap.Height(); ++y) {
    d.Check(TryReadRow(info, d.Errors(), cmyk ? cmykRow.data() : bitmap.ScanLine(y)));
    if (ArithmeticScanEndedEarly(info)) {
      throw Exception(info->err->jpeg_message_table[JWRN_JPEG_EOF]);
    }
    if (cmyk) CmykRowToBgr(cmykRow.data(), bitmap.Width(), inverted, bitmap.ScanLine(y));
  }
}

// ---- Compression ----------------------------------------------------------------------

// A destination that grows a malloc'ed buffer; it reports failure through libjpeg's error
// path, so nothing here throws.
struct GrowingDestination {
  jpeg_destination_mgr manager;  // first member: libjpeg's dest pointer is cast back to us
  uint8_t* data;
  size_t capacity;
};

void InitDestination(j_compress_ptr) {}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<GrowingDestination*>(info->dest);
  const size_t grown = dest->capacity * 2;
  auto* data = static_cast<uint8_t*>(std::realloc(dest->data, grown));
  if (data == nullptr) ERREXIT(info, JERR_OUT_OF_MEMORY);
  dest->manager.next_output_byte = data + dest->capacity;
  dest->manager.free_in_buffer = grown - dest->capacity;
  dest->data = data;
  dest->capacity = grown;
  return TRUE;
}

void TermDestination(j_compress_ptr) {}

struct CompressSettings {
  JDIMENSION width;
  JDIMENSION height;
  J_COLOR_SPACE inputSpace;
  int components;
  int quality;
};

bool TryStartCompress(j_compress_ptr info, JpegErrors* errors, GrowingDestination* dest,
                      const CompressSettings* settings) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_compress(info);
  info->dest = &dest->manager;
  info->image_width = settings->width;
  info->image_height = settings->height;
  info->input_components = settings->components;
  info->in_color_space = settings->inputSpace;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, settings->quality, TRUE);
  jpeg_start_compress(info, TRUE);
  return true;
}

bool TryWriteRow(j_compress_ptr info, JpegErrors* errors, const uint8_t* row) {
  if (setjmp(errors->jump)) return false;
  JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
  jpeg_write_scanlines(info, rows, 1);
  return true;
}

bool TryFinishCompress(j_compress_ptr info, JpegErrors* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_finish_compress(info);
  return true;
}

class Compressor {
 public:
  explicit Compressor(size_t initialCapacity) {
    std::memset(&info_, 0, sizeof info_);
    InitErrors(errors_);
    info_.err = &errors_.manager;
    dest_.capacity = std::max<size_t>(initialCapacity, 4096);
    dest_.data = static_cast<uint8_t*>(std::malloc(dest_.capacity));
    if (dest_.data == nullptr)
      throw EOutOfResources("Not enough memory to encode the JPEG picture");
    dest_.manager.next_output_byte = dest_.data;
    dest_.manager.free_in_buffer = dest_.capacity;
    dest_.manager.init_destination = InitDestination;
    dest_.manager.empty_output_buffer = EmptyOutputBuffer;
    dest_.manager.term_destination = TermDestination;
  }
  ~Compressor() {
    jpeg_destroy_compress(&info_);
    std::free(dest_.data);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  j_compress_ptr Info() { return &info_; }
  JpegErrors* Errors() { return &errors_; }
  GrowingDestination* Destination() { return &dest_; }
  std::vector<uint8_t> Output() const {
    return {dest_.data, dest_.data + (dest_.capacity - dest_.manager.free_in_buffer)};
  }
  void Check(bool succeeded) {
    if (!succeeded) throw Exception(errors_.message);
  }

 private:
  jpeg_compress_struct info_;
  JpegErrors errors_;
  GrowingDestination dest_;
};

J_COLOR_SPACE InputSpaceOf(const TBitmap& bitmap) {
  return bitmap.PixelFormat() == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
}

void WriteRows(Compressor& c, const TBitmap& bitmap) {
  const bool direct = bitmap.PixelFormat() == 24 || bitmap.PixelFormat() == 32;
  std::vector<uint8_t> bgr(direct ? 0 : static_cast<size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    if (!direct) {
      ReadRowBgr(bitmap, y, bgr.data());
      row = bgr.data();
    }
    c.Check(TryWriteRow(c.Info(), c.Errors(), row));
  }
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw Exception("Cannot read file \"" + path + "\". " + std::strerror(errno));
  return bytes;
}

}  // namespace

bool IsJpegDamageWarning(const char* message) {
  jpeg_error_mgr manager;
  jpeg_std_error(&manager);
  return std::any_of(std::begin(kDecoderWarnings), std::end(kDecoderWarnings), [&](int code) {
    unsigned long numbers[2] = {0, 0};
    return MatchesFormat(manager.jpeg_message_table[code], message, numbers) &&
           !IsHarmlessWarning(code, static_cast<int>(numbers[1]));
  });
}

int JpegQualityOf(const std::string& compressionText) {
  size_t i = 0;
  const bool negative = !compressionText.empty() && compressionText[0] == '-';
  if (!compressionText.empty() && (compressionText[0] == '-' || compressionText[0] == '+')) i = 1;
  if (i == compressionText.size()) throw EConvertError(compressionText);
  int64_t value = 0;
  for (; i < compressionText.size(); ++i) {
    const char c = compressionText[i];
    if (c < '0' || c > '9') throw EConvertError(compressionText);
    value = value * 10 + (c - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
      throw EConvertError(compressionText);
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) throw EConvertError(compressionText);
  const int kept = static_cast<uint8_t>(value);
  return std::clamp(kept, 1, 100);
}

TJPEGImage EncodeJpeg(const TBitmap& bitmap, int quality) {
  if (bitmap.Empty()) throw Exception("Cannot encode an empty picture as JPEG");
  quality = std::clamp(quality, 1, 100);
  const size_t pixels = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
  Compressor c(pixels / 4);
  const CompressSettings settings{static_cast<JDIMENSION>(bitmap.Width()),
                                  static_cast<JDIMENSION>(bitmap.Height()), InputSpaceOf(bitmap),
                                  bitmap.PixelFormat() == 32 ? 4 : 3, quality};
  c.Check(TryStartCompress(c.Info(), c.Errors(), c.Destination(), &settings));
  WriteRows(c, bitmap);
  c.Check(TryFinishCompress(c.Info(), c.Errors()));
  TJPEGImage jpeg;
  jpeg.Width = bitmap.Width();
  jpeg.Height = bitmap.Height();
  jpeg.Data = c.Output();
  jpeg.Quality = quality;
  return jpeg;
}

int JpegScaleDenominator(int width, int height, int maxWidth, int maxHeight) {
  if (maxWidth <= 0 && maxHeight <= 0) return 1;
  const auto leaves2x = [](int size, int bound, int denominator) {
    return bound <= 0 || int64_t{size} >= int64_t{2} * denominator * bound;
  };
  int denominator = 1;
  for (int next : {2, 4, 8}) {
    if (!leaves2x(width, maxWidth, next) || !leaves2x(height, maxHeight, next)) break;
    denominator = next;
  }
  return denominator;
}

namespace {

// Decodes an opened stream into `bitmap`: the header is read, no pixel data yet.
void DecodeOpened(Decompressor& d, int maxWidth, int maxHeight, TBitmap& bitmap) {
  j_decompress_ptr info = d.Info();
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  info->scale_num = 1;
  info->scale_denom = static_cast<unsigned>(
      JpegScaleDenominator(static_cast<int>(info->image_width),
                           static_cast<int>(info->image_height), maxWidth, maxHeight));
  // Bounds libjpeg's own buffers (a progressive picture keeps all its coefficients).
  info->mem->max_memory_to_use = TBitmap::kMaxBytes;
  d.Check(TryCalcOutput(info, d.Errors()));
  CheckDecodedSize(info->output_width, info->output_height);
  d.Check(TryStart(info, d.Errors()));
  // Every row is written below.
  bitmap.SetSizeForOverwrite(static_cast<int>(info->output_width),
                             static_cast<int>(info->output_height), 24);
  ReadRows(d, bitmap, cmyk);
  d.Check(TryFinish(info, d.Errors()));
}

// Reads every row of an opened stream at 1/8 scale into one row buffer and drops it. The
// entropy-coded data is read whole at any scale, so damage and truncation are met just as by a
// full decode; the size limits are those of the full picture. Arithmetic-coded data is read at
// full size: its early end is told from how far the rows got (ArithmeticScanEndedEarly),
// which depends on the scale.
void CheckOpenedDecodes(Decompressor& d) {
  j_decompress_ptr info = d.Info();
  CheckDecodedSize(info->image_width, info->image_height);
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  info->scale_num = 1;
  info->scale_denom = info->arith_code ? 1 : 8;
  info->mem->max_memory_to_use = TBitmap::kMaxBytes;
  d.Check(TryCalcOutput(info, d.Errors()));
  d.Check(TryStart(info, d.Errors()));
  std::vector<uint8_t> row(static_cast<size_t>(info->output_width) *
                           static_cast<size_t>(info->output_components));
  while (info->output_scanline < info->output_height) {
    d.Check(TryReadRow(info, d.Errors(), row.data()));
    if (ArithmeticScanEndedEarly(info)) {
      throw Exception(info->err->jpeg_message_table[JWRN_JPEG_EOF]);
    }
  }
  d.Check(TryFinish(info, d.Errors()));
}

// The orientation tag (0x0112) of the first Exif segment's first directory; 1 without one.
int ExifOrientation(j_decompress_ptr info) {
  for (jpeg_saved_marker_ptr m = info->marker_list; m != nullptr; m = m->next) {
    const uint8_t* d = m->data;
    const size_t n = m->data_length;
    if (m->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) continue;
    const uint8_t* tiff = d + 6;
    const size_t size = n - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto read = [&](size_t at, int bytes) -> uint32_t {
      uint32_t value = 0;
      for (int i = 0; i < bytes; ++i) {
        const uint32_t byte = tiff[at + static_cast<size_t>(little ? bytes - 1 - i : i)];
        value = (value << 8) | byte;
      }
      return value;
    };
    const size_t directory = read(4, 4);
    if (directory + 2 > size) return 1;
    const size_t entries = read(directory, 2);
    for (size_t e = 0; e < entries && directory + 2 + 12 * (e + 1) <= size; ++e) {
      const size_t at = directory + 2 + 12 * e;
      constexpr uint32_t kOrientation = 0x0112, kShort = 3;
      if (read(at, 2) == kOrientation && read(at + 2, 2) == kShort) {
        return static_cast<int>(read(at + 8, 2));
      }
    }
    return 1;
  }
  return 1;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

TBitmap DecodeJpeg(const uint8_t* data, size_t size, int maxWidth, int maxHeight) {
  TBitmap bitmap;
  DecodeJpegInto(data, size, bitmap, maxWidth, maxHeight);
  return bitmap;
}

void DecodeJpegInto(const uint8_t* data, size_t size, TBitmap& target, int maxWidth,
                    int maxHeight) {
  Decompressor d;
  d.Check(TryOpen(d.Info(), d.Errors(), data, size));
  DecodeOpened(d, maxWidth, maxHeight, target);
}

TBitmap DecodeJpegFile(const std::string& path, int* orientation) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw Exception("Cannot open file \"" + path + "\". " + std::strerror(errno));
  Decompressor d;
  d.Check(TryOpenFile(d.Info(), d.Errors(), file.get()));
  if (orientation != nullptr) *orientation = ExifOrientation(d.Info());
  TBitmap bitmap;
  DecodeOpened(d, 0, 0, bitmap);
  return bitmap;
}

void JpegSize(const uint8_t* data, size_t size, int& width, int& height) {
  Decompressor d;
  d.Check(TryOpen(d.Info(), d.Errors(), data, size));
  width = static_cast<int>(d.Info()->image_width);
  height = static_cast<int>(d.Info()->image_height);
}

void CheckJpegDecodes(const uint8_t* data, size_t size) {
  Decompressor d;
  d.Check(TryOpen(d.Info(), d.Errors(), data, size));
  CheckOpenedDecodes(d);
}

TJPEGImage JpegFromData(std::vector<uint8_t> data) {
  if (data.empty()) throw Exception("the file is empty");
  TJPEGImage jpeg;
  JpegSize(data.data(), data.size(), jpeg.Width, jpeg.Height);
  CheckJpegDecodes(data.data(), data.size());
  jpeg.Data = std::move(data);
  return jpeg;
}

TJPEGImage ReadJpegFile(const std::string& path) {
  std::vector<uint8_t> data = ReadWholeFile(path);
  try {
    return JpegFromData(std::move(data));
  } catch (const Exception& e) {
    throw Exception("Cannot read JPEG file \"" + path + "\": " + e.Message());
  }
}
