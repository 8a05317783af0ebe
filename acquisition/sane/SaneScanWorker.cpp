#include "acquisition/sane/SaneScanWorker.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "acquisition/sane/SaneFrames.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kPagesWaiting = 2;
constexpr size_t kMostFrames = 3;  // three-pass colour
// How long the last byte of a frame waits for the backend's threads of that frame to end.
// The test backend's reader ends within microseconds of its last write; a backend whose
// threads outlive the frame only costs this much per frame.
constexpr std::chrono::milliseconds kFeederBound(1000);

// How much to ask for next, `have` of a frame of `size` bytes (0: not known) being read.
size_t NextReadLength(size_t have, size_t size, TBackendThreads& feeders) {
  if (!feeders.Any() || have >= size) return kReadChunk;
  const size_t left = size - have;
  if (left > 1) return std::min(kReadChunk, left - 1);
  feeders.AwaitEnd(kFeederBound);
  return kReadChunk;
}

}  // namespace

TSaneScanWorker::TSaneScanWorker(SANE_Handle device, bool feeder, int maxPages, double dotsPerInch)
    : shared_(std::make_shared<TShared>()) {
  shared_->Device = device;
  shared_->Feeder = feeder;
  shared_->MaxPages = maxPages;
  shared_->DotsPerInch = dotsPerInch;
}

TSaneScanWorker::~TSaneScanWorker() {
  Stop();
  if (thread_.joinable()) {
    if (Ended()) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
}

void TSaneScanWorker::Start() {
  thread_ = std::thread(&TSaneScanWorker::Run, shared_);
}

bool TSaneScanWorker::PageReady() const {
  std::lock_guard lock(shared_->Mutex);
  return !shared_->Ready.empty();
}

bool TSaneScanWorker::BatchOver() const {
  std::lock_guard lock(shared_->Mutex);
  return shared_->Ended && shared_->Ready.empty();
}

bool TSaneScanWorker::Ended() const {
  std::lock_guard lock(shared_->Mutex);
  return shared_->Ended;
}

void TSaneScanWorker::WaitOnce(std::chrono::milliseconds step) {
  std::unique_lock lock(shared_->Mutex);
  shared_->Changed.wait_for(lock, step);
}

void TSaneScanWorker::Stop() {
  std::lock_guard lock(shared_->Mutex);
  shared_->StopRequested = true;
  shared_->Ready.clear();
  shared_->Changed.notify_all();
}

bool TSaneScanWorker::Finish(std::chrono::milliseconds bound) {
  Stop();
  if (!thread_.joinable()) return true;
  std::unique_lock lock(shared_->Mutex);
  const bool ended = shared_->Changed.wait_for(lock, bound, [&] { return shared_->Ended; });
  lock.unlock();
  if (ended) thread_.join();
  return ended;
}

bool TSaneScanWorker::StopRequested(TShared& shared) {
  std::lock_guard lock(shared.Mutex);
  return shared.StopRequested;
}

SANE_Status TSaneScanWorker::StartFrame(TShared& shared, TBackendThreads& feeders) {
  return feeders.Watch([&] { return sane_start(shared.Device); });
}

// Reads one frame to its end; GOOD when complete.
SANE_Status TSaneScanWorker::ReadFrame(TShared& shared, TSaneFrame& frame,
                                       TBackendThreads& feeders) {
  const SANE_Parameters& p = frame.Parameters;
  const size_t size = p.lines > 0 && p.bytes_per_line > 0
                          ? static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line)
                          : 0;
  frame.Data.reserve(size);
  std::vector<SANE_Byte> chunk(kReadChunk);
  for (;;) {
    if (StopRequested(shared)) return SANE_STATUS_CANCELLED;
    const size_t wanted = NextReadLength(frame.Data.size(), size, feeders);
    SANE_Int length = 0;
    const SANE_Status status =
        sane_read(shared.Device, chunk.data(), static_cast<SANE_Int>(wanted), &length);
    if (status == SANE_STATUS_EOF) return SANE_STATUS_GOOD;
    if (status != SANE_STATUS_GOOD) return status;
    frame.Data.insert(frame.Data.end(), chunk.begin(), chunk.begin() + length);
  }
}

// Reads the frames of a page whose first frame has been started: one frame, or one per
// colour for a three-pass device, each but the first started anew.
TScannedPage TSaneScanWorker::ScanPage(TShared& shared, TBackendThreads& feeders) {
  std::vector<TSaneFrame> frames;
  for (;;) {
    TSaneFrame frame;
    SANE_Status status = sane_get_parameters(shared.Device, &frame.Parameters);
    if (status == SANE_STATUS_GOOD) status = ReadFrame(shared, frame, feeders);
    if (status != SANE_STATUS_GOOD) return TScannedPage{nullptr, status, {}};
    const bool last = frame.Parameters.last_frame != SANE_FALSE;
    frames.push_back(std::move(frame));
    if (last) break;
    if (frames.size() == kMostFrames)
      return TScannedPage{nullptr, SANE_STATUS_IO_ERROR, "too many frames"};
    status = StartFrame(shared, feeders);
    if (status != SANE_STATUS_GOOD) return TScannedPage{nullptr, status, {}};
  }
  TScannedPage page;
  page.Dib = SaneFramesToDib(frames, shared.DotsPerInch, page.Problem);
  if (page.Dib == nullptr) page.Status = SANE_STATUS_IO_ERROR;
  return page;
}

TScannedPage TSaneScanWorker::GuardedScanPage(TShared& shared, TBackendThreads& feeders) {
  try {
    return ScanPage(shared, feeders);
  } catch (const std::bad_alloc&) {
    return TScannedPage{nullptr, SANE_STATUS_NO_MEM, "out of memory"};
  }
}

void TSaneScanWorker::Publish(TShared& shared, TScannedPage page, bool announce) {
  std::lock_guard lock(shared.Mutex);
  if (announce) ++shared.Announced;
  if (!shared.StopRequested) shared.Ready.push_back(std::move(page));
  shared.Changed.notify_all();
}

void TSaneScanWorker::Announce(TShared& shared) {
  std::lock_guard lock(shared.Mutex);
  ++shared.Announced;
  shared.Changed.notify_all();
}

// True when the next page may be started: few enough pages wait, and no stop came.
bool TSaneScanWorker::RoomForNextPage(TShared& shared) {
  std::unique_lock lock(shared.Mutex);
  shared.Changed.wait(lock,
                      [&] { return shared.StopRequested || shared.Ready.size() < kPagesWaiting; });
  return !shared.StopRequested;
}

void TSaneScanWorker::Run(std::shared_ptr<TShared> keep) {
  TShared& shared = *keep;
  TBackendThreads feeders;
  for (int page = 0; shared.MaxPages < 0 || page < shared.MaxPages; ++page) {
    if (!RoomForNextPage(shared)) break;
    const SANE_Status status = StartFrame(shared, feeders);
    // An empty feeder after the first sheet is the normal end of a batch.
    if (status == SANE_STATUS_NO_DOCS && page > 0) break;
    if (status != SANE_STATUS_GOOD) {
      Publish(shared, TScannedPage{nullptr, status, {}}, true);
      break;
    }
    Announce(shared);
    TScannedPage scanned = GuardedScanPage(shared, feeders);
    const bool failed = scanned.Dib == nullptr;
    Publish(shared, std::move(scanned), false);
    if (failed || !shared.Feeder) break;
  }
  sane_cancel(shared.Device);
  std::lock_guard lock(shared.Mutex);
  shared.Ended = true;
  shared.Changed.notify_all();
}
