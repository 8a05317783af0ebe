// The report component: properties, document lifecycle, navigation wrappers and the way it
// writes its file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <typeinfo>

#include "pdf/PRJpegImage.h"
#include "pdf/PReport.h"
#include "tests/hostile/ChildRun.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/TestJpeg.h"

namespace fs = std::filesystem;
using pdftest::ExpectError;

namespace {

// A page holding nothing; printing it adds a PDF page of its size.
struct BlankPage {
  TPRPage page;
  BlankPage(int32_t width, int32_t height) { page.SetBounds(0, 0, width, height); }
};

// Joins the document properties into one string, so that a single comparison shows whether one of
// them changed. The file name and the compression method are left out, because they may change
// while a document is open. The classic locale keeps digit grouping and decimal commas out of the
// numbers. The stream prints six significant digits, just enough for a date such as 45352.5.
std::string Snapshot(const TPReport& r) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << r.Author() << '|' << r.CreationDate() << '|' << r.Creator() << '|' << r.Keywords() << '|'
    << r.ModDate() << '|' << r.Subject() << '|' << r.Title() << '|' << int(r.PageLayout()) << '|'
    << int(r.PageMode()) << '|' << int(r.NonFullScreenPageMode()) << '|' << r.UseOutlines() << '|'
    << int(r.ViewerPreference().Bits());
  return s.str();
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator returns entries in no fixed order, so the names are sorted before tests
  // compare them with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// The object "n 0 obj" of a saved file, without its frame.
std::string ObjectText(const std::string& pdf, int number) {
  // The leading line break anchors the number: without it, a search for object 1 would also match
  // the end of "11 0 obj".
  const std::string head = "\r\n" + std::to_string(number) + " 0 obj\r\n";
  const size_t start = pdf.find(head);
  if (start == std::string::npos) return "";
  // The search starts behind the head, and the line break before "endobj" counts as part of the
  // frame, so the returned text ends with the last line of the object itself.
  const size_t end = pdf.find("\r\nendobj", start + head.size());
  return pdf.substr(start + head.size(), end - start - head.size());
}

TEST(ReportTest, NewComponentHasItsDefaults) {
  // The clock has to be fixed before the report is constructed, since a new report already carries
  // the current time as its creation date.
  pdftest::FixedClock clock(2024, 3, 1, 12, 0, 0);
  TPReport report;
  EXPECT_EQ(report.FileName(), "default.pdf");
  EXPECT_EQ(report.CreationDate(), PdfNow());
  EXPECT_DOUBLE_EQ(report.CreationDate(), 45352.5);  // 1 March 2024, noon
  EXPECT_EQ(report.ModDate(), 0);
  // Read in the order of Snapshot: no author, the creation date, no creator or keywords,
  // modification date 0, no subject or title. The last five zeros are page layout, page mode, mode
  // after full screen, the outlines flag and the viewer preference bits.
  EXPECT_EQ(Snapshot(report), "|45352.5|||0|||0|0|0|0|0");
  EXPECT_EQ(report.CompressionMethod(), cmNone);
  EXPECT_FALSE(report.HasDocument());
  EXPECT_EQ(report.CurrentPageNumber(), 0);
}

TEST(ReportTest, PropertySettersAreRefusedWhileADocumentIsOpen) {
  struct Case {
    const char* message;
    std::function<void(TPReport&)> set;
  };
  // Every value here must differ from what a fresh report titled "old" holds, because the loop
  // ends by expecting the accepted call to change the snapshot. A new row needs such a value too.
  const Case cases[] = {
      {"SetAuthor --invalid operation.", [](TPReport& r) { r.SetAuthor("x"); }},
      {"SetCreationDate --invalid operation.", [](TPReport& r) { r.SetCreationDate(1); }},
      {"SetCreator --invalid operation.", [](TPReport& r) { r.SetCreator("x"); }},
      {"SetKeyWords --invalid operation.", [](TPReport& r) { r.SetKeyWords("x"); }},
      {"SetModDate --invalid operation.", [](TPReport& r) { r.SetModDate(1); }},
      {"SetSubject --invalid operation.", [](TPReport& r) { r.SetSubject("x"); }},
      {"SetTitle --invalid operation.", [](TPReport& r) { r.SetTitle("x"); }},
      {"SetPageLayout --invalid operation.", [](TPReport& r) { r.SetPageLayout(plOneColumn); }},
      {"SetPageMode --invalid operation.", [](TPReport& r) { r.SetPageMode(pmUseThumbs); }},
      {"SetNonFullScreenPageMode --invalid operation.",
       [](TPReport& r) { r.SetNonFullScreenPageMode(pmUseOutlines); }},
      {"SetUseOutlines --invalid operation.", [](TPReport& r) { r.SetUseOutlines(true); }},
      {"SetViewerPreference --invalid operation.",
       [](TPReport& r) { r.SetViewerPreference({vpFitWindow}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh report for each row keeps a value accepted at the end of one pass from hiding a
    // missing change in the next.
    TPReport report;
    report.SetTitle("old");
    report.StartDocument();
    const std::string before = Snapshot(report);
    ExpectError<EPdfInvalidOperation>([&] { c.set(report); }, c.message);
    // The refusal must come before the property is touched, and it must leave the document open.
    EXPECT_EQ(Snapshot(report), before);
    EXPECT_TRUE(report.HasDocument());
    report.AbortDocument();
    c.set(report);  // idle again: accepted
    EXPECT_NE(Snapshot(report), before);
  }
}

TEST(ReportTest, OperationsThatNeedAnOpenDocument) {
  TPReport idle;
  // This report has an open document but was started without outlines, so it shows that
  // GetOutlineRoot needs both an open document and the outlines property.
  TPReport noOutlines;
  noOutlines.StartDocument();
  BlankPage blank(100, 100);
  struct Case {
    const char* name;
    // ExpectError takes the class as a template argument, which a table row cannot supply, so the
    // class is carried as a type_info. FinishDocument differs from the other rows in raising a
    // plain Exception.
    const std::type_info& errorClass;
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {"SetOpenAction", typeid(EPdfInvalidOperation), [&] { idle.SetOpenAction(nullptr); },
       "SetOpenAction --invalid operation."},
      {"GetOpenAction", typeid(EPdfInvalidOperation), [&] { idle.GetOpenAction(); },
       "GetOpenAction --invalid operation."},
      {"GetOutlineRoot", typeid(EPdfInvalidOperation), [&] { idle.GetOutlineRoot(); },
       "GetOutlineRoot --invalid operation."},
      {"GetOutlineRoot without outlines", typeid(EPdfInvalidOperation),
       [&] { noOutlines.GetOutlineRoot(); }, "GetOutlineRoot --invalid operation."},
      {"CreateDestination", typeid(EPdfInvalidOperation), [&] { idle.CreateDestination(); },
       "CreateDestination --invalid operation."},
      {"FinishDocument", typeid(Exception), [&] { idle.FinishDocument(); }, "document is null.."},
      {"PrintPage", typeid(EPdfInvalidOperation), [&] { idle.PrintPage(blank.page); },
       "AddPage --current pages null."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdftest::ExpectErrorOf(c.errorClass, c.call, c.message);
  }
  // A refused call must not open a document as a side effect, nor close the one that was open.
  EXPECT_FALSE(idle.HasDocument());
  EXPECT_TRUE(noOutlines.HasDocument());
}

TEST(ReportTest, WritesCatalogAndInformationFromItsProperties) {
  testsupport::TempDir dir;
  // Neither date is set below, so both /CreationDate and /ModDate come out as this moment,
  // D:20240506070809, even though the ModDate property itself starts at 0.
  pdftest::FixedClock clock(2024, 5, 6, 7, 8, 9);
  TPReport report;
  report.SetFileName((dir / "props.pdf").string());
  report.SetAuthor("Ann");
  report.SetCreator("Quorvane");
  report.SetKeyWords("k1 k2");
  report.SetSubject("(sub)");
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "be" of "ber" would become part of \x9c. The two UTF-8 bytes C3 9C are one letter, written to
  // the file as the single byte DC.
  report.SetTitle(
      "\xC3\x9c"
      "ber");  // UTF-8 in, Windows-1252 out
  report.SetPageMode(pmUseOutlines);
  report.SetPageLayout(plTwoColumnLeft);
  report.SetNonFullScreenPageMode(pmUseThumbs);
  report.SetViewerPreference({vpHideToolbar, vpCenterWindow});
  report.SetUseOutlines(true);
  report.StartDocument();
  BlankPage blank(300, 200);
  report.PrintPage(blank.page);
  report.FinishDocument();
  EXPECT_FALSE(report.HasDocument());

  const auto path = dir / "props.pdf";
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(path);
  const std::string pdf = testsupport::ReadFile(path);
  // The expected text fixes the object numbers as well: 1 is the catalog, 2 the outline root, 3
  // the information, 4 the page tree and 5 the first page. Creating objects in another order
  // breaks these checks even if the file stays valid.
  EXPECT_EQ(ObjectText(pdf, 1),
            "<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 4 0 R\r\n/PageMode /UseOutlines\r\n"
            "/PageLayout /TwoColumnLeft\r\n/ViewerPreferences <<\r\n"
            "/NonFullScreenPageMode /UseThumbs\r\n/HideToolbar true\r\n/CenterWindow true\r\n>>\r\n"
            ">>");
  // Parentheses delimit PDF strings, so those inside the subject are expected with a backslash
  // before them.
  EXPECT_EQ(ObjectText(pdf, 3),
            "<<\r\n/Producer (Vellum version 0.9)\r\n/Author (Ann)\r\n"
            "/CreationDate (D:20240506070809)\r\n/Creator (Quorvane)\r\n/Keywords (k1 k2)\r\n"
            "/Subject (\\(sub\\))\r\n/Title (\xDC"
            "ber)\r\n/ModDate (D:20240506070809)\r\n>>");
  EXPECT_NE(ObjectText(pdf, 5).find("/MediaBox [0 0 300 200 ]"), std::string::npos);
}

TEST(ReportTest, FullScreenAfterFullScreenIsNotWritten) {
  testsupport::TempDir dir;
  TPReport report;
  // The setter raises no error for full screen but stores pmUseNone. The catalog below therefore
  // has no /ViewerPreferences entry at all.
  report.SetNonFullScreenPageMode(pmFullScreen);
  EXPECT_EQ(report.NonFullScreenPageMode(), pmUseNone);
  report.SetFileName((dir / "plain.pdf").string());
  report.StartDocument();
  BlankPage blank(100, 100);
  report.PrintPage(blank.page);
  report.FinishDocument();
  const std::string pdf = testsupport::ReadFile(dir / "plain.pdf");
  // Without outlines there is no outline root object, so the page tree is object 3 here rather
  // than 4.
  EXPECT_EQ(ObjectText(pdf, 1),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseNone\r\n"
            "/PageLayout /SinglePage\r\n>>");
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "plain.pdf");
}

TEST(ReportTest, FileNameMayChangeWhileOpenAndDefaultsToDefaultPdf) {
  testsupport::TempDir dir;
  const fs::path previous = fs::current_path();
  // No file name is set for the first save, so the relative "default.pdf" lands in the working
  // directory. Moving there first keeps the file inside the temporary folder.
  fs::current_path(dir.Path());
  TPReport report;
  BlankPage blank(100, 100);
  report.StartDocument();
  report.PrintPage(blank.page);
  report.FinishDocument();
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"default.pdf"}));

  report.StartDocument();
  report.PrintPage(blank.page);
  // The name is changed after the page is printed and still takes effect, so it is the name at
  // FinishDocument that decides where the file goes. The earlier default.pdf stays.
  report.SetFileName("renamed.pdf");
  report.SetCompressionMethod(cmNone);
  report.FinishDocument();
  // The working directory belongs to the whole process, so it is put back before the outside
  // readers run and before other tests start.
  fs::current_path(previous);
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"default.pdf", "renamed.pdf"}));
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "default.pdf");
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "renamed.pdf");
}

TEST(ReportTest, StartDocumentTwiceDiscardsTheFirstAndAbortWritesNothing) {
  testsupport::TempDir dir;
  TPReport report;
  report.SetFileName((dir / "out.pdf").string());
  BlankPage blank(100, 100);
  report.StartDocument();
  report.PrintPage(blank.page);
  report.PrintPage(blank.page);
  EXPECT_EQ(report.CurrentPageNumber(), 2);
  // No abort is needed before starting again: the two printed pages are dropped and the page count
  // goes from 2 back to 0.
  report.StartDocument();
  EXPECT_EQ(report.CurrentPageNumber(), 0);
  // The new document has no page, so there is nothing to save.
  ExpectError<EPdfInvalidOperation>([&] { report.FinishDocument(); },
                                    "SaveToStream --there is no document to save.");
  // A refused save does not close the document, so the caller can still print a page and try
  // again, or abort as done here.
  EXPECT_TRUE(report.HasDocument());
  report.AbortDocument();
  ExpectError<Exception>([&] { report.FinishDocument(); }, "document is null..");
  report.AbortDocument();  // idle: nothing happens
  // Neither the discarded document, the two failed saves nor the aborts may leave a file behind.
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

TEST(ReportTest, PrintPageCountsAndHandsTheCanvasToTheHandler) {
  TPReport report;
  report.StartDocument();
  BlankPage blank(320, 240);
  std::vector<int> seen;
  // The handler runs inside PrintPage, when the page has already been added: it sees page number 1
  // on the first call and 2 on the second. The canvas it receives is the report's own, attached to
  // the page content.
  blank.page.OnPrintPage = [&](TPRPage&, TPRCanvas& canvas) {
    EXPECT_EQ(&canvas, &report.Canvas());
    EXPECT_NE(canvas.ContentCanvas(), nullptr);
    seen.push_back(report.CurrentPageNumber());
  };
  report.PrintPage(blank.page);
  report.PrintPage(blank.page);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  report.AbortDocument();
  // Once the document is gone, the canvas must no longer point at its content.
  EXPECT_EQ(report.Canvas().ContentCanvas(), nullptr);
}

TEST(ReportTest, DestinationsUseReportCoordinates) {
  TPReport report;
  report.StartDocument();
  BlankPage blank(1200, 1500);
  report.PrintPage(blank.page);
  TPRDestination* destination = report.CreateDestination();
  // The wrapper takes distances from the top of the page, while the PDF destination counts from
  // the bottom. On this page of height 1500, a report position y becomes 1500 - y.
  TPdfDestination* pdf = destination->PdfDestination();
  EXPECT_EQ(pdf->DestKind(), dkXYZ);
  EXPECT_EQ(pdf->Left(), 0);
  // A new destination starts 10 units above the upper edge of the page, 1500 + 10.
  EXPECT_EQ(pdf->Top(), 1510);
  EXPECT_EQ(pdf->Zoom(), 1);
  EXPECT_EQ(pdf->Companion(), destination);

  struct Case {
    int index;
    int32_t value;
    int32_t left, top, right, bottom;
  };
  // The rows build on each other, because all of them set the same destination, so their order
  // matters. Index 0 is left, 1 top, 2 right and 3 bottom; 4 and -1 are ignored. Vertical values
  // are turned over, so bottom 200 gives 1500 - 200 = 1300. Negative results are stored as -1: top
  // 1600 would give -100, and right -3 is cut off in the same way.
  const Case cases[] = {
      {1, 0, 0, 1500, 0, 0},     {1, 1600, 0, -1, 0, 0},   {3, 200, 0, -1, 0, 1300},
      {0, 7, 7, -1, 0, 1300},    {2, -3, 7, -1, -1, 1300}, {4, 99, 7, -1, -1, 1300},
      {-1, 99, 7, -1, -1, 1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " value " + std::to_string(c.value));
    destination->SetPosition(c.index, c.value);
    EXPECT_EQ(pdf->Left(), c.left);
    EXPECT_EQ(pdf->Top(), c.top);
    EXPECT_EQ(pdf->Right(), c.right);
    EXPECT_EQ(pdf->Bottom(), c.bottom);
  }
  destination->SetKind(dkFitH);
  EXPECT_EQ(pdf->DestKind(), dkFitH);
  destination->SetZoom(2.5f);
  EXPECT_EQ(pdf->Zoom(), 2.5f);
  ExpectError<EPdfInvalidValue>([&] { destination->SetZoom(10.5f); },
                                "Zoom property cannot set to over 10.");
  // The value over the limit is refused before it is stored, so the earlier zoom remains.
  EXPECT_EQ(pdf->Zoom(), 2.5f);
}

TEST(ReportTest, OpenActionBelongsToOneDocument) {
  TPReport report;
  BlankPage blank(100, 100);
  report.StartDocument();
  report.PrintPage(blank.page);
  EXPECT_EQ(report.GetOpenAction(), nullptr);
  TPRDestination* destination = report.CreateDestination();
  report.SetOpenAction(destination);
  EXPECT_EQ(report.GetOpenAction(), destination);
  // Starting again without an abort must also drop the open action, since its destination belongs
  // to the discarded document.
  report.StartDocument();
  EXPECT_EQ(report.GetOpenAction(), nullptr);
}

TEST(ReportTest, OutlineEntriesWrapTheirPdfEntries) {
  TPReport report;
  report.SetUseOutlines(true);
  BlankPage blank(100, 100);
  report.StartDocument();
  report.PrintPage(blank.page);
  TPROutlineRoot* root = report.GetOutlineRoot();
  ASSERT_NE(root, nullptr);
  // The PDF entry points back to its wrapper through Companion, just as a destination does.
  EXPECT_EQ(root->PdfEntry()->Companion(), root);

  TPROutlineEntry* first = root->AppendChild();
  TPROutlineEntry* second = root->AppendChild();
  TPROutlineEntry* grandchild = second->AppendChild();
  // The count covers all levels below the root: two children and one grandchild.
  EXPECT_EQ(root->PdfEntry()->Count(), 3);
  EXPECT_EQ(second->PdfEntry()->First(), grandchild->PdfEntry());
  EXPECT_EQ(first->PdfEntry()->Next(), second->PdfEntry());
  EXPECT_EQ(first->GetDest(), nullptr);

  TPRDestination* destination = report.CreateDestination();
  first->SetDest(destination);
  EXPECT_EQ(first->GetDest(), destination);
  EXPECT_EQ(first->PdfEntry()->Dest(), destination->PdfDestination());
  // Titles are converted on the way in: the UTF-8 bytes C3 A9 become the single Windows-1252 byte
  // E9.
  first->SetTitle("Caf\xC3\xA9");
  EXPECT_EQ(first->PdfEntry()->Title(), "Caf\xE9");
  first->SetDest(nullptr);
  EXPECT_EQ(first->GetDest(), nullptr);

  TPReport other;
  other.StartDocument();
  other.PrintPage(blank.page);
  TPRDestination* foreign = other.CreateDestination();
  // A destination is set again first, so that the refusal of the foreign one can be seen to keep
  // it rather than clear the entry.
  first->SetDest(destination);
  ExpectError<EPdfInvalidOperation>([&] { first->SetDest(foreign); },
                                    "SetDest --internal docs are not equal.");
  EXPECT_EQ(first->GetDest(), destination);
}

// ---- Writing the file ----

// A document with one page whose JPEG makes the file a few hundred kilobytes long.
void StartBigDocument(TPReport& report, TPRPage& page, TPRLayoutPanel& panel, TPRJpegImage& item) {
  page.SetBounds(0, 0, 200, 200);
  panel.SetParent(&page);
  item.SetParent(&panel);
  item.SetName("Big");
  // Noise compresses badly, so the file is large.
  std::vector<uint8_t> noise(300 * 300 * 3);
  // A fixed starting value gives the same picture on every run. The top byte of each state is used
  // because the low bits of such a generator repeat after a few steps: the first state is
  // 1103527590, which gives the byte 65.
  uint32_t state = 1;
  for (uint8_t& v : noise) v = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  const TJPEGImage jpeg = testjpeg::EncodeRgb(300, 300, noise, 100);
  item.AssignPicture(TPicture(jpeg));
  report.StartDocument();
  report.PrintPage(page);
}

class FinishDocumentTest : public ::testing::Test {
 protected:
  // Puts an old file at the report's target before each test, so that a save always meets
  // something it could damage.
  void SetUp() override {
    target_ = dir_ / "kept.pdf";
    testsupport::WriteFile(target_, kOld);
    report_.SetFileName(target_.string());
  }
  // The old file is unchanged, nothing else is in the folder and the document is still open.
  void ExpectOldFileKept() {
    // The comparison covers the whole content, so a truncated or partly overwritten file fails as
    // well. The listing would show a temporary file left beside it.
    EXPECT_EQ(testsupport::ReadFile(target_), kOld);
    EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"kept.pdf"}));
    EXPECT_TRUE(report_.HasDocument());
  }

  static constexpr const char* kOld = "%PDF-1.2 the user's old file\r\n";
  // Declared first and so destroyed last, after the report and the page items.
  testsupport::TempDir dir_;
  fs::path target_;
  TPReport report_;
  // Parents are declared before their children, so the item is destroyed before its panel and the
  // panel before its page.
  TPRPage page_;
  TPRLayoutPanel panel_;
  TPRJpegImage item_;
};

TEST_F(FinishDocumentTest, ReplacesTheFileWhenComplete) {
  // The mode is 0640, which a newly created file would not get under the usual umask of 022.
  // Finding it again after the save shows that it was carried over from the old file.
  fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  StartBigDocument(report_, page_, panel_, item_);
  report_.FinishDocument();
  EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"kept.pdf"}));
  EXPECT_EQ(testsupport::ReadFile(target_).substr(0, 8), "%PDF-1.2");
  // The old file begins with the same eight bytes, so it is the size that tells the new document
  // from the old one.
  EXPECT_GT(fs::file_size(target_), 100000u);
  EXPECT_EQ(fs::status(target_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(target_);
}

TEST_F(FinishDocumentTest, RefusedSaveKeepsTheOldFile) {
  report_.StartDocument();  // no page: the document refuses to be saved
  ExpectError<EPdfInvalidOperation>([&] { report_.FinishDocument(); },
                                    "SaveToStream --there is no document to save.");
  ExpectOldFileKept();
}

TEST_F(FinishDocumentTest, WriteErrorKeepsTheOldFile) {
  StartBigDocument(report_, page_, panel_, item_);
  // A file size limit makes writing fail midway, as a full disk would.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, the write that crosses the limit
  // fails with EFBIG instead, and the report can handle it.
  auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
  // restored without privileges. At 4096 bytes, the document of more than 100000 fails partway
  // through.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    // The error is caught here rather than by ExpectError, so that the limit and the signal
    // handler are back in place before anything is checked. The limit applies to every file the
    // process writes.
    report_.FinishDocument();
  } catch (const Exception& e) {
    message = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(message, "SaveToStream --cannot write the file. \"" + target_.string() + "\": " +
                         std::generic_category().message(EFBIG));
  ExpectOldFileKept();
}

// Makes a folder unwritable for the lifetime of the object, even for root where possible
// (the immutable attribute).
class UnwritableFolder {
 public:
  // Taking away write permission is enough for an ordinary user. Root ignores the mode, so the
  // immutable flag is tried when the probe still succeeds. That can fail too, so users of the
  // class must ask Writable() before relying on the lock.
  explicit UnwritableFolder(const fs::path& folder) : folder_(folder) {
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    if (Writable()) SetImmutable(true);
  }
  ~UnwritableFolder() {
    // The flag has to go first, because the mode of an immutable folder cannot be changed. The
    // owner then gets full access again, so the folder can be cleaned up.
    if (immutable_) SetImmutable(false);
    fs::permissions(folder_, fs::perms::owner_all);
  }
  // Tries to create a file instead of reading the mode, which says nothing about root or the
  // immutable flag. The probe is removed again, so it does not show up in a later listing.
  bool Writable() const {
    const fs::path probe = folder_ / "probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    fs::remove(probe);
    return true;
  }

 private:
  void SetImmutable(bool on) {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    // The flags are read before they are written, so that other attributes of the folder survive.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      // Becomes true only when the flag was really set. After a failure it stays false, and the
      // destructor then leaves the flag alone.
      immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
    }
    ::close(fd);
  }

  fs::path folder_;
  bool immutable_ = false;
};

// Where no file can be created beside it, the writable target is written over in place.
TEST_F(FinishDocumentTest, UnwritableFolderIsWrittenInPlace) {
  StartBigDocument(report_, page_, panel_, item_);
  // The inode number identifies the file itself: writing in place keeps it, while renaming a new
  // file over the old one would change it.
  struct stat old {};
  ASSERT_EQ(::stat(target_.c_str(), &old), 0);
  {
    // The lock covers just the save. Its destructor opens the folder again at the end of the
    // block, also when the test is skipped. The lock stops entries from being added or removed,
    // but the existing file can still be written.
    UnwritableFolder locked(dir_.Path());
    if (locked.Writable()) GTEST_SKIP() << "cannot make a folder unwritable here";
    report_.FinishDocument();
  }
  struct stat now {};
  ASSERT_EQ(::stat(target_.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(testsupport::ReadFile(target_).substr(0, 8), "%PDF-1.2");
  EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"kept.pdf"}));
  EXPECT_FALSE(report_.HasDocument());
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(target_);
}

// A new file cannot be written in place.
TEST_F(FinishDocumentTest, UnwritableFolderRefusesANewFile) {
  StartBigDocument(report_, page_, panel_, item_);
  const fs::path fresh = dir_ / "new.pdf";
  report_.SetFileName(fresh.string());
  std::string message;
  {
    UnwritableFolder locked(dir_.Path());
    if (locked.Writable()) GTEST_SKIP() << "cannot make a folder unwritable here";
    try {
      report_.FinishDocument();
    } catch (const Exception& e) {
      message = e.what();
    }
  }
  // Only the start of the message is compared, because the system's reason after it depends on how
  // the folder was locked: the mode and the immutable flag give different errors.
  EXPECT_EQ(message.rfind("Cannot create file \"" + fresh.string() + "\". ", 0), 0u) << message;
  ExpectOldFileKept();
}

// Root may write read-only files, so the save runs in a child without privileges.
TEST_F(FinishDocumentTest, ReadOnlyFileIsNotReplaced) {
  // The folder itself stays writable, so a new file could be renamed over this one. The save must
  // respect the mode of the file all the same.
  fs::permissions(target_, fs::perms::owner_read | fs::perms::group_read);
  StartBigDocument(report_, page_, panel_, item_);
  const hostiletest::TChildResult result = hostiletest::RunUnprivileged(
      [&] {
        // Reports a child that can still write the file, which would make the rest of the check
        // meaningless.
        if (::access(target_.c_str(), W_OK) == 0) return std::string("the file is writable");
        std::string report = "no error";
        try {
          report_.FinishDocument();
        } catch (const Exception& e) {
          // Compares the exact class, since the handler catches derived errors as well and this
          // failure must be a plain Exception.
          report = (typeid(e) == typeid(Exception) ? "Exception: " : "a derived error: ") +
                   std::string(e.what());
        }
        // What the child does to the report is not seen in the parent, so whether the document is
        // still open travels back as text.
        return report + (report_.HasDocument() ? "; still open" : "; closed");
      },
      {dir_.Path()});
  ASSERT_TRUE(result.Finished()) << result.Describe();
  EXPECT_EQ(result.Report, "Exception: Cannot create file \"" + target_.string() + "\". " +
                               std::generic_category().message(EACCES) + "; still open");
  ExpectOldFileKept();
}

TEST_F(FinishDocumentTest, MissingFolderCreatesNothing) {
  StartBigDocument(report_, page_, panel_, item_);
  const fs::path missing = dir_ / "missing" / "new.pdf";
  report_.SetFileName(missing.string());
  ExpectError<Exception>([&] { report_.FinishDocument(); },
                         "Cannot create file \"" + missing.string() + "\". " +
                             std::generic_category().message(ENOENT));
  // The listing also shows that the missing folder was not created along the way.
  ExpectOldFileKept();
}

}  // namespace
