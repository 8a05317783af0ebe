#include "pdf/PdfDate.h"

#include <cstdio>

namespace {

TPdfClock& Clock() {
  static TPdfClock clock;
  return clock;
}

std::tm SystemLocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Days from 30 December 1899 to the civil date (proleptic Gregorian calendar).
long DaysSince1899(int year, int month, int day) {
  // Days from 1 March of year 0 shifted, the usual civil-date arithmetic.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long daysSince1970 = static_cast<long>(era) * 146097 + dayOfEra - 719468;
  return daysSince1970 + 25569;
}

}  // namespace

void SetPdfClock(TPdfClock clock) {
  Clock() = std::move(clock);
}

std::tm PdfLocalNow() {
  return Clock() ? Clock()() : SystemLocalNow();
}

TDateTime PdfNow() {
  const std::tm now = PdfLocalNow();
  const double seconds = now.tm_hour * 3600.0 + now.tm_min * 60.0 + now.tm_sec;
  return static_cast<double>(DaysSince1899(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday)) +
         seconds / 86400.0;
}

std::string PdfDateOf(TDateTime) {
  const std::tm now = PdfLocalNow();
  char text[96];  // room for any int values, so the output is never cut
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}
