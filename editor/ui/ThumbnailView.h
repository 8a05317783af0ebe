#pragma once
// A pool entry's thumbnail: the picture shrunk into the control with its aspect ratio kept.
// The picture is decoded at the size shown and again only when the control grows.
#include <QImage>
#include <QWidget>

#include "editor/ProjectPicture.h"

class ThumbnailView : public QWidget {
  Q_OBJECT

 public:
  explicit ThumbnailView(QWidget* parent);
  void SetPicture(const TProjectPicture& picture);
  // The decoded picture currently drawn (null before the first paint or when empty).
  const QImage& Shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TProjectPicture picture_;
  QImage shown_;
};
