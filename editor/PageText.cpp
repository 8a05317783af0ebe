/*
 * Builds the words of one page: each picture's recognised text comes from the cache and is mapped
 * from picture pixels to page units, then the labels are measured with Qt font metrics. Words are
 * mapped first and font sizes settled afterwards, because the lines of a block share one. The
 * cache is the state shared between threads; its mutex covers lookups and stores, not the
 * recognition itself.
 */
#include "editor/PageText.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "editor/Project.h"
#include "editor/Rounding.h"
#include "ocr/OcrRecogniser.h"
#include "pdf/PdfInvisibleFont.h"

namespace {

// A line's baseline at a position along the direction across it: y at x for lines that run
// sideways (even quarter turns), x at y for the others.
double BaselineAt(const TOcrLine& line, double along) {
  const bool sideways = line.QuarterTurns % 2 == 0;
  const double a1 = sideways ? line.BaselineX1 : line.BaselineY1;
  const double a2 = sideways ? line.BaselineX2 : line.BaselineY2;
  const double b1 = sideways ? line.BaselineY1 : line.BaselineX1;
  const double b2 = sideways ? line.BaselineY2 : line.BaselineX2;
  // Interpolates linearly, also beyond the ends: from (100, 50) to (300, 54), x = 200 gives 50 + 4
  // * 100 / 200 = 52. A baseline with no extent in this direction would divide by zero, so its
  // first point is used.
  return a2 == a1 ? b1 : b1 + (b2 - b1) * (along - a1) / (a2 - a1);
}

// The geometry of a picture's placement: picture pixels to page units, and the page's edges.
struct TPlacement {
  double Left, Top, ScaleX, ScaleY;
  double PageWidth, PageHeight;
  double X(double x) const { return Left + x * ScaleX; }
  double Y(double y) const { return Top + y * ScaleY; }
};

struct TPageRect {
  double Left, Top, Right, Bottom;
};

// The word's run on the page: baseline start and length along the line's direction, the
// box cut to the page. False when the word's middle lies off the page.
bool MapWord(const TOcrLine& line, const TOcrWord& word, const TPlacement& p, TPdfTextWord& out) {
  TPageRect r{p.X(word.Box.Left), p.Y(word.Box.Top), p.X(word.Box.Right), p.Y(word.Box.Bottom)};
  const double middleX = (r.Left + r.Right) / 2;
  const double middleY = (r.Top + r.Bottom) / 2;
  // The test uses the uncut box, and a middle exactly on the right or bottom edge counts as off.
  // On a page 1200 wide, a word from 1100 to 1280 has its middle at 1190, stays, and is cut to a
  // length of 100.
  if (middleX < 0 || middleX >= p.PageWidth || middleY < 0 || middleY >= p.PageHeight) {
    return false;
  }
  r = {std::max(r.Left, 0.0), std::max(r.Top, 0.0), std::min(r.Right, p.PageWidth),
       std::min(r.Bottom, p.PageHeight)};
  const auto clampX = [&p](double x) { return std::clamp(x, 0.0, p.PageWidth); };
  const auto clampY = [&p](double y) { return std::clamp(y, 0.0, p.PageHeight); };
  // The baseline in picture pixels at the word's first edge in the run direction.
  switch (line.QuarterTurns & 3) {
    case 0:
      out.X = static_cast<float>(r.Left);
      out.Y = static_cast<float>(clampY(p.Y(BaselineAt(line, word.Box.Left))));
      out.Length = static_cast<float>(r.Right - r.Left);
      break;
    case 1:
      out.X = static_cast<float>(clampX(p.X(BaselineAt(line, word.Box.Top))));
      out.Y = static_cast<float>(r.Top);
      out.Length = static_cast<float>(r.Bottom - r.Top);
      break;
    case 2:
      // Upside-down text runs from right to left, so it starts at the right edge.
      out.X = static_cast<float>(r.Right);
      out.Y = static_cast<float>(clampY(p.Y(BaselineAt(line, word.Box.Right))));
      out.Length = static_cast<float>(r.Right - r.Left);
      break;
    default:
      out.X = static_cast<float>(clampX(p.X(BaselineAt(line, word.Box.Bottom))));
      out.Y = static_cast<float>(r.Bottom);
      out.Length = static_cast<float>(r.Bottom - r.Top);
      break;
  }
  out.Text = word.Text;
  return out.Length > 0;
}

// The height of the line's letters above its baseline, in page units.
double LetterHeight(const TOcrLine& line, const TPlacement& p) {
  const TOcrRect& b = line.Box;
  // The tops of the letters face up, right, down or left as the turns go from 0 to 3, so the
  // height is measured to that side of the box and scaled along that axis.
  switch (line.QuarterTurns & 3) {
    case 0:
      return (BaselineAt(line, (b.Left + b.Right) / 2.0) - b.Top) * p.ScaleY;
    case 1:
      return (b.Right - BaselineAt(line, (b.Top + b.Bottom) / 2.0)) * p.ScaleX;
    case 2:
      return (b.Bottom - BaselineAt(line, (b.Left + b.Right) / 2.0)) * p.ScaleY;
    default:
      return (BaselineAt(line, (b.Top + b.Bottom) / 2.0) - b.Left) * p.ScaleX;
  }
}

// The em of the line's letters (their height above the baseline is the font's ascent), in
// page units.
double FontSizeOf(const TOcrLine& line, const TPlacement& p) {
  return LetterHeight(line, p) * 1000.0 / TPdfInvisibleFont::kAscent;
}

float Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // An even count takes the upper of the two middle values: 10, 12, 14, 20 gives 14. The list must
  // not be empty.
  return static_cast<float>(values[values.size() / 2]);
}

// Each block's lines get the median of their font sizes.
void ShareFontSizes(const TOcrPage& text, const TPlacement& p, std::vector<TPdfTextLine>& lines,
                    const std::vector<size_t>& sourceLine) {
  std::map<int, std::vector<double>> heights;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines without a word on the page were skipped, so lines[i] need not come from text.Lines[i];
    // sourceLine gives the match.
    const TOcrLine& line = text.Lines[sourceLine[i]];
    heights[line.Block].push_back(FontSizeOf(line, p));
  }
  std::map<int, float> sizes;
  for (auto& [block, values] : heights) sizes[block] = Median(std::move(values));
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].FontSize = sizes[text.Lines[sourceLine[i]].Block];
  }
}

void AppendLabelLine(const TextLabelRecord& label, int zoom, std::vector<TPdfTextLine>& lines) {
  TFont font = label.Font;
  const QRect bounds = PageBoundsOf(label.Bounds, zoom);
  // Sizing the font from the label's height in page units puts the metrics below in page units
  // too, whatever the zoom.
  font.Height = bounds.height();
  const QFontMetrics metrics(ToQFont(font));
  TPdfTextLine line;
  line.FontSize = static_cast<float>(metrics.ascent() * 1000.0 / TPdfInvisibleFont::kAscent);
  const float baseline = static_cast<float>(bounds.y() + metrics.ascent());
  const QString& caption = label.Caption;
  for (qsizetype at = 0; at < caption.size();) {
    if (caption[at].isSpace()) {
      ++at;
      continue;
    }
    qsizetype end = at;
    while (end < caption.size() && !caption[end].isSpace()) ++end;
    const QString word = caption.mid(at, end - at);
    TPdfTextWord out;
    out.Text = word.toStdString();
    // Measures the whole caption before the word instead of adding up word widths, so spaces count
    // and rounding does not accumulate. With bounds at x = 100 and 40 units of text before it, the
    // word starts at 140.
    out.X = static_cast<float>(bounds.x() + metrics.horizontalAdvance(caption.left(at)));
    out.Y = baseline;
    out.Length = static_cast<float>(metrics.horizontalAdvance(word));
    line.Words.push_back(std::move(out));
    at = end;
  }
  if (!line.Words.empty()) lines.push_back(std::move(line));
}

}  // namespace

QRect PageBoundsOf(const QRect& bounds, int zoom) {
  const int left = ScaleRound(bounds.x(), 100, zoom);
  const int top = ScaleRound(bounds.y(), 100, zoom);
  // The edge is x + width, since QRect::right() is one less. At zoom 300, x = 1 and width = 1 give
  // edges 0.33 and 0.67, rounded to 0 and 1: the width is 1, where rounding 0.33 alone would give
  // 0.
  const int right = ScaleRound(bounds.x() + bounds.width(), 100, zoom);
  const int bottom = ScaleRound(bounds.y() + bounds.height(), 100, zoom);
  return QRect(left, top, right - left, bottom - top);
}

TOcrPage TOcrCache::Recognised(const TProjectPicture& picture, const TOcrSettings& settings,
                               TOcrRecogniser& recogniser, const TOcrCancel& cancelled) {
  // Holding the source for the whole call keeps its address, which is part of the key, from
  // passing to another picture during recognition.
  const std::shared_ptr<const TPicture> source = picture.SourceHandle().lock();
  const TKey key{source.get(), picture.QuarterTurns(), settings.Languages,
                 settings.DetectOrientation};
  {
    std::lock_guard lock(mutex_);
    // Must come before the lookup: a new picture may sit at the address of a deleted one and would
    // otherwise get the old text.
    DropGone();
    const auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.Text;
  }
  // Runs without the lock so that other threads can use the cache meanwhile. Two threads that miss
  // the same key both recognise the picture, and the later result replaces the earlier.
  TOcrPage text = recogniser.Recognize(picture.ToBitmap(), kDefaultOcrResolution, cancelled);
  std::lock_guard lock(mutex_);
  entries_[key] = TEntry{source, text};
  return text;
}

size_t TOcrCache::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// The caller must hold mutex_; it cannot be locked again here, as std::mutex is not recursive.
void TOcrCache::DropGone() {
  std::erase_if(entries_, [](const auto& entry) { return entry.second.Alive.expired(); });
}

std::vector<TPdfTextLine> MapRecognisedText(const TOcrPage& text, const QRect& placed,
                                            int pageWidth, int pageHeight) {
  std::vector<TPdfTextLine> lines;
  if (text.Width <= 0 || text.Height <= 0) return lines;
  // A picture 2000 pixels wide placed 500 units wide at x = 100 has ScaleX 0.25, so pixel 800
  // lands at 100 + 800 * 0.25 = 300.
  const TPlacement p{static_cast<double>(placed.x()),
                     static_cast<double>(placed.y()),
                     static_cast<double>(placed.width()) / text.Width,
                     static_cast<double>(placed.height()) / text.Height,
                     static_cast<double>(pageWidth),
                     static_cast<double>(pageHeight)};
  std::vector<size_t> sourceLine;
  for (size_t i = 0; i < text.Lines.size(); ++i) {
    const TOcrLine& line = text.Lines[i];
    TPdfTextLine out;
    out.QuarterTurns = line.QuarterTurns & 3;
    for (const TOcrWord& word : line.Words) {
      TPdfTextWord mapped;
      if (MapWord(line, word, p, mapped)) out.Words.push_back(std::move(mapped));
    }
    if (out.Words.empty()) continue;
    lines.push_back(std::move(out));
    sourceLine.push_back(i);
  }
  ShareFontSizes(text, p, lines, sourceLine);
  return lines;
}

std::vector<TPdfTextLine> PageTextLayer(const Project& project, int page,
                                        const TOcrSettings& settings, TOcrCache& cache,
                                        TOcrRecogniser& recogniser, const TOcrCancel& cancelled) {
  std::vector<TPdfTextLine> lines;
  const int zoom = project.ZoomPercent();
  // Parsed ahead of the loop, so a page size that is not an integer throws before any slow
  // recognition starts.
  const int pageWidth = project.Options().WidthValue();
  const int pageHeight = project.Options().HeightValue();
  for (int k = 0; k < project.ImageCount(); ++k) {
    const PlacedImageRecord& image = project.Image(k);
    if (image.Page != page || !image.Alive || image.Picture.Empty()) continue;
    const QRect placed = PageBoundsOf(image.Bounds, zoom);
    if (placed.width() <= 0 || placed.height() <= 0) continue;
    const TOcrPage text = cache.Recognised(image.Picture, settings, recogniser, cancelled);
    for (TPdfTextLine& line : MapRecognisedText(text, placed, pageWidth, pageHeight)) {
      lines.push_back(std::move(line));
    }
  }
  for (int k = 0; k < project.LabelCount(); ++k) {
    const TextLabelRecord& label = project.Label(k);
    if (label.Page == page && label.Alive) AppendLabelLine(label, zoom, lines);
  }
  return lines;
}
