#include "cli/BatchRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "cli/BatchScan.h"
#include "cli/ProgressDisplay.h"
#include "editor/ImageImport.h"
#include "editor/IntegerText.h"
#include "editor/OrderedJobs.h"
#include "editor/PdfExport.h"
#include "editor/Preferences.h"
#include "editor/Project.h"
#include "ocr/OcrRecogniser.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const QString& file, const std::string& reason) {
  throw Exception("'" + file.toStdString() + "': " + reason);
}

fs::path PathOf(const QString& name) {
  return fs::path(QFile::encodeName(name).toStdString());
}

void ApplyCommandLine(const TBatchCommand& command, TOptions& options) {
  const std::pair<const std::optional<QString>&, QString&> texts[] = {
      {command.Width, options.PageWidth}, {command.Height, options.PageHeight},
      {command.Margin, options.Margin},   {command.Quality, options.Compression},
      {command.Title, options.Title},     {command.Resolution, options.PageResolution},
  };
  for (const auto& [given, field] : texts) {
    if (given) field = *given;
  }
  if (command.LayoutIndex) options.LayoutIndex = *command.LayoutIndex;
  if (command.Grayscale) options.Grayscale = true;
  if (command.Stretch) options.Stretch = true;
  if (command.ShowUI) options.ShowScanInterface = true;
}

// The values from the line were checked while parsing; what fails here came from the file.
void CheckSettingsValues(const QString& file, const TOptions& options) {
  try {
    CheckIntegerAtLeast("Width", options.PageWidth, 1);
    CheckIntegerAtLeast("Height", options.PageHeight, 1);
    CheckIntegerAtLeast("Margin", options.Margin, 0);
    CheckIntegerAtLeast("Compression", options.Compression, std::numeric_limits<int>::min());
  } catch (const Exception& e) {
    Fail(file, e.Message());
  }
  try {
    options.ResolutionValue();
  } catch (const Exception& e) {
    Fail(PreferencesFileBeside(file), "Page resolution: " + e.Message());
  }
}

// What a name that exists but is no regular file is, for the message.
std::string KindOf(fs::file_type type) {
  static const std::pair<fs::file_type, const char*> kKinds[] = {
      {fs::file_type::fifo, "a FIFO"},
      {fs::file_type::character, "a character device"},
      {fs::file_type::block, "a block device"},
      {fs::file_type::socket, "a socket"},
  };
  for (const auto& [kind, text] : kKinds) {
    if (kind == type) return text;
  }
  return "a special file";
}

// Everything that makes the output unusable is found before any file is read.
void CheckOutput(const TBatchCommand& command) {
  const QFileInfo output(command.Output);
  if (output.isDir()) Fail(command.Output, "is a folder");
  std::error_code error;
  const fs::path path = PathOf(command.Output);
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    Fail(command.Output, "is " + KindOf(status.type()) + ", not a regular file");
  }
  if (output.exists() && !command.Force) Fail(command.Output, "exists; give -f to overwrite it");
  if (!output.absoluteDir().exists()) Fail(command.Output, "its folder does not exist");
  if (!fs::exists(status)) return;
  for (const QString& input : command.Files) {
    if (fs::equivalent(PathOf(input), path, error)) {
      Fail(command.Output, "is the same file as the input '" + input.toStdString() + "'");
    }
  }
}

// Imports command.Files[first] up to (not including) command.Files[end].
void ImportFiles(const TBatchCommand& command, int first, int end, Project& project, int jobs,
                 TProgressDisplay& display) {
  const std::string compression = project.Options().Compression.toStdString();
  const int count = static_cast<int>(command.Files.size());
  TOrderedJobs<std::vector<TJPEGImage>>::Run(
      end - first, jobs, 2 * jobs,
      [&](int, int i) {
        const QString& file = command.Files[first + i];
        try {
          return EncodeImageFile(file, compression);
        } catch (const std::exception& e) {
          Fail(file, e.what());
        }
      },
      [&](int i, std::vector<TJPEGImage>&& pictures) {
        AddEncodedPictures(project, std::move(pictures), false);
        display.Imported(first + i + 1, count);
      });
}

// The files before --scan, the scans, then the rest of the files.
void FillProject(const TBatchCommand& command, Project& project, int jobs,
                 TProgressDisplay& display) {
  const int count = static_cast<int>(command.Files.size());
  const int scansAt = command.ScanCount ? command.ScanPosition : count;
  ImportFiles(command, 0, scansAt, project, jobs, display);
  if (command.ScanCount) ScanIntoProject(command, project);
  ImportFiles(command, scansAt, count, project, jobs, display);
}

TOcrSettings OcrSettingsOf(const TBatchCommand& command) {
  return {command.OcrLanguages.toStdString(), command.OcrOrientation};
}

// A language that is not installed is found before any file is read.
void CheckOcrLanguages(const TBatchCommand& command) {
  const TOcrSettings settings = OcrSettingsOf(command);
  if (!settings.On()) return;
  try {
    CreateOcrRecogniser(settings.Languages, settings.DetectOrientation);
  } catch (const EOcrError& e) {
    throw Exception("--ocr: " + e.Message());
  }
}

void WriteOutput(const TBatchCommand& command, Project& project, int jobs,
                 std::optional<uint32_t> seed, TProgressDisplay& display) {
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate exportTemplate(report);
  // The template's image item seeds the generator from the clock when it is made.
  if (seed) TPRRandom::Instance().Seed(*seed);
  TExportSettings settings;
  settings.Jobs = jobs;
  settings.PagePrinted = [&display](int done, int total) { display.PageWritten(done, total); };
  settings.Ocr = OcrSettingsOf(command);
  // Without -f not even a file that appears meanwhile is replaced.
  report.SetReplaceExisting(command.Force);
  try {
    WritePdf(project, command.Output, report, exportTemplate, nullptr, settings);
  } catch (const std::exception& e) {
    Fail(command.Output, e.what());
  }
}

}  // namespace

void BatchOptions(const TBatchCommand& command, TOptions& options, TSessionValues& session) {
  if (!command.SettingsFile.isEmpty()) {
    bool read = false;
    try {
      read = LoadSettings(command.SettingsFile, options, session);
    } catch (const std::exception& e) {
      Fail(command.SettingsFile, e.what());
    }
    if (!read) Fail(command.SettingsFile, "no such settings file");
    // The page resolution the desktop program keeps beside its settings.
    ReadPreferences(TPreferences(PreferencesFileBeside(command.SettingsFile)), options);
  }
  ApplyCommandLine(command, options);
  CheckSettingsValues(command.SettingsFile, options);
}

std::optional<uint32_t> ImageNameSeed() {
  if (!qEnvironmentVariableIsSet("PAPERLOOM_IMAGE_NAME_SEED")) return std::nullopt;
  const QString text = qEnvironmentVariable("PAPERLOOM_IMAGE_NAME_SEED");
  bool ok = false;
  const uint value = text.toUInt(&ok, 10);
  if (!ok || text.isEmpty() || !text[0].isDigit()) {
    throw EUsageError("PAPERLOOM_IMAGE_NAME_SEED: '" + text.toStdString() +
                      "' is not a decimal number below 4294967296");
  }
  return value;
}

int RunBatch(const TBatchCommand& command, TProgressDisplay& display) {
  const std::optional<uint32_t> seed = ImageNameSeed();
  TOptions options;
  TSessionValues session;
  BatchOptions(command, options, session);
  CheckOutput(command);
  CheckOcrLanguages(command);
  Project project(options);
  project.SetInitialZoom(session.ZoomPercent);
  const int jobs = command.Jobs > 0 ? command.Jobs : DefaultJobCount();
  FillProject(command, project, jobs, display);
  WriteOutput(command, project, jobs, seed, display);
  return project.PageCount();
}
