// The document: opening, numbering, pages, fonts, external objects, saving and its errors.
#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ExpectError;
using pdftest::ExpectErrorOf;
using pdftest::FixedClock;
using pdftest::SaveChecked;
using pdftest::SaveToString;
using pdftest::ValueBytes;

namespace {

// A small RGB image stream as the image creators make them.
std::unique_ptr<TPdfImage> RgbImage(int width, int height) {
  // The image starts without a cross-reference table. It becomes an indirect object of a document
  // when a test hands it to AddImage or RegisterXObject.
  auto image = TPdfImage::Create(nullptr);
  TPdfDictionary& a = image->Attributes();
  a.Put("Type", std::make_unique<TPdfName>("XObject"));
  a.Put("Subtype", std::make_unique<TPdfName>("Image"));
  a.Put("ColorSpace", std::make_unique<TPdfName>("DeviceRGB"));
  a.Put("Width", std::make_unique<TPdfNumber>(width));
  a.Put("Height", std::make_unique<TPdfNumber>(height));
  a.Put("BitsPerComponent", std::make_unique<TPdfNumber>(8));
  // Three components of 8 bits make 3 bytes per pixel, so a 2 by 2 image holds 12 bytes. The size
  // has to agree with Width, Height, ColorSpace and BitsPerComponent above. The product is
  // computed in int before the cast, which is enough for the tiny sizes used here.
  image->Data().assign(static_cast<size_t>(3 * width * height), '\x80');
  return image;
}

// Joins the keys in dictionary order with single spaces, so one string comparison checks both
// which keys exist and their order. Hidden entries are skipped, and an empty dictionary gives an
// empty string.
std::string KeysOf(const TPdfDictionary& dictionary) {
  std::string keys;
  for (int i = 0; i < dictionary.Count(); ++i) {
    if (dictionary.Element(i).Hidden()) continue;
    keys += (keys.empty() ? "" : " ") + dictionary.Element(i).Key().Value();
  }
  return keys;
}

// Members are built in the order written and destroyed in reverse. The clock therefore stands at
// 2024-05-17 09:30:00 before the document exists, and the document is gone before the folder is.
class PdfDocument : public ::testing::Test {
 protected:
  FixedClock clock{2024, 5, 17, 9, 30, 0};
  testsupport::TempDir folder;
  TPdfDoc doc;
};

TEST_F(PdfDocument, ANewDocumentNumbersCatalogInfoAndPageTree) {
  doc.NewDocument();
  TPdfXref& xref = *doc.GetXref();
  // The count includes entry 0, so 4 means that the numbers 1 to 3 are in use: catalog,
  // information dictionary and page tree root, in that order.
  ASSERT_EQ(xref.Count(), 4);
  EXPECT_EQ(TypeNameOf(*static_cast<TPdfDictionary*>(xref.ObjectByNumber(1))), "Catalog");
  EXPECT_EQ(static_cast<TPdfDictionary*>(xref.ObjectByNumber(2))->TextOf("Producer")->Value(),
            "Vellum version 0.9");
  EXPECT_EQ(xref.ObjectByNumber(3), doc.CurrentPages());
  EXPECT_EQ(ValueBytes(*doc.GetRoot()->Data()), "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n>>");
  EXPECT_EQ(KeysOf(doc.GetTrailer()->Attributes()), "Size Root Info");
  EXPECT_EQ(doc.DefaultPageWidth(), 596);
  EXPECT_EQ(doc.DefaultPageHeight(), 842);
}

// An open document with no pages is refused with the same message as a closed one. After one
// AddPage the same document saves, and the page is object 4 because 1 to 3 are already taken.
TEST_F(PdfDocument, SavingNeedsAPage) {
  doc.NewDocument();
  ExpectError<EPdfInvalidOperation>([&] { SaveToString(doc); },
                                    "SaveToStream --there is no document to save.");
  doc.AddPage();
  const std::string pdf = SaveChecked(doc, folder);
  EXPECT_NE(pdf.find("/Type /Pages\r\n/Kids [4 0 R ]\r\n/Count 1\r\n"), std::string::npos);
}

// The numbers trace the order of creation. The first page takes 4, its content stream 5 and the
// font 6; the second page takes 7 and 8, the third 9 and 10. Kids therefore reads 4, 7, 9, and an
// extra object made by AddPage would shift these numbers.
TEST_F(PdfDocument, PagesAreAddedToTheRootInOrder) {
  doc.NewDocument();
  doc.AddPage();
  doc.AddPage();
  doc.AddPage();
  // Page, content stream and (on the first page) the font for each page.
  EXPECT_EQ(ValueBytes(*doc.CurrentPages()),
            "<<\r\n/Type /Pages\r\n/Kids [4 0 R 7 0 R 9 0 R ]\r\n/Count 3\r\n>>");
  // The canvas follows the page added last, so this is the third page.
  TPdfDictionary* page = doc.GetCanvas()->GetPage();
  EXPECT_EQ(page->Number(), 9);
  // The third page refers to font object 6, made with the first page, so a font is shared between
  // pages and not written again. Parent names object 3, the page tree root.
  EXPECT_EQ(ValueBytes(*page),
            "<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/MediaBox [0 0 596 842 ]\r\n"
            "/Resources <<\r\n/Font <<\r\n/F0 6 0 R\r\n>>\r\n/XObject <<\r\n>>\r\n"
            "/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n/Contents 10 0 R\r\n>>");
  SaveChecked(doc, folder);
}

// The sizes are set after NewDocument and before AddPage. The MediaBox takes the values in force
// when the page is made, here 1200 by 1500 in place of 596 by 842.
TEST_F(PdfDocument, DefaultPageSizeIsReadWhenAPageIsAdded) {
  doc.NewDocument();
  doc.SetDefaultPageWidth(1200);
  doc.SetDefaultPageHeight(1500);
  doc.AddPage();
  EXPECT_EQ(ValueBytes(*doc.GetCanvas()->GetPage()->ArrayOf("MediaBox")), "[0 0 1200 1500 ]");
}

// NewDocument is called on a document still open, with no discard between. Pages, fonts and the
// image named Img must all be dropped, and the next page gets number 4 again, as in a fresh
// document.
TEST_F(PdfDocument, ASecondNewDocumentStartsNumberingAgain) {
  doc.NewDocument();
  doc.AddPage();
  doc.AddPage();
  doc.AddImage("Img", RgbImage(1, 1));
  doc.NewDocument();
  EXPECT_EQ(doc.GetXref()->Count(), 4);
  EXPECT_EQ(doc.FindXObject("Img"), nullptr);
  EXPECT_TRUE(doc.Fonts().empty());
  doc.AddPage();
  EXPECT_EQ(doc.GetCanvas()->GetPage()->Number(), 4);
  SaveChecked(doc, folder);
}

TEST_F(PdfDocument, DiscardingClosesTheDocument) {
  doc.NewDocument();
  doc.AddPage();
  // The pointer is taken before the discard because GetCanvas raises an error once the document is
  // closed. The object behind it belongs to doc and outlives the discarded document.
  TPdfCanvas* canvas = doc.GetCanvas();
  doc.DiscardDocument();
  EXPECT_FALSE(doc.HasDocument());
  EXPECT_EQ(doc.GetXref(), nullptr);
  EXPECT_EQ(doc.CurrentPages(), nullptr);
  // The canvas lives on without links into the destroyed document: no page, no content
  // stream, no font.
  ExpectError<EPdfInvalidOperation>([&] { canvas->GetPage(); }, "GetPage --the Page is nil");
  EXPECT_EQ(canvas->Contents(), nullptr);
  EXPECT_EQ(canvas->Attributes().Font(), nullptr);
  // Discarding with nothing open does nothing and raises no error, so callers need not check
  // HasDocument first.
  doc.DiscardDocument();
  EXPECT_FALSE(doc.HasDocument());
}

// AddPage has already made Arial as F0, so GetFont returns that font and does not create F1. The
// next new font then gets F1, since the number counts fonts from zero.
TEST_F(PdfDocument, FontsAreNamedInCreationOrder) {
  doc.NewDocument();
  doc.AddPage();
  TPdfFont* arial = doc.GetFont("Arial");
  EXPECT_EQ(doc.GetFont("Arial"), arial);
  EXPECT_EQ(arial->Data()->NameOf("Name")->Value(), "F0");
  EXPECT_EQ(doc.GetFont("Times-Roman")->Data()->NameOf("Name")->Value(), "F1");
}

TEST_F(PdfDocument, ImagesAreRegisteredByName) {
  doc.NewDocument();
  doc.AddPage();
  TPdfStream* image = doc.AddImage("Img", RgbImage(2, 2));
  EXPECT_EQ(doc.FindXObject("Img"), image);
  // Lookup is case-sensitive, and an unknown name gives null instead of an error.
  EXPECT_EQ(doc.FindXObject("img"), nullptr);
  EXPECT_EQ(image->Kind(), okIndirect);
  EXPECT_EQ(image->Attributes().NameOf("Name")->Value(), "Img");
  // Length and Filter come first because the stream has them before RgbImage puts its own keys.
  // Name comes last because AddImage adds it at registration.
  EXPECT_EQ(KeysOf(image->Attributes()),
            "Length Filter Type Subtype ColorSpace Width Height BitsPerComponent Name");
  ExpectError<Exception>([&] { doc.AddImage("Img", RgbImage(3, 3)); },
                         "AddImage --the image named Img is already exists..");
  // The refused duplicate replaces nothing: the name still leads to the first image, and the list
  // still holds one object.
  EXPECT_EQ(doc.FindXObject("Img"), image);
  EXPECT_EQ(doc.XObjects()->Count(), 1);
  SaveChecked(doc, folder);
}

TEST_F(PdfDocument, RegisterXObjectTakesAnyExternalObject) {
  doc.NewDocument();
  doc.AddPage();
  auto form = TPdfXObject::Create(nullptr);
  // The form has a Type but no Subtype. That is enough for RegisterXObject, while AddImage also
  // demands the Subtype Image.
  form->Attributes().Put("Type", std::make_unique<TPdfName>("XObject"));
  // The plain pointer is kept because the move below hands ownership to the document. It stays
  // usable for as long as the document holds the object.
  TPdfXObject* raw = form.get();
  doc.RegisterXObject(std::move(form), "Form");
  EXPECT_EQ(doc.FindXObject("Form"), raw);
  EXPECT_EQ(raw->Kind(), okIndirect);
  // A second registration of a named object changes nothing.
  doc.RegisterXObject(raw, "Other");
  EXPECT_EQ(doc.FindXObject("Other"), nullptr);
  EXPECT_EQ(doc.XObjects()->Count(), 1);
}

// RegisterXObject enters the object into the cross-reference table before it checks the name. A
// duplicate name therefore raises an error but leaves the object count one higher, with no Name on
// the new object. AddImage differs: its refusal leaves the saved file unchanged.
TEST_F(PdfDocument, AnObjectRefusedForADuplicateNameStaysRegisteredWithoutAName) {
  doc.NewDocument();
  doc.AddPage();
  doc.AddImage("Img", RgbImage(1, 1));
  const int objects = doc.GetXref()->Count();
  auto second = RgbImage(1, 1);
  // Kept for the check after the failed call: the object is still alive then, because the table
  // took it over before the error was raised.
  TPdfImage* raw = second.get();
  ExpectError<EPdfInvalidValue>([&] { doc.RegisterXObject(std::move(second), "Img"); },
                                "RegisterXObject --dupulicate name: Img");
  EXPECT_EQ(doc.GetXref()->Count(), objects + 1);
  EXPECT_EQ(raw->Attributes().Find("Name"), nullptr);
  SaveChecked(doc, folder);
}

// Image data parked in a spill file is written exactly as data held in memory, the images
// drawn by name on their pages; the spill leaves no file in the folder.
TEST_F(PdfDocument, ImagesSpilledToDiskAreWrittenTheSameAsImagesInMemory) {
  // Both documents are built by the same steps, so the spill is their one difference. It is set
  // after NewDocument and before the first AddImage, so that all three images can go through it.
  // Widths 4, 5 and 6 at height 3 give 36, 45 and 54 bytes.
  const auto build = [](TPdfDoc& d, std::unique_ptr<TSpillFile> spill) {
    d.NewDocument();
    if (spill) d.SetSpillFile(std::move(spill));
    std::vector<TPdfStream*> images;
    for (int i = 0; i < 3; ++i) {
      d.AddPage();
      auto image = RgbImage(4 + i, 3);
      image->Data()[0] = static_cast<char>('a' + i);  // each image's bytes its own
      images.push_back(d.AddImage("Img" + std::to_string(i), std::move(image)));
      d.GetCanvas()->DrawXObject(0, 0, 10, 10, "Img" + std::to_string(i));
    }
    return images;
  };
  // The reference document lives only inside this lambda. Comparing whole files works because the
  // fixture's clock stands still, which makes the dates in both files equal.
  const std::string expected = [&] {
    TPdfDoc inMemory;
    build(inMemory, nullptr);
    return SaveToString(inMemory);
  }();
  std::unique_ptr<TSpillFile> spill = TSpillFile::CreateBeside((folder / "out.pdf").string());
  ASSERT_NE(spill, nullptr);
  const std::vector<TPdfStream*> images = build(doc, std::move(spill));
  // After AddImage the bytes are in the spill and no longer in the stream object, so Data() is
  // empty for a spilled image.
  for (const TPdfStream* image : images) EXPECT_TRUE(image->Data().empty());
  // Checked while the document is still open and has yet to be saved, so the spill must be
  // invisible in the folder even during use.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_EQ(SaveToString(doc), expected);
  // The reference holds each image's own bytes.
  for (int i = 0; i < 3; ++i) {
    // Rebuilds the bytes of image i: its own letter, then the filler. For i = 0 that is 1 + 35 =
    // 36 bytes. Without this check, two files with the same wrong data would still compare equal.
    const std::string data = std::string(1, static_cast<char>('a' + i)) +
                             std::string(static_cast<size_t>(3 * (4 + i) * 3 - 1), '\x80');
    EXPECT_NE(expected.find("stream\r\n" + data + "\nendstream"), std::string::npos) << i;
  }
  // Saves the spilled document a second time, so reading the parked data once must not use it up.
  SaveChecked(doc, folder);
}

TEST_F(PdfDocument, SavingTwiceDiffersOnlyInTheModificationDate) {
  doc.NewDocument();
  doc.AddPage();
  const std::string first = SaveToString(doc);
  clock.SetSecond(7);
  const std::string second = SaveToString(doc);
  ASSERT_EQ(first.size(), second.size());
  std::string expected = first;
  const size_t modDate = first.find("/ModDate (D:");
  ASSERT_NE(modDate, std::string::npos);
  // The marker "/ModDate (D:" is 12 characters long, and year to minute take 12 digits more, so
  // the seconds start at offset 24. Only "00" becomes "07"; the length stays the same, and so do
  // the byte offsets in the file.
  expected.replace(modDate + 24, 2, "07");
  EXPECT_EQ(second, expected);
}

// The two seconds tell the dates apart: CreationDate is stamped by NewDocument at second 1,
// ModDate by saving at second 2.
TEST_F(PdfDocument, InformationListsProducerCreationAndModificationDate) {
  clock.SetSecond(1);
  doc.NewDocument();
  doc.AddPage();
  clock.SetSecond(2);
  SaveChecked(doc, folder);
  EXPECT_EQ(ValueBytes(*doc.GetInfo()->Data()),
            "<<\r\n/Producer (Vellum version 0.9)\r\n/CreationDate (D:20240517093001)\r\n"
            "/ModDate (D:20240517093002)\r\n>>");
}

// Setting a key again removes the old entry and appends the new one. Title, set first and then
// once more, ends up behind Subject, and CreationDate moves from its place after Producer to the
// end. ModDate is absent because nothing has been saved.
TEST_F(PdfDocument, InformationSettersMakeTextStringsAndMoveTheirKeyToTheEnd) {
  doc.NewDocument();
  TPdfInfo& info = *doc.GetInfo();
  info.SetTitle("first");
  info.SetAuthor("Ren\xC3\xA9 \xE2\x82\xAC");
  info.SetSubject("\xE2\x82\xAC \xE6\xBC\xA2");
  info.SetTitle("second");
  info.SetCreationDate(1.0);
  EXPECT_EQ(KeysOf(*info.Data()), "Producer Author Subject Title CreationDate");
  EXPECT_EQ(info.Data()->TextOf("Author")->Value(), "Ren\xE9 \xA0");
  // The Chinese character has no single-byte code, so the whole subject turns into UTF-16 with the
  // mark FE FF in front. The explicit length 8 is needed because the text contains a zero byte.
  EXPECT_EQ(info.Data()->TextOf("Subject")->Value(),
            std::string("\xFE\xFF\x20\xAC\x00\x20\x6F\x22", 8));
  EXPECT_EQ(info.Data()->TextOf("Title")->Value(), "second");
  // The argument 1.0 has no effect: the date shows the clock.
  EXPECT_EQ(info.Data()->TextOf("CreationDate")->Value(), "D:20240517093000");
}

// A dictionary whose Type is Page and not Pages is ignored without an error, and the catalog keeps
// its old Pages entry.
TEST_F(PdfDocument, SetPagesAcceptsOnlyAPageTreeNode) {
  doc.NewDocument();
  TPdfDictionary* notPages = doc.GetXref()->Register(TPdfDictionary::Create(doc.GetXref()));
  notPages->Put("Type", std::make_unique<TPdfName>("Page"));
  const std::string before = ValueBytes(*doc.GetRoot()->Data());
  doc.GetRoot()->SetPages(notPages);
  EXPECT_EQ(ValueBytes(*doc.GetRoot()->Data()), before);
}

// One refused call: the state to prepare (open or closed, number of pages), the call itself, and
// the exact error type and message expected. The reference to the type is sound because typeid
// results last for the whole program.
struct DocFailure {
  const char* what;
  bool open;
  int pages;
  const std::type_info& error;
  std::string message;
  std::function<void(TPdfDoc&)> call;
};

// Every refused call leaves the document as it was: a saved copy before and after the call
// is the same file, byte for byte.
TEST_F(PdfDocument, RefusedCallsRaiseTheNamedErrorAndLeaveTheDocumentAsItWas) {
  const DocFailure cases[] = {
      {"GetCanvas closed", false, 0, typeid(EPdfInvalidOperation), "GetCanvas --Document is null",
       [](TPdfDoc& d) { d.GetCanvas(); }},
      {"GetInfo closed", false, 0, typeid(EPdfInvalidOperation),
       "GetInfo --this method can not use this state..", [](TPdfDoc& d) { d.GetInfo(); }},
      {"GetRoot closed", false, 0, typeid(EPdfInvalidOperation),
       "GetRoot --this method can not use this state..", [](TPdfDoc& d) { d.GetRoot(); }},
      {"GetOutlineRoot closed", false, 0, typeid(EPdfInvalidOperation),
       "GetOutlineRoot --document is null..", [](TPdfDoc& d) { d.GetOutlineRoot(); }},
      {"GetOutlineRoot without outlines", true, 1, typeid(EPdfInvalidOperation),
       "GetOutlineRoot --not use outline mode..", [](TPdfDoc& d) { d.GetOutlineRoot(); }},
      {"GetFont closed", false, 0, typeid(EPdfInvalidOperation), "GetFont --document is null.",
       [](TPdfDoc& d) { d.GetFont("Arial"); }},
      {"CreateFont unknown", true, 1, typeid(Exception), "CreateFont --InvalidFontName:Helvetica",
       [](TPdfDoc& d) { d.CreateFont("Helvetica"); }},
      {"CreateFont closed", false, 0, typeid(EPdfInvalidOperation),
       "CreateFont --document is null.", [](TPdfDoc& d) { d.CreateFont("Arial"); }},
      {"RegisterXObject null", true, 1, typeid(EPdfInvalidValue),
       "RegisterXObject --AObject is null",
       [](TPdfDoc& d) { d.RegisterXObject(std::unique_ptr<TPdfObject>(), "X"); }},
      {"RegisterXObject not XObject", true, 1, typeid(EPdfInvalidValue),
       "RegisterXObject --not XObject",
       [](TPdfDoc& d) { d.RegisterXObject(TPdfStream::Create(nullptr), "X"); }},
      {"RegisterXObject dictionary", true, 1, typeid(EPdfInvalidValue),
       "RegisterXObject --not XObject",
       [](TPdfDoc& d) { d.RegisterXObject(TPdfDictionary::Create(nullptr), "X"); }},
      {"AddImage duplicate", true, 1, typeid(Exception),
       "AddImage --the image named Img is already exists..",
       [](TPdfDoc& d) { d.AddImage("Img", RgbImage(1, 1)); }},
      {"AddImage without subtype", true, 1, typeid(Exception),
       "AddImage --the image is not valid TPdfImage..",
       [](TPdfDoc& d) {
         auto image = RgbImage(1, 1);
         image->Attributes().Remove("Subtype");
         d.AddImage("New", std::move(image));
       }},
      {"AddImage of a form", true, 1, typeid(Exception),
       "AddImage --the image is not valid TPdfImage..",
       [](TPdfDoc& d) {
         auto image = RgbImage(1, 1);
         // Replaces the Subtype that RgbImage set, so the stream is a valid external object but
         // not an image.
         image->Attributes().Put("Subtype", std::make_unique<TPdfName>("Form"));
         d.AddImage("New", std::move(image));
       }},
      {"AddImage of a dictionary", true, 1, typeid(Exception),
       "AddImage --the image is not valid TPdfImage..",
       [](TPdfDoc& d) { d.AddImage("New", TPdfDictionary::Create(nullptr)); }},
      {"AddImage closed", false, 0, typeid(EPdfInvalidOperation), "AddImage --document is null.",
       [](TPdfDoc& d) { d.AddImage("New", RgbImage(1, 1)); }},
      {"AddPage closed", false, 0, typeid(EPdfInvalidOperation), "AddPage --current pages null.",
       [](TPdfDoc& d) { d.AddPage(); }},
      {"SaveToStream closed", false, 0, typeid(EPdfInvalidOperation),
       "SaveToStream --there is no document to save.", [](TPdfDoc& d) { SaveToString(d); }},
      {"SaveToStream without page", true, 0, typeid(EPdfInvalidOperation),
       "SaveToStream --there is no document to save.", [](TPdfDoc& d) { SaveToString(d); }},
      {"NewDestination closed", false, 0, typeid(EPdfInvalidOperation),
       "TPdfDestination --cannot destination object.", [](TPdfDoc& d) { d.NewDestination(); }},
      {"NewDestination without page", true, 0, typeid(EPdfInvalidOperation),
       "GetPage --the Page is nil", [](TPdfDoc& d) { d.NewDestination(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own document, so what one refused call leaves behind cannot affect the
    // next case.
    TPdfDoc d;
    if (c.open) {
      d.NewDocument();
      for (int i = 0; i < c.pages; ++i) d.AddPage();
      // This image makes the duplicate-name case fail; the other cases with a page merely carry it
      // along.
      if (c.pages > 0) d.AddImage("Img", RgbImage(1, 1));
    }
    // A document without pages cannot be saved, so those cases have no file to compare. If open,
    // they are checked by their object count below instead.
    const std::string before = c.pages > 0 ? SaveToString(d) : "";
    const int objects = d.GetXref() != nullptr ? d.GetXref()->Count() : 0;
    ExpectErrorOf(
        c.error, [&] { c.call(d); }, c.message);
    EXPECT_EQ(d.HasDocument(), c.open);
    if (c.pages > 0) {
      EXPECT_EQ(SaveToString(d), before);
    }
    if (c.open && c.pages == 0) {
      EXPECT_EQ(d.GetXref()->Count(), objects);
    }
  }
}

}  // namespace
