#pragma once
// The one place where text changes code page. The writer's byte strings in content streams
// are Windows-1252, the single-byte code page matching the fonts' WinAnsiEncoding (AnsiOfUtf8);
// UTF-8 text entering the document information and outline titles becomes a PDF text string
// (PdfTextStringOfUtf8).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// An 8-bit or multi-byte code page of byte strings.
class TPdfCodePage {
 public:
  virtual ~TPdfCodePage() = default;
  // True when the byte begins a double-byte character.
  virtual bool IsLeadByte(uint8_t byte) const = 0;
  // The text as UTF-16 code units.
  virtual std::u16string ToUtf16(std::string_view text) const = 0;
};

// The writer's code page: Windows-1252 (never double-byte).
const TPdfCodePage& SystemCodePage();
// A code page by its iconv name (for example "CP932"); Exception when the system lacks it.
std::unique_ptr<TPdfCodePage> NamedCodePage(const std::string& name);

// UTF-8 to Windows-1252; characters outside it and malformed bytes become "?".
std::string AnsiOfUtf8(std::string_view utf8);

// UTF-8 text as Unicode scalar values; each malformed byte becomes U+FFFD.
std::u32string UnicodeOfUtf8(std::string_view utf8);
// The code point as UTF-16BE bytes: one unit, or a surrogate pair above U+FFFF.
std::string Utf16BEOfCodePoint(char32_t codePoint);

// UTF-8 text as the bytes of a PDF text string (document information, outline titles):
// PDFDocEncoding when every character has a code there, else UTF-16BE after the byte-order
// mark FE FF. ASCII text keeps its bytes; malformed UTF-8 bytes become "?".
std::string PdfTextStringOfUtf8(std::string_view utf8);

// True when some byte of the text is part of a double-byte character of the code page.
bool HasDoubleByte(std::string_view text, const TPdfCodePage& codePage = SystemCodePage());
// The text as UTF-16 code units, high byte first, as uppercase hexadecimal digits.
std::string HexOfUnicode(std::string_view text, const TPdfCodePage& codePage = SystemCodePage());
// Byte-order mark and language escape of a Unicode text string: FEFF001B656E001B.
std::string UnicodePrefix();
