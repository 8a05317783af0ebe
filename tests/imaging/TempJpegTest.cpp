/*
 * Checks that StoreAsTempJpeg turns a compression text into a JPEG quality and writes the bitmap
 * to temp.jpg, and how it fails on bad text or a missing folder. The tests work in their own
 * temporary directories and pass the folder with its trailing slash, because the file name is
 * appended directly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/JpegCodec.h"
#include "imaging/TempJpeg.h"
#include "tests/imaging/TestPattern.h"
#include "tests/support/TempDir.h"

namespace {

TEST(StoreAsTempJpeg, WritesTempJpgIntoTheFolder) {
  testsupport::TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  testsupport::WriteFile(dir / "temp.jpg", "an older file that is replaced");
  const TBitmap bitmap = imagingtest::PatternBitmap();
  StoreAsTempJpeg(bitmap, folder, "300");
  const std::string written = testsupport::ReadFile(dir / "temp.jpg");
  // The text "300" acts as quality 44, which is 300 - 256, the value left in eight bits.
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), EncodeJpeg(bitmap, 44).Data);
  const TBitmap decoded =
      DecodeJpeg(reinterpret_cast<const uint8_t*>(written.data()), written.size());
  EXPECT_EQ(decoded.Width(), bitmap.Width());
  EXPECT_EQ(decoded.Height(), bitmap.Height());
}

TEST(StoreAsTempJpeg, BadCompressionTextWritesNothing) {
  testsupport::TempDir dir;
  EXPECT_THROW(StoreAsTempJpeg(imagingtest::PatternBitmap(), dir.Path().string() + "/", "8 0"),
               EConvertError);
  EXPECT_FALSE(std::filesystem::exists(dir / "temp.jpg"));
}

TEST(StoreAsTempJpeg, UnwritableFolderNamesTheFile) {
  testsupport::TempDir dir;
  const std::string folder = (dir / "missing").string() + "/";
  try {
    StoreAsTempJpeg(imagingtest::PatternBitmap(), folder, "80");
    FAIL() << "written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + folder + "temp.jpg\". No such file or directory");
  }
}

}  // namespace
