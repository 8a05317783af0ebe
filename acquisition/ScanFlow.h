#pragma once
// The scan flow of the main window: a series of scans whose length the user enters, each
// scanned image turned into a pool entry and (outside Pro-Mode) a page of its own, the
// choice of the scanner source, and the retries of failed TWAIN steps.
//
// A series: StartScanSeries -> ScanOnce -> (Timer1) -> NextScanOfSeries -> ScanOnce ...
// until the entered number of scans has run or a scan ends with a failure (also one that
// brought some sheets before it). Timer1 is a one-shot timer that is on only between a
// successful scan and its next tick.
//
// Retries. AcquireImage1TwainError runs inside the failing step (the component reports
// synchronously). For a failure to open the source manager (state 2) or to select or find
// the source (state 3) it waits RetryMs with the program responsive and tries that step
// again, in a loop: a retried step that fails reports again, and that inner report is only
// noted, so the handler never nests. It gives up after kRetryAttempts retries, and at once
// when the program is closing; a user's cancel of the selection dialog is an answer, not a
// failure. Giving up and cancelling end the scan or source choice that is running: its
// remaining steps are skipped and the source manager is closed and released.
//
// Everything runs on the user-interface thread. While a source is enabled and during the
// waits the event loop runs, so other commands, another scan included, may run in between;
// each scan keeps its own pool entry and its own retry state.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/AcquireImage.h"
#include "acquisition/TwainTypes.h"
#include "imaging/Picture.h"

// What the flow needs from the program around it: the project, the options, the remembered
// source and the dialogs. Calls come on the user-interface thread.
class TScanFlowHost {
 public:
  virtual ~TScanFlowHost() = default;

  // The scan-count prompt, initial value "1". False when cancelled; otherwise `count` is the
  // entered number. Throws EConvertError when the text is not a decimal integer.
  virtual bool AskScanCount(int& count) = 0;
  virtual void ShowMessage(const std::string& text) = 0;  // a plain message box
  virtual void ShowError(const std::string& text) = 0;    // the application's error display

  // Appends a pool entry without a picture; returns its index.
  virtual int AppendEmptyPoolEntry() = 0;
  // Loads ProgramFolder() + "temp.jpg" into the picture of the entry. Throws Exception when
  // the file cannot be read.
  virtual void LoadPoolEntry(int entry) = 0;
  // Creates a page and places the entry's picture on it. Throws Exception as the project does.
  virtual void PlaceOnNewPage(int entry) = 0;

  virtual bool ProMode() const = 0;
  // The product name of the source to scan from; kNoSourceChosen until one was chosen.
  virtual std::string SourceName() const = 0;
  virtual void SetSourceName(const std::string& name) = 0;
  // The folder of "temp.jpg", ending with "/", as the file system spells it.
  virtual std::string ProgramFolder() const = 0;
  virtual std::string CompressionText() const = 0;  // the options' JPEG quality text
  virtual bool ShowScanInterface() const = 0;       // the option "Show scan-interface"
  virtual bool ProgramClosing() const = 0;

  // While SourceName() is kNoSourceChosen: true takes the source manager's default source
  // (MSG_GETDEFAULT), for a program that shows no dialogs; false lets the user pick it in
  // the manager's selection dialog (MSG_USERSELECT), as the desktop does.
  virtual bool UseDefaultSource() const { return false; }
  // A failed TWAIN step ended the scan or source choice that was running: `state` and
  // `error` as OnTwainError gives them; after retries, those of the last failed attempt.
  // `description` says it in words (ScanFailureText.h), with the sheets the failing
  // acquisition brought before it. Also called for a cancelled selection. May be called
  // more than once for one scan (a source that did not open then fails to enable). Nothing
  // by default: the desktop lets the user see what the device did.
  virtual void ScanStepFailed([[maybe_unused]] int32_t state, [[maybe_unused]] int32_t error,
                              [[maybe_unused]] const std::string& description) {}
};

// Gives `component` the program's identity, as the source manager sees it from the flow.
void SetProgramIdentity(TAcquireImage& component);

// The pauses of the flow. The program uses the defaults; tests shorten them.
struct TScanIntervals {
  int SeriesMs = 2000;  // Timer1: from a successful scan to the next of its series
  int RetryMs = 4000;   // before each retry of a failed TWAIN step
};

class TScanFlow : public QObject {
  Q_OBJECT

 public:
  // Retries of one failed step before the flow gives up on it (about a minute at 4 s).
  static constexpr int kRetryAttempts = 15;
  // The source name that means no source has been chosen yet.
  static constexpr const char* kNoSourceChosen = "VAZIDIVEZIVAVIV";
  static constexpr const char* kLoadFailedMessage = "Error to load TWAIN_32.DLL";

  // host and poolLock must outlive the flow. The component gets the program's identity and
  // this flow's error handler.
  TScanFlow(TScanFlowHost& host, std::mutex& poolLock, TScanIntervals intervals = {},
            QObject* parent = nullptr);
  ~TScanFlow() override;

  // Asks for the number of scans and runs the first; nothing when the prompt is cancelled.
  // Errors (a count that is not an integer, an image that cannot be stored) are thrown to
  // the caller, which shows them; the series then ends.
  void StartScanSeries();
  // One acquisition into a new pool entry; every further image of the same enable (a
  // document feeder) into a new entry after it. Images taken before a failed transfer are
  // kept the same way (the failure is reported through OnTwainError) and the series ends.
  // Without a loadable source manager shows kLoadFailedMessage and leaves the empty entry.
  // Throws as StartScanSeries.
  void ScanOnce();
  // Timer1's tick: the next scan while scans remain. Shows its own errors (through the
  // host), as nothing above it would.
  void NextScanOfSeries();
  // Lets the user pick the source in the source manager's dialog and remembers its name
  // (empty when the dialog was cancelled or failed). Nothing without a source manager.
  void ChooseScanSource();
  // The handler of AcquireImage1's OnTwainError; see the retries above.
  void AcquireImage1TwainError(TAcquireImage& sender, int32_t state, int32_t error);
  // Processes the program's events for ms milliseconds; returns at once when the program is
  // closing.
  void WaitResponsive(int ms);

  // The window handle given to the source manager as parent; none by default.
  void SetParentWindow(TW_HANDLE window) { parentWindow_ = window; }
  TAcquireImage& AcquireImage1() { return acquireImage1_; }
  const QTimer& Timer1() const { return timer1_; }
  int ScansRemaining() const { return scansRemaining_; }
  const TScanIntervals& Intervals() const { return intervals_; }

 private:
  // The TWAIN step that a state-3 report comes from.
  enum class TSourceStep { Select, Find };
  enum class TAttempt { Succeeded, Failed, Cancelled };
  struct TRun;
  class TRunScope;

  int AppendPoolEntry();
  std::exception_ptr RunConnected(const std::function<void(TRun&)>& steps);
  uint16_t ScanSteps(TRun& run, std::vector<TBitmap>& bitmaps);
  void ChooseSteps(TRun& run);
  void SelectIntoSourceName(TRun& run);
  void FindNamedSource(TRun& run);
  void Retry(TRun& run, int32_t state, int32_t error, const std::function<TAttempt()>& attempt);
  std::string PickSource();
  void ReportFailure(const TRun& run, int32_t state, int32_t error);
  TAttempt RetrySourceStep(TRun& run);
  void StoreScans(int firstEntry, std::vector<TBitmap>& bitmaps);

  TScanFlowHost& host_;
  std::mutex& poolLock_;
  const TScanIntervals intervals_;
  TAcquireImage acquireImage1_;
  QTimer timer1_;
  int scansRemaining_ = 0;
  TW_HANDLE parentWindow_ = nullptr;
  TRun* run_ = nullptr;  // the innermost scan or source choice that is running
};
