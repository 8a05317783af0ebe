#include "editor/PdfExport.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <array>

#include "editor/Dialogs.h"
#include "editor/Project.h"
#include "editor/Rounding.h"
#include "imaging/Conversions.h"
#include "imaging/Resample.h"
#include "pdf/ExportTemplate.h"
#include "pdf/PReport.h"

namespace {

constexpr TDateTime kCreationDate = 38451.11646754629;

// Page modes by layout index ("Fullscreen", "None", "Outlines", "Thumbnails").
constexpr std::array<TPdfPageMode, 4> kPageModes{pmFullScreen, pmUseNone, pmUseOutlines,
                                                 pmUseThumbs};

int PageUnits(int screen, int zoom) {
  return ScaleRound(screen, 100, zoom);
}

void FillBitmap(TBitmap& bitmap, const QColor& colour) {
  const uint8_t pixel[4] = {static_cast<uint8_t>(colour.blue()),
                            static_cast<uint8_t>(colour.green()),
                            static_cast<uint8_t>(colour.red()), 255};
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) std::copy(pixel, pixel + 4, row + 4 * x);
  }
}

void DrawImages(Project& project, int page, TBitmap& target) {
  const int zoom = project.ZoomPercent();
  for (int k = 0; k < project.ImageCount(); ++k) {
    const PlacedImageRecord& image = project.Image(k);
    if (image.Page != page || !image.Alive) continue;
    const QRect& b = image.Bounds;
    const int left = PageUnits(b.x(), zoom);
    const int top = PageUnits(b.y(), zoom);
    const int width = PageUnits(b.x() + b.width(), zoom) - left;
    const int height = PageUnits(b.y() + b.height(), zoom) - top;
    if (width <= 0 || height <= 0) continue;
    ResampleInto(image.Picture.ToBitmap(width, height), target, left, top, width, height);
  }
}

// Labels are drawn over the images, each on a box of the page colour one cell high.
void DrawLabels(Project& project, int page, TBitmap& target) {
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

void RenderPage(Project& project, int page, TBitmap& bitmap) {
  const TOptions& options = project.Options();
  bitmap.SetSize(options.WidthValue(), options.HeightValue(), 32);
  FillBitmap(bitmap, project.Page(page).Colour);
  DrawImages(project, page, bitmap);
  DrawLabels(project, page, bitmap);
  if (options.Grayscale) ConvertToGrayscale(bitmap);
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
  if (options.LayoutIndex >= 0 && options.LayoutIndex < static_cast<int>(kPageModes.size())) {
    report.SetPageMode(kPageModes[options.LayoutIndex]);
  }
}

QString WithPdfExtension(const QString& fileName) {
  return QFileInfo(fileName).fileName().contains(u'.') ? fileName : fileName + ".pdf";
}

}  // namespace

void ConfigureExportReport(TPReport& report) {
  report.SetCreator("Quorvane");
  report.SetCreationDate(kCreationDate);
  report.SetUseOutlines(true);
  report.SetViewerPreference(TPdfViewerPreferences());
  report.SetPageMode(pmUseThumbs);
}

void WritePdf(Project& project, const QString& fileName, TPReport& report,
              TExportTemplate& exportTemplate, const TExportProgress& progress) {
  const int maximum = project.PageCount() - 1;
  try {
    ApplyReportSettings(project.Options(), fileName, report, exportTemplate);
    report.StartDocument();
    TBitmap page;  // one bitmap serves every page
    if (progress) progress(1, maximum);
    project.PositionWalk([&](int position, int visited) {
      if (visited >= 0) {
        RenderPage(project, visited, page);
        exportTemplate.PrintJpegPage(EncodeJpeg(page, project.Options().Compression.toStdString()));
      }
      if (progress) progress(position, maximum);
    });
    report.FinishDocument();
  } catch (...) {
    report.AbortDocument();
    throw;
  }
}

void ExportPdf(Project& project, TDialogs& dialogs, TPReport& report,
               TExportTemplate& exportTemplate, const TExportProgress& progress) {
  const int maximum = project.PageCount() - 1;
  QString chosen;
  if (dialogs.SaveFile(TFileDialog::SavePdf, {{"pdf", "*.pdf"}}, chosen)) {
    const QString fileName = WithPdfExtension(chosen);
    const QString existing = QFileInfo::exists(chosen)     ? chosen
                             : QFileInfo::exists(fileName) ? fileName
                                                           : QString();
    if (existing.isEmpty() || dialogs.Confirm("Do you want do overwrite: " + existing)) {
      dialogs.SetFileName(TFileDialog::SavePdf, fileName);
      try {
        WritePdf(project, fileName, report, exportTemplate, progress);
      } catch (const std::exception&) {
        dialogs.ShowMessage("Could not create pdf");
      }
    }
  }
  if (progress) progress(0, maximum);
}
