/*
 * Reports progress and messages on one stream, as a bar redrawn in place or as plain lines.
 * DrawBar leaves the cursor on the bar's line and sets barShown_; Note, Error and the destructor
 * go through EndBar before anything else is printed, which wipes that line and does nothing when
 * no bar stands.
 */
#include "cli/ProgressDisplay.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kBarWidth = 30;

}  // namespace

TProgressDisplay::TStyle TProgressDisplay::StyleFor(bool quiet) {
  if (quiet) return TStyle::Quiet;
  return isatty(fileno(stderr)) ? TStyle::Bar : TStyle::Lines;
}

TProgressDisplay::TProgressDisplay(TStyle style, std::FILE* out) : style_(style), out_(out) {}

TProgressDisplay::~TProgressDisplay() {
  EndBar();
}

void TProgressDisplay::Imported(int done, int total) {
  if (style_ == TStyle::Bar) DrawBar("reading", done, total);
}

void TProgressDisplay::PageWritten(int done, int total) {
  if (style_ == TStyle::Bar) {
    DrawBar("writing", done, total);
  } else if (style_ == TStyle::Lines) {
    std::fprintf(out_, "page %d/%d\n", done, total);
    std::fflush(out_);
  }
}

void TProgressDisplay::Note(const QString& text) {
  if (style_ == TStyle::Quiet) return;
  EndBar();
  std::fprintf(out_, "%s\n", text.toLocal8Bit().constData());
  std::fflush(out_);
}

void TProgressDisplay::Error(const QString& text) {
  EndBar();
  std::fprintf(out_, "%s\n", text.toLocal8Bit().constData());
  std::fflush(out_);
}

void TProgressDisplay::DrawBar(const char* phase, int done, int total) {
  // 5 of 20 fills 5 * 30 / 20 = 7 cells. A total of zero draws a full bar and avoids the division.
  const int filled = total > 0 ? std::clamp(done * kBarWidth / total, 0, kBarWidth) : kBarWidth;
  const std::string bar = std::string(static_cast<size_t>(filled), '#') +
                          std::string(static_cast<size_t>(kBarWidth - filled), '.');
  // No newline ends the text, so a buffered stream could hold it back without the flush.
  std::fprintf(out_, "\r%s [%s] %d/%d", phase, bar.c_str(), done, total);
  std::fflush(out_);
  barShown_ = true;
}

// Clears the bar's line so the next text starts on an empty line.
void TProgressDisplay::EndBar() {
  if (!barShown_) return;
  std::fprintf(out_, "\r\033[K");
  std::fflush(out_);
  barShown_ = false;
}
