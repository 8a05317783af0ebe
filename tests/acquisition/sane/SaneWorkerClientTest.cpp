// The bridge's end of a worker against workers that break the protocol: every fault is a
// lost worker (killed, reaped, later calls answer nothing), never a crash or a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SaneTestDevice.h"
#include "acquisition/sane/SaneWorkerClient.h"

namespace sanetest {
namespace {

class SaneWorkerClient : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PAPERLOOM_SANE_WORKER", PAPERLOOM_FAKE_WORKER, 1);
    setenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS", "300", 1);
  }
  void TearDown() override {
    unsetenv("PAPERLOOM_SANE_WORKER");
    unsetenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS");
    unsetenv("PAPERLOOM_FAKE_WORKER");
  }
};

TEST_F(SaneWorkerClient, AWorkerThatCannotStartIsNoWorker) {
  for (const char* mode : {"exit", "version"}) {
    SCOPED_TRACE(mode);
    setenv("PAPERLOOM_FAKE_WORKER", mode, 1);
    std::string problem;
    EXPECT_EQ(TSaneWorkerClient::Launch(problem), nullptr);
    EXPECT_NE(problem.find(PAPERLOOM_FAKE_WORKER), std::string::npos) << problem;
    EXPECT_EQ(WorkerProcesses(), 0);
  }
  setenv("PAPERLOOM_SANE_WORKER", "/nonexistent/paperloom-sane-worker", 1);
  std::string problem;
  EXPECT_EQ(TSaneWorkerClient::Launch(problem), nullptr);
  EXPECT_NE(problem.find("cannot start"), std::string::npos) << problem;
}

TEST_F(SaneWorkerClient, AFaultyAnswerLosesTheWorker) {
  for (const char* mode :
       {"garbage", "oversized", "wrong-reply", "too-much", "past-the-block", "silent", "abort"}) {
    SCOPED_TRACE(mode);
    setenv("PAPERLOOM_FAKE_WORKER", mode, 1);
    std::string problem;
    std::unique_ptr<TSaneWorkerClient> client = TSaneWorkerClient::Launch(problem);
    ASSERT_NE(client, nullptr) << problem;
    EXPECT_FALSE(client->Lost());
    std::vector<uint8_t> frame;
    EXPECT_EQ(client->Read(frame, 1), std::nullopt);
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(client->Lost());
    EXPECT_EQ(client->Open("test:0"), std::nullopt);
    client.reset();
    EXPECT_EQ(WorkerProcesses(), 0);
  }
}

}  // namespace
}  // namespace sanetest
