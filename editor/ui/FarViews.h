#pragma once
// Views of a long scrolling list keep their decoded pictures only while near sight, so that
// memory follows what the window shows, not the length of the document.
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>

namespace farviews {

// Lets go of the decoded picture of every view (Shown(), DropShown()) that is hidden or lies
// farther than one viewport's size away from what `area` shows.
template <typename Views>
void DropFar(const QScrollArea& area, const Views& views) {
  QWidget* viewport = area.viewport();
  const QRect seen = viewport->rect();
  const QRect near = seen.adjusted(-seen.width(), -seen.height(), seen.width(), seen.height());
  for (auto* view : views) {
    if (view == nullptr || view->Shown().isNull()) continue;
    const QRect at(view->mapTo(viewport, QPoint(0, 0)), view->size());
    if (!view->isVisible() || !near.intersects(at)) view->DropShown();
  }
}

// Runs `sweep` whenever what `area` shows moves: scrolling, or the list growing or shrinking.
inline void OnMoves(QScrollArea& area, QObject* context, const std::function<void()>& sweep) {
  for (QScrollBar* bar : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
    QObject::connect(bar, &QScrollBar::valueChanged, context, sweep);
    QObject::connect(bar, &QScrollBar::rangeChanged, context, sweep);
  }
}

}  // namespace farviews
