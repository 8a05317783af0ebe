#pragma once
// Conversions of in-memory pictures: to a 24-bit bitmap, a quarter turn, greyscale, JPEG.
#include <string>

#include "imaging/Picture.h"

// A new 24-bit bitmap of the picture's size holding the picture: a bitmap of any format is
// converted, a JPEG picture decoded. An empty picture gives an empty (0 x 0) bitmap.
// Throws Exception when a JPEG picture does not decode, EOutOfResources when the bitmap
// cannot be allocated; the picture is untouched either way.
TBitmap GraphicToBitmap(const TPicture& picture);

// Turns the bitmap a quarter turn clockwise: the result is 32 bits per pixel and its width
// and height are exchanged; the source's top-left pixel ends at the top-right. An empty
// bitmap stays empty. On failure (EOutOfResources) the bitmap is unchanged.
void RotateClockwise(TBitmap& bitmap);

// Replaces every pixel by its grey value v = (R * 0.3 + G * 0.6) + B * 0.1, evaluated in
// 80-bit extended precision with the weights nearest 0.3, 0.6 and 0.1 and rounded to the
// nearest integer, halves to even; (0, 1, 99) gives 11. The pixel format stays: 24- and
// 32-bit pixels get v in all three colour bytes (the fourth byte is kept), palette formats
// get their palette entries greyed, 15- and 16-bit pixels get v in their channel width.
void ConvertToGrayscale(TBitmap& bitmap);

// The grey value of one colour by the formula above, evaluated directly.
int GrayValueOf(int red, int green, int blue);

// Encodes the bitmap as JPEG at the quality of a compression text (JpegQualityOf's rule:
// "300" gives 44). Throws EConvertError when the text is not an integer.
TJPEGImage EncodeJpeg(const TBitmap& bitmap, const std::string& compressionText);

// The 24- or 32-bit bitmap as it is meant to be seen under an EXIF/TIFF orientation (1 ... 8):
// 1 as stored, 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom,
// 5 mirrored along the main diagonal, 6 a quarter turn clockwise, 7 mirrored along the other
// diagonal, 8 a quarter turn anticlockwise. Any other value leaves it as stored.
TBitmap Oriented(TBitmap bitmap, int orientation);
