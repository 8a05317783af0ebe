/*
 * Draws the page area's items and hands their mouse events to callbacks. Images and labels pass on
 * press, move and release; the page surface passes on only the release. The overriding handlers
 * never ignore an event, so a click on an item does not go on to the surface beneath it.
 */
#include "editor/ui/PageWidgets.h"

#include <QMouseEvent>
#include <QPainter>

void MouseForwarder::ForwardPress(QMouseEvent* event) {
  // An unset handler is skipped, since calling an empty std::function would throw.
  if (Down) Down(event->position().toPoint());
}

void MouseForwarder::ForwardMove(QMouseEvent* event) {
  if (Move) Move(event->position().toPoint());
}

void MouseForwarder::ForwardRelease(QMouseEvent* event) {
  if (Up) Up(event->position().toPoint());
  if (event->button() == Qt::RightButton && ContextMenu) {
    // A popup menu is placed in screen coordinates, hence the global position here.
    ContextMenu(event->globalPosition().toPoint());
  }
}

PageFrame::PageFrame(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFrameShape(QFrame::NoFrame);
}

PageSurface::PageSurface(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  SetColour(Qt::white);
}

void PageSurface::SetColour(const QColor& colour) {
  QPalette look = palette();
  look.setColor(QPalette::Window, colour);
  setPalette(look);
}

void PageSurface::mousePressEvent(QMouseEvent* event) {
  // QWidget's own handler would ignore the press and let it travel to the parent.
  event->accept();
}

void PageSurface::mouseReleaseEvent(QMouseEvent* event) {
  ForwardRelease(event);
}

PlacedImageView::PlacedImageView(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves arrive only while a button is held.
  setMouseTracking(true);
}

void PlacedImageView::SetPicture(const TProjectPicture& picture) {
  const TProjectPicture& now = picture_.Picture();
  // Compares the source's address, not its pixels, so an equal copy elsewhere counts as new, as
  // does an empty picture.
  const bool same = !now.Empty() && !picture.Empty() && &now.Source() == &picture.Source() &&
                    now.QuarterTurns() == picture.QuarterTurns();
  if (same) return;
  picture_.Set(picture);
  update();
}

void PlacedImageView::paintEvent(QPaintEvent*) {
  const QImage& shown = picture_.At(size());
  if (shown.isNull()) return;
  QPainter painter(this);
  // A picture kept at another size is stretched: 200x100 in a 300x100 view is drawn half as wide
  // again.
  if (shown.size() == size()) {
    painter.drawImage(QPoint(0, 0), shown);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), shown);
}

void PlacedImageView::mousePressEvent(QMouseEvent* event) {
  ForwardPress(event);
}
void PlacedImageView::mouseMoveEvent(QMouseEvent* event) {
  ForwardMove(event);
}
void PlacedImageView::mouseReleaseEvent(QMouseEvent* event) {
  ForwardRelease(event);
}

TextLabelView::TextLabelView(QWidget* parent) : QLabel(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setContentsMargins(0, 0, 0, 0);
  setMargin(0);
  setIndent(0);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TextLabelView::mousePressEvent(QMouseEvent* event) {
  ForwardPress(event);
}
void TextLabelView::mouseMoveEvent(QMouseEvent* event) {
  ForwardMove(event);
}
void TextLabelView::mouseReleaseEvent(QMouseEvent* event) {
  ForwardRelease(event);
}
