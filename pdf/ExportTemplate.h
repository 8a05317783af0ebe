#pragma once
// The export page template: the report page through which the export prints every PDF page.
//
//   PRPage1         TPRPage         0, 0, 700 x 873, margins 20, OnPrintPage = PRPage1PrintPage
//   PRLayouTPanel1  TPRLayoutPanel  on PRPage1: 21, 21, 658 x 831, alClient
//   PRJpegImage1    TPRJpegImage    on PRLayouTPanel1: 0, 0, 658 x 831, alClient, SharedImage,
//                                   Stretch and Printable on
//
// Each printed page gets an outline entry "Page N"; the first one becomes the open action.
// The item's name is the stem of every image name in the files the export writes.
#include <cstdint>
#include <vector>

#include "imaging/Picture.h"
#include "pdf/PRJpegImage.h"
#include "pdf/PReport.h"
#include "pdf/PdfTextLayer.h"

class TExportTemplate {
 public:
  // Prints through the report component, which must outlive the template.
  explicit TExportTemplate(TPReport& report);
  TExportTemplate(const TExportTemplate&) = delete;
  TExportTemplate& operator=(const TExportTemplate&) = delete;

  TPRPage& PRPage1() { return page_; }
  TPRLayoutPanel& PRLayouTPanel1() { return panel_; }
  TPRJpegImage& PRJpegImage1() { return image_; }

  // The export's sizes for pictures of width x height page units and a margin: page height and
  // width height + margin and width + margin; margins top, bottom, left and right margin / 2
  // (truncated, subject to the page's margin rule); panel height and width as the page's;
  // item height and width height and width. Set in this order, so the page's layout runs as
  // the margins change.
  void SetPageSize(int32_t width, int32_t height, int32_t margin);
  // Gives the item a copy of the JPEG, switches SharedImage off (each page its own image
  // object) and prints PRPage1 into the report's open document. Errors pass on; the
  // document stays open for the caller to abort.
  void PrintJpegPage(const TJPEGImage& jpeg);
  // The same, then the text as the page's invisible text layer over the image. The text's
  // positions, lengths and sizes are report units from the picture's top-left corner, y down
  // (the lines' quarter turns as seen on the picture), scaled to PDF units as the picture is;
  // no text adds nothing to the page.
  void PrintJpegPage(const TJPEGImage& jpeg, std::vector<TPdfTextLine> text);

  // The page's print handler: on page 1 a destination becomes the open action (XYZ, zoom 1,
  // top = page height + 10); every page gets a new last outline entry "Page N" showing the
  // page's top edge. Needs the report's UseOutlines on, else the report refuses
  // GetOutlineRoot.
  void PRPage1PrintPage(TPRPage& sender, TPRCanvas& canvas);

 private:
  TPReport& report_;
  TPRPage page_;
  TPRLayoutPanel panel_;
  TPRJpegImage image_;
};
