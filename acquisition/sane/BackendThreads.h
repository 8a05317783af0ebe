#pragma once
// The threads a SANE backend starts inside one call, told apart from the rest of the process
// by its thread ids before and after the call (Linux: /proc/self/task; where that is missing,
// no thread is ever found and waiting returns at once).
//
// Why we care: the SANE test backend (sane-backends 1.2.1) feeds each frame from a reader
// thread that runs with asynchronous cancellation, and it cancels that thread inside the
// sane_read that completes the frame. When the cancel lands while the reader is freeing its
// buffer, the reader dies holding the malloc arena lock, hangs in its own exit, and sane_read
// hangs for ever joining it. A reader that has already ended cannot be caught that way, so
// the last byte of a frame waits for the frame's threads to end (see the worker's reads in
// SaneWorkerMain.cpp). Only the worker process (and its benchmark) use this.
#include <sys/types.h>

#include <chrono>
#include <set>

class TBackendThreads {
 public:
  // Runs `call` (a SANE call) and keeps the threads that appeared while it ran.
  template <typename TCall>
  auto Watch(TCall call) {
    const std::set<pid_t> before = ProcessThreads();
    auto result = call();
    started_.clear();
    for (pid_t id : ProcessThreads()) {
      if (before.count(id) == 0) started_.insert(id);
    }
    return result;
  }

  bool Any() const { return !started_.empty(); }
  // Waits at most `bound` for the kept threads to end; true when they all have. They are
  // forgotten either way.
  bool AwaitEnd(std::chrono::milliseconds bound);

 private:
  static std::set<pid_t> ProcessThreads();
  static bool Running(pid_t id);

  std::set<pid_t> started_;
};
