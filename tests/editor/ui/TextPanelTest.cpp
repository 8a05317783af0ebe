// The scrolling text panel: which entry each line shows, what a timer step does, the timer,
// and what a paint puts on the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <vector>

#include "editor/ui/TextPanel.h"

namespace {

using TLine = TTextScroll::TLine;

// Flattens the painted lines to their entry numbers, in painting order, so that one comparison
// checks both the order and how many lines there are.
std::vector<int> Entries(const std::vector<TLine>& lines) {
  std::vector<int> entries;
  for (const TLine& line : lines) entries.push_back(line.Entry);
  return entries;
}

std::vector<int32_t> Tops(const std::vector<TLine>& lines) {
  std::vector<int32_t> tops;
  for (const TLine& line : lines) tops.push_back(line.Top);
  return tops;
}

TEST(TextScroll, FiveLinesOfHeight13ShowEntriesFromFirstLinePlusOneAndStartOver) {
  TTextScroll scroll;
  scroll.LineHeight = 13;
  // The panel holds exactly five lines, yet six are expected: the sixth has its top at 65, the
  // panel's height, and comes into view as soon as the offset turns negative.
  const std::vector<TLine> lines = scroll.LinesToPaint(5, 5 * 13);
  EXPECT_EQ(Entries(lines), (std::vector<int>{1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(Tops(lines), (std::vector<int32_t>{0, 13, 26, 39, 52, 65}));
  EXPECT_EQ(scroll.FirstLine, 0);
  EXPECT_EQ(scroll.SavedFirstLine, 0);
}

// A scroll state before one paint, and what that paint must return. The two vectors run in step:
// entries[i] is drawn at tops[i].
struct PaintCase {
  const char* name;
  int itemCount;
  int32_t lineHeight;
  int panelHeight;
  int32_t firstLine;
  int32_t scrollOffset;
  std::vector<int> entries;
  std::vector<int32_t> tops;
};

void PrintTo(const PaintCase& c, std::ostream* out) {
  *out << c.name;
}

class TextScrollPaint : public testing::TestWithParam<PaintCase> {};

TEST_P(TextScrollPaint, DrawsTheseEntriesAtTheseTops) {
  const PaintCase& c = GetParam();
  TTextScroll scroll;
  scroll.LineHeight = c.lineHeight;
  scroll.FirstLine = c.firstLine;
  // No case uses -99 as its first line, so the last check can tell a paint that saved FirstLine
  // from one that left SavedFirstLine alone.
  scroll.SavedFirstLine = -99;
  scroll.ScrollOffset = c.scrollOffset;
  const std::vector<TLine> lines = scroll.LinesToPaint(c.itemCount, c.panelHeight);
  EXPECT_EQ(Entries(lines), c.entries);
  EXPECT_EQ(Tops(lines), c.tops);
  EXPECT_EQ(scroll.FirstLine, c.firstLine) << "a paint leaves FirstLine as it found it";
  // With no entries nothing is saved and the marker survives; otherwise the paint records
  // FirstLine as it is, even a 7 that lies beyond the list.
  EXPECT_EQ(scroll.SavedFirstLine, c.itemCount == 0 ? -99 : c.firstLine);
}

// Expected tops are scrollOffset + i * lineHeight, and the line count equals panelHeight /
// lineHeight + 1 in whole numbers, for example 30 / 13 + 1 = 3; a line height of 0 gives one line.
// The first entry is firstLine + 1, or 0 when that is past the end: with five entries, 3 starts at
// 4, while 7 starts at 0 and not at 8 % 5 = 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextScrollPaint,
    testing::Values(
        PaintCase{"Empty", 0, 13, 65, 0, 0, {}, {}},
        PaintCase{"OneEntryFillsEveryLine", 1, 10, 30, 0, -4, {0, 0, 0, 0}, {-4, 6, 16, 26}},
        PaintCase{"LaterFirstLine", 5, 13, 26, 3, -1, {4, 0, 1}, {-1, 12, 25}},
        PaintCase{"LastFirstLineStartsAtEntry0", 3, 10, 20, 2, 0, {0, 1, 2}, {0, 10, 20}},
        PaintCase{"FirstLineBeyondAShortenedList", 5, 10, 20, 7, 0, {0, 1, 2}, {0, 10, 20}},
        PaintCase{"PartLineAtTheBottomCounts", 4, 13, 30, 0, 0, {1, 2, 3}, {0, 13, 26}},
        PaintCase{"ZeroLineHeightDrawsOneLine", 4, 0, 30, 0, 0, {1}, {0}},
        PaintCase{"PanelLowerThanALine", 4, 13, 5, 1, -2, {2}, {-2}}),
    [](const testing::TestParamInfo<PaintCase>& test) { return test.param.name; });

TEST(TextScroll, TheTopLineChangesEvery13StepsAndTheListRepeats) {
  TTextScroll scroll;
  scroll.LineHeight = 13;
  int topEntry = Entries(scroll.LinesToPaint(5, 65)).front();
  std::vector<int> tops{topEntry};
  std::vector<int> changedAt;
  // Six lines of 13 pixels at one pixel a step, enough to pass the end of the five entries and see
  // the list begin again.
  for (int step = 1; step <= 6 * 13; ++step) {
    scroll.Step(1, 5);
    // A full line is not left in the offset: on reaching -13 it returns to 0 and FirstLine moves
    // on instead.
    ASSERT_LE(scroll.ScrollOffset, 0);
    ASSERT_GT(scroll.ScrollOffset, -13);
    // This paint is also what lets the next line change advance, because Step counts from the
    // SavedFirstLine that a paint stores.
    const int now = Entries(scroll.LinesToPaint(5, 65)).front();
    if (now != topEntry) {
      changedAt.push_back(step);
      tops.push_back(now);
      topEntry = now;
    }
  }
  EXPECT_EQ(changedAt, (std::vector<int>{13, 26, 39, 52, 65, 78}));
  EXPECT_EQ(tops, (std::vector<int>{1, 2, 3, 4, 0, 1, 2}));
}

TEST(TextScroll, AnEmptyListCyclesTheOffsetAndKeepsFirstLineAt0) {
  TTextScroll scroll;
  scroll.LineHeight = 13;
  std::vector<int32_t> offsets;
  for (int step = 0; step < 15; ++step) {
    scroll.Step(1, 0);
    EXPECT_TRUE(scroll.LinesToPaint(0, 65).empty());
    EXPECT_EQ(scroll.FirstLine, 0);
    offsets.push_back(scroll.ScrollOffset);
  }
  EXPECT_EQ(offsets,
            (std::vector<int32_t>{-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, 0, -1, -2}));
}

TEST(TextScroll, ALargerStepKeepsTheRemainderOfTheLine) {
  TTextScroll scroll;
  scroll.LineHeight = 13;
  std::vector<int32_t> offsets;
  std::vector<int32_t> firstLines;
  for (int step = 0; step < 8; ++step) {
    scroll.Step(5, 4);
    // Called for its side effect: it stores SavedFirstLine, from which the next line change
    // counts.
    scroll.LinesToPaint(4, 65);
    offsets.push_back(scroll.ScrollOffset);
    firstLines.push_back(scroll.FirstLine);
  }
  // The third step takes -10 to -15, which is one line of 13 and a remainder of -2; resetting to 0
  // there would lose two pixels of movement.
  EXPECT_EQ(offsets, (std::vector<int32_t>{-5, -10, -2, -7, -12, -4, -9, -1}));
  EXPECT_EQ(firstLines, (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2, 3}));
}

TEST(TextScroll, FirstLineFollowsTheLastPaintNotItself) {
  // The step counts on from what the last paint saw.
  TTextScroll scroll;
  scroll.LineHeight = 13;
  // One pixel short of a full line, so the single step below crosses into the next one.
  scroll.ScrollOffset = -12;
  scroll.FirstLine = 3;
  scroll.SavedFirstLine = 1;
  scroll.Step(1, 5);
  // 1 + 1 from the saved value, not 3 + 1 from FirstLine.
  EXPECT_EQ(scroll.FirstLine, 2);
  EXPECT_EQ(scroll.ScrollOffset, 0);
}

TEST(TextPanel, StartsWithTheDocumentedDefaults) {
  TTextPanel panel;
  EXPECT_TRUE(panel.Items().isEmpty());
  EXPECT_EQ(panel.TextFont(), TFont());
  EXPECT_EQ(panel.Interval(), 30);
  EXPECT_EQ(panel.StepSize(), 1);
  EXPECT_TRUE(panel.EnableTimer());
  EXPECT_EQ(panel.TextAlignment(), taLeftJustify);
  EXPECT_EQ(panel.Scroll().FirstLine, 0);
  EXPECT_EQ(panel.Scroll().SavedFirstLine, 0);
  EXPECT_EQ(panel.Scroll().ScrollOffset, 0);
  EXPECT_EQ(panel.Scroll().LineHeight, 0);
}

// A shown panel 262 x 149 with a one-pixel border and white background.
class ShownPanel : public testing::Test {
 protected:
  // The white background lets InkRows tell text by its darkness. If the window is not exposed, the
  // fatal assertion keeps the test body from running.
  void SetUp() override {
    panel_.setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette palette = panel_.palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel_.setPalette(palette);
    panel_.resize(262, 149);
    TFont font;
    font.Name = "Arial";
    font.Height = -11;
    panel_.SetTextFont(font);
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
  }

  QTimer* Timer() { return panel_.findChild<QTimer*>(); }

  // Rows inside the border (panel coordinates minus the border) that hold dark pixels.
  std::vector<int> InkRows() {
    // Grabbing renders the panel and so runs a paint; the scroll state read right afterwards is
    // the one this image was drawn with.
    const QImage image = panel_.grab().toImage();
    const QRect inside = panel_.contentsRect();
    std::vector<int> rows;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if (qGray(image.pixel(x, y)) < 100) {
          rows.push_back(y - inside.top());
          break;
        }
      }
    }
    return rows;
  }

  TTextPanel panel_;
};

TEST_F(ShownPanel, AnEmptyListPaintsOnlyTheBackground) {
  EXPECT_TRUE(InkRows().empty());
  panel_.TimerStep();
  EXPECT_TRUE(InkRows().empty());
  EXPECT_EQ(panel_.Scroll().FirstLine, 0);
  EXPECT_EQ(panel_.Scroll().ScrollOffset, -1);
}

TEST_F(ShownPanel, PaintsEachEntryInTheLineTheRuleGivesIt) {
  // Only entry 1 has ink, so the dark rows tell which lines show it.
  panel_.SetItems({"", "WWWW", "", "", ""});
  const auto expectInkOnlyWhereEntry1Is = [this](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<int> rows = InkRows();
    const TTextScroll& scroll = panel_.Scroll();
    ASSERT_GT(scroll.LineHeight, 0);
    std::vector<int> linesWithInk;
    for (int row : rows) {
      const int line = (row - scroll.ScrollOffset) / scroll.LineHeight;
      // Rows come in ascending order, so comparing with the last line found is enough to list a
      // line once.
      if (linesWithInk.empty() || linesWithInk.back() != line) linesWithInk.push_back(line);
    }
    for (int line : linesWithInk) {
      EXPECT_EQ((scroll.FirstLine + 1 + line) % 5, 1) << "line " << line;
    }
    // 149 pixels hold at least ten lines, so entry 1 shows at least twice.
    EXPECT_GE(linesWithInk.size(), 2u);
  };
  expectInkOnlyWhereEntry1Is("at the start");
  const int32_t height = panel_.Scroll().LineHeight;
  // An odd height such as 13 takes 6 steps here and the remaining 7 in the second loop, so both
  // together move exactly one line.
  for (int i = 0; i < height / 2; ++i) panel_.TimerStep();
  EXPECT_EQ(panel_.Scroll().FirstLine, 0);
  EXPECT_EQ(panel_.Scroll().ScrollOffset, -(height / 2));
  expectInkOnlyWhereEntry1Is("half a line up");
  for (int i = height / 2; i < height; ++i) panel_.TimerStep();
  EXPECT_EQ(panel_.Scroll().FirstLine, 1);
  EXPECT_EQ(panel_.Scroll().ScrollOffset, 0);
  expectInkOnlyWhereEntry1Is("one line up");
}

TEST_F(ShownPanel, TheTimerFollowsEnableTimerIntervalAndVisibility) {
  ASSERT_NE(Timer(), nullptr);
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_EQ(Timer()->interval(), 30);
  panel_.SetInterval(40);
  EXPECT_EQ(Timer()->interval(), 40);
  panel_.SetEnableTimer(false);
  EXPECT_FALSE(Timer()->isActive());
  panel_.SetEnableTimer(true);
  EXPECT_TRUE(Timer()->isActive());
  // Hiding stops the timer although EnableTimer is still true, and showing starts it again without
  // another call.
  panel_.hide();
  EXPECT_FALSE(Timer()->isActive());
  panel_.show();
  EXPECT_TRUE(Timer()->isActive());
}

TEST_F(ShownPanel, AHiddenPanelDoesNotMove) {
  panel_.SetItems({"a", "b", "c"});
  panel_.hide();
  for (int i = 0; i < 40; ++i) panel_.TimerStep();
  EXPECT_EQ(panel_.Scroll().ScrollOffset, 0);
  EXPECT_EQ(panel_.Scroll().FirstLine, 0);
}

TEST(TextPanel, AStepBeforeAnyPaintUsesTheFontsLineHeight) {
  TTextPanel fresh;
  fresh.SetItems({"a", "b", "c"});
  // Keeps the window off the screen while the widget still counts as visible; a hidden panel would
  // ignore the step.
  fresh.setAttribute(Qt::WA_DontShowOnScreen);
  fresh.show();
  fresh.TimerStep();
  // With a height of 1 the one-pixel step would already have been a whole line, leaving offset 0
  // and FirstLine 1.
  EXPECT_GT(fresh.Scroll().LineHeight, 1);
  EXPECT_EQ(fresh.Scroll().ScrollOffset, -1);
  EXPECT_EQ(fresh.Scroll().FirstLine, 0);
}

}  // namespace
