/*
 * Turns JPEG 2000 data, either a JP2 file or a bare codestream, into a 24-bit bitmap with
 * OpenJPEG. Both entry points pick the codec from the leading bytes, open a stream over memory or
 * a file and pass it to Decode, which owns it from then on. Decode reads the header, has CheckSize
 * judge the dimensions before the samples are decoded, and lets ToBitmap scale, convert and blend
 * the components. Failures leave as exceptions, with the library's own first error text where
 * there is one.
 */
#include "imaging/Jpeg2000Reader.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Exception.h"

namespace {

constexpr uint8_t kJp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};

// The length is compared first, so data shorter than the magic is never read past its end.
bool StartsWith(const uint8_t* data, size_t size, const uint8_t* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

// OpenJPEG reports through callbacks; the first error is kept for the message.
struct TMessages {
  std::string firstError;
};

// Later errors are usually consequences of the first, so they are dropped. Trailing line breaks
// and spaces go too, because the text ends up inside an exception message.
void OnError(const char* message, void* user) {
  auto* messages = static_cast<TMessages*>(user);
  if (messages->firstError.empty() && message != nullptr) {
    messages->firstError = message;
    while (!messages->firstError.empty() &&
           (messages->firstError.back() == '\n' || messages->firstError.back() == ' ')) {
      messages->firstError.pop_back();
    }
  }
}

void Ignore(const char*, void*) {}

struct TCodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct TStreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct TImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// Memory input for the fuzz entry and for callers that hold the bytes.
struct TMemory {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};

// Hands out what is left when less than count remains; -1 is OpenJPEG's sign for the end of the
// stream, which a count of 0 would not give.
OPJ_SIZE_T MemoryRead(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* m = static_cast<TMemory*>(user);
  if (m->position >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(count, m->size - m->position);
  std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return n;
}

OPJ_OFF_T MemorySkip(OPJ_OFF_T count, void* user) {
  auto* m = static_cast<TMemory*>(user);
  if (count < 0) return -1;
  const size_t n = std::min(static_cast<size_t>(count), m->size - m->position);
  m->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

// An offset equal to size is allowed and puts the position at the end, where the next read reports
// the end of the stream.
OPJ_BOOL MemorySeek(OPJ_OFF_T offset, void* user) {
  auto* m = static_cast<TMemory*>(user);
  if (offset < 0 || static_cast<size_t>(offset) > m->size) return OPJ_FALSE;
  m->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

[[noreturn]] void Fail(const std::string& reason) {
  throw Exception(reason);
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The header's size against the bitmap's limits and the decoder's own buffers (one 32-bit
// sample per component and pixel).
void CheckSize(const opj_image_t& image) {
  // The corners are unsigned 32-bit values; subtracting in 64 bits makes a reversed pair negative,
  // caught below, instead of wrapping to a huge size.
  const int64_t width = int64_t{image.x1} - image.x0;
  const int64_t height = int64_t{image.y1} - image.y0;
  const auto tooLarge = [&] { Fail("the picture is too large (" + SizeText(width, height) + ")"); };
  if (width <= 0 || height <= 0) Fail("damaged JPEG 2000 data: the picture has no pixels");
  // Must come before the stride is computed, since the width is narrowed to int there.
  if (width > TBitmap::kMaxSide || height > TBitmap::kMaxSide) tooLarge();
  if (static_cast<int64_t>(TBitmap::StrideFor(static_cast<int>(width), 24)) * height >
      TBitmap::kMaxBytes) {
    tooLarge();
  }
  if (image.numcomps == 0 || image.numcomps > 4) {
    Fail("unsupported JPEG 2000 picture: " + std::to_string(image.numcomps) + " components");
  }
  int64_t samples = 0;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    if (comp.dx == 0 || comp.dy == 0) Fail("damaged JPEG 2000 data: a component has no size");
    // The + 1 covers a partly filled last column or row, at the price of a slight overestimate:
    // width 101 at dx 2 counts 51, and so does width 100.
    samples += (width / comp.dx + 1) * (height / comp.dy + 1);
  }
  // The budget equals one 32-bit sample for each pixel of the largest 24-bit bitmap, so a picture
  // with three full-size components reaches it at about a third of that many pixels.
  constexpr int64_t kMostBytes = TBitmap::kMaxBytes / 3 * 4;
  if (samples * 4 > kMostBytes) tooLarge();
}

// A component's sample scaled to eight bits.
class TSampleScale {
 public:
  // Signed samples are shifted up by half the range, so 8-bit -128 becomes 0 and 0 becomes 128.
  // Needs a precision of at least 1: with 0 the shift would be negative and most_ would be a zero
  // divisor.
  explicit TSampleScale(const opj_image_comp_t& comp)
      : offset_(comp.sgnd ? (int64_t{1} << (comp.prec - 1)) : 0),
        most_((int64_t{1} << comp.prec) - 1) {}
  int operator()(OPJ_INT32 value) const {
    const int64_t v = std::clamp<int64_t>(int64_t{value} + offset_, 0, most_);
    // Adding half of most_ rounds to nearest: the 12-bit value 2048 gives (522240 + 2047) / 4095 =
    // 128.
    return static_cast<int>((v * 255 + most_ / 2) / most_);
  }

 private:
  int64_t offset_;
  int64_t most_;
};

// Adding 0.5 before the cast cuts off the fraction rounds to nearest; values outside the byte
// range stick at 0 or 255.
uint8_t Clamp8(double value) {
  return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

TBitmap ToBitmap(const opj_image_t& image) {
  const int width = static_cast<int>(image.x1 - image.x0);
  const int height = static_cast<int>(image.y1 - image.y0);
  const OPJ_UINT32 count = image.numcomps;
  for (OPJ_UINT32 c = 0; c < count; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    if (comp.data == nullptr || comp.w == 0 || comp.h == 0) {
      Fail("damaged JPEG 2000 data: a component was not decoded");
    }
    // Has to precede the building of the scales, which shift by this precision.
    if (comp.prec < 1 || comp.prec > 16) {
      Fail("unsupported JPEG 2000 picture: " + std::to_string(comp.prec) + " bits per sample");
    }
  }
  // The component count alone decides the layout: 1 grey, 2 grey and alpha, 3 colour, 4 colour and
  // alpha.
  const bool grey = count <= 2;
  const bool alpha = count == 2 || count == 4;
  const bool sycc = image.color_space == OPJ_CLRSPC_SYCC;
  // Without this a four-component CMYK picture would be taken for RGB with alpha.
  if (image.color_space == OPJ_CLRSPC_CMYK || image.color_space == OPJ_CLRSPC_EYCC) {
    Fail("unsupported JPEG 2000 picture: CMYK and e-YCC colours are not supported");
  }
  // One or two components leave no room for the two colour differences that the conversion below
  // reads.
  if (grey && sycc) Fail("unsupported JPEG 2000 picture: sYCC with one component");
  std::vector<TSampleScale> scales;
  for (OPJ_UINT32 c = 0; c < count; ++c) scales.emplace_back(image.comps[c]);
  TBitmap bitmap(width, height, 24);
  int values[4] = {};
  for (int y = 0; y < height; ++y) {
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, out += 3) {
      for (OPJ_UINT32 c = 0; c < count; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // A subsampled component covers several pixels of the full size.
        const size_t cx = std::min<size_t>(static_cast<size_t>(x) * comp.w / static_cast<size_t>(width), comp.w - 1);
        // Rows are picked like columns: with height 5 and comp.h 3, rows 0 to 4 read sample rows
        // 0, 0, 1, 1, 2.
        const size_t cy = std::min<size_t>(static_cast<size_t>(y) * comp.h / static_cast<size_t>(height), comp.h - 1);
        values[c] = scales[c](comp.data[cy * comp.w + cx]);
      }
      int r = values[0], g = values[0], b = values[0];
      if (!grey) {
        g = values[1];
        b = values[2];
      }
      if (sycc) {
        // The samples are already scaled to 0 ... 255, so the neutral colour difference is 128
        // whatever the original precision.
        const double cb = g - 128.0, cr = b - 128.0, luma = r;
        r = Clamp8(luma + 1.402 * cr);
        g = Clamp8(luma - 0.344136 * cb - 0.714136 * cr);
        b = Clamp8(luma + 1.772 * cb);
      }
      const int a = alpha ? values[count - 1] : 255;
      // Blends over white, since the bitmap has no alpha, and stores blue first. Blue 100 at alpha
      // 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 255 leaves the colour as it is and
      // alpha 0 gives 255.
      out[0] = static_cast<uint8_t>((b * a + 255 * (255 - a) + 127) / 255);
      out[1] = static_cast<uint8_t>((g * a + 255 * (255 - a) + 127) / 255);
      out[2] = static_cast<uint8_t>((r * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return bitmap;
}

TBitmap Decode(opj_stream_t* rawStream, OPJ_CODEC_FORMAT format) {
  // Taken over before anything can throw, so the stream is released on every way out.
  const std::unique_ptr<opj_stream_t, TStreamDeleter> stream(rawStream);
  const std::unique_ptr<opj_codec_t, TCodecDeleter> codec(opj_create_decompress(format));
  if (!codec) Fail("damaged JPEG 2000 data: no decoder");
  TMessages messages;
  opj_set_error_handler(codec.get(), OnError, &messages);
  opj_set_warning_handler(codec.get(), Ignore, nullptr);
  opj_set_info_handler(codec.get(), Ignore, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  // Prefers the library's message; `what` serves only when none was reported.
  const auto damaged = [&](const char* what) {
    Fail("damaged JPEG 2000 data: " + (messages.firstError.empty() ? what : messages.firstError));
  };
  if (!opj_setup_decoder(codec.get(), &parameters)) damaged("the decoder cannot be set up");
  opj_image_t* rawImage = nullptr;
  const bool header = opj_read_header(stream.get(), codec.get(), &rawImage) != 0;
  // Wrapped before the result is tested, so an image left behind by a failed header read is freed
  // as well.
  const std::unique_ptr<opj_image_t, TImageDeleter> image(rawImage);
  if (!header || !image) damaged("the header does not read");
  // The header alone can claim enormous dimensions, so they are checked before opj_decode is asked
  // for the samples.
  CheckSize(*image);
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    damaged("the picture does not decode");
  }
  return ToBitmap(*image);
}

OPJ_CODEC_FORMAT FormatOf(const uint8_t* data, size_t size) {
  if (StartsWith(data, size, kJp2Signature, sizeof kJp2Signature)) return OPJ_CODEC_JP2;
  if (StartsWith(data, size, kCodestreamStart, sizeof kCodestreamStart)) return OPJ_CODEC_J2K;
  Fail("not a JPEG 2000 file");
}

}  // namespace

bool LooksLikeJpeg2000(const uint8_t* data, size_t size) {
  return StartsWith(data, size, kJp2Signature, sizeof kJp2Signature) ||
         StartsWith(data, size, kCodestreamStart, sizeof kCodestreamStart);
}

TBitmap DecodeJpeg2000(const uint8_t* data, size_t size) {
  // Throws on unknown data before a stream exists, so there is nothing to release.
  const OPJ_CODEC_FORMAT format = FormatOf(data, size);
  TMemory memory{data, size};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (stream == nullptr) throw EOutOfResources("Not enough storage is available to process this command");
  // The stream points at the local `memory`, which stays valid because Decode destroys the stream
  // before it returns. No free function is given: the bytes remain the caller's.
  opj_stream_set_user_data(stream, &memory, nullptr);
  opj_stream_set_user_data_length(stream, size);
  opj_stream_set_read_function(stream, MemoryRead);
  opj_stream_set_skip_function(stream, MemorySkip);
  opj_stream_set_seek_function(stream, MemorySeek);
  return Decode(stream, format);
}

TBitmap DecodeJpeg2000File(const std::string& path) {
  uint8_t head[sizeof kJp2Signature] = {};
  size_t read = 0;
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail("cannot open the file");
    // A file shorter than the buffer is no error here: `read` tells FormatOf how many bytes count,
    // and a bare codestream is recognised by its first four.
    read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
  }
  const OPJ_CODEC_FORMAT format = FormatOf(head, read);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  if (stream == nullptr) Fail("cannot open the file");
  return Decode(stream, format);
}
