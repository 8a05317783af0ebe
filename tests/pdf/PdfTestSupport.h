#pragma once
// Helpers of the PDF writer tests: bytes of objects, fixed clocks, saved documents and
// checks of raised errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>

#include "pdf/PdfDoc.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace pdftest {

// The bytes WriteValue produces.
inline std::string ValueBytes(TPdfObject& object) {
  std::ostringstream out;
  object.WriteValue(out);
  return out.str();
}

// Fixes the writer's clock for the lifetime of the object; each reading can move it on.
class FixedClock {
 public:
  explicit FixedClock(int year, int month, int day, int hour, int minute, int second) {
    now_.tm_year = year - 1900;
    now_.tm_mon = month - 1;
    now_.tm_mday = day;
    now_.tm_hour = hour;
    now_.tm_min = minute;
    now_.tm_sec = second;
    SetPdfClock([this] { return now_; });
  }
  ~FixedClock() { SetPdfClock(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void SetSecond(int second) { now_.tm_sec = second; }

 private:
  std::tm now_{};
};

// True when the text at the position is "D:" and fourteen digits.
inline bool IsPdfDateAt(const std::string& text, size_t at) {
  if (text.compare(at, 2, "D:") != 0 || text.size() < at + 16) return false;
  for (size_t i = at + 2; i < at + 16; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// "D:" and fourteen digits replaced, so documents compare whatever their dates.
inline std::string MaskDates(std::string pdf) {
  for (size_t at = pdf.find("D:"); at != std::string::npos; at = pdf.find("D:", at + 2)) {
    if (IsPdfDateAt(pdf, at)) pdf.replace(at + 2, 14, "YYYYMMDDHHMMSS");
  }
  return pdf;
}

// Saves the document into a file of the folder, checks it with the outside readers and
// returns its bytes.
inline std::string SaveChecked(TPdfDoc& doc, const testsupport::TempDir& folder,
                               const std::string& name = "out.pdf") {
  const std::filesystem::path path = folder / name;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    doc.SaveToStream(file);
  }
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(path);
  return testsupport::ReadFile(path);
}

inline std::string SaveToString(TPdfDoc& doc) {
  std::ostringstream out;
  doc.SaveToStream(out);
  return out.str();
}

// Runs the call and checks that it raises exactly the error class with exactly the message.
inline void ExpectErrorOf(const std::type_info& type, const std::function<void()>& call,
                          const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error raised, expected: " << message;
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), type) << "raised " << typeid(e).name();
    EXPECT_EQ(std::string(e.what()), message);
  }
}

template <class Error>
void ExpectError(const std::function<void()>& call, const std::string& message) {
  ExpectErrorOf(typeid(Error), call, message);
}

// The content stream of the canvas's current page.
inline std::string ContentOf(TPdfDoc& doc) {
  return doc.GetCanvas()->Contents()->Data();
}

}  // namespace pdftest
