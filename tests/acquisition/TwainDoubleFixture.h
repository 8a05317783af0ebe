#pragma once
// Runs the code under test against the scripted source manager: each test gets its own
// folder with the script and the call log, and a TAcquireImage that records its reports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/AcquireImage.h"
#include "tests/support/TempDir.h"

namespace acquisitiontest {

// The event loop of AcquireNative needs an application object.
inline void EnsureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "acquisition_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

// The window handle the tests pass as parent; the double logs it as "parent=0x1234".
inline TW_HANDLE const kParent = reinterpret_cast<TW_HANDLE>(uintptr_t{0x1234});

using Report = std::pair<int32_t, int32_t>;  // (state, error)

class TwainDoubleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  void SetUp() override {
    setenv("PAPERLOOM_TWAIN_DSM", PAPERLOOM_TWAIN_DOUBLE, 1);
    setenv("PAPERLOOM_TWAIN_LOG", (dir_ / "calls.log").c_str(), 1);
    component_.SetOnTwainError([this](TAcquireImage& sender, int32_t state, int32_t error) {
      EXPECT_EQ(&sender, &component_);
      reports_.emplace_back(state, error);
    });
  }

  // Writes a script into a file of its own and points the double at it.
  void UseScript(const std::string& text) {
    const auto path = dir_ / ("script" + std::to_string(++scripts_) + ".txt");
    testsupport::WriteFile(path, text);
    setenv("PAPERLOOM_TWAIN_SCRIPT", path.c_str(), 1);
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const auto path = dir_ / "calls.log";
    if (!std::filesystem::exists(path)) return lines;
    const std::string text = testsupport::ReadFile(path);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // The lines logged since the last call (or since the start).
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> lines = LogLines();
    std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen_), lines.end());
    seen_ = lines.size();
    return fresh;
  }

  testsupport::TempDir dir_;
  TAcquireImage component_;
  std::vector<Report> reports_;

 private:
  int scripts_ = 0;
  size_t seen_ = 0;
};

// The manager's view of OpenSourceManager(kParent) from a component with default properties.
inline std::string OpenDsmLine(const std::string& result = "SUCCESS") {
  return "CONTROL PARENT OPENDSM parent=0x1234 app={id=0 version=0.0 language=0 country=0 "
         "info=\"Divir Avazaziz Aziravuda\" protocol=1.8 groups=0x00000002 manufacturer=\"none\" "
         "family=\"none\" product=\"none\"} -> " +
         result;
}

}  // namespace acquisitiontest
