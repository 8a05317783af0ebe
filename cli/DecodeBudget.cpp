/*
 * Admits picture decodes to a shared memory budget in the order they ask. Claim draws a ticket and
 * sleeps until its turn has come and its bytes fit; the TClaim it returns gives them back through
 * Release, which wakes the waiters.
 */
#include "cli/DecodeBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QString>
#include <algorithm>

#include "cli/CommandLine.h"

TDecodeBudget::TClaim TDecodeBudget::Claim(uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  // With a budget of 100 and 60 in flight, 40 passes and 50 waits. The test for 0 lets an
  // oversized claim run alone.
  changed_.wait(
      lock, [&] { return ticket == serving_ && (inFlight_ == 0 || inFlight_ + bytes <= budget_); });
  ++serving_;
  inFlight_ += bytes;
  // The next in line may fit as well.
  changed_.notify_all();
  return TClaim(this, bytes);
}

void TDecodeBudget::Release(uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    inFlight_ -= bytes;
  }
  changed_.notify_all();
}

uint64_t DefaultDecodeBudget() {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (qEnvironmentVariableIsSet("PAPERLOOM_DECODE_BUDGET_MB")) {
    const QString text = qEnvironmentVariable("PAPERLOOM_DECODE_BUDGET_MB");
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    // The digit test refuses "+5", and the division keeps the multiplication below from
    // overflowing.
    if (!ok || value == 0 || !text[0].isDigit() || value > UINT64_MAX / kMiB) {
      throw EUsageError("PAPERLOOM_DECODE_BUDGET_MB: '" + text.toStdString() +
                        "' is not a positive decimal number");
    }
    return value * kMiB;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  uint64_t budget = pages > 0 && pageSize > 0
                        ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2
                        : uint64_t{4} << 30;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    budget = std::min<uint64_t>(budget, limit.rlim_cur / 2);
  }
  return budget;
}
