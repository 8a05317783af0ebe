/*
 * Draws a picture centred and fitted into the widget, asking picture_ for it at the fitted size on
 * each paint.
 */
#include "editor/ui/ThumbnailView.h"

#include <QPainter>

ThumbnailView::ThumbnailView(QWidget* parent) : QWidget(parent) {}

void ThumbnailView::SetPicture(const TProjectPicture& picture) {
  picture_.Set(picture);
  update();
}

void ThumbnailView::paintEvent(QPaintEvent*) {
  const TProjectPicture& picture = picture_.Picture();
  if (picture.Empty() || width() <= 0 || height() <= 0) return;
  // A 400 by 200 picture in a 100 by 100 view is fitted to 100 by 50.
  const QSize fitted = QSize(picture.Width(), picture.Height()).scaled(size(), Qt::KeepAspectRatio);
  const QImage& shown = picture_.At(fitted);
  if (shown.isNull()) return;
  QPainter painter(this);
  QRect target(QPoint(0, 0), fitted);
  target.moveCenter(rect().center());
  if (shown.size() == fitted) {
    painter.drawImage(target.topLeft(), shown);
    return;
  }
  // Until the decode at the fitted size arrives, the earlier one is stretched.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, shown);
}
