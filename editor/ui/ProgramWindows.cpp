#include "editor/ui/ProgramWindows.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "editor/ImageImport.h"
#include "editor/ImportRun.h"
#include "editor/PdfExport.h"
#include "editor/Preferences.h"
#include "editor/ProgramFolder.h"
#include "editor/Project.h"
#include "editor/ScanHost.h"
#include "editor/SessionStore.h"
#include "editor/ui/CommandEdge.h"
#include "editor/ui/DonationWindow.h"
#include "editor/ui/ExportProgressWindow.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InfoWindow.h"
#include "editor/ui/InputPromptWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "editor/ui/QtDialogs.h"
#include "editor/ui/UiTexts.h"
#include "editor/ui/WindowPlacement.h"
#include "localisation/Language.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"

namespace {

// The native handle of a window, as the TWAIN source manager takes its parent.
TW_HANDLE WindowHandle(QWidget* window) {
  return reinterpret_cast<TW_HANDLE>(window->winId());
}

// A range of 0 ... 0 makes Qt draw a busy bar: a one-page or failed export shows an empty
// bar over 0 ... 1 instead.
void ShowExportProgress(QProgressBar& bar, int position, int maximum) {
  bar.setMaximum(std::max(maximum, 1));
  bar.setValue(std::clamp(position, 0, bar.maximum()));
}

// Buffers of a megabyte and more (page bitmaps, decoded pictures) are mapped on their own, so
// that freeing one gives its memory back at once. glibc otherwise raises that threshold after
// the first such buffer is freed, and the heaps of the export's and the import's threads keep
// their freed space, which malloc_trim does not reach (hundreds of MiB after an export).
void MapLargeBuffersOnTheirOwn() {
#if defined(__GLIBC__)
  constexpr int kOwnMapping = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnMapping);
#endif
}

// What is left free in the main heap goes back to the system once an export or import is done.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Text recognition as the options ask for it; no chosen language means none.
TExportSettings ExportSettingsOf(const TOptions& options, TOcrCache& cache) {
  TExportSettings settings;
  settings.OcrCache = &cache;
  if (options.Ocr) settings.Ocr = {options.OcrLanguages.toStdString(), options.OcrOrientation};
  return settings;
}

}  // namespace

ProgramWindows::ProgramWindows(TDialogs* dialogs)
    : poolLock_(std::make_unique<std::mutex>()),
      realDialogs_(dialogs == nullptr ? std::make_unique<QtDialogs>(nullptr) : nullptr),
      dialogs_(dialogs == nullptr ? realDialogs_.get() : dialogs),
      language_(std::make_unique<TLanguage>(ProgramFolder(), LanguagesFolder())),
      texts_(std::make_unique<UiTexts>(*language_)),
      project_(std::make_unique<Project>(optionValues_)),
      preferences_(std::make_unique<TPreferences>(PreferencesFileName())) {
  MapLargeBuffersOnTheirOwn();
  if (realDialogs_ != nullptr) realDialogs_->SetPreferences(preferences_.get());
}

ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::KeepSessionsIn(const QString& root) {
  sessionRoot_ = root;
  // Sessions left by earlier runs are looked at before this run's folder exists.
  sessionStore_ = std::make_unique<TSessionStore>(root);
  sessionStore_->Watch(*project_, optionValues_);
  QObject::connect(sessionStore_.get(), &TSessionStore::Failed, sessionStore_.get(),
                   [this](const QString& message) { dialogs_->ShowWarning(message); });
  if (!sessionStore_->Error().isEmpty()) dialogs_->ShowWarning(sessionStore_->Error());
}

void ProgramWindows::OfferKeptSessions(std::optional<TRestoreAnswer> answer) {
  if (sessionRoot_.isEmpty()) return;
  for (const TStaleSession& stale : TSessionStore::FindStale(sessionRoot_)) {
    if (sessionStore_ && QDir(stale.Folder) == QDir(sessionStore_->Folder())) continue;
    const TSessionContent& content = stale.Content;
    const QString when =
        QLocale().toString(content.Changed.toLocalTime(), QLocale::ShortFormat);
    const QString text = QObject::tr("Restore the last session? %1 images on %2 pages from %3 "
                                     "were not saved.")
                             .arg(content.PoolPictures())
                             .arg(content.AlivePages())
                             .arg(when);
    const TRestoreAnswer chosen = answer ? *answer : dialogs_->AskRestore(text);
    if (chosen == TRestoreAnswer::Later) continue;
    if (chosen == TRestoreAnswer::Discard) {
      TSessionStore::Discard(stale.Folder);
      continue;
    }
    RestoreSession(stale.Folder, content);
    return;
  }
}

void ProgramWindows::RestoreSession(const QString& folder, const TSessionContent& content) {
  if (sessionStore_) sessionStore_->SetPaused(true);
  optionValues_ = content.Options;
  if (options_ != nullptr) options_->ShowOptions();
  CreateStep([&] { project_->Restore(content); });
  // The restored work is kept by this run's session from here on; the old folder goes once
  // everything is safely in the new one.
  if (sessionStore_) {
    sessionStore_->SetPaused(false);
    if (sessionStore_->Active() && sessionStore_->Error().isEmpty()) TSessionStore::Discard(folder);
  }
  if (!content.Problems.isEmpty()) {
    dialogs_->ShowWarning(QObject::tr("The session was restored as far as it was complete.") +
                          u'\n' + content.Problems.join(u'\n'));
  }
}

void ProgramWindows::CloseSession() {
  if (sessionStore_) sessionStore_->CloseNormally();
}

QString ProgramWindows::LanguagesFolder() {
  const QString beside = ProgramFolder() + QStringLiteral("Languages/");
  if (QDir(beside).exists()) return beside;
  // The prefix the program runs from comes before the system's data folders, so that a copy
  // installed elsewhere reads its own languages.
  const QString ownPrefix = InstalledDataFolder();
  if (!ownPrefix.isEmpty() && QDir(ownPrefix + QStringLiteral("Languages")).exists()) {
    return ownPrefix + QStringLiteral("Languages/");
  }
  const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   QStringLiteral("paperloom/Languages"),
                                                   QStandardPaths::LocateDirectory);
  return installed.isEmpty() ? beside : installed + QStringLiteral("/");
}

void ProgramWindows::CreateStep(const std::function<void()>& step) {
  RunAtCommandEdge(*dialogs_, step);
}

void ProgramWindows::CreateWindows() {
  CreateStep([this] { CreateMainWindow(); });
  CreateStep([this] { CreateOptionsWindow(); });
  CreateStep([this] { CreateImagesWindow(); });
  CreateStep([this] { CreatePagePropertiesWindow(); });
  CreateStep([this] { CreateInfoWindow(); });
  CreateStep([this] { CreateReportForm(); });
  CreateStep([this] { CreateDonationWindow(); });
  if (options_ != nullptr) options_->ShowLanguage(language_->LoadedName());
  CreateStep([this] { CreateInputPrompt(); });
  for (QWidget* window : std::initializer_list<QWidget*>{main_.get(), options_.get(), images_.get(),
                                                          pageProperties_.get(), info_.get(),
                                                          donation_.get()}) {
    if (window != nullptr) KeepOnScreen(window);
  }
  WireCommands();
}

void ProgramWindows::ShowMainWindow() {
  if (main_ == nullptr) return;
  main_->show();
  if (scanFlow_ != nullptr) scanFlow_->SetParentWindow(WindowHandle(main_.get()));
}

void ProgramWindows::CreateMainWindow() {
  main_ = std::make_unique<MainWindow>(*project_, *dialogs_, *texts_);
  if (realDialogs_ != nullptr) realDialogs_->SetParent(main_.get());
  main_->ShowLocaleLogo(QLocale::system());
  windowLanguage_.SetWindow(lwMain, main_.get());
  CreateScanFlow();
}

// The main window's scanner component and Timer1, with the flow that drives them.
void ProgramWindows::CreateScanFlow() {
  scanHost_ = std::make_unique<TScanHost>(
      *project_, session_, *dialogs_, [this](int line) { return texts_->Line(line); },
      [this] { return main_->ProMode(); });
  scanFlow_ = std::make_unique<TScanFlow>(*scanHost_, *poolLock_);
  scanFlow_->AcquireImage1().SetActiveWindowQuery([] {
    QWidget* active = QApplication::activeWindow();
    return active == nullptr ? nullptr : WindowHandle(active);
  });
}

void ProgramWindows::CreateOptionsWindow() {
  options_ = std::make_unique<OptionsWindow>(optionValues_, LanguagesFolder());
  windowLanguage_.SetWindow(lwOptions, options_.get());
}

void ProgramWindows::CreateImagesWindow() {
  images_ = std::make_unique<ImagesWindow>(*project_, *dialogs_, *texts_);
  windowLanguage_.SetWindow(lwImages, images_.get());
}

void ProgramWindows::CreatePagePropertiesWindow() {
  pageProperties_ = std::make_unique<PagePropertiesWindow>(*project_, *dialogs_);
  windowLanguage_.SetWindow(lwPageProperties, pageProperties_.get());
  if (main_ != nullptr) main_->LinkWindows(pageProperties_.get(), images_.get(), options_.get());
  // A settings file that cannot be read is reported; the window still sizes itself.
  ReadPreferences(*preferences_, optionValues_);
  CreateStep([this] { ReadSettings(); });
  if (options_ != nullptr) options_->ShowOptions();
  pageProperties_->SizeToControls();
}

void ProgramWindows::ReadSettings() {
  if (!LoadSettings(SettingsFileName(), optionValues_, session_)) return;
  project_->SetInitialZoom(session_.ZoomPercent);
  if (main_ != nullptr) {
    main_->SetProMode(session_.ProMode);
    if (session_.ProMode) main_->ArrangeProMode();
  }
}

void ProgramWindows::CreateInfoWindow() {
  info_ = std::make_unique<InfoWindow>();
  windowLanguage_.SetWindow(lwInfo, info_.get());
}

// Creating the donation window loads the language named in "lang.ini" and applies it to
// every window made so far; a failure is shown and the window stays.
void ProgramWindows::CreateDonationWindow() {
  donation_ = std::make_unique<DonationWindow>();
  windowLanguage_.SetWindow(lwDonation, donation_.get());
  language_->InitLanguage(windowLanguage_);
}

void ProgramWindows::CreateReportForm() {
  report_ = std::make_unique<TPReport>();
  ConfigureExportReport(*report_);
  exportTemplate_ = std::make_unique<TExportTemplate>(*report_);
}

void ProgramWindows::CreateInputPrompt() {
  prompt_ = std::make_unique<InputPromptWindow>(main_.get());
  if (realDialogs_ != nullptr) realDialogs_->SetInputPromptWindow(prompt_.get());
}

void ProgramWindows::ImportFiles(const QStringList& files) {
  if (main_ == nullptr || files.isEmpty()) return;
  StartImport(files, {main_->ProMode(), -1});
}

void ProgramWindows::StartImport(const QStringList& files, TImportPlace place) {
  if (files.isEmpty()) return;
  if (import_ != nullptr) {
    waitingImports_.emplace_back(files, place);
    return;
  }
  import_ = std::make_unique<TImportRun>(*project_, *dialogs_, files, ProgramFolder(), place);
  if (sessionStore_ != nullptr) import_->WritePicturesAheadTo(*sessionStore_);
  QProgressBar* bar = main_->Progress();
  QObject::connect(import_.get(), &TImportRun::Progress, bar,
                   [bar](int done, int count) { ShowExportProgress(*bar, done, count); });
  QObject::connect(import_.get(), &TImportRun::Ended, main_.get(), [this] { ImportEnded(); });
  main_->ShowImportRunning(true);
  import_->Start();
}

// The run is deleted from the event loop, not inside its own signal.
void ProgramWindows::ImportEnded() {
  main_->ShowImportRunning(false);
  endedImports_.push_back(std::move(import_));
  QTimer::singleShot(0, main_.get(), [this] {
    endedImports_.clear();
    ReturnFreedMemory();
  });
  if (waitingImports_.empty()) return;
  auto [files, place] = std::move(waitingImports_.front());
  waitingImports_.pop_front();
  StartImport(files, place);
}

// Both files are tried; the first failure is reported.
void ProgramWindows::WriteSettings() {
  session_.ProMode = main_->ProMode();
  session_.ZoomPercent = project_->ZoomPercent();
  std::exception_ptr failure;
  try {
    SaveSettings(SettingsFileName(), optionValues_, session_);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  WritePreferences(*preferences_, optionValues_);
  try {
    preferences_->Save();
  } catch (const std::exception&) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void ProgramWindows::WireCommands() {
  if (main_ == nullptr) return;
  // Linked again here so that the images and options windows stay reachable when the
  // page-properties window could not be made.
  main_->LinkWindows(pageProperties_.get(), images_.get(), options_.get());
  MainWindow::Commands& commands = main_->ProgramCommands();
  commands.SaveSettings = [this] {
    CloseSession();
    WriteSettings();
  };
  commands.ImportImageFiles = [this] {
    StartImport(dialogs_->OpenFiles(TFileDialog::OpenPicture, ImportFilters()),
                {main_->ProMode(), -1});
  };
  commands.ImportDroppedFiles = [this](const QStringList& files) {
    StartImport(files, {main_->ProMode(), -1});
  };
  commands.ImportFilesOnPage = [this](const QStringList& files, int page) {
    project_->Page(page);  // a bad page imports nothing
    StartImport(files, {false, page});
  };
  commands.CancelImport = [this] {
    waitingImports_.clear();
    if (import_ != nullptr) import_->Cancel();
  };
  if (images_ != nullptr) images_->ImportDroppedFiles = commands.ImportDroppedFiles;
  if (report_ != nullptr) commands.ExportPdf = [this] { RunExport(); };
  if (info_ != nullptr) {
    commands.ShowInfo = [this] { BringToFront(info_.get()); };
  }
  if (donation_ != nullptr) {
    commands.ShowDonation = [this] { BringToFront(donation_.get()); };
  }
  if (options_ != nullptr) {
    options_->OptionsEdited = [this] {
      if (sessionStore_) sessionStore_->OptionsEdited();
    };
    options_->LanguageChosen = [this](const QString& name) {
      CreateStep([this, &name] { language_->LoadLanguage(name, windowLanguage_); });
    };
  }
  if (scanFlow_ != nullptr) WireScanCommands();
}

// An export that recognises text takes long: it shows its own window with a Cancel button
// and keeps the program painting while it waits for pages. One without recognition runs as
// it always did, holding the program until the file is written.
void ProgramWindows::RunExport() {
  QProgressBar* bar = main_->Progress();
  TExportSettings settings = ExportSettingsOf(project_->Options(), ocrCache_);
  std::unique_ptr<ExportProgressWindow> window;
  // Changes made once the export lets events run (a scan of a series) are not in the file,
  // which is written from the project as it was when the pages began.
  bool rendering = false;
  bool changed = false;
  std::vector<QMetaObject::Connection> watches;
  if (settings.Ocr.On()) {
    window = std::make_unique<ExportProgressWindow>(main_.get(), texts_->Line(kLinePromptCancel));
    ExportProgressWindow* shown = window.get();
    settings.Waiting = [shown, &rendering] {
      rendering = true;
      shown->KeepResponsive();
    };
    settings.Cancelled = [shown] { return shown->CancelRequested(); };
    settings.PagePrinted = [shown](int printed, int total) {
      shown->ShowPagesDone(printed, total);
    };
    const auto noteChange = [&rendering, &changed] { changed = changed || rendering; };
    watches = {QObject::connect(&project_->UndoStack(), &QUndoStack::indexChanged, noteChange),
               QObject::connect(project_.get(), &Project::PoolEntryAdded, noteChange),
               QObject::connect(project_.get(), &Project::PoolEntryChanged, noteChange)};
  }
  if (imageNameSeed_) TPRRandom::Instance().Seed(*imageNameSeed_);
  const bool written = ExportPdf(
      *project_, *dialogs_, *report_, *exportTemplate_,
      [bar](int position, int maximum) { ShowExportProgress(*bar, position, maximum); }, settings);
  ReturnFreedMemory();
  for (const QMetaObject::Connection& watch : watches) QObject::disconnect(watch);
  if (written && !changed && sessionStore_) sessionStore_->MarkSaved();
}

void ProgramWindows::WireScanCommands() {
  MainWindow::Commands& commands = main_->ProgramCommands();
  // Ends the waits of a scan that is retrying a step, so that the program can close.
  commands.ProgramClosing = [this] { scanHost_->SetProgramClosing(); };
  commands.StartScanSeries = [this] { scanFlow_->StartScanSeries(); };
  commands.ChooseScanSource = [this] { scanFlow_->ChooseScanSource(); };
  if (options_ != nullptr) {
    options_->SelectSource = [this] { CreateStep([this] { scanFlow_->ChooseScanSource(); }); };
  }
}
