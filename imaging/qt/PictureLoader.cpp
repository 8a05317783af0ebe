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

#include "imaging/Conversions.h"
#include "imaging/GifFrame.h"
#include "imaging/Jpeg2000Reader.h"
#include "imaging/JpegCodec.h"
#include "imaging/PixelFormats.h"
#include "imaging/TiffReader.h"

namespace {

enum class TReaderKind { rkQt, rkJpeg, rkTiff, rkJpeg2000, rkMetafile, rkUnsupported };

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
    {".png", TReaderKind::rkQt, "png"},         {".webp", TReaderKind::rkQt, "webp"},
    {".pbm", TReaderKind::rkQt, "pbm"},         {".pgm", TReaderKind::rkQt, "pgm"},
    {".ppm", TReaderKind::rkQt, "ppm"},         {".pnm", TReaderKind::rkQt, "ppm"},
    {".jp2", TReaderKind::rkJpeg2000, nullptr}, {".j2k", TReaderKind::rkJpeg2000, nullptr},
    // No reader of these comes with Debian without patent or licence trouble.
    {".heic", TReaderKind::rkUnsupported, "HEIC"}, {".heif", TReaderKind::rkUnsupported, "HEIF"},
};

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Qt answers an allocation that fails with a null picture.
[[noreturn]] void FailOutOfMemory() {
  throw EOutOfResources("Not enough storage is available to process this command");
}

[[noreturn]] void FailReading(const QString& path, const std::string& reason) {
  throw Exception("Cannot read picture file \"" + Utf8(path) + "\": " + reason);
}

// Opens the file for reading as the decoder needs it; the file is never read whole.
void OpenPictureFile(const QString& path, QFile& file) {
  // Opening a fifo or a device would block until someone writes to it.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile() && !info.isDir()) {
    throw Exception("Cannot open file \"" + Utf8(path) + "\". It is not a regular file");
  }
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Exception("Cannot open file \"" + Utf8(path) + "\". " + Utf8(file.errorString()));
  }
  if (file.size() == 0) FailReading(path, "the file is empty");
}

uint32_t LittleEndian(const QByteArray& bytes, int offset, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  }
  return value;
}

void PutLittleEndian(QByteArray& bytes, int offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

constexpr int kBmpFileHeader = 14;

// Qt's BMP reader fills the rows a cut-off file lacks and reports nothing, so the pixel data
// of an uncompressed bitmap is measured against its header here.
void CheckBmpComplete(const QString& path, const QByteArray& header, qint64 fileSize) {
  constexpr int kInfoHeaderEnd = 34;
  if (header.size() < kInfoHeaderEnd || LittleEndian(header, 14, 4) < 40) return;
  const uint32_t compression = LittleEndian(header, 30, 4);
  constexpr uint32_t kRgb = 0, kBitFields = 3;
  if (compression != kRgb && compression != kBitFields) return;
  const int64_t width = static_cast<int32_t>(LittleEndian(header, 18, 4));
  const int64_t height = static_cast<int32_t>(LittleEndian(header, 22, 4));
  const int64_t bits = LittleEndian(header, 28, 2);
  const int64_t stride = ((std::abs(width) * bits + 31) / 32) * 4;
  const int64_t needed = int64_t{LittleEndian(header, 10, 4)} + stride * std::abs(height);
  if (fileSize < needed) FailReading(path, "the BMP file is cut short");
}

// Qt reads the info headers of 12, 40, 108 and 124 bytes; the 52- and 56-byte forms (the
// 40-byte header followed by the red, green, blue and, in 56, alpha masks) are the 108-byte
// form cut short, so they are widened to it: the masks stay, colour space and gamma are zero.
bool IsShortMaskHeader(const QByteArray& header) {
  if (header.size() < kBmpFileHeader + 4) return false;
  const uint32_t size = LittleEndian(header, kBmpFileHeader, 4);
  return size == 52 || size == 56;
}

QByteArray WidenedMaskHeader(QByteArray bytes) {
  constexpr uint32_t kWide = 108;
  const uint32_t size = LittleEndian(bytes, kBmpFileHeader, 4);
  const int added = static_cast<int>(kWide - size);
  bytes.insert(kBmpFileHeader + static_cast<int>(size), added, '\0');
  PutLittleEndian(bytes, kBmpFileHeader, kWide);
  PutLittleEndian(bytes, 10, LittleEndian(bytes, 10, 4) + static_cast<uint32_t>(added));
  PutLittleEndian(bytes, 2, LittleEndian(bytes, 2, 4) + static_cast<uint32_t>(added));
  return bytes;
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

// The first frame of a GIF leaves transparent what it does not cover of the logical screen;
// Qt's reader would show it black.
QImage WithUncoveredScreenTransparent(const QImage& image, const TGifFirstFrame& frame) {
  const QRect covered(frame.Left, frame.Top, frame.Width, frame.Height);
  if (image.size() != QSize(frame.ScreenWidth, frame.ScreenHeight) ||
      covered.contains(image.rect())) {
    return image;
  }
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) FailOutOfMemory();
  for (int y = 0; y < argb.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (!covered.contains(x, y)) row[x] = qRgba(0, 0, 0, 0);
    }
  }
  return argb;
}

// Qt's reader takes cut or damaged LZW data without a word; the first frame is checked here,
// from the start of the file.
TGifFirstFrame CheckGifFirstFrame(const QString& path, QIODevice& device) {
  device.seek(0);
  try {
    return ReadGifFirstFrame([&device](uint8_t* buffer, size_t size) {
      const qint64 read = device.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(size));
      return read > 0 ? static_cast<size_t>(read) : size_t{0};
    });
  } catch (const Exception& e) {
    FailReading(path, e.Message());
  }
}

std::vector<TBitmap> ReadWithQt(const QString& path, const char* format) {
  AllowPicturesUpToTheBitmapLimits();
  // WebP and others come with Qt's image formats plugins, which may be missing.
  if (!QImageReader::supportedImageFormats().contains(format)) {
    FailReading(path, QByteArray(format).toUpper().toStdString() +
                          " pictures cannot be read here: Qt's reader for them is not installed");
  }
  QFile file;
  OpenPictureFile(path, file);
  const bool isBmp = std::string_view(format) == "bmp";
  const bool isGif = std::string_view(format) == "gif";
  // Enough for the file header and the largest info header.
  const QByteArray header = isBmp ? file.peek(kBmpFileHeader + 124) : QByteArray();
  QByteArray widened;
  QBuffer widenedBuffer;
  QIODevice* device = &file;
  if (isBmp && IsShortMaskHeader(header)) {
    // Such files are rare and small; this one is read whole to be given the wider header.
    widened = WidenedMaskHeader(file.readAll());
    widenedBuffer.setBuffer(&widened);
    widenedBuffer.open(QIODevice::ReadOnly);
    device = &widenedBuffer;
  }
  QImageReader reader(device, format);
  reader.setAutoDetectImageFormat(false);
  CheckSize(path, reader.size());
  if (isBmp && reader.size().isValid()) CheckBmpComplete(path, header, file.size());
  const bool isIcon = std::string_view(format) == "ico";
  QImage image = isIcon ? ReadLargestImage(path, reader) : reader.read();
  if (image.isNull()) {
    FailReading(path, "the file holds no valid " + QByteArray(format).toUpper().toStdString() +
                          " picture (" + Utf8(reader.errorString()) + ")");
  }
  CheckSize(path, image.size());
  if (isGif) image = WithUncoveredScreenTransparent(image, CheckGifFirstFrame(path, file));
  std::vector<TBitmap> result;
  result.push_back(BitmapFromQImage(image));
  return result;
}

// Reads the file with a decoder of our own that takes a file name; its messages are prefixed
// with the file's.
template <typename Decode>
std::vector<TBitmap> ReadWithDecoder(const QString& path, Decode decode) {
  QFile file;
  OpenPictureFile(path, file);
  file.close();
  std::vector<TBitmap> result;
  try {
    result.push_back(decode(QFile::encodeName(path).toStdString()));
  } catch (const EOutOfResources&) {
    throw;
  } catch (const Exception& e) {
    FailReading(path, e.Message());
  }
  return result;
}

std::vector<TBitmap> ReadWithLibjpeg(const QString& path) {
  return ReadWithDecoder(path, [](const std::string& name) {
    // A camera stores the picture as the sensor saw it and says how to turn it.
    int orientation = 1;
    TBitmap stored = DecodeJpegFile(name, &orientation);
    return Oriented(std::move(stored), orientation);
  });
}

std::vector<TBitmap> ReadWithOpenJpeg(const QString& path) {
  return ReadWithDecoder(path, [](const std::string& name) { return DecodeJpeg2000File(name); });
}

const TReaderRoute* RouteOf(const QString& extension) {
  const auto* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                   [&](const TReaderRoute& r) { return extension == r.extension; });
  return route == std::end(kRoutes) ? nullptr : route;
}

// What the first bytes of a file show it to be: the extension of the reader for a picture
// format we read, or a description of something else.
struct TContent {
  const char* extension = nullptr;
  const char* description = nullptr;
};

bool StartsWith(const QByteArray& bytes, std::string_view magic, qsizetype at = 0) {
  return bytes.size() >= at + static_cast<qsizetype>(magic.size()) &&
         std::equal(magic.begin(), magic.end(), bytes.constData() + at);
}

// Printable ASCII or UTF-8 with the usual white space and no control bytes; a character cut
// by the end of `bytes` counts as whole.
bool LooksLikeText(const QByteArray& bytes) {
  const auto size = static_cast<size_t>(bytes.size());
  for (size_t i = 0; i < size;) {
    const auto u = static_cast<unsigned char>(bytes[static_cast<qsizetype>(i)]);
    if (u < 0x80) {
      if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f') || u == 0x7F) {
        return false;
      }
      ++i;
      continue;
    }
    const size_t length = (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || u == 0xC0 || u == 0xC1) return false;
    for (size_t k = 1; k < length && i + k < size; ++k) {
      if ((static_cast<unsigned char>(bytes[static_cast<qsizetype>(i + k)]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

TContent ContentOf(const QByteArray& head) {
  using namespace std::string_view_literals;
  if (StartsWith(head, "\xFF\xD8\xFF"sv)) return {".jpg", nullptr};
  if (StartsWith(head, "\x89PNG\r\n\x1A\n"sv)) return {".png", nullptr};
  if (StartsWith(head, "GIF87a"sv) || StartsWith(head, "GIF89a"sv)) return {".gif", nullptr};
  if (StartsWith(head, "II*\0"sv) || StartsWith(head, "MM\0*"sv) ||
      StartsWith(head, "II+\0"sv) || StartsWith(head, "MM\0+"sv)) {
    return {".tif", nullptr};
  }
  if (LooksLikeJpeg2000(reinterpret_cast<const uint8_t*>(head.constData()),
                        static_cast<size_t>(head.size()))) {
    return {".jp2", nullptr};
  }
  if (StartsWith(head, "RIFF"sv) && StartsWith(head, "WEBP"sv, 8)) return {".webp", nullptr};
  if (StartsWith(head, "BM"sv) && head.size() >= kBmpFileHeader + 4) return {".bmp", nullptr};
  if (StartsWith(head, "\0\0\1\0"sv) && head.size() >= 6 && (head[4] != 0 || head[5] != 0)) {
    return {".ico", nullptr};
  }
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      std::string_view(" \t\r\n").find(head[2]) != std::string_view::npos) {
    return {".pnm", nullptr};
  }
  if (StartsWith(head, "ftypheic"sv, 4) || StartsWith(head, "ftypheix"sv, 4) ||
      StartsWith(head, "ftypmif1"sv, 4) || StartsWith(head, "ftypmsf1"sv, 4)) {
    return {".heic", nullptr};
  }
  if (StartsWith(head, "%PDF-"sv)) return {nullptr, "a PDF document"};
  if (StartsWith(head, "%!PS"sv)) return {nullptr, "a PostScript document"};
  if (StartsWith(head, "PK\3\4"sv) || StartsWith(head, "PK\5\6"sv)) {
    return {nullptr, "a ZIP archive"};
  }
  if (StartsWith(head, "\x1F\x8B"sv)) return {nullptr, "a gzip archive"};
  if (StartsWith(head, "7z\xBC\xAF\x27\x1C"sv)) return {nullptr, "a 7-Zip archive"};
  if (StartsWith(head, "Rar!\x1A\x07"sv)) return {nullptr, "a RAR archive"};
  if (StartsWith(head, "8BPS"sv)) return {nullptr, "a Photoshop document"};
  if (StartsWith(head, "\x7F" "ELF"sv)) return {nullptr, "a program"};
  if (!head.isEmpty() && LooksLikeText(head)) return {nullptr, "plain text"};
  return {};
}

// Looks at the file's first bytes without following a fifo or a device.
TContent SniffContent(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return {nullptr, "a folder"};
  if (!info.isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  constexpr qint64 kHead = 512;
  return ContentOf(file.read(kHead));
}

std::vector<TBitmap> ReadBy(const TReaderRoute& route, const QString& path) {
  switch (route.kind) {
    case TReaderKind::rkQt:
      return ReadWithQt(path, route.qtFormat);
    case TReaderKind::rkJpeg:
      return ReadWithLibjpeg(path);
    case TReaderKind::rkTiff:
      return ReadTiffPages(QFile::encodeName(path).toStdString());
    case TReaderKind::rkJpeg2000:
      return ReadWithOpenJpeg(path);
    case TReaderKind::rkUnsupported:
      FailReading(path, std::string(route.qtFormat) + " pictures are not supported");
    case TReaderKind::rkMetafile:
      break;
  }
  FailReading(path, "Windows metafiles are not supported");
}

// Qt's portable anymap reader reads every kind of anymap whatever format it is asked for.
std::string_view ReaderFamily(const TReaderRoute& route) {
  if (route.qtFormat == nullptr) return {};
  const std::string_view format = route.qtFormat;
  return format == "pbm" || format == "pgm" ? "ppm" : format;
}

bool SameReader(const TReaderRoute& a, const TReaderRoute& b) {
  // HEIC and HEIF share a container: the name already told what is not supported.
  return a.kind == b.kind &&
         (a.kind == TReaderKind::rkUnsupported || ReaderFamily(a) == ReaderFamily(b));
}

// A JPEG's frame header follows its application segments, which a camera fills with up to
// 64 KiB each; this much of the file holds it in practice.
constexpr qint64 kJpegHeaderBytes = qint64{1} << 20;

std::optional<QSize> JpegFileDimensions(QFile& file) {
  const QByteArray head = file.read(kJpegHeaderBytes);
  int width = 0, height = 0;
  try {
    JpegSize(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size()),
             width, height);
  } catch (const Exception&) {
    return std::nullopt;
  }
  return QSize(width, height);
}

// Qt's size of a GIF is its first frame's; the picture is its logical screen (bytes 6 ... 9).
std::optional<QSize> QtFileDimensions(QFile& file, const char* format) {
  const QByteArray head = file.peek(10);
  QImageReader reader(&file, format);
  reader.setAutoDetectImageFormat(false);
  QSize size = reader.size();
  if (std::string_view(format) == "gif" && head.size() == 10) {
    const QSize screen(static_cast<int>(LittleEndian(head, 6, 2)),
                       static_cast<int>(LittleEndian(head, 8, 2)));
    size = size.isValid() ? size.expandedTo(screen) : screen;
  }
  if (!size.isValid()) return std::nullopt;
  return size;
}

std::optional<QSize> DimensionsBy(const TReaderRoute& route, const QString& path) {
  QFile file;
  try {
    OpenPictureFile(path, file);
  } catch (const Exception&) {
    return std::nullopt;
  }
  switch (route.kind) {
    case TReaderKind::rkQt:
      return QImageReader::supportedImageFormats().contains(route.qtFormat)
                 ? QtFileDimensions(file, route.qtFormat)
                 : std::nullopt;
    case TReaderKind::rkJpeg:
      return JpegFileDimensions(file);
    case TReaderKind::rkTiff: {
      int width = 0, height = 0;
      if (!TiffLargestPageSize(QFile::encodeName(path).toStdString(), width, height)) break;
      return QSize(width, height);
    }
    default:
      break;
  }
  return std::nullopt;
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
  try {
    if (route == nullptr) {
      if (extension.isEmpty()) FailReading(path, "the file name has no extension");
      FailReading(path, "unknown picture file extension \"" + Utf8(extension) + "\"");
    }
    return ReadBy(*route, path);
  } catch (const EOutOfResources&) {
    throw;
  } catch (const Exception&) {
    // Only a file the extension's reader refuses is looked into: a picture of another format
    // we read is read as that, anything else is named when it is known.
    const TContent content = SniffContent(path);
    if (content.extension != nullptr) {
      const TReaderRoute* actual = RouteOf(QString::fromLatin1(content.extension));
      if (route == nullptr || !SameReader(*route, *actual)) return ReadBy(*actual, path);
    } else if (content.description != nullptr) {
      FailReading(path, std::string("it is ") + content.description + ", not a picture");
    }
    throw;
  }
}

std::optional<QSize> PictureFileDimensions(const QString& path) {
  const TReaderRoute* route = RouteOf(PictureFileExtension(path));
  std::optional<QSize> size = route != nullptr ? DimensionsBy(*route, path) : std::nullopt;
  if (size) return size;
  // As LoadPictureFile does when the extension's reader refuses the file.
  const TContent content = SniffContent(path);
  if (content.extension == nullptr) return std::nullopt;
  const TReaderRoute* actual = RouteOf(QString::fromLatin1(content.extension));
  if (route != nullptr && SameReader(*route, *actual)) return std::nullopt;
  return DimensionsBy(*actual, path);
}

bool ReadsAsTiffPages(const QString& path) {
  const TContent content = SniffContent(path);
  if (content.extension != nullptr) return std::string_view(content.extension) == ".tif";
  const QString extension = PictureFileExtension(path);
  return content.description == nullptr && (extension == ".tif" || extension == ".tiff");
}

TBitmap BitmapFromQImage(const QImage& image) {
  if (image.isNull()) return TBitmap(0, 0, 24);
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) FailOutOfMemory();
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
  if (image.isNull() && !bitmap.Empty()) FailOutOfMemory();
  std::vector<uint8_t> bgr(static_cast<size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    ReadRowBgr(bitmap, y, bgr.data());
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) {
      const size_t i = 3 * static_cast<size_t>(x);
      out[x] = qRgb(bgr[i + 2], bgr[i + 1], bgr[i]);
    }
  }
  return image;
}
