#include "editor/ui/ThumbnailView.h"

#include <QPainter>

ThumbnailView::ThumbnailView(QWidget* parent) : QWidget(parent) {}

void ThumbnailView::SetPicture(const TProjectPicture& picture) {
  picture_ = picture;
  shown_ = QImage();
  update();
}

void ThumbnailView::paintEvent(QPaintEvent*) {
  if (picture_.Empty() || width() <= 0 || height() <= 0) return;
  const QSize fitted =
      QSize(picture_.Width(), picture_.Height()).scaled(size(), Qt::KeepAspectRatio);
  if (fitted.isEmpty()) return;
  if (shown_.size() != fitted) shown_ = picture_.ToImageAt(fitted);
  if (shown_.isNull()) return;
  QPainter painter(this);
  QRect target(QPoint(0, 0), fitted);
  target.moveCenter(rect().center());
  painter.drawImage(target.topLeft(), shown_);
}
