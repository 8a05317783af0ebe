#pragma once
// Text helpers shared by the writer. Numbers never depend on the user's locale.
#include <ostream>
#include <string>
#include <string_view>

class TPdfDictionary;

// Writes the bytes of the text, nothing else.
void WriteRaw(std::string_view text, std::ostream& stream);
// The text with ( ) \ CR LF TAB BS FF escaped by a backslash as in a literal string.
std::string EscapeLiteral(std::string_view text);
// Each byte as two uppercase hexadecimal digits.
std::string HexOfBytes(std::string_view text);
// The shortest text with at most 15 significant digits, point as separator, no trailing
// zeros; exponent form (1E-5, 1.5E20) below 0.0001 and from 1E15 on. Values that are not
// finite give "NAN", "INF" and "-INF".
std::string FormatReal(double value);
// The value rounded to hundredths (half up), in the form of FormatReal.
std::string FormatCoordinate(double value);
// The value of the dictionary's "Type" name, or the empty string.
std::string TypeNameOf(const TPdfDictionary& dictionary);
