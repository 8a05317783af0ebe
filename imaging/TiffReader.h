#pragma once
// Reading TIFF files through libtiff's RGBA reader. Every colour model, bit depth,
// compression and orientation that reader knows comes out as a 32-bit bitmap, upright,
// blue-green-red-alpha in memory. libtiff's warnings and errors never reach the console.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/Picture.h"

// The first image (directory) of the file. Fails with
//   "Unable to open file '" + path + "'"  when the file cannot be opened or is no TIFF
//                                         (libtiff also refuses a zero width or height),
//   "Unable to create TBitmap buffer"     when the bitmap cannot be made (past TBitmap's
//                                         limits of 30000 a side and 1 GiB),
//   "TIFFjpeg_error_exit"                 when libtiff's JPEG decoder fails,
//   "Unsupported TIFF file '" + path + "': " + the property, " are not supported"
//                                         for a sound file whose samples libtiff's RGBA
//                                         reader does not convert (floating-point, complex,
//                                         32 or 64 bits),
//   "Damaged TIFF file '" + path + "': " + libtiff's first error, or libjpeg's warning
//                                         about damaged JPEG data, when pixel data is
//                                         damaged (rather than importing it black or grey).
// Transparent parts are laid over white; the bitmap's fourth byte is then 255.
TBitmap ReadTiffBitmap(const std::string& path);

using TTiffPageSink = std::function<void(TBitmap&&)>;
// Told of a page that did not read: its number (the first page is 1) and the message.
using TTiffBadPageSink = std::function<void(int page, const std::string& reason)>;

// Throws Exception "page " + page + ": " + reason: for readers that must not leave a page out.
[[noreturn]] void FailOnBadTiffPage(int page, const std::string& reason);

// Every page of the file, the first one first and identical to ReadTiffBitmap's result.
// Fails like ReadTiffBitmap when the first page is the only one, as FailOnBadTiffPage for a
// page of a file with several, and with "Unable to create TBitmap buffer" when all pages
// together would pass kMaxTiffPagesBytes.
std::vector<TBitmap> ReadTiffPages(const std::string& path);
constexpr int64_t kMaxTiffPagesBytes = 2 * TBitmap::kMaxBytes;

// The same page by page, holding only one page in memory at a time (no total limit). A page
// of a file with several that does not read goes to onBadPage and the next page is read (after
// a directory that does not read, reading ends); when onBadPage returns for every page, the
// first page's error is thrown. A single-page file fails like ReadTiffBitmap. When `onPage`
// or `onBadPage` throws, reading stops and the exception passes through.
void ReadTiffPages(const std::string& path, const TTiffPageSink& onPage,
                   const TTiffBadPageSink& onBadPage);

// The width and height of the file's largest page (by area), from its directories alone;
// false when the file cannot be opened as a TIFF. Never throws.
bool TiffLargestPageSize(const std::string& path, int& width, int& height);

// ReadTiffPages on a file image in memory; `name` stands for the path in messages.
std::vector<TBitmap> ReadTiffPagesFromMemory(const uint8_t* data, size_t size,
                                             const std::string& name);
