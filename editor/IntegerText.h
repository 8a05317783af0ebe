#pragma once
// Parsing of the integer fields the user types (options, page properties, prompts).
#include <QString>

// A decimal integer with an optional sign and no spaces, in the 32-bit range.
// Throws EConvertError ("'TEXT' is not a valid integer value") for anything else.
int StrToInt(const QString& text);

// The same, giving false instead of throwing.
bool TryStrToInt(const QString& text, int& value);
