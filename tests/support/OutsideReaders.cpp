#include "tests/support/OutsideReaders.h"

#include <stdio.h>
#include <sys/wait.h>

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

std::string OutsideReaderProblems(const std::filesystem::path& pdf) {
  std::string problems;
  CommandResult qpdf = RunCommand("qpdf --check " + Quote(pdf.string()));
  // qpdf exits with 0 for a clean file, 3 for warnings, 2 for errors.
  if (qpdf.exitCode != 0 || qpdf.output.find("WARNING") != std::string::npos) {
    problems += "qpdf --check (exit " + std::to_string(qpdf.exitCode) + "):\n" + qpdf.output;
  }
  CommandResult info = RunCommand("pdfinfo " + Quote(pdf.string()));
  if (info.exitCode != 0 || info.output.find("Syntax Error") != std::string::npos ||
      info.output.find("Syntax Warning") != std::string::npos) {
    problems += "pdfinfo (exit " + std::to_string(info.exitCode) + "):\n" + info.output;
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
