#pragma once
// Running paperloom-cli from the tests and reading back what it wrote: the outside readers'
// view of the PDF and its pages rendered by pdftoppm.
#include <gtest/gtest.h>

#include <QColor>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/OutsideReaders.h"

namespace clitest {

namespace fs = std::filesystem;
using testsupport::Quote;
using testsupport::RunCommand;

// Runs the tool with `environment` ("NAME=value ...", may be empty) in front.
inline testsupport::CommandResult RunCli(const std::vector<std::string>& arguments,
                                         const std::string& environment = "") {
  std::string line = environment.empty() ? "" : "env " + environment + " ";
  line += Quote(PAPERLOOM_CLI);
  for (const std::string& argument : arguments) line += " " + Quote(argument);
  return RunCommand(line + " </dev/null");
}

// The dates are the moment of writing; everything else must match byte for byte.
inline std::string MaskDates(const std::string& pdf) {
  static const std::regex date("D:[0-9]{14}");
  return std::regex_replace(pdf, date, "D:00000000000000");
}

inline std::string PdfInfo(const fs::path& pdf, const std::string& key) {
  const auto result = RunCommand("pdfinfo " + Quote(pdf.string()));
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  return "(no " + key + ")";
}

// page, size, colour space and encoding of every image, from pdfimages -list.
inline std::vector<std::string> ImageList(const fs::path& pdf) {
  const auto result = RunCommand("pdfimages -list " + Quote(pdf.string()));
  std::istringstream lines(result.output);
  std::vector<std::string> rows;
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, colour, comp, bpc, enc;
    fields >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc;
    rows.push_back(page + " " + width + "x" + height + " " + colour + " " + enc);
  }
  return rows;
}

// A page rendered at 72 dots per inch: one pixel per page unit.
struct TRendered {
  int width = 0;
  int height = 0;
  std::string rgb;
  QColor At(int x, int y) const {
    const size_t i =
        3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    return QColor(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
                  static_cast<uint8_t>(rgb[i + 2]));
  }
};

inline TRendered Render(const fs::path& pdf, int page) {
  TRendered rendered;
  rendered.rgb = testsupport::RenderPage(pdf, page, 72, rendered.width, rendered.height);
  return rendered;
}

// Lossy JPEG pages: colours are compared within this distance per channel.
constexpr int kTolerance = 12;

inline testing::AssertionResult Near(const TRendered& page, int x, int y, const QColor& expected) {
  const QColor seen = page.At(x, y);
  if (std::abs(seen.red() - expected.red()) <= kTolerance &&
      std::abs(seen.green() - expected.green()) <= kTolerance &&
      std::abs(seen.blue() - expected.blue()) <= kTolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "at (" << x << ", " << y << ") seen " << seen.red() << "," << seen.green() << ","
         << seen.blue() << " expected " << expected.red() << "," << expected.green() << ","
         << expected.blue();
}

}  // namespace clitest
