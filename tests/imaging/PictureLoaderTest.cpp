#include <gtest/gtest.h>

#include <QGuiApplication>
#include <string>
#include <vector>

#include "imaging/JpegCodec.h"
#include "imaging/TiffReader.h"
#include "imaging/qt/PictureLoader.h"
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
    static int argc = 1;
    static char name[] = "imaging_loader_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};

const auto* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

QString Write(const testsupport::TempDir& dir, const std::string& name,
              const std::vector<uint8_t>& bytes) {
  testsupport::WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
  return QString::fromStdString((dir / name).string());
}

TBitmap LoadOne(const QString& path) {
  std::vector<TBitmap> bitmaps = LoadPictureFile(path);
  EXPECT_EQ(bitmaps.size(), 1u);
  return bitmaps.empty() ? TBitmap() : std::move(bitmaps.front());
}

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
      if (imagingtest::ColourDistance(got, want) > tolerance && ++mismatches <= 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << ToString(got) << ", want "
                      << ToString(want);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PictureFileExtension, LowerCasesFromTheLastDot) {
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

struct BmpCase {
  const char* name;
  TBmpKind kind;
};

class LoadBmp : public testing::TestWithParam<BmpCase> {};

TEST_P(LoadBmp, GivesTheRightPixels) {
  testsupport::TempDir dir;
  const QString path = Write(dir, "picture.bmp", imagingtest::MakeBmp(GetParam().kind));
  const TBitmap bitmap = LoadOne(path);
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

INSTANTIATE_TEST_SUITE_P(AllVariants, LoadBmp, testing::ValuesIn(kBmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadPictureFile, GifGivesTheFirstFrameWithTransparencyOverWhite) {
  testsupport::TempDir dir;
  const TBitmap bitmap = LoadOne(Write(dir, "anim.gif", imagingtest::MakeGif()));
  ExpectPixels(bitmap, 12, 8,
               [](int x, int y, int&) { return imagingtest::ExpectedGifPixel(x, y); });
}

// A 600 dpi A4 page: more than Qt decodes by default, well within the bitmap's limits.
TEST(LoadPictureFile, LargePageWithinTheBitmapLimitsLoads) {
  testsupport::TempDir dir;
  constexpr int kPageWidth = 4960;
  constexpr int kPageHeight = 7016;
  const TBitmap bitmap =
      LoadOne(Write(dir, "page.gif", imagingtest::MakeGifOnScreen(kPageWidth, kPageHeight)));
  ASSERT_EQ(bitmap.Width(), kPageWidth);
  ASSERT_EQ(bitmap.Height(), kPageHeight);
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

TEST(LoadPictureFile, IconGivesItsLargestImage) {
  testsupport::TempDir dir;
  const TBitmap bitmap = LoadOne(Write(dir, "sizes.ico", imagingtest::MakeIcon()));
  ExpectPixels(bitmap, 48, 32,
               [](int x, int y, int&) { return imagingtest::ExpectedIconPixel(x, y); });
}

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
    imagingtest::WriteTiff((dir / name).string(), {first, second, first});
    const std::vector<TBitmap> pages =
        LoadPictureFile(QString::fromStdString((dir / name).string()));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].PixelFormat(), 32);
    EXPECT_EQ(pages[0].Pixels(), ReadTiffBitmap((dir / name).string()).Pixels());
  }
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string reason;  // after `Cannot read picture file "PATH": `; "...": a prefix
};

TEST(LoadPictureFile, BadInputFailsWithAMessageNamingTheFile) {
  testsupport::TempDir dir;
  std::vector<uint8_t> truncatedGif = imagingtest::MakeGif();
  truncatedGif.resize(40);
  const std::vector<uint8_t> jpeg = EncodeJpeg(imagingtest::PatternBitmap(), 80).Data;
  const std::vector<uint8_t> bmp = imagingtest::MakeBmp(TBmpKind::Bits24);
  const BadCase cases[] = {
      {"empty.bmp", {}, "the file is empty"},
      {"empty.gif", {}, "the file is empty"},
      {"empty.jpg", {}, "the file is empty"},
      {"empty.ico", {}, "the file is empty"},
      {"jpeg.bmp", jpeg, "the file holds no valid BMP picture ("},
      {"bitmap.gif", bmp, "the file holds no valid GIF picture ("},
      {"bitmap.jpg", bmp, "Not a JPEG file: starts with 0x42 0x4d"},
      {"bitmap.ico", bmp, "the file holds no valid ICO picture ("},
      // Qt's reader itself refuses BMP headers of more than 16384 x 16384 pixels.
      {"hostile.bmp", imagingtest::BmpHeaderOnly(100000, 100000),
       "the file holds no valid BMP picture ("},
      {"wide.bmp", imagingtest::BmpHeaderOnly(30001, 1),
       "the picture is too large (30001 x 1 pixels)"},
      {"widescreen.gif", imagingtest::MakeGifOnScreen(30001, 8),
       "the picture is too large (30001 x 8 pixels)"},
      {"zero.bmp", imagingtest::BmpHeaderOnly(0, 8), "the file holds no valid BMP picture ("},
      {"truncated.gif", truncatedGif, "the file holds no valid GIF picture ("},
      {"drawing.emf", bmp, "Windows metafiles are not supported"},
      {"drawing.WMF", bmp, "Windows metafiles are not supported"},
      {"picture.png", bmp, "unknown picture file extension \".png\""},
      {"picture", bmp, "the file name has no extension"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(dir, c.name, c.bytes);
    const std::string prefix = "Cannot read picture file \"" + path.toStdString() + "\": ";
    try {
      LoadPictureFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      ASSERT_TRUE(e.Message().starts_with(prefix)) << e.Message();
      const std::string reason = e.Message().substr(prefix.size());
      if (c.reason.ends_with("(")) {
        EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        EXPECT_TRUE(reason.ends_with(")")) << reason;
      } else {
        EXPECT_EQ(reason, c.reason);
      }
    }
  }
}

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
  const QString path = Write(dir, "broken.tif", {'n', 'o', 't'});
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
  image.setPixel(2, 0, qRgba(0, 0, 255, 51));
  const TBitmap bitmap = BitmapFromQImage(image);
  ASSERT_EQ(bitmap.PixelFormat(), 24);
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 0, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(imagingtest::PixelOf(bitmap, 2, 0), (Rgb{204, 204, 255}));

  const QImage back = QImageFromBitmap(bitmap);
  EXPECT_EQ(back.format(), QImage::Format_RGB32);
  EXPECT_EQ(back.pixel(0, 0), qRgb(200, 100, 50));
  EXPECT_EQ(back.pixel(2, 0), qRgb(204, 204, 255));

  TBitmap palette(2, 1, 8);
  palette.Palette() = {{1, 2, 3}, {250, 251, 252}};
  palette.ScanLine(0)[1] = 1;
  const QImage fromPalette = QImageFromBitmap(palette);
  EXPECT_EQ(fromPalette.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(fromPalette.pixel(1, 0), qRgb(250, 251, 252));

  EXPECT_TRUE(BitmapFromQImage(QImage()).Empty());
}

}  // namespace
