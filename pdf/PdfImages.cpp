/*
 * Converts a picture into a PDF image stream through a creator chosen by name. MakeImageObject
 * asks the registry for a creator and calls its BuildImage. For bitmaps, the source is first
 * normalised to 8-bit indexed or 24-bit pixels, then its rows are appended to the stream data and
 * the matching colour space is set. The finished image belongs to the caller and is not yet
 * registered with any document; TPdfDoc::AddImage does that.
 */
#include "pdf/PdfImages.h"

#include <algorithm>

#include "pdf/PdfErrors.h"
#include "pdf/PdfJpegImage.h"

namespace {

constexpr int kLookupEntries = 256;

// Repeats the top bits in the free low bits so the full range is reached: 31 becomes 248 | 7 = 255
// and 16 becomes 128 | 4 = 132, where a plain shift would stop at 248.
uint8_t Expand5(unsigned v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
// The same for six bits: 63 becomes 252 | 3 = 255.
uint8_t Expand6(unsigned v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}
// Assembles the pixel from bytes, low byte first, so the result depends on neither the machine's
// byte order nor the row's alignment.
unsigned Word16(const uint8_t* row, int x) {
  return static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
}

// Palette index of pixel x in a row of 1 or 4 bits per pixel (most significant bits first).
uint8_t PackedIndex(const uint8_t* row, int x, int bits) {
  const int perByte = 8 / bits;
  // The leftmost pixel sits in the highest bits. With 4 bits, pixel 3 is in byte 1 with shift 8 -
  // 4 * 2 = 0, the low half; with 1 bit, pixel 0 has shift 7.
  const int shift = 8 - bits * (x % perByte + 1);
  return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1 << bits) - 1));
}

struct Rgb {
  uint8_t r, g, b;
};
using RgbReader = Rgb (*)(const uint8_t* row, int x);

Rgb Read15(const uint8_t* row, int x) {
  const unsigned w = Word16(row, x);
  return {Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31)};
}
Rgb Read16(const uint8_t* row, int x) {
  const unsigned w = Word16(row, x);
  return {Expand5((w >> 11) & 31), Expand6((w >> 5) & 63), Expand5(w & 31)};
}
Rgb Read24(const uint8_t* row, int x) {
  // Bitmap rows store blue first, so the bytes are picked in reverse; Read32 does the same and
  // ignores the fourth byte.
  return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}
Rgb Read32(const uint8_t* row, int x) {
  return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
}

RgbReader ReaderFor(int pixelFormat) {
  static const std::map<int, RgbReader> kReaders = {
      {15, Read15}, {16, Read16}, {24, Read24}, {32, Read32}};
  // A pixel format without a reader makes at() throw std::out_of_range.
  return kReaders.at(pixelFormat);
}

TBitmap ToIndexed8(const TBitmap& source) {
  TBitmap target(source.Width(), source.Height(), 8);
  // The indices are copied unchanged, so the palette has to come along for them to keep their
  // meaning.
  target.Palette() = source.Palette();
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* in = source.ScanLine(y);
    uint8_t* out = target.ScanLine(y);
    for (int x = 0; x < source.Width(); ++x) out[x] = PackedIndex(in, x, source.PixelFormat());
  }
  return target;
}

// 24 bits in the bitmap's own blue, green, red order.
TBitmap ToBgr24(const TBitmap& source) {
  TBitmap target(source.Width(), source.Height(), 24);
  const RgbReader read = ReaderFor(source.PixelFormat());
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* in = source.ScanLine(y);
    uint8_t* out = target.ScanLine(y);
    for (int x = 0; x < source.Width(); ++x) {
      const Rgb p = read(in, x);
      out[3 * x] = p.b;
      out[3 * x + 1] = p.g;
      out[3 * x + 2] = p.r;
    }
  }
  return target;
}

// The working bitmap: 8 bits indexed for palette formats, 24 bits for all others.
TBitmap NormalisedCopy(const TBitmap& source) {
  switch (source.PixelFormat()) {
    case 1:
    case 4:
      return ToIndexed8(source);
    case 8:
    case 24:
      return source;
    default:
      return ToBgr24(source);
  }
}

TBitmap WorkingBitmapOf(const TPicture& picture) {
  // JPEG pictures are refused here. A picture holding neither kind gives an empty 24-bit bitmap,
  // which ends up as an image of width and height 0.
  if (picture.Jpeg() != nullptr) throw Exception("Cannot assign a TJPEGImage to a TBitmap.");
  if (const TBitmap* bitmap = picture.Bitmap()) return NormalisedCopy(*bitmap);
  return TBitmap(0, 0, 24);
}

void AppendIndexedRows(const TBitmap& bitmap, std::string& data) {
  data.reserve(static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    // Copies exactly Width bytes per row, so any padding at the end of a scan line stays out of
    // the stream.
    data.append(reinterpret_cast<const char*>(row), static_cast<size_t>(bitmap.Width()));
  }
}

// Swaps blue and red in place, so the bitmap is left in RGB order and must be a working copy that
// nobody reads as a bitmap afterwards.
void AppendRgbRows(TBitmap& bitmap, std::string& data) {
  data.reserve(3 * static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) std::swap(row[3 * x], row[3 * x + 2]);
    data.append(reinterpret_cast<const char*>(row), 3 * static_cast<size_t>(bitmap.Width()));
  }
}

template <class T>
std::unique_ptr<TPdfImageCreator> Construct() {
  return std::make_unique<T>();
}

}  // namespace

std::unique_ptr<TPdfImage> TPdfImageCreator::BuildImage(const TPicture&) {
  return nullptr;
}

// Writes the palette as a hexadecimal string of red, green, blue triples. The bitmap must be in
// 8-bit form with a palette, which is why BuildImage passes the normalised copy and not the
// source.
std::unique_ptr<TPdfArray> TPdfImageCreator::BuildIndexedColorSpace(const TBitmap& bitmap) const {
  if (bitmap.PixelFormat() != 8) {
    throw EPdfInvalidImageFormat("only 8 bit color image is allowed.");
  }
  const auto& palette = bitmap.Palette();
  if (palette.empty()) throw EPdfInvalidImageFormat("failed to get Palette..");

  static const char kHex[] = "0123456789ABCDEF";
  std::string lookup = "<";
  // Six digits and a space for each entry plus the two angle brackets: 2 + 7 * 256 = 1794
  // characters.
  lookup.reserve(2 + 7 * kLookupEntries);
  const int used = std::min<int>(kLookupEntries, static_cast<int>(palette.size()));
  for (int i = 0; i < kLookupEntries; ++i) {
    // The table always has 256 entries. A 16-colour palette fills the first 16 and the others get
    // a default entry; a longer palette is cut off.
    const TRGBQuad entry = i < used ? palette[static_cast<size_t>(i)] : TRGBQuad{};
    for (uint8_t v : {entry.Red, entry.Green, entry.Blue}) {
      lookup += kHex[v >> 4];
      lookup += kHex[v & 15];
    }
    lookup += ' ';
  }
  lookup += '>';

  auto colorSpace = TPdfArray::Create(nullptr);
  colorSpace->Add(std::make_unique<TPdfName>("Indexed"));
  colorSpace->Add(std::make_unique<TPdfName>("DeviceRGB"));
  // PDF expects the highest valid index here, not the number of entries, hence 255.
  colorSpace->Add(std::make_unique<TPdfNumber>(kLookupEntries - 1));
  colorSpace->Add(std::make_unique<TPdfBinary>(std::move(lookup)));
  return colorSpace;
}

std::unique_ptr<TPdfImage> TPdfBitmapImage::BuildImage(const TPicture& picture) {
  auto image = TPdfImage::Create(nullptr);
  TPdfDictionary& attributes = image->Attributes();
  attributes.Put("Type", std::make_unique<TPdfName>("XObject"));
  attributes.Put("Subtype", std::make_unique<TPdfName>("Image"));

  TBitmap working = WorkingBitmapOf(picture);
  // Normalising leaves only 8 or 24 bits, so the else branch can rely on three bytes per pixel.
  if (working.PixelFormat() == 8) {
    AppendIndexedRows(working, image->Data());
    attributes.Put("ColorSpace", BuildIndexedColorSpace(working));
  } else {
    AppendRgbRows(working, image->Data());
    attributes.Put("ColorSpace", std::make_unique<TPdfName>("DeviceRGB"));
  }
  // Taken from the working bitmap, so the size matches the rows just written even for an empty
  // picture.
  attributes.Put("Width", std::make_unique<TPdfNumber>(working.Width()));
  attributes.Put("Height", std::make_unique<TPdfNumber>(working.Height()));
  // Right for both forms: one 8-bit index per pixel, or three 8-bit colour components.
  attributes.Put("BitsPerComponent", std::make_unique<TPdfNumber>(8));
  return image;
}

TPdfImageCreatorRegistry& TPdfImageCreatorRegistry::Instance() {
  static TPdfImageCreatorRegistry instance;
  return instance;
}

TPdfImageCreatorRegistry::TPdfImageCreatorRegistry() {
  Register("Pdf-Bitmap", Construct<TPdfBitmapImage>);
  Register("Pdf-Jpeg", Construct<TPdfJpegImage>);
}

void TPdfImageCreatorRegistry::Register(const std::string& name,
                                        TPdfImageCreatorClass creatorClass) {
  // Registering a name again replaces its earlier class.
  classes_[name] = creatorClass;
}

void TPdfImageCreatorRegistry::Unregister(const std::string& name) {
  classes_.erase(name);
}

// Makes a fresh creator on each call and returns null for an unknown name, which MakeImageObject
// turns into an exception.
std::unique_ptr<TPdfImageCreator> TPdfImageCreatorRegistry::Create(const std::string& name) const {
  const auto found = classes_.find(name);
  return found == classes_.end() ? nullptr : found->second();
}

std::unique_ptr<TPdfImage> MakeImageObject(const TPicture& picture,
                                           const std::string& creatorName) {
  std::unique_ptr<TPdfImageCreator> creator =
      TPdfImageCreatorRegistry::Instance().Create(creatorName);
  if (!creator) throw Exception("AddImage --InvalidImageClassName:" + creatorName);
  // May be null, because the base class's BuildImage returns null for a creator that does not
  // override it.
  return creator->BuildImage(picture);
}
