// The export page template printed through the report component, read back by outside
// readers and compared with a checked-in file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "pdf/ExportTemplate.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/TestJpeg.h"

namespace fs = std::filesystem;
using testsupport::Quote;
using testsupport::RunCommand;

namespace {

// The macro expands to a string literal, which the compiler joins with "/pdf".
const fs::path kFixtures = PAPERLOOM_FIXTURES_DIR "/pdf";

// The matches refer into text, which must outlive them.
std::vector<std::smatch> AllMatches(const std::string& text, const std::regex& pattern) {
  return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

// qpdf's JSON with the line breaks and indentation removed.
std::string QpdfJson(const fs::path& pdf, const std::string& key) {
  // Only the path is quoted for the shell, so the key has to be a plain word.
  const auto result = RunCommand("qpdf --json --json-key=" + key + " " + Quote(pdf.string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Lets the patterns below match nested values on one line, without depending on how deep qpdf
  // indents them. Spaces after colons remain.
  return std::regex_replace(result.output, std::regex("\n *"), "");
}

// Relies on the catalog being object 1 in the files written here. The exit code is not checked,
// but a failed command leaves output in which the expected entries are not found.
std::string Catalog(const fs::path& pdf) {
  return RunCommand("qpdf --show-object=1 " + Quote(pdf.string())).output;
}

class ExportTemplateTest : public ::testing::Test {
 protected:
  ExportTemplateTest() : template_(report_) {
    // The print handler adds an outline entry to each page and throws when outlines are off.
    report_.SetUseOutlines(true);
    report_.SetPageMode(pmUseThumbs);
    report_.SetFileName((dir_ / "export.pdf").string());
  }
  // Prints one page per JPEG and writes the file.
  fs::path Export(const std::vector<TJPEGImage>& pages) {
    report_.StartDocument();
    for (const TJPEGImage& jpeg : pages) template_.PrintJpegPage(jpeg);
    report_.FinishDocument();
    const fs::path path = report_.FileName();
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(path);
    return path;
  }

  // The order of these members matters. The template is built on the report, so the report comes
  // first and is destroyed later, and the folder outlives both.
  testsupport::TempDir dir_;
  TPReport report_;
  TExportTemplate template_;
};

TEST_F(ExportTemplateTest, HoldsItsStoredValues) {
  TPRPage& page = template_.PRPage1();
  TPRLayoutPanel& panel = template_.PRLayouTPanel1();
  TPRJpegImage& item = template_.PRJpegImage1();
  EXPECT_EQ(page.Name(), "PRPage1");
  EXPECT_EQ(panel.Name(), "PRLayouTPanel1");
  EXPECT_EQ(item.Name(), "PRJpegImage1");
  EXPECT_EQ(page.BoundsRect(), (TPRRect{0, 0, 700, 873}));
  // The panel starts one unit inside the margin of 20, and the same 21 is left on the far side:
  // 700 - 42 = 658 and 873 - 42 = 831.
  EXPECT_EQ(panel.BoundsRect(), (TPRRect{21, 21, 21 + 658, 21 + 831}));
  EXPECT_EQ(item.BoundsRect(), (TPRRect{0, 0, 658, 831}));
  for (int32_t margin :
       {page.MarginTop(), page.MarginLeft(), page.MarginRight(), page.MarginBottom()}) {
    EXPECT_EQ(margin, 20);
  }
  EXPECT_EQ(panel.Parent(), &page);
  EXPECT_EQ(item.Parent(), &panel);
  EXPECT_EQ(panel.Align(), alClient);
  EXPECT_EQ(item.Align(), alClient);
  EXPECT_TRUE(item.SharedImage());
  EXPECT_TRUE(item.Stretch());
  EXPECT_TRUE(item.Printable());
  EXPECT_TRUE(static_cast<bool>(page.OnPrintPage));
}

TEST_F(ExportTemplateTest, PageSizeAndMarginFollowTheLayoutRules) {
  struct Case {
    int32_t width, height, margin;
    int32_t pageWidth, pageHeight, pageMargin;
    TPRRect panel;
  };
  // The margin passed in is added once to each page side, and half of it, rounded down, becomes
  // the page margin: 7 gives 1207 x 1507 and 3. The panel begins one unit after that margin and is
  // as large as the page, while the image keeps the size asked for.
  const Case cases[] = {
      {1200, 1500, 0, 1200, 1500, 0, {1, 1, 1201, 1501}},
      {1200, 1500, 10, 1210, 1510, 5, {6, 6, 1216, 1516}},
      {1200, 1500, 7, 1207, 1507, 3, {4, 4, 1211, 1511}},
      // Margins of 20 are the template's own: no layout runs and the panel stays put.
      {1200, 1500, 40, 1240, 1540, 20, {21, 21, 1261, 1561}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("margin " + std::to_string(c.margin));
    TPReport report;
    // A new template for each case, because the last case depends on the margins still being the
    // stored 20.
    TExportTemplate fresh(report);
    fresh.SetPageSize(c.width, c.height, c.margin);
    const TPRPage& page = fresh.PRPage1();
    EXPECT_EQ(page.Width(), c.pageWidth);
    EXPECT_EQ(page.Height(), c.pageHeight);
    for (int32_t margin :
         {page.MarginTop(), page.MarginLeft(), page.MarginRight(), page.MarginBottom()}) {
      EXPECT_EQ(margin, c.pageMargin);
    }
    EXPECT_EQ(fresh.PRLayouTPanel1().BoundsRect(), c.panel);
    EXPECT_EQ(fresh.PRJpegImage1().BoundsRect(), (TPRRect{0, 0, c.width, c.height}));
  }
}

TEST_F(ExportTemplateTest, ThreePagesGetOutlineEntriesOneOpenActionAndOwnImages) {
  template_.SetPageSize(120, 150, 10);  // pages 130 x 160, margins 5
  const fs::path pdf =
      Export({testjpeg::Solid(12, 15, {255, 0, 0}), testjpeg::Solid(12, 15, {0, 255, 0}),
              testjpeg::Solid(24, 30, {0, 0, 255})});
  const std::string bytes = testsupport::ReadFile(pdf);

  // Outline: three items in page order, each showing the top edge of its page.
  const std::string outlineJson = QpdfJson(pdf, "outlines");
  // The groups are the page object, the top coordinate, the page position and the title. The raw
  // string needs its own delimiter because the pattern itself contains a parenthesis followed by a
  // quote.
  const auto outlines = AllMatches(
      outlineJson,
      std::regex(
          R"re("dest": \["(\d+) 0 R","/XYZ",0,(\d+),1\],"destpageposfrom1": (\d+),"kids": \[\],"object": "\d+ 0 R","open": \w+,"title": "([^"]*)")re"));
  ASSERT_EQ(outlines.size(), 3u);
  std::vector<std::string> pageObjects;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outlines[i][4], "Page " + std::to_string(i + 1));
    EXPECT_EQ(outlines[i][3], std::to_string(i + 1));
    // PDF coordinates grow upwards from the bottom edge, so the top of a page 160 high is 160.
    EXPECT_EQ(outlines[i][2], "160");
    pageObjects.push_back(outlines[i][1]);
    // Checked in the raw bytes too, which fixes the order of the entries and their line ends;
    // qpdf's JSON hides both.
    EXPECT_NE(bytes.find("/Title (Page " + std::to_string(i + 1) + ")\r\n/Parent 2 0 R\r\n/Dest [" +
                         pageObjects.back() + " 0 R /XYZ 0 160 1 ]"),
              std::string::npos);
  }
  EXPECT_EQ(AllMatches(bytes, std::regex("/Title \\(Page ")).size(), 3u);

  // One open action, on the first page, 10 units above its top edge.
  const std::string catalog = Catalog(pdf);
  EXPECT_NE(catalog.find("/OpenAction [ " + pageObjects[0] + " 0 R /XYZ 0 170 1 ]"),
            std::string::npos)
      << catalog;
  EXPECT_NE(catalog.find("/PageMode /UseThumbs"), std::string::npos) << catalog;
  // Counted over the whole file, so an action repeated for the later pages would show.
  EXPECT_EQ(AllMatches(bytes, std::regex("/OpenAction")).size(), 1u);

  // Every page has an image of its own, named after the item followed by a number.
  const std::string pagesJson = QpdfJson(pdf, "pages");
  // Group 1 is the whole image name and group 2 its number.
  const auto names = AllMatches(pagesJson, std::regex(R"re("name": "/(PRJpegImage1(\d+))")re"));
  ASSERT_EQ(names.size(), 3u);
  std::set<std::string> distinct;
  for (const auto& name : names) {
    distinct.insert(name[1]);
    EXPECT_LE(std::stoi(name[2]), 65534);
    // The image is 120 x 150. Its left edge is the margin of 5 plus 1, and its bottom is 160 - 6 -
    // 150 = 4.
    EXPECT_NE(bytes.find("q\n120 0 0 150 6 4 cm\n/" + name[1].str() + " Do\nQ\n"),
              std::string::npos);
  }
  EXPECT_EQ(distinct.size(), 3u);

  const auto list = RunCommand("pdfimages -list " + Quote(pdf.string()));
  // The groups are page, width and height. The type jpeg at the end of the row shows that the data
  // is stored still compressed.
  const auto rows =
      AllMatches(list.output, std::regex(R"( +(\d) +\d+ image +(\d+) +(\d+) +rgb +3 +8 +jpeg )"));
  ASSERT_EQ(rows.size(), 3u) << list.output;
  // Pixel sizes of the pictures, not the 120 x 150 at which each is drawn.
  const char* sizes[][2] = {{"12", "15"}, {"12", "15"}, {"24", "30"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i][1], std::to_string(i + 1));
    EXPECT_EQ(rows[i][2], sizes[i][0]);
    EXPECT_EQ(rows[i][3], sizes[i][1]);
  }
}

TEST_F(ExportTemplateTest, WritesTheChosenPageMode) {
  const std::pair<TPdfPageMode, const char*> modes[] = {{pmFullScreen, "/FullScreen"},
                                                        {pmUseNone, "/UseNone"},
                                                        {pmUseOutlines, "/UseOutlines"},
                                                        {pmUseThumbs, "/UseThumbs"}};
  for (const auto& [mode, name] : modes) {
    SCOPED_TRACE(name);
    report_.SetPageMode(mode);
    const fs::path pdf = Export({testjpeg::Solid(8, 8, {9, 9, 9})});
    // The space at the end closes the name, so a longer name with the same beginning would not
    // match.
    EXPECT_NE(Catalog(pdf).find(std::string("/PageMode ") + name + " "), std::string::npos);
  }
}

TEST_F(ExportTemplateTest, WithoutOutlinesThePrintHandlerFails) {
  report_.SetUseOutlines(false);
  report_.StartDocument();
  pdftest::ExpectError<EPdfInvalidOperation>(
      [&] {
        template_.PrintJpegPage(testjpeg::Solid(8, 8, {1, 2, 3}));
      },
      "GetOutlineRoot --invalid operation.");
  // The failed print leaves the document open, and the caller has to abort it. Aborting must not
  // leave a file behind.
  EXPECT_TRUE(report_.HasDocument());
  report_.AbortDocument();
  EXPECT_FALSE(fs::exists(report_.FileName()));
}

// At a page resolution other than 72 units per inch every length and position reaches the
// PDF scaled by 72 / resolution: the media box rounded to whole units, the image placement to
// hundredths, the destinations to whole units; the JPEG keeps its pixels.
TEST_F(ExportTemplateTest, PageResolutionScalesEveryCoordinate) {
  struct TResolutionCase {
    int32_t resolution;
    int32_t width, height, margin;
    const char* mediaBox;
    const char* placement;
    const char* outlineTop;
    const char* openTop;
  };
  // At resolution 200 the page is 1674 x 2359 units, which times 0.36 rounds to 603 x 849. The
  // image starts at 11 x 0.36 = 3.96, and its bottom is 849 - 3.96 - 842.04 = 3, measured from the
  // rounded height. That rounding also makes the bottom -0.16 at resolution 300, where the exact
  // height would give -0.24. The opening position lies 10 units above the top, here 3.6, which
  // gives 853.
  const TResolutionCase cases[] = {
      {72, 120, 150, 10, "0 0 130 160", "120 0 0 150 6 4", "160", "170"},
      {300, 2480, 3508, 0, "0 0 595 842", "595.2 0 0 841.92 0.24 -0.16", "842", "844"},
      {150, 1240, 1754, 0, "0 0 595 842", "595.2 0 0 841.92 0.48 -0.4", "842", "847"},
      {200, 1654, 2339, 20, "0 0 603 849", "595.44 0 0 842.04 3.96 3", "849", "853"},
  };
  for (const TResolutionCase& c : cases) {
    SCOPED_TRACE(c.resolution);
    report_.SetPageResolution(c.resolution);
    template_.SetPageSize(c.width, c.height, c.margin);
    // A tenth of the layout size keeps the picture small; the drawn size comes from the page size
    // and not from the pixels.
    const fs::path pdf = Export({testjpeg::Solid(c.width / 10, c.height / 10, {0, 90, 200})});
    const std::string bytes = testsupport::ReadFile(pdf);
    EXPECT_NE(bytes.find(std::string("/MediaBox [") + c.mediaBox + " ]"), std::string::npos);
    // The leading q ties the placement to the start of the drawing block. The number after the
    // image name is left out because it varies.
    EXPECT_NE(bytes.find(std::string("\nq\n") + c.placement + " cm\n/PRJpegImage1"),
              std::string::npos)
        << bytes.substr(0, 2000);
    EXPECT_NE(bytes.find(std::string(" 0 R /XYZ 0 ") + c.outlineTop + " 1 ]"), std::string::npos);
    EXPECT_NE(Catalog(pdf).find(std::string("/XYZ 0 ") + c.openTop + " 1 ]"), std::string::npos);
  }
  // The rejected zero must not replace the last value set by the loop, which is 200.
  pdftest::ExpectError<EPdfInvalidValue>([&] { report_.SetPageResolution(0); },
                                         "SetPageResolution --invalid value.");
  EXPECT_EQ(report_.PageResolution(), 200);
}

// The whole file of a fixed three-page export, byte for byte: fixed clock, fixed image
// names and a checked-in JPEG.
TEST_F(ExportTemplateTest, MatchesTheCheckedInFile) {
  // Has to stay alive until the export is done, so that the dates in the file do not follow the
  // real clock.
  pdftest::FixedClock clock(2005, 4, 9, 2, 47, 42);
  TJPEGImage jpeg;
  // Filled in by hand because only the bytes are loaded; the size has to agree with the picture in
  // the file.
  jpeg.Width = 12;
  jpeg.Height = 15;
  const std::string data = testsupport::ReadFile(kFixtures / "report-page.jpg");
  jpeg.Data.assign(data.begin(), data.end());
  report_.SetTitle("Paperloom");
  report_.SetAuthor("Quorvane");
  report_.SetCreator("Quorvane");
  template_.SetPageSize(120, 150, 10);
  // Seeded directly before the export, since the instance is shared and earlier draws in the same
  // process would shift the image names.
  TPRRandom::Instance().Seed(2005);
  const fs::path pdf = Export({jpeg, jpeg, jpeg});
  // As in PdfGoldenTest: PAPERLOOM_UPDATE_GOLDEN=1 rewrites the file; review the difference.
  if (std::getenv("PAPERLOOM_UPDATE_GOLDEN") != nullptr) {
    // After an update the comparison below reads back what was just written, so such a run proves
    // nothing about the content.
    testsupport::WriteFile(kFixtures / "report-three-pages.pdf", testsupport::ReadFile(pdf));
  }
  EXPECT_EQ(testsupport::ReadFile(pdf),
            testsupport::ReadFile(kFixtures / "report-three-pages.pdf"));
}

}  // namespace
