#include "cli/BatchScan.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/ScanFailureText.h"
#include "acquisition/ScanFlow.h"
#include "editor/Project.h"

namespace {

// The flow's program for one run of the batch tool: the run's project outside Pro-Mode, the
// source from the line or the default one, no dialogs. The first failure is kept, and from
// then on the program counts as closing, so that nothing waits for a retry any more.
class TBatchScanHost : public TScanFlowHost {
 public:
  // project must outlive the host; folder ends with "/".
  TBatchScanHost(Project& project, const TBatchCommand& command, const QString& folder)
      : project_(project),
        count_(*command.ScanCount),
        source_(command.SourceName ? command.SourceName->toLocal8Bit().toStdString()
                                   : TScanFlow::kNoSourceChosen),
        folder_(folder) {}

  // The flow whose scans are counted in the messages.
  void Follow(const TScanFlow& flow) { flow_ = &flow; }
  const std::optional<std::string>& Failure() const { return failure_; }
  // "scan K of N": the scan that is running.
  std::string ScanLabel() const {
    const int remaining =
        flow_ != nullptr && flow_->ScansRemaining() > 0 ? flow_->ScansRemaining() : count_;
    return "scan " + std::to_string(count_ - remaining + 1) + " of " + std::to_string(count_);
  }

  bool AskScanCount(int& count) override {
    count = count_;
    return true;
  }
  void ShowMessage(const std::string& text) override { Fail(text); }
  void ShowError(const std::string& text) override { Fail(text); }
  int AppendEmptyPoolEntry() override { return project_.AppendPoolEntry(); }
  void LoadPoolEntry(int entry) override { project_.LoadPoolPicture(entry, folder_); }
  void PlaceOnNewPage(int entry) override { project_.PlaceOnNewPage(entry); }
  bool ProMode() const override { return false; }
  std::string SourceName() const override { return source_; }
  void SetSourceName(const std::string& name) override { source_ = name; }
  std::string ProgramFolder() const override { return QFile::encodeName(folder_).toStdString(); }
  std::string CompressionText() const override {
    return project_.Options().Compression.toStdString();
  }
  bool ShowScanInterface() const override { return project_.Options().ShowScanInterface; }
  bool ProgramClosing() const override { return failure_.has_value(); }
  bool UseDefaultSource() const override { return true; }
  void ScanStepFailed(int32_t, int32_t, const std::string& description) override {
    Fail(description);
  }

 private:
  void Fail(const std::string& reason) {
    if (!failure_) failure_ = ScanLabel() + ": " + reason;
  }

  Project& project_;
  const int count_;
  std::string source_;
  const QString folder_;
  const TScanFlow* flow_ = nullptr;
  std::optional<std::string> failure_;
};

// Closes and releases the source manager however the listing ends.
struct TConnectedManager {
  TAcquireImage& component;
  ~TConnectedManager() {
    component.CloseSourceManager();
    component.UnloadSourceManager();
  }
};

// The flow retries a source it cannot find for about a minute, waiting for a device that
// is waking up; on the command line a misspelt name or a missing scanner is said at once.
void CheckSourceExists(const TBatchCommand& command) {
  const QStringList names = ScannerSourceNames();
  if (names.isEmpty()) throw Exception("no scanner source found");
  if (command.SourceName && !names.contains(*command.SourceName)) {
    throw Exception("--source: no source named '" + command.SourceName->toStdString() +
                    "' (the sources: " + names.join(", ").toStdString() + ")");
  }
}

}  // namespace

TScanOutcome ScanIntoProject(const TBatchCommand& command, Project& project) {
  CheckSourceExists(command);
  const QTemporaryDir folder;
  if (!folder.isValid()) {
    throw Exception("cannot make a temporary folder for the scans: " +
                    folder.errorString().toStdString());
  }
  const size_t pagesBefore = project.DocumentOrder().size();
  TBatchScanHost host(project, command, folder.path() + "/");
  std::mutex poolLock;  // the batch tool scans on one thread only
  TScanFlow flow(host, poolLock);
  host.Follow(flow);
  TScanOutcome outcome;
  try {
    flow.StartScanSeries();
    // Timer1 runs between the scans of the series; its tick starts the next one. After the
    // last scan it would only count down to the end, so the run goes on at once.
    QEventLoop loop;
    while (flow.Timer1().isActive() && flow.ScansRemaining() > 1 && !host.Failure()) {
      loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    outcome.Failure = host.Failure();
  } catch (const std::exception& e) {
    outcome.Failure = host.ScanLabel() + ": " + e.what();
  }
  outcome.Sheets = static_cast<int>(project.DocumentOrder().size() - pagesBefore);
  return outcome;
}

QStringList ScannerSourceNames() {
  TAcquireImage component;
  SetProgramIdentity(component);
  if (!component.LoadSourceManager()) throw Exception(TScanFlow::kLoadFailedMessage);
  const TConnectedManager connection{component};
  if (const uint16_t result = component.OpenSourceManager(nullptr); result != TWRC_SUCCESS) {
    throw Exception("cannot open the source manager " + TwainCodesText(2, result));
  }
  std::vector<std::string> names;
  if (const uint16_t result = component.SourceNames(names); result != TWRC_SUCCESS) {
    throw Exception("cannot list the sources " + TwainCodesText(3, result));
  }
  QStringList list;
  for (const std::string& name : names) list << QString::fromLocal8Bit(name);
  return list;
}
