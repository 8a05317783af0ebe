#include "imaging/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "imaging/Conversions.h"
#include "imaging/JpegCodec.h"

namespace {

// Largest single allocation libtiff may make for a damaged or hostile file (strip buffers,
// tag arrays); a bitmap itself is bounded by TBitmap's limits.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t{1} << 30;

// Collects what libtiff reports about one open file. Its handlers are called from C code,
// so they only copy text into fixed storage.
struct TiffReports {
  bool collecting = false;
  bool failed = false;
  bool jpegFailed = false;
  char firstError[512] = {};
};

bool FromLibjpeg(const char* module) {
  return module != nullptr && std::strcmp(module, "JPEGLib") == 0;
}

void RecordFailure(TiffReports& reports, const char* message) {
  if (!reports.failed) std::snprintf(reports.firstError, sizeof reports.firstError, "%s", message);
  reports.failed = true;
}

int OnTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* reports = static_cast<TiffReports*>(user);
  if (reports->collecting) {
    char message[sizeof reports->firstError];
    std::vsnprintf(message, sizeof message, format, args);
    RecordFailure(*reports, message);
    if (FromLibjpeg(module)) reports->jpegFailed = true;
  }
  return 1;  // handled: libtiff's global handler stays silent
}

// libtiff passes libjpeg's warnings on as warnings; those about damaged data mean that
// libjpeg has filled the rest of a strip or tile with grey.
int OnTiffWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* reports = static_cast<TiffReports*>(user);
  if (reports->collecting && FromLibjpeg(module)) {
    char message[sizeof reports->firstError];
    std::vsnprintf(message, sizeof message, format, args);
    if (IsJpegDamageWarning(message)) RecordFailure(*reports, message);
  }
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unique_ptr<TIFFOpenOptions, OptionsDeleter> MakeOptions(TiffReports& reports) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) throw EOutOfResources("Not enough storage is available to process this command");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &reports);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &reports);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
  return options;
}

// A file image in memory served to libtiff as a read-only file.
struct MemoryFile {
  const uint8_t* data;
  toff_t size;
  toff_t position;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t available = file->position < file->size ? file->size - file->position : 0;
  const toff_t n = std::min<toff_t>(available, static_cast<toff_t>(std::max<tmsize_t>(count, 0)));
  if (n > 0) std::memcpy(buffer, file->data + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
  file->position = base + offset;
  return file->position;
}

int MemoryClose(thandle_t) {
  return 0;
}
toff_t MemorySize(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->size;
}
int MemoryMap(thandle_t, void**, toff_t*) {
  return 0;
}
void MemoryUnmap(thandle_t, void*, toff_t) {}

// The reader packs red in the lowest byte; the bitmap wants blue there. It hands out alpha
// premultiplied (unassociated alpha included), so laying a pixel over white adds the white
// that shows through; the result is opaque.
void ToBgrOverWhite(TBitmap& bitmap) {
  uint8_t* bytes = bitmap.Pixels().data();
  const size_t count = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
  for (size_t i = 0; i < count; ++i) {
    uint32_t p;
    std::memcpy(&p, bytes + 4 * i, 4);
    p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    std::memcpy(bytes + 4 * i, &p, 4);
    const unsigned white = 255u - (p >> 24);
    if (white == 0) continue;
    for (int c = 0; c < 3; ++c) {
      bytes[4 * i + static_cast<size_t>(c)] =
          static_cast<uint8_t>(std::min(255u, bytes[4 * i + static_cast<size_t>(c)] + white));
    }
    bytes[4 * i + 3] = 255;
  }
}

// What makes a sound file one the RGBA reader cannot convert, in the file's own terms; empty
// when the samples are of a kind it reads.
std::string UnsupportedSamples(TIFF* tif) {
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t bits = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  const std::string tags = " (sample format " + std::to_string(format) + ", " +
                           std::to_string(bits) + " bits per sample)";
  const std::string size = std::to_string(bits) + "-bit ";
  switch (format) {
    case SAMPLEFORMAT_IEEEFP:
      return size + "floating-point samples" + tags;
    case SAMPLEFORMAT_COMPLEXINT:
    case SAMPLEFORMAT_COMPLEXIEEEFP:
      return size + "complex samples" + tags;
    default:
      break;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    return size + "samples" + tags;
  }
  return {};
}

// Reads the current directory of an open file.
class PageReader {
 public:
  PageReader(TIFF* tif, TiffReports& reports, const std::string& path)
      : tif_(tif), reports_(reports), path_(path) {}

  TBitmap ReadPage() {
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
    CheckConvertible();
    TBitmap bitmap = MakeBitmap(width, height);
    // libtiff flips but does not turn for the orientations that swap the sides, so the page
    // is read as stored (rows top-down) and turned here, as a JPEG's Exif orientation is.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif_, TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT) {
      TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    }
    StartCollecting();
    TIFFReadRGBAImageOriented(tif_, width, height,
                              reinterpret_cast<uint32_t*>(bitmap.Pixels().data()),
                              ORIENTATION_TOPLEFT, 0);
    reports_.collecting = false;
    ThrowIfFailed();
    ToBgrOverWhite(bitmap);
    return Oriented(std::move(bitmap), orientation);
  }

  bool LastPage() { return TIFFLastDirectory(tif_) != 0; }

  // Moves to the next directory; false after the last one.
  bool NextPage() {
    if (LastPage()) return false;
    StartCollecting();
    const bool read = TIFFReadDirectory(tif_) != 0;
    reports_.collecting = false;
    ThrowIfFailed();
    if (!read) throw Exception("Damaged TIFF file '" + path_ + "'");
    return true;
  }

 private:
  static TBitmap MakeBitmap(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > TBitmap::kMaxSide || height > TBitmap::kMaxSide) {
      throw Exception("Unable to create TBitmap buffer");
    }
    try {
      return TBitmap(static_cast<int>(width), static_cast<int>(height), 32);
    } catch (const std::bad_alloc&) {
      throw Exception("Unable to create TBitmap buffer");
    } catch (const EOutOfResources&) {
      throw Exception("Unable to create TBitmap buffer");
    }
  }

  // A file the RGBA reader refuses is either of a kind it does not convert or damaged.
  void CheckConvertible() {
    char reason[1024] = {};
    if (TIFFRGBAImageOK(tif_, reason)) return;
    const std::string samples = UnsupportedSamples(tif_);
    if (!samples.empty()) {
      throw Exception("Unsupported TIFF file '" + path_ + "': " + samples + " are not supported");
    }
    if (std::strncmp(reason, "Sorry, can not handle", 21) == 0) {
      throw Exception("Unsupported TIFF file '" + path_ + "': not supported (" + reason + ")");
    }
    throw Exception("Damaged TIFF file '" + path_ + "': " + reason);
  }

  void StartCollecting() {
    reports_.failed = false;
    reports_.jpegFailed = false;
    reports_.firstError[0] = '\0';
    reports_.collecting = true;
  }

  void ThrowIfFailed() {
    if (reports_.jpegFailed) throw Exception("TIFFjpeg_error_exit");
    if (reports_.failed) {
      throw Exception("Damaged TIFF file '" + path_ + "': " + reports_.firstError);
    }
  }

  TIFF* tif_;
  TiffReports& reports_;
  const std::string& path_;
};

// Reads the pages of an opened file (only the first unless allPages). A page that does not
// read goes to onBadPage, unless the file has no other page to offer; when none reads, the
// first page's error is thrown.
void ReadOpened(TIFF* tif, TiffReports& reports, const std::string& path, bool allPages,
                const TTiffPageSink& onPage, const TTiffBadPageSink& onBadPage) {
  TiffHandle handle(tif);
  if (!handle) throw Exception("Unable to open file '" + path + "'");
  PageReader reader(tif, reports, path);
  std::string firstError;
  bool anyRead = false;
  int page = 1;
  for (;; ++page) {
    std::optional<TBitmap> bitmap;
    try {
      bitmap = reader.ReadPage();
    } catch (const Exception& e) {
      if (!allPages || (page == 1 && reader.LastPage())) throw;
      if (firstError.empty()) firstError = e.Message();
      onBadPage(page, e.Message());
    }
    if (bitmap) {
      anyRead = true;
      onPage(std::move(*bitmap));
    }
    if (!allPages) break;
    try {
      if (!reader.NextPage()) break;
    } catch (const Exception& e) {
      if (anyRead) onBadPage(page + 1, e.Message());
      break;
    }
  }
  if (!anyRead) throw Exception(firstError);
}

void ReadFile(const std::string& path, bool allPages, const TTiffPageSink& onPage,
              const TTiffBadPageSink& onBadPage) {
  // Opening a fifo or a device would block until someone writes to it.
  std::error_code ignored;
  const auto status = std::filesystem::status(path, ignored);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw Exception("Unable to open file '" + path + "'");
  }
  TiffReports reports;
  auto options = MakeOptions(reports);
  ReadOpened(TIFFOpenExt(path.c_str(), "r", options.get()), reports, path, allPages, onPage,
             onBadPage);
}

// Collects pages within the total limit.
TTiffPageSink Collector(std::vector<TBitmap>& pages) {
  return [&pages, total = int64_t{0}](TBitmap&& page) mutable {
    total += static_cast<int64_t>(page.Pixels().size());
    if (total > kMaxTiffPagesBytes) throw Exception("Unable to create TBitmap buffer");
    pages.push_back(std::move(page));
  };
}

}  // namespace

void FailOnBadTiffPage(int page, const std::string& reason) {
  throw Exception("page " + std::to_string(page) + ": " + reason);
}

TBitmap ReadTiffBitmap(const std::string& path) {
  TBitmap first;
  ReadFile(
      path, false, [&first](TBitmap&& page) { first = std::move(page); }, FailOnBadTiffPage);
  return first;
}

std::vector<TBitmap> ReadTiffPages(const std::string& path) {
  std::vector<TBitmap> pages;
  ReadFile(path, true, Collector(pages), FailOnBadTiffPage);
  return pages;
}

void ReadTiffPages(const std::string& path, const TTiffPageSink& onPage,
                   const TTiffBadPageSink& onBadPage) {
  ReadFile(path, true, onPage, onBadPage);
}

bool TiffLargestPageSize(const std::string& path, int& width, int& height) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return false;
  TiffReports reports;
  auto options = MakeOptions(reports);
  const TiffHandle tif(TIFFOpenExt(path.c_str(), "r", options.get()));
  if (!tif) return false;
  int64_t largest = -1;
  // A loop of directories ends where libtiff notices it; the bound is for the rest.
  constexpr int kMostPages = 100000;
  for (int page = 0; page < kMostPages; ++page) {
    uint32_t w = 0, h = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) == 1 &&
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) == 1 &&
        int64_t{w} * int64_t{h} > largest && w <= INT32_MAX && h <= INT32_MAX) {
      largest = int64_t{w} * int64_t{h};
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    }
    if (TIFFReadDirectory(tif.get()) != 1) break;
  }
  return largest >= 0;
}

std::vector<TBitmap> ReadTiffPagesFromMemory(const uint8_t* data, size_t size,
                                             const std::string& name) {
  TiffReports reports;
  auto options = MakeOptions(reports);
  MemoryFile file{data, static_cast<toff_t>(size), 0};
  std::vector<TBitmap> pages;
  ReadOpened(TIFFClientOpenExt(name.c_str(), "rm", &file, MemoryRead, MemoryWrite, MemorySeek,
                               MemoryClose, MemorySize, MemoryMap, MemoryUnmap, options.get()),
             reports, name, true, Collector(pages), FailOnBadTiffPage);
  return pages;
}
