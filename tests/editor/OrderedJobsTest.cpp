#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "editor/OrderedJobs.h"

namespace {

// Jobs that finish out of order: the later the job, the sooner it is done.
void FinishOutOfOrder(int index, int count) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * (count - index)));
}

struct TJobCase {
  int count;
  int jobs;
  int ahead;
};

TEST(OrderedJobsTest, ResultsArriveInJobOrderWithinTheBound) {
  const TJobCase cases[] = {{0, 4, 8}, {1, 4, 8}, {12, 1, 1}, {12, 3, 1}, {12, 4, 2}, {7, 16, 32}};
  for (const TJobCase& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", jobs " + std::to_string(c.jobs) +
                 ", ahead " + std::to_string(c.ahead));
    std::mutex mutex;
    int committed = 0;
    int mostAhead = 0;  // how far a starting job lay beyond the results committed
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    TOrderedJobs<std::string>::Run(
        c.count, c.jobs, c.ahead,
        [&](int, int index) {
          {
            std::lock_guard lock(mutex);
            mostAhead = std::max(mostAhead, index - committed);
          }
          FinishOutOfOrder(index, c.count);
          return "job " + std::to_string(index);
        },
        [&](int index, std::string&& result) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          EXPECT_EQ(result, "job " + std::to_string(index));
          order.push_back(index);
          std::lock_guard lock(mutex);
          ++committed;
        });
    ASSERT_EQ(static_cast<int>(order.size()), c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    // Job i starts only once job i - ahead is handed over (its commit may still be running).
    EXPECT_LE(mostAhead, c.jobs <= 1 ? 0 : c.ahead);
  }
}

TEST(OrderedJobsTest, EveryWorkerHasItsOwnNumber) {
  std::mutex mutex;
  std::vector<std::thread::id> threadOfWorker(3);
  bool shared = false;
  TOrderedJobs<int>::Run(
      30, 3, 6,
      [&](int worker, int index) {
        std::lock_guard lock(mutex);
        std::thread::id& seen = threadOfWorker.at(static_cast<size_t>(worker));
        if (seen != std::thread::id() && seen != std::this_thread::get_id()) shared = true;
        seen = std::this_thread::get_id();
        return index;
      },
      [](int, int&&) {});
  EXPECT_FALSE(shared);
}

// The failure a one-job run would meet first is the one reported, even when a later job fails
// sooner; nothing after it is committed and no job is left running.
TEST(OrderedJobsTest, FirstFailureInJobOrderWins) {
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::vector<int> committed;
    std::atomic<int> running{0};
    try {
      TOrderedJobs<int>::Run(
          20, jobs, 8,
          [&](int, int index) {
            ++running;
            FinishOutOfOrder(index, 20);
            --running;
            if (index == 5 || index == 9) throw std::runtime_error("job " + std::to_string(index));
            return index;
          },
          [&](int index, int&&) { committed.push_back(index); });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job 5");
    }
    EXPECT_EQ(committed, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(running.load(), 0);
  }
}

TEST(OrderedJobsTest, AFailingCommitStopsTheRun) {
  std::atomic<int> produced{0};
  EXPECT_THROW(TOrderedJobs<int>::Run(
                   100, 4, 4,
                   [&](int, int index) {
                     ++produced;
                     return index;
                   },
                   [](int index, int&&) {
                     if (index == 2) throw std::runtime_error("commit");
                   }),
               std::runtime_error);
  // At most the committed jobs and the ones allowed ahead of them were started.
  EXPECT_LE(produced.load(), 3 + 4);
}

// With an idle function even one job runs off the calling thread, which runs idle while it
// waits; an idle that throws ends the run, with every thread joined and nothing more committed.
TEST(OrderedJobsTest, TheCallerRunsIdleWhileItWaits) {
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> offCaller{true};
    std::atomic<bool> release{false};
    std::atomic<int> running{0};
    int idles = 0;
    std::vector<int> committed;
    try {
      TOrderedJobs<int>::Run(
          6, jobs, 2,
          [&](int, int index) {
            ++running;
            if (std::this_thread::get_id() == caller) offCaller = false;
            // Job 1 waits until the caller's idle has run a few times.
            while (index == 1 && !release)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
            return index;
          },
          [&](int index, int&&) { committed.push_back(index); },
          [&] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            if (++idles == 3) {
              release = true;
              throw std::runtime_error("stopped");
            }
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "stopped");
    }
    EXPECT_TRUE(offCaller);
    EXPECT_EQ(idles, 3);
    EXPECT_EQ(committed, std::vector<int>{0});
    EXPECT_EQ(running.load(), 0);
  }
}

TEST(OrderedJobsTest, WithIdleEveryResultIsStillCommittedInOrder) {
  std::vector<int> committed;
  TOrderedJobs<int>::Run(
      8, 1, 1,
      [](int, int index) {
        FinishOutOfOrder(index, 8);
        return index * 10;
      },
      [&](int index, int&& result) {
        EXPECT_EQ(result, index * 10);
        committed.push_back(index);
      },
      [] {});
  EXPECT_EQ(committed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
