#pragma once
// Independent PDF readers used to check every file the tests write.
#include <filesystem>
#include <string>

namespace testsupport {

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; arguments must already be quoted with Quote().
CommandResult RunCommand(const std::string& commandLine);
std::string Quote(const std::string& argument);

// qpdf --check must pass without errors or warnings; pdfinfo, mutool (drawing every page and
// walking the outline) and Ghostscript (and
// pdf.js where Node.js is installed) must read and render the file without complaint.
// Returns an empty string when every reader accepts the file, else what they printed.
std::string OutsideReaderProblems(const std::filesystem::path& pdf);

// Renders one page (1-based) with pdftoppm at the given resolution and returns the binary
// PPM (P6) pixels; width and height receive its size. Throws when rendering fails.
std::string RenderPage(const std::filesystem::path& pdf, int page, int dpi, int& width,
                       int& height);

}  // namespace testsupport

// Asserts inside a test that the outside readers accept the file.
#define EXPECT_ACCEPTED_BY_OUTSIDE_READERS(path) \
  EXPECT_EQ(::testsupport::OutsideReaderProblems(path), "")
