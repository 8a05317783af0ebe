/*
 * Reads typed text one digit at a time and gives up at the first character that does not fit.
 */
#include "editor/IntegerText.h"

#include <cstdint>
#include <limits>

#include "base/Exception.h"

bool TryStrToInt(const QString& text, int& value) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return false;
    magnitude = magnitude * 10 + (c - u'0');
    // The limit is one past the largest int so that -2147483648 gets through, while +2147483648 is
    // refused after the loop. Checking at each digit keeps long texts from overflowing.
    if (magnitude > int64_t{std::numeric_limits<int>::max()} + 1) return false;
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(result);
  return true;
}

int StrToInt(const QString& text) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(text.toStdString());
  return value;
}
