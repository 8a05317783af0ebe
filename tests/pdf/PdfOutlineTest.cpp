// Destinations, the outline tree, the open action and the catalog's viewer settings.
#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ExpectError;
using pdftest::ExpectErrorOf;
using pdftest::FixedClock;
using pdftest::SaveChecked;
using pdftest::SaveToString;
using pdftest::ValueBytes;

namespace {

// Exercises destinations, the outline tree, the open action and the catalog's viewer settings on a
// real document. A test normally calls Open first, which picks the outline mode, opens the
// document and adds a page; then it changes settings and compares the bytes of the affected
// dictionaries. Expected references depend on the mode: without outlines the page tree is object 3
// and the page 4, with them the outline root takes number 2 and the others move up by one. Outline
// links and the open action are compared after a save, so those tests save before they read.
class PdfNavigation : public ::testing::Test {
 protected:
  // The mode must be set before NewDocument, which reads it; set later, it would not affect this
  // document. A test may call Open again to start a new document on the same object, but pointers
  // obtained from the earlier one should not be used afterwards.
  void Open(bool outlines) {
    doc.SetUseOutlines(outlines);
    doc.NewDocument();
    doc.AddPage();
  }
  TPdfDictionary& Catalog() { return *doc.GetRoot()->Data(); }

  // Members are destroyed in reverse order, so the document goes first, while the fixed clock and
  // the folder still exist. Keep the clock before the document so that it is also in force when
  // the document is constructed.
  FixedClock clock{2024, 3, 4, 5, 6, 7};
  testsupport::TempDir folder;
  TPdfDoc doc;
};

// The fields are in the order left, top, right, bottom, but the FitR array is written as left,
// bottom, right, top. Values 1, 2, 3, 4 therefore appear as 1 4 3 2.
struct DestinationCase {
  TPdfDestKind kind;
  int32_t left, top, right, bottom;
  std::string bytes;
};

TEST_F(PdfNavigation, DestinationArraysFollowTheirKind) {
  Open(false);  // the page is object 4
  // Each kind writes only the coordinates it uses: FitH and FitBH the top, FitV and FitBV the
  // left, Fit and FitB none. Negative input is stored as -1, so -25 becomes -1. In FitR a negative
  // right or top is written as null, while left and bottom stay -1, as the last row shows.
  const DestinationCase cases[] = {
      {dkXYZ, 0, 842, 0, 0, "[4 0 R /XYZ 0 842 1 ]"},
      {dkXYZ, -25, -1, 0, 0, "[4 0 R /XYZ -1 -1 1 ]"},
      {dkFit, 1, 2, 3, 4, "[4 0 R /Fit ]"},
      {dkFitB, 1, 2, 3, 4, "[4 0 R /FitB ]"},
      {dkFitH, 1, 2, 3, 4, "[4 0 R /FitH 2 ]"},
      {dkFitBH, 1, 2, 3, 4, "[4 0 R /FitBH 2 ]"},
      {dkFitV, 1, 2, 3, 4, "[4 0 R /FitV 1 ]"},
      {dkFitBV, 1, 2, 3, 4, "[4 0 R /FitBV 1 ]"},
      {dkFitR, 1, 2, 3, 4, "[4 0 R /FitR 1 4 3 2 ]"},
      {dkFitR, 1, 2, -1, 4, "[4 0 R /FitR 1 4 null 2 ]"},
      {dkFitR, -1, -1, -1, -1, "[4 0 R /FitR -1 -1 null null ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // A new destination for each row keeps coordinates of the previous row from leaking into the
    // next.
    TPdfDestination* destination = doc.NewDestination();
    destination->SetDestKind(c.kind);
    destination->SetCoordinate(TPdfDestination::kLeft, c.left);
    destination->SetCoordinate(TPdfDestination::kTop, c.top);
    destination->SetCoordinate(TPdfDestination::kRight, c.right);
    destination->SetCoordinate(TPdfDestination::kBottom, c.bottom);
    EXPECT_EQ(ValueBytes(*destination->BuildArray()), c.bytes);
  }
}

TEST_F(PdfNavigation, ANewDestinationIsXyzAtTheOriginWithZoomOne) {
  Open(false);
  TPdfDestination* destination = doc.NewDestination();
  EXPECT_EQ(destination->Doc(), &doc);
  EXPECT_EQ(destination->Page(), doc.GetCanvas()->GetPage());
  EXPECT_EQ(destination->DestKind(), dkXYZ);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(destination->Coordinate(i), 0);
  EXPECT_EQ(destination->Zoom(), 1);
  // Index 1 is the top coordinate, and a negative value is stored as -1 whatever its size.
  destination->SetCoordinate(1, -25);
  EXPECT_EQ(destination->Top(), -1);
  // An index outside 0 to 3 is ignored on writing and reads as 0, so it raises no error and does
  // not disturb the four real coordinates.
  destination->SetCoordinate(7, 5);
  EXPECT_EQ(destination->Coordinate(7), 0);
}

TEST_F(PdfNavigation, ZoomAcceptsZeroToTenAndKeepsItsValueOtherwise) {
  Open(false);
  TPdfDestination* destination = doc.NewDestination();
  // Both limits are inclusive: 10 is accepted here and 0 further down. The two refused values
  // between them must leave the 10 in place.
  destination->SetZoom(10);
  EXPECT_EQ(destination->Zoom(), 10);
  ExpectError<EPdfInvalidValue>([&] { destination->SetZoom(10.5f); },
                                "Zoom property cannot set to over 10.");
  ExpectError<EPdfInvalidValue>([&] { destination->SetZoom(-0.5f); },
                                "Zoom property cannot set to under 0.");
  EXPECT_EQ(destination->Zoom(), 10);
  destination->SetZoom(0);
  EXPECT_EQ(destination->Zoom(), 0);
  EXPECT_EQ(ValueBytes(*destination->BuildArray()), "[4 0 R /XYZ 0 0 0 ]");
  destination->SetZoom(1.5f);
  EXPECT_EQ(ValueBytes(*destination->BuildArray()), "[4 0 R /XYZ 0 0 1.5 ]");
}

TEST_F(PdfNavigation, PageHeightComesFromTheMediaBoxOrTheDefault) {
  Open(false);
  doc.GetCanvas()->SetPageHeight(1500);
  TPdfDestination* destination = doc.NewDestination();
  EXPECT_EQ(destination->PageHeight(), 1500);
  // The destination already exists when the box is removed, and its answer changes from 1500 to
  // 900. The height is thus worked out at each call and not stored when the destination is made.
  doc.GetCanvas()->GetPage()->Remove("MediaBox");
  doc.SetDefaultPageHeight(900);
  EXPECT_EQ(destination->PageHeight(), 900);
}

TEST_F(PdfNavigation, DestinationsNeedAnOpenDocument) {
  // Open is deliberately not called in this test. A null document and one that has not been opened
  // are refused with the same error.
  ExpectError<EPdfInvalidOperation>([] { TPdfDestination destination(nullptr); },
                                    "TPdfDestination --cannot destination object.");
  ExpectError<EPdfInvalidOperation>([&] { TPdfDestination destination(&doc); },
                                    "TPdfDestination --cannot destination object.");
}

TEST_F(PdfNavigation, OutlineModeNumbersTheRootSecond) {
  Open(true);
  TPdfOutlineRoot* root = doc.GetOutlineRoot();
  EXPECT_EQ(root->Data()->Number(), 2);
  EXPECT_EQ(doc.GetInfo()->Data()->Number(), 3);
  EXPECT_EQ(doc.CurrentPages()->Number(), 4);
  EXPECT_EQ(ValueBytes(Catalog()), "<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 4 0 R\r\n>>");
  EXPECT_TRUE(root->Expanded());
  EXPECT_EQ(root->Doc(), &doc);
  SaveChecked(doc, folder);
  EXPECT_EQ(ValueBytes(*root->Data()), "<<\r\n/Type /Outlines\r\n/Count 0\r\n>>");
}

// The outline mode is read when a document is opened: changing it afterwards changes neither
// what GetOutlineRoot answers nor what is saved.
TEST_F(PdfNavigation, AnOpenDocumentKeepsTheOutlineModeItWasOpenedWith) {
  Open(false);
  // The two saved strings can be compared because the fixture's clock stands still; with a running
  // clock the dates could differ between the saves.
  const std::string without = SaveToString(doc);
  doc.SetUseOutlines(true);
  ExpectError<EPdfInvalidOperation>([&] { doc.GetOutlineRoot(); },
                                    "GetOutlineRoot --not use outline mode..");
  EXPECT_EQ(SaveToString(doc), without);

  Open(true);
  TPdfOutlineRoot* root = doc.GetOutlineRoot();
  // The entry becomes object 8, after the page (5), its contents (6) and the font (7).
  root->AppendChild()->SetTitle("Page 1");
  doc.SetUseOutlines(false);
  EXPECT_EQ(doc.GetOutlineRoot(), root);
  SaveChecked(doc, folder);
  EXPECT_EQ(ValueBytes(*root->Data()),
            "<<\r\n/Type /Outlines\r\n/Count 1\r\n/First 8 0 R\r\n/Last 8 0 R\r\n>>");
}

TEST_F(PdfNavigation, ChildrenAreLinkedAndCountedUpToTheRoot) {
  Open(true);
  TPdfOutlineRoot* root = doc.GetOutlineRoot();
  TPdfOutlineEntry* a = root->AppendChild();
  TPdfOutlineEntry* b = root->AppendChild();
  TPdfOutlineEntry* c = root->AppendChild();
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(root->First(), a);
  EXPECT_EQ(root->Last(), c);
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(b->Next(), c);
  EXPECT_EQ(c->Next(), nullptr);
  EXPECT_EQ(c->Prev(), b);
  EXPECT_EQ(b->Parent(), root);
  EXPECT_FALSE(b->Expanded());
  // A count covers all descendants, not just direct children: the grandchild raises b from 0 to 1
  // and the root from 3 to 4.
  TPdfOutlineEntry* grandchild = b->AppendChild();
  EXPECT_EQ(root->Count(), 4);
  EXPECT_EQ(b->Count(), 1);
  EXPECT_EQ(grandchild->Parent(), b);
  a->SetTitle("A");
  b->SetTitle("B");
  c->SetTitle("C");
  grandchild->SetTitle("B.1");
  b->SetDest(doc.NewDestination());
  // The links are compared after saving. Entries a, b, c and the grandchild are objects 8 to 11,
  // so the root's First and Last are 8 and 10. The root is expanded and writes its count as 4; b
  // is closed and writes its one descendant as -1. Keys for absent neighbours or children are left
  // out.
  SaveChecked(doc, folder);
  // After the page (5), its contents (6) and the font (7) the entries follow in creation order.
  EXPECT_EQ(ValueBytes(*root->Data()),
            "<<\r\n/Type /Outlines\r\n/Count 4\r\n/First 8 0 R\r\n/Last 10 0 R\r\n>>");
  EXPECT_EQ(ValueBytes(*a->Data()),
            "<<\r\n/Count 0\r\n/Title (A)\r\n/Parent 2 0 R\r\n/Next 9 0 R\r\n>>");
  EXPECT_EQ(ValueBytes(*b->Data()),
            "<<\r\n/Count -1\r\n/Title (B)\r\n/Parent 2 0 R\r\n/Dest [5 0 R /XYZ 0 0 1 ]\r\n"
            "/First 11 0 R\r\n"
            "/Last 11 0 R\r\n/Prev 8 0 R\r\n/Next 10 0 R\r\n>>");
  EXPECT_EQ(ValueBytes(*c->Data()),
            "<<\r\n/Count 0\r\n/Title (C)\r\n/Parent 2 0 R\r\n/Prev 9 0 R\r\n>>");
  EXPECT_EQ(ValueBytes(*grandchild->Data()),
            "<<\r\n/Count 0\r\n/Title (B.1)\r\n/Parent 9 0 R\r\n>>");
  // Storing again replaces the keys with equal values.
  const std::string once = SaveToString(doc);
  EXPECT_EQ(SaveToString(doc), once);
}

TEST_F(PdfNavigation, TitlesAreConvertedFromUtf8) {
  using namespace std::string_literals;
  Open(true);
  TPdfOutlineEntry* entry = doc.GetOutlineRoot()->AppendChild();
  // Every character here fits the one-byte text encoding of PDF, in which the euro sign is \xA0.
  // The snowman in the next title does not fit, so that whole title switches to big-endian UTF-16
  // behind the mark FE FF, and even the ü takes two bytes.
  entry->SetTitle("Seite \xC3\xBC \xE2\x82\xAC");
  EXPECT_EQ(entry->Title(), "Seite \xFC \xA0");
  entry->SetTitle("\xC3\xBC \xE2\x98\x83");
  // The s suffix keeps the zero bytes in the expected string; a plain literal would be cut at the
  // first one.
  EXPECT_EQ(entry->Title(), "\xFE\xFF\x00\xFC\x00\x20\x26\x03"s);
}

// Readers show the titles as they were given, whichever form each text string takes.
TEST_F(PdfNavigation, TextStringsReadBackAsGiven) {
  const std::string russian = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";
  const std::string title = russian + " \xE5\xA0\xB1\xE5\x91\x8A \xC5\x92uvre \xE2\x82\xAC";
  // All these characters, including the ligature, the euro sign and the curly quotes, exist in the
  // one-byte encoding, while the Russian and Chinese ones above do not. The parentheses also have
  // to survive escaping.
  const std::string latin = "\xC5\x92uvre \xE2\x82\xAC \xE2\x80\x9C(x)\xE2\x80\x9D";
  Open(true);
  doc.GetInfo()->SetTitle(title);
  doc.GetInfo()->SetAuthor(latin);
  doc.GetOutlineRoot()->AppendChild()->SetTitle(title);
  doc.GetOutlineRoot()->AppendChild()->SetTitle(latin);
  SaveChecked(doc, folder);
  const std::string file = testsupport::Quote((folder / "out.pdf").string());
  const testsupport::CommandResult info = testsupport::RunCommand("pdfinfo -enc UTF-8 " + file);
  // Returns the rest of the first line containing the name and a colon, without the padding
  // spaces, or an empty string if the name does not occur.
  const auto field = [&info](const std::string& name) {
    const size_t at = info.output.find(name + ":");
    if (at == std::string::npos) return std::string();
    const size_t value = info.output.find_first_not_of(' ', at + name.size() + 1);
    return info.output.substr(value, info.output.find('\n', value) - value);
  };
  EXPECT_EQ(field("Title"), title);
  EXPECT_EQ(field("Author"), latin);
  const testsupport::CommandResult outline =
      testsupport::RunCommand("mutool show " + file + " outline");
  // The quotation marks belong to the search text, so a title that was cut short or extended would
  // not match.
  EXPECT_NE(outline.output.find("\"" + title + "\""), std::string::npos) << outline.output;
  EXPECT_NE(outline.output.find("\"" + latin + "\""), std::string::npos) << outline.output;
}

TEST_F(PdfNavigation, CreateEntryNeedsAParent) {
  ExpectError<Exception>([] { TPdfOutlineEntry::CreateEntry(nullptr); },
                         "CreateEntry --invalid parent.");
}

TEST_F(PdfNavigation, OpenActionIsStoredOnSavingAndRemovedWhenCleared) {
  Open(false);
  TPdfDestination* destination = doc.NewDestination();
  destination->SetCoordinate(TPdfDestination::kTop, 852);
  doc.GetRoot()->SetOpenAction(destination);
  SaveChecked(doc, folder, "with.pdf");
  EXPECT_EQ(ValueBytes(Catalog()),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/OpenAction [4 0 R /XYZ 0 852 1 ]\r\n>>");
  // Clearing the action takes effect in the catalog with the next save, so the document is saved
  // again before the key is checked.
  doc.GetRoot()->SetOpenAction(nullptr);
  SaveChecked(doc, folder, "without.pdf");
  EXPECT_EQ(ValueBytes(Catalog()), "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n>>");
}

TEST_F(PdfNavigation, PageModeAndLayoutAreReplacedInPlace) {
  Open(false);
  TPdfCatalog& catalog = *doc.GetRoot();
  catalog.SetPageMode(pmUseThumbs);
  catalog.SetPageLayout(plTwoColumnLeft);
  // The second round calls the setters in the same order as the first. PageMode therefore still
  // precedes PageLayout in the expected bytes, even if replacing a key moves it to the end.
  catalog.SetPageMode(pmUseNone);
  catalog.SetPageLayout(plOneColumn);
  EXPECT_EQ(ValueBytes(Catalog()),
            "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseNone\r\n"
            "/PageLayout /OneColumn\r\n>>");
  SaveChecked(doc, folder);
}

struct NameCase {
  TPdfPageMode mode;
  TPdfPageLayout layout;
  const char* modeName;
  const char* layoutName;
};

TEST_F(PdfNavigation, EnumerationsMapToTheirPdfNames) {
  const NameCase cases[] = {{pmUseNone, plSinglePage, "UseNone", "SinglePage"},
                            {pmUseOutlines, plOneColumn, "UseOutlines", "OneColumn"},
                            {pmUseThumbs, plTwoColumnLeft, "UseThumbs", "TwoColumnLeft"},
                            {pmFullScreen, plTwoColumnRight, "FullScreen", "TwoColumnRight"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PdfNameOf(c.mode), c.modeName);
    EXPECT_EQ(PdfNameOf(c.layout), c.layoutName);
  }
}

TEST_F(PdfNavigation, NonFullScreenPageModeLivesInTheViewerPreferences) {
  Open(false);
  TPdfCatalog& catalog = *doc.GetRoot();
  // Full screen is not a valid choice for leaving full screen, so no entry is written, yet the
  // ViewerPreferences dictionary is created. UseNone below likewise removes the entry and keeps
  // the dictionary.
  catalog.SetNonFullScreenPageMode(pmFullScreen);
  EXPECT_EQ(ValueBytes(*Catalog().DictionaryOf("ViewerPreferences")), "<<\r\n>>");
  catalog.SetNonFullScreenPageMode(pmUseOutlines);
  catalog.SetNonFullScreenPageMode(pmUseThumbs);
  EXPECT_EQ(ValueBytes(*Catalog().DictionaryOf("ViewerPreferences")),
            "<<\r\n/NonFullScreenPageMode /UseThumbs\r\n>>");
  catalog.SetNonFullScreenPageMode(pmUseNone);
  EXPECT_EQ(ValueBytes(*Catalog().DictionaryOf("ViewerPreferences")), "<<\r\n>>");
  SaveChecked(doc, folder);
}

TEST_F(PdfNavigation, ViewerPreferencesPutTheSetAndRemoveTheRest) {
  Open(false);
  TPdfCatalog& catalog = *doc.GetRoot();
  // An empty set creates no dictionary while there is none. Once one exists, as at the end of this
  // test, an empty set only empties it.
  catalog.SetViewerPreference({});
  EXPECT_EQ(Catalog().Find("ViewerPreferences"), nullptr);
  catalog.SetViewerPreference({vpHideMenubar, vpFitWindow, vpHideWindowUI});
  // The call states the complete set and does not add to the previous one: the three earlier
  // preferences disappear because they are not named again.
  catalog.SetViewerPreference({vpHideToolbar, vpCenterWindow});
  EXPECT_EQ(ValueBytes(*Catalog().DictionaryOf("ViewerPreferences")),
            "<<\r\n/HideToolbar true\r\n/CenterWindow true\r\n>>");
  catalog.SetViewerPreference({});
  EXPECT_EQ(ValueBytes(*Catalog().DictionaryOf("ViewerPreferences")), "<<\r\n>>");
  SaveChecked(doc, folder);
}

}  // namespace
