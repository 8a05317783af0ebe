// paperloom-cli: the batch front end. Imports picture files and scans into a project and
// writes it as one PDF, as the desktop program's import, "Acquire" and "Save to pdf" do; no
// windows.
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <new>

#include "base/Version.h"
#include "cli/BatchRun.h"
#include "cli/BatchScan.h"
#include "cli/CommandLine.h"
#include "cli/FileNames.h"
#include "cli/ProgressDisplay.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitScanFailed = 3;  // written, but with the sheets before a failed scan only

constexpr const char* kNoScannerHint =
    "paperloom-cli: no scanner found. Is the SANE backend for the scanner installed, and is\n"
    "it connected and switched on? 'scanimage -L' shows the scanners SANE itself finds.\n";

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  // File names are bytes: those that are not UTF-8 must still name the same files.
  for (int i = 1; i < argc; ++i) arguments << FileNameFromBytes(QByteArray(argv[i]));
  return arguments;
}

// Qt's own diagnostics (a missing runtime folder and the like) are not the tool's business;
// only its critical errors reach standard error.
void ShowCriticalOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "paperloom-cli: %s\n", message.toLocal8Bit().constData());
  }
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "paperloom-cli: %s\nTry 'paperloom-cli --help'.\n", message.c_str());
  return kExitUsage;
}

int ListSources() {
  try {
    const QStringList names = ScannerSourceNames();
    for (const QString& name : names) std::printf("%s\n", name.toLocal8Bit().constData());
    // Nothing on standard output, so that scripts reading it see no scanner.
    if (names.isEmpty()) std::fputs(kNoScannerHint, stderr);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paperloom-cli: %s\n", e.what());
    return kExitError;
  }
}

int Convert(const TBatchCommand& command) {
  TProgressDisplay display(TProgressDisplay::StyleFor(command.Quiet), stderr);
  try {
    const TBatchResult result = RunBatch(command, display);
    const QString written = command.Output == kStandardOutput
                                ? QString("the PDF to standard output")
                                : "'" + command.Output + "'";
    const QString wrote =
        QString("paperloom-cli: wrote %1, %2 page(s)").arg(written).arg(result.Pages);
    if (!result.ScanFailure) {
      display.Note(wrote);
      return 0;
    }
    // Quiet or not, a script must learn that the document is short of what was asked.
    display.Error(QString::fromStdString("paperloom-cli: " + *result.ScanFailure));
    display.Error(
        wrote +
        QString(", with the %1 sheet(s) scanned before the failure").arg(result.ScannedSheets));
    return kExitScanFailed;
  } catch (const EUsageError& e) {
    display.Error(
        QString::fromStdString("paperloom-cli: " + e.Message() + "\nTry 'paperloom-cli --help'."));
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // Outside a decode, which names its file: the pages, the writer, the threads.
    display.Error("paperloom-cli: not enough memory to go on");
    return kExitError;
  } catch (const std::exception& e) {
    display.Error(QString::fromStdString(std::string("paperloom-cli: ") + e.what()));
    return kExitError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Label text is drawn through Qt Gui, which needs a platform; there is no screen to show.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(ShowCriticalOnly);
  // Qt gets the program name only, so that none of our arguments is taken for one of its own.
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  QGuiApplication::setApplicationName("paperloom-cli");
  QGuiApplication::setApplicationVersion(kPaperloomVersion);

  TBatchCommand command;
  try {
    command = ParseCommandLine(ArgumentsOf(argc, argv));
  } catch (const EUsageError& e) {
    return UsageError(e.Message());
  }
  switch (command.Action) {
    case TBatchCommand::TAction::Help:
      std::fputs(UsageText().toLocal8Bit().constData(), stdout);
      return 0;
    case TBatchCommand::TAction::Version:
      std::printf("paperloom-cli %s\n", kPaperloomVersion);
      return 0;
    case TBatchCommand::TAction::ListSources:
      return ListSources();
    case TBatchCommand::TAction::Convert:
      break;
  }
  return Convert(command);
}
