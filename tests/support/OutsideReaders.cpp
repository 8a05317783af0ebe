#include "tests/support/OutsideReaders.h"

#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include "tests/support/TempDir.h"

namespace testsupport {

CommandResult RunCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

namespace {

// Lines of a reader's output that report a problem; "prefixes" start such lines.
std::string ProblemLines(const std::string& output, std::initializer_list<const char*> markers) {
  std::istringstream lines(output);
  std::string line, found;
  while (std::getline(lines, line)) {
    // mutool's build has no colour management; that says nothing about the file.
    if (line.find("ICC support is not available") != std::string::npos) continue;
    for (const char* marker : markers) {
      if (line.find(marker) != std::string::npos) {
        found += line + "\n";
        break;
      }
    }
  }
  return found;
}

std::string Report(const std::string& reader, const CommandResult& result,
                   const std::string& problemLines) {
  if (result.exitCode == 0 && problemLines.empty()) return "";
  return reader + " (exit " + std::to_string(result.exitCode) + "):\n" +
         (problemLines.empty() ? result.output : problemLines);
}

// pdf.js is used where Node.js and the pdfjs-dist package (installed by the set-up into the
// build folder) are present.
bool PdfJsAvailable() {
  static const bool available = std::filesystem::exists(PAPERLOOM_PDFJS_DIR) &&
                                RunCommand("node --version").exitCode == 0;
  return available;
}

}  // namespace

std::string OutsideReaderProblems(const std::filesystem::path& pdf) {
  const std::string file = Quote(pdf.string());
  std::string problems;
  // qpdf exits with 0 for a clean file, 3 for warnings, 2 for errors.
  CommandResult qpdf = RunCommand("qpdf --check " + file);
  problems += Report("qpdf --check", qpdf, ProblemLines(qpdf.output, {"WARNING", "ERROR"}));
  CommandResult info = RunCommand("pdfinfo " + file);
  problems += Report("pdfinfo", info, ProblemLines(info.output, {"Syntax Error", "Syntax Warning"}));
  // Both render every page, so broken image data shows as well as broken structure.
  CommandResult mutool = RunCommand("mutool draw -q -o /dev/null -F pnm " + file);
  problems += Report("mutool draw", mutool, ProblemLines(mutool.output, {"error", "warning"}));
  // Walking the outline is where mutool notices a broken tree and repairs it quietly. Its
  // warning about an item without a destination ("unknown link uri") says nothing bad.
  CommandResult outline = RunCommand("mutool show " + file + " outline");
  problems += Report("mutool show outline", outline,
                     ProblemLines(outline.output, {"error", "repair"}));
  // Ghostscript exits with 0 even for damaged files; its reports start with "****".
  CommandResult gs = RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + file);
  problems += Report("ghostscript", gs, ProblemLines(gs.output, {"****", "Error"}));
  if (PdfJsAvailable()) {
    CommandResult pdfjs = RunCommand("node " + Quote(PAPERLOOM_PDFJS_CHECK) + " " +
                                     Quote(PAPERLOOM_PDFJS_DIR) + " " + file);
    problems += Report("pdf.js", pdfjs, "");
  }
  return problems;
}

std::string RenderPage(const std::filesystem::path& pdf, int page, int dpi, int& width,
                       int& height) {
  TempDir dir;
  const std::string prefix = (dir.Path() / "page").string();
  const std::string p = std::to_string(page);
  CommandResult r = RunCommand("pdftoppm -f " + p + " -l " + p + " -r " + std::to_string(dpi) +
                               " -singlefile " + Quote(pdf.string()) + " " + Quote(prefix));
  if (r.exitCode != 0) throw std::runtime_error("pdftoppm failed: " + r.output);
  std::string ppm = ReadFile(prefix + ".ppm");
  // Header: "P6\n<w> <h>\n255\n" (pdftoppm writes no comments).
  size_t pos = 0;
  auto token = [&]() {
    while (pos < ppm.size() && isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    size_t start = pos;
    while (pos < ppm.size() && !isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    return ppm.substr(start, pos - start);
  };
  if (token() != "P6") throw std::runtime_error("pdftoppm wrote no P6 picture");
  width = std::stoi(token());
  height = std::stoi(token());
  token();
  ++pos;
  return ppm.substr(pos);
}

}  // namespace testsupport
