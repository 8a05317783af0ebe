/*
 * Makes one-colour pictures for tests, whole or deliberately damaged. The JPEG and BMP writers
 * start from the same in-memory bitmap, which is then encoded or saved; the TIFF writer hands its
 * rows straight to libtiff, so that it can choose the sample format page by page. A BMP that
 * cannot be saved or a TIFF that cannot be opened throws.
 */
#include "tests/editor/EditorTestFiles.h"

#include <tiffio.h>

#include <QImage>
#include <QString>
#include <stdexcept>

#include "imaging/JpegCodec.h"
#include "imaging/TempJpeg.h"
#include "imaging/qt/PictureLoader.h"
#include "tests/support/TempDir.h"

namespace editortest {

// Needs a format of at least 24 bits, since three bytes are written for a pixel in the order blue,
// green, red. With 32 bits the step is 4 and the fourth byte is not set here.
TBitmap SolidBitmap(int width, int height, const QColor& colour, int pixelFormat) {
  TBitmap bitmap(width, height, pixelFormat);
  const int bytes = pixelFormat / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[bytes * x] = static_cast<uint8_t>(colour.blue());
      row[bytes * x + 1] = static_cast<uint8_t>(colour.green());
      row[bytes * x + 2] = static_cast<uint8_t>(colour.red());
    }
  }
  return bitmap;
}

void WriteSolidJpeg(const std::filesystem::path& path, int width, int height,
                    const QColor& colour) {
  WriteJpegFile(EncodeJpeg(SolidBitmap(width, height, colour), 95), path.string());
}

void WriteSolidBmp(const std::filesystem::path& path, int width, int height, const QColor& colour) {
  // QImage reports a failed save by its return value; the exception keeps a test from going on
  // without its file.
  if (!QImageFromBitmap(SolidBitmap(width, height, colour)).save(Q(path), "BMP")) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Keeps the first half of the encoded bytes, so the file still begins as a JPEG and breaks off
// later: 1001 bytes would leave 500.
void WriteTruncatedJpeg(const std::filesystem::path& path, int width, int height) {
  const TJPEGImage jpeg = EncodeJpeg(SolidBitmap(width, height, Qt::darkCyan), 95);
  testsupport::WriteFile(
      path, std::string(jpeg.Data.begin(),
                        jpeg.Data.begin() + static_cast<std::ptrdiff_t>(jpeg.Data.size() / 2)));
}

// Expects a file open for writing and finishes its own page. The colour is reduced to its
// lightness, 0 for black up to 1 for white.
void WriteFloatPage(TIFF* tiff, const TPage& page) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
  const std::vector<float> row(static_cast<size_t>(page.width),
                               static_cast<float>(page.colour.lightnessF()));
  for (int y = 0; y < page.height; ++y) {
    // The cast is needed because libtiff takes a pointer to non-const data. One row serves for the
    // whole height.
    TIFFWriteScanline(tiff, const_cast<float*>(row.data()), static_cast<uint32_t>(y), 0);
  }
  // Ends this page; fields set afterwards belong to the next one.
  TIFFWriteDirectory(tiff);
}

void WriteTiff(const std::filesystem::path& path, const std::vector<TPage>& pages) {
  TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path.string());
  for (const TPage& page : pages) {
    if (page.floatSamples) {
      WriteFloatPage(tiff, page);
      // The float page has already closed its directory, so the RGB steps below must not run for
      // it.
      continue;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
    std::vector<uint8_t> row(3 * static_cast<size_t>(page.width));
    for (int x = 0; x < page.width; ++x) {
      const size_t i = 3 * static_cast<size_t>(x);
      // TIFF wants red first, the reverse of the order in SolidBitmap.
      row[i] = static_cast<uint8_t>(page.colour.red());
      row[i + 1] = static_cast<uint8_t>(page.colour.green());
      row[i + 2] = static_cast<uint8_t>(page.colour.blue());
    }
    for (int y = 0; y < page.height; ++y) {
      TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace editortest
