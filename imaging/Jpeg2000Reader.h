#pragma once
// Reading JPEG 2000 pictures (the JP2 file format and bare J2K codestreams) through OpenJPEG.
// OpenJPEG's messages never reach the console; its first error becomes the exception's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/Picture.h"

// The first bytes of a JP2 file or a J2K codestream.
bool LooksLikeJpeg2000(const uint8_t* data, size_t size);

// Decodes the picture into a 24-bit bitmap. Grey, grey with alpha, RGB, RGBA and sYCC
// pictures of 1 to 16 bits per sample read (subsampled components are spread over the full
// size); an alpha channel is laid over white. Throws Exception with
//   "not a JPEG 2000 file"                 when the data starts with neither signature,
//   "the picture is too large (W x H pixels)"  past TBitmap's limits (30000 a side, 1 GiB)
//                                          or when its samples would take more than
//                                          4/3 GiB while decoding, checked on the header,
//   "unsupported JPEG 2000 picture: ..."    for colour spaces and layouts not read here,
//   "damaged JPEG 2000 data: ..."           with OpenJPEG's first error otherwise.
TBitmap DecodeJpeg2000(const uint8_t* data, size_t size);

// The same for a file, read as the decoder needs it; fails as above, or with
// "cannot open the file" when it cannot be opened.
TBitmap DecodeJpeg2000File(const std::string& path);
