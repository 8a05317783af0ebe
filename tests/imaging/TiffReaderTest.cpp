/*
 * Checks that the TIFF reader turns many kinds of file into upright 32-bit bitmaps in the right
 * colours, and that bad files fail with exact messages and nothing on stderr. A TiffFixture
 * describes a picture; WriteTiff puts it into a temporary folder, the reader loads it, and
 * ExpectPixels compares the bitmap with the values ExpectedTiffPixel computes from the same
 * fixture. The orientation test uses a six-colour picture of its own, read back as letters.
 * Damaged input comes from patching the bytes of sound files or from headers that claim more than
 * the data holds.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/TiffReader.h"
#include "tests/imaging/TiffTestData.h"
#include "tests/support/TempDir.h"

namespace {

using imagingtest::TiffFixture;
using imagingtest::TTiffKind;

// One row of the layout table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores, as GoogleTest demands.
struct TiffCase {
  const char* name;
  TiffFixture fixture;
  int tolerance;  // 0 for lossless compression
};

// Leaves the other fields at their defaults: top-left orientation, strips, interleaved samples and
// blocks of 16, which gives a picture of 48 x 32 pixels.
TiffFixture Tiff(TTiffKind kind, uint16_t compression = COMPRESSION_NONE) {
  TiffFixture f;
  f.kind = kind;
  f.compression = compression;
  return f;
}

// Takes its fixture by value and returns the changed copy, as Tiled and Planar do, so the calls
// can be nested around Tiff() without touching a shared fixture.
TiffFixture BottomUp(TiffFixture f) {
  f.orientation = ORIENTATION_BOTLEFT;
  return f;
}

// Needs a kind with whole bytes per pixel and a picture size that is a multiple of 16 both ways,
// and cannot be combined with Planar: WriteTiles copies 16 interleaved pixels at a time into plane
// 0.
TiffFixture Tiled(TiffFixture f) {
  f.tiled = true;
  return f;
}

TiffFixture Planar(TiffFixture f) {
  f.planar = true;
  return f;
}

// Every pixel of the bitmap against the fixture's expected colour and fourth byte.
void ExpectPixels(const TBitmap& bitmap, const TiffFixture& f, int tolerance) {
  // These checks come first because the loop indexes four bytes per pixel and trusts the bitmap's
  // own size. A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(bitmap.PixelFormat(), 32);
  ASSERT_EQ(bitmap.Width(), 3 * f.block);
  ASSERT_EQ(bitmap.Height(), 2 * f.block);
  int mismatches = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const imagingtest::Rgba want = imagingtest::ExpectedTiffPixel(f, x, y);
      const imagingtest::Rgb got = imagingtest::PixelOf(bitmap, x, y);
      // The fourth byte of pixel x: for x = 2 that is byte 11 of the row.
      const uint8_t alpha = bitmap.ScanLine(y)[4 * x + 3];
      // Lossy compression blurs block edges; only centres are held to the tolerance there.
      const bool edge = tolerance > 0 && (x % f.block < 3 || x % f.block >= f.block - 3 ||
                                          y % f.block < 3 || y % f.block >= f.block - 3);
      // With blocks of 16 and a tolerance above 0, columns and rows 3 to 12 of each block are
      // compared, 100 of its 256 pixels. With tolerance 0 no pixel is skipped.
      if (edge) continue;
      // The tolerance covers the colour alone; the fourth byte must match exactly even for lossy
      // files.
      if (imagingtest::ColourDistance(got, want.rgb) > tolerance || alpha != want.a) {
        // Only the first three mismatches are printed, so a wholly wrong picture does not flood
        // the log. The count goes on for the final check.
        if (++mismatches <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << ToString(got) << " alpha "
                        << int{alpha} << ", want " << ToString(want.rgb) << " alpha "
                        << int{want.a};
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

class ReadTiffLayouts : public testing::TestWithParam<TiffCase> {};

// Runs once for each row of kTiffCases, with a folder of its own.
TEST_P(ReadTiffLayouts, LandUprightInTheirColours) {
  testsupport::TempDir dir;
  const std::string path = (dir / "picture.tif").string();
  imagingtest::WriteTiff(path, {GetParam().fixture});
  // Capturing starts after the file is written, so only what is printed during the read counts.
  // libtiff's default handlers print warnings and errors to stderr, and the reader has to keep
  // them from getting there.
  testing::internal::CaptureStderr();
  const TBitmap bitmap = ReadTiffBitmap(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ExpectPixels(bitmap, GetParam().fixture, GetParam().tolerance);
}

// Most rows change one property of the plain RGB or grey picture, so a failing name points at the
// cause. Only JPEG gets a tolerance; the other compressions must give back each value exactly.
// Group 4 is paired with the bilevel kind because that coding works on one-bit pixels.
const TiffCase kTiffCases[] = {
    {"Rgb", Tiff(TTiffKind::Rgb), 0},
    {"RgbLzw", Tiff(TTiffKind::Rgb, COMPRESSION_LZW), 0},
    {"RgbDeflate", Tiff(TTiffKind::Rgb, COMPRESSION_ADOBE_DEFLATE), 0},
    {"RgbPackBits", Tiff(TTiffKind::Rgb, COMPRESSION_PACKBITS), 0},
    {"RgbJpeg", Tiff(TTiffKind::Rgb, COMPRESSION_JPEG), 6},
    {"RgbTiled", Tiled(Tiff(TTiffKind::Rgb, COMPRESSION_LZW)), 0},
    {"RgbPlanar", Planar(Tiff(TTiffKind::Rgb)), 0},
    {"RgbBottomUp", BottomUp(Tiff(TTiffKind::Rgb)), 0},
    {"Rgb16Bit", Tiff(TTiffKind::Rgb16), 0},
    {"RgbaUnassociated", Tiff(TTiffKind::Rgba), 0},
    {"RgbaAssociated", Tiff(TTiffKind::RgbaAssociated, COMPRESSION_LZW), 0},
    {"Grey", Tiff(TTiffKind::Grey), 0},
    {"GreyBottomUp", BottomUp(Tiff(TTiffKind::Grey, COMPRESSION_LZW)), 0},
    {"Bilevel", Tiff(TTiffKind::Bilevel), 0},
    {"BilevelGroup4", Tiff(TTiffKind::Bilevel, COMPRESSION_CCITTFAX4), 0},
    {"Palette", Tiff(TTiffKind::Palette), 0},
    {"Cmyk", Tiff(TTiffKind::Cmyk), 0},
};

// The lambda replaces GoogleTest's running numbers with the row's name, giving for example
// AllLayouts/ReadTiffLayouts.LandUprightInTheirColours/RgbLzw.
INSTANTIATE_TEST_SUITE_P(AllLayouts, ReadTiffLayouts, testing::ValuesIn(kTiffCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A 3 x 2 RGB page of six colours, "abc" above "def", with the orientation tag (none for 0).
void WriteSixColourTiff(const std::string& path, uint16_t orientation) {
  // Mode "w" empties an existing file, so the orientation test can use one path for its nine
  // cases.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  // For 0 the tag is left out, which TIFF defines as top-left. The page must then look the same as
  // with orientation 1.
  if (orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  // Red, green, blue above yellow, cyan, magenta: the letters a to f in the order of the table in
  // SixColourLetter. Both must change together.
  uint8_t rows[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 0, 0, 255, 255, 255, 0, 255}};
  for (uint32_t row = 0; row < 2; ++row) TIFFWriteScanline(tif, rows[row], row, 0);
  // Closing a file opened for writing also writes the pending directory, so this single page needs
  // no TIFFWriteDirectory call.
  TIFFClose(tif);
}

// Maps a pixel back to its letter by exact colour: cyan stands at index 4 and gives 'e'. Any other
// colour gives '?', which then shows up in the compared string.
char SixColourLetter(const TBitmap& bitmap, int x, int y) {
  const imagingtest::Rgb c = imagingtest::PixelOf(bitmap, x, y);
  const imagingtest::Rgb colours[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                      {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (int i = 0; i < 6; ++i) {
    if (c.r == colours[i].r && c.g == colours[i].g && c.b == colours[i].b) {
      return static_cast<char>('a' + i);
    }
  }
  return '?';
}

// Compares whole pages as strings, so the slashes check width and height along with the colours.
// Orientations 5 to 8 swap the sides: the stored 3 x 2 page comes out 2 x 3. With 6 it is turned
// clockwise, so the stored left column, read upwards, becomes the first row "da".
TEST(ReadTiffPages, PagesAreTurnedAsTheirOrientationSays) {
  testsupport::TempDir dir;
  const std::string path = (dir / "turned.tif").string();
  // Rows of the page as it is meant to be seen, separated by "/".
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "abc/def"}, {1, "abc/def"},   {2, "cba/fed"},   {3, "fed/cba"},  {4, "def/abc"},
      {5, "ad/be/cf"}, {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},
  };
  for (const auto& [orientation, shown] : cases) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    WriteSixColourTiff(path, orientation);
    const std::vector<TBitmap> pages = ReadTiffPages(path);
    // Guards pages[0] below; the 32-bit check does the same for the byte index 4 * x + 3.
    ASSERT_EQ(pages.size(), 1u);
    const TBitmap& page = pages[0];
    ASSERT_EQ(page.PixelFormat(), 32);
    std::string got;
    for (int y = 0; y < page.Height(); ++y) {
      if (y > 0) got += '/';
      for (int x = 0; x < page.Width(); ++x) got += SixColourLetter(page, x, y);
    }
    EXPECT_EQ(got, shown);
    // The file has no alpha samples, so the fourth byte must be 255 wherever a pixel was moved to.
    for (int y = 0; y < page.Height(); ++y) {
      for (int x = 0; x < page.Width(); ++x) EXPECT_EQ(page.ScanLine(y)[4 * x + 3], 255);
    }
  }
}

// The three pages differ in kind and size, 48 x 32, 24 x 16 and 72 x 48, so a swapped or repeated
// page fails the size check in ExpectPixels.
TEST(ReadTiffPages, ReadsEveryPageFirstOneFirst) {
  testsupport::TempDir dir;
  const std::string path = (dir / "three.tif").string();
  TiffFixture first = Tiff(TTiffKind::Rgb);
  TiffFixture second = Tiff(TTiffKind::Grey, COMPRESSION_LZW);
  second.block = 8;
  TiffFixture third = BottomUp(Tiff(TTiffKind::Palette));
  third.block = 24;
  imagingtest::WriteTiff(path, {first, second, third});

  const std::vector<TBitmap> pages = ReadTiffPages(path);
  ASSERT_EQ(pages.size(), 3u);
  ExpectPixels(pages[0], first, 0);
  ExpectPixels(pages[1], second, 0);
  ExpectPixels(pages[2], third, 0);

  // The single-bitmap reader must give the first page of a file with several.
  const TBitmap only = ReadTiffBitmap(path);
  EXPECT_EQ(only.Pixels(), pages[0].Pixels());
  EXPECT_EQ(only.Width(), pages[0].Width());

  // Counts the pages handed to the callback and serves as the index of the expected one, so the
  // callback form has to deliver the same pages in the same order.
  int visited = 0;
  ReadTiffPages(
      path,
      [&](TBitmap&& page) {
        EXPECT_EQ(page.Pixels(), pages[static_cast<size_t>(visited)].Pixels());
        ++visited;
      },
      FailOnBadTiffPage);
  EXPECT_EQ(visited, 3);
}

// A file whose second page libtiff cannot convert: the others are read, the second is named.
TEST(ReadTiffPages, GoesOnAfterAPageThatDoesNotRead) {
  testsupport::TempDir dir;
  const std::string path = (dir / "mixed.tif").string();
  const TiffFixture good = Tiff(TTiffKind::Rgb, COMPRESSION_LZW);
  TiffFixture third = Tiff(TTiffKind::Grey);
  third.block = 8;
  // The page that cannot be converted stands in the middle, so the test sees both that the page
  // before it is kept and that reading goes on behind it.
  imagingtest::WriteTiff(path, {good, Tiff(TTiffKind::Float32), third});

  // Filled by the two callbacks: pages that read go into one list, numbers and reasons of the
  // others into the second.
  std::vector<TBitmap> pages;
  std::vector<std::pair<int, std::string>> bad;
  testing::internal::CaptureStderr();
  ReadTiffPages(
      path, [&](TBitmap&& page) { pages.push_back(std::move(page)); },
      [&](int page, const std::string& reason) { bad.emplace_back(page, reason); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(pages.size(), 2u);
  ExpectPixels(pages[0], good, 0);
  ExpectPixels(pages[1], third, 0);
  ASSERT_EQ(bad.size(), 1u);
  // Page numbers given to the callback count from 1, so the middle page is 2 although its index
  // would be 1.
  EXPECT_EQ(bad[0].first, 2);
  EXPECT_EQ(bad[0].second, "Unsupported TIFF file '" + path +
                               "': 32-bit floating-point samples (sample format 3, 32 bits per "
                               "sample) are not supported");
  // Readers that must not leave a page out fail naming it.
  try {
    // The form that returns a vector has no way to report a gap. It throws instead, with the page
    // number in front of the same reason the callback received.
    ReadTiffPages(path);
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "page 2: " + bad[0].second);
  }
  // When no page reads, the first page's error is the file's.
  const std::string none = (dir / "none.tif").string();
  // Two unconvertible pages with different reasons, 32-bit integer first, so the message tells
  // which page's error was thrown.
  imagingtest::WriteTiff(none, {Tiff(TTiffKind::Grey32), Tiff(TTiffKind::Float32)});
  bad.clear();
  try {
    ReadTiffPages(none, [](TBitmap&&) { ADD_FAILURE() << "a page"; },
                  [&](int page, const std::string& reason) { bad.emplace_back(page, reason); });
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unsupported TIFF file '" + none +
                               "': 32-bit samples (sample format 1, 32 bits per sample) are not "
                               "supported");
  }
  // The callback is told of both pages even though the call ends in an exception.
  EXPECT_EQ(bad.size(), 2u);
}

// Reads the same bytes once from memory and once from disk and compares the pixel buffers. The
// pages differ in kind and compression, with alpha in the first and CMYK in the second.
TEST(ReadTiffPages, FromMemoryGivesTheSamePages) {
  testsupport::TempDir dir;
  const std::string path = (dir / "two.tif").string();
  imagingtest::WriteTiff(path, {Tiff(TTiffKind::Rgba), Tiff(TTiffKind::Cmyk, COMPRESSION_LZW)});
  const std::string bytes = testsupport::ReadFile(path);
  const std::vector<TBitmap> fromMemory = ReadTiffPagesFromMemory(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "two.tif");
  const std::vector<TBitmap> fromFile = ReadTiffPages(path);
  ASSERT_EQ(fromMemory.size(), 2u);
  ASSERT_EQ(fromFile.size(), 2u);
  EXPECT_EQ(fromMemory[0].Pixels(), fromFile[0].Pixels());
  EXPECT_EQ(fromMemory[1].Pixels(), fromFile[1].Pixels());
}

// Built from iterators, so zero bytes inside the data are kept; TIFF headers are full of them.
std::string Bytes(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// The file stays at the path. The loop in BadInputFailsWithItsMessage later writes the same bytes
// there again.
std::string WrittenTiff(const std::string& path, const TiffFixture& fixture) {
  imagingtest::WriteTiff(path, {fixture});
  return testsupport::ReadFile(path);
}

// A JPEG-compressed TIFF whose first strip no longer starts like JPEG data.
std::string WithBrokenJpegStrip(const std::string& path) {
  imagingtest::WriteTiff(path, {Tiff(TTiffKind::Rgb, COMPRESSION_JPEG)});
  uint64_t offset = 0, length = 0;
  imagingtest::FirstStripOf(path, offset, length);
  std::string bytes = testsupport::ReadFile(path);
  // JPEG data begins with the two marker bytes FF D8. Only the returned copy is changed; the file
  // on disk stays sound until the caller writes these bytes.
  bytes[offset] = 0x00;
  bytes[offset + 1] = 0x00;
  return bytes;
}

// A JPEG-compressed TIFF whose first strip lost its second half, end marker included:
// libjpeg only warns about that and would fill the rest of the strip with grey.
std::string WithCutJpegStrip(const std::string& path) {
  imagingtest::WriteTiff(path, {Tiff(TTiffKind::Rgb, COMPRESSION_JPEG)});
  uint64_t offset = 0, length = 0;
  imagingtest::FirstStripOf(path, offset, length);
  std::string bytes = testsupport::ReadFile(path);
  // Zeroes the tail without shortening the file, so offsets and byte counts in the directory still
  // hold and only the JPEG data is at fault. For an odd length of 101, 50 bytes stay and 51 are
  // cleared.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + length / 2), length - length / 2,
              '\0');
  return bytes;
}

TEST(ReadTiffBitmap, BadInputFailsWithItsMessage) {
  testsupport::TempDir dir;
  // Messages quote the full path, so the expected texts are built with the same folder the files
  // are written to.
  const auto path = [&](const char* name) { return (dir / name).string(); };
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // a message ending in ": " is checked as a prefix
  };
  // 256 bytes, enough for 16 x 16 grey pixels. The headers below claim other sizes around this
  // same data.
  const std::vector<uint8_t> pixels(16 * 16, 0x80);
  // For the three oversized pictures the expected message is about the bitmap's buffer, not about
  // damaged data, though their strips are far too short as well: 16385 x 16384 alone is
  // 268,451,840 pixels. short.tif claims 16 x 32 = 512 bytes with only 256 present, so it opens
  // and then fails while its pixels are read.
  const Case cases[] = {
      {"empty.tif", "", "Unable to open file '" + path("empty.tif") + "'"},
      {"jpeg.tif", "\xFF\xD8\xFF\xE0 not a TIFF", "Unable to open file '" + path("jpeg.tif") + "'"},
      {"hostile.tif", Bytes(imagingtest::RawGreyTiff(100000, 100000, 256, pixels)),
       "Unable to create TBitmap buffer"},
      {"wide.tif", Bytes(imagingtest::RawGreyTiff(30001, 1, 256, pixels)),
       "Unable to create TBitmap buffer"},
      {"huge.tif", Bytes(imagingtest::RawGreyTiff(16385, 16384, 256, pixels)),
       "Unable to create TBitmap buffer"},
      // libtiff refuses a directory without pixels when it opens the file.
      {"zerowidth.tif", Bytes(imagingtest::RawGreyTiff(0, 16, 256, pixels)),
       "Unable to open file '" + path("zerowidth.tif") + "'"},
      {"zeroheight.tif", Bytes(imagingtest::RawGreyTiff(16, 0, 256, pixels)),
       "Unable to open file '" + path("zeroheight.tif") + "'"},
      {"short.tif", Bytes(imagingtest::RawGreyTiff(16, 32, 512, pixels)),
       "Damaged TIFF file '" + path("short.tif") + "': "},
      {"brokenjpeg.tif", WithBrokenJpegStrip(path("brokenjpeg.tif")), "TIFFjpeg_error_exit"},
      {"cutjpeg.tif", WithCutJpegStrip(path("cutjpeg.tif")),
       "Damaged TIFF file '" + path("cutjpeg.tif") + "': Premature end of JPEG file"},
      // Sound files of a kind libtiff's RGBA reader does not convert are not called damaged.
      {"float.tif", WrittenTiff(path("float.tif"), Tiff(TTiffKind::Float32)),
       "Unsupported TIFF file '" + path("float.tif") +
           "': 32-bit floating-point samples (sample format 3, 32 bits per sample) are not "
           "supported"},
      {"grey32.tif", WrittenTiff(path("grey32.tif"), Tiff(TTiffKind::Grey32, COMPRESSION_LZW)),
       "Unsupported TIFF file '" + path("grey32.tif") +
           "': 32-bit samples (sample format 1, 32 bits per sample) are not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(dir / c.name, c.bytes);
    testing::internal::CaptureStderr();
    try {
      ReadTiffBitmap(path(c.name));
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      // Only the entry for short.tif ends in ": ", where the rest is libtiff's own wording. The
      // text must then go on after the prefix. Messages with a colon in the middle are compared
      // whole.
      if (c.message.ends_with(": ")) {
        EXPECT_TRUE(e.Message().starts_with(c.message)) << e.Message();
        EXPECT_GT(e.Message().size(), c.message.size()) << "libtiff's reason is missing";
      } else {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    // Stands after the try block so that the capture begun for this file is ended whether or not
    // the read threw, before the next round starts another.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libtiff printed";
  }
}

// The path is never created. The message is the same as for a file that exists but is no TIFF.
TEST(ReadTiffBitmap, MissingFileCannotBeOpened) {
  testsupport::TempDir dir;
  const std::string path = (dir / "none.tif").string();
  try {
    ReadTiffBitmap(path);
    FAIL() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to open file '" + path + "'");
  }
}

}  // namespace
