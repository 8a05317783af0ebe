// The text layer of a page: recognised words mapped through their picture's placement, the
// cache of recognised pictures, labels' words, and exports that do not depend on threads.
#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <atomic>
#include <regex>

#include "editor/PageText.h"
#include "editor/PdfExport.h"
#include "editor/Project.h"
#include "imaging/JpegCodec.h"
#include "ocr/OcrRecogniser.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

using editortest::SolidBitmap;

// A picture of 200 x 100 pixels with one line of two words on the baseline y = 60.
TOcrPage TwoWords(int quarterTurns = 0) {
  TOcrPage page;
  page.Width = 200;
  page.Height = 100;
  TOcrLine line;
  line.Box = {20, 30, 180, 70};
  line.BaselineX1 = 20;
  line.BaselineY1 = 60;
  line.BaselineX2 = 180;
  line.BaselineY2 = 60;
  line.QuarterTurns = quarterTurns;
  line.Words = {{"one", {20, 30, 80, 60}, 90}, {"two", {100, 35, 180, 70}, 90}};
  page.Lines.push_back(line);
  return page;
}

struct TMapCase {
  const char* Name;
  QRect Placed;
  int PageWidth;
  std::vector<std::pair<std::string, std::array<float, 3>>> Words;  // text, x, y, length
};

const TMapCase kMapCases[] = {
    {"natural", {0, 0, 200, 100}, 1000, {{"one", {20, 60, 60}}, {"two", {100, 60, 80}}}},
    // Stretched twice as wide and half as high, moved by (10, 20).
    {"stretched", {10, 20, 400, 50}, 1000, {{"one", {50, 50, 120}}, {"two", {210, 50, 160}}}},
    // The page ends at x = 130: "one" stays whole, "two" (middle at 140) is left out.
    {"cut", {0, 0, 200, 100}, 130, {{"one", {20, 60, 60}}}},
    // The page ends at x = 150: "two" (middle at 140) is cut to the page.
    {"half", {0, 0, 200, 100}, 150, {{"one", {20, 60, 60}}, {"two", {100, 60, 50}}}},
};

class MapRecognisedTextTest : public testing::TestWithParam<TMapCase> {};

TEST_P(MapRecognisedTextTest, WordsLandOnTheirPlaceOnThePage) {
  const TMapCase& c = GetParam();
  const std::vector<TPdfTextLine> lines =
      MapRecognisedText(TwoWords(), c.Placed, c.PageWidth, 1000);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].Words.size(), c.Words.size());
  for (size_t i = 0; i < c.Words.size(); ++i) {
    const TPdfTextWord& word = lines[0].Words[i];
    EXPECT_EQ(word.Text, c.Words[i].first);
    EXPECT_FLOAT_EQ(word.X, c.Words[i].second[0]) << word.Text;
    EXPECT_FLOAT_EQ(word.Y, c.Words[i].second[1]) << word.Text;
    EXPECT_FLOAT_EQ(word.Length, c.Words[i].second[2]) << word.Text;
  }
  // Letters 30 picture pixels above the baseline are the font's ascent.
  const float scaleY = static_cast<float>(c.Placed.height()) / 100;
  EXPECT_FLOAT_EQ(lines[0].FontSize, 30 * scaleY * 1000 / 750);
}

INSTANTIATE_TEST_SUITE_P(Placements, MapRecognisedTextTest, testing::ValuesIn(kMapCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(MapRecognisedText, SidewaysTextStartsAtTheTopOfItsWord) {
  TOcrPage page;
  page.Width = 100;
  page.Height = 200;
  TOcrLine line;  // runs downwards, letters' tops to the right, baseline at x = 40
  line.Box = {30, 20, 70, 180};
  line.BaselineX1 = 40;
  line.BaselineY1 = 20;
  line.BaselineX2 = 40;
  line.BaselineY2 = 180;
  line.QuarterTurns = 1;
  line.Words = {{"down", {30, 20, 70, 90}, 90}};
  page.Lines.push_back(line);
  const auto lines = MapRecognisedText(page, {0, 0, 100, 200}, 1000, 1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].QuarterTurns, 1);
  EXPECT_FLOAT_EQ(lines[0].Words[0].X, 40);
  EXPECT_FLOAT_EQ(lines[0].Words[0].Y, 20);
  EXPECT_FLOAT_EQ(lines[0].Words[0].Length, 70);
  EXPECT_FLOAT_EQ(lines[0].FontSize, 30 * 1000.0f / 750);
}

TEST(MapRecognisedText, TheLinesOfABlockShareTheMedianSize) {
  TOcrPage page = TwoWords();
  for (int extra : {10, 20}) {
    TOcrLine line = page.Lines[0];
    line.Box.Top -= extra;  // taller letters
    page.Lines.push_back(line);
  }
  page.Lines[2].Block = 1;
  const auto lines = MapRecognisedText(page, {0, 0, 200, 100}, 1000, 1000);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FLOAT_EQ(lines[0].FontSize, 40 * 1000.0f / 750);
  EXPECT_FLOAT_EQ(lines[1].FontSize, 40 * 1000.0f / 750);
  EXPECT_FLOAT_EQ(lines[2].FontSize, 50 * 1000.0f / 750);
}

// Counts recognitions and gives back TwoWords sized to the picture.
class TCountingRecogniser : public TOcrRecogniser {
 public:
  TOcrPage Recognize(const TBitmap& picture, int resolution, const TOcrCancel&) override {
    ++calls;
    lastResolution = resolution;
    TOcrPage page = TwoWords();
    page.Width = picture.Width();
    page.Height = picture.Height();
    return page;
  }
  std::atomic<int> calls = 0;
  std::atomic<int> lastResolution = 0;
};

TProjectPicture Picture(int width, int height) {
  return TProjectPicture(TPicture(EncodeJpeg(SolidBitmap(width, height, Qt::white), 90)));
}

TEST(OcrCache, RecognisesAPictureOnceForEachTurnAndForgetsItWhenItGoes) {
  TOcrCache cache;
  TCountingRecogniser recogniser;
  const TOcrSettings eng{"eng", false};
  {
    const TProjectPicture picture = Picture(64, 32);
    const TProjectPicture copy = picture;
    EXPECT_EQ(cache.Recognised(picture, eng, recogniser).Width, 64);
    EXPECT_EQ(cache.Recognised(copy, eng, recogniser).Width, 64);
    EXPECT_EQ(recogniser.calls, 1);
    EXPECT_EQ(cache.Recognised(picture.RotatedClockwise(), eng, recogniser).Width, 32);
    EXPECT_EQ(recogniser.calls, 2);
    cache.Recognised(picture, {"deu", false}, recogniser);
    cache.Recognised(picture, {"eng", true}, recogniser);
    EXPECT_EQ(recogniser.calls, 4);
    EXPECT_EQ(cache.Size(), 4u);
  }
  cache.Recognised(Picture(10, 10), eng, recogniser);
  EXPECT_EQ(cache.Size(), 1u) << "the entries of the pictures gone are dropped";
}

TEST(PageTextLayer, LabelsAddTheirWordsAfterThePictures) {
  TOptions options;
  Project project(options);
  project.CreatePage();
  project.PlaceImage(Picture(200, 100), 0);
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = -20;
  project.AddTextLabel(0, "typed  words", "10", "300", font);
  TOcrCache cache;
  TCountingRecogniser recogniser;
  const auto lines = PageTextLayer(project, 0, {"eng", false}, cache, recogniser);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Words[0].Text, "one");
  ASSERT_EQ(lines[1].Words.size(), 2u);
  EXPECT_EQ(lines[1].Words[0].Text, "typed");
  EXPECT_EQ(lines[1].Words[1].Text, "words");
  EXPECT_GT(lines[1].Words[1].X, lines[1].Words[0].X + lines[1].Words[0].Length);
  EXPECT_GT(lines[1].Words[0].Y, 300);
  EXPECT_EQ(recogniser.calls, 1);
}

// A picture with a few lines of real words, for the recogniser.
TProjectPicture TextPicture(const QString& text, int turns) {
  QImage image(1400, 500, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.setFont(QFont("DejaVu Serif", 36));
  painter.drawText(QRect(60, 40, 1300, 420), Qt::TextWordWrap, text);
  painter.end();
  TBitmap bitmap;
  bitmap.SetSize(image.width(), image.height(), 32);
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), 4 * static_cast<size_t>(image.width()));
  }
  TProjectPicture picture(TPicture(EncodeJpeg(bitmap, 92)));
  for (int t = 0; t < turns; ++t) picture = picture.RotatedClockwise();
  return picture;
}

const QString kTexts[] = {"Searchable pages keep their words where they stand.",
                          "Every reader finds the text of this picture too."};

// Writes the project with English recognition to path, checks the file with the outside
// readers and gives back its bytes without the modification date (the moment of writing).
std::string ExportWithText(Project& project, const std::filesystem::path& path,
                           TExportSettings settings) {
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate form(report);
  TPRRandom::Instance().Seed(7);
  settings.Ocr = {"eng", false};
  WritePdf(project, QString::fromStdString(path.string()), report, form, nullptr, settings);
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(path);
  return std::regex_replace(testsupport::ReadFile(path), std::regex("D:[0-9]{14}"), "D:");
}

TEST(OcrExport, TheFileIsTheSameForEveryNumberOfThreads) {
  testsupport::TempDir folder;
  TOptions options;
  Project project(options);
  for (int page = 0; page < 4; ++page) {
    project.CreatePage();
    project.PlaceImage(TextPicture(kTexts[page % 2], page == 3 ? 1 : 0), page);
  }
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    TExportSettings settings;
    settings.Jobs = run == 0 ? 1 : 3;
    files[run] = ExportWithText(project, folder / ("jobs" + std::to_string(settings.Jobs) + ".pdf"),
                                settings);
  }
  EXPECT_TRUE(files[0] == files[1]);
  const auto text = testsupport::RunCommand(
      "pdftotext " + testsupport::Quote((folder / "jobs3.pdf").string()) + " -");
  EXPECT_NE(text.output.find("Searchable"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("reader"), std::string::npos) << text.output;
}

TEST(OcrExport, ACancelledExportWritesNothing) {
  testsupport::TempDir folder;
  TOptions options;
  Project project(options);
  project.CreatePage();
  project.PlaceImage(TextPicture("Cancelled", 0), 0);
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate form(report);
  TExportSettings settings;
  settings.Ocr = {"eng", false};
  settings.Cancelled = [] { return true; };
  const auto path = folder / "cancelled.pdf";
  EXPECT_THROW(
      WritePdf(project, QString::fromStdString(path.string()), report, form, nullptr, settings),
      TExportCancelled);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A project of a few pages of real words, for exports that recognise text.
void AddTextPages(Project& project, int pages) {
  for (int page = 0; page < pages; ++page) {
    project.CreatePage();
    project.PlaceImage(TextPicture(kTexts[page % 2], 0), project.PageCount() - 1);
  }
}

// An export that lets events run while it waits (as the window's does) writes the same file
// as one that does not, and renders from a copy: a project that changes meanwhile is not
// seen by the pages.
TEST(OcrExport, WaitingForPagesChangesNothingInTheFile) {
  testsupport::TempDir folder;
  TOptions options;
  Project project(options);
  AddTextPages(project, 3);
  TExportSettings settings;
  settings.Jobs = 1;
  const std::string plain = ExportWithText(project, folder / "plain.pdf", settings);
  int waits = 0;
  settings.Waiting = [&] {
    // What a scan of a series would do while the export waits.
    if (++waits == 1) AddTextPages(project, 1);
  };
  const std::string waited = ExportWithText(project, folder / "waited.pdf", settings);
  EXPECT_GT(waits, 0);
  EXPECT_EQ(project.PageCount(), 4);
  EXPECT_TRUE(plain == waited);
}

// The window's Cancel pressed while a page is being recognised: the export stops, the file
// that was there is left as it was, nothing else is left in its folder, and the user is told.
TEST(OcrExport, CancelledWhileRecognisingLeavesTheOldFile) {
  testsupport::TempDir folder;
  TOptions options;
  Project project(options);
  AddTextPages(project, 4);
  const auto path = folder / "kept.pdf";
  const std::string before = "%PDF-1.2 an earlier export\n";
  testsupport::WriteFile(path, before);
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate form(report);
  TScriptedDialogs dialogs;
  dialogs.SaveAnswers.push_back(QString::fromStdString(path.string()));
  dialogs.ConfirmAnswers.push_back(true);
  std::atomic<bool> cancel{false};
  std::atomic<int> askedAfterCancel{0};
  int printed = 0;
  TExportSettings settings;
  settings.Jobs = 2;
  settings.Ocr = {"eng", false};
  settings.PagePrinted = [&](int done, int) { printed = done; };
  settings.Cancelled = [&] {
    if (!cancel) return false;
    ++askedAfterCancel;
    return true;
  };
  int waits = 0;
  // Pressed on the third wait, while the first pages are being recognised.
  settings.Waiting = [&] {
    if (++waits == 3) cancel = true;
  };
  EXPECT_FALSE(ExportPdf(project, dialogs, report, form, nullptr, settings));
  EXPECT_TRUE(cancel);
  EXPECT_LT(printed, 4);
  EXPECT_GT(askedAfterCancel.load(), 0);
  EXPECT_EQ(testsupport::ReadFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(dialogs.Texts(TScriptedDialogs::TKind::Message),
            QStringList{"The export was cancelled; \"" + QString::fromStdString(path.string()) +
                        "\" was left as it was."});
  EXPECT_TRUE(dialogs.Texts(TScriptedDialogs::TKind::Warning).isEmpty());

  // A new file is not made either.
  const auto fresh = folder / "fresh.pdf";
  dialogs.SaveAnswers.push_back(QString::fromStdString(fresh.string()));
  cancel = false;
  waits = 0;
  EXPECT_FALSE(ExportPdf(project, dialogs, report, form, nullptr, settings));
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(dialogs.Texts(TScriptedDialogs::TKind::Message).back(),
            "The export was cancelled; no file was written.");
}

}  // namespace
