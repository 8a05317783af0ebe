#pragma once
// TTextPanel: a panel whose lines of text scroll upwards one step per timer tick and repeat
// endlessly (the info window's credits). TTextScroll holds the scrolling state and the two
// rules over it, which line shows which entry and what one step does, apart from the widget
// so that they can be checked without painting.
#include <QFrame>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "editor/Font.h"

class QTimer;

// Horizontal alignment of the panel's lines.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TTextScroll {
  // One line of a paint: the entry of the list drawn into the line rectangle whose top is Top.
  struct TLine {
    int Entry;
    int32_t Top;
    friend bool operator==(const TLine&, const TLine&) = default;
  };

  // The lines a paint draws into a panel of that height, top to bottom: panelHeight div
  // LineHeight lines plus one, the top one showing entry FirstLine + 1 and the list starting
  // over at entry 0 after its end. Records FirstLine in SavedFirstLine; FirstLine is the same
  // on return. Empty (and nothing recorded) when there are no items.
  std::vector<TLine> LinesToPaint(int itemCount, int panelHeight);

  // One timer step: the text moves up by stepSize pixels; when it has moved a whole line the
  // offset goes back by LineHeight and the next entry comes to the top (FirstLine becomes
  // SavedFirstLine + 1, wrapping at itemCount, or 0 without items).
  void Step(int32_t stepSize, int itemCount);

  int32_t FirstLine = 0;       // index offset of the top line
  int32_t SavedFirstLine = 0;  // FirstLine as the last paint found it
  int32_t ScrollOffset = 0;    // pixels, 0 or negative
  int32_t LineHeight = 0;      // height of "W" in the text font
};

class TTextPanel : public QFrame {
  Q_OBJECT

 public:
  // The timer runs while EnableTimer is on and the panel is shown; a hidden panel would not
  // move anyway.
  explicit TTextPanel(QWidget* parent = nullptr);

  const QStringList& Items() const { return items_; }
  void SetItems(const QStringList& items);

  const TFont& TextFont() const { return textFont_; }
  void SetTextFont(const TFont& font);

  // Milliseconds between scroll steps (30 at first).
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);

  // Pixels scrolled per step (1 at first).
  int32_t StepSize() const { return stepSize_; }
  void SetStepSize(int32_t pixels) { stepSize_ = pixels; }

  // Scrolling on (true at first).
  bool EnableTimer() const { return enableTimer_; }
  void SetEnableTimer(bool on);

  TAlignment TextAlignment() const { return textAlignment_; }
  void SetTextAlignment(TAlignment alignment);

  // The scrolling state, for looking at; it changes with every step.
  const TTextScroll& Scroll() const { return scroll_; }

  // What each tick of the timer does: nothing while the panel is hidden, otherwise one
  // scroll step and a repaint.
  void TimerStep();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int32_t MeasureLineHeight() const;
  // The part of a paint that decides what goes where; it keeps the scrolling state.
  std::vector<TTextScroll::TLine> LayOutLines();
  int TextFlags() const;
  void UpdateTimer();

  QStringList items_;
  TFont textFont_;
  int interval_ = 30;
  int32_t stepSize_ = 1;
  bool enableTimer_ = true;
  TAlignment textAlignment_ = taLeftJustify;
  TTextScroll scroll_;
  QTimer* timer_;  // owned as a child object
};
