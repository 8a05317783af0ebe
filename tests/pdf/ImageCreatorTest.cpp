// Image objects built from bitmaps and JPEG pictures, and the creator registry.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "pdf/PdfDoc.h"
#include "pdf/PdfErrors.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfJpegImage.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/TestJpeg.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace {

// Takes ints so that values above 127 can be listed without narrowing, and appends them one at a
// time so that zero bytes stay in the string. A string literal would be cut at its first zero.
std::string Hex(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Each inner vector of `rows` holds the stored bytes of one scan line, not its pixels, so 1-bit
// and 4-bit rows come already packed. `rows` needs at least `height` entries, and a row must not
// be longer than its scan line. Bytes that a row doesn't list keep the marker.
TBitmap MakeBitmap(int width, int height, int format, const std::vector<std::vector<int>>& rows,
                   std::vector<TRGBQuad> palette = {}) {
  TBitmap bitmap(width, height, format);
  // Padding bytes get a marker that must never reach the image data.
  std::fill(bitmap.Pixels().begin(), bitmap.Pixels().end(), 0xEE);
  for (int y = 0; y < height; ++y) {
    const auto& row = rows[static_cast<size_t>(y)];
    for (size_t i = 0; i < row.size(); ++i) bitmap.ScanLine(y)[i] = static_cast<uint8_t>(row[i]);
  }
  bitmap.Palette() = std::move(palette);
  return bitmap;
}

// The lookup text of a palette, written out independently of the creator.
std::string LookupOf(const std::vector<TRGBQuad>& palette) {
  std::string text = "<";
  // Exactly one entry fits: six hex digits, a space and the terminating zero.
  char entry[8];
  // The loop runs 256 times whatever the palette holds. A short palette is filled up with
  // value-initialised entries, and anything past entry 255 is ignored.
  for (int i = 0; i < 256; ++i) {
    TRGBQuad c =
        i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : TRGBQuad{};
    std::snprintf(entry, sizeof entry, "%02X%02X%02X ", c.Red, c.Green, c.Blue);
    text += entry;
  }
  return text + ">";
}

// Spells out the whole serialized stream, so a comparison with it also fixes the order of the keys
// and the line ends. `filter` and `colorSpace` must be passed as finished PDF text, for example
// "[]" for an empty filter array.
std::string StreamBytes(size_t length, const std::string& filter, const std::string& colorSpace,
                        int width, int height, const std::string& data) {
  return "<<\r\n/Length " + std::to_string(length) + "\r\n/Filter " + filter +
         "\r\n/Type /XObject\r\n/Subtype /Image\r\n/ColorSpace " + colorSpace + "\r\n/Width " +
         std::to_string(width) + "\r\n/Height " + std::to_string(height) +
         "\r\n/BitsPerComponent 8\r\n>>\r\nstream\r\n" + data + "\nendstream";
}

const std::vector<TRGBQuad> kBlackWhite = {{0, 0, 0}, {255, 255, 255}};
// Sixteen entries that all differ; the last one, for i = 15, is {240, 240, 15}. The casts are
// needed because braces refuse to narrow an int that isn't a constant.
const std::vector<TRGBQuad> kSixteen = [] {
  std::vector<TRGBQuad> p;
  for (int i = 0; i < 16; ++i) p.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
  return p;
}();
const std::vector<TRGBQuad> kThree = {{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}, {1, 2, 3}};

// `data` is the expected image data: rows from top to bottom without padding, one index byte per
// pixel if `indexed` is set and three bytes in red, green, blue order if not.
struct BitmapCase {
  const char* name;
  TBitmap bitmap;
  std::string data;
  bool indexed;  // else DeviceRGB
};

// Builds new cases on each call, so a test may change its list freely. The case of height 0 has to
// stay last, because the outside reader test removes it with pop_back.
std::vector<BitmapCase> BitmapCases() {
  // In the 1-bit case the highest bit is the leftmost pixel: 0xAA, 0xC0 gives 1 0 1 0 1 0 1 0 and
  // then 1 1, and the six low bits are unused. In the 4-bit case 0x12, 0x30 gives 1, 2, 3, the
  // last half byte lying beyond width 3. The 15-bit grey is 0x4210, 16 in each channel, and 16 of
  // 31 widens to 0x84. In 0x8410 green is 32 of 63, which widens to 0x82. The 0x77 bytes of the
  // 32-bit case must not appear in the output.
  return {
      // 10 pixels of 1 bit: two bytes per row, padded to four; one index byte per pixel out.
      {"1-bit", MakeBitmap(10, 2, 1, {{0xAA, 0xC0}, {0x00, 0x40}}, kBlackWhite),
       Hex({1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true},
      {"4-bit", MakeBitmap(3, 2, 4, {{0x12, 0x30}, {0xF0, 0x50}}, kSixteen),
       Hex({1, 2, 3, 15, 0, 5}), true},
      {"8-bit", MakeBitmap(5, 2, 8, {{0, 1, 2, 1, 0}, {2, 2, 1, 0, 2}}, kThree),
       Hex({0, 1, 2, 1, 0, 2, 2, 1, 0, 2}), true},
      // 15 bits 0RRRRRGG GGGBBBBB, little endian: red, green, blue and a middle grey.
      {"15-bit", MakeBitmap(4, 1, 15, {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}}),
       Hex({255, 0, 0, 0, 255, 0, 0, 0, 255, 0x84, 0x84, 0x84}), false},
      // 16 bits RRRRRGGG GGGBBBBB: red, green, blue and 16/32/16.
      {"16-bit", MakeBitmap(4, 1, 16, {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84}}),
       Hex({255, 0, 0, 0, 255, 0, 0, 0, 255, 0x84, 0x82, 0x84}), false},
      // 3 x 2 at 24 bits: nine bytes per row plus three padding bytes, stored blue first.
      {"24-bit",
       MakeBitmap(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}),
       Hex({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}), false},
      {"32-bit",
       MakeBitmap(2, 2, 32, {{1, 2, 3, 0x77, 4, 5, 6, 0x77}, {7, 8, 9, 0x77, 10, 11, 12, 0x77}}),
       Hex({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}), false},
      {"24-bit, height 0", TBitmap(7, 0, 24), "", false},
  };
}

TEST(BitmapImageTest, WritesSamplesAndDictionaryOfEveryPixelFormat) {
  for (BitmapCase& c : BitmapCases()) {
    SCOPED_TRACE(c.name);
    // Kept to show afterwards that building the image left the source pixels as they were.
    const TBitmap before = c.bitmap;
    TPdfBitmapImage creator;
    std::unique_ptr<TPdfImage> image = creator.BuildImage(TPicture(c.bitmap));
    // An ASSERT ends the whole test rather than this one case, which is needed here because the
    // lines below dereference the image.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Data(), c.data);

    // The blank before the closing bracket belongs to the expected text: arrays are written with a
    // space after each item.
    const std::string colorSpace =
        c.indexed ? "[/Indexed /DeviceRGB 255 " + LookupOf(c.bitmap.Palette()) + " ]"
                  : "/DeviceRGB";
    // The expected text says 8 bits per component for every format, since 1-bit and 4-bit pixels
    // are widened to whole bytes. The empty filter array goes with data that is stored
    // uncompressed.
    EXPECT_EQ(
        pdftest::ValueBytes(*image),
        StreamBytes(c.data.size(), "[]", colorSpace, c.bitmap.Width(), c.bitmap.Height(), c.data));
    EXPECT_EQ(c.bitmap.Pixels(), before.Pixels()) << "the caller's picture changed";
  }
}

TEST(BitmapImageTest, LookupTextHoldsAll256Entries) {
  TPdfBitmapImage creator;
  auto image = creator.BuildImage(TPicture(MakeBitmap(1, 1, 1, {{0x80}}, kBlackWhite)));
  TPdfArray* colorSpace = image->Attributes().ArrayOf("ColorSpace");
  ASSERT_NE(colorSpace, nullptr);
  // The four items are the name Indexed, the base space, the highest index and the lookup text, so
  // the lookup is item 3.
  ASSERT_EQ(colorSpace->Count(), 4);
  auto* lookup = dynamic_cast<TPdfBinary*>(colorSpace->Item(3));
  ASSERT_NE(lookup, nullptr);
  // 256 entries of seven characters make 1792, and the two angle brackets bring it to 1794.
  EXPECT_EQ(lookup->Data().size(), 1794u);
  EXPECT_EQ(lookup->Data().substr(0, 15), "<000000 FFFFFF ");
  EXPECT_EQ(lookup->Data().back(), '>');
  // The highest index stays 255 although this palette has only two colours, which matches a lookup
  // text that is always filled to 256 entries.
  EXPECT_EQ(dynamic_cast<TPdfNumber*>(colorSpace->Item(2))->Value(), 255);
}

TEST(BitmapImageTest, PaletteBeyond256EntriesIsCut) {
  // Written out in full, 300 entries would take 2102 characters. LookupOf stops after 256, so the
  // texts are equal only if the creator stops there too.
  std::vector<TRGBQuad> palette(300, TRGBQuad{0xFF, 0x00, 0x80});
  TPdfBitmapImage creator;
  auto image = creator.BuildImage(TPicture(MakeBitmap(1, 1, 8, {{0}}, palette)));
  auto* lookup = dynamic_cast<TPdfBinary*>(image->Attributes().ArrayOf("ColorSpace")->Item(3));
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup->Data(), LookupOf(palette));
}

TEST(BitmapImageTest, EmptyHolderGivesAnEmptyRgbImage) {
  // An empty holder is valid input for the bitmap creator and gives a 0 by 0 image, whereas the
  // JPEG creator refuses it.
  auto image = MakeImageObject(TPicture(), "Pdf-Bitmap");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(pdftest::ValueBytes(*image), StreamBytes(0, "[]", "/DeviceRGB", 0, 0, ""));
}

TEST(JpegImageTest, KeepsTheJpegDataAndAnnouncesDctDecode) {
  const TJPEGImage jpeg = testjpeg::Solid(16, 8, {200, 30, 40});
  auto image = MakeImageObject(TPicture(jpeg), "Pdf-Jpeg");
  ASSERT_NE(image, nullptr);
  // Built from the iterator range so that zero bytes inside the JPEG are kept. The image must
  // carry these bytes unchanged, because DCTDecode leaves the decoding to the PDF reader.
  const std::string data(jpeg.Data.begin(), jpeg.Data.end());
  EXPECT_EQ(image->Data(), data);
  // FF D8 is the marker that starts every JPEG stream.
  EXPECT_EQ(image->Data().substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(pdftest::ValueBytes(*image),
            StreamBytes(data.size(), "[/DCTDecode ]", "/DeviceRGB", 16, 8, data));
}

// Exposes the colour-space builder that creators offer their subclasses.
struct ColorSpaceBuilder : TPdfImageCreator {
  using TPdfImageCreator::BuildIndexedColorSpace;
};

TEST(ImageCreatorTest, RefusesWhatItCannotBuild) {
  const TBitmap bitmap24 = MakeBitmap(2, 1, 24, {{1, 2, 3, 4, 5, 6}});
  const TBitmap noPalette8 = MakeBitmap(2, 1, 8, {{0, 1}});
  const TBitmap noPalette1 = MakeBitmap(2, 1, 1, {{0x40}});
  const TJPEGImage jpeg = testjpeg::Solid(8, 8, {1, 2, 3});
  // `errorClass` can be a reference because the object that typeid yields lives until the program
  // ends.
  struct Case {
    const char* name;
    std::function<void()> call;
    const std::type_info& errorClass;
    std::string message;
  };
  // The lambdas capture the pictures above by reference and run only in the loop below, while
  // those are still alive. The indexed colour space is asked for directly, since BuildImage gives
  // a 24-bit bitmap DeviceRGB and so never reaches that refusal.
  const Case cases[] = {
      {"unregistered creator", [&] { MakeImageObject(TPicture(bitmap24), "Pdf-Png"); },
       typeid(Exception), "AddImage --InvalidImageClassName:Pdf-Png"},
      {"creator names are exact", [&] { MakeImageObject(TPicture(bitmap24), "pdf-bitmap"); },
       typeid(Exception), "AddImage --InvalidImageClassName:pdf-bitmap"},
      {"JPEG creator given a bitmap", [&] { MakeImageObject(TPicture(bitmap24), "Pdf-Jpeg"); },
       typeid(EPdfInvalidValue), "only jpeg image is allowed."},
      {"JPEG creator given nothing", [&] { MakeImageObject(TPicture(), "Pdf-Jpeg"); },
       typeid(EPdfInvalidValue), "only jpeg image is allowed."},
      {"indexed colour space of a 24-bit bitmap",
       [&] { ColorSpaceBuilder().BuildIndexedColorSpace(bitmap24); },
       typeid(EPdfInvalidImageFormat), "only 8 bit color image is allowed."},
      {"8-bit bitmap without palette", [&] { MakeImageObject(TPicture(noPalette8), "Pdf-Bitmap"); },
       typeid(EPdfInvalidImageFormat), "failed to get Palette.."},
      {"1-bit bitmap without palette", [&] { MakeImageObject(TPicture(noPalette1), "Pdf-Bitmap"); },
       typeid(EPdfInvalidImageFormat), "failed to get Palette.."},
      {"bitmap creator given a JPEG", [&] { MakeImageObject(TPicture(jpeg), "Pdf-Bitmap"); },
       typeid(Exception), "Cannot assign a TJPEGImage to a TBitmap."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdftest::ExpectErrorOf(c.errorClass, c.call, c.message);
  }
}

// A creator of our own, to see that MakeImageObject goes through the registry.
struct MarkingCreator : TPdfImageCreator {
  // Ignores the picture and leaves a fixed text in the data, by which the registry test recognises
  // that this creator was the one used.
  std::unique_ptr<TPdfImage> BuildImage(const TPicture&) override {
    auto image = TPdfImage::Create(nullptr);
    image->Data() = "marked";
    return image;
  }
};

TEST(ImageCreatorRegistryTest, HoldsTheTwoCreatorsAndLooksNamesUpExactly) {
  auto& registry = TPdfImageCreatorRegistry::Instance();
  EXPECT_NE(dynamic_cast<TPdfBitmapImage*>(registry.Create("Pdf-Bitmap").get()), nullptr);
  EXPECT_NE(dynamic_cast<TPdfJpegImage*>(registry.Create("Pdf-Jpeg").get()), nullptr);
  // The trailing blank makes this another name. The registry answers an unknown name with null; it
  // is MakeImageObject that throws for one.
  EXPECT_EQ(registry.Create("Pdf-Jpeg "), nullptr);

  registry.Register("Pdf-Marked",
                    [] { return std::unique_ptr<TPdfImageCreator>(new MarkingCreator); });
  EXPECT_EQ(MakeImageObject(TPicture(), "Pdf-Marked")->Data(), "marked");
  // The registry is shared by the whole test program, so the extra name is taken out again before
  // other tests run.
  registry.Unregister("Pdf-Marked");
  EXPECT_EQ(registry.Create("Pdf-Marked"), nullptr);
}

TEST(ImageCreatorRegistryTest, BaseCreatorBuildsNothing) {
  TPdfImageCreator base;
  // The base class can be instantiated, and its BuildImage returns null instead of throwing, so a
  // caller that holds a plain creator has to check the result.
  EXPECT_EQ(base.BuildImage(TPicture(MakeBitmap(1, 1, 24, {{0, 0, 0}}))), nullptr);
}

// Every format drawn on one page and read back by outside readers.
TEST(BitmapImageTest, OutsideReadersSeeEveryFormat) {
  testsupport::TempDir dir;
  const auto path = dir / "bitmaps.pdf";
  TPdfDoc doc;
  doc.NewDocument();
  doc.AddPage();
  std::vector<BitmapCase> cases = BitmapCases();
  cases.pop_back();  // an image of height 0 is not drawable
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "Img" + std::to_string(i);
    doc.AddImage(name, MakeImageObject(TPicture(cases[i].bitmap), "Pdf-Bitmap"));
    // Each image is 50 wide and starts 60 after the one before, so none overlap: the first covers
    // 10 to 60, the seventh 370 to 420.
    doc.GetCanvas()->DrawXObject(static_cast<float>(10 + 60 * i), 10, 50, 50, name);
  }
  // The file has to be on disk before pdfimages runs, under the same name that `path` was built
  // from.
  pdftest::SaveChecked(doc, dir, "bitmaps.pdf");

  const auto list = testsupport::RunCommand("pdfimages -list " + testsupport::Quote(path.string()));
  ASSERT_EQ(list.exitCode, 0) << list.output;
  std::istringstream lines(list.output);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);  // header and rule
  // Rows are matched to cases by position alone, so the images must be drawn in the order of the
  // list.
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream fields(line);
    std::string page, num, type, width, height, color, comp, bpc, enc;
    // Columns are split at white space and read from the left; whatever follows the encoding
    // column is ignored.
    fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    EXPECT_EQ(type, "image");
    EXPECT_EQ(width, std::to_string(c.bitmap.Width()));
    EXPECT_EQ(height, std::to_string(c.bitmap.Height()));
    EXPECT_EQ(color, c.indexed ? "index" : "rgb");
    EXPECT_EQ(comp, c.indexed ? "1" : "3");
    EXPECT_EQ(bpc, "8");
    // pdfimages prints "image" for plain samples, as opposed to a codec name such as "jpeg".
    EXPECT_EQ(enc, "image");
  }
}

}  // namespace
