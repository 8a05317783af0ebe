#include "acquisition/sane/SaneBatch.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "acquisition/sane/SaneFrames.h"

namespace {

constexpr size_t kPagesWaiting = 2;
constexpr size_t kMostFrames = 3;  // three-pass colour
// No frame grows past this.
constexpr size_t kMostFrameBytes = size_t{4} << 30;
// What a frame reserves before its first bytes, however large it claims to be.
constexpr size_t kMostReserved = size_t{256} << 20;

// The bytes a frame of these parameters holds; 0 when not known beforehand.
size_t FrameSize(const SANE_Parameters& p) {
  if (p.lines <= 0 || p.bytes_per_line <= 0) return 0;
  return static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line);
}

}  // namespace

TSaneBatch::TSaneBatch(TSaneWorkerClient& worker, bool feeder, int maxPages, double dotsPerInch)
    : shared_(std::make_shared<TShared>(worker)) {
  shared_->Feeder = feeder;
  shared_->MaxPages = maxPages;
  shared_->DotsPerInch = dotsPerInch;
}

TSaneBatch::~TSaneBatch() {
  Finish(TSaneWorkerClient::Bounds().Cancel);
}

void TSaneBatch::Start() {
  thread_ = std::thread(&TSaneBatch::Run, shared_);
}

bool TSaneBatch::PageReady() const {
  std::lock_guard lock(shared_->Mutex);
  return !shared_->Ready.empty();
}

bool TSaneBatch::BatchOver() const {
  std::lock_guard lock(shared_->Mutex);
  return shared_->Ended && shared_->Ready.empty();
}

bool TSaneBatch::Ended() const {
  std::lock_guard lock(shared_->Mutex);
  return shared_->Ended;
}

void TSaneBatch::WaitOnce(std::chrono::milliseconds step) {
  std::unique_lock lock(shared_->Mutex);
  shared_->Changed.wait_for(lock, step);
}

void TSaneBatch::Stop() {
  std::lock_guard lock(shared_->Mutex);
  shared_->StopRequested = true;
  shared_->Ready.clear();
  shared_->Changed.notify_all();
}

bool TSaneBatch::Finish(std::chrono::milliseconds bound) {
  Stop();
  if (!thread_.joinable()) return true;
  std::unique_lock lock(shared_->Mutex);
  const bool ended = shared_->Changed.wait_for(lock, bound, [&] { return shared_->Ended; });
  lock.unlock();
  if (!ended) shared_->Worker.Kill();
  thread_.join();
  return ended;
}

bool TSaneBatch::StopRequested(TShared& shared) {
  std::lock_guard lock(shared.Mutex);
  return shared.StopRequested;
}

// A page that ended with `status`, or with the worker lost when there is none.
TScannedPage TSaneBatch::Failed(TShared& shared, std::optional<SANE_Status> status) {
  const bool lost = !status || shared.Worker.Lost();
  return TScannedPage{nullptr, status.value_or(SANE_STATUS_IO_ERROR), {}, lost};
}

// Reads one frame to its end; GOOD when complete.
std::optional<SANE_Status> TSaneBatch::ReadFrame(TShared& shared, TSaneFrame& frame) {
  const size_t size = FrameSize(frame.Parameters);
  frame.Data.reserve(std::min(size, kMostReserved));
  for (;;) {
    if (StopRequested(shared)) return SANE_STATUS_CANCELLED;
    // A device may send more than it announced (the rows past `lines` are dropped later),
    // but no frame grows without a bound.
    if (frame.Data.size() >= kMostFrameBytes) return SANE_STATUS_NO_MEM;
    const std::optional<SANE_Status> status =
        shared.Worker.Read(frame.Data, kMostFrameBytes - frame.Data.size());
    if (status == SANE_STATUS_EOF) return SANE_STATUS_GOOD;
    if (status != SANE_STATUS_GOOD) return status;
  }
}

// Reads the frames of a page whose first frame has been started: one frame, or one per
// colour for a three-pass device, each but the first started anew.
TScannedPage TSaneBatch::ScanPage(TShared& shared, SANE_Parameters first) {
  std::vector<TSaneFrame> frames;
  SANE_Parameters parameters = first;
  for (;;) {
    TSaneFrame frame;
    frame.Parameters = parameters;
    const std::optional<SANE_Status> status = ReadFrame(shared, frame);
    if (status != SANE_STATUS_GOOD) return Failed(shared, status);
    const bool last = frame.Parameters.last_frame != SANE_FALSE;
    frames.push_back(std::move(frame));
    if (last) break;
    if (frames.size() == kMostFrames) {
      return TScannedPage{nullptr, SANE_STATUS_IO_ERROR, "too many frames", false};
    }
    const std::optional<SANE_Status> started = shared.Worker.Start(parameters);
    if (started != SANE_STATUS_GOOD) return Failed(shared, started);
  }
  TScannedPage page;
  page.Dib = SaneFramesToDib(frames, shared.DotsPerInch, page.Problem);
  if (page.Dib == nullptr) page.Status = SANE_STATUS_IO_ERROR;
  return page;
}

TScannedPage TSaneBatch::GuardedScanPage(TShared& shared, SANE_Parameters first) {
  try {
    return ScanPage(shared, first);
  } catch (const std::bad_alloc&) {
    return TScannedPage{nullptr, SANE_STATUS_NO_MEM, "out of memory", false};
  }
}

void TSaneBatch::Publish(TShared& shared, TScannedPage page, bool announce) {
  std::lock_guard lock(shared.Mutex);
  if (announce) ++shared.Announced;
  if (!shared.StopRequested) shared.Ready.push_back(std::move(page));
  shared.Changed.notify_all();
}

void TSaneBatch::Announce(TShared& shared) {
  std::lock_guard lock(shared.Mutex);
  ++shared.Announced;
  shared.Changed.notify_all();
}

// True when the next page may be started: few enough pages wait, and no stop came.
bool TSaneBatch::RoomForNextPage(TShared& shared) {
  std::unique_lock lock(shared.Mutex);
  shared.Changed.wait(lock,
                      [&] { return shared.StopRequested || shared.Ready.size() < kPagesWaiting; });
  return !shared.StopRequested;
}

void TSaneBatch::Run(std::shared_ptr<TShared> keep) {
  TShared& shared = *keep;
  for (int page = 0; shared.MaxPages < 0 || page < shared.MaxPages; ++page) {
    if (!RoomForNextPage(shared)) break;
    SANE_Parameters parameters{};
    const std::optional<SANE_Status> status = shared.Worker.Start(parameters);
    // An empty feeder after the first sheet is the normal end of a batch.
    if (status == SANE_STATUS_NO_DOCS && page > 0) break;
    if (status != SANE_STATUS_GOOD) {
      Publish(shared, Failed(shared, status), true);
      break;
    }
    Announce(shared);
    TScannedPage scanned = GuardedScanPage(shared, parameters);
    const bool failed = scanned.Dib == nullptr;
    Publish(shared, std::move(scanned), false);
    if (failed || !shared.Feeder) break;
  }
  shared.Worker.Cancel();
  std::lock_guard lock(shared.Mutex);
  shared.Ended = true;
  shared.Changed.notify_all();
}
