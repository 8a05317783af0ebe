/*
 * Walks the text once and cuts a line at each line end, leaving SkipLineEnd to decide how many
 * characters that end takes up.
 */
#include "localisation/TextLines.h"

namespace {

constexpr QChar kCr = u'\r';
constexpr QChar kLf = u'\n';
constexpr QChar kLineSeparator = u'\x2028';

bool IsLineEnd(QChar c) {
  return c == kCr || c == kLf || c == kLineSeparator;
}

// Index just past the line end that starts at position i.
qsizetype SkipLineEnd(const QString& text, qsizetype i, qsizetype end) {
  // With end at a NUL, an LF behind it is never paired with a CR before it.
  const bool crLf = text[i] == kCr && i + 1 < end && text[i + 1] == kLf;
  i += crLf ? 2 : 1;
  while (i < end && text[i] == kLineSeparator) ++i;
  return i;
}

}  // namespace

QStringList SplitTextLines(const QString& text) {
  qsizetype end = text.indexOf(QChar(u'\0'));
  if (end < 0) end = text.size();

  QStringList lines;
  qsizetype lineStart = 0;
  qsizetype i = 0;
  while (i < end) {
    if (!IsLineEnd(text[i])) {
      ++i;
      continue;
    }
    lines.append(text.mid(lineStart, i - lineStart));
    i = SkipLineEnd(text, i, end);
    lineStart = i;
  }
  // "a\nb" leaves lineStart at 2 and end at 3, so "b" is added; "a\n" leaves both at 2.
  if (lineStart < end) lines.append(text.mid(lineStart, end - lineStart));
  return lines;
}
