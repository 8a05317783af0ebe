#pragma once
// The platform picture loader: reads a picture file into bitmaps, choosing the reader by
// the file name's extension, and bridges to QImage. The content is looked at only when that
// reader refuses the file.
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "imaging/Picture.h"

// Reads the picture file at `path`; the lower-cased extension picks the reader:
//   ".gif"          Qt's GIF reader, the first frame
//   ".bmp"          Qt's BMP reader (1/4/8/16/24/32 bits, RLE, top-down)
//   ".ico"          Qt's icon reader, the largest of the icon's images
//   ".jpg" ".jpeg"  our libjpeg decoder (DecodeJpegFile), turned as its Exif orientation says
//   ".tif" ".tiff"  ReadTiffPages: every page, the first one first (32-bit bitmaps)
//   ".png"          Qt's PNG reader; ".webp" Qt's WebP reader (from its image formats plugins)
//   ".pbm" ".pgm" ".ppm" ".pnm"  Qt's portable anymap reader
//   ".jp2" ".j2k"   DecodeJpeg2000File (OpenJPEG)
//   ".heic" ".heif" refused: "HEIC pictures are not supported"
// The other readers give one 24-bit bitmap. Transparent and half-transparent areas are
// laid over white, the colour of the paper the pictures end up on.
// Pictures up to TBitmap's limits (30000 pixels a side, 1 GiB) load; larger ones fail with
// "the picture is too large (W x H pixels)". The first call raises Qt's process-wide
// allocation limit for its image readers to match.
// When the extension's reader (or the lack of one) refuses the file, its first bytes are
// looked at: a picture of another format read here (a JPEG named ".png", a TIFF named ".jpg")
// is read by that format's reader; a file known to be something else is refused as
// `Cannot read picture file "<path>": it is a PDF document, not a picture` ("a folder",
// "a ZIP archive", "plain text", ...); otherwise the first reader's error stands.
// Throws Exception naming the file for metafiles (".emf", ".wmf"), unknown extensions, files
// that cannot be opened, empty files and damaged data; the TIFF reader's own messages
// ("Unable to open file '...'", "Unable to create TBitmap buffer") pass through unchanged.
std::vector<TBitmap> LoadPictureFile(const QString& path);

// The size in pixels the file's picture claims in its header, read without decoding it, by
// the reader LoadPictureFile would take (the logical screen of a GIF when that is larger
// than its first frame, the largest page of a TIFF); empty when the header does not tell
// (a JPEG 2000, a file that is no picture read here). Memory and time do not follow the
// claimed size. Never throws.
std::optional<QSize> PictureFileDimensions(const QString& path);

// The lower-cased extension of the file name: from its last "." on, dot included ("" when
// the name has none). Only ASCII letters change case.
QString PictureFileExtension(const QString& path);

// True when the file is read page by page by the TIFF reader: its content is a TIFF whatever
// its name, or it has a TIFF extension and content of no kind recognised otherwise.
bool ReadsAsTiffPages(const QString& path);

// A 24-bit copy of `image`; alpha is laid over white. A null image gives an empty bitmap.
// Throws EOutOfResources when the bitmap cannot be allocated.
TBitmap BitmapFromQImage(const QImage& image);

// A Format_RGB32 copy of a bitmap of any pixel format (the fourth byte is not carried).
QImage QImageFromBitmap(const TBitmap& bitmap);
