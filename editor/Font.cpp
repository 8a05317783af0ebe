/*
 * Turns a TFont into a QFont and measures captions with it. StyledFont sets face and style,
 * ToQFont adds the size by the sign of Height, and MeasureLabel builds on ToQFont.
 */
#include "editor/Font.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdint>

namespace {

QFont StyledFont(const TFont& font) {
  QFont qfont(font.Name);
  qfont.setStyleHint(QFont::SansSerif);
  qfont.setBold(font.Bold);
  qfont.setItalic(font.Italic);
  qfont.setUnderline(font.Underline);
  qfont.setStrikeOut(font.StrikeOut);
  return qfont;
}

int LineHeightAt(QFont qfont, int pixelSize) {
  qfont.setPixelSize(pixelSize);
  return QFontMetrics(qfont).height();
}

// Largest pixel size whose line height is at most cellHeight (at least 1).
int PixelSizeForCell(const QFont& qfont, int cellHeight) {
  const int reference = std::max(1, LineHeightAt(qfont, cellHeight));
  // First guess by proportion, in 64 bits so the square cannot overflow: a cell of 20 whose
  // 20-pixel font is 24 high gives 400 / 24 = 16. The loops then correct it, as line heights need
  // not scale evenly.
  int size = static_cast<int>(std::max<int64_t>(1, int64_t{cellHeight} * cellHeight / reference));
  while (size > 1 && LineHeightAt(qfont, size) > cellHeight) --size;
  while (size < cellHeight && LineHeightAt(qfont, size + 1) <= cellHeight) ++size;
  return size;
}

}  // namespace

TFont InitialLabelFont() {
  TFont font;
  font.Name = "Tahoma";
  font.Height = -11;
  return font;
}

QFont ToQFont(const TFont& font) {
  QFont qfont = StyledFont(font);
  // A height of 0 gives 1 pixel, because setPixelSize needs a size above zero.
  qfont.setPixelSize(font.Height > 0 ? PixelSizeForCell(qfont, font.Height)
                                     : std::max(1, -font.Height));
  return qfont;
}

QSize MeasureLabel(const QString& caption, const TFont& font) {
  const QFontMetrics metrics(ToQFont(font));
  const int width = metrics.horizontalAdvance(caption.isEmpty() ? QStringLiteral(" ") : caption);
  return {width, font.Height > 0 ? font.Height : metrics.height()};
}
