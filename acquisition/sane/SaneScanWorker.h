#pragma once
// Scans the pages of one batch on a thread of its own, so that the program stays
// responsive while the device works. A flatbed batch is one page; a document feeder's
// batch goes on until the feeder is empty (SANE_STATUS_NO_DOCS on a later page), the page
// limit is reached, a page fails, or Stop() is called. Each page becomes a TScannedPage: a
// DIB, or the SANE status that ended it. At most two finished pages wait to be taken.
//
// SANE is only called from the worker's thread while it runs, and the device is always
// cancelled there at the end of the batch (never on the caller's thread: some backends can
// hang in sane_cancel after a failed read). The last byte of a frame of known size is only
// asked for once the threads the backend started for the frame have ended (see
// TBackendThreads): the test backend can otherwise hang in the read that completes it.
//
// The caller's thread uses Start, TakeNext, Stop and Finish. The object must outlive the
// thread: Finish() reports whether the thread has ended; when it did not within the bound,
// the caller must keep the object (and the device) alive, see TSaneSource.
#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "acquisition/GlobalMemory.h"
#include "acquisition/sane/BackendThreads.h"
#include "acquisition/sane/SaneFrames.h"

struct TScannedPage {
  TGlobalBlock Dib;  // the page, or null when Status says why there is none
  SANE_Status Status = SANE_STATUS_GOOD;
  std::string Problem;  // a page that SANE delivered but that makes no bitmap
};

class TSaneScanWorker {
 public:
  // maxPages: the most pages to scan, any number when negative.
  TSaneScanWorker(SANE_Handle device, bool feeder, int maxPages, double dotsPerInch);
  ~TSaneScanWorker();  // a thread still running is left to itself (see Finish)
  TSaneScanWorker(const TSaneScanWorker&) = delete;
  TSaneScanWorker& operator=(const TSaneScanWorker&) = delete;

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
  // Stops and waits at most `bound` for the thread. True when it has ended.
  bool Finish(std::chrono::milliseconds bound);

 private:
  struct TShared;
  // The thread keeps the shared state alive: a thread left behind by Finish outlives this.
  static void Run(std::shared_ptr<TShared> keep);
  static bool StopRequested(TShared& shared);
  // `feeders`: the threads the backend started with the frame.
  static SANE_Status StartFrame(TShared& shared, TBackendThreads& feeders);
  static SANE_Status ReadFrame(TShared& shared, TSaneFrame& frame, TBackendThreads& feeders);
  static TScannedPage ScanPage(TShared& shared, TBackendThreads& feeders);
  static TScannedPage GuardedScanPage(TShared& shared, TBackendThreads& feeders);
  static void Publish(TShared& shared, TScannedPage page, bool announce);
  static void Announce(TShared& shared);
  static bool RoomForNextPage(TShared& shared);
  void WaitOnce(std::chrono::milliseconds step);

  std::shared_ptr<TShared> shared_;
  std::thread thread_;
};

struct TSaneScanWorker::TShared {
  SANE_Handle Device;
  bool Feeder;
  int MaxPages;
  double DotsPerInch;
  mutable std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<TScannedPage> Ready;
  int Announced = 0;  // pages that are ready, or will be: started, or failed
  int Taken = 0;
  bool StopRequested = false;
  bool Ended = false;
};

template <typename TWaitStep>
bool TSaneScanWorker::MorePages(TWaitStep waitStep) {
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
TScannedPage TSaneScanWorker::TakeNext(TWaitStep waitStep) {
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
      if (shared_->Ended) return TScannedPage{nullptr, SANE_STATUS_EOF, {}};
    }
    WaitOnce(std::chrono::milliseconds(20));
    waitStep();
  }
}
