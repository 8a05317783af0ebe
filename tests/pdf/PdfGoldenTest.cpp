// Whole documents compared byte for byte with checked-in files, the date texts masked.
// Setting PAPERLOOM_UPDATE_GOLDEN=1 rewrites the files from the current output; review the
// difference before committing it.
#include <cstdlib>

#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::FixedClock;
using pdftest::MaskDates;
using pdftest::SaveChecked;

namespace {

// Builds complete documents through the public TPdfDoc calls and compares the saved bytes with
// stored files. Each test fixes the clock, fills a document, saves it with SaveChecked and hands
// the bytes to ExpectSameAsGolden; both draw the same small image. Because the comparison covers
// the whole file, adding, removing or reordering calls in a test can change the output and then
// needs new golden files.
std::unique_ptr<TPdfImage> CheckerImage() {
  auto image = TPdfImage::Create(nullptr);
  TPdfDictionary& a = image->Attributes();
  a.Put("Type", std::make_unique<TPdfName>("XObject"));
  a.Put("Subtype", std::make_unique<TPdfName>("Image"));
  a.Put("ColorSpace", std::make_unique<TPdfName>("DeviceRGB"));
  a.Put("Width", std::make_unique<TPdfNumber>(2));
  a.Put("Height", std::make_unique<TPdfNumber>(2));
  a.Put("BitsPerComponent", std::make_unique<TPdfNumber>(8));
  // The explicit length is needed because the data holds zero bytes: without it the string would
  // end after the first \xFF. Two by two pixels of three one-byte components make 12 bytes.
  image->Data() = std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  return image;
}

void ExpectSameAsGolden(const std::string& pdf, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(PAPERLOOM_FIXTURES_DIR) / "pdf" / name;
  // Any value of the variable triggers the rewrite, even an empty one. The file gets the unmasked
  // bytes and is then read back, so the comparison below passes once the write has succeeded.
  if (std::getenv("PAPERLOOM_UPDATE_GOLDEN") != nullptr) testsupport::WriteFile(golden, pdf);
  EXPECT_EQ(MaskDates(pdf), MaskDates(testsupport::ReadFile(golden)));
}

TEST(PdfGolden, OnePageDocumentWithAnImage) {
  FixedClock clock(2024, 6, 1, 12, 0, 0);
  testsupport::TempDir folder;
  TPdfDoc doc;
  doc.NewDocument();
  TPdfInfo& info = *doc.GetInfo();
  info.SetAuthor("Ren\xC3\xA9 (Scanner)");
  info.SetTitle(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC");
  doc.GetRoot()->SetPageLayout(plSinglePage);
  doc.AddPage();
  doc.AddImage("PRJpegImage1", CheckerImage());
  doc.GetCanvas()->DrawXObject(21, 19.5f, 554, 803, "PRJpegImage1");
  ExpectSameAsGolden(SaveChecked(doc, folder), "one-page.pdf");
}

TEST(PdfGolden, TwoPagesWithOutlinesAndOpenAction) {
  FixedClock clock(2024, 6, 1, 12, 0, 0);
  testsupport::TempDir folder;
  TPdfDoc doc;
  doc.SetUseOutlines(true);
  doc.NewDocument();
  doc.GetRoot()->SetPageMode(pmUseOutlines);
  doc.GetRoot()->SetViewerPreference({vpFitWindow});
  doc.AddImage("Img", CheckerImage());
  for (int page = 1; page <= 2; ++page) {
    doc.AddPage();
    doc.GetCanvas()->SetPageHeight(873);
    doc.GetCanvas()->SetPageWidth(700);
    if (page == 1) {
      TPdfDestination* open = doc.NewDestination();
      // The page height was set to 873 above, so this destination lies at 883, while the outline
      // entry of the same page uses 873.
      open->SetCoordinate(TPdfDestination::kTop, open->PageHeight() + 10);
      doc.GetRoot()->SetOpenAction(open);
    }
    TPdfOutlineEntry* entry = doc.GetOutlineRoot()->AppendChild();
    TPdfDestination* dest = doc.NewDestination();
    dest->SetCoordinate(TPdfDestination::kTop, dest->PageHeight());
    entry->SetDest(dest);
    entry->SetTitle("Page " + std::to_string(page));
    doc.GetCanvas()->DrawXObjectEx(21, 21, 700, 900, 21, 21, 658, 831, "Img");
  }
  ExpectSameAsGolden(SaveChecked(doc, folder), "two-pages-outlines.pdf");
}

}  // namespace
