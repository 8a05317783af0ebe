#pragma once
// The controls that show a project's items in the page area: the page frame, the page
// surface, placed images and text labels. They only draw what the main window gives them and
// forward the mouse to it; every decision is taken by the main window over the model.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "editor/ProjectPicture.h"
#include "editor/ui/ViewPicture.h"

// Mouse events forwarded by the item controls, positions relative to the control.
// The right button's release also asks for the item's context menu, after the release
// handler ran, so the menu acts on the selection the press made and no drag stays armed.
class MouseForwarder {
 public:
  std::function<void(QPoint)> Down;
  std::function<void(QPoint)> Move;
  std::function<void(QPoint)> Up;
  std::function<void(QPoint globalPos)> ContextMenu;

 protected:
  void ForwardPress(QMouseEvent* event);
  void ForwardMove(QMouseEvent* event);
  void ForwardRelease(QMouseEvent* event);
};

// A page frame: a scrolling container that holds the page surface at its top-left corner.
class PageFrame : public QScrollArea {
  Q_OBJECT

 public:
  explicit PageFrame(QWidget* parent);
};

// A page surface: paints its own colour; parent of the page's images and labels.
class PageSurface : public QWidget, public MouseForwarder {
  Q_OBJECT

 public:
  explicit PageSurface(QWidget* parent);
  void SetColour(const QColor& colour);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A placed image: draws its picture stretched to its bounds, aspect ratio not kept.
class PlacedImageView : public QWidget, public MouseForwarder {
  Q_OBJECT

 public:
  explicit PlacedImageView(QWidget* parent);
  // Shows the picture. It is decoded on a worker thread when first drawn and kept at the
  // control's size, decoded again when the size changes or another picture (or turn) is
  // given; moves do not decode.
  void SetPicture(const TProjectPicture& picture);
  // Lets go of the decoded picture (the view is far from sight); the next paint decodes it.
  void DropShown() { picture_.Drop(); }
  // The decoded picture kept (null when none).
  const QImage& Shown() const { return picture_.Shown(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TViewPicture picture_{*this};
};

// A text label: transparent, sized by the main window to fit its text and font.
class TextLabelView : public QLabel, public MouseForwarder {
  Q_OBJECT

 public:
  explicit TextLabelView(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
