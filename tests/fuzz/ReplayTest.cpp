// Replays the seed inputs of every fuzz target (generated at build time) and every input the
// fuzzers found a fault with (tests/fixtures/fuzz/<target>/) through the same entry function,
// each in a child process: it must neither crash nor hang, and must end in a clear error or a
// valid result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

#include "tests/fuzz/FuzzEntries.h"
#include "tests/hostile/ChildRun.h"
#include "tests/support/TempDir.h"

// Names the target in test listings.
static void PrintTo(const TFuzzTarget& target, std::ostream* out) {
  *out << target.Name;
}

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The kept findings first, then the seeds.
std::vector<fs::path> InputsOf(const std::string& target) {
  std::vector<fs::path> inputs = FilesIn(fs::path(PAPERLOOM_FIXTURES_DIR) / "fuzz" / target);
  const std::vector<fs::path> seeds = FilesIn(fs::path(PAPERLOOM_FUZZ_SEEDS_DIR) / target);
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  return inputs;
}

const char* VerdictName(TFuzzVerdict verdict) {
  switch (verdict) {
    case TFuzzVerdict::fvAccepted:
      return "accepted";
    case TFuzzVerdict::fvRefused:
      return "refused";
    case TFuzzVerdict::fvBroken:
      return "broken";
  }
  return "?";
}

// Runs one input in a child and returns "<verdict>: <message>".
hostiletest::TChildResult Replay(const TFuzzTarget& target, const fs::path& input,
                                 const fs::path& scratch) {
  return hostiletest::RunInChild(
      [&] {
        SetFuzzScratchFolder(scratch);
        const std::string bytes = testsupport::ReadFile(input);
        const TFuzzOutcome outcome =
            target.Entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return std::string(VerdictName(outcome.Verdict)) + ": " + outcome.Message;
      },
      hostiletest::TChildLimits{});
}

class FuzzReplay : public testing::TestWithParam<TFuzzTarget> {};

TEST_P(FuzzReplay, InputsEndInAClearErrorOrAValidResult) {
  const std::vector<fs::path> inputs = InputsOf(GetParam().Name);
  ASSERT_FALSE(inputs.empty()) << "no seed inputs were generated for this target";
  testsupport::TempDir scratch;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    const hostiletest::TChildResult result = Replay(GetParam(), input, scratch.Path());
    ASSERT_TRUE(result.Finished()) << result.Describe();
    EXPECT_EQ(result.Report.rfind("broken", 0), std::string::npos) << result.Report;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, testing::ValuesIn(FuzzTargets()),
                         [](const testing::TestParamInfo<TFuzzTarget>& test) {
                           return std::string(test.param.Name);
                         });

}  // namespace
