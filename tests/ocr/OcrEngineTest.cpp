// Text recognition on generated pages whose words and boxes are known: recall, box overlap,
// reading order of columns, languages beyond English, orientation, determinism.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <future>
#include <map>

#include "ocr/OcrRecogniser.h"
#include "tests/ocr/OcrCorpus.h"

namespace {

using ocrtest::TCorpusPage;
using ocrtest::TPageSpec;

// Keeps order and length, so an index that Recall reports for a text is also the index of its
// word.
std::vector<std::string> Texts(const std::vector<TOcrWord>& words) {
  std::vector<std::string> texts;
  for (const TOcrWord& word : words) texts.push_back(word.Text);
  return texts;
}

// Recall, and the share of matched words whose box overlaps the true one by IoU >= 0.5.
struct TScore {
  double Recall = 0;
  // A share of the matched words, not of all true words: a missed word lowers Recall alone.
  double BoxesOnTarget = 0;
};

TScore Score(const TCorpusPage& page, const TOcrPage& result) {
  const std::vector<TOcrWord> words = ocrtest::WordsOf(result);
  std::vector<std::pair<size_t, size_t>> matched;
  TScore score;
  score.Recall = ocrtest::Recall(page.Words, Texts(words), &matched);
  size_t onTarget = 0;
  for (const auto& [truth, found] : matched) {
    // Two boxes of equal size reach 0.5 when they share two thirds of their area: 2/3 over a union
    // of 4/3.
    if (ocrtest::IntersectionOverUnion(page.Words[truth].Box, words[found].Box) >= 0.5) ++onTarget;
  }
  // With nothing matched the share is 0, so a page read entirely wrong cannot pass the box check.
  score.BoxesOnTarget = matched.empty() ? 0 : double(onTarget) / double(matched.size());
  return score;
}

void ExpectSameWords(const std::vector<TOcrWord>& a, const std::vector<TOcrWord>& b) {
  // The fatal check leaves this helper when the sizes differ, which keeps the index in range for
  // both vectors.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Text, b[i].Text);
    EXPECT_EQ(a[i].Box, b[i].Box);
  }
}

// Created at the first call and then shared by the tests in this process, so the language data is
// not loaded for each one. Tests that need other options, a cancel in mid-page or several threads
// create engines of their own.
TOcrRecogniser& English() {
  static const std::unique_ptr<TOcrRecogniser> engine = CreateOcrRecogniser("eng");
  return *engine;
}

}  // namespace

TEST(OcrLanguages, AreAskedOfTheInstalledData) {
  const std::vector<std::string> installed = InstalledOcrLanguages();
  for (const char* code : {"eng", "deu", "fra", "spa", "rus"}) {
    // binary_search needs a sorted list; the last check of this test covers that condition.
    EXPECT_TRUE(std::binary_search(installed.begin(), installed.end(), code)) << code;
  }
  // Tesseract's osd data detects orientation and script and is no language to read, so it must not
  // be offered.
  EXPECT_FALSE(std::binary_search(installed.begin(), installed.end(), "osd"));
  EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
}

TEST(OcrLanguages, PackageNamesFollowDebian) {
  // Underscores in a language code become hyphens in the package name, as Debian allows no
  // underscore there.
  const std::map<std::string, std::string> cases{{"eng", "tesseract-ocr-eng"},
                                                 {"chi_sim", "tesseract-ocr-chi-sim"},
                                                 {"deu_latf", "tesseract-ocr-deu-latf"}};
  for (const auto& [code, package] : cases) EXPECT_EQ(OcrPackageOf(code), package);
}

TEST(OcrLanguages, OneMissingLanguageNamesItsPackage) {
  // The second case mixes a present language with a missing one. The quotes in the expected 'xyz'
  // matter: a message that merely quoted the whole request 'eng+xyz' would not contain it.
  for (const char* languages : {"xyz", "eng+xyz"}) {
    try {
      CreateOcrRecogniser(languages);
      // Reached only if creation did not throw.
      ADD_FAILURE() << languages << " was accepted";
    } catch (const EOcrError& error) {
      EXPECT_NE(std::string(error.what()).find("'xyz'"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("tesseract-ocr-xyz"), std::string::npos);
    }
  }
  EXPECT_THROW(CreateOcrRecogniser(""), EOcrError);
}

struct TFontCase {
  // Serves as the page name, and so as the noise seed, and as the suffix of the test name. It must
  // therefore be unique and made of letters and digits.
  const char* Name;
  const char* Family;
  int PointSize;
};

class OcrCleanPages : public testing::TestWithParam<TFontCase> {};

TEST_P(OcrCleanPages, FindTheWordsWhereTheyStand) {
  TPageSpec spec;
  spec.Name = GetParam().Name;
  spec.Family = QString::fromLatin1(GetParam().Family);
  spec.PointSize = GetParam().PointSize;
  const TCorpusPage page = ocrtest::RenderPage(spec);
  // Guards the bounds below against a nearly empty page. With 51 words one miss still gives 0.98,
  // while two give 0.96 and fail.
  ASSERT_GT(page.Words.size(), 50u);
  const TOcrPage result = English().Recognize(ocrtest::ToBitmap(page.Image));
  EXPECT_EQ(result.Width, page.Image.width());
  const TScore score = Score(page, result);
  EXPECT_GE(score.Recall, 0.97);
  EXPECT_GE(score.BoxesOnTarget, 0.90);
  for (const TOcrLine& line : result.Lines) {
    EXPECT_EQ(line.QuarterTurns, 0);
    // The baseline of an upright line runs from left to right.
    EXPECT_LT(line.BaselineX1, line.BaselineX2);
    for (const TOcrWord& word : line.Words) {
      EXPECT_GE(word.Confidence, 0.0f);
      EXPECT_LE(word.Confidence, 100.0f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, OcrCleanPages,
                         testing::Values(TFontCase{"serif12", "DejaVu Serif", 12},
                                         TFontCase{"sans10", "DejaVu Sans", 10},
                                         TFontCase{"liberation14", "Liberation Serif", 14},
                                         TFontCase{"liberationSans11", "Liberation Sans", 11}),
                         [](const auto& instance) { return std::string(instance.param.Name); });

TEST(OcrLayout, TwoColumnsReadColumnByColumn) {
  TPageSpec spec;
  spec.Name = "two-columns";
  spec.Columns = 2;
  // RenderPage drops lines that would enter the bottom margin, and narrow columns need more lines,
  // so the page is made taller.
  spec.Height = 1800;
  const TCorpusPage page = ocrtest::RenderPage(spec);
  // Without a word in the second column the order check would pass without testing anything.
  ASSERT_TRUE(std::any_of(page.Words.begin(), page.Words.end(),
                          [](const auto& w) { return w.Column == 1; }));
  const std::vector<TOcrWord> words = ocrtest::WordsOf(English().Recognize(ocrtest::ToBitmap(page.Image)));
  std::vector<std::pair<size_t, size_t>> matched;
  // This bound is what proves the reading order. Lines read straight across both columns would
  // interleave the words and leave a common subsequence far shorter than 0.97 of the truth.
  EXPECT_GE(ocrtest::Recall(page.Words, Texts(words), &matched), 0.97);
  // Matched in order as a common subsequence: the found order follows the truth's, which
  // ends the left column before the right one starts.
  int lastColumn = 0;
  for (const auto& [truth, found] : matched) {
    EXPECT_GE(page.Words[truth].Column, lastColumn) << page.Words[truth].Text;
    lastColumn = page.Words[truth].Column;
  }
}

TEST(OcrLayout, ASlightlySkewedPageIsRead) {
  TPageSpec spec;
  spec.Name = "skewed";
  // Across the 2180 pixels of a full line this tilt moves the baseline by about 27 pixels, over
  // half the 50 pixel font size.
  spec.RotationDegrees = 0.7;
  const TCorpusPage page = ocrtest::RenderPage(spec);
  const TScore score = Score(page, English().Recognize(ocrtest::ToBitmap(page.Image)));
  EXPECT_GE(score.Recall, 0.95);
  EXPECT_GE(score.BoxesOnTarget, 0.90);
}

TEST(OcrLanguagesRead, GermanKeepsUmlautsAndSharpS) {
  TPageSpec spec;
  spec.Name = "german";
  // Texts are compared byte for byte in UTF-8, so a sharp s read as "ss" or an umlaut without its
  // dots is a miss. Of these 40 words one may be missed (0.975) but not two (0.95).
  spec.Text = QStringLiteral(
      "Die Größe der Seite und das Maß der Ränder stehen in den Einstellungen. Über die "
      "Schaltfläche öffnet sich ein Fenster, in dem man die Schrift für jeden Text wählt. "
      "Straße, Fußweg, Äpfel, Öfen und Übung sind Wörter mit besonderen Zeichen.");
  const TCorpusPage page = ocrtest::RenderPage(spec);
  const TScore score = Score(page, CreateOcrRecogniser("deu")->Recognize(ocrtest::ToBitmap(page.Image)));
  EXPECT_GE(score.Recall, 0.97);
}

TEST(OcrLanguagesRead, CyrillicNeedsItsLanguage) {
  TPageSpec spec;
  spec.Name = "russian";
  spec.Text = QStringLiteral("Каждая страница документа сохраняется на диске до конца работы.");
  spec.Height = 600;
  const TCorpusPage page = ocrtest::RenderPage(spec);
  const TScore score = Score(page, CreateOcrRecogniser("rus")->Recognize(ocrtest::ToBitmap(page.Image)));
  // The sentence has nine words and eight of them give only 0.89, so every word must be right.
  EXPECT_GE(score.Recall, 0.9);
}

class OcrTurnedPages : public testing::TestWithParam<int> {};

// The truth boxes turn with the picture, so boxes reported in upright coordinates would miss them
// on a turned page.
TEST_P(OcrTurnedPages, AreReadUprightWithBoxesInThePicture) {
  TPageSpec spec;
  spec.Name = "turned";
  const TCorpusPage upright = ocrtest::RenderPage(spec);
  const TCorpusPage page = ocrtest::TurnedClockwise(upright, GetParam());
  // Static, so the four parameters share one engine, and a page is read after pages of other
  // orientations.
  static const std::unique_ptr<TOcrRecogniser> engine = CreateOcrRecogniser("eng", true);
  const TOcrPage result = engine->Recognize(ocrtest::ToBitmap(page.Image));
  const TScore score = Score(page, result);
  EXPECT_GE(score.Recall, 0.95);
  EXPECT_GE(score.BoxesOnTarget, 0.90);
  // front() on an empty list is undefined, so this check must be fatal.
  ASSERT_FALSE(result.Lines.empty());
  EXPECT_EQ(result.Lines.front().QuarterTurns, GetParam());
}

// Zero is included to show that this engine leaves an upright page as it is.
INSTANTIATE_TEST_SUITE_P(QuarterTurns, OcrTurnedPages, testing::Values(0, 1, 2, 3));

TEST(OcrDeterminism, EnginesOnThreadsAgree) {
  TPageSpec spec;
  spec.Name = "threads";
  const TBitmap bitmap = ocrtest::ToBitmap(ocrtest::RenderPage(spec).Image);
  // Each run has its own engine and the threads share only the constant bitmap. The bitmap is
  // declared before the futures, whose destructors wait for the threads, so it outlives both.
  auto run = [&bitmap] {
    return ocrtest::WordsOf(CreateOcrRecogniser("eng")->Recognize(bitmap));
  };
  // The async policy forces a real thread; the default one may defer the run to get() and never
  // overlap the two.
  auto first = std::async(std::launch::async, run);
  auto second = std::async(std::launch::async, run);
  ExpectSameWords(first.get(), second.get());
}

// A cancel that comes while the words are being read stops the recognition inside the page;
// the engine then reads the next picture as a fresh one does.
TEST(OcrCancel, StopsInsideAPageAndLeavesTheEngineUsable) {
  TPageSpec spec;
  spec.Name = "cancelled";
  const TBitmap bitmap = ocrtest::ToBitmap(ocrtest::RenderPage(spec).Image);
  const std::unique_ptr<TOcrRecogniser> engine = CreateOcrRecogniser("eng");
  int asked = 0;
  // Two asks come before the layout analysis; then one for each line as its words are read.
  const TOcrCancel cancelled = [&asked] { return ++asked > 4; };
  EXPECT_THROW(engine->Recognize(bitmap, kDefaultOcrResolution, cancelled), EOcrCancelled);
  EXPECT_EQ(asked, 5) << "asked again after it answered true";
  // Here the first ask already answers true, so the stop comes before the layout analysis.
  EXPECT_THROW(engine->Recognize(bitmap, kDefaultOcrResolution, [] { return true; }),
               EOcrCancelled);
  // The engine that was cancelled twice must agree with the shared one, which would expose state
  // left over from the broken-off pages.
  ExpectSameWords(ocrtest::WordsOf(engine->Recognize(bitmap)),
                  ocrtest::WordsOf(English().Recognize(bitmap)));
}

TEST(OcrCancel, ACancelThatNeverComesChangesNothing) {
  TPageSpec spec;
  spec.Name = "not-cancelled";
  spec.Height = 600;
  const TBitmap bitmap = ocrtest::ToBitmap(ocrtest::RenderPage(spec).Image);
  // Atomic, so the count stays right whichever thread the engine asks from.
  std::atomic<int> asked{0};
  // The count rises from zero and is never negative, so the answer is always false while the asks
  // are still counted.
  const std::vector<TOcrWord> watched = ocrtest::WordsOf(
      English().Recognize(bitmap, kDefaultOcrResolution, [&asked] { return ++asked < 0; }));
  const TOcrPage page = English().Recognize(bitmap);
  const std::vector<TOcrWord> plain = ocrtest::WordsOf(page);
  EXPECT_GE(asked.load(), 2 + static_cast<int>(page.Lines.size())) << "asked for every line";
  ExpectSameWords(watched, plain);
}
