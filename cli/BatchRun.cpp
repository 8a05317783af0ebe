#include "cli/BatchRun.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/BatchScan.h"
#include "cli/DecodeBudget.h"
#include "cli/FileNames.h"
#include "cli/ProgressDisplay.h"
#include "editor/ImageImport.h"
#include "editor/IntegerText.h"
#include "editor/OrderedJobs.h"
#include "editor/PdfExport.h"
#include "editor/Preferences.h"
#include "editor/Project.h"
#include "imaging/qt/PictureLoader.h"
#include "ocr/OcrRecogniser.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const QString& file, const std::string& reason) {
  throw Exception("'" + DisplayName(file) + "': " + reason);
}

fs::path PathOf(const QString& name) {
  return fs::path(FileNameBytes(name).toStdString());
}

// The writer and the settings reader open files by Qt's spelling of their names.
void CheckSpelledByQt(const QString& file) {
  if (!QtSpellsName(file)) {
    Fail(file, "is not a UTF-8 name, which the output and the settings file need");
  }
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

// A name that cannot be a picture is told before it is opened: a FIFO would block.
void CheckInput(const QString& file) {
  std::error_code error;
  const fs::file_status status = fs::status(PathOf(file), error);
  if (fs::is_directory(status)) Fail(file, "is a folder");
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    Fail(file, "is " + KindOf(status.type()) + ", not a regular file");
  }
}

// What a file that did not read as a picture is, by its first bytes, when it is a kind people
// mistake for one; empty otherwise. `file` as Qt opens it.
std::string KnownDocumentKind(const QString& file) {
  static const std::pair<std::string_view, const char*> kKinds[] = {
      {"%PDF-", "a PDF document"},       {"%!PS", "a PostScript document"},
      {"PK\x03\x04", "a ZIP archive"},    {"\xD0\xCF\x11\xE0", "an old Microsoft Office document"},
      {"\x7F" "ELF", "a program"},         {"8BPS", "a Photoshop document"},
  };
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly)) return {};
  const QByteArray start = input.read(8);
  for (const auto& [magic, kind] : kKinds) {
    if (std::string_view(start.constData(), static_cast<size_t>(start.size())).starts_with(magic)) {
      return kind;
    }
  }
  return {};
}

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// " (W × H pixels)", or nothing when the size is not known.
std::string PixelsText(const std::optional<QSize>& size) {
  if (!size) return {};
  return " (" + std::to_string(size->width()) + " \u00D7 " + std::to_string(size->height()) +
         " pixels)";
}

// What decoding a picture of the size its file claims takes; 0 when the size is not known.
uint64_t DecodeBytes(const std::optional<QSize>& size) {
  if (!size) return 0;
  return static_cast<uint64_t>(size->width()) * static_cast<uint64_t>(size->height()) *
         kDecodeBytesPerPixel;
}

// Runs `read` on the file and turns its failures into messages naming it: `file` as given,
// `openAs` the name Qt opens it by (TOpenableNames), which the messages do not show, `size`
// what its header claims.
template <typename TRead>
auto ReadNamingFailures(const QString& file, const QString& openAs,
                        const std::optional<QSize>& size, const TRead& read) {
  const auto outOfMemory = [&] {
    return Exception("not enough memory to decode '" + DisplayName(file) + "'" + PixelsText(size));
  };
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw outOfMemory();
  } catch (const EOutOfResources&) {
    throw outOfMemory();
  } catch (const std::exception& e) {
    const std::string kind = KnownDocumentKind(openAs);
    if (!kind.empty()) Fail(file, "is " + kind + ", not a picture");
    Fail(file, ReplaceAll(e.what(), openAs.toStdString(), DisplayName(file)));
  }
}

// A file's pages in a project of its own: its pictures encoded as the pool holds them, or
// with --direct the decoded pictures themselves. The decode waits for its share of `budget`
// by the size the file's header claims, and holds it while its pictures are in memory.
struct TFileProject {
  std::optional<TDecodeBudget::TClaim> Claim;  // released after the pictures are dropped
  std::unique_ptr<Project> Pages;
};

// Everything that makes the output unusable is found before any file is read.
void CheckOutput(const TBatchCommand& command) {
  if (command.Output == kStandardOutput) {
    if (::isatty(STDOUT_FILENO)) {
      throw EUsageError("-o -: standard output is a terminal; redirect it to a file or a pipe");
    }
    return;
  }
  const QFileInfo output(command.Output);
  if (output.isDir()) Fail(command.Output, "is a folder");
  CheckSpelledByQt(command.Output);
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
      Fail(command.Output, "is the same file as the input '" + DisplayName(input) + "'");
    }
  }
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

// The pages of the run, printed into the output as they come. Each file (and the scans)
// gets a project of its own: its pool pictures and rendered pages are dropped as soon as its
// pages are printed, so memory holds the files in flight, never the document's. A page
// renders the same in a project of its own as among all the others.
//
// With --ocr each page also gets its text layer, recognised on the same worker thread (one
// recogniser per worker, made at its first page).
class TPipeline {
 public:
  TPipeline(const TBatchCommand& command, const TOptions& options, int zoom, int jobs,
            uint64_t decodeBudget, TPdfExportStream& output, TProgressDisplay& display)
      : command_(command),
        options_(options),
        zoom_(zoom),
        jobs_(jobs),
        output_(output),
        display_(display),
        ocr_(OcrSettingsOf(command)),
        bitmaps_(static_cast<size_t>(std::max(1, jobs))),
        recognisers_(static_cast<size_t>(std::max(1, jobs))),
        budget_(decodeBudget) {
    for (const QString& file : command.Files) openAs_ << openable_.For(file);
  }

  // Imports, renders and prints command.Files[first] up to (not including) command.Files[end].
  void AddFiles(int first, int end) {
    const std::string compression = options_.Compression.toStdString();
    TOrderedJobs<std::vector<TPage>>::Run(
        end - first, jobs_, 2 * jobs_,
        [&](int worker, int i) {
          const TFileProject file =
              ReadFile(command_.Files[first + i], openAs_[first + i], compression);
          Project& project = *file.Pages;
          std::vector<TPage> pages;
          for (const int page : project.DocumentOrder()) {
            pages.push_back(Render(project, page, worker));
          }
          return pages;
        },
        [&](int, std::vector<TPage>&& pages) {
          ++filesDone_;
          display_.Imported(filesDone_, FileCount());
          Print(pages);
        });
  }

  // The scans' pages, rendered on the jobs' threads. A scan that fails after some sheets
  // ends the series but not the run: paper that went through is kept.
  void AddScans() {
    Project project(options_);
    project.SetInitialZoom(zoom_);
    const TScanOutcome outcome = ScanIntoProject(command_, project);
    if (outcome.Failure && outcome.Sheets == 0) throw Exception(*outcome.Failure);
    scanOutcome_ = outcome;
    const std::vector<int> pages = project.DocumentOrder();
    TOrderedJobs<TPage>::Run(
        static_cast<int>(pages.size()), jobs_, 2 * jobs_,
        [&](int worker, int i) { return Render(project, pages[static_cast<size_t>(i)], worker); },
        [&](int i, TPage&& page) {
          PrintOne(page, printed_ + static_cast<int>(pages.size()) - i + FileCount() - filesDone_);
        });
  }

  int PagesPrinted() const { return printed_; }
  const TScanOutcome& ScanOutcomeOf() const { return scanOutcome_; }

 private:
  int FileCount() const { return static_cast<int>(command_.Files.size()); }

  TFileProject ReadFile(const QString& file, const QString& openAs,
                        const std::string& compression) {
    CheckInput(file);
    const std::optional<QSize> size = PictureFileDimensions(openAs);
    TFileProject read{budget_.Claim(DecodeBytes(size)), std::make_unique<Project>(options_)};
    Project& project = *read.Pages;
    project.SetInitialZoom(zoom_);
    if (command_.Direct) {
      std::vector<TBitmap> pictures =
          ReadNamingFailures(file, openAs, size, [&] { return LoadPictureFile(openAs); });
      for (TBitmap& picture : pictures) {
        project.PlaceOnNewPage(project.AddPoolPicture(std::move(picture)));
      }
      return read;
    }
    std::vector<TJPEGImage> pictures = ReadNamingFailures(
        file, openAs, size, [&] { return EncodeImageFile(openAs, compression); });
    read.Claim.reset();  // encoded: the decode's memory is free again
    AddEncodedPictures(project, std::move(pictures), false);
    return read;
  }

  // A rendered page and, with --ocr, its text layer.
  struct TPage {
    TJPEGImage Jpeg;
    std::vector<TPdfTextLine> Text;
  };

  // Runs on worker `worker`'s thread; its bitmap and recogniser are its own.
  TPage Render(const Project& project, int page, int worker) {
    const auto w = static_cast<size_t>(worker);
    TPage rendered{RenderExportPage(project, page, bitmaps_[w]), {}};
    if (ocr_.On()) {
      if (!recognisers_[w]) {
        recognisers_[w] = CreateOcrRecogniser(ocr_.Languages, ocr_.DetectOrientation);
      }
      // The project and its pictures last only for this file: so does what is recognised.
      TOcrCache cache;
      rendered.Text = PageTextLayer(project, page, ocr_, cache, *recognisers_[w]);
    }
    return rendered;
  }

  // Pages still to come are known once their files are read: one per file until then.
  void Print(std::vector<TPage>& pages) {
    const int total = printed_ + static_cast<int>(pages.size()) + FileCount() - filesDone_;
    for (TPage& page : pages) PrintOne(page, total);
  }

  void PrintOne(TPage& page, int total) {
    try {
      output_.PrintPage(page.Jpeg, std::move(page.Text));
    } catch (const std::exception& e) {
      Fail(command_.Output, e.what());
    }
    ++printed_;
    display_.PageWritten(printed_, total);
  }

  const TBatchCommand& command_;
  const TOptions& options_;
  const int zoom_;
  const int jobs_;
  TPdfExportStream& output_;
  TProgressDisplay& display_;
  const TOcrSettings ocr_;
  std::vector<TBitmap> bitmaps_;  // one page bitmap per worker, reused from page to page
  std::vector<std::unique_ptr<TOcrRecogniser>> recognisers_;  // one per worker, with --ocr
  TDecodeBudget budget_;
  TOpenableNames openable_;
  QStringList openAs_;  // command.Files as Qt opens them
  int filesDone_ = 0;
  int printed_ = 0;
  TScanOutcome scanOutcome_;
};

// The files before --scan, the scans, then the rest of the files, into the output.
TBatchResult WriteOutput(const TBatchCommand& command, const TOptions& options, int zoom, int jobs,
                         std::optional<uint32_t> seed, uint64_t decodeBudget,
                         TProgressDisplay& display) {
  TPReport report;
  ConfigureExportReport(report);
  TExportTemplate exportTemplate(report);
  // The template's image item seeds the generator from the clock when it is made.
  if (seed) TPRRandom::Instance().Seed(*seed);
  // Without -f not even a file that appears meanwhile is replaced.
  report.SetReplaceExisting(command.Force);
  const bool toStandardOutput = command.Output == kStandardOutput;
  // Standard output has no folder: the page images wait in the temporary folder then.
  const QString fileName =
      toStandardOutput ? QDir::tempPath() + "/paperloom-cli-output.pdf" : command.Output;
  std::optional<TPdfExportStream> output;
  try {
    output.emplace(options, fileName, report, exportTemplate);
  } catch (const std::exception& e) {
    Fail(command.Output, e.what());
  }
  TPipeline pipeline(command, options, zoom, jobs, decodeBudget, *output, display);
  const int count = static_cast<int>(command.Files.size());
  const int scansAt = command.ScanCount ? command.ScanPosition : count;
  pipeline.AddFiles(0, scansAt);
  if (command.ScanCount) pipeline.AddScans();
  pipeline.AddFiles(scansAt, count);
  try {
    if (toStandardOutput) {
      output->Finish(std::cout);
      std::cout.flush();
      if (!std::cout) throw Exception("cannot write to standard output");
    } else {
      output->Finish();
    }
  } catch (const std::exception& e) {
    Fail(command.Output, e.what());
  }
  const TScanOutcome& scans = pipeline.ScanOutcomeOf();
  return {pipeline.PagesPrinted(), scans.Failure, scans.Sheets};
}

}  // namespace

void BatchOptions(const TBatchCommand& command, TOptions& options, TSessionValues& session) {
  if (!command.SettingsFile.isEmpty()) {
    CheckSpelledByQt(command.SettingsFile);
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

int BatchDefaultJobs() {
  return std::min(DefaultJobCount(), kMostDefaultJobs);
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

TBatchResult RunBatch(const TBatchCommand& command, TProgressDisplay& display) {
  const std::optional<uint32_t> seed = ImageNameSeed();
  const uint64_t decodeBudget = DefaultDecodeBudget();
  TOptions options;
  TSessionValues session;
  BatchOptions(command, options, session);
  CheckOutput(command);
  CheckOcrLanguages(command);
  const int jobs = command.Jobs > 0 ? command.Jobs : BatchDefaultJobs();
  return WriteOutput(command, options, session.ZoomPercent, jobs, seed, decodeBudget, display);
}
