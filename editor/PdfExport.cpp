#include "editor/PdfExport.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <array>
#include <cstring>
#include <vector>

#include "editor/Dialogs.h"
#include "editor/OrderedJobs.h"
#include "editor/Project.h"
#include "editor/Rounding.h"
#include "imaging/Conversions.h"
#include "imaging/Resample.h"
#include "ocr/OcrRecogniser.h"
#include "pdf/ExportTemplate.h"
#include "pdf/FileSaving.h"
#include "pdf/PReport.h"

namespace {

constexpr TDateTime kCreationDate = 38451.11646754629;

// Page modes by layout index ("Fullscreen", "None", "Outlines", "Thumbnails").
constexpr std::array<TPdfPageMode, 4> kPageModes{pmFullScreen, pmUseNone, pmUseOutlines,
                                                 pmUseThumbs};

int PageUnits(int screen, int zoom) {
  return ScaleRound(screen, 100, zoom);
}

// A rendered page waiting for its turn in the document.
struct TRenderedPage {
  TJPEGImage Jpeg;
  std::vector<TPdfTextLine> Text;
};

// Fills a 32-bit bitmap: the first row pixel by pixel, the others as copies of it.
void FillBitmap(TBitmap& bitmap, const QColor& colour) {
  if (bitmap.Empty()) return;
  const uint8_t pixel[4] = {static_cast<uint8_t>(colour.blue()),
                            static_cast<uint8_t>(colour.green()),
                            static_cast<uint8_t>(colour.red()), 255};
  uint8_t* first = bitmap.ScanLine(0);
  for (int x = 0; x < bitmap.Width(); ++x) std::copy(pixel, pixel + 4, first + 4 * x);
  for (int y = 1; y < bitmap.Height(); ++y) {
    std::memcpy(bitmap.ScanLine(y), first, 4 * static_cast<size_t>(bitmap.Width()));
  }
}

void DrawImages(const Project& project, int page, TBitmap& target) {
  const int zoom = project.ZoomPercent();
  // Shared by the page's pictures, dropped with the page: kept from page to page it would
  // hold a scan's size per thread and save nothing (the allocator reuses the memory anyway).
  TBitmap scratch;
  for (int k = 0; k < project.ImageCount(); ++k) {
    const PlacedImageRecord& image = project.Image(k);
    if (image.Page != page || !image.Alive) continue;
    const QRect placed = PageBoundsOf(image.Bounds, zoom);
    const int width = placed.width();
    const int height = placed.height();
    if (width <= 0 || height <= 0) continue;
    ResampleInto(image.Picture.BitmapForDrawing(width, height, scratch), target, placed.x(),
                 placed.y(), width, height);
  }
}

// Labels are drawn over the images, each on a box of the page colour one cell high.
void DrawLabels(const Project& project, int page, TBitmap& target) {
  const int zoom = project.ZoomPercent();
  const QColor pageColour = project.Page(page).Colour;
  QImage canvas;
  QPainter painter;
  for (int k = 0; k < project.LabelCount(); ++k) {
    const TextLabelRecord& label = project.Label(k);
    if (label.Page != page || !label.Alive || label.Caption.isEmpty()) continue;
    if (!painter.isActive()) {
      canvas = QImage(target.ScanLine(0), target.Width(), target.Height(),
                      static_cast<qsizetype>(target.RowStride()), QImage::Format_RGB32);
      if (canvas.isNull() || !painter.begin(&canvas)) return;
    }
    TFont font = label.Font;
    font.Height = PageUnits(label.Bounds.height(), zoom);
    const QFont qfont = ToQFont(font);
    const QFontMetrics metrics(qfont);
    const int x = PageUnits(label.Bounds.x(), zoom);
    const int y = PageUnits(label.Bounds.y(), zoom);
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(label.Caption), font.Height),
                     pageColour);
    painter.setFont(qfont);
    painter.setPen(font.Color);
    painter.drawText(QPoint(x, y + metrics.ascent()), label.Caption);
  }
}

// One step of the position walk: the position after it and the alive page it visited (-1).
struct TWalkStep {
  int Position;
  int Page;
};

// Hands the progress callback the walk's steps in order, as far as the pages printed allow.
class TWalkProgress {
 public:
  TWalkProgress(const std::vector<TWalkStep>& steps, int maximum, const TExportProgress& progress)
      : steps_(steps), maximum_(maximum), progress_(progress) {}

  void ReportUpTo(size_t end) {
    for (; reported_ < end; ++reported_) {
      if (progress_) progress_(steps_[reported_].Position, maximum_);
    }
  }

 private:
  const std::vector<TWalkStep>& steps_;
  const int maximum_;
  const TExportProgress& progress_;
  size_t reported_ = 0;
};

// Renders the visited pages on the settings' threads and prints them in walk order. The step
// of a page and the empty steps after it are reported once the page is printed, as a walk
// that renders each page in its step would report them.
void PrintPages(const Project& project, const std::vector<TWalkStep>& steps, int maximum,
                TExportTemplate& exportTemplate, const TExportProgress& progress,
                const TExportSettings& settings) {
  std::vector<int> pages;
  std::vector<size_t> stepOfPage;
  for (size_t s = 0; s < steps.size(); ++s) {
    if (steps[s].Page < 0) continue;
    pages.push_back(steps[s].Page);
    stepOfPage.push_back(s);
  }
  const int count = static_cast<int>(pages.size());
  const auto nextPageStep = [&](int i) {
    return i < count ? stepOfPage[static_cast<size_t>(i)] : steps.size();
  };
  TWalkProgress walk(steps, maximum, progress);
  walk.ReportUpTo(nextPageStep(0));

  const int jobs = settings.Jobs > 0 ? settings.Jobs : DefaultJobCount();
  const auto threads = static_cast<size_t>(jobs);
  std::vector<TBitmap> bitmaps(threads);  // one page bitmap per thread
  std::vector<std::unique_ptr<TOcrRecogniser>> recognisers(threads);
  TOcrCache runCache;
  TOcrCache& cache = settings.OcrCache != nullptr ? *settings.OcrCache : runCache;
  const auto cancelled = [&settings] { return settings.Cancelled && settings.Cancelled(); };
  const auto produce = [&](int worker, int i) {
    const auto w = static_cast<size_t>(worker);
    const int page = pages[static_cast<size_t>(i)];
    TRenderedPage rendered{RenderExportPage(project, page, bitmaps[w]), {}};
    if (settings.Ocr.On()) {
      if (cancelled()) throw TExportCancelled();
      if (!recognisers[w]) {
        recognisers[w] =
            CreateOcrRecogniser(settings.Ocr.Languages, settings.Ocr.DetectOrientation);
      }
      try {
        rendered.Text =
            PageTextLayer(project, page, settings.Ocr, cache, *recognisers[w], cancelled);
      } catch (const EOcrCancelled&) {
        throw TExportCancelled();
      }
    }
    return rendered;
  };
  const auto commit = [&](int i, TRenderedPage&& page) {
    if (cancelled()) throw TExportCancelled();
    exportTemplate.PrintJpegPage(page.Jpeg, std::move(page.Text));
    walk.ReportUpTo(nextPageStep(i + 1));
    if (settings.PagePrinted) settings.PagePrinted(i + 1, count);
  };
  std::function<void()> waiting;
  if (settings.Waiting) {
    waiting = [&] {
      settings.Waiting();
      if (cancelled()) throw TExportCancelled();
    };
  }
  TOrderedJobs<TRenderedPage>::Run(count, jobs, 2 * jobs, produce, commit, waiting);
  walk.ReportUpTo(steps.size());
}

void ApplyReportSettings(const TOptions& options, const QString& fileName, TPReport& report,
                         TExportTemplate& exportTemplate) {
  report.SetFileName(QFile::encodeName(fileName).toStdString());
  report.SetTitle(options.Title.toStdString());
  report.SetAuthor("Quorvane");
  const int height = options.HeightValue();
  const int width = options.WidthValue();
  const int margin = options.MarginValue();
  exportTemplate.SetPageSize(width, height, margin);
  report.SetPageResolution(options.ResolutionValue());
  if (options.LayoutIndex >= 0 && options.LayoutIndex < static_cast<int>(kPageModes.size())) {
    report.SetPageMode(kPageModes[static_cast<size_t>(options.LayoutIndex)]);
  }
}

// The second line of the failure message: the error's own text, which names the file when
// the file is the trouble; other reasons get the file named before them. A project without
// pages is said in plain words rather than in the writer's.
QString FailureReason(Project& project, const std::exception& error,
                      const QString& fileName) {
  const QString reason = project.DocumentOrder().empty()
                             ? QStringLiteral("There is no page to save.")
                             : QString::fromStdString(error.what());
  if (reason.contains(fileName)) return reason;
  return "\"" + fileName + "\": " + reason;
}

QString CancelledText(const QString& fileName, bool existed) {
  return existed ? "The export was cancelled; \"" + fileName + "\" was left as it was."
                 : "The export was cancelled; no file was written.";
}

QString WithPdfExtension(const QString& fileName) {
  return QFileInfo(fileName).fileName().contains(u'.') ? fileName : fileName + ".pdf";
}

}  // namespace

TJPEGImage RenderExportPage(const Project& project, int page, TBitmap& bitmap) {
  const TOptions& options = project.Options();
  // FillBitmap writes every pixel.
  bitmap.SetSizeForOverwrite(options.WidthValue(), options.HeightValue(), 32);
  FillBitmap(bitmap, project.Page(page).Colour);
  DrawImages(project, page, bitmap);
  DrawLabels(project, page, bitmap);
  if (options.Grayscale) ConvertToGrayscale(bitmap);
  return EncodeJpeg(bitmap, options.Compression.toStdString());
}

TPdfExportStream::TPdfExportStream(const TOptions& options, const QString& fileName,
                                   TPReport& report, TExportTemplate& exportTemplate)
    : report_(report), exportTemplate_(exportTemplate) {
  try {
    // A FIFO or device would only be found after every page is rendered.
    CheckSaveTarget(QFile::encodeName(fileName).toStdString());
    ApplyReportSettings(options, fileName, report, exportTemplate);
    report.StartDocument();
  } catch (...) {
    report.AbortDocument();
    throw;
  }
}

TPdfExportStream::~TPdfExportStream() {
  if (!finished_) report_.AbortDocument();
}

void TPdfExportStream::PrintPage(const TJPEGImage& page) {
  exportTemplate_.PrintJpegPage(page);
}

void TPdfExportStream::PrintPage(const TJPEGImage& page, std::vector<TPdfTextLine> text) {
  exportTemplate_.PrintJpegPage(page, std::move(text));
}

void TPdfExportStream::Finish() {
  report_.FinishDocument();
  finished_ = true;
}

void TPdfExportStream::Finish(std::ostream& out) {
  report_.FinishDocument(out);
  finished_ = true;
}

void ConfigureExportReport(TPReport& report) {
  report.SetCreator("Quorvane");
  report.SetCreationDate(kCreationDate);
  report.SetUseOutlines(true);
  report.SetViewerPreference(TPdfViewerPreferences());
  report.SetPageMode(pmUseThumbs);
}

void WritePdf(Project& project, const QString& fileName, TPReport& report,
              TExportTemplate& exportTemplate, const TExportProgress& progress,
              const TExportSettings& settings) {
  const int maximum = project.PageCount() - 1;
  TPdfExportStream output(project.Options(), fileName, report, exportTemplate);
  if (progress) progress(1, maximum);
  std::vector<TWalkStep> steps;
  project.PositionWalk([&steps](int position, int visited) {
    steps.push_back({position, visited});
  });
  if (settings.Waiting) {
    const TOptions options = project.Options();
    const std::unique_ptr<Project> copy = project.Snapshot(options);
    PrintPages(*copy, steps, maximum, exportTemplate, progress, settings);
  } else {
    PrintPages(project, steps, maximum, exportTemplate, progress, settings);
  }
  output.Finish();
}

bool ExportPdf(Project& project, TDialogs& dialogs, TPReport& report,
               TExportTemplate& exportTemplate, const TExportProgress& progress,
               const TExportSettings& settings) {
  const int maximum = project.PageCount() - 1;
  bool written = false;
  QString chosen;
  if (dialogs.SaveFile(TFileDialog::SavePdf, {{"pdf", "*.pdf"}}, chosen)) {
    const QString fileName = WithPdfExtension(chosen);
    const QString existing = QFileInfo::exists(chosen)     ? chosen
                             : QFileInfo::exists(fileName) ? fileName
                                                           : QString();
    if (existing.isEmpty() || dialogs.Confirm("Do you want do overwrite: " + existing)) {
      dialogs.SetFileName(TFileDialog::SavePdf, fileName);
      const bool existed = QFileInfo::exists(fileName);
      try {
        WritePdf(project, fileName, report, exportTemplate, progress, settings);
        written = true;
      } catch (const TExportCancelled&) {
        dialogs.ShowMessage(CancelledText(fileName, existed));
      } catch (const std::exception& error) {
        dialogs.ShowWarning("Could not create pdf\n" + FailureReason(project, error, fileName));
      }
    }
  }
  if (progress) progress(0, maximum);
  return written;
}
