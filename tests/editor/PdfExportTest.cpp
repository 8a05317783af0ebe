/*
 * Drives the export of a Project to PDF, through the dialogs with ExportPdf and directly with
 * WritePdf, and judges the files with outside tools as well as by their bytes. A test fills the
 * fixture's project and options, exports into a temporary folder, then reads the result back
 * through pdfinfo, pdfimages or pages rendered at 72 dpi. The scripted dialogs supply the answers
 * and record questions and warnings. Report, form and dialogs live as long as one test, so
 * repeated exports inside a test also show what carries over from one to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include "editor/PaperSize.h"
#include "editor/PdfExport.h"
#include "editor/Project.h"
#include "imaging/JpegCodec.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"
#include "pdf/PdfDate.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/Checksum.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

using editortest::Q;
using editortest::SolidBitmap;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A page rendered by pdftoppm at 72 dots per inch: one pixel per page unit.
struct TRendered {
  int width = 0;
  int height = 0;
  std::string rgb;
  // Pixels are stored row by row, three bytes each: in a page 1200 wide, (2, 1) starts at byte 3 *
  // (1200 + 2) = 3606. The position is not checked, so callers must stay inside width and height.
  // The casts keep bytes above 127 from turning negative where char is signed.
  QColor At(int x, int y) const {
    const size_t i =
        3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    return QColor(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
                  static_cast<uint8_t>(rgb[i + 2]));
  }
};

TRendered Render(const std::filesystem::path& pdf, int page) {
  TRendered rendered;
  rendered.rgb = testsupport::RenderPage(pdf, page, 72, rendered.width, rendered.height);
  return rendered;
}

// Lossy JPEG pages: colours are compared within this distance per channel.
constexpr int kTolerance = 12;

// Gives an AssertionResult rather than a bool, so that a failed EXPECT_PIXEL prints the position
// and both colours. The limit is inclusive: for an expected 255, 243 passes and 242 does not.
testing::AssertionResult Near(const QColor& seen, const QColor& expected, int x, int y) {
  if (std::abs(seen.red() - expected.red()) <= kTolerance &&
      std::abs(seen.green() - expected.green()) <= kTolerance &&
      std::abs(seen.blue() - expected.blue()) <= kTolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "at (" << x << ", " << y << ") seen " << seen.red() << "," << seen.green() << ","
         << seen.blue() << " expected " << expected.red() << "," << expected.green() << ","
         << expected.blue();
}

// A macro, so that a failure is reported at the line of the calling test. It expands x and y
// twice, so the arguments must have no side effects.
#define EXPECT_PIXEL(page, x, y, colour) EXPECT_TRUE(Near((page).At(x, y), colour, x, y))

TProjectPicture JpegPicture(int width, int height, const QColor& colour) {
  return TProjectPicture(TPicture(EncodeJpeg(SolidBitmap(width, height, colour), 95)));
}

// The value of a "Key:  value" line of pdfinfo.
std::string PdfInfo(const std::filesystem::path& pdf, const std::string& key) {
  const auto result = testsupport::RunCommand("pdfinfo " + testsupport::Quote(pdf.string()));
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    // The match is anchored at the start of the line and includes the colon, so a key does not
    // match a longer one that begins alike. A line "Pages:   3" gives "3".
    if (line.rfind(key + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  // A missing key comes back as a visible marker, which makes the caller's comparison fail with
  // the key in its message.
  return "(no " + key + ")";
}

// The rows of pdfimages -list: page, width, height, colour and encoding of every image.
std::vector<std::string> ImageList(const std::filesystem::path& pdf) {
  const auto result =
      testsupport::RunCommand("pdfimages -list " + testsupport::Quote(pdf.string()));
  std::istringstream lines(result.output);
  std::vector<std::string> rows;
  std::string line;
  std::getline(lines, line);  // header
  std::getline(lines, line);  // rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, colour, comp, bpc, enc;
    // num, type, comp and bpc are read just to reach the columns behind them. A row becomes, for
    // example, "1 1200x1500 rgb jpeg".
    fields >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc;
    rows.push_back(page + " " + width + "x" + height + " " + colour + " " + enc);
  }
  return rows;
}

class PdfExportTest : public testing::Test {
 protected:
  // Runs after the members below are constructed. Their order matters: project is built from
  // options and form from report, so options and report must be declared first.
  PdfExportTest() { ConfigureExportReport(report); }

  // Runs "Save to pdf" with `name` typed into the dialog.
  void Export(const std::filesystem::path& name) {
    // Queues one file name per call. Answers to the overwrite question are not queued here, so a
    // test that exports onto an existing file puts them into ConfirmAnswers first.
    dialogs.SaveAnswers.push_back(Q(name));
    ExportPdf(project, dialogs, report, form,
              [this](int position, int maximum) { progress.emplace_back(position, maximum); });
  }

  // Adds a page of the given colour and returns its index.
  int ColouredPage(const QColor& colour) {
    // Relies on CreatePage making the new page the current one. The index returned stays usable
    // after other pages are deleted or moved.
    project.CreatePage();
    project.SetPageColour(project.CurrentPage(), colour);
    return project.CurrentPage();
  }

  // Three pages, the middle one deleted: positions 0, (1), 1.
  void CreatePagesForProgress() {
    for (int i = 0; i < 3; ++i) project.CreatePage();
    project.SetCurrentPage(1);
    project.DeletePage();
  }

  // Every message and warning shown, in order.
  QStringList Messages() const {
    QStringList texts;
    for (const TScriptedDialogs::TCall& call : dialogs.Calls) {
      // Confirm questions are left out, so an empty list means that nothing was complained about,
      // even if the export asked before overwriting.
      if (call.Kind == TScriptedDialogs::TKind::Message ||
          call.Kind == TScriptedDialogs::TKind::Warning) {
        texts.append(call.Text);
      }
    }
    return texts;
  }
  QStringList Warnings() const { return dialogs.Texts(TScriptedDialogs::TKind::Warning); }

  TempDir dir;
  // Tests change these after project is built and the next export follows the change, so project
  // has to work on this object and not on a copy.
  TOptions options;
  Project project{options};
  TScriptedDialogs dialogs;
  TPReport report;
  TExportTemplate form{report};
  // Grows with each call of Export. A test that compares it after several exports has to clear it
  // in between.
  std::vector<std::pair<int, int>> progress;
};

TEST_F(PdfExportTest, ImageLandsInItsBoxAtPageResolution) {
  ColouredPage(Qt::white);
  project.PlaceImage(JpegPicture(400, 300, Qt::red), 0);
  project.SetImageBounds(0, QRect(24, 30, 120, 90));  // (120, 150) - (720, 600) in page units
  Export(dir / "box.pdf");
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "box.pdf");
  // A single image of the full page size: page colour and picture are merged into one bitmap
  // before they reach the PDF.
  EXPECT_EQ(ImageList(dir / "box.pdf"), (std::vector<std::string>{"1 1200x1500 rgb jpeg"}));

  const TRendered page = Render(dir / "box.pdf", 1);
  ASSERT_EQ(page.width, 1200);
  ASSERT_EQ(page.height, 1500);
  // The probes keep three or four units inside the edges, and the next loop's nearest ones four
  // outside, because JPEG blurs colours across a hard edge.
  for (const auto& [x, y] : {std::pair{123, 153}, {716, 153}, {123, 596}, {716, 596}, {420, 375}}) {
    EXPECT_PIXEL(page, x, y, QColor(Qt::red));
  }
  for (const auto& [x, y] : {std::pair{116, 300}, {724, 300}, {420, 146}, {420, 604}, {5, 5}}) {
    EXPECT_PIXEL(page, x, y, QColor(Qt::white));
  }
}

TEST_F(PdfExportTest, LabelsAreDrawnOverImagesAtPageResolution) {
  ColouredPage(Qt::white);
  project.PlaceImage(JpegPicture(100, 100, Qt::black), 0);
  // At zoom 20 a screen pixel is five page units, so this black box covers the whole 1200 x 1500
  // page and any label box stands out against it.
  project.SetImageBounds(0, QRect(0, 0, 240, 300));
  TFont cell;
  cell.Name = "DejaVu Sans";
  cell.Height = 65;  // 13 screen pixels at zoom 20
  project.AddTextLabel(0, "    ", "100", "200", cell);
  // 65 page units / 5 = 13. Asserted first because the rows probed below follow from this height.
  ASSERT_EQ(project.Label(0).Bounds.height(), 13);
  TFont red = cell;
  red.Height = 100;
  red.Color = Qt::red;
  project.AddTextLabel(0, "HHHH", "600", "800", red);
  project.PlaceImage(JpegPicture(100, 100, Qt::black), 0);  // placed later, still below
  // In page units this is (500, 700) to (1000, 1000), so it lies beneath the red label at (600,
  // 800). Drawing items in the order of their creation would hide the label.
  project.SetImageBounds(1, QRect(100, 140, 100, 60));
  Export(dir / "labels.pdf");
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "labels.pdf");

  const TRendered page = Render(dir / "labels.pdf", 1);
  // The blank label is a box of the page colour 65 pixels high: rows 200 ... 264.
  for (int y : {203, 232, 261}) EXPECT_PIXEL(page, 104, y, QColor(Qt::white));
  // Four rows above the first row of the box and four below its last one, where the image must
  // show again.
  for (int y : {196, 268}) EXPECT_PIXEL(page, 104, y, QColor(Qt::black));
  // The red text lies on its white box above both images.
  int redPixels = 0;
  for (int y = 800; y < 900; ++y) {
    for (int x = 600; x < 900; ++x) {
      const QColor c = page.At(x, y);
      if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++redPixels;
    }
  }
  // The window holds 300 x 100 = 30000 pixels. A low bound is enough to show that the text is
  // visible, without depending on exact glyph shapes.
  EXPECT_GT(redPixels, 500);
  // Five rows above the label, where the images must still be black: the white box does not reach
  // beyond the label's own bounds.
  EXPECT_PIXEL(page, 605, 795, QColor(Qt::black));
}

TEST_F(PdfExportTest, MarginGrowsThePage) {
  struct TMarginCase {
    const char* margin;
    const char* pageSize;
    int halfMargin;
  };
  // The page grows by the full margin, while each side gets half of it in whole units: 7 gives a
  // page 1207 wide but 7 / 2 = 3 per side. The bitmap checked below keeps its 1200 x 1500 pixels.
  const TMarginCase cases[] = {{"10", "1210 x 1510 pts", 5}, {"7", "1207 x 1507 pts", 3}};
  ColouredPage(Qt::blue);
  for (const TMarginCase& c : cases) {
    SCOPED_TRACE(c.margin);
    options.Margin = c.margin;
    const auto pdf = dir / (std::string("margin") + c.margin + ".pdf");
    Export(pdf);
    ASSERT_TRUE(Messages().isEmpty());
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
    EXPECT_EQ(PdfInfo(pdf, "Page size"), c.pageSize);
    EXPECT_EQ(ImageList(pdf), (std::vector<std::string>{"1 1200x1500 rgb jpeg"}));
    for (int margin : {form.PRPage1().MarginTop(), form.PRPage1().MarginBottom(),
                       form.PRPage1().MarginLeft(), form.PRPage1().MarginRight()}) {
      EXPECT_EQ(margin, c.halfMargin);
    }
  }
}

TEST_F(PdfExportTest, OnlyAlivePagesAndItemsInDocumentOrder) {
  const int red = ColouredPage(Qt::red);
  ColouredPage(Qt::green);
  const int blue = ColouredPage(Qt::blue);
  ColouredPage(Qt::yellow);
  project.PlaceImage(JpegPicture(50, 50, Qt::black), red);
  // Page units (50, 50) to (550, 550). Three of the four probes below fall into this box, so a
  // deleted image that was still drawn would show up as black.
  project.SetImageBounds(0, QRect(10, 10, 100, 100));
  project.DeleteImage();
  project.AddTextLabel(red, "XXXXXXXX", "100", "100", TFont());
  project.DeleteTextLabel();
  project.PlaceImage(JpegPicture(50, 50, Qt::black), 1);  // on the page deleted next
  project.SetCurrentPage(1);
  project.DeletePage();
  // Deleting page 1 does not renumber the others, so the index kept in blue is still valid.
  // ChangePagePosition changes the place in the document, not the index.
  project.SetCurrentPage(blue);
  project.ChangePagePosition(0);  // blue, red, yellow
  Export(dir / "order.pdf");
  ASSERT_TRUE(Messages().isEmpty());
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "order.pdf");
  EXPECT_EQ(PdfInfo(dir / "order.pdf", "Pages"), "3");
  EXPECT_EQ(ImageList(dir / "order.pdf"),
            (std::vector<std::string>{"1 1200x1500 rgb jpeg", "2 1200x1500 rgb jpeg",
                                      "3 1200x1500 rgb jpeg"}));
  const QColor expected[] = {Qt::blue, Qt::red, Qt::yellow};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const TRendered page = Render(dir / "order.pdf", i + 1);
    for (const auto& [x, y] : {std::pair{60, 60}, {300, 300}, {520, 540}, {1100, 1400}}) {
      EXPECT_PIXEL(page, x, y, expected[i]);
    }
  }
  const std::string bytes = ReadFile(dir / "order.pdf");
  // The titles count places in the output: yellow was created fourth but is written third, so it
  // is "Page 3" and no "Page 4" may appear.
  for (const char* title : {"(Page 1)", "(Page 2)", "(Page 3)"}) {
    EXPECT_NE(bytes.find(title), std::string::npos) << title;
  }
  EXPECT_EQ(bytes.find("(Page 4)"), std::string::npos);
}

TEST_F(PdfExportTest, GrayscalePagesAreGrey) {
  ColouredPage(Qt::red);
  project.PlaceImage(JpegPicture(100, 100, QColor(0, 255, 0)), 0);
  project.SetImageBounds(0, QRect(0, 0, 100, 100));
  options.Grayscale = true;
  Export(dir / "grey.pdf");
  ASSERT_TRUE(Messages().isEmpty());
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "grey.pdf");
  const TRendered page = Render(dir / "grey.pdf", 1);
  // The expected greys are about 30 and 60 percent of 255. The second probe lies inside the
  // picture, which covers (0, 0) to (500, 500); the first lies on bare page colour.
  EXPECT_PIXEL(page, 800, 1200, QColor(76, 76, 76));    // red
  EXPECT_PIXEL(page, 250, 250, QColor(153, 153, 153));  // green
  // Samples a grid of 41 rows by 30 columns. Grey needs nearly equal channels, and a spread of 4
  // leaves room for rounding in the colour conversion.
  for (int y = 0; y < page.height; y += 37) {
    for (int x = 0; x < page.width; x += 41) {
      const QColor c = page.At(x, y);
      ASSERT_LE(std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}),
                4)
          << x << ", " << y;
    }
  }
  // The conversion must touch the output only and leave the colour stored in the project as it
  // was.
  EXPECT_EQ(project.Page(0).Colour, QColor(Qt::red));
}

TEST_F(PdfExportTest, ReportSettingsAndPageModes) {
  ColouredPage(Qt::white);
  options.Title = QString::fromUtf8("Scans \xC3\xA4");
  struct TModeCase {
    int layoutIndex;
    const char* mode;
  };
  // An index outside the list keeps the mode the last export set.
  const TModeCase cases[] = {{3, "/UseThumbs"},
                             {0, "/FullScreen"},
                             {-1, "/FullScreen"},
                             {1, "/UseNone"},
                             {2, "/UseOutlines"}};
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.layoutIndex);
    options.LayoutIndex = c.layoutIndex;
    Export(dir / "modes.pdf");
    ASSERT_TRUE(Messages().isEmpty());
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "modes.pdf");
    const std::string bytes = ReadFile(dir / "modes.pdf");
    EXPECT_NE(bytes.find(std::string("/PageMode ") + c.mode), std::string::npos);
    dialogs.ConfirmAnswers.push_back(true);  // the next export overwrites
  }
  // The two bytes C3 A4 are one UTF-8 character outside ASCII, so this also checks that the
  // title's encoding survives the way through the PDF.
  EXPECT_EQ(PdfInfo(dir / "modes.pdf", "Title"), "Scans \xC3\xA4");
  EXPECT_EQ(PdfInfo(dir / "modes.pdf", "Author"), "Quorvane");
  EXPECT_EQ(PdfInfo(dir / "modes.pdf", "Creator"), "Quorvane");
}

TEST_F(PdfExportTest, ProgressFollowsEveryStepOfTheWalk) {
  CreatePagesForProgress();
  Export(dir / "progress.pdf");
  ASSERT_TRUE(Messages().isEmpty());
  // Positions repeat and even pass the maximum, as in (3, 2), so a receiver must cope with that.
  // The maximum does not count alive pages: two are left here, while the exports of a single page
  // below end with (0, 0). The last call sets the position back to 0.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{
                          {1, 2}, {0, 2}, {1, 2}, {1, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 2}}));
}

struct TNameCase {
  const char* name;
  const char* typed;
  const char* existing;  // a file there before, or ""
  std::vector<bool> answers;
  const char* written;   // the file holding the new PDF, or ""
  const char* question;  // the file named in the overwrite question, or ""
};

TEST_F(PdfExportTest, FileNamesAndTheOverwriteQuestion) {
  // In the last two cases the typed name "old" does not exist but "old.pdf" does. The question
  // must therefore be asked about the name after the extension is added, or the file would be
  // overwritten unasked.
  const TNameCase cases[] = {
      {"no extension gets .pdf", "report", "", {}, "report.pdf", ""},
      {"another extension stays", "scan.txt", "", {}, "scan.txt", ""},
      {"existing, No", "old.pdf", "old.pdf", {false}, "", "old.pdf"},
      {"existing, Yes", "old.pdf", "old.pdf", {true}, "old.pdf", "old.pdf"},
      {"exists once extended, No", "old", "old.pdf", {false}, "", "old.pdf"},
      {"exists once extended, Yes", "old", "old.pdf", {true}, "old.pdf", "old.pdf"},
  };
  ColouredPage(Qt::white);
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    if (*c.existing) WriteFile(folder / c.existing, "old content");
    dialogs.Calls.clear();
    // Replaces the whole queue, so an answer left over from one case cannot be used by the next.
    dialogs.ConfirmAnswers.assign(c.answers.begin(), c.answers.end());
    progress.clear();
    Export(folder / c.typed);
    EXPECT_TRUE(Messages().isEmpty());
    const QStringList questions = dialogs.Texts(TScriptedDialogs::TKind::Confirm);
    if (*c.question) {
      EXPECT_EQ(questions, QStringList{"Do you want do overwrite: " + Q(folder / c.question)});
    } else {
      EXPECT_TRUE(questions.isEmpty());
    }
    if (*c.written) {
      EXPECT_EQ(ReadFile(folder / c.written).substr(0, 5), "%PDF-");
      EXPECT_ACCEPTED_BY_OUTSIDE_READERS(folder / c.written);
      // The remembered name is the one written, extension included, not the one typed.
      EXPECT_EQ(dialogs.LastFileName, Q(folder / c.written));
    } else {
      EXPECT_EQ(ReadFile(folder / c.existing), "old content");
    }
    // The progress ends at (0, 0) on both paths, after a finished export and after a declined
    // overwrite.
    EXPECT_EQ(progress.back(), std::make_pair(0, 0));
  }
}

TEST_F(PdfExportTest, CancelledDialogWritesNothing) {
  ColouredPage(Qt::white);
  // Called directly because Export would queue a file name. With no answer queued the save dialog
  // counts as cancelled, and the only progress call is the reset.
  ExportPdf(project, dialogs, report, form, [this](int p, int m) { progress.emplace_back(p, m); });
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// compression, margin and resolution are option texts, so a case can hold values that do not
// parse. With page false the project stays empty.
struct TFailureCase {
  const char* name;
  const char* compression;
  const char* margin;
  const char* resolution;
  const char* file;
  bool page;
  const char* reason;  // see ReasonOf
};

// The reason of a case: %1 the file, %2 the system's text for a missing folder (in the
// user's language).
QString ReasonOf(const char* pattern, const QString& file) {
  // A pattern without %2 passes the second replacement unchanged, so the cases need no separate
  // handling.
  return QString(pattern)
      .replace("%1", file)
      .replace("%2", QString::fromStdString(std::generic_category().message(ENOENT)));
}

// A failed export warns "Could not create pdf" with the reason on a second line, leaves any
// existing file as it was, and leaves the report ready for the next export.
TEST_F(PdfExportTest, FailuresAreReportedAndLeaveTheFileAlone) {
  const TFailureCase cases[] = {
      {"compression not an integer", "high", "0", "72", "old.pdf", true,
       "\"%1\": 'high' is not a valid integer value"},
      {"margin not an integer", "80", "1cm", "72", "old.pdf", true,
       "\"%1\": '1cm' is not a valid integer value"},
      {"resolution not an integer", "80", "0", "300dpi", "old.pdf", true,
       "\"%1\": '300dpi' is not a valid integer value"},
      {"resolution zero", "80", "0", "0", "old.pdf", true,
       "\"%1\": The page resolution must be 1 to 9600 dpi, not 0."},
      {"folder missing", "80", "0", "72", "missing/new.pdf", true,
       "Cannot create file \"%1\". %2"},
      {"no alive page", "80", "0", "72", "old.pdf", false, "\"%1\": There is no page to save."},
  };
  for (const TFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    WriteFile(folder / "old.pdf", "old content");
    // The project is shared by the cases. Without this, pages of earlier cases would remain and
    // "no alive page" could not fail.
    project.ClearProject();
    if (c.page) ColouredPage(Qt::white);
    options.Compression = c.compression;
    options.Margin = c.margin;
    options.PageResolution = c.resolution;
    dialogs.Calls.clear();
    dialogs.ConfirmAnswers = {true};
    Export(folder / c.file);
    // Equal lists mean that the failure was shown as a warning and that no plain message came with
    // it.
    EXPECT_EQ(Messages(), Warnings());
    EXPECT_EQ(Warnings().join("; ").toStdString(),
              ("Could not create pdf\n" + ReasonOf(c.reason, Q(folder / c.file))).toStdString());
    EXPECT_EQ(ReadFile(folder / "old.pdf"), "old content");
    EXPECT_FALSE(report.HasDocument());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // Exactly one entry, the old file: a failed export must not leave a temporary or partial file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
  }
  // Valid options again, but the same report and form: the export below succeeds only if the
  // failures above left them usable.
  options.Compression = "80";
  options.Margin = "0";
  options.PageResolution = "72";
  dialogs.Calls.clear();
  ColouredPage(Qt::white);
  Export(dir / "after.pdf");
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "after.pdf");
}

// A FIFO would block the export after every page is rendered, a device would be replaced by
// a file: both are refused before the first page.
TEST_F(PdfExportTest, TargetsThatAreNoRegularFilesAreRefusedBeforeRendering) {
  ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
  // The link is a second kind of target: its own path is harmless, but it leads to a device, so
  // the check has to follow links.
  std::filesystem::create_symlink("/dev/null", dir / "device.pdf");
  ColouredPage(Qt::white);
  for (const char* name : {"fifo.pdf", "device.pdf"}) {
    SCOPED_TRACE(name);
    dialogs.Calls.clear();
    dialogs.ConfirmAnswers = {true};
    progress.clear();
    Export(dir / name);
    ASSERT_EQ(Warnings().size(), 1);
    EXPECT_EQ(Messages(), Warnings());
    EXPECT_EQ(Warnings()[0],
              "Could not create pdf\nCannot create file \"" + Q(dir / name) + "\". Not a regular file");
    // Only the reset is reported. A rendered page would have added steps before it.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_FALSE(report.HasDocument());
  }
  EXPECT_EQ(std::filesystem::status(dir / "fifo.pdf").type(), std::filesystem::file_type::fifo);
  // status follows the link, so a character device here means that the link was not replaced by a
  // regular file.
  EXPECT_EQ(std::filesystem::status(dir / "device.pdf").type(),
            std::filesystem::file_type::character);
}

// A4 at 300 dpi: the page bitmap keeps one pixel per page unit, the PDF page is A4.
TEST_F(PdfExportTest, PaperPresetGivesAnA4PageAt300Dpi) {
  ApplyPaper(*FindPaper("A4"), 300, options);
  ColouredPage(Qt::white);
  project.PlaceImage(JpegPicture(400, 300, Qt::red), 0);
  // Zoom 20: the left half of the page, from the top, 1240 x 930 page units.
  project.SetImageBounds(0, QRect(0, 0, 248, 186));
  Export(dir / "a4.pdf");
  ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join("; ").toStdString();
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "a4.pdf");
  // 2480 * 72 / 300 = 595.2 and 3508 * 72 / 300 = 841.9 points, which pdfinfo recognises as A4.
  // The bitmap checked next still has the full 2480 x 3508 pixels.
  EXPECT_EQ(PdfInfo(dir / "a4.pdf", "Page size"), "595 x 842 pts (A4)");
  EXPECT_EQ(ImageList(dir / "a4.pdf"), (std::vector<std::string>{"1 2480x3508 rgb jpeg"}));
  // At 72 dots per inch a pixel is 300 / 72 page units: the red box ends near 297 x 223.
  const TRendered page = Render(dir / "a4.pdf", 1);
  ASSERT_EQ(page.width, 595);
  ASSERT_EQ(page.height, 842);
  for (const auto& [x, y] : {std::pair{3, 3}, {290, 3}, {3, 218}, {290, 218}}) {
    EXPECT_PIXEL(page, x, y, QColor(Qt::red));
  }
  for (const auto& [x, y] : {std::pair{305, 100}, {100, 230}, {500, 800}}) {
    EXPECT_PIXEL(page, x, y, QColor(Qt::white));
  }
}

// Pages rendered on several threads make the file a one-thread export makes, byte for byte
// (the same seed of the image names, the same clock), and report the same progress.
TEST_F(PdfExportTest, ParallelExportWritesTheSameBytes) {
  // The time goes into the file, so two exports at different seconds would differ. In std::tm
  // years count from 1900 and months from 0, so 2 is March.
  SetPdfClock([] {
    std::tm fixed{};
    fixed.tm_year = 2024 - 1900;
    fixed.tm_mon = 2;
    fixed.tm_mday = 14;
    return fixed;
  });
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::gray};
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = -40;
  for (int i = 0; i < 6; ++i) {
    const int page = ColouredPage(i % 2 ? Qt::white : Qt::yellow);
    // Each picture has its own size, from 300 x 200 up to 785 x 465, so a page put in the wrong
    // place changes the bytes.
    project.PlaceImage(JpegPicture(300 + 97 * i, 200 + 53 * i, colours[i]), page);
    if (i % 3 == 1) project.RotateImage();
    project.AddTextLabel(page, QString("Page label %1").arg(i), "40", QString::number(90 * i),
                         font);
  }
  // Leaves five alive pages with a gap in the indexes, hence the total of 5 in the calls of
  // PagePrinted.
  project.SetCurrentPage(2);
  project.DeletePage();
  options.Grayscale = true;

  std::vector<std::string> files;
  std::vector<std::vector<std::pair<int, int>>> progresses;
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    progress.clear();
    std::vector<std::pair<int, int>> printed;
    TExportSettings settings;
    settings.Jobs = jobs;
    settings.PagePrinted = [&printed](int done, int total) { printed.emplace_back(done, total); };
    const auto pdf = dir / ("jobs" + std::to_string(jobs) + ".pdf");
    // Seeded before each run. Otherwise the second export would go on in the random sequence and
    // give its images other names.
    TPRRandom::Instance().Seed(77);
    WritePdf(
        project, Q(pdf), report, form,
        [this](int position, int maximum) { progress.emplace_back(position, maximum); }, settings);
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
    // The same list is expected for one and for four jobs: pages are reported in rising order,
    // whichever thread finishes first.
    EXPECT_EQ(printed, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    files.push_back(ReadFile(pdf));
    progresses.push_back(progress);
  }
  // The clock outlives this test, so the fixed one has to be taken out before other tests run.
  SetPdfClock(nullptr);
  EXPECT_EQ(PdfInfo(dir / "jobs4.pdf", "Pages"), "5");
  // Compared with EXPECT_TRUE, because EXPECT_EQ would print both binary files on a failure.
  EXPECT_TRUE(files[0] == files[1]) << "the files differ";
  EXPECT_EQ(progresses[0], progresses[1]);
}

// A picture with gradients and hard edges, so that resampling it shows in every byte.
TProjectPicture PatternPicture(int width, int height) {
  TBitmap bitmap(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(255 * x / width);
      row[3 * x + 1] = static_cast<uint8_t>(255 * y / height);
      // Tiles of 7 x 5 pixels alternate between 20 and 230: (0, 0) gives 20, (7, 0) gives 230 and
      // (7, 5) gives 20 again. Their edges show small shifts that the gradients would hide.
      row[3 * x + 2] = (x / 7 + y / 5) % 2 ? 230 : 20;
    }
  }
  return TProjectPicture(TPicture(EncodeJpeg(bitmap, 90)));
}

// The page image of an export, pinned byte for byte: page colour, one picture shrunk, one
// enlarged and turned, encoded as JPEG. No label: its pixels would come from the installed
// fonts, not from this code.
TEST_F(PdfExportTest, PageImageMatchesItsChecksum) {
  const int page = ColouredPage(QColor(250, 240, 200));
  project.PlaceImage(PatternPicture(900, 700), page);
  // 130 x 100 screen pixels are 650 x 500 page units, so the 900 x 700 picture is shrunk.
  project.SetImageBounds(project.CurrentImage(), QRect(10, 12, 130, 100));
  project.PlaceImage(PatternPicture(40, 70), page);
  project.RotateImage();
  // Set after the turn, so the box is that of the turned picture: 70 x 40 pixels are enlarged to
  // 600 x 400 page units.
  project.SetImageBounds(project.CurrentImage(), QRect(100, 150, 120, 80));
  const auto pdf = dir / "pinned.pdf";
  WritePdf(project, Q(pdf), report, form, nullptr);
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);

  // pdfimages -j writes the JPEG stream of the page as it stands in the file.
  const auto images = dir / "image";
  const auto run = testsupport::RunCommand("pdfimages -j " + testsupport::Quote(pdf.string()) +
                                           " " + testsupport::Quote(images.string()));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  testsupport::TChecksum checksum;
  checksum.Add(ReadFile(dir / "image-000.jpg"));
  // Any change to resampling, drawing or JPEG encoding alters this value, including changes far
  // below the tolerance of EXPECT_PIXEL. A different JPEG library can alter it too.
  EXPECT_EQ(checksum.Hex(), "4dfdd0790a57465c");
}

// A page that cannot be rendered fails the export whatever the number of jobs, with the
// message of the first such page in document order, and nothing is written.
TEST_F(PdfExportTest, APageThatFailsEndsAParallelExport) {
  TJPEGImage damaged = EncodeJpeg(SolidBitmap(64, 64, Qt::blue), 90);
  // Half of the JPEG data is cut off, so the picture can be placed in the project but fails when
  // its page is rendered.
  damaged.Data.resize(damaged.Data.size() / 2);
  for (int i = 0; i < 8; ++i) {
    const int page = ColouredPage(Qt::white);
    // The damaged page is the fourth of eight, so with four jobs there are good pages before and
    // after it that may be in work when it fails.
    if (i == 3) project.PlaceImage(TProjectPicture(TPicture(damaged)), page);
    if (i != 3) project.PlaceImage(JpegPicture(640, 480, Qt::red), page);
  }
  std::vector<std::string> messages;
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    TExportSettings settings;
    settings.Jobs = jobs;
    try {
      WritePdf(project, Q(dir / "failed.pdf"), report, form, nullptr, settings);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // WritePdf throws instead of showing a warning, so the message can be collected here and
      // compared between the two runs.
      messages.push_back(e.Message());
    }
    EXPECT_FALSE(report.HasDocument());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
  // Asserted before the indexing below, since a run that did not throw adds no message.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], messages[1]);
}

}  // namespace
