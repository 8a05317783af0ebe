#pragma once
// The font of a text label: face, style, colour and height, the height counted as font
// dialogs give it (negative: character height in pixels; positive: cell height in pixels).
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

struct TFont {
  QString Name = "MS Sans Serif";
  int Height = -11;
  QColor Color = Qt::black;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;

  friend bool operator==(const TFont&, const TFont&) = default;
};

// The font a new label has before its chosen font is applied: that of the window it sits in
// (Tahoma, 8 points at 96 dots per inch).
TFont InitialLabelFont();

// The Qt font for `font`: a negative height is the pixel size; a positive cell height gets
// the largest pixel size whose line height fits in it. Needs a QGuiApplication.
QFont ToQFont(const TFont& font);

// The bounds an auto-sizing single-line label takes for `caption`: the text's advance width
// (a space's for an empty caption) and the cell height (the given one for a positive height,
// the font's line height otherwise).
QSize MeasureLabel(const QString& caption, const TFont& font);
