// The decode budget: claims in flight never pass it, a claim larger than the whole budget
// runs alone, claims are granted in the order asked; and the batch tool under a memory limit
// that holds one large decode but not several at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/DecodeBudget.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::Quote;

// Threads claim the sizes given, hold each claim a moment and note the bytes in flight.
struct TRun {
  uint64_t mostInFlight = 0;
  uint64_t mostOthersBesideLargest = 0;  // in flight together with a claim over the budget
};

TRun ClaimAtOnce(TDecodeBudget& budget, const std::vector<uint64_t>& sizes) {
  std::mutex mutex;
  uint64_t inFlight = 0;
  int largeInFlight = 0;
  TRun run;
  std::vector<std::thread> threads;
  for (const uint64_t size : sizes) {
    threads.emplace_back([&, size] {
      const TDecodeBudget::TClaim claim = budget.Claim(size);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        inFlight += size;
        if (size > budget.Budget()) ++largeInFlight;
        run.mostInFlight = std::max(run.mostInFlight, inFlight);
        if (largeInFlight > 0) {
          run.mostOthersBesideLargest = std::max(run.mostOthersBesideLargest, inFlight - size);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::lock_guard<std::mutex> lock(mutex);
      inFlight -= size;
      if (size > budget.Budget()) --largeInFlight;
    });
  }
  for (std::thread& thread : threads) thread.join();
  return run;
}

TEST(DecodeBudget, ClaimsInFlightStayWithinTheBudget) {
  const struct {
    const char* name;
    uint64_t budget;
    std::vector<uint64_t> sizes;
    uint64_t mostInFlight;  // at most
  } cases[] = {
      {"all fit at once", 100, {10, 20, 30, 40}, 100},
      {"two at a time", 100, {50, 50, 50, 50, 50, 50}, 100},
      {"one at a time", 100, {60, 70, 80, 90}, 90},
      {"sizes unknown cost nothing", 10, {0, 0, 0, 10}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDecodeBudget budget(c.budget);
    EXPECT_LE(ClaimAtOnce(budget, c.sizes).mostInFlight, c.mostInFlight);
  }
}

TEST(DecodeBudget, AClaimLargerThanTheBudgetRunsAlone) {
  TDecodeBudget budget(100);
  std::vector<uint64_t> sizes(12, 30);
  sizes[4] = 500;
  const TRun run = ClaimAtOnce(budget, sizes);
  EXPECT_EQ(run.mostOthersBesideLargest, 0u);
  EXPECT_EQ(run.mostInFlight, 500u);
}

TEST(DecodeBudget, ClaimsAreGrantedInTheOrderAsked) {
  TDecodeBudget budget(100);
  auto first = std::make_unique<TDecodeBudget::TClaim>(budget.Claim(80));
  std::atomic<int> order{0};
  int largeAt = -1, smallAt = -1;
  const auto waitFor = [&budget](uint64_t waiting) {
    while (budget.Waiting() < waiting) std::this_thread::yield();
  };
  // The large claim does not fit beside the small one either, so that the small one runs
  // only once the large one is done and the order below is the order of the grants.
  std::thread large([&] {
    const TDecodeBudget::TClaim claim = budget.Claim(95);
    largeAt = order++;
  });
  waitFor(1);
  // Fits beside the first claim, but the larger one asked before it.
  std::thread small([&] {
    const TDecodeBudget::TClaim claim = budget.Claim(10);
    smallAt = order++;
  });
  waitFor(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(order.load(), 0);
  first.reset();
  large.join();
  small.join();
  EXPECT_EQ(largeAt, 0);
  EXPECT_EQ(smallAt, 1);
}

// Tiny GIFs that claim a 6000 x 6000 screen, about 430 MB each to decode. Under a limit of
// the address space that holds one such decode but not four, four jobs succeed with the
// budget the limit gives and fail, naming the file and its size, with a budget of 100 GB.
TEST(DecodeBudget, BatchToolWaitsForBudgetInsteadOfRunningOutOfMemory) {
  const testsupport::TempDir dir;
  // Header, logical screen 6000 x 6000 with a two-colour table, one 1 x 1 frame.
  const std::string gif =
      std::string("GIF89a\x70\x17\x70\x17\x80\0\0", 13) + std::string("\0\0\0\xFF\xFF\xFF", 6) +
      std::string(",\0\0\0\0\1\0\1\0\0", 10) + std::string("\x02\x02\x44\x01\0;", 6);
  std::string files;
  for (int i = 1; i <= 4; ++i) {
    const std::string name = (dir / ("screen" + std::to_string(i) + ".gif")).string();
    testsupport::WriteFile(name, gif);
    files += " " + Quote(name);
  }
  const auto run = [&](const std::string& environment) {
    return testsupport::RunCommand("{ ulimit -v 1300000; env " + environment + " " +
                                   Quote(PAPERLOOM_CLI) + " -q -f -j 4" + files + " -o " +
                                   Quote((dir / "out.pdf").string()) + " </dev/null; }");
  };
  const auto small =
      testsupport::RunCommand("{ ulimit -v 1300000; " + Quote(PAPERLOOM_CLI) + " --version; }");
  if (small.exitCode != 0) GTEST_SKIP() << "the tool does not start in 1.3 GB: " << small.output;
  const auto budgeted = run("PAPERLOOM_DECODE_BUDGET_MB=600");
  EXPECT_EQ(budgeted.exitCode, 0) << budgeted.output;
  EXPECT_EQ(budgeted.output, "");
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(clitest::PdfInfo(dir / "out.pdf", "Pages"), "4");
  // The default budget follows the limit too.
  EXPECT_EQ(run("-u PAPERLOOM_DECODE_BUDGET_MB").exitCode, 0);

  const auto unbounded = run("PAPERLOOM_DECODE_BUDGET_MB=100000");
  EXPECT_EQ(unbounded.exitCode, 1);
  const std::regex message(
      "paperloom-cli: not enough memory to decode '.*/screen[1-4]\\.gif' "
      "\\(6000 \u00D7 6000 pixels\\)\n");
  EXPECT_TRUE(std::regex_match(unbounded.output, message)) << unbounded.output;
}

TEST(DecodeBudget, ABadBudgetIsAUsageError) {
  const auto run = clitest::RunCli({"x.jpg", "-o", "out.pdf"}, "PAPERLOOM_DECODE_BUDGET_MB=lots");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output,
            "paperloom-cli: PAPERLOOM_DECODE_BUDGET_MB: 'lots' is not a positive decimal "
            "number\nTry 'paperloom-cli --help'.\n");
}

}  // namespace
