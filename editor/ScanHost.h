#pragma once
// The scan flow's view of the editor: the project's pool and pages, the options, the source
// name kept in the session values, and the dialogs. The flow itself lives in acquisition/.
#include <QString>
#include <functional>
#include <string>

#include "acquisition/ScanFlow.h"

class Project;
class TDialogs;
struct TSessionValues;

class TScanHost : public TScanFlowHost {
 public:
  // Texts of the scan-count prompt by language line, as prompts show them.
  using TLanguageLine = std::function<QString(int line)>;
  // Whether Pro-Mode is on at the moment of asking.
  using TProModeQuery = std::function<bool()>;

  // project (and its options), session and dialogs must outlive the host. "temp.jpg" is
  // read from and written to ProgramFolder().
  TScanHost(Project& project, TSessionValues& session, TDialogs& dialogs,
            TLanguageLine languageLine, TProModeQuery proMode);

  // From now on ProgramClosing() is true: waits end and failed steps are not retried.
  void SetProgramClosing() { closing_ = true; }

  bool AskScanCount(int& count) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  int AppendEmptyPoolEntry() override;
  void LoadPoolEntry(int entry) override;
  void PlaceOnNewPage(int entry) override;
  bool ProMode() const override { return proMode_(); }
  // Source names travel in the locale's 8-bit encoding, as the settings file stores them.
  std::string SourceName() const override;
  void SetSourceName(const std::string& name) override;
  std::string ProgramFolder() const override;
  std::string CompressionText() const override;
  bool ShowScanInterface() const override;
  bool ProgramClosing() const override { return closing_; }

 private:
  Project& project_;
  TSessionValues& session_;
  TDialogs& dialogs_;
  TLanguageLine languageLine_;
  TProModeQuery proMode_;
  bool closing_ = false;
};
