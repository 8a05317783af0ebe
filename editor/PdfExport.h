#pragma once
// "Save to pdf": every alive page of the project, in document order, is rendered at the
// options' page size into one bitmap (page colour, then the placed images resampled into
// their boxes, then the labels' texts), optionally greyed, compressed as JPEG and printed as
// the only image of one PDF page through the report component and the export page template.
#include <QString>
#include <functional>
#include <ostream>
#include <vector>

#include "base/Exception.h"
#include "editor/PageText.h"
#include "imaging/Picture.h"

class Project;
class TOptions;
class TDialogs;
class TExportTemplate;
class TPReport;

// Progress of an export: position and maximum of the main window's progress bar. Called on
// the exporting thread after every step of the page walk, and with position 0 at the end.
using TExportProgress = std::function<void(int position, int maximum)>;

// How an export runs. Pages are rendered, greyed and encoded on `Jobs` threads, at most two
// pages per thread ahead of the document, and printed into it on the exporting thread in
// document order: the file is the same byte for byte whatever the number of jobs (the image
// names are drawn in page order), and memory holds a few page bitmaps, not the document's.
struct TExportSettings {
  int Jobs = 0;  // threads rendering pages; 0 or less: one per processor core
  // Called on the exporting thread after each page is printed: pages printed, pages to print.
  std::function<void(int printed, int total)> PagePrinted;
  // Text recognition: each page's placed pictures are recognised on the render threads (one
  // recogniser per thread, made once per export) and their words, with the labels' words,
  // become the page's invisible text layer. Off: the file is as it was without this option.
  TOcrSettings Ocr;
  // Keeps recognised pictures across exports; null: the export keeps them for its own run.
  TOcrCache* OcrCache = nullptr;
  // Asked on the exporting thread between pages and on the render threads before and while
  // a page is recognised (between the lines a recogniser reads, so that a long page stops
  // within a moment); true ends the export with TExportCancelled (no file is written). Must be
  // safe to call on several threads at once.
  std::function<bool()> Cancelled;
  // Called on the exporting thread about every 40 ms while it waits for a page to be
  // rendered, so that the caller can run its event loop: a window keeps painting and its
  // cancel button can be pressed. With it, every page is rendered off the exporting thread
  // (also with one job), and the pages are read from a copy of the project taken when the
  // export starts, so that whatever the events change in the project does not reach the
  // render threads. An exception of Waiting ends the export as a failure does.
  std::function<void()> Waiting;
};

// An export that was cancelled.
class TExportCancelled : public Exception {
 public:
  TExportCancelled() : Exception("Cancelled") {}
};

// The values stored with the report component that the export does not change: Creator
// "Quorvane", the creation date of 9 April 2005 02:47:42, outlines on, no viewer preference,
// page mode "UseThumbs" until an export sets it. For a newly made report component.
void ConfigureExportReport(TPReport& report);

// Renders alive page `page` as the export prints it, into `bitmap` (scratch memory of the
// caller's, reused from page to page), and encodes it. Reads the project only, so that
// several pages render at once.
TJPEGImage RenderExportPage(const Project& project, int page, TBitmap& bitmap);

// An export document that takes its pages one at a time, so that a caller rendering pages as
// their pictures arrive never holds the whole document: the constructor refuses a fileName
// that exists and is no regular file, applies the options and starts the document; pages
// are printed in the order given; Finish writes the file. Destroyed unfinished (an error),
// the document is aborted and fileName left as it was.
class TPdfExportStream {
 public:
  TPdfExportStream(const TOptions& options, const QString& fileName, TPReport& report,
                   TExportTemplate& exportTemplate);
  ~TPdfExportStream();
  TPdfExportStream(const TPdfExportStream&) = delete;
  TPdfExportStream& operator=(const TPdfExportStream&) = delete;

  void PrintPage(const TJPEGImage& page);
  // The page with its invisible text layer (empty: as PrintPage(page)).
  void PrintPage(const TJPEGImage& page, std::vector<TPdfTextLine> text);
  void Finish();
  // Writes the document to the stream rather than to fileName.
  void Finish(std::ostream& out);

 private:
  TPReport& report_;
  TExportTemplate& exportTemplate_;
  bool finished_ = false;
};

// Writes the project to fileName as it stands (no question asked, no extension added): sets
// the report's properties, the template's sizes and the page resolution of the options,
// starts a document, prints one page per alive page and writes the file; a fileName that
// exists and is no regular file is refused before anything is rendered. The project must
// not change while it runs: the pages are read on the render threads. On any failure the document
// is aborted, the file named fileName is left as it was, and the error passes on.
void WritePdf(Project& project, const QString& fileName, TPReport& report,
              TExportTemplate& exportTemplate, const TExportProgress& progress,
              const TExportSettings& settings = {});

// The whole command: asks for the file name in the PDF save dialog, ".pdf" appended to a name
// without extension; asks "Do you want do overwrite: " + name when the name exists (as chosen
// or once extended); then WritePdf. Every failure after the questions ends in the warning
// "Could not create pdf" with the reason on a second line (the file and the error's text);
// a cancelled export (TExportSettings::Cancelled) ends in a message that says so and that
// nothing was written. The project is not changed. True when the file was written.
bool ExportPdf(Project& project, TDialogs& dialogs, TPReport& report,
               TExportTemplate& exportTemplate, const TExportProgress& progress,
               const TExportSettings& settings = {});
