#include "imaging/qt/PictureLoader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "imaging/JpegCodec.h"
#include "imaging/PixelFormats.h"
#include "imaging/TiffReader.h"

namespace {

enum class TReaderKind { rkQt, rkJpeg, rkTiff, rkMetafile };

struct TReaderRoute {
  const char* extension;
  TReaderKind kind;
  const char* qtFormat;
};

constexpr TReaderRoute kRoutes[] = {
    {".gif", TReaderKind::rkQt, "gif"},         {".bmp", TReaderKind::rkQt, "bmp"},
    {".ico", TReaderKind::rkQt, "ico"},         {".jpg", TReaderKind::rkJpeg, nullptr},
    {".jpeg", TReaderKind::rkJpeg, nullptr},    {".tif", TReaderKind::rkTiff, nullptr},
    {".tiff", TReaderKind::rkTiff, nullptr},    {".emf", TReaderKind::rkMetafile, nullptr},
    {".wmf", TReaderKind::rkMetafile, nullptr},
};

std::string Utf8(const QString& text) {
  return text.toStdString();
}

[[noreturn]] void FailReading(const QString& path, const std::string& reason) {
  throw Exception("Cannot read picture file \"" + Utf8(path) + "\": " + reason);
}

QByteArray ReadBytes(const QString& path) {
  // Opening a fifo or a device would block until someone writes to it.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile() && !info.isDir()) {
    throw Exception("Cannot open file \"" + Utf8(path) + "\". It is not a regular file");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Exception("Cannot open file \"" + Utf8(path) + "\". " + Utf8(file.errorString()));
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) FailReading(path, Utf8(file.errorString()));
  if (bytes.isEmpty()) FailReading(path, "the file is empty");
  return bytes;
}

uint32_t LittleEndian(const QByteArray& bytes, int offset, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  }
  return value;
}

// Qt's BMP reader fills the rows a cut-off file lacks and reports nothing, so the pixel data
// of an uncompressed bitmap is measured against its header here.
void CheckBmpComplete(const QString& path, const QByteArray& bytes) {
  constexpr int kInfoHeaderEnd = 34;
  if (bytes.size() < kInfoHeaderEnd || LittleEndian(bytes, 14, 4) < 40) return;
  const uint32_t compression = LittleEndian(bytes, 30, 4);
  constexpr uint32_t kRgb = 0, kBitFields = 3;
  if (compression != kRgb && compression != kBitFields) return;
  const int64_t width = static_cast<int32_t>(LittleEndian(bytes, 18, 4));
  const int64_t height = static_cast<int32_t>(LittleEndian(bytes, 22, 4));
  const int64_t bits = LittleEndian(bytes, 28, 2);
  const int64_t stride = ((std::abs(width) * bits + 31) / 32) * 4;
  const int64_t needed = int64_t{LittleEndian(bytes, 10, 4)} + stride * std::abs(height);
  if (bytes.size() < needed) FailReading(path, "the BMP file is cut short");
}

int64_t Area(const QImage& image) {
  return int64_t{image.width()} * image.height();
}

bool WithinBitmapLimits(QSize size) {
  return size.width() <= TBitmap::kMaxSide && size.height() <= TBitmap::kMaxSide &&
         static_cast<int64_t>(TBitmap::StrideFor(size.width(), 24)) * size.height() <=
             TBitmap::kMaxBytes;
}

// Refuses a picture larger than a bitmap may be: checked on the header's size before
// decoding, and on the decoded size (a GIF's header gives its first frame's size only).
void CheckSize(const QString& path, QSize size) {
  if (size.isValid() && !WithinBitmapLimits(size)) {
    FailReading(path, "the picture is too large (" + std::to_string(size.width()) + " x " +
                          std::to_string(size.height()) + " pixels)");
  }
}

// Qt refuses by default to decode pictures of more than 128 MB, a 600 dpi page among them;
// our own limit is the bitmap's, which Qt's readers hold in up to four bytes per pixel.
void AllowPicturesUpToTheBitmapLimits() {
  [[maybe_unused]] static const bool allowed = [] {
    constexpr int64_t kMiB = int64_t{1} << 20;
    constexpr int64_t kMostBytes = TBitmap::kMaxBytes / 3 * 4;
    QImageReader::setAllocationLimit(static_cast<int>((kMostBytes + kMiB - 1) / kMiB));
    return true;
  }();
}

// Icons hold one image per size; the largest shows the picture best.
QImage ReadLargestImage(const QString& path, QImageReader& reader) {
  QImage best = reader.read();
  const int count = reader.imageCount();
  for (int i = 1; i < count && reader.jumpToImage(i); ++i) {
    CheckSize(path, reader.size());
    QImage next = reader.read();
    if (Area(next) > Area(best)) best = std::move(next);
  }
  return best;
}

std::vector<TBitmap> ReadWithQt(const QString& path, const char* format) {
  AllowPicturesUpToTheBitmapLimits();
  QByteArray bytes = ReadBytes(path);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  CheckSize(path, reader.size());
  if (std::string_view(format) == "bmp" && reader.size().isValid()) CheckBmpComplete(path, bytes);
  const bool isIcon = std::string_view(format) == "ico";
  const QImage image = isIcon ? ReadLargestImage(path, reader) : reader.read();
  if (image.isNull()) {
    FailReading(path, "the file holds no valid " + QByteArray(format).toUpper().toStdString() +
                          " picture (" + Utf8(reader.errorString()) + ")");
  }
  CheckSize(path, image.size());
  std::vector<TBitmap> result;
  result.push_back(BitmapFromQImage(image));
  return result;
}

std::vector<TBitmap> ReadWithLibjpeg(const QString& path) {
  const QByteArray bytes = ReadBytes(path);
  std::vector<TBitmap> result;
  try {
    result.push_back(DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                static_cast<size_t>(bytes.size())));
  } catch (const EOutOfResources&) {
    throw;
  } catch (const Exception& e) {
    FailReading(path, e.Message());
  }
  return result;
}

const TReaderRoute* RouteOf(const QString& extension) {
  const auto* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                   [&](const TReaderRoute& r) { return extension == r.extension; });
  return route == std::end(kRoutes) ? nullptr : route;
}

// Lays a colour channel with alpha `a` over white.
uint8_t OverWhite(int channel, int a) {
  return static_cast<uint8_t>((channel * a + 255 * (255 - a) + 127) / 255);
}

}  // namespace

QString PictureFileExtension(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const qsizetype dot = path.lastIndexOf('.');
  if (dot < 0 || dot < slash) return {};
  QString extension = path.mid(dot);
  for (QChar& c : extension) {
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
  }
  return extension;
}

std::vector<TBitmap> LoadPictureFile(const QString& path) {
  const QString extension = PictureFileExtension(path);
  const TReaderRoute* route = RouteOf(extension);
  if (route == nullptr) {
    if (extension.isEmpty()) FailReading(path, "the file name has no extension");
    FailReading(path, "unknown picture file extension \"" + Utf8(extension) + "\"");
  }
  switch (route->kind) {
    case TReaderKind::rkQt:
      return ReadWithQt(path, route->qtFormat);
    case TReaderKind::rkJpeg:
      return ReadWithLibjpeg(path);
    case TReaderKind::rkTiff:
      return ReadTiffPages(QFile::encodeName(path).toStdString());
    case TReaderKind::rkMetafile:
      break;
  }
  FailReading(path, "Windows metafiles are not supported");
}

TBitmap BitmapFromQImage(const QImage& image) {
  if (image.isNull()) return TBitmap(0, 0, 24);
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  TBitmap bitmap(argb.width(), argb.height(), 24);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < argb.width(); ++x, out += 3) {
      const int a = qAlpha(in[x]);
      out[0] = OverWhite(qBlue(in[x]), a);
      out[1] = OverWhite(qGreen(in[x]), a);
      out[2] = OverWhite(qRed(in[x]), a);
    }
  }
  return bitmap;
}

QImage QImageFromBitmap(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  if (image.isNull() && !bitmap.Empty()) {
    throw EOutOfResources("Not enough storage is available to process this command");
  }
  std::vector<uint8_t> bgr(static_cast<size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    ReadRowBgr(bitmap, y, bgr.data());
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) {
      out[x] = qRgb(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
    }
  }
  return image;
}
