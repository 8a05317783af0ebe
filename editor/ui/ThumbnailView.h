#pragma once
// A pool entry's thumbnail: the picture shrunk into the control with its aspect ratio kept.
// The picture is decoded on a worker thread when drawn and kept at the size shown, decoded
// again when that changes.
#include <QImage>
#include <QWidget>

#include "editor/ProjectPicture.h"
#include "editor/ui/ViewPicture.h"

class ThumbnailView : public QWidget {
  Q_OBJECT

 public:
  explicit ThumbnailView(QWidget* parent);
  void SetPicture(const TProjectPicture& picture);
  // The decoded picture currently drawn (null until the first paint's decode arrived, or
  // when empty).
  const QImage& Shown() const { return picture_.Shown(); }
  // Lets go of the decoded picture (the view is far from sight); the next paint decodes it.
  void DropShown() { picture_.Drop(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TViewPicture picture_{*this};
};
