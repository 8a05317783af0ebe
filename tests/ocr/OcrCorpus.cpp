/*
 * Draws pages of text with Qt, records where the ink of each word lands, and supplies the
 * arithmetic that scores recognised words against that truth. RenderPage breaks the text into
 * lines, paints them through one transform and maps each ink box through the same transform, so
 * the picture and its truth agree. TurnedClockwise derives a turned page from a rendered one, and
 * ToBitmap converts the pixels for the recogniser. WordsOf flattens its result, Recall pairs the
 * texts, and IntersectionOverUnion judges the boxes of a pair.
 */
#include "tests/ocr/OcrCorpus.h"

#include <QFont>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <random>

namespace ocrtest {

QString EnglishText() {
  return QStringLiteral(
      "Every page that comes out of the scanner is kept in the pool until the document is "
      "saved. The editor places each picture on a page of its own, and the user may move it, "
      "turn it or change its size before the export writes the file. Letters from the bank, "
      "receipts from the market and the forms of the school travel the same road: paper goes "
      "in at one end and a searchable document comes out at the other. Nothing is lost when "
      "the program closes, because every sheet was written to the disk the moment it arrived. "
      "Search for any word of this text and the reader finds it where it stands on the page.");
}

namespace {

// Rounds outwards so that no ink falls outside the box: a span from 10.2 to 19.1 becomes 10 to 20.
TOcrRect Bounds(const QRectF& rect) {
  return {static_cast<int>(std::floor(rect.left())), static_cast<int>(std::floor(rect.top())),
          static_cast<int>(std::ceil(rect.right())), static_cast<int>(std::ceil(rect.bottom()))};
}

// One speck per 400 pixels, at most 8680 on a 2480 x 1400 page since positions may repeat. The
// shades start at 150, so a speck on a black letter lightens it but none looks like ink.
void AddNoise(QImage& image, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> x(0, image.width() - 1), y(0, image.height() - 1);
  std::uniform_int_distribution<int> shade(150, 255);
  const int specks = image.width() * image.height() / 400;
  for (int i = 0; i < specks; ++i) {
    const int s = shade(random);
    image.setPixel(x(random), y(random), qRgb(s, s, s));
  }
}

}  // namespace

// Fonts need a GUI application; the test programs have none of their own.
void EnsureApplication() {
  // Qt allows a single application object per process, so one that is already there is used.
  if (QGuiApplication::instance() != nullptr) return;
  // QGuiApplication keeps referring to argc and argv, so both must live as long as the application
  // does.
  static int argc = 1;
  static char name[] = "paperloom_ocr_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

TCorpusPage RenderPage(const TPageSpec& spec) {
  EnsureApplication();
  TCorpusPage page;
  page.Name = spec.Name;
  page.Image = QImage(spec.Width, spec.Height, QImage::Format_RGB32);
  page.Image.setDotsPerMeterX(11811);
  page.Image.setDotsPerMeterY(11811);
  page.Image.fill(Qt::white);

  QFont font(spec.Family);
  // Points to pixels at 300 dpi in whole numbers: 12 points give 50 pixels, 11 points give 45
  // (45.8 cut off).
  font.setPixelSize(spec.PointSize * 300 / 72);
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF metrics(font, &page.Image);
  const QStringList words =
      (spec.Text.isEmpty() ? EnglishText() : spec.Text).split(u' ', Qt::SkipEmptyParts);

  const double margin = 150, gutter = 120;
  // Columns must be at least 1. A width of 2480 leaves 2180 pixels for one column and 1030 for
  // each of two.
  const double columnWidth = (spec.Width - 2 * margin - (spec.Columns - 1) * gutter) / spec.Columns;
  const double lineHeight = metrics.lineSpacing() * 1.25;
  const double space = metrics.horizontalAdvance(u' ');

  // Lines of words with their offsets within a column, then the lines shared out evenly
  // over the columns, top to bottom.
  struct TPlaced {
    QString Word;
    double Offset;
  };
  std::vector<std::vector<TPlaced>> lines(1);
  double offset = 0;
  for (const QString& word : words) {
    const double advance = metrics.horizontalAdvance(word);
    // The test for offset > 0 keeps a word wider than the column on a line of its own instead of
    // leaving an empty line before it.
    if (offset > 0 && offset + advance > columnWidth) {
      lines.emplace_back();
      offset = 0;
    }
    lines.back().push_back({word, offset});
    offset += advance + space;
  }
  // Rounded up, so seven lines in two columns split into four and three. There is at least one
  // line, so this is never zero in the divisions below.
  const size_t perColumn = (lines.size() + static_cast<size_t>(spec.Columns) - 1) /
                           static_cast<size_t>(spec.Columns);

  // Qt applies the step added last first: the page centre moves to the origin, the page turns, and
  // the centre moves back.
  QTransform turn;
  turn.translate(spec.Width / 2.0, spec.Height / 2.0);
  turn.rotate(spec.RotationDegrees);
  turn.translate(-spec.Width / 2.0, -spec.Height / 2.0);

  QPainter painter(&page.Image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.setTransform(turn);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int column = static_cast<int>(i / perColumn);
    const double left = margin + column * (columnWidth + gutter);
    const double baseline = margin + metrics.ascent() + static_cast<double>(i % perColumn) * lineHeight;
    // A line that would reach into the bottom margin is neither drawn nor recorded. The loop goes
    // on because the next column starts at the top again.
    if (baseline + metrics.descent() > spec.Height - margin) continue;
    for (const TPlaced& placed : lines[i]) {
      const QPointF origin(left + placed.Offset, baseline);
      painter.drawText(origin, placed.Word);
      // The tight rectangle is relative to the baseline origin, hence the shift. After a rotation
      // mapRect returns the upright box around the tilted ink, which is slightly larger than the
      // ink.
      const QRectF ink = metrics.tightBoundingRect(placed.Word).translated(origin);
      page.Words.push_back({placed.Word.toStdString(), Bounds(turn.mapRect(ink)), column});
    }
  }
  painter.end();
  // The name chooses the seed, so a page gets the same specks each time the same build renders it.
  if (spec.Noise) AddNoise(page.Image, static_cast<unsigned>(std::hash<std::string>{}(spec.Name)));
  return page;
}

TBitmap ToBitmap(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  TBitmap bitmap(rgb.width(), rgb.height(), 24);
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* in = rgb.constScanLine(y);
    // Rows are fetched one by one because QImage pads them to four bytes: ten RGB888 pixels take
    // 30 bytes but occupy 32.
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return bitmap;
}

// The number of turns must not be negative: the picture would turn, but the loop over the boxes
// would not run.
TCorpusPage TurnedClockwise(const TCorpusPage& page, int quarterTurns) {
  TCorpusPage turned = page;
  QTransform turn;
  turn.rotate(90.0 * quarterTurns);
  turned.Image = page.Image.transformed(turn);
  const int w = page.Image.width(), h = page.Image.height();
  // A point (x, y) of a picture of height h goes to (h - y, x) with each clockwise turn.
  for (TTruthWord& word : turned.Words) {
    for (int i = 0; i < quarterTurns; ++i) {
      // Each turn swaps the sides. In a 2480 x 1400 picture the box {100, 200, 300, 250} becomes
      // {1150, 100, 1200, 300} with height 1400, then {2180, 1150, 2380, 1200} with height 2480.
      const int height = i % 2 == 0 ? h : w;
      const TOcrRect b = word.Box;
      word.Box = {height - b.Bottom, b.Left, height - b.Top, b.Right};
    }
  }
  return turned;
}

double IntersectionOverUnion(const TOcrRect& a, const TOcrRect& b) {
  // Without the clamp, boxes apart in both directions would multiply two negative gaps into a
  // positive area.
  const double iw = std::max(0, std::min(a.Right, b.Right) - std::max(a.Left, b.Left));
  const double ih = std::max(0, std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top));
  const double inter = iw * ih;
  const double uni = double(a.Width()) * a.Height() + double(b.Width()) * b.Height() - inter;
  // Two boxes of 100 pixels that share 50 have a union of 150 and score 0.33. Two empty boxes
  // score 0 instead of dividing by zero.
  return uni > 0 ? inter / uni : 0;
}

std::vector<TOcrWord> WordsOf(const TOcrPage& page) {
  std::vector<TOcrWord> words;
  for (const TOcrLine& line : page.Lines) words.insert(words.end(), line.Words.begin(), line.Words.end());
  return words;
}

double Recall(const std::vector<TTruthWord>& truth, const std::vector<std::string>& found,
              std::vector<std::pair<size_t, size_t>>* matched) {
  const size_t n = truth.size(), m = found.size();
  // table[i][j] is the longest match between the truth from i on and the found words from j on.
  // The extra row and column of zeros stand for an exhausted list, so the loops fill from the end.
  std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      table[i][j] = truth[i].Text == found[j] ? table[i + 1][j + 1] + 1
                                              : std::max(table[i + 1][j], table[i][j + 1]);
    }
  }
  if (matched != nullptr) {
    matched->clear();
    // Walks the table forwards and drops the word whose loss keeps the longer match. With truth "a
    // b c" and found "a x c" it pairs (0, 0) and (2, 2), and the recall is 2/3.
    for (size_t i = 0, j = 0; i < n && j < m;) {
      if (truth[i].Text == found[j]) {
        matched->emplace_back(i, j);
        ++i, ++j;
      } else if (table[i + 1][j] >= table[i][j + 1]) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  // Extra found words do not lower the result, and an empty truth counts as fully found.
  return n == 0 ? 1.0 : double(table[0][0]) / double(n);
}

}  // namespace ocrtest
