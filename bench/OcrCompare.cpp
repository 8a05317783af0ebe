// The text layer against OCRmyPDF's on the same generated pages with known words:
//   paperloom-cli --ocr eng          (recognition and text layer in one run)
//   paperloom-cli, then ocrmypdf -l eng on its output
// Both are read back with pdftotext -bbox and scored against the truth: word recall, the share
// of found words whose box overlaps the true one by IoU >= 0.5, and words of a two-column
// page read out of column order; the time of each road end to end, interleaved (A B A B).
//
//   paperloom_ocr_compare PAPERLOOM_CLI [PAGES] [RUNS]     (default 30 pages, 3 runs)
// Exits 1 when our layer finds fewer words, places fewer boxes, reads columns out of order
// more often, or takes longer.
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/ocr/OcrCorpus.h"

namespace {

namespace fs = std::filesystem;
using ocrtest::TCorpusPage;
using ocrtest::TPageSpec;

constexpr int kDpi = 300;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed:\n" + output);
  return output;
}

double Seconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  Run(command);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TReadWord {
  std::string Text;
  TOcrRect Box;  // in picture pixels
};

std::vector<TReadWord> ReadWords(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  const std::string xml = Run("pdftotext -bbox -f " + p + " -l " + p + " " + Quote(pdf) + " -");
  static const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
      "yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<TReadWord> words;
  for (std::sregex_iterator it(xml.begin(), xml.end(), word), end; it != end; ++it) {
    const auto px = [&it](size_t i) {
      return static_cast<int>(std::lround(std::stod((*it)[i]) * kDpi / 72.0));
    };
    std::string text = (*it)[5];
    for (const auto& [entity, c] :
         {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
      for (size_t at; (at = text.find(entity)) != std::string::npos;)
        text.replace(at, std::strlen(entity), c);
    }
    words.push_back({text, {px(1), px(2), px(3), px(4)}});
  }
  return words;
}

struct TScore {
  size_t Truth = 0, Found = 0, OnTarget = 0, OutOfOrder = 0, TwoColumnWords = 0;
};

void AddPage(const TCorpusPage& page, const std::vector<TReadWord>& read, bool twoColumns,
             TScore& score) {
  std::vector<std::string> texts;
  for (const TReadWord& w : read) texts.push_back(w.Text);
  std::vector<std::pair<size_t, size_t>> matched;
  ocrtest::Recall(page.Words, texts, &matched);
  score.Truth += page.Words.size();
  score.Found += matched.size();
  for (const auto& [t, f] : matched) {
    if (ocrtest::IntersectionOverUnion(page.Words[t].Box, read[f].Box) >= 0.5) ++score.OnTarget;
  }
  if (!twoColumns) return;
  // Reading order: each truth word in the order the reader gives the words, the first one
  // matching by text not used yet; count first-column words after a second-column word.
  std::vector<bool> used(page.Words.size());
  bool second = false;
  for (const TReadWord& w : read) {
    for (size_t t = 0; t < page.Words.size(); ++t) {
      if (used[t] || page.Words[t].Text != w.Text) continue;
      used[t] = true;
      ++score.TwoColumnWords;
      if (page.Words[t].Column == 1) second = true;
      if (page.Words[t].Column == 0 && second) ++score.OutOfOrder;
      break;
    }
  }
}

TPageSpec SpecOf(int i) {
  static const std::pair<const char*, int> kFonts[] = {
      {"DejaVu Serif", 12}, {"DejaVu Sans", 11}, {"Liberation Serif", 14}, {"Liberation Sans", 12}};
  TPageSpec spec;
  spec.Name = "page" + std::to_string(i);
  spec.Family = QString::fromUtf8(kFonts[i % 4].first);
  spec.PointSize = kFonts[i % 4].second;
  spec.Columns = i % 5 == 4 ? 2 : 1;
  return spec;
}

void Print(const char* name, const TScore& s, double seconds) {
  std::printf(
      "%-28s recall %.3f  boxes IoU>=0.5 %.3f  two-column words out of order %zu/%zu  %.2f s\n",
      name, static_cast<double>(s.Found) / static_cast<double>(s.Truth),
      static_cast<double>(s.OnTarget) / static_cast<double>(std::max<size_t>(1, s.Found)),
      s.OutOfOrder, s.TwoColumnWords, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: paperloom_ocr_compare PAPERLOOM_CLI [PAGES] [RUNS]\n";
    return 2;
  }
  const std::string cli = argv[1];
  const int pages = argc > 2 ? std::stoi(argv[2]) : 30;
  const int runs = argc > 3 ? std::stoi(argv[3]) : 3;
  const fs::path folder =
      fs::temp_directory_path() / ("paperloom-ocr-compare-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::vector<TCorpusPage> corpus;
  std::string files;
  for (int i = 0; i < pages; ++i) {
    corpus.push_back(ocrtest::RenderPage(SpecOf(i)));
    const fs::path file = folder / (corpus.back().Name + ".jpg");
    corpus.back().Image.save(QString::fromStdString(file.string()), "JPG", 92);
    files += " " + Quote(file.string());
  }
  const std::string page =
      " --dpi " + std::to_string(kDpi) + " --width 2480 --height 1400 --stretch -q -f";
  const fs::path ours = folder / "ours.pdf", plain = folder / "plain.pdf",
                 theirs = folder / "ocrmypdf.pdf";
  const std::string oursCommand = Quote(cli) + " --ocr eng" + page + files + " -o " + Quote(ours);
  const std::string theirsCommand = Quote(cli) + page + files + " -o " + Quote(plain) +
                                    " && ocrmypdf -q -l eng --output-type pdf --optimize 0 " +
                                    Quote(plain) + " " + Quote(theirs);
  std::vector<double> oursTimes, theirsTimes;
  for (int r = 0; r < runs; ++r) {
    oursTimes.push_back(Seconds(oursCommand));
    theirsTimes.push_back(Seconds(theirsCommand));
  }
  std::sort(oursTimes.begin(), oursTimes.end());
  std::sort(theirsTimes.begin(), theirsTimes.end());
  TScore oursScore, theirsScore;
  for (int i = 0; i < pages; ++i) {
    const bool twoColumns = SpecOf(i).Columns == 2;
    AddPage(corpus[static_cast<size_t>(i)], ReadWords(ours, i + 1), twoColumns, oursScore);
    AddPage(corpus[static_cast<size_t>(i)], ReadWords(theirs, i + 1), twoColumns, theirsScore);
  }
  const double oursMedian = oursTimes[oursTimes.size() / 2];
  const double theirsMedian = theirsTimes[theirsTimes.size() / 2];
  std::printf("%d pages, median of %d runs\n", pages, runs);
  Print("paperloom-cli --ocr eng", oursScore, oursMedian);
  Print("paperloom-cli + ocrmypdf", theirsScore, theirsMedian);
  std::printf("time ratio (ours / theirs): %.2f\n", oursMedian / theirsMedian);
  fs::remove_all(folder);
  const bool met =
      oursScore.Found >= theirsScore.Found &&
      oursScore.OnTarget * theirsScore.Found >= theirsScore.OnTarget * oursScore.Found &&
      oursScore.OutOfOrder <= theirsScore.OutOfOrder && oursMedian < theirsMedian;
  if (!met) std::printf("a goal was missed: fewer words, boxes, worse order or slower\n");
  return met ? 0 : 1;
}
