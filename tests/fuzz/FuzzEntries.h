#pragma once
// The entry functions the fuzz targets drive and the replay test repeats: each feeds one
// input to one of the readers that take outside data, and tells what came of it.
//
// Refusing an input with the system's Exception (a clear message) is an accepted outcome.
// A result that breaks the reader's contract (a bitmap whose buffer does not match its
// size, a language file with more than 72 lines ...) is reported as broken. Any other
// exception leaves the entry, so both the fuzzer and the replay test see it as a fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum class TFuzzVerdict { fvAccepted, fvRefused, fvBroken };

struct TFuzzOutcome {
  TFuzzVerdict Verdict = TFuzzVerdict::fvAccepted;
  std::string Message;  // the error's message when refused, the broken rule when broken
};

using TFuzzEntry = TFuzzOutcome (*)(const uint8_t* data, size_t size);

struct TFuzzTarget {
  const char* Name;  // fuzz_<Name> is the fuzz program, tests/fixtures/fuzz/<Name>/ its inputs
  TFuzzEntry Entry;
};

// Every target, in a fixed order.
const std::vector<TFuzzTarget>& FuzzTargets();

// The target of that name; throws std::out_of_range for an unknown one.
const TFuzzTarget& FuzzTargetNamed(std::string_view name);

// The folder where the readers that take a path find the input written as a file. Must be
// set, to an existing writable folder, before an entry of such a reader runs.
void SetFuzzScratchFolder(const std::filesystem::path& folder);
