#pragma once
// The raster picture types shared by the imaging core, the PDF writer and the editor.
// Plain value types: copying a picture copies its pixels or its encoded data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/Exception.h"

// One palette entry.
struct TRGBQuad {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// Leaves new elements of a container uninitialised, as `new T` does, where std::allocator
// would zero them: a pixel buffer about to be overwritten by a decoder or a fill need not be
// cleared first (at a page of 26 MB, a pass over memory that showed in every profile).
template <typename T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() = default;
  template <typename U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}  // NOLINT: rebinding
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* at, TArgs&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<TArgs>(args)...);
  }
};

using TPixelBuffer = std::vector<uint8_t, TDefaultInitAllocator<uint8_t>>;

// A bitmap in memory. Rows are stored from the top row down; each row occupies
// RowStride() bytes, padded to a multiple of four as device-independent bitmaps are.
// Pixel layouts within a row:
//   1, 4, 8 bits   palette indices, most significant bits first (1 and 4 bits)
//   15 bits        little-endian 16-bit words 0RRRRRGG GGGBBBBB
//   16 bits        little-endian 16-bit words RRRRRGGG GGGBBBBB
//   24 bits        blue, green, red
//   32 bits        blue, green, red, and a fourth byte that carries no colour
class TBitmap {
 public:
  // Largest bitmap we agree to allocate; bigger requests raise EOutOfResources.
  static constexpr int64_t kMaxSide = 30000;
  static constexpr int64_t kMaxBytes = int64_t{1} << 30;

  TBitmap() = default;
  TBitmap(int width, int height, int pixelFormat) { SetSize(width, height, pixelFormat); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int PixelFormat() const { return pixelFormat_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  static size_t StrideFor(int width, int pixelFormat) {
    const int bits = pixelFormat == 15 ? 16 : pixelFormat;
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
  }
  size_t RowStride() const { return StrideFor(width_, pixelFormat_); }

  // Reallocates the pixel buffer (all bytes zero, i.e. black) for the given size and format.
  void SetSize(int width, int height, int pixelFormat) {
    CheckSize(width, height, pixelFormat);
    pixels_.assign(StrideFor(width, pixelFormat) * static_cast<size_t>(height), 0);
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
  }

  // The same for a caller that writes every pixel next (a decoder, a fill): the pixels are
  // left as they are (what the buffer held, or undefined), only the padding at the end of
  // each row is zero, so that equal pictures have equal bytes. The buffer's memory is kept
  // when it is large enough, so a bitmap reused for pictures of one size costs nothing.
  void SetSizeForOverwrite(int width, int height, int pixelFormat) {
    // Pixels of fewer than eight bits are written into bytes they share: those start at zero.
    if (BitsOf(pixelFormat) < 8) {
      SetSize(width, height, pixelFormat);
      return;
    }
    CheckSize(width, height, pixelFormat);
    const size_t stride = StrideFor(width, pixelFormat);
    pixels_.resize(stride * static_cast<size_t>(height));
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
    const size_t used = static_cast<size_t>(width) * static_cast<size_t>(BitsOf(pixelFormat) / 8);
    if (used == stride) return;
    for (int row = 0; row < height; ++row) {
      std::fill(ScanLine(row) + used, ScanLine(row) + stride, uint8_t{0});
    }
  }

  uint8_t* ScanLine(int row) { return pixels_.data() + RowStride() * static_cast<size_t>(row); }
  const uint8_t* ScanLine(int row) const {
    return pixels_.data() + RowStride() * static_cast<size_t>(row);
  }
  TPixelBuffer& Pixels() { return pixels_; }
  const TPixelBuffer& Pixels() const { return pixels_; }

  // Up to 256 entries, used by the 1-, 4- and 8-bit formats.
  std::vector<TRGBQuad>& Palette() { return palette_; }
  const std::vector<TRGBQuad>& Palette() const { return palette_; }

  static bool ValidFormat(int f) {
    return f == 1 || f == 4 || f == 8 || f == 15 || f == 16 || f == 24 || f == 32;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  static int BitsOf(int pixelFormat) { return pixelFormat == 15 ? 16 : pixelFormat; }
  static void CheckSize(int width, int height, int pixelFormat) {
    if (!ValidFormat(pixelFormat)) throw Exception("Invalid pixel format");
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<int64_t>(StrideFor(width, pixelFormat)) * height > kMaxBytes) {
      throw EOutOfResources("Not enough storage is available to process this command");
    }
  }

  int pixelFormat_ = 24;
  TPixelBuffer pixels_;
  std::vector<TRGBQuad> palette_;
};

// An encoded JPEG picture: the complete file from the start-of-image to the end-of-image
// marker, its pixel size and the quality it was (or will be) encoded with.
struct TJPEGImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Data;
  int Quality = 75;  // 1 ... 100
  bool Empty() const { return Data.empty(); }
};

// Holds one picture or none.
class TPicture {
 public:
  TPicture() = default;
  TPicture(TBitmap bitmap) : value_(std::move(bitmap)) {}  // NOLINT: implicit by design
  TPicture(TJPEGImage jpeg) : value_(std::move(jpeg)) {}   // NOLINT: implicit by design

  bool Empty() const { return std::holds_alternative<std::monostate>(value_); }
  void Clear() { value_ = std::monostate{}; }

  const TBitmap* Bitmap() const { return std::get_if<TBitmap>(&value_); }
  TBitmap* Bitmap() { return std::get_if<TBitmap>(&value_); }
  const TJPEGImage* Jpeg() const { return std::get_if<TJPEGImage>(&value_); }
  TJPEGImage* Jpeg() { return std::get_if<TJPEGImage>(&value_); }

  int Width() const {
    if (auto* b = Bitmap()) return b->Width();
    if (auto* j = Jpeg()) return j->Width;
    return 0;
  }
  int Height() const {
    if (auto* b = Bitmap()) return b->Height();
    if (auto* j = Jpeg()) return j->Height;
    return 0;
  }

 private:
  std::variant<std::monostate, TBitmap, TJPEGImage> value_;
};
