#pragma once
// The program's windows and the values they share, created in the start-up order:
// the pool lock, then the main window (program folder, locale logo, its scan flow with the
// scanner component and Timer1), the options window (its language list), the images window,
// the page-properties window (reads "settings.ini", arranges Pro-Mode, sizes itself), then the
// info window, the report form and the donation window (which applies the language), and last
// the input prompt. A window whose creation
// fails shows its error and start-up goes on without it.
//
// Closing the main window ends the waits of a scan that retries a step, writes "settings.ini"
// and "preferences.ini" and ends the message loop. Every window keeps its frame inside the
// work area when shown.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "editor/ImageImport.h"
#include "editor/Options.h"
#include "editor/PageText.h"
#include "editor/Settings.h"
#include "editor/ui/WindowLanguage.h"

class DonationWindow;
class ImagesWindow;
class InfoWindow;
class InputPromptWindow;
class MainWindow;
class OptionsWindow;
class PagePropertiesWindow;
class Project;
class QtDialogs;
class TDialogs;
class TExportTemplate;
class TImportRun;
class TLanguage;
class TPReport;
class TPreferences;
class TScanFlow;
class TScanHost;
class TSessionStore;
enum class TRestoreAnswer;
class UiTexts;

class ProgramWindows {
 public:
  // dialogs answers every modal question and must outlive this object; null shows the real
  // dialogs. Needs a QApplication; ProgramFolder() must be usable.
  explicit ProgramWindows(TDialogs* dialogs = nullptr);
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

  // Keeps the work of this run in a session folder under `root` from now on (before
  // CreateWindows, so that pictures are on disk before any view shows them). A folder that
  // cannot be kept is reported once; the program runs on in memory.
  void KeepSessionsIn(const QString& root);
  // Offers the sessions that earlier runs left with unsaved work, newest first, one at a
  // time, until one is restored; `answer` answers every question without asking (tests).
  void OfferKeptSessions(std::optional<TRestoreAnswer> answer = std::nullopt);
  // Test hook: every export from now on names its images from this seed of the name
  // generator, so that two exports of the same project are byte-identical. Unset (the normal
  // case), the names are as random as the generator makes them.
  void SetImageNameSeed(std::optional<uint32_t> seed) { imageNameSeed_ = seed; }
  // Creates the windows, all hidden unless Pro-Mode shows them.
  void CreateWindows();
  // Shows the main window; the message loop runs afterwards.
  void ShowMainWindow();
  // Imports the files as File -> load would, in order; the first that fails shows its error
  // and the rest are not read. Does nothing without a main window. Imports run from the
  // event loop (TImportRun) and return at once; one asked for while another runs starts
  // after it.
  void ImportFiles(const QStringList& files);
  // The import that runs now, null when none.
  TImportRun* RunningImport() const { return import_.get(); }

  // The windows; null for one whose creation failed.
  MainWindow* Main() const { return main_.get(); }
  OptionsWindow* Options() const { return options_.get(); }
  ImagesWindow* Images() const { return images_.get(); }
  PagePropertiesWindow* PageProperties() const { return pageProperties_.get(); }
  InputPromptWindow* Prompt() const { return prompt_.get(); }
  InfoWindow* Info() const { return info_.get(); }
  DonationWindow* Donation() const { return donation_.get(); }
  // The main window's scan flow (its scanner component and Timer1); null without a main window.
  TScanFlow* ScanFlow() const { return scanFlow_.get(); }

  Project& TheProject() { return *project_; }
  TOptions& TheOptions() { return optionValues_; }
  TSessionValues& Session() { return session_; }
  TLanguage& Language() { return *language_; }
  // "preferences.ini", read while the page-properties window is created, written at close.
  TPreferences& Preferences() { return *preferences_; }
  TDialogs& Dialogs() { return *dialogs_; }
  std::mutex& PoolLock() { return *poolLock_; }

  // The folder of the language files: "Languages/" in the program folder, else the one
  // installed in the shared data folders.
  static QString LanguagesFolder();

 private:
  void CreateStep(const std::function<void()>& step);
  void CreateMainWindow();
  void CreateScanFlow();
  void CreateOptionsWindow();
  void CreateImagesWindow();
  void CreatePagePropertiesWindow();
  void ReadSettings();
  void CreateInfoWindow();
  void CreateReportForm();
  void CreateDonationWindow();
  void CreateInputPrompt();
  void WriteSettings();
  void WireCommands();
  void WireScanCommands();
  void StartImport(const QStringList& files, TImportPlace place);
  void ImportEnded();
  void RunExport();
  void RestoreSession(const QString& folder, const struct TSessionContent& content);
  void CloseSession();

  std::unique_ptr<std::mutex> poolLock_;
  QString sessionRoot_;
  std::optional<uint32_t> imageNameSeed_;
  std::unique_ptr<QtDialogs> realDialogs_;
  TDialogs* dialogs_;
  TOptions optionValues_;
  TSessionValues session_;
  std::unique_ptr<TLanguage> language_;
  TWindowLanguage windowLanguage_;
  std::unique_ptr<UiTexts> texts_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<TPreferences> preferences_;
  std::unique_ptr<TSessionStore> sessionStore_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<OptionsWindow> options_;
  std::unique_ptr<ImagesWindow> images_;
  std::unique_ptr<PagePropertiesWindow> pageProperties_;
  std::unique_ptr<InfoWindow> info_;
  std::unique_ptr<DonationWindow> donation_;
  std::unique_ptr<TPReport> report_;
  std::unique_ptr<TExportTemplate> exportTemplate_;
  // Recognised pictures, kept across exports while their pool pictures live.
  TOcrCache ocrCache_;
  std::unique_ptr<InputPromptWindow> prompt_;
  // Last, so that they go first: the flow uses the project, the dialogs and the main window.
  std::unique_ptr<TScanHost> scanHost_;
  std::unique_ptr<TScanFlow> scanFlow_;
  // After the flow, so that a running import stops first: it adds to the project and shows
  // its progress in the main window.
  std::unique_ptr<TImportRun> import_;
  std::vector<std::unique_ptr<TImportRun>> endedImports_;  // deleted from the event loop
  std::deque<std::pair<QStringList, TImportPlace>> waitingImports_;
};
