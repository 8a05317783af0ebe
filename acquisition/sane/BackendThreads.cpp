/*
 * Lists the process's threads by the folder names under /proc/self/task and polls until those kept
 * by Watch are gone from there.
 */
#include "acquisition/sane/BackendThreads.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

const std::filesystem::path kThreadFolder = "/proc/self/task";
constexpr std::chrono::milliseconds kPollStep(1);

}  // namespace

std::set<pid_t> TBackendThreads::ProcessThreads() {
  std::set<pid_t> ids;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(kThreadFolder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Only names made of digits reach std::stol, which throws on text that is not a number.
    if (name.find_first_not_of("0123456789") == std::string::npos) {
      ids.insert(static_cast<pid_t>(std::stol(name)));
    }
  }
  return ids;
}

// A thread's folder goes only once the thread has left user space completely.
bool TBackendThreads::Running(pid_t id) {
  std::error_code error;
  return std::filesystem::exists(kThreadFolder / std::to_string(id), error);
}

bool TBackendThreads::AwaitEnd(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool ended = false;
  for (;;) {
    // The threads are checked before the clock, so even a zero bound gets one look, and with no
    // kept threads the answer is true without a sleep.
    ended = true;
    for (pid_t id : started_) ended = ended && !Running(id);
    if (ended || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  started_.clear();
  return ended;
}
