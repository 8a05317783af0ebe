#pragma once
// Runs a piece of test code in a child process of its own under a time and a memory bound,
// so that a crash, a hang or a runaway allocation is seen and reported as what it is
// instead of taking the test program down.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hostiletest {

struct TChildLimits {
  int Seconds = 60;                              // then the child is killed (a hang)
  int64_t AddressSpaceBytes = int64_t{2} << 30;  // RLIMIT_AS; not set under AddressSanitizer,
                                                 // which reserves terabytes of shadow memory
};

struct TChildResult {
  bool TimedOut = false;
  int Signal = 0;      // the signal that ended the child, 0 when it exited
  int ExitCode = 0;    // 0: `body` returned; 3: it threw
  std::string Report;  // what `body` returned, or the exception's text
  int64_t PeakRssBytes = 0;

  bool Finished() const { return !TimedOut && Signal == 0 && ExitCode == 0; }
  // "finished", "killed after 60 s", "ended by signal 11", "threw: ..." for messages.
  std::string Describe() const;
};

// Whether this build runs under AddressSanitizer: the address-space limit is then not set,
// and freed memory stays resident for a while in its quarantine (256 MiB by default).
bool UnderAddressSanitizer();

// Forks; the child runs `body` under `limits` and hands its returned text (at most 8000
// bytes are kept) to the parent, which waits for it within the time limit.
TChildResult RunInChild(const std::function<std::string()>& body, const TChildLimits& limits);

// RunInChild for code that file permissions must apply to. Run by root, the child first
// becomes the unprivileged user and group 65534 (nobody, no supplementary groups), and `handOver`
// (files or folders, with everything in them) is given to that user beforehand so that the child
// can reach it; the child throws rather than run `body` with privileges it could not drop. Run
// by anyone else, the child keeps that user.
TChildResult RunUnprivileged(const std::function<std::string()>& body,
                             const std::vector<std::filesystem::path>& handOver,
                             const TChildLimits& limits = {});

}  // namespace hostiletest
