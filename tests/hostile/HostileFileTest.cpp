// Hostile files through LoadPictureFile, the loader every import uses, and through the import
// itself: truncated and corrupted files of every format, wrong extensions, empty files,
// zero-size and huge-claimed pictures (decompression bombs), files far larger than their
// pictures, TIFFs with many or looping
// directories, GIFs with a huge logical screen, and a folder, a fifo and an unreadable file
// given as a picture.
//
// Bounds, each case running in a child process of its own:
//   time    20 s of wall clock, then the child is killed and the case fails as a hang (a
//           guard, not a measurement: every case needs a small fraction of it)
//   memory  address space at most 2 GiB (setrlimit(RLIMIT_AS)) and peak resident memory at
//           most 256 MiB. Under AddressSanitizer, which reserves terabytes of shadow memory
//           and keeps freed blocks in a 256 MiB quarantine, the address space is not limited
//           and the resident bound is 768 MiB.
// Each case must end in its clear message (or its pictures), and an import that fails must
// leave the project as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QString>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "editor/ImageImport.h"
#include "editor/Options.h"
#include "editor/Project.h"
#include "imaging/qt/PictureLoader.h"
#include "tests/hostile/ChildRun.h"
#include "tests/hostile/HostileFiles.h"
#include "tests/imaging/Jpeg2000TestData.h"
#include "tests/imaging/JpegTestData.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace hostiletest;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int kSeconds = 20;
constexpr int64_t kAddressSpace = 2048 * kMiB;
const int64_t kPeakRss = (UnderAddressSanitizer() ? 768 : 256) * kMiB;

using TMaker = std::function<void(const fs::path&)>;

struct THostileCase {
  const char* Name;  // the file name given to the loader; its extension picks the reader
  TMaker Make;
  const char* Expected;  // start of the message, "{path}" standing for the file's path;
                         // nullptr when the file holds `Pages` pictures
  int Pages = 0;         // with a message: the pages the import keeps of a multi-page file,
                         // leaving the others out
  bool Unreadable = false;  // opened with the rights of an ordinary user
};

TMaker Write(Bytes bytes) {
  return [bytes = std::move(bytes)](const fs::path& path) {
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  };
}
TMaker WriteText(std::string text) {
  return Write(Bytes(text.begin(), text.end()));
}
TMaker MakeFolder() {
  return [](const fs::path& path) { fs::create_directory(path); };
}
TMaker MakeFifo() {
  return [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
}
TMaker WriteLocked(Bytes bytes) {
  return [write = Write(std::move(bytes))](const fs::path& path) {
    write(path);
    fs::permissions(path, fs::perms::none);
  };
}

// The picture followed by 3 GiB more file, sparse on disk: the reader must read as far as
// the picture goes, not the file.
TMaker WritePadded(Bytes bytes) {
  return [write = Write(std::move(bytes))](const fs::path& path) {
    write(path);
    fs::resize_file(path, uintmax_t{3} << 30);
  };
}

const char* const kQtError = "Cannot read picture file \"{path}\": ";
const char* const kOpenError = "Cannot open file \"{path}\". ";
const char* const kEmpty = "Cannot read picture file \"{path}\": the file is empty";
const char* const kTiffOpen = "Unable to open file '{path}'";
const char* const kTiffDamaged = "Damaged TIFF file '{path}': ";
const char* const kTiffTooLarge = "Unable to create TBitmap buffer";
const char* const kPlainText = "Cannot read picture file \"{path}\": it is plain text, not a picture";
const char* const kFolder = "Cannot read picture file \"{path}\": it is a folder, not a picture";

Bytes ArithmeticJpeg() {
  imagingtest::JpegFixture fixture;
  fixture.arithmetic = true;
  return imagingtest::MakeJpeg(fixture);
}

std::vector<THostileCase> Cases() {
  const Bytes jpeg = SmallJpeg();
  const Bytes bmp = Bmp(5, 4);
  const Bytes gif = Gif(3, 2, 1, 1);
  const Bytes ico = Ico(16, 16);
  const Bytes tiff = Tiff({});
  const Bytes jp2 = imagingtest::MakeJpeg2000({});
  return {
      // Truncated.
      {"half.jpg", Write(Prefix(jpeg, jpeg.size() / 2)),
       "Cannot read picture file \"{path}\": Premature end of JPEG file"},
      {"start-of-image-only.jpeg", Write(Prefix(jpeg, 2)), kQtError},
      {"half.bmp", Write(Prefix(bmp, 54 + 20)), kQtError},
      {"headers-cut.bmp", Write(Prefix(bmp, 30)), kQtError},
      {"header-only.gif", Write(Prefix(gif, 13)), kQtError},
      {"half.ico", Write(Prefix(ico, ico.size() / 2)), kQtError},
      {"directory-cut.tif", Write(Prefix(tiff, 40)), kTiffOpen},
      {"strip-missing.tiff", Write(Prefix(tiff, tiff.size() - 12)), kTiffDamaged},
      // Corrupted.
      {"scan-cut-short.jpg", Write(ScanCutShort(jpeg)), kQtError},
      {"arithmetic-scan-cut-short.jpg", Write(ScanCutShort(ArithmeticJpeg())), kQtError},
      {"broken-tables.jpg", Write(JpegWithBrokenTables()), kQtError},
      {"seven-bits.bmp", Write(Bmp(5, 4, true, 7)), kQtError},
      {"no-image.gif", Write(Overwritten(gif, kGifImageOffset, {0x99})), kQtError},
      {"image-outside.ico", Write(Ico(16, 16, true, 100000)), kQtError},
      {"directory-outside.tif", Write(Tiff({.FirstIfd = 100000})), kTiffOpen},
      {"strip-outside.tif", Write(Tiff({.StripOffset = 100000})), kTiffDamaged},
      // Wrong extensions: the extension's reader refuses, the content's reader reads.
      {"photo.gif", Write(jpeg), nullptr, 1},
      {"animation.jpg", Write(gif), nullptr, 1},
      {"scan.tif", Write(bmp), nullptr, 1},
      {"scan.bmp", Write(tiff), nullptr, 1},
      {"notes.ico", WriteText("just some text\n"), kPlainText},
      {"photo.png", Write(jpeg), nullptr, 1},
      {"photo.psd", Write(jpeg), nullptr, 1},
      {"photo", Write(jpeg), nullptr, 1},
      {"noise.psd", Write(Bytes{0x00, 0xFF, 0x01, 0x80}),
       "Cannot read picture file \"{path}\": unknown picture file extension \".psd\""},
      {"noise", Write(Bytes{0x00, 0xFF, 0x01, 0x80}),
       "Cannot read picture file \"{path}\": the file name has no extension"},
      {"drawing.emf", WriteText("not a metafile"), kPlainText},
      {"drawing.wmf", WriteText("not a metafile"), kPlainText},
      {"document.jpg", WriteText("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"),
       "Cannot read picture file \"{path}\": it is a PDF document, not a picture"},
      // Empty files.
      {"empty.gif", Write({}), kEmpty},
      {"empty.jpg", Write({}), kEmpty},
      {"empty.jpeg", Write({}), kEmpty},
      {"empty.bmp", Write({}), kEmpty},
      {"empty.ico", Write({}), kEmpty},
      {"empty.tif", Write({}), kTiffOpen},
      {"empty.tiff", Write({}), kTiffOpen},
      // Pictures of no pixels.
      {"zero-height.jpg", Write(JpegClaiming(16, 0)),
       "Cannot read picture file \"{path}\": Empty JPEG image"},
      {"zero-width.jpg", Write(JpegClaiming(0, 16)), kQtError},
      {"zero.bmp", Write(Bmp(0, 0)), kQtError},
      {"zero.gif", Write(Gif(0, 0, 0, 0)), kQtError},
      {"zero.ico", Write(Ico(0, 0)), kQtError},
      {"zero-width.tif", Write(Tiff({.Width = 0})), kTiffOpen},
      {"zero-height.tif", Write(Tiff({.Height = 0})), kTiffOpen},
      // Headers claiming far more than the data holds (JPEG and GIF sizes have 16 bits).
      {"bomb.jpg", Write(JpegClaiming(65500, 65500)),
       "Cannot read picture file \"{path}\": JPEG picture too large: 65500 x 65500 pixels"},
      {"bomb.bmp", Write(Bmp(100000, 100000, false)), kQtError},
      // Files far larger than their pictures: memory follows the picture, and a picture past
      // the limits is refused before the rest of its file is read.
      {"padded.jpg", WritePadded(jpeg), nullptr, 1},
      {"padded.gif", WritePadded(gif), nullptr, 1},
      {"padded.bmp", WritePadded(bmp), nullptr, 1},
      {"padded-bomb.jpg", WritePadded(JpegClaiming(65500, 65500)),
       "Cannot read picture file \"{path}\": JPEG picture too large: 65500 x 65500 pixels"},
      {"bomb-top-down.bmp", Write(Bmp(100000, -100000, false)), kQtError},
      {"bomb.gif", Write(Gif(65535, 65535, 65535, 65535)), kQtError},
      {"huge-screen.gif", Write(Gif(65535, 65535, 1, 1)), kQtError},
      {"bomb.ico", Write(Ico(100000, 100000, false)), kQtError},
      {"bomb.tif", Write(Tiff({.Width = 100000, .Height = 100000})), kTiffTooLarge},
      {"bomb.j2k", Write(imagingtest::Jpeg2000Claiming(20000, 20000)),
       "Cannot read picture file \"{path}\": the picture is too large (20000 x 20000 pixels)"},
      {"padded-bomb.jp2", WritePadded(imagingtest::Jpeg2000Claiming(30000, 30000)),
       "Cannot read picture file \"{path}\": the picture is too large (30000 x 30000 pixels)"},
      {"padded.jp2", WritePadded(jp2), nullptr, 1},
      {"half.jp2", Write(Prefix(jp2, jp2.size() / 2)),
       "Cannot read picture file \"{path}\": damaged JPEG 2000 data: "},
      {"wide.tif", Write(Tiff({.Width = 30001, .Height = 1})), kTiffTooLarge},
      // Many directories, and directories that loop.
      {"2000-pages.tif", Write(Tiff({.Width = 1, .Height = 1, .Pages = 2000})), nullptr, 2000},
      {"loop.tif", Write(Tiff({.Pages = 2, .LoopBack = true})), "page 3: Damaged TIFF file '{path}'",
       2},
      // Things that are no regular file.
      {"folder.jpg", MakeFolder(), kFolder},
      {"folder.bmp", MakeFolder(), kFolder},
      {"folder.tif", MakeFolder(), kFolder},
      {"pipe.gif", MakeFifo(), kOpenError},
      {"pipe.tif", MakeFifo(), kTiffOpen},
      {"locked.bmp", WriteLocked(bmp), kOpenError, 0, true},
      {"locked.tif", WriteLocked(tiff), kTiffOpen, 0, true},
  };
}

void PrintTo(const THostileCase& c, std::ostream* out) {
  *out << c.Name;
}

std::string WithPath(std::string pattern, const std::string& path) {
  const size_t at = pattern.find("{path}");
  if (at != std::string::npos) pattern.replace(at, 6, path);
  return pattern;
}

// Takes the rights of "nobody" when running as root, whom no file permission stops.
void BecomeOrdinaryUser() {
  if (geteuid() != 0) return;
  if (setgid(65534) != 0 || setuid(65534) != 0) throw std::runtime_error("cannot drop privileges");
}

std::string LoadReport(const fs::path& path) {
  try {
    return "pictures " +
           std::to_string(LoadPictureFile(QString::fromStdString(path.string())).size());
  } catch (const Exception& e) {
    return "error " + e.Message();
  }
}

// Imports a good picture, then the hostile file, into one project.
std::string ImportReport(const fs::path& path, const fs::path& programFolder) {
  TOptions options;
  Project project{options};
  const QString folder = QString::fromStdString(programFolder.string()) + "/";
  ImportImageFile(project, QString::fromStdString((programFolder / "good.bmp").string()), folder,
                  false);
  const int pool = project.PoolCount();
  const int pages = project.PageCount();
  const int images = project.ImageCount();
  try {
    const QStringList leftOut =
        ImportImageFile(project, QString::fromStdString(path.string()), folder, false);
    std::string report = "added " + std::to_string(project.PoolCount() - pool);
    if (!leftOut.isEmpty()) report += "; " + leftOut.join("; ").toStdString();
    return report;
  } catch (const Exception&) {
    const bool unchanged = project.PoolCount() == pool && project.PageCount() == pages &&
                           project.ImageCount() == images;
    return unchanged ? "refused, project unchanged" : "refused, project changed";
  }
}

class HostileFileTest : public testing::TestWithParam<THostileCase> {
 protected:
  void SetUp() override {
    // An ordinary user must reach the files and the program folder.
    fs::permissions(dir.Path(), fs::perms::all);
    fs::create_directory(ProgramFolder());
    fs::permissions(ProgramFolder(), fs::perms::all);
    Write(Bmp(8, 6))(ProgramFolder() / "good.bmp");
  }

  fs::path ProgramFolder() const { return dir / "program"; }

  TChildResult Run(const THostileCase& c, const fs::path& path) {
    const fs::path programFolder = ProgramFolder();
    return RunInChild(
        [&] {
          qputenv("QT_QPA_PLATFORM", "offscreen");
          int argc = 1;
          char name[] = "hostile";
          char* argv[] = {name, nullptr};
          QGuiApplication application(argc, argv);
          if (c.Unreadable) BecomeOrdinaryUser();
          return LoadReport(path) + "\n" + ImportReport(path, programFolder);
        },
        TChildLimits{kSeconds, kAddressSpace});
  }

  testsupport::TempDir dir;
};

TEST_P(HostileFileTest, EndsInAClearMessageWithinBounds) {
  const THostileCase& c = GetParam();
  const fs::path path = dir / c.Name;
  c.Make(path);
  const TChildResult result = Run(c, path);
  ASSERT_TRUE(result.Finished()) << result.Describe();
  EXPECT_LE(result.PeakRssBytes, kPeakRss);

  const size_t newline = result.Report.find('\n');
  ASSERT_NE(newline, std::string::npos) << result.Report;
  const std::string load = result.Report.substr(0, newline);
  const std::string import = result.Report.substr(newline + 1);
  if (c.Expected == nullptr) {
    EXPECT_EQ(load, "pictures " + std::to_string(c.Pages));
    EXPECT_EQ(import, "added " + std::to_string(c.Pages));
    return;
  }
  const std::string expected = "error " + WithPath(c.Expected, path.string());
  EXPECT_EQ(load.substr(0, expected.size()), expected) << load;
  // A message that ends in a separator goes on with the reason.
  if (expected.back() == ' ') {
    EXPECT_GT(load.size(), expected.size()) << load;
  }
  if (c.Pages == 0) {
    EXPECT_EQ(import, "refused, project unchanged");
    return;
  }
  // The import keeps the pages that read and names the first one it left out.
  const std::string prefix = "error page ";
  const size_t colon = load.find(": ");
  ASSERT_NE(colon, std::string::npos) << load;
  const std::string kept = "added " + std::to_string(c.Pages) + "; Page " +
                           load.substr(prefix.size(), colon - prefix.size()) + " of '" +
                           path.filename().string() + "' was not imported: " +
                           load.substr(colon + 2);
  EXPECT_EQ(import, kept);
}

std::string CaseName(const testing::TestParamInfo<THostileCase>& info) {
  std::string name = info.param.Name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, testing::ValuesIn(Cases()), CaseName);

// White pages of width x height, Deflate-compressed: a small file of large pages.
void WriteWhitePages(const fs::path& path, int pages, uint32_t width, uint32_t height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const std::vector<uint8_t> row(3 * size_t{width}, 0xFF);
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64u);
    for (uint32_t y = 0; y < height; ++y) {
      TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// Importing a multi-page TIFF holds about one decoded page at a time, whatever the page count:
// eight pages cost less than one page more than two.
TEST(StreamedTiffImport, MemoryStaysAboutOnePageWhateverThePageCount) {
  testsupport::TempDir dir;
  constexpr uint32_t kWidth = 2000, kHeight = 3000;
  constexpr int64_t kPageBytes = int64_t{4} * kWidth * kHeight;
  WriteWhitePages(dir / "two.tif", 2, kWidth, kHeight);
  WriteWhitePages(dir / "eight.tif", 8, kWidth, kHeight);
  const auto peakOf = [&](const char* name) {
    const TChildResult result = RunInChild(
        [&] {
          TOptions options;
          Project project{options};
          const QString folder = QString::fromStdString(dir.Path().string()) + "/";
          ImportImageFile(project, QString::fromStdString((dir / name).string()), folder, true);
          return std::to_string(project.PoolCount());
        },
        TChildLimits{60, kAddressSpace});
    EXPECT_TRUE(result.Finished()) << result.Describe();
    return std::pair(result.Report, result.PeakRssBytes);
  };
  const auto [twoPages, twoPeak] = peakOf("two.tif");
  const auto [eightPages, eightPeak] = peakOf("eight.tif");
  EXPECT_EQ(twoPages, "2");
  EXPECT_EQ(eightPages, "8");
  // AddressSanitizer keeps freed pages resident in its quarantine.
  const int64_t allowed = kPageBytes + (UnderAddressSanitizer() ? 256 * kMiB : 0);
  EXPECT_LT(eightPeak - twoPeak, allowed)
      << "two pages: " << twoPeak / kMiB << " MiB, eight pages: " << eightPeak / kMiB << " MiB";
}

}  // namespace
