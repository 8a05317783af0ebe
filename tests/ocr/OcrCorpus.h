#pragma once
// Pages of real words rendered at 300 dpi with their ground truth (each word's text and ink
// box), for the recognition tests: Qt draws the text, so the truth is known exactly.
#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "imaging/Picture.h"
#include "ocr/OcrTypes.h"

namespace ocrtest {

struct TTruthWord {
  std::string Text;  // UTF-8
  TOcrRect Box;      // ink box in page pixels
  int Column = 0;
};

struct TCorpusPage {
  std::string Name;
  QImage Image;  // RGB32, 300 dpi
  std::vector<TTruthWord> Words;
};

struct TPageSpec {
  std::string Name;
  QString Family = QStringLiteral("DejaVu Serif");
  int PointSize = 12;
  int Columns = 1;
  double RotationDegrees = 0;  // about the page centre, clockwise
  QString Text;                // words separated by spaces; empty: the default English text
  bool Noise = true;
  int Width = 2480;  // A4 at 300 dpi
  int Height = 1400;
};

// Renders the page: the words flow in lines over the columns, top to bottom.
TCorpusPage RenderPage(const TPageSpec& spec);

// The English text the pages use unless a spec gives its own.
QString EnglishText();

// A 24-bit bitmap of the image (blue, green, red rows).
TBitmap ToBitmap(const QImage& image);

// The image turned clockwise by quarter turns, and the truth with it.
TCorpusPage TurnedClockwise(const TCorpusPage& page, int quarterTurns);

double IntersectionOverUnion(const TOcrRect& a, const TOcrRect& b);

// Words as the recogniser gave them, in reading order.
std::vector<TOcrWord> WordsOf(const TOcrPage& page);

// Word recall: the share of truth words found, matched in order as a longest common
// subsequence of the texts (punctuation kept); `matched` gets index pairs (truth, found).
double Recall(const std::vector<TTruthWord>& truth, const std::vector<std::string>& found,
              std::vector<std::pair<size_t, size_t>>* matched = nullptr);

}  // namespace ocrtest
