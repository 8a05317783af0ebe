#pragma once
// A pool entry's thumbnail: the picture shrunk into the control with its aspect ratio kept.
// The picture is decoded when drawn and kept at the size shown, decoded again when that
// changes.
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
  // Lets go of the decoded picture (the view is far from sight); the next paint decodes it.
  void DropShown() { shown_ = QImage(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TProjectPicture picture_;
  QImage shown_;
};
