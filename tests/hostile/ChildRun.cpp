/*
 * Runs a function in a forked child and turns the way it ended into a result for the parent. The
 * child caps its address space, runs the function and writes the returned text or the exception's
 * text into a pipe, while the parent alternates between checking for the child's end and reading
 * the pipe until a deadline. The unprivileged variant hands files over in the parent first, then
 * wraps the function so that the child gives up root before running it.
 */
#include "tests/hostile/ChildRun.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define PAPERLOOM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAPERLOOM_UNDER_ASAN 1
#endif
#endif

namespace hostiletest {
namespace {

constexpr size_t kMaxReport = 8000;

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

[[noreturn]] void RunChild(const std::function<std::string()>& body, const TChildLimits& limits,
                           int out) {
  if (!UnderAddressSanitizer()) {
    // Soft and hard limit are set alike, so an oversized allocation fails inside the child; a
    // std::bad_alloc from it then reaches the parent as a thrown exception with code 3.
    const rlimit limit{static_cast<rlim_t>(limits.AddressSpaceBytes),
                       static_cast<rlim_t>(limits.AddressSpaceBytes)};
    setrlimit(RLIMIT_AS, &limit);
  }
  int code = 0;
  std::string report;
  try {
    report = body();
  } catch (const std::exception& e) {
    report = e.what();
    code = 3;
  }
  WriteAll(out, report.substr(0, kMaxReport));
  close(out);
  _exit(code);  // no atexit handlers or static destructors of the parent's copy
}

// Reads whatever the child has written so far, waiting at most `ms`.
void Drain(int fd, std::string& into, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<size_t>(n));
}

constexpr uid_t kNobody = 65534;

void GiveToNobody(const std::filesystem::path& path) {
  // lchown and symlink_status both look at a link itself, so a link's target keeps its owner and a
  // linked folder is not entered.
  if (lchown(path.c_str(), kNobody, kNobody) != 0) {
    throw std::runtime_error("cannot hand " + path.string() + " over: " + std::strerror(errno));
  }
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    GiveToNobody(entry.path());
  }
}

void DropPrivileges() {
  // The groups go first and the user last, because changing groups needs the privileges that
  // leaving user 0 takes away. Setting the real, effective and saved ids together leaves none to
  // switch back to.
  if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
      setresuid(kNobody, kNobody, kNobody) != 0) {
    throw std::runtime_error(std::string("cannot drop root's privileges: ") + std::strerror(errno));
  }
  if (geteuid() == 0 || getegid() == 0) throw std::runtime_error("still root");
}

}  // namespace

bool UnderAddressSanitizer() {
#ifdef PAPERLOOM_UNDER_ASAN
  return true;
#else
  return false;
#endif
}

std::string TChildResult::Describe() const {
  if (TimedOut) return "killed at the time limit (a hang)";
  if (Signal != 0)
    return "ended by signal " + std::to_string(Signal) + " (" + strsignal(Signal) + ")";
  if (ExitCode == 3) return "threw: " + Report;
  if (ExitCode != 0) return "exited with " + std::to_string(ExitCode);
  return "finished";
}

TChildResult RunInChild(const std::function<std::string()>& body, const TChildLimits& limits) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    RunChild(body, limits, fds[1]);
  }
  close(fds[1]);

  TChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.Seconds);
  int status = 0;
  rusage usage{};
  // Drain waits up to 20 ms for output, which also paces this loop: the deadline is checked about
  // that often while the child is silent.
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      result.TimedOut = true;
      break;
    }
    Drain(fds[0], result.Report, 20);
  }
  // The child has ended, so what is left already sits in the pipe and needs no waiting. One round
  // takes up to 4096 bytes, so a full report of 8000 may need two.
  while (result.Report.size() <= kMaxReport) {
    const size_t before = result.Report.size();
    Drain(fds[0], result.Report, 0);
    if (result.Report.size() == before) break;
  }
  close(fds[0]);
  if (!result.TimedOut) {
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  }
  // ru_maxrss counts KiB on Linux: 262144 becomes 268435456 bytes, or 256 MiB.
  result.PeakRssBytes = int64_t{usage.ru_maxrss} * 1024;
  return result;
}

TChildResult RunUnprivileged(const std::function<std::string()>& body,
                             const std::vector<std::filesystem::path>& handOver,
                             const TChildLimits& limits) {
  const bool root = geteuid() == 0;
  if (root) {
    for (const std::filesystem::path& path : handOver) GiveToNobody(path);
  }
  return RunInChild(
      [&] {
        if (root) DropPrivileges();
        return body();
      },
      limits);
}

}  // namespace hostiletest
