/*
 * Builds a page holding a panel holding an image, and prints one JPEG per page through the shared
 * report. SetPageSize comes before printing, as it fixes the geometry that the text layer is later
 * placed by. Printing the page fires its handler, which adds the outline entry and, on page 1, the
 * open action.
 */
#include "pdf/ExportTemplate.h"

#include <string>

TExportTemplate::TExportTemplate(TPReport& report) : report_(report) {
  page_.SetName("PRPage1");
  page_.SetBounds(0, 0, 700, 873);
  page_.SetMarginTop(20);
  page_.SetMarginLeft(20);
  page_.SetMarginRight(20);
  page_.SetMarginBottom(20);
  // The handler captures this, so the template must stay at one address while the page can print;
  // copying is deleted for that.
  page_.OnPrintPage = [this](TPRPage& sender, TPRCanvas& canvas) {
    PRPage1PrintPage(sender, canvas);
  };

  panel_.SetName("PRLayouTPanel1");
  panel_.SetParent(&page_);
  panel_.SetBounds(21, 21, 658, 831);
  panel_.SetAlign(alClient);

  image_.SetName("PRJpegImage1");
  image_.SetParent(&panel_);
  image_.SetBounds(0, 0, 658, 831);
  image_.SetAlign(alClient);
  image_.SetSharedImage(true);
}

void TExportTemplate::SetPageSize(int32_t width, int32_t height, int32_t margin) {
  page_.SetHeight(height + margin);
  page_.SetWidth(width + margin);
  // An odd margin loses a unit: 41 widens the page by 41 but gives 20 on each side.
  page_.SetMarginTop(margin / 2);
  page_.SetMarginBottom(margin / 2);
  page_.SetMarginLeft(margin / 2);
  page_.SetMarginRight(margin / 2);
  panel_.SetHeight(height + margin);
  panel_.SetWidth(width + margin);
  image_.SetHeight(height);
  image_.SetWidth(width);
}

void TExportTemplate::PrintJpegPage(const TJPEGImage& jpeg) {
  image_.AssignPicture(TPicture(jpeg));
  image_.SetSharedImage(false);
  report_.PrintPage(page_);
}

// The text is taken by value because it is scaled in place below.
void TExportTemplate::PrintJpegPage(const TJPEGImage& jpeg, std::vector<TPdfTextLine> text) {
  PrintJpegPage(jpeg);
  if (text.empty()) return;
  // The picture's top-left corner and its units in PDF units, as the image item places it.
  const TPRUnits& units = report_.Canvas().Units();
  const TPRRect panel = panel_.BoundsRect();
  const TPRRect image = image_.BoundsRect();
  const double scale = units.ToPdf(1);
  const double left = units.ToPdf(int64_t{panel.Left} + image.Left);
  // PDF's y axis runs up from the bottom of the page, so the picture's top is the page height less
  // its offset, and each word's y is subtracted from it.
  const double top =
      units.ToPdfRounded(page_.Height()) - units.ToPdf(int64_t{panel.Top} + image.Top);
  for (TPdfTextLine& line : text) {
    line.FontSize = static_cast<float>(line.FontSize * scale);
    for (TPdfTextWord& word : line.Words) {
      word.X = static_cast<float>(left + word.X * scale);
      word.Y = static_cast<float>(top - word.Y * scale);
      word.Length = static_cast<float>(word.Length * scale);
    }
  }
  // Must follow the printing above, since the text goes onto the content canvas of the page just
  // printed.
  DrawInvisibleText(*report_.Canvas().ContentCanvas(), text);
}

void TExportTemplate::PRPage1PrintPage(TPRPage&, TPRCanvas&) {
  if (report_.CurrentPageNumber() == 1) {
    report_.SetOpenAction(report_.CreateDestination());
    TPRDestination* openAction = report_.GetOpenAction();
    openAction->SetKind(dkXYZ);
    openAction->SetZoom(1);
  }
  TPROutlineEntry* entry = report_.GetOutlineRoot()->AppendChild();
  TPRDestination* destination = report_.CreateDestination();
  entry->SetDest(destination);
  destination->SetPosition(TPdfDestination::kTop, 0);
  entry->SetTitle("Page " + std::to_string(report_.CurrentPageNumber()));
}
