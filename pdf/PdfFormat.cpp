/*
 * Turns numbers and byte strings into the text forms used in a PDF file. FormatReal handles zero
 * and non-finite values itself, lets DigitsOf round the rest to decimal digits and an exponent,
 * and passes these to FixedForm or ExponentForm according to the exponent. FormatCoordinate rounds
 * first and then goes the same way.
 */
#include "pdf/PdfFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "pdf/PdfDictionary.h"

namespace {

constexpr int kSignificantDigits = 15;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digits and decimal exponent of the value rounded to 15 significant digits, trailing
// zeros removed: value = 0.d1d2d3... x 10^(exponent + 1).
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// Needs a finite value, since the search for 'e' relies on scientific notation. Rounding to 15
// digits hides binary noise: 0.30000000000000004 becomes digits "3" with exponent -1.
DecimalDigits DigitsOf(double magnitude) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                           kSignificantDigits - 1)
                 .ptr;
  std::string_view all(text, static_cast<size_t>(end - text));
  const size_t e = all.find('e');
  DecimalDigits result;
  for (char c : all.substr(0, e)) {
    if (c != '.') result.digits += c;
  }
  // Steps over a plus sign because from_chars accepts only a minus.
  std::from_chars(all.data() + e + 1 + (all[e + 1] == '+'), all.data() + all.size(),
                  result.exponent);
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

// Three cases: 0.05 is "5" with exponent -2 and gets one zero after the point; 1200 is "12" with
// exponent 3 and gets two zeros appended; 12.5 is "125" with exponent 1 and is split after two
// digits.
std::string FixedForm(const DecimalDigits& d) {
  const int digitCount = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    return "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
  }
  if (d.exponent + 1 >= digitCount) {
    return d.digits + std::string(static_cast<size_t>(d.exponent + 1 - digitCount), '0');
  }
  return d.digits.substr(0, static_cast<size_t>(d.exponent + 1)) + "." +
         d.digits.substr(static_cast<size_t>(d.exponent + 1));
}

std::string ExponentForm(const DecimalDigits& d) {
  std::string mantissa = d.digits.substr(0, 1);
  if (d.digits.size() > 1) mantissa += "." + d.digits.substr(1);
  return mantissa + "E" + std::to_string(d.exponent);
}

}  // namespace

void WriteRaw(std::string_view text, std::ostream& stream) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string EscapeLiteral(std::string_view text) {
  // The two strings run in parallel: the character at an index here is written as a backslash and
  // the letter at the same index in kEscaped, so line feed at index 4 gives 'n'.
  constexpr std::string_view kSpecial = "()\\\r\n\t\b\f";
  constexpr std::string_view kEscaped = "()\\rntbf";
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    const size_t at = kSpecial.find(c);
    if (at == kSpecial.npos) {
      result += c;
    } else {
      result += '\\';
      result += kEscaped[at];
    }
  }
  return result;
}

std::string HexOfBytes(std::string_view text) {
  std::string result;
  result.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    result += kHexDigits[byte >> 4];
    result += kHexDigits[byte & 0x0F];
  }
  return result;
}

std::string FormatReal(double value) {
  // Also true for negative zero, so "-0" is never written.
  if (value == 0) return "0";
  // No decimal digits exist for these; they never reach a file from the writer's own callers.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const DecimalDigits d = DigitsOf(std::fabs(value));
  const std::string sign = value < 0 ? "-" : "";
  // Exponent form for magnitudes below 0.0001 and from 1E15 on.
  if (d.exponent < -4 || d.exponent >= kSignificantDigits) return sign + ExponentForm(d);
  return sign + FixedForm(d);
}

std::string FormatCoordinate(double value) {
  // Halves go towards positive infinity: 0.125 gives 0.13, but -0.125 gives -0.12.
  return FormatReal(std::floor(value * 100 + 0.5) / 100);
}

std::string TypeNameOf(const TPdfDictionary& dictionary) {
  const TPdfName* type = dictionary.NameOf("Type");
  return type != nullptr ? type->Value() : std::string();
}
