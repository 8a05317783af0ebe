// paperloom-cli run as a program: the PDFs it writes, its options, its refusals and messages,
// and the same bytes as the desktop's import and "Save to pdf" for the same files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "editor/ImageImport.h"
#include "editor/PdfExport.h"
#include "editor/Project.h"
#include "editor/Settings.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using clitest::ImageList;
using clitest::MaskDates;
using clitest::Near;
using clitest::PdfInfo;
using clitest::Render;
using testsupport::Quote;
using clitest::RunCli;
using clitest::TRendered;
using editortest::Q;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

class BatchToolTest : public testing::Test {
 protected:
  BatchToolTest() {
    editortest::WriteSolidJpeg(dir / "red.jpg", 400, 300, Qt::red);
    editortest::WriteSolidBmp(dir / "green.bmp", 120, 160, Qt::green);
    editortest::WriteTiff(dir / "two.tif", {{200, 100, Qt::blue}, {100, 200, Qt::yellow}});
  }

  // A path in the test's folder.
  std::string P(const std::string& name) const { return (dir / name).string(); }

  std::set<std::string> FilesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir;
};

TEST_F(BatchToolTest, EveryFileBecomesPagesInTheOrderGiven) {
  const auto run = RunCli({P("red.jpg"), P("green.bmp"), P("two.tif"), "-o", P("out.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Pages"), "4");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Page size"), "1200 x 1500 pts");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Title"), "Paperloom");
  EXPECT_EQ(ImageList(dir / "out.pdf"),
            (std::vector<std::string>{"1 1200x1500 rgb jpeg", "2 1200x1500 rgb jpeg",
                                      "3 1200x1500 rgb jpeg", "4 1200x1500 rgb jpeg"}));
  const std::string bytes = ReadFile(dir / "out.pdf");
  for (const char* title : {"(Page 1)", "(Page 2)", "(Page 3)", "(Page 4)"}) {
    EXPECT_NE(bytes.find(title), std::string::npos) << title;
  }
  EXPECT_NE(bytes.find("/PageMode /UseThumbs"), std::string::npos);

  // Each picture in its box from the top-left corner: at zoom 20 the 400 x 300 picture is
  // larger than the 240 x 300 surface on screen and is fitted to the page width; the others
  // keep their own size in page units. White paper around them.
  struct TExpected {
    int page;
    int width;
    int height;
    QColor colour;
  };
  const TExpected expected[] = {{1, 1200, 900, Qt::red},
                                {2, 120, 160, Qt::green},
                                {3, 200, 100, Qt::blue},
                                {4, 100, 200, Qt::yellow}};
  for (const TExpected& e : expected) {
    SCOPED_TRACE(e.page);
    const TRendered page = Render(dir / "out.pdf", e.page);
    ASSERT_EQ(page.width, 1200);
    ASSERT_EQ(page.height, 1500);
    EXPECT_TRUE(Near(page, e.width / 2, e.height / 2, e.colour));
    EXPECT_TRUE(Near(page, e.width - 4, e.height - 4, e.colour));
    if (e.width < 1200) {
      EXPECT_TRUE(Near(page, e.width + 4, e.height / 2, Qt::white));
    }
    EXPECT_TRUE(Near(page, e.width / 2, e.height + 4, Qt::white));
    EXPECT_TRUE(Near(page, 1100, 1400, Qt::white));
  }
}

TEST_F(BatchToolTest, OptionsOnTheLineShapeTheDocument) {
  const auto run =
      RunCli({"--width", "600", "--height", "800", "--margin", "10", "--grayscale", "--stretch",
              "--layout", "Outlines", "--title", "Batch scans", P("red.jpg"), "-o", P("out.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Page size"), "610 x 810 pts");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Title"), "Batch scans");
  EXPECT_EQ(ImageList(dir / "out.pdf"), (std::vector<std::string>{"1 600x800 rgb jpeg"}));
  EXPECT_NE(ReadFile(dir / "out.pdf").find("/PageMode /UseOutlines"), std::string::npos);
  // Stretched over the whole page and grey: red is 76.
  const TRendered page = Render(dir / "out.pdf", 1);
  for (const auto& [x, y] : {std::pair{20, 20}, {305, 405}, {590, 790}}) {
    EXPECT_TRUE(Near(page, x, y, QColor(76, 76, 76)));
  }
}

TEST_F(BatchToolTest, SettingsFileFirstThenTheLine) {
  TOptions stored;
  stored.LayoutIndex = 0;
  stored.PageWidth = "800";
  stored.PageHeight = "1000";
  stored.Grayscale = true;
  SaveSettings(Q(dir / "settings.ini"), stored, TSessionValues());
  const auto run = RunCli(
      {"--settings", P("settings.ini"), "--width", "700", P("green.bmp"), "-o", P("out.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Page size"), "700 x 1000 pts");
  EXPECT_NE(ReadFile(dir / "out.pdf").find("/PageMode /FullScreen"), std::string::npos);
  const TRendered page = Render(dir / "out.pdf", 1);
  EXPECT_TRUE(Near(page, 60, 80, QColor(153, 153, 153)));  // green, greyed
}

TEST_F(BatchToolTest, PaperAndResolutionOnTheLine) {
  const struct {
    std::vector<std::string> options;
    const char* pageSize;
    const char* image;
  } cases[] = {
      {{"--paper", "A4@300"}, "595 x 842 pts (A4)", "1 2480x3508 rgb jpeg"},
      {{"--paper", "a4"}, "595 x 842 pts (A4)", "1 2480x3508 rgb jpeg"},
      {{"--dpi", "150", "--paper", "Letter"}, "612 x 792 pts (letter)", "1 1275x1650 rgb jpeg"},
      {{"--paper", "Legal@200", "--dpi", "200"}, "612 x 1008 pts", "1 1700x2800 rgb jpeg"},
      {{"--paper", "A5@150"}, "420 x 595 pts (A5)", "1 874x1240 rgb jpeg"},
      {{"--dpi", "144"}, "600 x 750 pts", "1 1200x1500 rgb jpeg"},
      {{"--dpi", "300", "--width", "2480", "--height", "3508"}, "595 x 842 pts (A4)",
       "1 2480x3508 rgb jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options[1]);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-f", P("red.jpg"), "-o", P("paper.pdf")});
    const auto run = RunCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "paper.pdf");
    EXPECT_EQ(PdfInfo(dir / "paper.pdf", "Page size"), c.pageSize);
    EXPECT_EQ(ImageList(dir / "paper.pdf"), std::vector<std::string>{c.image});
  }
}

TEST_F(BatchToolTest, PageResolutionBesideTheSettingsFile) {
  SaveSettings(Q(dir / "settings.ini"), TOptions(), TSessionValues());
  WriteFile(dir / "preferences.ini", "[Page]\nResolution=144\n");
  const auto run = RunCli({"--settings", P("settings.ini"), P("red.jpg"), "-o", P("out.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Page size"), "600 x 750 pts");
  EXPECT_EQ(ImageList(dir / "out.pdf"), (std::vector<std::string>{"1 1200x1500 rgb jpeg"}));
  const auto line = RunCli(
      {"--settings", P("settings.ini"), "--dpi", "72", P("red.jpg"), "-o", P("line.pdf")});
  ASSERT_EQ(line.exitCode, 0) << line.output;
  EXPECT_EQ(PdfInfo(dir / "line.pdf", "Page size"), "1200 x 1500 pts");
}

// The desktop's road for the same files and options, in this process: import through
// "temp.jpg", then the export on one thread.
std::string DesktopPdf(const std::vector<std::string>& files, const TOptions& options,
                       const TempDir& folder, uint32_t seed) {
  Project project(options);
  for (const std::string& file : files) {
    ImportImageFile(project, QString::fromStdString(file), Q(folder.Path()) + "/", false);
  }
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate exportTemplate(report);
  TPRRandom::Instance().Seed(seed);
  TExportSettings settings;
  settings.Jobs = 1;
  WritePdf(project, Q(folder / "desktop.pdf"), report, exportTemplate, nullptr, settings);
  return ReadFile(folder / "desktop.pdf");
}

TEST_F(BatchToolTest, SameBytesAsTheDesktopForTheSameFilesAndOptions) {
  editortest::WriteSolidJpeg(dir / "wide.jpg", 3000, 700, Qt::darkCyan);
  const std::vector<std::string> files{P("red.jpg"), P("two.tif"), P("wide.jpg"), P("green.bmp")};
  TOptions options;
  options.PageWidth = "900";
  options.PageHeight = "1100";
  options.Margin = "6";
  options.Compression = "300";
  options.LayoutIndex = 1;
  options.Title = "Same bytes";
  options.Grayscale = true;
  TempDir desktop;
  const std::string expected = DesktopPdf(files, options, desktop, 4242);

  // A quality past 100 comes only from a settings file, under the 8-bit rule.
  TOptions quality;
  quality.Compression = "300";
  SaveSettings(Q(dir / "quality.ini"), quality, TSessionValues());
  std::vector<std::string> arguments{
      "-j",         "3",    "--width",  "900",        "--height",    "1100",
      "--margin",   "6",    "--layout", "none",       "--title",     "Same bytes",
      "--settings", P("quality.ini"), "--grayscale"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  arguments.insert(arguments.end(), {"-o", P("cli.pdf")});
  const auto run = RunCli(arguments, "PAPERLOOM_IMAGE_NAME_SEED=4242");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "cli.pdf");
  EXPECT_TRUE(MaskDates(ReadFile(dir / "cli.pdf")) == MaskDates(expected));
}

// A picture under the name of another format is read by its content: the same document as
// under its own name.
TEST_F(BatchToolTest, PicturesUnderTheNamesOfOtherFormatsReadByTheirContent) {
  fs::copy_file(dir / "red.jpg", dir / "red.png");
  fs::copy_file(dir / "two.tif", dir / "two.jpg");
  fs::copy_file(dir / "green.bmp", dir / "green.gif");
  const auto make = [&](const std::vector<std::string>& names, const std::string& output) {
    std::vector<std::string> arguments;
    for (const std::string& name : names) arguments.push_back(P(name));
    arguments.insert(arguments.end(), {"-o", P(output)});
    const auto run = RunCli(arguments, "PAPERLOOM_IMAGE_NAME_SEED=77");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / output);
    return MaskDates(ReadFile(dir / output));
  };
  const std::string right = make({"red.jpg", "two.tif", "green.bmp"}, "right.pdf");
  const std::string renamed = make({"red.png", "two.jpg", "green.gif"}, "renamed.pdf");
  EXPECT_EQ(PdfInfo(dir / "renamed.pdf", "Pages"), "4");
  EXPECT_TRUE(renamed == right);
}

// PSNR of the page picture of `pdf`'s page 1 against `reference` (same size), colour only.
double PagePsnr(const fs::path& pdf, const QImage& reference) {
  const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "-image");
  const auto extracted =
      RunCommand("pdfimages -j " + Quote(pdf.string()) + " " + Quote(prefix.string()));
  EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
  const QImage page(Q(prefix.string() + "-000.jpg"));
  EXPECT_EQ(page.size(), reference.size());
  if (page.size() != reference.size()) return 0;
  double squared = 0;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const QRgb a = page.pixel(x, y), b = reference.pixel(x, y);
      for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
        squared += d * d;
      }
    }
  }
  return 10 * std::log10(255.0 * 255.0 * 3 * page.width() * page.height() / squared);
}

// --direct renders from the decoded file: a lossless picture of the page's size comes out
// closer to itself than through the pool JPEG, the document is otherwise the same (pages,
// image sizes), and without --direct the bytes stay those of the default road.
TEST_F(BatchToolTest, DirectRendersFromTheDecodedFileWithOneJpegGenerationLess) {
  QImage detail(300, 400, QImage::Format_RGB32);
  for (int y = 0; y < detail.height(); ++y) {
    for (int x = 0; x < detail.width(); ++x) {
      // Fine stripes and a gradient: the kind of detail a JPEG generation loses.
      const int stripe = ((x / 2 + y / 3) % 2) * 90;
      detail.setPixel(x, y, qRgb(40 + stripe + x / 4, 60 + (y * 150) / 400, 200 - stripe));
    }
  }
  ASSERT_TRUE(detail.save(Q(dir / "detail.png")));
  const std::vector<std::string> page{"--width", "300", "--height", "400", P("detail.png")};
  const auto run = [&](std::vector<std::string> arguments, const std::string& output) {
    arguments.insert(arguments.end(), page.begin(), page.end());
    arguments.insert(arguments.end(), {P("two.tif"), "-o", P(output)});
    const auto result = RunCli(arguments, "PAPERLOOM_IMAGE_NAME_SEED=3");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / output);
    return MaskDates(ReadFile(dir / output));
  };
  const std::string pooled = run({}, "pooled.pdf");
  const std::string direct = run({"--direct"}, "direct.pdf");
  EXPECT_TRUE(run({"-j", "3"}, "again.pdf") == pooled);
  EXPECT_FALSE(direct == pooled);
  EXPECT_EQ(ImageList(dir / "direct.pdf"), ImageList(dir / "pooled.pdf"));
  const double pooledPsnr = PagePsnr(dir / "pooled.pdf", detail);
  const double directPsnr = PagePsnr(dir / "direct.pdf", detail);
  EXPECT_GT(directPsnr, pooledPsnr + 1.0) << "direct " << directPsnr << ", pooled " << pooledPsnr;
  // The TIFF's pages look the same either way.
  EXPECT_TRUE(Near(Render(dir / "direct.pdf", 2), 10, 10, Qt::blue));
  EXPECT_TRUE(Near(Render(dir / "direct.pdf", 3), 10, 10, Qt::yellow));
}

TEST_F(BatchToolTest, OneJobAndManyJobsGiveTheSameBytes) {
  std::vector<std::string> files;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "page" + std::to_string(i) + ".jpg";
    editortest::WriteSolidJpeg(dir / name, 500 + 300 * i, 700 + 200 * i,
                               QColor::fromHsv(40 * i, 200, 220));
    files.push_back(P(name));
  }
  files.push_back(P("two.tif"));
  struct TRunCase {
    const char* jobs;
    const char* seed;
    const char* output;
  };
  const TRunCase runs[] = {{"1", "7", "one.pdf"}, {"5", "7", "five.pdf"}, {"5", "8", "other.pdf"}};
  std::vector<std::string> masked;
  for (const TRunCase& r : runs) {
    SCOPED_TRACE(r.output);
    std::vector<std::string> arguments{"-j", r.jobs, "-o", P(r.output)};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto run = RunCli(arguments, std::string("PAPERLOOM_IMAGE_NAME_SEED=") + r.seed);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / r.output);
    masked.push_back(MaskDates(ReadFile(dir / r.output)));
  }
  EXPECT_EQ(PdfInfo(dir / "five.pdf", "Pages"), "9");
  EXPECT_TRUE(masked[0] == masked[1]) << "one job and five jobs differ";
  // The seed reaches the image names: another seed gives other names.
  EXPECT_FALSE(masked[1] == masked[2]);
}

struct TRefusalCase {
  const char* name;
  std::vector<std::string> arguments;  // "@name" stands for the test folder's file "name"
  const char* environment;
  int exitCode;
  const char* message;  // "@name" likewise
};

// Refused command lines and files: the exit status, the message, and nothing written.
TEST_F(BatchToolTest, RefusedArgumentsAndFiles) {
  editortest::WriteTruncatedJpeg(dir / "broken.jpg", 64, 64);
  WriteFile(dir / "fake.tif", "no TIFF inside");
  WriteFile(dir / "notes.txt", "text");
  WriteFile(dir / "noise.raw", std::string("\0\xFF\x01\x80", 4));
  WriteFile(dir / "noise.tif", std::string("\0\xFF\x01\x80", 4));
  WriteFile(dir / "manual.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  WriteFile(dir / "saved.jpg", "%PDF-1.7\n");
  ASSERT_EQ(::mkfifo(P("pipe.jpg").c_str(), 0600), 0);
  TOptions badWidth;
  badWidth.PageWidth = "wide";
  SaveSettings(Q(dir / "bad.ini"), badWidth, TSessionValues());
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "kept");
  SaveSettings(Q(dir / "kept" / "settings.ini"), TOptions(), TSessionValues());
  WriteFile(dir / "kept" / "preferences.ini", "[Page]\nResolution=fine\n");
  const std::vector<std::string> out{"@red.jpg", "-o", "@out.pdf"};
  const auto with = [&out](std::vector<std::string> front) {
    front.insert(front.end(), out.begin(), out.end());
    return front;
  };
  const TRefusalCase cases[] = {
      {"no arguments", {}, "", 2, "paperloom-cli: no input FILE given"},
      {"no output", {"@red.jpg"}, "", 2, "no output file given (-o OUT.pdf)"},
      {"unknown option", with({"--colour"}), "", 2, "Unknown option 'colour'."},
      {"missing value",
       {"@red.jpg", "-o", "@out.pdf", "--width"},
       "",
       2,
       "Missing value after '--width'."},
      {"width not an integer", with({"--width", "wide"}), "", 2,
       "--width: 'wide' is not a valid integer value"},
      {"width zero", with({"--width", "0"}), "", 2, "--width: 0 is below 1"},
      {"height negative", with({"--height=-5"}), "", 2, "--height: -5 is below 1"},
      {"margin negative", with({"--margin=-1"}), "", 2, "--margin: -1 is below 0"},
      {"quality not an integer", with({"--quality", "high"}), "", 2,
       "--quality: 'high' is not a valid integer value"},
      {"quality zero", with({"--quality", "0"}), "", 2, "--quality: 0 is below 1"},
      {"quality negative", with({"--quality=-80"}), "", 2, "--quality: -80 is below 1"},
      {"quality past 100", with({"--quality", "300"}), "", 2, "--quality: 300 is above 100"},
      {"unknown layout", with({"--layout", "sideways"}), "", 2,
       "--layout: 'sideways' is none of fullscreen, none, outlines, thumbnails"},
      {"no jobs", with({"-j", "0"}), "", 2, "--jobs: 0 is below 1"},
      {"resolution zero", with({"--dpi", "0"}), "", 2,
       "--dpi: The page resolution must be 1 to 9600 dpi, not 0."},
      {"resolution not an integer", with({"--dpi", "300dpi"}), "", 2,
       "--dpi: '300dpi' is not a valid integer value"},
      {"unknown paper", with({"--paper", "A3"}), "", 2,
       "--paper: 'A3' is none of A4, A5, Letter, Legal"},
      {"paper resolution bad", with({"--paper", "A4@fine"}), "", 2,
       "--paper: 'fine' is not a valid integer value"},
      {"paper and width", with({"--paper", "A4", "--width", "100"}), "", 2,
       "--paper sets the page size; give it without --width and --height"},
      {"paper and dpi disagree", with({"--paper", "A4@300", "--dpi", "150"}), "", 2,
       "--paper A4@300 and --dpi 150 name different resolutions"},
      {"kept resolution bad", with({"--settings", "@kept/settings.ini"}), "", 1,
       "'@kept/preferences.ini': Page resolution: 'fine' is not a valid integer value"},
      {"bad seed", out, "PAPERLOOM_IMAGE_NAME_SEED=soon", 2,
       "PAPERLOOM_IMAGE_NAME_SEED: 'soon' is not a decimal number"},
      {"missing file",
       {"@red.jpg", "@nothing.jpg", "-o", "@out.pdf"},
       "",
       1,
       "paperloom-cli: '@nothing.jpg': Cannot open file"},
      {"damaged JPEG after a good file",
       {"@red.jpg", "@broken.jpg", "-o", "@out.pdf"},
       "",
       1,
       "'@broken.jpg': Cannot read picture file"},
      {"unknown extension",
       {"@notes.txt", "-o", "@out.pdf"},
       "",
       1,
       "'@notes.txt': Cannot read picture file \"@notes.txt\": it is plain text, not a picture"},
      {"unknown extension and content",
       {"@noise.raw", "-o", "@out.pdf"},
       "",
       1,
       "'@noise.raw': Cannot read picture file \"@noise.raw\": unknown picture file extension"},
      {"not a TIFF",
       {"@fake.tif", "-o", "@out.pdf"},
       "",
       1,
       "'@fake.tif': Cannot read picture file \"@fake.tif\": it is plain text, not a picture"},
      {"no TIFF, no known content",
       {"@noise.tif", "-o", "@out.pdf"},
       "",
       1,
       "'@noise.tif': Unable to open file '@noise.tif'"},
      {"settings file missing", with({"--settings", "@none.ini"}), "", 1,
       "'@none.ini': no such settings file"},
      {"settings number bad", with({"--settings", "@bad.ini"}), "", 1,
       "'@bad.ini': Width: 'wide' is not a valid integer value"},
      {"output folder missing",
       {"@red.jpg", "-o", "@missing/out.pdf"},
       "",
       1,
       "'@missing/out.pdf': its folder does not exist"},
      {"output is a folder", {"@red.jpg", "-o", "@sub"}, "", 1, "'@sub': is a folder"},
      {"input is a folder", {"@red.jpg", "@sub", "-o", "@out.pdf"}, "", 1,
       "paperloom-cli: '@sub': is a folder\n"},
      {"input is a FIFO", {"@pipe.jpg", "-o", "@out.pdf"}, "", 1,
       "'@pipe.jpg': is a FIFO, not a regular file"},
      {"input is a PDF", {"@manual.pdf", "-o", "@out.pdf"}, "", 1,
       "'@manual.pdf': is a PDF document, not a picture"},
      {"a PDF named as a JPEG", {"@red.jpg", "@saved.jpg", "-o", "@out.pdf"}, "", 1,
       "'@saved.jpg': is a PDF document, not a picture"},
  };
  const std::string folder = dir.Path().string() + "/";
  // "@" that starts a name stands for the folder; "A4@300" stays as it is.
  const auto expand = [&folder](std::string text) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
      if (at == 0 || std::string_view("'\" ").find(text[at - 1]) != std::string_view::npos) {
        text.replace(at, 1, folder);
      }
    }
    return text;
  };
  const std::set<std::string> before = FilesInFolder();
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(expand(argument));
    const auto run = RunCli(arguments, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(expand(c.message)), std::string::npos) << run.output;
    if (c.exitCode == 2) {
      EXPECT_NE(run.output.find("Try 'paperloom-cli --help'."), std::string::npos) << run.output;
    }
    EXPECT_EQ(FilesInFolder(), before);
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
  }
}

TEST_F(BatchToolTest, AnExistingOutputIsReplacedOnlyWithForce) {
  WriteFile(dir / "out.pdf", "keep me");
  const auto refused = RunCli({P("red.jpg"), "-o", P("out.pdf")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("'" + P("out.pdf") + "': exists; give -f to overwrite it"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "keep me");
  for (const char* force : {"-f", "--force"}) {
    SCOPED_TRACE(force);
    const auto run = RunCli({force, "-q", P("green.bmp"), "-o", P("out.pdf")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
    EXPECT_EQ(PdfInfo(dir / "out.pdf", "Pages"), "1");
  }
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"green.bmp", "out.pdf", "red.jpg", "two.tif"}));
}

// A FIFO would block after all the rendering, a device would be replaced by a file, and an
// input named as the output would be overwritten: each is refused before anything is read.
TEST_F(BatchToolTest, OutputsThatAreNoRegularFilesOrAnInputAreRefused) {
  ASSERT_EQ(::mkfifo(P("fifo.pdf").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir / "device.pdf");
  fs::create_hard_link(dir / "red.jpg", dir / "same.pdf");
  fs::create_symlink("red.jpg", dir / "link.pdf");
  const std::string red = ReadFile(dir / "red.jpg");
  const struct {
    const char* output;
    std::string message;
  } cases[] = {
      {"fifo.pdf", "is a FIFO, not a regular file"},
      {"device.pdf", "is a character device, not a regular file"},
      {"red.jpg", "is the same file as the input '" + P("red.jpg") + "'"},
      {"same.pdf", "is the same file as the input '" + P("red.jpg") + "'"},
      {"link.pdf", "is the same file as the input '" + P("red.jpg") + "'"},
  };
  const std::set<std::string> before = FilesInFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const auto run = RunCommand("timeout 60 " + Quote(PAPERLOOM_CLI) + " -f " +
                                Quote(P("green.bmp")) + " " + Quote(P("red.jpg")) + " -o " +
                                Quote(P(c.output)) + " </dev/null");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "paperloom-cli: '" + P(c.output) + "': " + c.message + "\n");
    EXPECT_EQ(ReadFile(dir / "red.jpg"), red);
    EXPECT_EQ(FilesInFolder(), before);
  }
  EXPECT_EQ(fs::status(dir / "fifo.pdf").type(), fs::file_type::fifo);
}

// Where the user may write the file but not create one beside it, it is written in place.
// Root may create files anywhere, so then an unprivileged child runs the tool.
TEST_F(BatchToolTest, AWritableFileInAFolderThatRefusesNewFilesIsWrittenInPlace) {
  fs::create_directory(dir / "locked");
  WriteFile(dir / "locked" / "out.pdf", "old content");
  std::string asUser;
  if (::geteuid() == 0) {
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(dir.Path(), fs::perms(0755));
    fs::permissions(dir / "red.jpg", fs::perms(0644));
    ASSERT_EQ(::chown(P("locked/out.pdf").c_str(), 65534, 65534), 0);
  } else {
    fs::permissions(dir / "locked", fs::perms(0555));
  }
  struct stat before {};
  ASSERT_EQ(::stat(P("locked/out.pdf").c_str(), &before), 0);
  const auto run = RunCommand(asUser + Quote(PAPERLOOM_CLI) + " -q -f " + Quote(P("red.jpg")) +
                              " -o " + Quote(P("locked/out.pdf")) + " </dev/null");
  fs::permissions(dir / "locked", fs::perms(0755));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  struct stat after {};
  ASSERT_EQ(::stat(P("locked/out.pdf").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(PdfInfo(dir / "locked" / "out.pdf", "Pages"), "1");
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "locked" / "out.pdf");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()), 1);
}

// The message names the user's file and the system's reason, and nothing is left behind.
TEST_F(BatchToolTest, AFullDiskNamesTheOutputAndTheReason) {
  fs::create_directory(dir / "small");
  if (::mount("tmpfs", P("small").c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  for (const char* force : {"", "-f"}) {
    SCOPED_TRACE(force);
    std::vector<std::string> arguments = {"-q", P("red.jpg"), "-o", P("small/out.pdf")};
    if (*force != 0) arguments.insert(arguments.begin(), force);
    const auto run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "paperloom-cli: '" + P("small/out.pdf") +
                              "': SaveToStream --cannot write the file. \"" + P("small/out.pdf") +
                              "\": " + std::generic_category().message(ENOSPC) + "\n");
    EXPECT_TRUE(fs::is_empty(dir / "small"));
  }
  ::umount2(P("small").c_str(), MNT_DETACH);
}

TEST_F(BatchToolTest, TitlesOutsideLatin1ReadBackAsGiven) {
  const std::string title =
      "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE5\xA0\xB1\xE5\x91\x8A \xC5\x92uvre \xE2\x82\xAC";
  const auto run = RunCli({"-q", "--title", title, P("red.jpg"), "-o", P("out.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Title"), title);
}

// Two runs at once in the same working folder: each PDF holds its own pictures only.
TEST_F(BatchToolTest, RunsSideBySideKeepTheirOwnImages) {
  const QColor colours[] = {Qt::red, Qt::blue};
  std::string arguments[2];
  for (int run = 0; run < 2; ++run) {
    for (int i = 0; i < 6; ++i) {
      const std::string name = "run" + std::to_string(run) + "-" + std::to_string(i) + ".jpg";
      editortest::WriteSolidJpeg(dir / name, 600 + 10 * i, 800, colours[run]);
      arguments[run] += " " + Quote(P(name));
    }
    arguments[run] += " -q -j 2 -o " + Quote(P("run" + std::to_string(run) + ".pdf"));
  }
  const std::string cli = Quote(PAPERLOOM_CLI);
  const auto both = RunCommand("cd " + Quote(dir.Path().string()) + " && " + cli + arguments[0] +
                               " & first=$!; " + cli + arguments[1] +
                               " & second=$!; wait $first && wait $second");
  ASSERT_EQ(both.exitCode, 0) << both.output;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const fs::path pdf = dir / ("run" + std::to_string(run) + ".pdf");
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
    for (int page = 1; page <= 6; ++page) {
      EXPECT_TRUE(Near(Render(pdf, page), 300, 400, colours[run])) << "page " << page;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "temp.jpg"));
}

// "-o -": the PDF alone on standard output, the same bytes as written to a file; progress and
// the closing note on standard error; nothing left in the temporary folder.
TEST_F(BatchToolTest, DashWritesThePdfToStandardOutput) {
  const auto toFile = RunCli({"-q", P("red.jpg"), P("two.tif"), "-o", P("file.pdf")},
                             "PAPERLOOM_IMAGE_NAME_SEED=5");
  ASSERT_EQ(toFile.exitCode, 0) << toFile.output;
  fs::create_directory(dir / "tmp");
  fs::create_directory(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  // Qt puts a runtime folder of its own into the temporary folder unless it has one.
  const auto toPipe = testsupport::RunCommand(
      "{ env PAPERLOOM_IMAGE_NAME_SEED=5 TMPDIR=" + Quote(P("tmp")) +
      " XDG_RUNTIME_DIR=" + Quote(P("runtime")) + " " + Quote(PAPERLOOM_CLI) +
      " " + Quote(P("red.jpg")) + " " + Quote(P("two.tif")) + " -o - </dev/null | cat > " +
      Quote(P("piped.pdf")) + "; }");
  EXPECT_EQ(toPipe.exitCode, 0);
  EXPECT_EQ(toPipe.output,
            // The TIFF's second page is known once the TIFF is read.
            "page 1/2\npage 2/3\npage 3/3\n"
            "paperloom-cli: wrote the PDF to standard output, 3 page(s)\n");
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "piped.pdf");
  EXPECT_TRUE(MaskDates(ReadFile(dir / "piped.pdf")) == MaskDates(ReadFile(dir / "file.pdf")));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// A picture that does not fit into the memory the process may have is named with the reason,
// never "std::bad_alloc".
TEST_F(BatchToolTest, APictureTooLargeForTheMemoryLeftIsNamed) {
  editortest::WriteSolidJpeg(dir / "large.jpg", 6000, 6000, Qt::white);
  // About 98 MiB of address space: enough for the tool and a small picture, not for 6000 x 6000
  // pixels. Sanitizer builds reserve far more at start and cannot run under it.
  const auto limited = [this](const std::string& input) {
    return testsupport::RunCommand("{ ulimit -v 100000; " + Quote(PAPERLOOM_CLI) + " -q -f -j 1 " +
                                   Quote(P(input)) + " -o " + Quote(P("out.pdf")) +
                                   " </dev/null; }");
  };
  if (limited("red.jpg").exitCode != 0) GTEST_SKIP() << "the tool does not start in 98 MiB";
  const auto run = limited("large.jpg");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "paperloom-cli: not enough memory to decode '" + P("large.jpg") +
                            "' (6000 \u00D7 6000 pixels)\n");
}

TEST_F(BatchToolTest, ProgressLinesHelpAndVersion) {
  const auto lines = RunCli({P("two.tif"), "-o", P("out.pdf")});
  EXPECT_EQ(lines.exitCode, 0);
  EXPECT_EQ(lines.output,
            "page 1/2\npage 2/2\npaperloom-cli: wrote '" + P("out.pdf") + "', 2 page(s)\n");
  const auto quiet = RunCli({"-q", "-f", P("two.tif"), "-o", P("out.pdf")});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.output, "");
  const auto help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output.rfind("Usage: paperloom-cli [options] FILE... -o OUT.pdf\n", 0), 0u)
      << help.output;
  for (const char* option : {"--width N", "--layout MODE", "-j, --jobs N", "-f, --force"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  const auto version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The version given to CMake's project(), handed to this test by the build files.
  EXPECT_EQ(version.output, std::string("paperloom-cli ") + PAPERLOOM_PROJECT_VERSION + "\n");
}

}  // namespace
