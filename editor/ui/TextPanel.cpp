/*
 * Scrolls a list of text lines upwards without end. Each timer tick moves the scroll state by one
 * step, lays the lines out again and schedules a repaint; the paint repeats the layout and draws
 * what it returns. Step counts on LinesToPaint having run since the previous step, because it
 * advances from SavedFirstLine, which the layout records. The timer is started and stopped in one
 * place, from the enable switch and the panel's visibility.
 */
#include "editor/ui/TextPanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <cstdlib>

namespace {

// Pixels kept free on the left and on the right of each line: a contents width of 200 leaves 194
// for text.
constexpr int kTextMargin = 3;

}  // namespace

// With 3 items, FirstLine 0, LineHeight 20 and a height of 60, k runs from 1 to 4 and gives
// entries 1, 2, 0, 1 at tops 0, 20, 40, 60. At k = 3 the end is reached and FirstLine becomes -3,
// so that k + FirstLine is 0 and counts up from there. FirstLine is therefore only borrowed during
// the loop and restored after it.
std::vector<TTextScroll::TLine> TTextScroll::LinesToPaint(int itemCount, int panelHeight) {
  std::vector<TLine> lines;
  if (itemCount == 0) return lines;
  // A line height of 0 would divide by zero; one line is still laid out then.
  const int32_t visible = LineHeight == 0 ? 0 : panelHeight / LineHeight;
  SavedFirstLine = FirstLine;
  int32_t top = ScrollOffset;
  for (int32_t k = 1; k <= visible + 1; ++k) {
    // Past the end the list starts over at entry 0.
    if (k + FirstLine >= itemCount) FirstLine = -k;
    lines.push_back({k + FirstLine, top});
    top += LineHeight;
  }
  FirstLine = SavedFirstLine;
  return lines;
}

void TTextScroll::Step(int32_t stepSize, int itemCount) {
  ScrollOffset -= stepSize;
  if (std::abs(ScrollOffset) >= LineHeight) {
    // Adding the height rather than setting 0 keeps the remainder: with height 20 and step 3, the
    // offset goes from -18 to -21 and then to -1.
    ScrollOffset += LineHeight;
    FirstLine = itemCount == 0 ? 0 : (SavedFirstLine + 1) % itemCount;
  }
}

TTextPanel::TTextPanel(QWidget* parent) : QFrame(parent), timer_(new QTimer(this)) {
  setAutoFillBackground(true);
  connect(timer_, &QTimer::timeout, this, &TTextPanel::TimerStep);
  UpdateTimer();
}

// The scroll position is kept; if it lies past the end of a shorter list, the layout starts over
// at entry 0.
void TTextPanel::SetItems(const QStringList& items) {
  items_ = items;
  update();
}

void TTextPanel::SetTextFont(const TFont& font) {
  textFont_ = font;
  update();
}

void TTextPanel::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  UpdateTimer();
}

void TTextPanel::SetEnableTimer(bool on) {
  enableTimer_ = on;
  UpdateTimer();
}

void TTextPanel::SetTextAlignment(TAlignment alignment) {
  textAlignment_ = alignment;
  update();
}

void TTextPanel::UpdateTimer() {
  timer_->setInterval(interval_);
  const bool run = enableTimer_ && isVisible();
  if (run && !timer_->isActive()) timer_->start();
  if (!run) timer_->stop();
}

void TTextPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  UpdateTimer();
}

void TTextPanel::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  UpdateTimer();
}

void TTextPanel::TimerStep() {
  if (!isVisible()) return;
  // A step before the first paint must not take a line height of 0 for a whole line.
  scroll_.LineHeight = MeasureLineHeight();
  scroll_.Step(stepSize_, static_cast<int>(items_.size()));
  // The result is not needed here, but the call records the new FirstLine in SavedFirstLine.
  // update() only schedules a paint, and a step taken before it would otherwise advance from an
  // old entry.
  LayOutLines();
  update();
}

int32_t TTextPanel::MeasureLineHeight() const {
  return QFontMetrics(ToQFont(textFont_)).size(Qt::TextSingleLine, QStringLiteral("W")).height();
}

std::vector<TTextScroll::TLine> TTextPanel::LayOutLines() {
  scroll_.LineHeight = MeasureLineHeight();
  return scroll_.LinesToPaint(static_cast<int>(items_.size()), contentsRect().height());
}

int TTextPanel::TextFlags() const {
  // Indexed by TAlignment, so the order must match that enum.
  static constexpr Qt::Alignment kAlignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  // Left stays left in right-to-left reading order: only the reading order follows it.
  int flags = static_cast<int>(kAlignments[textAlignment_] | Qt::AlignAbsolute | Qt::AlignVCenter |
                               Qt::TextSingleLine | Qt::TextExpandTabs);
  if (layoutDirection() == Qt::RightToLeft) flags |= Qt::TextForceRightToLeft;
  return flags;
}

void TTextPanel::paintEvent(QPaintEvent* event) {
  // Background (filled in the panel colour) and border as a plain panel has them; the lines
  // go inside the border, as into the client area of a bordered panel.
  QFrame::paintEvent(event);
  const std::vector<TTextScroll::TLine> lines = LayOutLines();
  if (lines.empty()) return;
  const QRect area = contentsRect();
  QPainter painter(this);
  // Keeps a line that is partly scrolled out from being drawn over the border.
  painter.setClipRect(area);
  painter.translate(area.topLeft());
  painter.setFont(ToQFont(textFont_));
  painter.setPen(textFont_.Color);
  const int flags = TextFlags();
  const int width = area.width() - 2 * kTextMargin;
  for (const TTextScroll::TLine& line : lines) {
    painter.drawText(QRect(kTextMargin, line.Top, width, scroll_.LineHeight), flags,
                     items_[line.Entry]);
  }
}
