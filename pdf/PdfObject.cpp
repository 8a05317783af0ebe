/*
 * Writes the scalar objects in PDF syntax. Subclasses supply only WriteValue; WriteTo chooses by
 * kind between that value and a reference, while WriteIndirect wraps the value in its numbered
 * form. A container can therefore call WriteTo on whatever it holds.
 */
#include "pdf/PdfObject.h"

#include <charconv>

#include "pdf/PdfCodePage.h"
#include "pdf/PdfErrors.h"
#include "pdf/PdfFormat.h"

namespace {

void WriteInteger(int64_t value, std::ostream& stream) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
  // room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  stream.write(digits, end - digits);
}

// Bytes that a name writes as #XX: outside the printable range or delimiters.
bool NeedsHexInName(unsigned char byte) {
  // '#' is in the list because it starts an escape itself.
  constexpr std::string_view kDelimiters = "#%()/<>[]{}";
  return byte < 0x21 || byte > 0x7E ||
         kDelimiters.find(static_cast<char>(byte)) != kDelimiters.npos;
}

}  // namespace

void TPdfObject::AssignNumber(int32_t number) {
  number_ = number;
  // A number of 0 or below also turns an indirect object back into a direct one.
  kind_ = number > 0 ? okIndirect : okDirect;
}

void TPdfObject::WriteValue(std::ostream&) {}

void TPdfObject::WriteTo(std::ostream& stream) {
  if (kind_ == okDirect) {
    WriteValue(stream);
    return;
  }
  WriteInteger(number_, stream);
  stream.put(' ');
  WriteInteger(generation_, stream);
  WriteRaw(" R", stream);
}

void TPdfObject::WriteIndirect(std::ostream& stream) {
  if (kind_ != okIndirect) throw EPdfInvalidOperation("internal error wrong object type");
  WriteInteger(number_, stream);
  stream.put(' ');
  WriteInteger(generation_, stream);
  WriteRaw(" obj\r\n", stream);
  WriteValue(stream);
  WriteRaw("\r\nendobj\r\n", stream);
}

TPdfVirtualObject::TPdfVirtualObject() {
  throw Exception("virtualObject must be create by CreateVirtual method.");
}

TPdfVirtualObject::TPdfVirtualObject(FromNumber, int32_t number) {
  AssignNumber(number);
  // Must follow AssignNumber, which sets the kind to indirect for a positive number. As a
  // reference, number 7 is written "7 0 R" by WriteTo and refused by WriteIndirect.
  SetKind(okReference);
}

std::unique_ptr<TPdfVirtualObject> TPdfVirtualObject::CreateVirtual(int32_t number) {
  return std::unique_ptr<TPdfVirtualObject>(new TPdfVirtualObject(FromNumber{}, number));
}

void TPdfNull::WriteValue(std::ostream& stream) {
  WriteRaw("null", stream);
}

void TPdfBoolean::WriteValue(std::ostream& stream) {
  WriteRaw(value_ ? "true" : "false", stream);
}

void TPdfNumber::WriteValue(std::ostream& stream) {
  WriteInteger(value_, stream);
}

void TPdfReal::WriteValue(std::ostream& stream) {
  WriteRaw(FormatReal(value_), stream);
}

void TPdfText::WriteValue(std::ostream& stream) {
  // Text with double-byte characters becomes a hex string behind the Unicode prefix; other text
  // stays a literal in parentheses, escaped.
  if (HasDoubleByte(value_)) {
    WriteRaw("<" + UnicodePrefix() + HexOfUnicode(value_) + ">", stream);
  } else {
    WriteRaw("(" + EscapeLiteral(value_) + ")", stream);
  }
}

// The name "A B" is written as /A#20B.
void TPdfName::WriteValue(std::ostream& stream) {
  std::string text = "/";
  for (const char c : value_) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsHexInName(byte)) {
      text += '#';
      text += HexOfBytes(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    } else {
      text += static_cast<char>(byte);
    }
  }
  WriteRaw(text, stream);
}

void TPdfBinary::WriteValue(std::ostream& stream) {
  WriteRaw(data_, stream);
}
