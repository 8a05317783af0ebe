/*
 * Paints small pictures with vector commands on transparent pixmaps. Toolbar picks a paint
 * function by the enum's number and runs it through Draw, which FontButton uses as well; Logo sets
 * up its own pixmap, because its shapes scale with the size asked for. No picture is kept here, so
 * each call paints anew. QPixmap needs a running QGuiApplication, which must exist before the
 * first call.
 */
#include "editor/ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>

namespace icons {
namespace {

constexpr int kSide = 24;
const QColor kInk(40, 52, 70);
const QColor kPaper(252, 252, 248);
const QColor kAccent(214, 92, 40);
const QColor kBlue(52, 112, 190);

QPixmap Draw(const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap(kSide, kSide);
  // A new QPixmap has undefined content; without the fill, the parts left unpainted could show
  // garbage.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  return pixmap;
}

// A sheet of paper with a folded corner, the common ground of most pictures.
void Sheet(QPainter& p, QRectF r) {
  // Runs clockwise from the top left and cuts the top right corner by 5 units; the two lines drawn
  // afterwards form the fold. Callers pass half coordinates, which put the thin outline on pixel
  // centres.
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 5, r.top());
  path.lineTo(r.right(), r.top() + 5);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
  p.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(from, to);
  // d is the unit vector along the shaft and n the same turned by 90 degrees, so each barb runs
  // 4.5 back and 4.5 sideways. From (12, 2) to (12, 15), d is (0, 1) and the barbs end at (7.5,
  // 10.5) and (16.5, 10.5). The max prevents a division by zero when both points are equal.
  const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
  const QPointF n(-d.y(), d.x());
  p.drawLine(to, to - d * 4.5 + n * 4.5);
  p.drawLine(to, to - d * 4.5 - n * 4.5);
}

void PaintLoad(QPainter& p) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(238, 196, 92));
  p.drawRoundedRect(QRectF(2.5, 8.5, 19, 13), 1.5, 1.5);
  p.drawRect(QRectF(2.5, 6.5, 7, 2));
  Arrow(p, QPointF(12, 2), QPointF(12, 15), kBlue);
}

void PaintSave(QPainter& p) {
  Sheet(p, QRectF(4.5, 2.5, 15, 19));
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawRect(QRectF(6, 12, 12, 7));
  QFont font("DejaVu Sans");
  font.setPixelSize(6);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(6, 12, 12, 7), Qt::AlignCenter, "PDF");
}

void PaintScan(QPainter& p) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(200, 206, 214));
  p.drawRoundedRect(QRectF(1.5, 11.5, 21, 8), 2, 2);
  p.setBrush(QColor(120, 200, 250));
  p.drawRect(QRectF(4.5, 13.5, 15, 2));
  p.setBrush(kPaper);
  p.drawRect(QRectF(6.5, 3.5, 11, 8));
  p.setPen(QPen(kInk, 0.8));
  // Draws two lines, at y = 6 and y = 8.
  for (int y = 6; y <= 9; y += 2) p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
}

void PaintZoom(QPainter& p) {
  p.setPen(QPen(kInk, 2));
  p.setBrush(QColor(220, 236, 250));
  p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
  p.setPen(QPen(kInk, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 15), QPointF(21, 21));
  p.setPen(QPen(kBlue, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(7, 10), QPointF(13, 10));
  p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

void PaintPlaceAll(QPainter& p) {
  Sheet(p, QRectF(1.5, 1.5, 12, 15));
  // Painted second so that it covers part of the first sheet.
  Sheet(p, QRectF(10.5, 7.5, 12, 15));
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRect(QRectF(12.5, 12.5, 8, 6));
  p.setBrush(kAccent);
  p.drawRect(QRectF(3.5, 6.5, 8, 6));
}

}  // namespace

QIcon Toolbar(ToolbarPicture picture) {
  using Painter = void (*)(QPainter&);
  // The order must match ToolbarPicture's values, and a new value needs its painter here, or the
  // index would run past the array.
  static constexpr Painter kPainters[] = {PaintLoad, PaintSave, PaintScan, PaintZoom,
                                          PaintPlaceAll};
  return QIcon(Draw(kPainters[static_cast<int>(picture)]));
}

QPixmap Logo(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Leaves a margin of 2 on the shorter side: at 112 x 112, side is 108 and the box starts at (2,
  // 2).
  const qreal side = std::min(width, height) - 4;
  const QRectF box((width - side) / 2, (height - side) / 2, side, side);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(box, side / 6, side / 6);
  // Three sheets woven into one: the program's mark.
  p.setBrush(kPaper);
  // Each sheet moves right by 15% and down by 10% of the side and covers part of the one before.
  // The last one ends at 0.14 + 0.30 + 0.42 = 0.86 of the width, still inside the box.
  for (int i = 0; i < 3; ++i) {
    const qreal w = side * 0.42;
    const qreal x = box.left() + side * (0.14 + 0.15 * i);
    const qreal y = box.top() + side * (0.12 + 0.1 * i);
    p.setPen(QPen(kInk, 1));
    p.drawRect(QRectF(x, y, w, w * 1.3));
  }
  return pixmap;
}

QIcon FontButton() {
  return QIcon(Draw([](QPainter& p) {
    QFont font("DejaVu Serif");
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, 16, 22), Qt::AlignCenter, "A");
    font.setPixelSize(12);
    font.setBold(false);
    // The painter holds its own copy of the font, so the new size and weight take effect only when
    // it is set again.
    p.setFont(font);
    p.setPen(kAccent);
    p.drawText(QRectF(11, 6, 13, 16), Qt::AlignCenter, "a");
  }));
}

}  // namespace icons
