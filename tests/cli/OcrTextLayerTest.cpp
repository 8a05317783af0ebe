// Searchable PDFs end to end: generated pages with known words go through the batch tool with
// --ocr, and what pdftotext, pdf.js and mutool read back is compared with the truth.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/cli/CliTestSupport.h"
#include "tests/ocr/OcrCorpus.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using clitest::RunCli;
using ocrtest::TCorpusPage;
using ocrtest::TPageSpec;
using testsupport::Quote;
using testsupport::RunCommand;

// Text holds the word after its entities are decoded. Box holds left, top, right and bottom in PDF
// units, rounded to whole numbers, so Score must bring the truth's pixel boxes to the same units
// before comparing.
struct TReadWord {
  std::string Text;
  TOcrRect Box;
};

// "&amp;" comes last in the table: "&amp;lt;" stands for the text "&lt;", and decoding the
// ampersand first would turn it into "<".
std::string Unescaped(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    // The search resumes one past the character just put in, so a decoded "&" is not read again:
    // "&amp;amp;" becomes "&amp;" and stays so.
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::strlen(entity), character);
    }
  }
  return text;
}

// The words of one page as pdftotext -bbox reads them, in its reading order.
std::vector<TReadWord> PdftotextWords(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  // Pages count from 1, and giving the same number as first and last limits the output to that
  // page. Output without any word element gives an empty list, which then fails the callers'
  // recall limits.
  const auto result =
      RunCommand("pdftotext -bbox -f " + p + " -l " + p + " " + Quote(pdf.string()) + " -");
  static const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
      "yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<TReadWord> words;
  for (std::sregex_iterator it(result.output.begin(), result.output.end(), word), end; it != end;
       ++it) {
    // Groups 1 to 4 are xMin, yMin, xMax and yMax, the order TOcrRect takes its edges in; group 5
    // is the text.
    const auto n = [&it](size_t i) { return static_cast<int>(std::lround(std::stod((*it)[i]))); };
    words.push_back({Unescaped((*it)[5]), {n(1), n(2), n(3), n(4)}});
  }
  return words;
}

// Keeps the order and the length, so an index into the texts is also an index into the words;
// Score uses this to get from a matched text back to its box.
std::vector<std::string> TextsOf(const std::vector<TReadWord>& words) {
  std::vector<std::string> texts;
  for (const TReadWord& w : words) texts.push_back(w.Text);
  return texts;
}

// Splits at any white space, form feeds between pages included, so two readers can be compared by
// words and their order whatever line breaks they write.
std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Recall of the words read against the truth, and the share of matched words whose box
// overlaps the true one by IoU >= 0.5; `toPdf` maps truth pixels to the reader's units.
struct TFound {
  double Recall = 0;
  // Stays 0 when no word matched, so such a page fails the limit instead of dividing by zero.
  double OnTarget = 0;
};

// Matches by text first, then checks boxes of the matched pairs only, so a missed word lowers
// Recall but not OnTarget. With toPdf = 72 / 300 = 0.24, a truth edge at pixel 250 is compared at
// 60.
TFound Score(const std::vector<ocrtest::TTruthWord>& truth, const std::vector<TReadWord>& read,
             double toPdf = 1) {
  std::vector<std::pair<size_t, size_t>> matched;
  TFound found;
  found.Recall = ocrtest::Recall(truth, TextsOf(read), &matched);
  const auto scaled = [toPdf](int pixels) { return static_cast<int>(std::lround(pixels * toPdf)); };
  size_t onTarget = 0;
  for (const auto& [t, f] : matched) {
    const TOcrRect& b = truth[t].Box;
    const TOcrRect box{scaled(b.Left), scaled(b.Top), scaled(b.Right), scaled(b.Bottom)};
    // A 100 x 20 box lying 5 units too low shares 1500 of 2500 units, 0.6, and counts; at 7 units
    // too low it is 1300 of 2700, about 0.48, and does not.
    if (ocrtest::IntersectionOverUnion(box, read[f].Box) >= 0.5) ++onTarget;
  }
  if (!matched.empty())
    found.OnTarget = static_cast<double>(onTarget) / static_cast<double>(matched.size());
  return found;
}

// One PDF of the pages, made by the batch tool at one page unit per picture pixel.
struct TRun {
  fs::path Pdf;
  // In the order of the PDF: Pages[i] holds the truth for PDF page i + 1, with boxes in picture
  // pixels.
  std::vector<TCorpusPage> Pages;
};

// The folder and the finished runs are static, so tests of one suite share conversions.
// OcrLanguages inherits both and, as a suite of its own, sets up a new folder and starts with no
// runs.
class OcrTextLayer : public testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = new testsupport::TempDir(); }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    // The kept runs hold paths inside the folder just deleted; left in place, they would be handed
    // to the next suite that asks for the same name.
    runs_.clear();
  }

  // The pages converted with the options; made once per name and kept for the suite.
  static const TRun& Convert(const std::string& name, const std::vector<TPageSpec>& specs,
                             const std::vector<std::string>& options) {
    // The name alone is the key: a second call with the same name gets the first result, whatever
    // its specs and options. Different input therefore needs a different name.
    auto found = runs_.find(name);
    if (found != runs_.end()) return found->second;
    TRun run;
    run.Pdf = *folder_ / (name + ".pdf");
    std::vector<std::string> arguments = options;
    for (const TPageSpec& spec : specs) {
      run.Pages.push_back(ocrtest::RenderPage(spec));
      // PagesLookTheSameAndKeepTheirImage builds these names again to reuse the pictures. Spec
      // names must differ within one call, or a later picture overwrites an earlier one.
      const fs::path file = *folder_ / (name + "-" + spec.Name + ".jpg");
      EXPECT_TRUE(run.Pages.back().Image.save(QString::fromStdString(file.string()), "JPG", 95));
      arguments.push_back(file.string());
    }
    // The first spec sets the page size for the whole PDF, so there must be at least one, and the
    // others need the same size for truth pixels and page units to agree.
    const TPageSpec& first = specs.front();
    for (const std::string& a :
         {std::string("--width"), std::to_string(first.Width), std::string("--height"),
          std::to_string(first.Height), std::string("--stretch"), std::string("-q"),
          std::string("-f"), std::string("-o"), run.Pdf.string()}) {
      arguments.push_back(a);
    }
    const auto result = RunCli(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // References into a std::map stay valid when more runs are added, so a test may keep one
    // across further calls.
    return runs_.emplace(name, std::move(run)).first->second;
  }

  // The order matters: TwoColumnsReadColumnByColumn expects the two-column page at index 3, which
  // is page 4 of the PDF.
  static std::vector<TPageSpec> CleanPages() {
    std::vector<TPageSpec> specs(4);
    specs[0].Name = "serif-12";
    specs[1].Name = "sans-11";
    specs[1].Family = QStringLiteral("DejaVu Sans");
    specs[1].PointSize = 11;
    specs[2].Name = "liberation-14";
    specs[2].Family = QStringLiteral("Liberation Serif");
    specs[2].PointSize = 14;
    specs[3].Name = "two-columns";
    specs[3].Columns = 2;
    return specs;
  }
  static const TRun& English() { return Convert("english", CleanPages(), {"--ocr", "eng"}); }

  static testsupport::TempDir* folder_;
  static std::map<std::string, TRun> runs_;
};

testsupport::TempDir* OcrTextLayer::folder_ = nullptr;
std::map<std::string, TRun> OcrTextLayer::runs_;

TEST_F(OcrTextLayer, CleanPagesAreFoundWordForWordWhereTheyStand) {
  const TRun& run = English();
  for (size_t i = 0; i < run.Pages.size(); ++i) {
    const TCorpusPage& page = run.Pages[i];
    const TFound found = Score(page.Words, PdftotextWords(run.Pdf, static_cast<int>(i) + 1));
    EXPECT_GE(found.Recall, 0.97) << page.Name;
    EXPECT_GE(found.OnTarget, 0.90) << page.Name;
  }
}

TEST_F(OcrTextLayer, WordsKeepTheirBoxesAtAnotherPageResolution) {
  // At 300 page units per inch a PDF unit is 300 / 72 picture pixels.
  const TRun& run = Convert("dpi300", {CleanPages()[0]}, {"--ocr", "eng", "--dpi", "300"});
  // 72.0 keeps the division in floating point; 72 / 300 in integers would be 0 and shrink every
  // truth box to nothing.
  const TFound found = Score(run.Pages[0].Words, PdftotextWords(run.Pdf, 1), 72.0 / 300);
  EXPECT_GE(found.Recall, 0.97);
  EXPECT_GE(found.OnTarget, 0.90);
}

TEST_F(OcrTextLayer, ASlightlySkewedPageIsFoundWhereItStands) {
  TPageSpec spec;
  spec.Name = "skewed";
  // Across 2480 pixels this slope shifts a line by about 30 pixels, so the box check shows whether
  // words follow the slope.
  spec.RotationDegrees = 0.7;
  const TRun& run = Convert("skewed", {spec}, {"--ocr", "eng"});
  const TFound found = Score(run.Pages[0].Words, PdftotextWords(run.Pdf, 1));
  EXPECT_GE(found.Recall, 0.97);
  EXPECT_GE(found.OnTarget, 0.90);
}

TEST_F(OcrTextLayer, SidewaysPagesAreReadWithOrientationDetection) {
  TPageSpec spec;
  spec.Name = "sideways";
  spec.Height = 2480;  // square, so that the turned picture fills the same page
  const fs::path jpeg = *folder_ / "sideways.jpg";
  // The truth words are taken from the turned page, so their boxes describe the picture as the
  // tool receives it, lying on its side. Convert only renders upright specs, hence the separate
  // run here.
  const TCorpusPage turned = ocrtest::TurnedClockwise(ocrtest::RenderPage(spec), 1);
  ASSERT_TRUE(turned.Image.save(QString::fromStdString(jpeg.string()), "JPG", 95));
  const fs::path pdf = *folder_ / "sideways.pdf";
  const auto result = RunCli({"--ocr", "eng", "--ocr-orientation", "--width", "2480", "--height",
                              "2480", "--stretch", "-q", "-f", jpeg.string(), "-o", pdf.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const TFound found = Score(turned.Words, PdftotextWords(pdf, 1));
  EXPECT_GE(found.Recall, 0.97);
  EXPECT_GE(found.OnTarget, 0.90);
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(pdf);
}

TEST_F(OcrTextLayer, TwoColumnsReadColumnByColumn) {
  const TRun& run = English();
  const TCorpusPage& page = run.Pages[3];
  ASSERT_EQ(page.Name, "two-columns");
  const std::vector<TReadWord> read = PdftotextWords(run.Pdf, 4);
  std::vector<std::pair<size_t, size_t>> matched;
  ocrtest::Recall(page.Words, TextsOf(read), &matched);
  // With few matches the order check below would prove little.
  ASSERT_GT(matched.size(), page.Words.size() / 2);
  // In the reader's order, once a word of the second column came, no first-column word follows.
  bool secondColumn = false;
  size_t outOfOrder = 0;
  std::vector<std::pair<size_t, size_t>> byRead(matched);
  // Sorted by position in the reader's output, the columns should run 0 0 1 1; a sequence 0 1 0 1
  // counts one word out of order.
  std::sort(byRead.begin(), byRead.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [truth, found] : byRead) {
    if (page.Words[truth].Column == 1) secondColumn = true;
    if (page.Words[truth].Column == 0 && secondColumn) ++outOfOrder;
  }
  EXPECT_EQ(outOfOrder, 0u);
  // Without this, output holding only first-column words would pass with nothing out of order.
  EXPECT_TRUE(secondColumn);
}

TEST_F(OcrTextLayer, PagesLookTheSameAndKeepTheirImage) {
  const TRun& run = English();
  const fs::path plain = *folder_ / "plain.pdf";
  std::vector<std::string> arguments;
  for (const TCorpusPage& page : run.Pages) {
    arguments.push_back((*folder_ / ("english-" + page.Name + ".jpg")).string());
  }
  // The same size and stretch that Convert passes, but no --ocr, so the text layer is the only
  // intended difference. The numbers must follow the size of the specs in CleanPages.
  for (const char* a : {"--width", "2480", "--height", "1400", "--stretch", "-q", "-f", "-o"}) {
    arguments.emplace_back(a);
  }
  arguments.push_back(plain.string());
  ASSERT_EQ(RunCli(arguments).exitCode, 0);
  EXPECT_EQ(clitest::ImageList(plain), clitest::ImageList(run.Pdf));
  for (int page = 1; page <= static_cast<int>(run.Pages.size()); ++page) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::string with = testsupport::RenderPage(run.Pdf, page, 36, w1, h1);
    const std::string without = testsupport::RenderPage(plain, page, 36, w2, h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_TRUE(with == without) << "page " << page;
  }
  // Only page breaks and blanks may come out of the plain file, which shows that the words found
  // in the other one come from --ocr.
  EXPECT_TRUE(
      RunCommand("pdftotext " + Quote(plain.string()) + " -").output.find_first_not_of("\f\n ") ==
      std::string::npos);
}

TEST_F(OcrTextLayer, PdfJsAndMutoolReadTheSameWords) {
  const TRun& run = English();
  const std::vector<std::string> poppler =
      SplitWords(RunCommand("pdftotext " + Quote(run.Pdf.string()) + " -").output);
  ASSERT_FALSE(poppler.empty());
  const std::vector<std::string> mutool = SplitWords(
      RunCommand("{ mutool draw -q -F txt " + Quote(run.Pdf.string()) + " 2>/dev/null; }").output);
  EXPECT_EQ(mutool, poppler);
  // Checked after the mutool comparison, so that part still counts on a machine without node or
  // pdf.js.
  if (!fs::exists(PAPERLOOM_PDFJS_DIR) || RunCommand("node --version").exitCode != 0) {
    GTEST_SKIP() << "pdf.js is not installed";
  }
  const auto pdfjs = RunCommand("node " + Quote(PAPERLOOM_PDFJS_TEXT) + " " +
                                Quote(PAPERLOOM_PDFJS_DIR) + " " + Quote(run.Pdf.string()));
  ASSERT_EQ(pdfjs.exitCode, 0) << pdfjs.output;
  EXPECT_EQ(SplitWords(pdfjs.output), poppler);
}

TEST_F(OcrTextLayer, EveryFileIsAcceptedByTheOutsideReaders) {
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(English().Pdf);
}

struct TLanguageCase {
  // Becomes the test's name as well as the file names, so it must be unique and made of letters,
  // digits or underscores.
  const char* Name;
  const char* Languages;
  const char* Text;
  double Recall;
};

const TLanguageCase kLanguageCases[] = {
    {"german", "eng+deu",
     "Die Größe der Seite und das Maß der Ränder stehen in den Einstellungen. Über die "
     "Schaltfläche öffnet sich ein Fenster, in dem man die Schrift für jeden Text wählt. "
     "Straße, Fußweg, Äpfel, Öfen und Übung sind Wörter mit besonderen Zeichen.",
     0.97},
    {"cyrillic", "eng+rus", "Каждая страница документа сохраняется на диске до конца работы.", 0.9},
};

class OcrLanguages : public OcrTextLayer, public testing::WithParamInterface<TLanguageCase> {};

TEST_P(OcrLanguages, KeepTheirCharactersInEveryReader) {
  const TLanguageCase& c = GetParam();
  TPageSpec spec;
  spec.Name = c.Name;
  spec.Text = QString::fromUtf8(c.Text);
  spec.Height = 700;
  const TRun& run = Convert(c.Name, {spec}, {"--ocr", c.Languages});
  const std::vector<std::string> poppler = TextsOf(PdftotextWords(run.Pdf, 1));
  // Only texts are scored here, not boxes; each case brings its own limit, 0.97 for German and 0.9
  // for Russian.
  EXPECT_GE(ocrtest::Recall(run.Pages[0].Words, poppler), c.Recall);
  const std::vector<std::string> mutool = SplitWords(
      RunCommand("{ mutool draw -q -F txt " + Quote(run.Pdf.string()) + " 2>/dev/null; }").output);
  EXPECT_EQ(mutool, poppler);
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(run.Pdf);
}

INSTANTIATE_TEST_SUITE_P(Unicode, OcrLanguages, testing::ValuesIn(kLanguageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// Relies on the chi_tra data not being installed. The language code has an underscore while the
// package name in the message has a hyphen, and the refused run must leave no PDF behind.
TEST_F(OcrTextLayer, AMissingLanguageNamesItsPackage) {
  const fs::path jpeg = *folder_ / "any.jpg";
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(QString::fromStdString(jpeg.string())));
  const auto result =
      RunCli({"--ocr", "eng+chi_tra", jpeg.string(), "-o", (*folder_ / "missing.pdf").string()});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.output.find("tesseract-ocr-chi-tra"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(*folder_ / "missing.pdf"));
}

}  // namespace
