// The bridge's end of a worker against workers that break the protocol: every fault is a
// lost worker (killed, reaped, later calls answer nothing), never a crash or a hang. And
// against the real worker over the test device: reads ahead never change the frame's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "SaneTestDevice.h"
#include "acquisition/sane/SaneWorkerClient.h"

namespace sanetest {
namespace {

// Runs the client against a fake worker whose fault each test chooses, with a limit of 300 ms so
// that a silent worker is given up quickly. It needs no SANE configuration and so does not derive
// from SaneTestDevice.
class SaneWorkerClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The macro is the path of the fake program; the environment variable of the same name, set in
    // the tests, chooses how it misbehaves.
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
    // The text has to name the program, so that the user can tell which worker failed.
    EXPECT_NE(problem.find(PAPERLOOM_FAKE_WORKER), std::string::npos) << problem;
    EXPECT_EQ(WorkerProcesses(), 0);
  }
  // Here there is no program to run at all, which gives a different message from a worker that
  // starts and then fails.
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
    // In these modes the launch itself works; the fault comes with the answer to the first read.
    std::unique_ptr<TSaneWorkerClient> client = TSaneWorkerClient::Launch(problem);
    ASSERT_NE(client, nullptr) << problem;
    EXPECT_FALSE(client->Lost());
    std::vector<uint8_t> frame;
    // No value means that the worker gave no usable answer, as distinct from any SANE status. The
    // frame must stay empty, so no bytes of a faulty answer get through.
    EXPECT_EQ(client->Read(frame, 1), std::nullopt);
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(client->Lost());
    // A lost worker stays lost: a later call gives no value either.
    EXPECT_EQ(client->Open("test:0"), std::nullopt);
    client.reset();
    EXPECT_EQ(WorkerProcesses(), 0);
  }
}

// The same client with the real worker and the test backend, opened on one device that each test
// may scan several times.
class SaneWorkerReads : public SaneTestDevice {
 protected:
  void SetUp() override {
    SaneTestDevice::SetUp();
    setenv("PAPERLOOM_SANE_WORKER", PAPERLOOM_SANE_WORKER, 1);
    // 250 dpi colour over 200 x 200 mm: a frame of two chunks and more, so reads ahead
    // cross both slots.
    UseTestConfig(
        "mode Color\ntest-picture \"Color pattern\"\nresolution 250\nbr_x 200\nbr_y 200\n");
    std::string problem;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use worker_
    // without checking it.
    worker_ = TSaneWorkerClient::Launch(problem);
    ASSERT_NE(worker_, nullptr) << problem;
    ASSERT_EQ(worker_->Open("test:0"), SANE_STATUS_GOOD);
  }
  void TearDown() override {
    // Ends the worker while the fixture's environment is still in place; as a member it would
    // otherwise live until the fixture is destroyed.
    worker_.reset();
    unsetenv("PAPERLOOM_SANE_WORKER");
    SaneTestDevice::TearDown();
  }

  // Reads a started frame to its end asking for the sizes given in turn (the last one
  // repeats); the bytes, empty on a failure.
  std::vector<uint8_t> ReadFrame(const std::vector<size_t>& sizes) {
    std::vector<uint8_t> frame;
    // Read adds to the frame, so the same vector is passed each time. With sizes {1, kAll} the
    // first read asks for one byte and the later ones for everything; sizes must not be empty.
    for (size_t i = 0;; ++i) {
      const std::optional<SANE_Status> status =
          worker_->Read(frame, sizes[std::min(i, sizes.size() - 1)]);
      if (status == SANE_STATUS_EOF) return frame;
      if (status != SANE_STATUS_GOOD) {
        // A lost worker has no status and is shown as -1.
        ADD_FAILURE() << "read " << i << " ended with " << (status ? *status : -1);
        return {};
      }
    }
  }

  std::vector<uint8_t> StartAndRead(const std::vector<size_t>& sizes) {
    SANE_Parameters parameters{};
    if (worker_->Start(parameters) != SANE_STATUS_GOOD) {
      ADD_FAILURE() << "the frame did not start";
      return {};
    }
    std::vector<uint8_t> frame = ReadFrame(sizes);
    // Holds because the device announces its height here; a frame of unknown height would have -1
    // lines.
    EXPECT_EQ(frame.size(), static_cast<size_t>(parameters.lines) *
                                static_cast<size_t>(parameters.bytes_per_line));
    // Ends the scan even after the whole frame was read, so that the next Start begins afresh on
    // the open device.
    EXPECT_EQ(worker_->Cancel(), SANE_STATUS_GOOD);
    return frame;
  }

  std::unique_ptr<TSaneWorkerClient> worker_;
};

// More than a frame can hold: a read may answer with less, and ReadFrame goes on until the end is
// reported.
constexpr size_t kAll = std::numeric_limits<size_t>::max();

TEST_F(SaneWorkerReads, AnySizesOfReadGiveTheSameFrame) {
  const std::vector<uint8_t> reference = StartAndRead({kAll});
  // At 250 dpi, 200 mm are about 1968 pixels, so the frame has some 11.6 million bytes. With a
  // smaller one the sizes below would not carry reads across several chunks.
  ASSERT_GT(reference.size(), size_t{2} * kFrameChunk);
  const struct {
    const char* Name;
    std::vector<size_t> Sizes;
  } cases[] = {
      {"a byte, then all", {1, kAll}},
      {"small pieces that leave bytes of each chunk held", {1000, 333333, kFrameChunk - 1}},
      {"exactly a chunk", {kFrameChunk}},
      {"more than a chunk", {kFrameChunk + 7}},
      {"a chunk and a byte, then a byte", {kFrameChunk + 1, 1, kAll}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print parts of both vectors on a failure.
    EXPECT_TRUE(StartAndRead(c.Sizes) == reference);
  }
}

TEST_F(SaneWorkerReads, CancellingWithAReadAheadLeavesTheWorkerReady) {
  const std::vector<uint8_t> reference = StartAndRead({kAll});
  // One byte leaves the rest of the first chunk unread at the cancel; a full chunk stops just at
  // the boundary.
  for (size_t first : {size_t{1}, size_t{kFrameChunk}}) {
    SCOPED_TRACE(first);
    SANE_Parameters parameters{};
    ASSERT_EQ(worker_->Start(parameters), SANE_STATUS_GOOD);
    std::vector<uint8_t> part;
    ASSERT_EQ(worker_->Read(part, first), SANE_STATUS_GOOD);
    EXPECT_EQ(worker_->Cancel(), SANE_STATUS_GOOD);
    EXPECT_FALSE(worker_->Lost());
    // Bytes left over from the cancelled frame would come first here and shift the new one, so
    // equality shows that they were dropped.
    EXPECT_TRUE(StartAndRead({kAll}) == reference);
  }
}

}  // namespace
}  // namespace sanetest
