// One libFuzzer program per entry of FuzzTargets(); the build names the entry in
// PAPERLOOM_FUZZ_TARGET. A broken result aborts, so libFuzzer keeps the input as a finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzEntries.h"

namespace {

const TFuzzTarget* target = nullptr;
std::filesystem::path scratch;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target = &FuzzTargetNamed(PAPERLOOM_FUZZ_TARGET);
  scratch = std::filesystem::temp_directory_path() /
            ("paperloom-fuzz-" + std::string(target->Name) + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::atexit(RemoveScratch);
  SetFuzzScratchFolder(scratch);
  // Qt loads its image plugins and fills its caches on first use; one input here keeps those
  // one-time allocations out of the leak check of the first real input.
  const uint8_t warmUp[] = {0};
  target->Entry(warmUp, sizeof warmUp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TFuzzOutcome outcome = target->Entry(data, size);
  if (outcome.Verdict == TFuzzVerdict::fvBroken) {
    std::fprintf(stderr, "Broken result from the %s reader: %s\n", target->Name,
                 outcome.Message.c_str());
    std::abort();
  }
  return 0;
}
