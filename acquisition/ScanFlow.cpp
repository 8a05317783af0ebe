#include "acquisition/ScanFlow.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "acquisition/ScanFailureText.h"
#include "imaging/JpegCodec.h"
#include "imaging/TempJpeg.h"

// What the error handler knows of the scan or source choice whose steps are running.
struct TScanFlow::TRun {
  TSourceStep SourceStep = TSourceStep::Find;  // what a state-3 report is about
  bool Ended = false;     // cancelled by the user, given up, or the program is closing
  bool Retrying = false;  // a retried step is running: its reports are only noted
  bool RetryReported = false;
  int32_t RetryError = 0;
  std::optional<std::string> RetriedName;  // the source a retried selection picked
  const std::vector<TBitmap>* Images = nullptr;  // what the acquisition brought, while it runs
};

// Makes a run the one the handler sees, and the one before it again afterwards.
class TScanFlow::TRunScope {
 public:
  TRunScope(TRun*& current, TRun& run) : current_(current), previous_(current) { current = &run; }
  ~TRunScope() { current_ = previous_; }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TRun*& current_;
  TRun* previous_;
};

void SetProgramIdentity(TAcquireImage& component) {
  component.SetAppInfo("Paperloom");
  component.SetAppManufacturer("Quorvane");
  component.SetAppProductFamily("Paperloom");
  component.SetAppProductName("Paperloom");
}

TScanFlow::TScanFlow(TScanFlowHost& host, std::mutex& poolLock, TScanIntervals intervals,
                     QObject* parent)
    : QObject(parent), host_(host), poolLock_(poolLock), intervals_(intervals) {
  SetProgramIdentity(acquireImage1_);
  acquireImage1_.SetOnTwainError([this](TAcquireImage& sender, int32_t state, int32_t error) {
    AcquireImage1TwainError(sender, state, error);
  });
  timer1_.setObjectName("Timer1");
  timer1_.setSingleShot(true);
  timer1_.setInterval(intervals_.SeriesMs);
  connect(&timer1_, &QTimer::timeout, this, &TScanFlow::NextScanOfSeries);
}

TScanFlow::~TScanFlow() = default;

void TScanFlow::StartScanSeries() {
  int count = 0;
  if (!host_.AskScanCount(count)) return;
  scansRemaining_ = count;
  ScanOnce();
}

void TScanFlow::NextScanOfSeries() {
  timer1_.stop();
  // A series of n <= 1 has ended with its first scan; stopping at 0 keeps the count defined.
  if (scansRemaining_ > 0) --scansRemaining_;
  if (scansRemaining_ <= 0) return;
  try {
    ScanOnce();
  } catch (const std::exception& error) {
    host_.ShowError(error.what());
  }
}

int TScanFlow::AppendPoolEntry() {
  const std::lock_guard<std::mutex> lock(poolLock_);
  return host_.AppendEmptyPoolEntry();
}

void TScanFlow::ScanOnce() {
  const int entry = AppendPoolEntry();
  if (!acquireImage1_.LoadSourceManager()) {
    host_.ShowMessage(kLoadFailedMessage);
    return;
  }
  std::vector<TBitmap> bitmaps;
  uint16_t result = TWRC_FAILURE;
  const std::exception_ptr error =
      RunConnected([&](TRun& run) { result = ScanSteps(run, bitmaps); });
  timer1_.stop();
  if (error) std::rethrow_exception(error);
  if (bitmaps.empty()) return;  // the entry stays in the pool without a picture
  // Sheets taken before a failure (a jam, a cancel) are kept like a complete batch, but the
  // device needs the user now: the series ends.
  StoreScans(entry, bitmaps);
  if (result == TWRC_SUCCESS) timer1_.start();
}

void TScanFlow::ChooseScanSource() {
  if (!acquireImage1_.LoadSourceManager()) return;
  const std::exception_ptr error = RunConnected([this](TRun& run) { ChooseSteps(run); });
  if (error) std::rethrow_exception(error);
}

// Runs the steps between opening and closing the source manager. Whatever happens in them,
// errors included, the manager is closed and released; the error is handed back.
std::exception_ptr TScanFlow::RunConnected(const std::function<void(TRun&)>& steps) {
  std::exception_ptr error;
  TRun run;
  {
    const TRunScope scope(run_, run);
    try {
      steps(run);
    } catch (...) {
      error = std::current_exception();
    }
  }
  acquireImage1_.CloseSourceManager();
  acquireImage1_.UnloadSourceManager();
  return error;
}

// The results of the steps before the acquisition are not examined: failures go to the
// error handler, which retries them or ends the run. The result is the acquisition's.
uint16_t TScanFlow::ScanSteps(TRun& run, std::vector<TBitmap>& bitmaps) {
  acquireImage1_.OpenSourceManager(parentWindow_);
  if (run.Ended) return TWRC_FAILURE;
  acquireImage1_.SetSHOWhideUI(host_.ShowScanInterface());
  if (host_.SourceName() == kNoSourceChosen) {
    SelectIntoSourceName(run);
    if (run.Ended) return TWRC_FAILURE;
  }
  FindNamedSource(run);
  if (run.Ended) return TWRC_FAILURE;
  acquireImage1_.OpenSource();
  // Left empty when the scan brought no image; after a failure it holds what came before.
  run.Images = &bitmaps;
  return acquireImage1_.AcquireBitmap(bitmaps);
}

void TScanFlow::ChooseSteps(TRun& run) {
  acquireImage1_.OpenSourceManager(parentWindow_);
  if (run.Ended) return;
  acquireImage1_.SetSHOWhideUI(host_.ShowScanInterface());
  SelectIntoSourceName(run);
  if (run.Ended) return;
  FindNamedSource(run);
  if (run.Ended) return;
  // Opening it sets its transfer count; the guard closes it again.
  acquireImage1_.OpenSource();
}

// The source manager's selection dialog; the name it gave (or, after a failure, the one a
// retry gave) becomes SourceName, empty when nothing was picked.
void TScanFlow::SelectIntoSourceName(TRun& run) {
  run.SourceStep = TSourceStep::Select;
  run.RetriedName.reset();
  std::string name = PickSource();
  if (run.RetriedName) name = *run.RetriedName;
  host_.SetSourceName(name);
}

std::string TScanFlow::PickSource() {
  return acquireImage1_.SelectSource(host_.UseDefaultSource());
}

void TScanFlow::FindNamedSource(TRun& run) {
  run.SourceStep = TSourceStep::Find;
  acquireImage1_.FindSource(host_.SourceName());
}

void TScanFlow::AcquireImage1TwainError(TAcquireImage& sender, int32_t state, int32_t error) {
  if (run_ == nullptr || run_->Ended) return;
  TRun& run = *run_;
  if (run.Retrying) {
    run.RetryReported = true;
    run.RetryError = error;
    return;
  }
  if (state == 2) {
    Retry(run, state, error, [&] {
      return sender.OpenSourceManager(parentWindow_) == TWRC_SUCCESS ? TAttempt::Succeeded
                                                                     : TAttempt::Failed;
    });
  } else if (state == 3) {
    if (error == TWRC_CANCEL) {
      run.Ended = true;  // the user closed the selection dialog: that is an answer
      ReportFailure(run, state, error);
      return;
    }
    Retry(run, state, error, [&] { return RetrySourceStep(run); });
  } else {
    ReportFailure(run, state, error);
  }
}

void TScanFlow::ReportFailure(const TRun& run, int32_t state, int32_t error) {
  const int sheets = run.Images != nullptr ? static_cast<int>(run.Images->size()) : 0;
  host_.ScanStepFailed(state, error, DescribeScanFailure(state, error, sheets, host_.SourceName()));
}

// Waits and tries again while the attempt fails, at most kRetryAttempts times; anything but
// success ends the run. `state` and `error` are those of the failure being retried.
void TScanFlow::Retry(TRun& run, int32_t state, int32_t error,
                      const std::function<TAttempt()>& attempt) {
  run.Retrying = true;
  run.RetryError = error;
  TAttempt outcome = TAttempt::Failed;
  for (int i = 0; i < kRetryAttempts && outcome == TAttempt::Failed; ++i) {
    WaitResponsive(intervals_.RetryMs);
    if (host_.ProgramClosing()) break;
    run.RetryReported = false;
    outcome = attempt();
  }
  run.Retrying = false;
  if (outcome == TAttempt::Succeeded) return;
  run.Ended = true;
  ReportFailure(run, state, run.RetryError);
}

TScanFlow::TAttempt TScanFlow::RetrySourceStep(TRun& run) {
  if (run.SourceStep == TSourceStep::Select) {
    std::string name = PickSource();
    if (!run.RetryReported) {
      run.RetriedName = std::move(name);
      return TAttempt::Succeeded;
    }
  } else if (acquireImage1_.FindSource(host_.SourceName()) == TWRC_SUCCESS) {
    return TAttempt::Succeeded;
  }
  return run.RetryError == TWRC_CANCEL ? TAttempt::Cancelled : TAttempt::Failed;
}

namespace {

// The sheets of a batch encoded on worker threads, all at once, each bitmap dropped as soon as
// it is encoded (a feeder's batch can be large); taken in order, a failed encode rethrown.
std::vector<std::future<TJPEGImage>> EncodeSheets(std::vector<TBitmap>& bitmaps, int quality) {
  std::vector<std::future<TJPEGImage>> encodes;
  encodes.reserve(bitmaps.size());
  for (TBitmap& bitmap : bitmaps) {
    auto sheet = std::make_shared<TBitmap>(std::move(bitmap));
    auto task = std::make_shared<std::packaged_task<TJPEGImage()>>([sheet, quality] {
      const TBitmap owned = std::move(*sheet);
      return EncodeJpeg(owned, quality);
    });
    encodes.push_back(task->get_future());
    QThreadPool::globalInstance()->start([task] { (*task)(); });
  }
  return encodes;
}

}  // namespace

// The first image goes into the scan's own entry, every further one into a new entry, each
// through "temp.jpg" as it is its turn.
void TScanFlow::StoreScans(int firstEntry, std::vector<TBitmap>& bitmaps) {
  if (bitmaps.empty()) return;
  const std::string tempJpeg = host_.ProgramFolder() + "temp.jpg";
  std::vector<std::future<TJPEGImage>> encodes =
      EncodeSheets(bitmaps, JpegQualityOf(host_.CompressionText()));
  for (size_t i = 0; i < encodes.size(); ++i) {
    const int entry = i == 0 ? firstEntry : AppendPoolEntry();
    WriteJpegFile(encodes[i].get(), tempJpeg);
    host_.LoadPoolEntry(entry);
    if (!host_.ProMode()) host_.PlaceOnNewPage(entry);
  }
}

void TScanFlow::WaitResponsive(int ms) {
  // A negative time would make a deadline that never comes.
  const QDeadlineTimer deadline(std::max(ms, 0), Qt::PreciseTimer);
  // Wakes the wait when nothing else happens before the deadline.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  QEventLoop loop;
  while (!host_.ProgramClosing()) {
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0) break;
    wake.start(static_cast<int>(remaining));
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}
