/*
 * Builds JPEG 2000 files in memory for tests by driving OpenJPEG's encoder with computed samples.
 * MakeJpeg2000 describes the components, fills them from Jpeg2000Sample or with flat values, and
 * encodes through a stream whose three callbacks write into a TOutput. Jpeg2000Claiming then
 * patches the size fields of such a codestream. A failure to create the image or to encode it is
 * thrown as a runtime_error.
 */
#include "tests/imaging/Jpeg2000TestData.h"

#include <openjpeg.h>

#include <cstring>
#include <stdexcept>

namespace imagingtest {

namespace {

// The write position is kept apart from the end of the bytes, so the encoder can go back and fill
// in a field it left open.
struct TOutput {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* out = static_cast<TOutput*>(user);
  // Grows the buffer only when the write passes its end; after a seek back, bytes are replaced in
  // place and the rest is kept.
  if (out->bytes.size() < out->position + count) out->bytes.resize(out->position + count);
  std::memcpy(out->bytes.data() + out->position, buffer, count);
  out->position += count;
  return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void* user) {
  auto* out = static_cast<TOutput*>(user);
  out->position += static_cast<size_t>(count);
  // The skipped stretch is filled with zeros, so it exists even if nothing is written there later.
  if (out->bytes.size() < out->position) out->bytes.resize(out->position);
  return count;
}

OPJ_BOOL Seek(OPJ_OFF_T offset, void* user) {
  static_cast<TOutput*>(user)->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

}  // namespace

int Jpeg2000Sample(const Jpeg2000Fixture& f, int c, int x, int y) {
  const int most = (1 << f.precision) - 1;
  // Spread over the whole range, different for every component; alpha keeps an opaque,
  // a transparent and a half-transparent column.
  const bool alpha = (f.components == 2 && c == 1) || (f.components == 4 && c == 3);
  if (alpha) return x % 3 == 0 ? most : x % 3 == 1 ? 0 : most / 2;
  const int step = (x + f.width * y) * (c + 1) * 37 + c * 71;
  // For component 1 of the default 6 x 4 picture, (2, 1) gives a step of 8 * 2 * 37 + 71 = 663 and
  // a sample of 663 % 256 = 151. The 64-bit product leaves room for 16-bit samples in larger
  // pictures.
  return static_cast<int>((static_cast<int64_t>(step) * most / 255) % (most + 1));
}

std::vector<uint8_t> MakeJpeg2000(const Jpeg2000Fixture& f) {
  std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(f.components));
  for (size_t c = 0; c < parameters.size(); ++c) {
    opj_image_cmptparm_t& p = parameters[c];
    std::memset(&p, 0, sizeof p);
    const OPJ_UINT32 step = f.subsampledRed && c > 0 ? 2 : 1;
    p.dx = step;
    p.dy = step;
    // Rounds up, so an odd side keeps its last column or row: a width of 7 at step 2 needs 4
    // chroma samples.
    p.w = (static_cast<OPJ_UINT32>(f.width) + step - 1) / step;
    p.h = (static_cast<OPJ_UINT32>(f.height) + step - 1) / step;
    p.prec = static_cast<OPJ_UINT32>(f.precision);
    p.sgnd = 0;
  }
  const OPJ_COLOR_SPACE space = f.subsampledRed       ? OPJ_CLRSPC_SYCC
                                : f.components <= 2 ? OPJ_CLRSPC_GRAY
                                                    : OPJ_CLRSPC_SRGB;
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(f.components), parameters.data(), space);
  if (image == nullptr) throw std::runtime_error("opj_image_create failed");
  image->x1 = static_cast<OPJ_UINT32>(f.width);
  image->y1 = static_cast<OPJ_UINT32>(f.height);
  for (int c = 0; c < f.components; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    // Holds three values and is indexed by component, so a subsampledRed fixture may have no more
    // than three components.
    const int flat[] = {76, 85, 255};
    for (OPJ_UINT32 i = 0; i < comp.w * comp.h; ++i) {
      const int x = static_cast<int>(i % comp.w), y = static_cast<int>(i / comp.w);
      comp.data[i] = f.subsampledRed ? flat[c] : Jpeg2000Sample(f, c, x, y);
    }
  }
  if (f.components == 2 || f.components == 4) image->comps[f.components - 1].alpha = 1;
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_numlayers = 1;
  settings.tcp_rates[0] = 0;  // lossless
  settings.cp_disto_alloc = 1;
  settings.numresolution = 1;  // a single pixel has no lower resolution
  // The colour transform mixes the first three components sample by sample, so they must be of
  // equal size; subsampled chroma rules it out.
  settings.tcp_mct = f.components >= 3 && !f.subsampledRed ? 1 : 0;
  opj_codec_t* codec = opj_create_compress(f.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  TOutput out;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  // The stream only borrows the local buffer: no free function is given, and the stream is
  // destroyed before the buffer goes.
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, Write);
  opj_stream_set_skip_function(stream, Skip);
  opj_stream_set_seek_function(stream, Seek);
  // The chain stops at the first failing step. The result is kept until the stream, codec and
  // image are freed, so the throw below leaks none of them.
  const bool ok = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) throw std::runtime_error("OpenJPEG could not encode the fixture");
  return out.bytes;
}

std::vector<uint8_t> Jpeg2000Claiming(uint32_t width, uint32_t height) {
  Jpeg2000Fixture f;
  f.codestream = true;
  std::vector<uint8_t> bytes = MakeJpeg2000(f);
  // SOC, then the SIZ segment: marker, length, capabilities, Xsiz, Ysiz, offsets, XTsiz, YTsiz.
  const auto put = [&bytes](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  put(8, width);
  put(12, height);
  // The tile grows with the picture, so the header still describes a single tile. Numbers go in
  // high byte first: 30001 becomes 00 00 75 31.
  put(24, width);
  put(28, height);
  return bytes;
}

}  // namespace imagingtest
