// The content canvas: exact operator text, resources, text state and its checks.
#include <limits>

#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ContentOf;
using pdftest::ExpectError;
using pdftest::ExpectErrorOf;
using pdftest::FixedClock;
using pdftest::SaveChecked;
using pdftest::ValueBytes;

namespace {

// Builds the smallest complete image by hand, so the canvas tests don't depend on the bitmap or
// JPEG creators. One pixel at 8 bits of grey needs exactly one data byte; a change of width or
// height must change the data with it.
std::unique_ptr<TPdfImage> GreyImage() {
  auto image = TPdfImage::Create(nullptr);
  TPdfDictionary& a = image->Attributes();
  a.Put("Type", std::make_unique<TPdfName>("XObject"));
  a.Put("Subtype", std::make_unique<TPdfName>("Image"));
  a.Put("ColorSpace", std::make_unique<TPdfName>("DeviceGray"));
  a.Put("Width", std::make_unique<TPdfNumber>(1));
  a.Put("Height", std::make_unique<TPdfNumber>(1));
  a.Put("BitsPerComponent", std::make_unique<TPdfNumber>(8));
  image->Data() = "\x40";
  return image;
}

// Gives each test a new document with one page. `canvas` points to the document's own canvas and
// must not be deleted; it stays valid when pages are added, but then works on the newest page.
class PdfCanvasTest : public ::testing::Test {
 protected:
  // The page has to exist before a test draws, because the canvas refuses drawing and font
  // selection without one.
  void SetUp() override {
    doc.NewDocument();
    doc.AddPage();
    canvas = doc.GetCanvas();
  }
  // What the operators wrote after the default font selection.
  std::string Written() { return ContentOf(doc).substr(10); }

  // Members are built in this order and destroyed in reverse, so the clock and the folder exist
  // before the document and outlast it.
  FixedClock clock{2024, 1, 2, 3, 4, 5};
  testsupport::TempDir folder;
  TPdfDoc doc;
  TPdfCanvas* canvas = nullptr;
};

TEST_F(PdfCanvasTest, EveryPageStartsWithTheDefaultFontSelection) {
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\n");
  EXPECT_EQ(ValueBytes(*ResourceOf(*canvas->GetPage(), "Font")), "<<\r\n/F0 6 0 R\r\n>>");
  const TPdfCanvasAttribute& a = canvas->Attributes();
  EXPECT_EQ(a.Font(), doc.GetFont("Arial"));
  EXPECT_EQ(a.FontSize(), 10);
  EXPECT_EQ(a.CharSpace(), 0);
  EXPECT_EQ(a.WordSpace(), 0);
  EXPECT_EQ(a.HorizontalScaling(), 100);
  EXPECT_EQ(a.Leading(), 0);
  // The second page repeats the selection in its own content and lists the font in its own
  // resources, but both pages refer to the same font object, 6 0 R.
  doc.AddPage();
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\n");
  EXPECT_EQ(ValueBytes(*ResourceOf(*canvas->GetPage(), "Font")), "<<\r\n/F0 6 0 R\r\n>>");
}

// `text` is only what `draw` appends, not the whole content of the page.
struct OperatorCase {
  const char* what;
  std::function<void(TPdfCanvas&)> draw;
  std::string text;
};

TEST_F(PdfCanvasTest, OperatorsWriteOneLineEachWithTwoDecimalNumbers) {
  // Numbers are rounded to two decimals and lose trailing zeros: 2.126 becomes 2.13, -1.236
  // becomes -1.24, 10.004 becomes 10 and 0.004 becomes 0. PaintXObject writes its operator
  // although no image called Img has been added; the lookup by name belongs to DrawXObject.
  const OperatorCase cases[] = {
      {"save", [](TPdfCanvas& c) { c.SaveState(); }, "q\n"},
      {"restore", [](TPdfCanvas& c) { c.RestoreState(); }, "Q\n"},
      {"transform", [](TPdfCanvas& c) { c.Transform(1.5f, 0, 0, 2.126f, 10.004f, -1.236f); },
       "1.5 0 0 2.13 10 -1.24 cm\n"},
      {"rectangle", [](TPdfCanvas& c) { c.Rect(10, 752, 80.5f, 0.004f); }, "10 752 80.5 0 re\n"},
      {"clip", [](TPdfCanvas& c) { c.ClipPath(); }, "W\n"},
      {"end path", [](TPdfCanvas& c) { c.EndPath(); }, "n\n"},
      {"paint", [](TPdfCanvas& c) { c.PaintXObject("Img"); }, "/Img Do\n"},
      {"raw content", [](TPdfCanvas& c) { c.WriteContent("% x\n"); }, "% x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one page and its content keeps growing, so each case compares only what lies
    // beyond this length.
    const size_t before = ContentOf(doc).size();
    c.draw(*canvas);
    EXPECT_EQ(ContentOf(doc).substr(before), c.text);
  }
}

TEST_F(PdfCanvasTest, DrawXObjectPlacesTheImageInItsRectangle) {
  doc.AddImage("Img", GreyImage());
  canvas->DrawXObject(20, 30, 200, 100, "Img");
  // An image fills the unit square in PDF, so the matrix scales it to 200 by 100 and moves its
  // lower left corner to 20, 30. The q and Q around it keep that scaling from affecting later
  // drawing.
  EXPECT_EQ(Written(), "q\n200 0 0 100 20 30 cm\n/Img Do\nQ\n");
  // The image gets object number 7, the next after the default font's 6.
  EXPECT_EQ(ValueBytes(*ResourceOf(*canvas->GetPage(), "XObject")), "<<\r\n/Img 7 0 R\r\n>>");
  SaveChecked(doc, folder);
}

TEST_F(PdfCanvasTest, DrawXObjectExClipsTheImage) {
  doc.AddImage("Img", GreyImage());
  canvas->DrawXObjectEx(10, 782, 100, 50, 10, 752, 80, 80, "Img");
  // The first four numbers of the call place the image and the next four are the clip rectangle.
  // The clip is written before cm, so it is measured in page units and not scaled with the image.
  // W only marks the path for clipping; n then ends it without painting, and from there on the
  // clip applies.
  EXPECT_EQ(Written(), "q\n10 752 80 80 re\nW\nn\n100 0 0 50 10 782 cm\n/Img Do\nQ\n");
  SaveChecked(doc, folder);
}

TEST_F(PdfCanvasTest, CoordinatesKeepAtMostTwoDecimals) {
  doc.AddImage("Img", GreyImage());
  canvas->DrawXObject(10.004f, 12.5f, 1200, 1500, "Img");
  // 10.004 is rounded to 10 while 12.5 keeps its one decimal, and sizes above a thousand are
  // written as plain digits.
  EXPECT_EQ(Written(), "q\n1200 0 0 1500 10 12.5 cm\n/Img Do\nQ\n");
}

TEST_F(PdfCanvasTest, TheSameImageTwiceOnAPageHasOneResourceEntry) {
  doc.AddImage("Img", GreyImage());
  canvas->DrawXObject(0, 0, 10, 10, "Img");
  canvas->DrawXObject(20, 20, 10, 10, "Img");
  EXPECT_EQ(Written(), "q\n10 0 0 10 0 0 cm\n/Img Do\nQ\nq\n10 0 0 10 20 20 cm\n/Img Do\nQ\n");
  // The second drawing finds the name already in the page's resources and adds only its operators.
  EXPECT_EQ(ResourceOf(*canvas->GetPage(), "XObject")->Count(), 1);
}

TEST_F(PdfCanvasTest, EachPageGetsItsOwnResourceEntryForASharedImage) {
  TPdfStream* image = doc.AddImage("Img", GreyImage());
  // Fetched before AddPage, because from then on GetPage returns the new page.
  TPdfDictionary* first = canvas->GetPage();
  canvas->DrawXObject(0, 0, 10, 10, "Img");
  doc.AddPage();
  canvas->DrawXObject(0, 0, 10, 10, "Img");
  // Find gives back the image object itself, the same pointer on both pages, although the saved
  // resources show it as a reference.
  EXPECT_EQ(ResourceOf(*first, "XObject")->Find("Img"), image);
  EXPECT_EQ(ResourceOf(*canvas->GetPage(), "XObject")->Find("Img"), image);
  EXPECT_EQ(ContentOf(doc), "/F0 10 Tf\nq\n10 0 0 10 0 0 cm\n/Img Do\nQ\n");
  SaveChecked(doc, folder);
}

TEST_F(PdfCanvasTest, WithOutputOffResourcesAreAddedButNothingIsWritten) {
  TPdfDoc preview;
  // Unlike NewDocument, this call adds the first page itself and returns the canvas, so no AddPage
  // is needed.
  TPdfCanvas* off = preview.NewPreviewDocument();
  EXPECT_TRUE(off->OutputOff());
  // The page was added, with its default font selection, before output went off.
  EXPECT_EQ(off->Contents()->Data(), "/F0 10 Tf\n");
  preview.AddImage("Img", GreyImage());
  off->DrawXObject(1, 2, 3, 4, "Img");
  off->SelectFont("Times-Roman", 12);
  EXPECT_EQ(off->Contents()->Data(), "/F0 10 Tf\n");
  // Only the operator text is held back. Resources and text state are still updated, so code that
  // reads the font size gets the value it would get with output on.
  EXPECT_NE(ResourceOf(*off->GetPage(), "XObject")->Find("Img"), nullptr);
  EXPECT_NE(ResourceOf(*off->GetPage(), "Font")->Find("F1"), nullptr);
  EXPECT_EQ(off->Attributes().FontSize(), 12);
}

TEST_F(PdfCanvasTest, SelectFontWritesOnlyChanges) {
  // The page already has this font and size, so nothing is written. A change of either one writes
  // the full operator again, with both font and size.
  canvas->SelectFont("Arial", 10);
  EXPECT_EQ(Written(), "");
  canvas->SelectFont("Arial", 12.5f);
  EXPECT_EQ(Written(), "/F0 12.5 Tf\n");
  canvas->SelectFont("Times-Bold", 12.5f);
  EXPECT_EQ(Written(), "/F0 12.5 Tf\n/F1 12.5 Tf\n");
  // Selecting Times-Bold registers it as F1 and adds it beside F0; a font stays in the page's
  // resources after another one is selected.
  EXPECT_EQ(ValueBytes(*ResourceOf(*canvas->GetPage(), "Font")),
            "<<\r\n/F0 6 0 R\r\n/F1 7 0 R\r\n>>");
  SaveChecked(doc, folder);
}

TEST_F(PdfCanvasTest, AnOversizedFontIsWrittenAndRecordedBeforeTheSizeFails) {
  ExpectError<EPdfInvalidValue>([&] { canvas->SelectFont("Times-Roman", 400); },
                                "SetCharSpace --invalid font size");
  EXPECT_EQ(Written(), "/F1 400 Tf\n");
  EXPECT_EQ(canvas->Attributes().Font(), doc.GetFont("Times-Roman"));
  EXPECT_EQ(canvas->Attributes().FontSize(), 10);
}

TEST_F(PdfCanvasTest, PageSizeChangesOnlyTheMediaBox) {
  canvas->SetPageWidth(700);
  // The third number of the box is the width and the fourth the height. Each setter replaces its
  // own number and leaves the other as it was.
  EXPECT_EQ(ValueBytes(*canvas->GetPage()->ArrayOf("MediaBox")), "[0 0 700 842 ]");
  canvas->SetPageHeight(873);
  EXPECT_EQ(ValueBytes(*canvas->GetPage()->ArrayOf("MediaBox")), "[0 0 700 873 ]");
  EXPECT_EQ(Written(), "");
}

TEST_F(PdfCanvasTest, ReturningToAPageRestoresItsTextStateSilently) {
  TPdfDictionary* first = canvas->GetPage();
  // All six values differ from the defaults of a new page, so a value that was not restored would
  // show up below.
  canvas->SelectFont("Times-Italic", 14);
  canvas->Attributes().SetCharSpace(-2.5f);
  canvas->Attributes().SetHorizontalScaling(150);
  canvas->Attributes().SetLeading(16);
  canvas->Attributes().SetWordSpace(3);
  // Taken after the changes and compared again at the end, which shows that returning to the page
  // doesn't write its font selection a second time.
  const std::string firstContent = ContentOf(doc);
  doc.AddPage();
  // A new page starts from the defaults and doesn't inherit the size 14 of the page before it.
  EXPECT_EQ(canvas->Attributes().FontSize(), 10);
  canvas->SetPage(first);
  const TPdfCanvasAttribute& a = canvas->Attributes();
  EXPECT_EQ(a.Font(), doc.GetFont("Times-Italic"));
  EXPECT_EQ(a.FontSize(), 14);
  EXPECT_EQ(a.CharSpace(), -2.5f);
  EXPECT_EQ(a.HorizontalScaling(), 150);
  EXPECT_EQ(a.Leading(), 16);
  EXPECT_EQ(a.WordSpace(), 3);
  EXPECT_EQ(ContentOf(doc), firstContent);
  // The kept state lives in hidden entries that are never written.
  EXPECT_EQ(first->NameOf("_Font")->Value(), "Times-Italic");
  EXPECT_EQ(ValueBytes(*first).find("_Font"), std::string::npos);
  SaveChecked(doc, folder);
}

// `message` matters only for refused values; accepted cases leave it empty.
struct RangeCase {
  const char* what;
  std::function<void(TPdfCanvasAttribute&)> set;
  bool accepted;
  const char* message;
};

TEST_F(PdfCanvasTest, TextStateSettersAcceptTheirRangesEndsIncluded) {
  // The accepted ranges are -30 to 300 for character space, 0 to 300 for font size and leading,
  // and 10 to 300 for horizontal scaling. Word space has a lower limit of 0 and takes even the
  // largest float. The cases test both ends of a range and a value just outside each.
  const RangeCase cases[] = {
      {"word space 0", [](auto& a) { a.SetWordSpace(0); }, true, ""},
      {"word space 1000", [](auto& a) { a.SetWordSpace(1000); }, true, ""},
      {"word space largest float",
       [](auto& a) { a.SetWordSpace(std::numeric_limits<float>::max()); }, true, ""},
      {"word space -0.5", [](auto& a) { a.SetWordSpace(-0.5f); }, false,
       "SetWordSpace --invalid word space"},
      {"char space -30", [](auto& a) { a.SetCharSpace(-30); }, true, ""},
      {"char space 300", [](auto& a) { a.SetCharSpace(300); }, true, ""},
      {"char space -30.5", [](auto& a) { a.SetCharSpace(-30.5f); }, false,
       "SetCharSpace --invalid char space"},
      {"char space 300.5", [](auto& a) { a.SetCharSpace(300.5f); }, false,
       "SetCharSpace --invalid char space"},
      {"font size 0", [](auto& a) { a.SetFontSize(0); }, true, ""},
      {"font size 300", [](auto& a) { a.SetFontSize(300); }, true, ""},
      {"font size -1", [](auto& a) { a.SetFontSize(-1); }, false,
       "SetCharSpace --invalid font size"},
      {"font size 301", [](auto& a) { a.SetFontSize(301); }, false,
       "SetCharSpace --invalid font size"},
      {"scaling 10", [](auto& a) { a.SetHorizontalScaling(10); }, true, ""},
      {"scaling 300", [](auto& a) { a.SetHorizontalScaling(300); }, true, ""},
      {"scaling 9", [](auto& a) { a.SetHorizontalScaling(9); }, false,
       "SetHorizontalScaling --invalid font size"},
      {"scaling 301", [](auto& a) { a.SetHorizontalScaling(301); }, false,
       "SetHorizontalScaling --invalid font size"},
      {"leading 0", [](auto& a) { a.SetLeading(0); }, true, ""},
      {"leading 300", [](auto& a) { a.SetLeading(300); }, true, ""},
      {"leading -0.1", [](auto& a) { a.SetLeading(-0.1f); }, false,
       "SetLeading --invalid font size"},
      {"leading 300.1", [](auto& a) { a.SetLeading(300.1f); }, false,
       "SetLeading --invalid font size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPdfCanvasAttribute a;
    // Five different values, each within its own range, which is why scaling gets 40 and not 4. If
    // a refused setter changed its own value or a neighbour's, one of the checks below would fail.
    a.SetWordSpace(1);
    a.SetCharSpace(2);
    a.SetFontSize(3);
    a.SetHorizontalScaling(40);
    a.SetLeading(5);
    if (c.accepted) {
      // Here it is enough that the call doesn't throw; the next test checks that accepted values
      // are stored.
      c.set(a);
    } else {
      ExpectError<EPdfInvalidValue>([&] { c.set(a); }, c.message);
      EXPECT_EQ(a.WordSpace(), 1);
      EXPECT_EQ(a.CharSpace(), 2);
      EXPECT_EQ(a.FontSize(), 3);
      EXPECT_EQ(a.HorizontalScaling(), 40);
      EXPECT_EQ(a.Leading(), 5);
    }
  }
}

TEST_F(PdfCanvasTest, AcceptedSettersStoreTheirValue) {
  TPdfCanvasAttribute& a = canvas->Attributes();
  a.SetCharSpace(-30);
  a.SetHorizontalScaling(300);
  a.SetLeading(12.5f);
  a.SetWordSpace(std::numeric_limits<float>::max());
  // Floats can be compared exactly here because the setters store the value as given, without
  // rounding or clamping.
  EXPECT_EQ(a.WordSpace(), std::numeric_limits<float>::max());
  EXPECT_EQ(a.CharSpace(), -30);
  EXPECT_EQ(a.HorizontalScaling(), 300);
  EXPECT_EQ(a.Leading(), 12.5f);
  // Setting an attribute directly changes only the stored state. It is SelectFont on the canvas
  // that also writes an operator.
  EXPECT_EQ(Written(), "");
}

// `call` receives both the document and its canvas, so a case can first bring the page into the
// state that makes the call fail.
struct CanvasFailure {
  const char* what;
  const std::type_info& error;
  std::string message;
  std::function<void(TPdfDoc&, TPdfCanvas&)> call;
};

TEST(PdfCanvasFailures, RefusedPlacementsWriteNothingAndAddNoResource) {
  FixedClock clock(2024, 1, 2, 3, 4, 5);
  const CanvasFailure cases[] = {
      {"DrawXObject unknown", typeid(EPdfInvalidValue), "DrawXObject --XObject not found: Nope",
       [](TPdfDoc&, TPdfCanvas& c) { c.DrawXObject(0, 0, 1, 1, "Nope"); }},
      {"DrawXObjectEx unknown", typeid(EPdfInvalidValue), "DrawXObjectEx --XObject not found: Nope",
       [](TPdfDoc&, TPdfCanvas& c) { c.DrawXObjectEx(0, 0, 1, 1, 0, 0, 1, 1, "Nope"); }},
      {"SetPageWidth without MediaBox", typeid(EPdfInvalidOperation),
       "Can not chenge width of this page..",
       [](TPdfDoc&, TPdfCanvas& c) {
         // A new page has a MediaBox, so it is removed first; the setter changes an existing box
         // and doesn't create one.
         c.GetPage()->Remove("MediaBox");
         c.SetPageWidth(10);
       }},
      {"SetPageHeight without MediaBox", typeid(EPdfInvalidOperation),
       "Can not chenge width of this page..",
       [](TPdfDoc&, TPdfCanvas& c) {
         c.GetPage()->Remove("MediaBox");
         c.SetPageHeight(10);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own document, because some of them damage their page before the failing
    // call.
    TPdfDoc doc;
    doc.NewDocument();
    doc.AddPage();
    TPdfCanvas& canvas = *doc.GetCanvas();
    ExpectErrorOf(
        c.error, [&] { c.call(doc, canvas); }, c.message);
    // The name is looked up before anything is written, so not even the opening q is left behind.
    EXPECT_EQ(canvas.Contents()->Data(), "/F0 10 Tf\n");
    // The XObject dictionary is there from the start, but empty; a refused drawing must not enter
    // the unknown name in it.
    EXPECT_EQ(ResourceOf(*canvas.GetPage(), "XObject")->Count(), 0);
  }
}

TEST(PdfCanvasFailures, WithoutAPageOrDocumentTheCanvasRefuses) {
  const char* nilPage = "GetPage --the Page is nil";
  // The two drawing cases use a name that doesn't exist and still expect the message about the
  // page, so the page is checked before the name. The GetDoc case ignores its arguments and makes
  // a canvas of its own without a document.
  const CanvasFailure cases[] = {
      {"GetPage", typeid(EPdfInvalidOperation), nilPage,
       [](TPdfDoc&, TPdfCanvas& c) { c.GetPage(); }},
      {"SetPageWidth", typeid(EPdfInvalidOperation), nilPage,
       [](TPdfDoc&, TPdfCanvas& c) { c.SetPageWidth(1); }},
      {"SetPageHeight", typeid(EPdfInvalidOperation), nilPage,
       [](TPdfDoc&, TPdfCanvas& c) { c.SetPageHeight(1); }},
      {"SelectFont", typeid(EPdfInvalidOperation), nilPage,
       [](TPdfDoc&, TPdfCanvas& c) { c.SelectFont("Arial", 10); }},
      {"DrawXObject", typeid(EPdfInvalidOperation), nilPage,
       [](TPdfDoc&, TPdfCanvas& c) { c.DrawXObject(0, 0, 1, 1, "X"); }},
      {"DrawXObjectEx", typeid(EPdfInvalidOperation), nilPage,
       [](TPdfDoc&, TPdfCanvas& c) { c.DrawXObjectEx(0, 0, 1, 1, 0, 0, 1, 1, "X"); }},
      {"GetDoc of a canvas without one", typeid(EPdfInvalidOperation),
       "ERROR: GetDoc documant is nil.",
       [](TPdfDoc&, TPdfCanvas&) { TPdfCanvas(nullptr).GetDoc(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPdfDoc doc;
    doc.NewDocument();  // open, but no page yet
    // The canvas can be fetched before there is a page; only its use is refused.
    TPdfCanvas& canvas = *doc.GetCanvas();
    ExpectErrorOf(
        c.error, [&] { c.call(doc, canvas); }, c.message);
    // SelectFont must fail before it registers the font, otherwise Arial would be listed here and
    // the cross-reference table would hold more than the entries of a new document.
    EXPECT_TRUE(doc.Fonts().empty());
    EXPECT_EQ(doc.GetXref()->Count(), 4);
  }
}

}  // namespace
