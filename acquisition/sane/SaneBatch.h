#pragma once
// Scans the pages of one batch on a thread of its own, so that the program stays
// responsive while the device works. A flatbed batch is one page; a document feeder's
// batch goes on until the feeder is empty (SANE_STATUS_NO_DOCS on a later page), the page
// limit is reached, a page fails, or Stop() is called. Each page becomes a TScannedPage: a
// DIB, or the SANE status that ended it. At most two finished pages wait to be taken.
//
// The device lives in the worker process; the batch's thread is the only one that talks to
// the worker while the batch runs, and it always cancels the device there at the end of
// the batch. A worker that stops answering is killed by its client (see SaneWorkerClient.h)
// and ends the batch with a page that says so.
//
// The caller's thread uses Start, TakeNext, Stop and Finish. Finish never leaves the
// thread running: when it does not end within the bound the worker is killed, which ends
// every wait of the thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "acquisition/GlobalMemory.h"
#include "acquisition/sane/SaneFrames.h"
#include "acquisition/sane/SaneWorkerClient.h"

struct TScannedPage {
  TGlobalBlock Dib;  // the page, or null when Status says why there is none
  SANE_Status Status = SANE_STATUS_GOOD;
  std::string Problem;      // a page that SANE delivered but that makes no bitmap
  bool WorkerLost = false;  // the worker stopped answering or ended during the page
};

class TSaneBatch {
 public:
  // maxPages: the most pages to scan, any number when negative. The worker must outlive
  // the batch.
  TSaneBatch(TSaneWorkerClient& worker, bool feeder, int maxPages, double dotsPerInch);
  ~TSaneBatch();  // Finish()
  TSaneBatch(const TSaneBatch&) = delete;
  TSaneBatch& operator=(const TSaneBatch&) = delete;

  void Start();

  // Whether another page is coming: blocks until a page is ready or being scanned, or
  // the batch has ended. `waitStep` runs between short waits (the caller keeps its
  // windows painted there).
  template <typename TWaitStep>
  bool MorePages(TWaitStep waitStep);
  // Takes the next page, waiting for it (see MorePages); a page with Status
  // SANE_STATUS_EOF when the batch has no more pages.
  template <typename TWaitStep>
  TScannedPage TakeNext(TWaitStep waitStep);
  // Non-blocking: a page (or the failure of one) waits to be taken.
  bool PageReady() const;
  // Non-blocking: the thread has ended and no page waits to be taken.
  bool BatchOver() const;
  bool Ended() const;

  // Asks the thread to stop after the current read; pages not yet taken are dropped.
  void Stop();
  // Stops and waits at most `bound` for the thread, then kills the worker if the thread
  // has not ended, and joins it. True when it ended without that.
  bool Finish(std::chrono::milliseconds bound);

 private:
  struct TShared;
  static void Run(std::shared_ptr<TShared> keep);
  static bool StopRequested(TShared& shared);
  static TScannedPage Failed(TShared& shared, std::optional<SANE_Status> status);
  static std::optional<SANE_Status> ReadFrame(TShared& shared, TSaneFrame& frame);
  static TScannedPage ScanPage(TShared& shared, SANE_Parameters first);
  static TScannedPage GuardedScanPage(TShared& shared, SANE_Parameters first);
  static void Publish(TShared& shared, TScannedPage page, bool announce);
  static void Announce(TShared& shared);
  static bool RoomForNextPage(TShared& shared);
  void WaitOnce(std::chrono::milliseconds step);

  std::shared_ptr<TShared> shared_;
  std::thread thread_;
};

struct TSaneBatch::TShared {
  explicit TShared(TSaneWorkerClient& worker) : Worker(worker) {}
  TSaneWorkerClient& Worker;
  bool Feeder = false;
  int MaxPages = -1;
  double DotsPerInch = 0;
  mutable std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<TScannedPage> Ready;
  int Announced = 0;  // pages that are ready, or will be: started, or failed
  int Taken = 0;
  bool StopRequested = false;
  bool Ended = false;
};

template <typename TWaitStep>
bool TSaneBatch::MorePages(TWaitStep waitStep) {
  for (;;) {
    {
      std::lock_guard lock(shared_->Mutex);
      if (!shared_->Ready.empty()) return true;
      if (shared_->Ended) return false;
      if (shared_->Taken < shared_->Announced) return true;
    }
    WaitOnce(std::chrono::milliseconds(20));
    waitStep();
  }
}

template <typename TWaitStep>
TScannedPage TSaneBatch::TakeNext(TWaitStep waitStep) {
  for (;;) {
    {
      std::lock_guard lock(shared_->Mutex);
      if (!shared_->Ready.empty()) {
        TScannedPage page = std::move(shared_->Ready.front());
        shared_->Ready.pop_front();
        ++shared_->Taken;
        shared_->Changed.notify_all();
        return page;
      }
      if (shared_->Ended) return TScannedPage{nullptr, SANE_STATUS_EOF, {}, false};
    }
    WaitOnce(std::chrono::milliseconds(20));
    waitStep();
  }
}
