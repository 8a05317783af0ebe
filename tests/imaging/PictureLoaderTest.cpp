/*
 * Tests the picture loader from file to bitmap: byte vectors are built or damaged in memory,
 * written to a temporary folder, loaded by path and compared with expected pixels or with a second
 * decoding. Bad input is checked by the text of the exception, which names the file. Further tests
 * cover the extension helper, the QImage conversions and the size read from a header. A global
 * GoogleTest environment holds the Qt application while the tests run.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/Jpeg2000Reader.h"
#include "imaging/JpegCodec.h"
#include "imaging/TiffReader.h"
#include "imaging/qt/PictureLoader.h"
#include "tests/imaging/Jpeg2000TestData.h"
#include "tests/imaging/JpegTestData.h"
#include "tests/imaging/PictureTestData.h"
#include "tests/imaging/TiffTestData.h"
#include "tests/support/TempDir.h"

namespace {

using imagingtest::Rgb;
using imagingtest::TBmpKind;

// Qt's image plugins want an application object.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // QGuiApplication keeps references to argc and argv, so they are static and outlive the
    // object. The name is an array rather than a literal because argv takes pointers to modifiable
    // characters.
    static int argc = 1;
    static char name[] = "imaging_loader_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  // Destroys the application while main is still running, not during static destruction, when Qt's
  // own globals may already be gone.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer, which must not be deleted here.
const auto* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Returns the path as the QString the loader takes, so that a write can be nested straight into a
// load.
QString Write(const testsupport::TempDir& dir, const std::string& name,
              const std::vector<uint8_t>& bytes) {
  testsupport::WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
  return QString::fromStdString((dir / name).string());
}

// EXPECT_EQ does not stop the function, so an empty result needs its own branch: front() on an
// empty vector would be undefined. The caller then gets a default bitmap and the failure is
// already recorded.
TBitmap LoadOne(const QString& path) {
  std::vector<TBitmap> bitmaps = LoadPictureFile(path);
  EXPECT_EQ(bitmaps.size(), 1u);
  return bitmaps.empty() ? TBitmap() : std::move(bitmaps.front());
}

// Calls expected(x, y, tolerance) for the wanted colour. The callback may raise the tolerance,
// which starts again at 0 for each pixel, so a callback that ignores it demands exact colours. A
// failed ASSERT leaves this helper but not the calling test.
template <typename Expected>
void ExpectPixels(const TBitmap& bitmap, int width, int height, Expected expected) {
  ASSERT_EQ(bitmap.PixelFormat(), 24);
  ASSERT_EQ(bitmap.Width(), width);
  ASSERT_EQ(bitmap.Height(), height);
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int tolerance = 0;
      const Rgb want = expected(x, y, tolerance);
      const Rgb got = imagingtest::PixelOf(bitmap, x, y);
      // The count goes up only when the distance exceeds the tolerance, because && skips the
      // increment otherwise. With ten wrong pixels, three are reported one by one and the final
      // check shows the total of 10.
      if (imagingtest::ColourDistance(got, want) > tolerance && ++mismatches <= 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << ToString(got) << ", want "
                      << ToString(want);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PictureFileExtension, LowerCasesFromTheLastDot) {
  // A dot in a folder name must not count, so "dir.d/noextension" gives an empty string. "x.ÄBC"
  // keeps its Ä while B and C change: just the ASCII letters are lowered.
  const std::pair<const char*, const char*> cases[] = {
      {"SCAN.TIF", ".tif"}, {"scan.Tiff", ".tiff"}, {"dir.d/photo.JPG", ".jpg"},
      {"a.b.Gif", ".gif"},  {"noextension", ""},    {"dir.d/noextension", ""},
      {"x.ÄBC", ".Äbc"},
  };
  for (const auto& [path, extension] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(PictureFileExtension(QString::fromUtf8(path)), QString::fromUtf8(extension));
  }
}

// The name becomes part of the test's name, so it must be unique in the table and hold nothing but
// letters, digits and underscores.
struct BmpCase {
  const char* name;
  TBmpKind kind;
};

class LoadBmp : public testing::TestWithParam<BmpCase> {};

TEST_P(LoadBmp, GivesTheRightPixels) {
  testsupport::TempDir dir;
  const QString path = Write(dir, "picture.bmp", imagingtest::MakeBmp(GetParam().kind));
  const TBitmap bitmap = LoadOne(path);
  // Hands the tolerance through to ExpectedBmpPixel, which can allow for the colour depth of the
  // kind under test.
  ExpectPixels(bitmap, 12, 8, [&](int x, int y, int& tolerance) {
    return imagingtest::ExpectedBmpPixel(GetParam().kind, x, y, tolerance);
  });
}

const BmpCase kBmpCases[] = {
    {"Bits1", TBmpKind::Bits1},
    {"Bits4", TBmpKind::Bits4},
    {"Bits8", TBmpKind::Bits8},
    {"Rle4", TBmpKind::Rle4},
    {"Rle8", TBmpKind::Rle8},
    {"Bits16Rgb565", TBmpKind::Bits16Rgb565},
    {"Bits16Rgb555", TBmpKind::Bits16Rgb555},
    {"Bits24", TBmpKind::Bits24},
    {"Bits24TopDown", TBmpKind::Bits24TopDown},
    {"Bits32", TBmpKind::Bits32},
    {"Bits32AlphaOverWhite", TBmpKind::Bits32Alpha},
};

// The lambda replaces GoogleTest's numeric suffixes, so a failure reads
// AllVariants/LoadBmp.GivesTheRightPixels/Rle4 instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(AllVariants, LoadBmp, testing::ValuesIn(kBmpCases),
                         [](const auto& test) { return std::string(test.param.name); });

// LoadOne also checks that the GIF yields exactly one bitmap, so further frames may not turn up as
// pages.
TEST(LoadPictureFile, GifGivesTheFirstFrameWithTransparencyOverWhite) {
  testsupport::TempDir dir;
  const TBitmap bitmap = LoadOne(Write(dir, "anim.gif", imagingtest::MakeGif()));
  ExpectPixels(bitmap, 12, 8,
               [](int x, int y, int&) { return imagingtest::ExpectedGifPixel(x, y); });
}

// A 600 dpi A4 page: more than Qt decodes by default, well within the bitmap's limits.
TEST(LoadPictureFile, LargePageWithinTheBitmapLimitsLoads) {
  testsupport::TempDir dir;
  // 4960 x 7016 is 34,799,360 pixels, or 139,197,440 bytes at four bytes each. That is above 128
  // MiB (134,217,728 bytes), the default allocation limit of Qt's image reader, so the loader has
  // to raise or lift it.
  constexpr int kPageWidth = 4960;
  constexpr int kPageHeight = 7016;
  const TBitmap bitmap =
      LoadOne(Write(dir, "page.gif", imagingtest::MakeGifOnScreen(kPageWidth, kPageHeight)));
  ASSERT_EQ(bitmap.Width(), kPageWidth);
  ASSERT_EQ(bitmap.Height(), kPageHeight);
  // Compares just the small frame in the top left corner pixel by pixel. The three far corners
  // checked below stand for the rest of the screen, which would be slow to walk with a trace per
  // pixel.
  for (int y = 0; y < 2 * imagingtest::kSmallBlock; ++y) {
    for (int x = 0; x < 3 * imagingtest::kSmallBlock; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      EXPECT_EQ(imagingtest::PixelOf(bitmap, x, y), imagingtest::ExpectedGifPixel(x, y));
    }
  }
  const Rgb white{255, 255, 255};
  EXPECT_EQ(imagingtest::PixelOf(bitmap, kPageWidth - 1, 0), white);
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 0, kPageHeight - 1), white);
  EXPECT_EQ(imagingtest::PixelOf(bitmap, kPageWidth - 1, kPageHeight - 1), white);
}

// The expected 48 x 32 size and the pixels both identify the chosen image, so picking a smaller
// one and scaling it up would fail too.
TEST(LoadPictureFile, IconGivesItsLargestImage) {
  testsupport::TempDir dir;
  const TBitmap bitmap = LoadOne(Write(dir, "sizes.ico", imagingtest::MakeIcon()));
  ExpectPixels(bitmap, 48, 32,
               [](int x, int y, int&) { return imagingtest::ExpectedIconPixel(x, y); });
}

// The reference is DecodeJpeg on the same bytes. A CMYK picture makes a detour through another
// reader visible, since readers differ in how they turn inks into RGB.
TEST(LoadPictureFile, JpegGoesThroughLibjpegWhateverTheCase) {
  testsupport::TempDir dir;
  imagingtest::JpegFixture cmyk;
  cmyk.space = imagingtest::TStoredSpace::Cmyk;
  const std::vector<uint8_t> jpeg = imagingtest::MakeJpeg(cmyk);
  for (const char* name : {"photo.JPG", "photo.jpeg", "photo.Jpg"}) {
    SCOPED_TRACE(name);
    const TBitmap bitmap = LoadOne(Write(dir, name, jpeg));
    const TBitmap direct = DecodeJpeg(jpeg.data(), jpeg.size());
    EXPECT_EQ(bitmap.PixelFormat(), 24);
    EXPECT_EQ(bitmap.Pixels(), direct.Pixels());
  }
}

TEST(LoadPictureFile, TiffGivesEveryPageWhateverTheCase) {
  testsupport::TempDir dir;
  imagingtest::TiffFixture first;
  imagingtest::TiffFixture second;
  second.kind = imagingtest::TTiffKind::Grey;
  for (const char* name : {"SCAN.TIF", "scan.Tiff"}) {
    SCOPED_TRACE(name);
    // The middle page is of another kind than its neighbours. The test checks the number of pages,
    // and compares the first with what ReadTiffBitmap gives for the same file.
    imagingtest::WriteTiff((dir / name).string(), {first, second, first});
    const std::vector<TBitmap> pages =
        LoadPictureFile(QString::fromStdString((dir / name).string()));
    // Must be an ASSERT: the lines below index pages[0], which an empty result does not have.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].PixelFormat(), 32);
    EXPECT_EQ(pages[0].Pixels(), ReadTiffBitmap((dir / name).string()).Pixels());
  }
}

// A file that must fail to load. The bytes are written unchanged under the given name, so name and
// content can contradict each other.
struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string reason;  // after `Cannot read picture file "PATH": `; "...": a prefix
};

// ---- Exif orientation --------------------------------------------------------------------

// A JPEG of four 16 x 8 quadrants (red, green / blue, yellow) with an Exif segment whose first
// directory holds the orientation, in Intel or Motorola byte order.
std::vector<uint8_t> QuadrantJpeg(int orientation, bool motorola) {
  TBitmap bitmap(32, 16, 24);
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Row half times two plus column half picks the quadrant: pixel (20, 10) gives 1 * 2 + 1 =
      // 3, yellow.
      const Rgb c = colours[(y / 8) * 2 + x / 16];
      // A 24-bit scan line holds three bytes per pixel in the order blue, green, red.
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  std::vector<uint8_t> jpeg = EncodeJpeg(bitmap, 95).Data;
  // Orientation 0 stands for a file with no Exif segment at all.
  if (orientation == 0) return jpeg;
  // Splits a number into bytes, highest first for Motorola and lowest first for Intel. The tag
  // 0x0112 in two bytes becomes 01 12 or 12 01.
  const auto word = [motorola](uint32_t v, int bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i) {
      out.push_back(static_cast<uint8_t>(v >> (8 * (motorola ? bytes - 1 - i : i))));
    }
    return out;
  };
  std::vector<uint8_t> tiff = {static_cast<uint8_t>(motorola ? 'M' : 'I'),
                               static_cast<uint8_t>(motorola ? 'M' : 'I')};
  // After the two order letters come the number 42 and the directory's offset, 8. The directory
  // has one entry: tag 0x0112 (orientation), type 3 (16-bit), count 1 and the value. The value
  // sits in the first two bytes of a four-byte field in both byte orders, so two zero bytes follow
  // it. The last word, 0, says there is no further directory. Together with the letters this makes
  // 26 bytes.
  for (const auto& part : {word(42, 2), word(8, 4), word(1, 2), word(0x0112, 2), word(3, 2),
                           word(1, 4), word(static_cast<uint32_t>(orientation), 2), word(0, 2),
                           word(0, 4)}) {
    tiff.insert(tiff.end(), part.begin(), part.end());
  }
  // APP1 marker, two bytes reserved for the length, then the Exif identifier with its two zero
  // bytes.
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // The length counts itself but not the marker: 10 + 26 bytes make a segment of 36, so 34 is
  // stored as 00 22. JPEG lengths are big-endian whatever order the Exif data uses.
  segment[2] = static_cast<uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<uint8_t>(segment.size() - 2);
  // Goes in right behind the two-byte start-of-image marker, which must stay first in the file.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(LoadPictureFile, JpegIsTurnedAsItsExifOrientationSays) {
  testsupport::TempDir dir;
  const Rgb r{255, 0, 0}, g{0, 255, 0}, b{0, 0, 255}, y{255, 255, 0};
  struct Case {
    int orientation;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
  };
  // Corners are listed as top left, top right, bottom left, bottom right after turning.
  // Orientation 6 is a quarter turn clockwise: blue moves from bottom left to top left and red
  // from top left to top right, giving b, r, y, g. Values 0 (no segment), 1 and the undefined 9
  // leave the picture as stored.
  const Case cases[] = {
      {0, r, g, b, y}, {1, r, g, b, y}, {2, g, r, y, b}, {3, y, b, g, r}, {4, b, y, r, g},
      {5, r, b, g, y}, {6, b, r, y, g}, {7, y, g, b, r}, {8, g, y, r, b}, {9, r, g, b, y},
  };
  for (const bool motorola : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (motorola ? " MM" : " II"));
      const TBitmap bitmap = LoadOne(Write(dir, "photo.jpg", QuadrantJpeg(c.orientation, motorola)));
      // Orientations 5 to 8 swap the axes, so 32 x 16 becomes 16 x 32.
      const bool turned = c.orientation >= 5 && c.orientation <= 8;
      ASSERT_EQ(bitmap.Width(), turned ? 16 : 32);
      ASSERT_EQ(bitmap.Height(), turned ? 32 : 16);
      const int w = bitmap.Width(), h = bitmap.Height();
      // Samples the middle of each quadrant, such as (8, 4) in a 32 x 16 picture, away from the
      // edges where lossy coding mixes neighbouring colours. The distance of 8 allowed below
      // covers the remaining loss.
      const std::pair<Rgb, Rgb> corners[] = {
          {imagingtest::PixelOf(bitmap, w / 4, h / 4), c.topLeft},
          {imagingtest::PixelOf(bitmap, 3 * w / 4, h / 4), c.topRight},
          {imagingtest::PixelOf(bitmap, w / 4, 3 * h / 4), c.bottomLeft},
          {imagingtest::PixelOf(bitmap, 3 * w / 4, 3 * h / 4), c.bottomRight},
      };
      for (const auto& [got, want] : corners) {
        EXPECT_LE(imagingtest::ColourDistance(got, want), 8) << ToString(got) << " " << ToString(want);
      }
    }
  }
}

// ---- Further formats through Qt's readers --------------------------------------------------

// The pattern with block 4 half transparent, saved by Qt in `format`.
QImage PatternImage() {
  // ARGB32 is not premultiplied, so the half transparent block keeps its full colour values next
  // to the alpha of 128.
  QImage image(12, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      const Rgb c = imagingtest::PatternColour(x, y, imagingtest::kSmallBlock);
      const bool half = imagingtest::BlockOf(x, y, imagingtest::kSmallBlock) == 4;
      image.setPixel(x, y, qRgba(c.r, c.g, c.b, half ? 128 : 255));
    }
  }
  return image;
}

TEST(LoadPictureFile, PngWebpAndPortableAnymapsRead) {
  testsupport::TempDir dir;
  const QImage pattern = PatternImage();
  const TBitmap expected = BitmapFromQImage(pattern);  // half transparency over white
  struct Case {
    const char* name;
    const char* format;
    QImage image;
    bool lossless;
  };
  // Lossless rows are also compared with the pattern blended over white. The others cannot be:
  // WebP is saved lossy here, and the anymap images lose their alpha, and for pgm and pbm their
  // colour, when converted before saving.
  const Case cases[] = {
      {"pattern.png", "png", pattern, true},
      {"pattern.PNG", "png", pattern, true},
      {"pattern.webp", "webp", pattern, false},
      {"pattern.ppm", "ppm", pattern.convertToFormat(QImage::Format_RGB32), false},
      {"pattern.pnm", "ppm", pattern.convertToFormat(QImage::Format_RGB32), false},
      {"pattern.pgm", "pgm", pattern.convertToFormat(QImage::Format_Grayscale8), false},
      {"pattern.pbm", "pbm", pattern.convertToFormat(QImage::Format_Mono), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString((dir / c.name).string());
    // The format is passed explicitly, so Qt does not derive it from the file name; pattern.pnm is
    // written by the ppm writer. A missing image plugin stops the test here with its format named.
    ASSERT_TRUE(c.image.save(path, c.format, 100)) << "Qt cannot write " << c.format;
    const TBitmap bitmap = LoadOne(path);
    ASSERT_EQ(bitmap.Width(), 12);
    ASSERT_EQ(bitmap.Height(), 8);
    // What Qt reads back of its own file, over white, is what the import gives.
    const TBitmap reread = BitmapFromQImage(QImage(path, c.format));
    // Works for lossy formats as well, because both sides decode the same file and share its
    // losses.
    EXPECT_EQ(bitmap.Pixels(), reread.Pixels());
    if (c.lossless) {
      EXPECT_EQ(bitmap.Pixels(), expected.Pixels());
    }
  }
}

// ---- BMP info headers of every size ------------------------------------------------------

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Two rows of four, top row first, so pixel (x, y) is entry y * 4 + x. The colours are distinct,
// which makes swapped rows or channels show up.
constexpr Rgb kBmpColours[] = {{200, 10, 30}, {20, 180, 40}, {30, 60, 220}, {250, 250, 5},
                               {0, 0, 0},     {255, 255, 255}, {90, 140, 160}, {128, 0, 128}};

// A 4 x 2 picture, bottom-up, with an info header of `headerSize` bytes: 24-bit for the
// 12-byte core header, else 32-bit with bit-field masks in an order of its own (blue in the
// top byte), which only a reader that takes the masks shows in the right colours. The
// 40-byte header keeps its masks behind it, the larger ones inside it.
std::vector<uint8_t> BmpWithHeader(uint32_t headerSize) {
  const bool core = headerSize == 12;
  // In the order red, green, blue, alpha. Red takes bits 8 to 15, green 16 to 23 and blue 24 to
  // 31; the alpha mask is 0, so the picture has no transparency.
  const uint32_t masks[4] = {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0u};
  std::vector<uint8_t> info;
  PutLe(info, headerSize, 4);
  if (core) {
    // The core header stores width and height in 16 bits each, the later headers in 32. Size,
    // width, height, planes and depth add up to its 12 bytes.
    PutLe(info, 4, 2);
    PutLe(info, 2, 2);
    PutLe(info, 1, 2);
    PutLe(info, 24, 2);
  } else {
    PutLe(info, 4, 4);
    PutLe(info, 2, 4);
    PutLe(info, 1, 2);
    PutLe(info, 32, 2);
    PutLe(info, 3, 4);  // BI_BITFIELDS
    // Image size, two resolutions and two colour counts, left at 0. They bring the header from 20
    // to 40 bytes, where masks begin in the larger headers.
    for (int i = 0; i < 5; ++i) PutLe(info, 0, 4);
    // 40 + 3 * 4 = 52 bytes have room for the colour masks and 40 + 4 * 4 = 56 for the alpha mask
    // too. The 40-byte header has room for none.
    const int inside = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : 0;
    for (int i = 0; i < inside; ++i) PutLe(info, masks[i], 4);
    // These 12 bytes lie outside the size the header declares, so info grows to 52 while the size
    // field still says 40. The padding loop below counts them in, and otherwise fills a header
    // such as the 108-byte one from 56 bytes up with zeros.
    if (headerSize == 40) {
      for (int i = 0; i < 3; ++i) PutLe(info, masks[i], 4);
    }
    while (info.size() < headerSize + (headerSize == 40 ? 12 : 0)) info.push_back(0);
  }
  std::vector<uint8_t> pixels;
  for (int row = 1; row >= 0; --row) {  // bottom row first
    for (int x = 0; x < 4; ++x) {
      const Rgb c = kBmpColours[row * 4 + x];
      // BMP rows are padded to a multiple of four bytes. Four pixels take 12 bytes at 24 bits and
      // 16 at 32 bits, so no padding is needed.
      if (core) {
        pixels.insert(pixels.end(), {c.b, c.g, c.r});
      } else {
        // The shifts match the masks: {200, 10, 30} is written as the bytes 0, 200, 10, 30. A
        // reader assuming the usual order would take 0 for blue, 200 for green and 10 for red.
        PutLe(pixels, uint32_t{c.r} << 8 | uint32_t{c.g} << 16 | uint32_t{c.b} << 24, 4);
      }
    }
  }
  std::vector<uint8_t> bmp = {'B', 'M'};
  // The pixels start behind the 14-byte file header and the info block, including masks kept
  // behind the header: at 26 for the core header and at 66 for the 40-byte one.
  const uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  PutLe(bmp, offset + static_cast<uint32_t>(pixels.size()), 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, offset, 4);
  bmp.insert(bmp.end(), info.begin(), info.end());
  bmp.insert(bmp.end(), pixels.begin(), pixels.end());
  return bmp;
}

TEST(LoadPictureFile, BmpOfEveryHeaderSizeReadsWithItsMasks) {
  testsupport::TempDir dir;
  // The colours must match exactly, as eight bits per channel lose nothing.
  for (const uint32_t size : {12u, 40u, 52u, 56u, 108u, 124u}) {
    SCOPED_TRACE("header of " + std::to_string(size) + " bytes");
    const TBitmap bitmap =
        LoadOne(Write(dir, "header" + std::to_string(size) + ".bmp", BmpWithHeader(size)));
    ExpectPixels(bitmap, 4, 2, [](int x, int y, int&) { return kBmpColours[y * 4 + x]; });
  }
}

// ---- GIF picture data, which Qt's reader does not check ----------------------------------

// Offset of the first frame's image descriptor.
size_t FirstFrameOf(const std::vector<uint8_t>& gif) {
  // Starts behind the 13 bytes of signature and screen descriptor and a global table of eight
  // colours, at offset 37, so colour bytes are not mistaken for a block. The control extension
  // takes 8 bytes, and the image descriptor is expected right behind it. Returns 0 if no extension
  // is found.
  for (size_t i = 13 + 3 * 8; i + 1 < gif.size(); ++i) {
    if (gif[i] == 0x21 && gif[i + 1] == 0xF9) return i + 8;  // after the control extension
  }
  return 0;
}

// Where the first frame's one sub-block of LZW data starts, and its length.
size_t FrameData(const std::vector<uint8_t>& gif, size_t& length) {
  // The descriptor takes 10 bytes and the minimum code size one, provided the frame has no colour
  // table of its own. The byte found there is the sub-block's length, and the data starts one
  // further on.
  const size_t block = FirstFrameOf(gif) + 10 + 1;  // descriptor, minimum code size
  length = gif[block];
  return block + 1;
}

// Keeps the given share of the compressed data and drops the rest of the file, including the
// block's end and the trailer. The length byte still promises the full amount. The vector is taken
// by value, so the caller's GIF stays whole for the next case.
std::vector<uint8_t> GifCutAt(std::vector<uint8_t> gif, int percent) {
  size_t length = 0;
  const size_t data = FrameData(gif, length);
  gif.resize(data + length * static_cast<size_t>(percent) / 100);
  return gif;
}

std::vector<uint8_t> Interlaced(std::vector<uint8_t> gif) {
  // Byte 9 of the descriptor holds the flags, and 0x40 marks the rows as interlaced. The data is
  // not reordered, so the rows end up in other places; the result suits tests that do not compare
  // pixels.
  gif[FirstFrameOf(gif) + 9] |= 0x40;
  return gif;
}

// The data's sub-block is shortened and properly ended: a well-formed file with rows missing.
std::vector<uint8_t> GifShortenedBlock(std::vector<uint8_t> gif) {
  size_t length = 0;
  const size_t data = FrameData(gif, length);
  const size_t kept = length / 2;
  // The byte before the data is its length. It must match what is left after the erase, so that
  // the zero ending the block list is found in its place.
  gif[data - 1] = static_cast<uint8_t>(kept);
  gif.erase(gif.begin() + static_cast<std::ptrdiff_t>(data + kept),
            gif.begin() + static_cast<std::ptrdiff_t>(data + length));
  return gif;
}

// Codes of 15 where the table holds at most 12 entries.
std::vector<uint8_t> GifBadCode(std::vector<uint8_t> gif) {
  size_t length = 0;
  const size_t data = FrameData(gif, length);
  // Overwrites one byte in the middle and changes no length, so the block structure stays intact
  // and the fault lies in the codes alone. With four-bit codes, 0xFF is two codes of 15.
  gif[data + length / 2] = 0xFF;
  return gif;
}

// A colour table of two entries where the picture uses eight.
std::vector<uint8_t> GifSmallColourTable(std::vector<uint8_t> gif) {
  gif[10] = 0xF0;  // global table of 2 colours; the other six entries' bytes become blocks
  // Removes the last six entries, offsets 19 to 36, so the first block directly follows the two
  // remaining colours. FirstFrameOf assumes eight entries and therefore does not fit the result.
  gif.erase(gif.begin() + 13 + 2 * 3, gif.begin() + 13 + 8 * 3);
  return gif;
}

// The complete message is compared, with a reason chosen by file name. Files cut off and the
// well-formed one with too little data must both be reported as cut short, in plain and in
// interlaced order.
TEST(LoadPictureFile, DamagedOrCutGifDataIsAnError) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> gif = imagingtest::MakeGif();
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"half.gif", GifCutAt(gif, 50)},
      {"most.gif", GifCutAt(gif, 90)},
      {"half-interlaced.gif", GifCutAt(Interlaced(gif), 50)},
      {"most-interlaced.gif", GifCutAt(Interlaced(gif), 90)},
      {"shortened.gif", GifShortenedBlock(gif)},
      {"bad-code.gif", GifBadCode(gif)},
      {"colours.gif", GifSmallColourTable(gif)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const QString path = Write(dir, name, bytes);
    try {
      LoadPictureFile(path);
      // Non-fatal, so the remaining cases still run when one file loads unexpectedly.
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      const std::string reason = std::string(name) == "bad-code.gif" ? "damaged (invalid code)"
                                 : std::string(name) == "colours.gif"
                                     ? "damaged (colour outside the colour table)"
                                     : "cut short";
      const std::string expected = "Cannot read picture file \"" + path.toStdString() +
                                   "\": the GIF picture data is " + reason;
      EXPECT_EQ(e.Message(), expected);
    }
  }
  // The whole file, interlaced or not, still reads.
  for (const auto& whole : {gif, Interlaced(gif)}) {
    EXPECT_EQ(LoadPictureFile(Write(dir, "whole.gif", whole)).size(), 1u);
  }
}

// What the first frame does not cover of the logical screen is transparent: white, whether the
// frame has a transparent colour (Qt's reader then makes it transparent) or not (black there).
TEST(LoadPictureFile, GifScreenOutsideTheFirstFrameIsWhite) {
  testsupport::TempDir dir;
  for (const bool transparentColour : {true, false}) {
    SCOPED_TRACE(transparentColour ? "with a transparent colour" : "opaque");
    // A 12 x 8 frame on a 20 x 12 screen, moved to (5, 3), covers x 5 to 16 and y 3 to 10. That
    // leaves uncovered screen on all four sides.
    std::vector<uint8_t> gif = imagingtest::MakeGifOnScreen(20, 12);
    const size_t frame = FirstFrameOf(gif);
    // Left and top are 16-bit little-endian fields at offsets 1 and 3 of the descriptor. Setting
    // the low byte is enough for values this small, given that the high bytes are 0.
    gif[frame + 1] = 5;  // left
    gif[frame + 3] = 3;  // top
    // The control extension starts 8 bytes before the descriptor and has its flags at offset 3.
    // Zero clears the bit that declares a transparent colour.
    if (!transparentColour) gif[frame - 8 + 3] = 0;  // the control extension's flags
    const TBitmap bitmap = LoadOne(Write(dir, "offset.gif", gif));
    ExpectPixels(bitmap, 20, 12, [&](int x, int y, int&) {
      if (x < 5 || x >= 5 + 12 || y < 3 || y >= 3 + 8) return Rgb{255, 255, 255};
      // Block 4 is the frame's transparent part. Without a transparent colour it must show as
      // black, which proves that white is filled in outside the frame and not wherever a pixel is
      // black.
      const bool hole = imagingtest::BlockOf(x - 5, y - 3, imagingtest::kSmallBlock) == 4;
      return hole && !transparentColour ? Rgb{0, 0, 0} : imagingtest::ExpectedGifPixel(x - 5, y - 3);
    });
  }
}

// Takes the length from the view. A bare literal converts to a view that ends at its first zero
// byte, so content with zeros has to come with an explicit length.
std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The same bytes are loaded under a fitting name and under a misleading one, and both must give
// the same number of bitmaps and an identical first one. One row has no extension at all.
TEST(LoadPictureFile, ReadsByContentWhenTheNameSaysAnotherFormat) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> jpeg = EncodeJpeg(imagingtest::PatternBitmap(), 80).Data;
  const std::vector<uint8_t> bmp = imagingtest::MakeBmp(TBmpKind::Bits24);
  const std::vector<uint8_t> gif = imagingtest::MakeGif();
  const std::vector<uint8_t> icon = imagingtest::MakeIcon();
  const std::string tiffPath = (dir / "source.tif").string();
  imagingtest::WriteTiff(tiffPath, {imagingtest::TiffFixture{}});
  const std::string tiffText = testsupport::ReadFile(tiffPath);
  const std::vector<uint8_t> tiff(tiffText.begin(), tiffText.end());
  const QImage pattern = PatternImage();
  QByteArray pngBytes, pgmBytes;
  {
    // The inner scope destroys both buffers before their byte arrays are copied, so nothing is
    // still open for writing on them.
    QBuffer png(&pngBytes), pgm(&pgmBytes);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly) && pattern.save(&png, "png"));
    ASSERT_TRUE(pgm.open(QIODevice::WriteOnly) &&
                pattern.convertToFormat(QImage::Format_Grayscale8).save(&pgm, "pgm"));
  }
  const std::vector<uint8_t> png(pngBytes.begin(), pngBytes.end());
  const std::vector<uint8_t> pgm(pgmBytes.begin(), pgmBytes.end());
  const std::vector<uint8_t> jp2 = imagingtest::MakeJpeg2000({});
  imagingtest::Jpeg2000Fixture bare;
  bare.codestream = true;
  const std::vector<uint8_t> j2k = imagingtest::MakeJpeg2000(bare);
  struct Case {
    const char* name;
    const char* rightName;
    // A reference, so the vectors declared above must outlive the table.
    const std::vector<uint8_t>& bytes;
  };
  const Case cases[] = {
      {"photo.png", "photo.jpg", jpeg},     {"jpeg.bmp", "jpeg.jpg", jpeg},
      {"jpeg.tiff", "jpeg.jpg", jpeg},      {"animation.bmp", "animation.gif", gif},
      {"scan.jpg", "scan.tif", tiff},       {"scan.PNG", "scan.tif", tiff},
      {"bitmap.gif", "bitmap.bmp", bmp},    {"bitmap.jpg", "bitmap.bmp", bmp},
      {"bitmap.ico", "bitmap.bmp", bmp},    {"bitmap.png", "bitmap.bmp", bmp},
      {"bitmap.ppm", "bitmap.bmp", bmp},    {"bitmap.psd", "bitmap.bmp", bmp},
      {"bitmap.emf", "bitmap.bmp", bmp},    {"bitmap.heic", "bitmap.bmp", bmp},
      {"bitmap", "bitmap.bmp", bmp},        {"icon.png", "icon.ico", icon},
      {"pattern.jpg", "pattern.png", png},  {"pattern.tif", "pattern.png", png},
      {"grey.ppm", "grey.pgm", pgm},        {"grey.webp", "grey.pgm", pgm},
      {"photo.jpg", "photo.jp2", jp2},      {"stream.jp2", "stream.j2k", j2k},
      {"pattern.jp2", "pattern.png", png},  {"bitmap.j2k", "bitmap.bmp", bmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TBitmap> want = LoadPictureFile(Write(dir, c.rightName, c.bytes));
    const std::vector<TBitmap> got = LoadPictureFile(Write(dir, c.name, c.bytes));
    // The sizes are compared first, and an empty result is ruled out before got[0] and want[0] are
    // read.
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].PixelFormat(), want[0].PixelFormat());
    EXPECT_EQ(got[0].Width(), want[0].Width());
    EXPECT_EQ(got[0].Height(), want[0].Height());
    EXPECT_EQ(got[0].Pixels(), want[0].Pixels());
  }
}

// Covers the boxed file, an upper-case name and a bare codestream. The expected pixels come from
// DecodeJpeg2000 on the same bytes, so this checks the route to the decoder and not the decoder's
// colours.
TEST(LoadPictureFile, Jpeg2000FilesAndCodestreamsRead) {
  testsupport::TempDir dir;
  imagingtest::Jpeg2000Fixture rgba;
  rgba.components = 4;
  imagingtest::Jpeg2000Fixture bare;
  bare.codestream = true;
  const std::pair<const char*, imagingtest::Jpeg2000Fixture> cases[] = {
      {"picture.jp2", rgba}, {"PICTURE.JP2", {}}, {"stream.j2k", bare}};
  for (const auto& [name, fixture] : cases) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = imagingtest::MakeJpeg2000(fixture);
    const TBitmap bitmap = LoadOne(Write(dir, name, bytes));
    const TBitmap decoded = DecodeJpeg2000(bytes.data(), bytes.size());
    ASSERT_EQ(bitmap.Width(), fixture.width);
    ASSERT_EQ(bitmap.Height(), fixture.height);
    EXPECT_EQ(bitmap.Pixels(), decoded.Pixels());
  }
}

// A folder gets the same message whether its name has a Qt extension, a TIFF extension or none, so
// the check has to come before a reader is chosen.
TEST(LoadPictureFile, AFolderIsNamedAsOne) {
  testsupport::TempDir dir;
  for (const char* name : {"folder.png", "folder.tif", "folder"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directory(dir / name);
    const QString path = QString::fromStdString((dir / name).string());
    try {
      LoadPictureFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot read picture file \"" + path.toStdString() +
                                 "\": it is a folder, not a picture");
    }
  }
}

TEST(LoadPictureFile, BadInputFailsWithAMessageNamingTheFile) {
  testsupport::TempDir dir;
  std::vector<uint8_t> truncatedGif = imagingtest::MakeGif();
  // The header and its table of eight colours take 37 bytes, so 40 leave three bytes of what
  // follows and no frame. The expected message is thus the general one for an invalid GIF, not the
  // one for picture data cut short.
  truncatedGif.resize(40);
  // Matches no format the loader knows by content, so the extension decides which message appears.
  // Its first two bytes are the ones quoted in the JPEG row.
  const std::vector<uint8_t> unknown = {0x00, 0xFF, 0x10, 0x80, 0x00, 0x01, 0x02, 0x03};
  imagingtest::Jpeg2000Fixture bare;
  bare.codestream = true;
  std::vector<uint8_t> cutJ2k = imagingtest::MakeJpeg2000(bare);
  cutJ2k.resize(60);
  // The first bytes of an enhanced metafile, a placeable metafile and an HEIC photo.
  const std::vector<uint8_t> emf = {0x01, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10, 0};
  // The explicit length of 24 keeps the zero bytes, and it equals the box size 0x18 at the start.
  // The literal is split after \x18 because the f of ftyp is a hex digit and would be read as part
  // of the escape.
  const std::vector<uint8_t> heic = Bytes(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
  // Content that is recognised outweighs the name, as for a PDF called report.png. The HEIC bytes
  // show both sides: photo.HEIF is reported as HEIF after its extension, and camera.jpg as HEIC
  // after its content. The two pictures 30001 pixels wide are refused for their size, although
  // their headers can be read.
  const BadCase cases[] = {
      {"empty.bmp", {}, "the file is empty"},
      {"empty.gif", {}, "the file is empty"},
      {"empty.jpg", {}, "the file is empty"},
      {"empty.ico", {}, "the file is empty"},
      {"unknown.bmp", unknown, "the file holds no valid BMP picture ("},
      {"unknown.gif", unknown, "the file holds no valid GIF picture ("},
      {"unknown.jpg", unknown, "Not a JPEG file: starts with 0x00 0xff"},
      {"unknown.ico", unknown, "the file holds no valid ICO picture ("},
      {"unknown.jp2", unknown, "not a JPEG 2000 file"},
      {"cut.j2k", cutJ2k, "damaged JPEG 2000 data: "},
      // Qt's reader itself refuses BMP headers of more than 16384 x 16384 pixels.
      {"hostile.bmp", imagingtest::BmpHeaderOnly(100000, 100000),
       "the file holds no valid BMP picture ("},
      {"wide.bmp", imagingtest::BmpHeaderOnly(30001, 1),
       "the picture is too large (30001 x 1 pixels)"},
      {"widescreen.gif", imagingtest::MakeGifOnScreen(30001, 8),
       "the picture is too large (30001 x 8 pixels)"},
      {"zero.bmp", imagingtest::BmpHeaderOnly(0, 8), "the file holds no valid BMP picture ("},
      {"truncated.gif", truncatedGif, "the file holds no valid GIF picture ("},
      {"drawing.emf", emf, "Windows metafiles are not supported"},
      {"drawing.WMF", wmf, "Windows metafiles are not supported"},
      {"picture.psd", unknown, "unknown picture file extension \".psd\""},
      {"picture.png", unknown, "the file holds no valid PNG picture ("},
      {"bitmap.ppm", unknown, "the file holds no valid PPM picture ("},
      {"photo.heic", heic, "HEIC pictures are not supported"},
      {"photo.HEIF", heic, "HEIF pictures are not supported"},
      {"camera.jpg", heic, "HEIC pictures are not supported"},
      {"picture", unknown, "the file name has no extension"},
      // Known to be something else, whatever the name says.
      {"report.png", Bytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"),
       "it is a PDF document, not a picture"},
      {"report.tif", Bytes("%PDF-1.7\n"), "it is a PDF document, not a picture"},
      {"pages.jpg", Bytes("PK\x03\x04\x14\0\0\0\x08\0"), "it is a ZIP archive, not a picture"},
      {"notes.gif", Bytes("Gr\xC3\xBC\xC3\x9F" "e\r\nline two\tand more\n"),
       "it is plain text, not a picture"},
      {"notes", Bytes("just words"), "it is plain text, not a picture"},
      {"print.bmp", Bytes("%!PS-Adobe-3.0\n"), "it is a PostScript document, not a picture"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(dir, c.name, c.bytes);
    const std::string prefix = "Cannot read picture file \"" + path.toStdString() + "\": ";
    try {
      LoadPictureFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      // Has to be fatal: with a shorter message, the substr below would throw std::out_of_range.
      ASSERT_TRUE(e.Message().starts_with(prefix)) << e.Message();
      const std::string reason = e.Message().substr(prefix.size());
      // An expected reason ending in ": " must be followed by some detail, and one ending in "("
      // by text that closes with ")". That detail comes from the reader and is left open here.
      // Other reasons must match in full.
      if (c.reason.ends_with(": ")) {
        EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        EXPECT_GT(reason.size(), c.reason.size()) << reason;
      } else if (c.reason.ends_with("(")) {
        EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        EXPECT_TRUE(reason.ends_with(")")) << reason;
      } else {
        EXPECT_EQ(reason, c.reason);
      }
    }
  }
}

// A file that cannot be opened has its own wording, with the system's reason at the end, instead
// of the "Cannot read picture file" prefix.
TEST(LoadPictureFile, MissingFileCannotBeOpened) {
  testsupport::TempDir dir;
  const QString path = QString::fromStdString((dir / "missing.gif").string());
  try {
    LoadPictureFile(path);
    FAIL() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Cannot open file \"" + path.toStdString() + "\". No such file or directory");
  }
}

TEST(LoadPictureFile, TiffMessagesPassThrough) {
  testsupport::TempDir dir;
  // Three bytes that match no known format, so the .tif extension sends them to the TIFF reader.
  // Its message must arrive as it is, without the loader's prefix.
  const QString path = Write(dir, "broken.tif", {0x00, 0x01, 0x02});
  try {
    LoadPictureFile(path);
    FAIL() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to open file '" + path.toStdString() + "'");
  }
}

TEST(QImageBridges, RoundTripAndAlphaOverWhite) {
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(200, 100, 50, 255));
  image.setPixel(1, 0, qRgba(0, 0, 0, 0));
  // Alpha 51 is 51 / 255 = 0.2. Over white, red and green become 0.8 * 255 = 204, while blue stays
  // 0.2 * 255 + 204 = 255.
  image.setPixel(2, 0, qRgba(0, 0, 255, 51));
  const TBitmap bitmap = BitmapFromQImage(image);
  ASSERT_EQ(bitmap.PixelFormat(), 24);
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 0, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 2, 0), (Rgb{204, 204, 255}));

  const QImage back = QImageFromBitmap(bitmap);
  // The way back gives an opaque format: the blended colours return, the original alpha does not.
  EXPECT_EQ(back.format(), QImage::Format_RGB32);
  EXPECT_EQ(back.pixel(0, 0), qRgb(200, 100, 50));
  EXPECT_EQ(back.pixel(2, 0), qRgb(204, 204, 255));

  TBitmap palette(2, 1, 8);
  palette.Palette() = {{1, 2, 3}, {250, 251, 252}};
  // Sets just the second pixel. The first keeps its initial index, which the check below expects
  // to be 0, the entry {1, 2, 3}.
  palette.ScanLine(0)[1] = 1;
  const QImage fromPalette = QImageFromBitmap(palette);
  EXPECT_EQ(fromPalette.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(fromPalette.pixel(1, 0), qRgb(250, 251, 252));

  // A null image must give an empty bitmap and not an exception.
  EXPECT_TRUE(BitmapFromQImage(QImage()).Empty());
}

// The size a header claims, without decoding: what the batch tool's memory budget is
// measured by. Tiny files may claim large pictures.
TEST(PictureFileDimensions, ReadFromTheHeaderByTheLoadersReader) {
  testsupport::TempDir dir;
  // A real 16 x 8 JPEG whose frame header is overwritten below to claim 20000 x 17800. The
  // compressed data cannot fill that, so the size has to come from the header.
  std::vector<uint8_t> claimingJpeg = imagingtest::MakePlainJpeg(TBitmap(16, 8, 24), 80);
  const size_t sof = imagingtest::FindMarker(claimingJpeg, 0xC0);
  ASSERT_NE(sof, std::string::npos);
  // SOF0: length (2), precision (1), then height and width, big-endian.
  const auto put16 = [&](size_t at, int value) {
    claimingJpeg[at] = static_cast<uint8_t>(value >> 8);
    claimingJpeg[at + 1] = static_cast<uint8_t>(value & 0xFF);
  };
  // Marker, length and precision take five bytes, so the height is at offset 5 and the width at 7.
  // 17800 is 0x4588 and is stored as 45 88.
  put16(sof + 5, 17800);
  put16(sof + 7, 20000);
  // Pages are three blocks wide and two high: 12 x 8, 60 x 40 and 24 x 16. The largest is in the
  // middle, so taking the first or the last page would fail.
  imagingtest::WriteTiff((dir / "pages.tif").string(), {{.block = 4}, {.block = 20}, {.block = 8}});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: pages.tif as written above
    // No value means that no size could be read. wide.bmp does have one, although LoadPictureFile
    // refuses a picture of that size: this function reports what the header says.
    std::optional<QSize> size;
  } cases[] = {
      {"screen.gif", imagingtest::MakeGifOnScreen(15934, 15934), QSize(15934, 15934)},
      {"frame.gif", imagingtest::MakeGif(), QSize(12, 8)},
      {"claims.jpg", claimingJpeg, QSize(20000, 17800)},
      {"claims.png", claimingJpeg, QSize(20000, 17800)},  // read by its content
      {"pages.tif", {}, QSize(60, 40)},                   // the largest page
      {"hostile.bmp", imagingtest::BmpHeaderOnly(100000, 100000), std::nullopt},
      {"wide.bmp", imagingtest::BmpHeaderOnly(30001, 1), QSize(30001, 1)},
      {"notes.jpg", {'t', 'e', 'x', 't'}, std::nullopt},
      {"missing.gif", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows without bytes are not written. For pages.tif the file already exists; missing.gif stays
    // absent and must give no value rather than an exception.
    if (!c.bytes.empty()) Write(dir, c.name, c.bytes);
    const QString path = QString::fromStdString((dir / c.name).string());
    EXPECT_EQ(PictureFileDimensions(path), c.size);
  }
}

}  // namespace
