#pragma once
// JPEG encoding and decoding through libjpeg. libjpeg never prints, never exits the
// process: its errors, and its warnings about damaged data, become Exception.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Picture.h"

// The JPEG quality of a compression text: a decimal integer (optional sign, no spaces,
// else EConvertError), kept in 8 bits (modulo 256), then 0 becomes 1 and values above 100
// become 100. "80" gives 80, "300" gives 44, "-1" gives 100.
int JpegQualityOf(const std::string& compressionText);

// Encodes any bitmap as a baseline JPEG with three components (YCbCr), libjpeg's default
// tables and sampling, at `quality` (limited to 1 ... 100). The result holds the complete
// file, the size and the quality. Throws Exception for an empty bitmap.
TJPEGImage EncodeJpeg(const TBitmap& bitmap, int quality);

// Decodes a JPEG into a 24-bit bitmap. Greyscale, YCbCr, RGB, CMYK and YCCK (Adobe's
// inverted form as well as plain CMYK), baseline, progressive and arithmetic-coded
// pictures of any sampling come out in their right colours.
// With maxWidth and maxHeight > 0 the caller will shrink the result to at most that size;
// the decoder may then use DCT scaling by 1/2, 1/4 or 1/8, but only as far as leaves at
// least a 2x reduction in both directions for the resampler that follows (DCT scaling
// alone aliases). A value <= 0 sets no bound in that direction.
// Throws Exception with libjpeg's message for damaged or truncated data (also where
// libjpeg itself would only warn, IsJpegDamageWarning's rule), and for pictures larger than
// TBitmap's limits.
TBitmap DecodeJpeg(const uint8_t* data, size_t size, int maxWidth = 0, int maxHeight = 0);
// DecodeJpeg into `target`, whose buffer is reused when it is large enough: a decoder that
// reuses one bitmap for pictures of one size allocates and clears nothing. Throws as
// DecodeJpeg; `target`'s pixels are then undefined.
void DecodeJpegInto(const uint8_t* data, size_t size, TBitmap& target, int maxWidth = 0,
                    int maxHeight = 0);

// DecodeJpeg on the file at `path`, read as the decoder needs it: memory follows the picture,
// not the file, and a picture past the limits is refused once its header is read. When
// `orientation` is given it receives the Exif orientation (1 ... 8; 1 without one), which the
// pixels do not apply.
TBitmap DecodeJpegFile(const std::string& path, int* orientation = nullptr);

// Throws the Exception DecodeJpeg(data, size) would throw for damaged, truncated or too
// large data, and nothing where it would decode; it decodes at 1/8 scale (all of the
// entropy-coded data is still read), which spares the inverse transform, the colour
// conversion and the picture's memory (on a scan-like A4 page about 24 ms instead of 40 ms).
void CheckJpegDecodes(const uint8_t* data, size_t size);

// JPEG data as a pool picture: Data holds it unchanged, Width and Height come from its
// header, after CheckJpegDecodes made sure it is a whole, undamaged picture. The quality
// stays the default, as nothing tells it. Throws Exception ("the file is empty", or the
// decoder's message).
TJPEGImage JpegFromData(std::vector<uint8_t> data);

// Reads a JPEG file as JpegFromData takes its content.
// Throws Exception naming the file when it cannot be read or does not decode.
TJPEGImage ReadJpegFile(const std::string& path);

// The pixel size from the header alone. Throws Exception when there is no valid header.
void JpegSize(const uint8_t* data, size_t size, int& width, int& height);

// True when `message` is the text of one of libjpeg's decoder warnings that mean pixels were
// lost or made up ("Premature end of JPEG file", "Corrupt JPEG data: ...", an unknown Adobe
// colour transform): every one but extraneous bytes before a marker other than a restart
// marker and an unknown JFIF revision, after which the picture is complete and unchanged.
// For libjpeg used by another library, such as libtiff, that passes its warnings on as text.
bool IsJpegDamageWarning(const char* message);

// The DCT scale denominator (1, 2, 4 or 8) DecodeJpeg uses for a width × height picture
// that is to be shrunk to at most maxWidth × maxHeight.
int JpegScaleDenominator(int width, int height, int maxWidth, int maxHeight);
