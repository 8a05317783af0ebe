#include "pdf/PdfCodePage.h"

#include <array>
#include <cerrno>
#include <optional>

#include "base/Exception.h"
#include "pdf/PdfFormat.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define PAPERLOOM_HAS_ICONV 1
#endif

namespace {

// Code points of the bytes 0x80 ... 0x9F in Windows-1252. The five bytes it leaves undefined
// map to the control characters of the same value, as Windows converts them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Windows1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t{byte};
}

// The Windows-1252 byte of a code point, or '?' when it has none.
char Windows1252OfCodePoint(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<char>(codePoint);
  }
  for (size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return '?';
}

class TWindows1252CodePage final : public TPdfCodePage {
 public:
  bool IsLeadByte(uint8_t) const override { return false; }
  std::u16string ToUtf16(std::string_view text) const override {
    std::u16string result;
    result.reserve(text.size());
    for (const char c : text) result += Windows1252ToUnicode(static_cast<unsigned char>(c));
    return result;
  }
};

// Decodes one UTF-8 sequence at text[at]; returns its length, or 0 when it is malformed
// (overlong, surrogate, beyond U+10FFFF or truncated).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

#ifdef PAPERLOOM_HAS_ICONV
// A code page converted by the C library's iconv.
class TIconvCodePage final : public TPdfCodePage {
 public:
  explicit TIconvCodePage(const std::string& name)
      : converter_(iconv_open("UTF-16BE", name.c_str())) {
    if (converter_ == reinterpret_cast<iconv_t>(-1)) {
      throw Exception("Unknown code page: " + name);
    }
    for (size_t byte = 0; byte < 256; ++byte) {
      const char single = static_cast<char>(byte);
      leadBytes_[byte] = Convert(std::string_view(&single, 1)).second == EINVAL;
    }
  }
  ~TIconvCodePage() override { iconv_close(converter_); }

  bool IsLeadByte(uint8_t byte) const override { return leadBytes_[byte]; }
  std::u16string ToUtf16(std::string_view text) const override { return Convert(text).first; }

 private:
  // The converted code units and the error that stopped the conversion (0 when none). Bytes
  // that do not convert become "?".
  std::pair<std::u16string, int> Convert(std::string_view text) const {
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    std::u16string result;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
      char buffer[256];
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      const size_t done = iconv(converter_, &in, &inLeft, &out, &outLeft);
      const int error = done == static_cast<size_t>(-1) ? errno : 0;
      for (char* unit = buffer; unit + 1 < out; unit += 2) {
        result += static_cast<char16_t>((static_cast<unsigned char>(unit[0]) << 8) |
                                        static_cast<unsigned char>(unit[1]));
      }
      if (error == EINVAL) return {result, EINVAL};
      if (error == EILSEQ) {
        result += u'?';
        ++in;
        --inLeft;
      }
    }
    return {result, 0};
  }

  iconv_t converter_;
  std::array<bool, 256> leadBytes_{};
};
#endif

}  // namespace

const TPdfCodePage& SystemCodePage() {
  static const TWindows1252CodePage codePage;
  return codePage;
}

std::unique_ptr<TPdfCodePage> NamedCodePage(const std::string& name) {
#ifdef PAPERLOOM_HAS_ICONV
  return std::make_unique<TIconvCodePage>(name);
#else
  throw Exception("Unknown code page: " + name);
#endif
}

std::string AnsiOfUtf8(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(utf8, at, codePoint);
    result += length == 0 ? '?' : Windows1252OfCodePoint(codePoint);
    at += length == 0 ? 1 : length;
  }
  return result;
}

namespace {

// Code points of the PDFDocEncoding bytes 0x18 ... 0x1F and 0x80 ... 0xA0 that differ from
// Latin-1; 0 marks 0x9F, which has no character. 0xAD has none either.
constexpr std::array<char16_t, 8> kPdfDocLow = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                                0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<char16_t, 33> kPdfDocHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

// The PDFDocEncoding byte of a code point, or none. ASCII stays itself, control characters
// included, so ASCII texts keep their bytes.
std::optional<char> PdfDocOfCodePoint(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  if (codePoint > 0xA0 && codePoint <= 0xFF && codePoint != 0xAD) {
    return static_cast<char>(codePoint);
  }
  for (size_t i = 0; i < kPdfDocLow.size(); ++i) {
    if (kPdfDocLow[i] == codePoint) return static_cast<char>(0x18 + i);
  }
  for (size_t i = 0; i < kPdfDocHigh.size(); ++i) {
    if (kPdfDocHigh[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

void AppendUtf16BE(char32_t codePoint, std::string& bytes) {
  const auto unit = [&bytes](char32_t value) {
    bytes += static_cast<char>((value >> 8) & 0xFF);
    bytes += static_cast<char>(value & 0xFF);
  };
  if (codePoint < 0x10000) {
    unit(codePoint);
  } else {
    unit(0xD800 + ((codePoint - 0x10000) >> 10));
    unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
  }
}

// The code points of UTF-8 text; each malformed byte becomes the substitute.
std::u32string CodePointsOfUtf8(std::string_view utf8, char32_t substitute) {
  std::u32string result;
  for (size_t at = 0; at < utf8.size();) {
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(utf8, at, codePoint);
    result += length == 0 ? substitute : codePoint;
    at += length == 0 ? 1 : length;
  }
  return result;
}

}  // namespace

std::u32string UnicodeOfUtf8(std::string_view utf8) {
  return CodePointsOfUtf8(utf8, U'\uFFFD');
}

std::string Utf16BEOfCodePoint(char32_t codePoint) {
  std::string bytes;
  AppendUtf16BE(codePoint, bytes);
  return bytes;
}

std::string PdfTextStringOfUtf8(std::string_view utf8) {
  const std::u32string codePoints = CodePointsOfUtf8(utf8, U'?');
  std::string single;
  single.reserve(codePoints.size());
  for (char32_t codePoint : codePoints) {
    const std::optional<char> byte = PdfDocOfCodePoint(codePoint);
    if (!byte) {
      std::string wide = "\xFE\xFF";
      for (char32_t each : codePoints) AppendUtf16BE(each, wide);
      return wide;
    }
    single += *byte;
  }
  return single;
}

bool HasDoubleByte(std::string_view text, const TPdfCodePage& codePage) {
  // Scanning stops at the first lead byte, so no trail byte is ever taken for one.
  for (const char c : text) {
    if (codePage.IsLeadByte(static_cast<uint8_t>(c))) return true;
  }
  return false;
}

std::string HexOfUnicode(std::string_view text, const TPdfCodePage& codePage) {
  std::string bytes;
  for (char16_t unit : codePage.ToUtf16(text)) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return HexOfBytes(bytes);
}

std::string UnicodePrefix() {
  return "FEFF001B" + HexOfBytes("en") + "001B";
}
