// Report pages, panels and image items: bounds, layout, parents, pictures and what they print.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "pdf/PRJpegImage.h"
#include "pdf/PReport.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

// A window holding report pages, as the program's hidden report form does.
class TTestForm : public TPRWinControl {
 public:
  // The class name below matters as well: the parent check puts it into its error message, which
  // ParentsAreChecked compares.
  TTestForm() : TPRWinControl(800, 600) {}
  std::string_view ClassName() const override { return "TJpegForm"; }
};

// An open document with one page whose canvas the report canvas points at.
struct OpenDocument {
  TPdfDoc doc;
  TPRCanvas canvas;
  // The order counts: the document must be open and have a page before its canvas can be handed to
  // the report canvas.
  OpenDocument() {
    doc.NewDocument();
    doc.AddPage();
    canvas.SetContentCanvas(doc.GetCanvas());
  }
  // What was drawn after the page's default font selection.
  std::string Drawn() {
    const std::string& data = doc.GetCanvas()->Contents()->Data();
    // The font selection is exactly ten bytes long, which is why the next line cuts at 10. A
    // change of the default font has to change both numbers.
    EXPECT_EQ(data.substr(0, 10), "/F0 10 Tf\n");
    return data.substr(10);
  }
};

TBitmap Bitmap(int width, int height) {
  return TBitmap(width, height, 24);
}

TJPEGImage FakeJpeg(int width, int height) {
  // The writer never decodes JPEG data; these tests only look at the content stream.
  TJPEGImage jpeg;
  jpeg.Width = width;
  jpeg.Height = height;
  jpeg.Data = {0xFF, 0xD8, 0xFF, 0xD9};
  return jpeg;
}

// Fixes the expected type to Exception, so that the tests below give just the call and the
// message.
void ExpectError(const std::function<void()>& call, const std::string& message) {
  pdftest::ExpectError<Exception>(call, message);
}

TEST(ReportPageTest, DefaultsOfPagesPanelsAndItems) {
  TPRPage page;
  EXPECT_EQ(page.Width(), 596);
  EXPECT_EQ(page.Height(), 842);
  EXPECT_EQ(page.MarginTop(), 32);
  EXPECT_EQ(page.MarginLeft(), 32);
  EXPECT_EQ(page.MarginRight(), 32);
  EXPECT_EQ(page.MarginBottom(), 32);
  EXPECT_TRUE(page.Visible());
  TPRPanel panel;
  EXPECT_EQ(panel.Height(), 100);
  TPRLayoutPanel layout;
  EXPECT_EQ(layout.Align(), alNone);
  TPRJpegImage item;
  EXPECT_EQ(item.Width(), 100);
  EXPECT_EQ(item.Height(), 30);
  EXPECT_EQ(item.Align(), alNone);
  EXPECT_TRUE(item.Printable());
  EXPECT_TRUE(item.SharedImage());
  EXPECT_TRUE(item.Stretch());
  EXPECT_TRUE(item.Picture().Empty());
}

// Each case changes one margin on a fresh page and panel. Two things are checked: whether the
// value was taken, and whether taking it laid out the client panel. A refused or unchanged value
// must do neither.
TEST(ReportPageTest, MarginsFollowTheirRuleAndLayOutClientPanels) {
  struct Case {
    const char* name;
    std::function<void(TPRPage&)> set;
    int32_t expectedTop, expectedLeft;
    bool laidOut;
  };
  // All four margins are measured against half the page width, 596 / 2 = 298, even top and bottom:
  // 297 passes and 298 does not. Half the height would be 421 and would have let 300 through.
  const Case cases[] = {
      {"top 297 on a page 596 wide", [](TPRPage& p) { p.SetMarginTop(297); }, 297, 32, true},
      {"top 298 is not less than half the width", [](TPRPage& p) { p.SetMarginTop(298); }, 32, 32,
       false},
      {"top 300", [](TPRPage& p) { p.SetMarginTop(300); }, 32, 32, false},
      {"negative", [](TPRPage& p) { p.SetMarginLeft(-1); }, 32, 32, false},
      {"the current value", [](TPRPage& p) { p.SetMarginTop(32); }, 32, 32, false},
      {"left 0", [](TPRPage& p) { p.SetMarginLeft(0); }, 32, 0, true},
      {"bottom 297", [](TPRPage& p) { p.SetMarginBottom(297); }, 32, 32, true},
      {"right 298", [](TPRPage& p) { p.SetMarginRight(298); }, 32, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPRPage page;
    TPRLayoutPanel panel;
    panel.SetParent(&page);
    panel.SetAlign(alClient);
    panel.SetBounds(5, 6, 7, 8);  // moved by hand: only a layout moves it back
    c.set(page);
    EXPECT_EQ(page.MarginTop(), c.expectedTop);
    EXPECT_EQ(page.MarginLeft(), c.expectedLeft);
    // The client area lies one unit inside the margins on every side. With the top margin at 297
    // it is 33, 298, 563, 809.
    const TPRRect laidOut = {page.MarginLeft() + 1, page.MarginTop() + 1,
                             596 - page.MarginRight() - 1, 842 - page.MarginBottom() - 1};
    // The fallback is the hand-set position as edges: left 5 plus width 7 gives 12, top 6 plus
    // height 8 gives 14.
    EXPECT_EQ(panel.BoundsRect(), c.laidOut ? laidOut : (TPRRect{5, 6, 12, 14}));
  }
}

TEST(ReportPageTest, ClientPanelFillsTheContentAreaAndOthersStay) {
  TPRPage page;
  page.SetBounds(0, 0, 700, 873);
  TPRLayoutPanel client, fixed;
  client.SetParent(&page);
  client.SetAlign(alClient);
  fixed.SetParent(&page);
  fixed.SetBounds(3, 4, 50, 60);
  // The four setters share one signature, so a loop over member pointers can apply 20 to each
  // side.
  for (auto set : {&TPRPage::SetMarginTop, &TPRPage::SetMarginLeft, &TPRPage::SetMarginRight,
                   &TPRPage::SetMarginBottom}) {
    (page.*set)(20);
  }
  // The width is 700 - 2 * 20 - 2 = 658 and the height 873 - 2 * 20 - 2 = 831, the 2 being the
  // one-unit inset on both sides. The fixed panel has no alignment and keeps its bounds.
  EXPECT_EQ(client.BoundsRect(), (TPRRect{21, 21, 21 + 658, 21 + 831}));
  EXPECT_EQ(fixed.BoundsRect(), (TPRRect{3, 4, 53, 64}));
  page.SetWidth(1000);  // sizes never lay out by themselves
  EXPECT_EQ(client.Width(), 658);
}

// Child order is also print order, so this grouping decides what is drawn on top. Items go in
// front of the panels however the calls are mixed, and within each group the order of SetParent is
// kept.
TEST(ReportPageTest, ItemsComeBeforePanelsInChildOrder) {
  TPRPage page;
  TPRLayoutPanel holder, first, second;
  holder.SetParent(&page);
  TPRJpegImage a, b;
  first.SetParent(&holder);
  a.SetParent(&holder);
  second.SetParent(&holder);
  b.SetParent(&holder);
  EXPECT_EQ(holder.Controls(), (std::vector<TPRControl*>{&a, &b, &first, &second}));

  // Setting a new parent also takes the item out of the old one's list. The owning page is found
  // through the chain of panels, here second, holder, page.
  a.SetParent(&second);
  EXPECT_EQ(holder.Controls(), (std::vector<TPRControl*>{&b, &first, &second}));
  EXPECT_EQ(a.Parent(), &second);
  EXPECT_EQ(a.OwningPage(), &page);
  EXPECT_EQ(second.OwningPage(), &page);
}

// The links are cleared in both directions: the page drops the panel from its list, and the item
// that sat on the panel loses its parent and with it its page. Neither is left with a pointer to
// the destroyed panel.
TEST(ReportPageTest, DestroyingAnObjectDetachesIt) {
  TPRPage page;
  auto panel = std::make_unique<TPRLayoutPanel>();
  panel->SetParent(&page);
  TPRJpegImage item;
  item.SetParent(panel.get());
  panel.reset();
  EXPECT_TRUE(page.Controls().empty());
  EXPECT_EQ(item.Parent(), nullptr);
  EXPECT_EQ(item.OwningPage(), nullptr);
}

// The cases share their controls and run in order, so each starts from the parents the previous
// ones left. The refused cases come first and change nothing; the last two put item and inner back
// on layout.
TEST(ReportPageTest, ParentsAreChecked) {
  TTestForm form;
  TPRPage page;
  TPRPanel panel;
  TPRLayoutPanel layout, inner;
  TPRJpegImage item;
  layout.SetParent(&page);
  item.SetParent(&layout);
  inner.SetParent(&layout);
  struct Case {
    const char* name;
    TPRControl& child;
    TPRWinControl* parent;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"item on a page", item, &page, "this component must set on TPRPanel"},
      {"item on a window", item, &form, "this component must set on TPRPanel"},
      {"layout panel on a window", inner, &form, "TPRPage can not set on TJpegForm"},
      {"layout panel inside itself", layout, &inner, "A control cannot have itself as its parent"},
      {"layout panel on itself", layout, &layout, "A control cannot have itself as its parent"},
      {"page on a window", page, &form, ""},
      {"item on a plain panel", item, &panel, ""},
      {"layout panel on a plain panel", inner, &panel, ""},
      {"item back on the layout panel", item, &layout, ""},
      {"layout panel back on the layout panel", inner, &layout, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPRWinControl* before = c.child.Parent();
    if (c.error.empty()) {
      c.child.SetParent(c.parent);
      EXPECT_EQ(c.child.Parent(), c.parent);
      EXPECT_TRUE(c.parent->Contains(c.child));
    } else {
      ExpectError([&] { c.child.SetParent(c.parent); }, c.error);
      // A refused call must leave the old link whole, so the check has to happen before the child
      // is detached.
      EXPECT_EQ(c.child.Parent(), before);
      // Contains looks at direct children: in the first case the item is on a panel of this very
      // page, and the page still does not contain it.
      EXPECT_FALSE(c.parent->Contains(c.child));
    }
  }
}

// A wrong kind of picture is refused and the old one kept, while an empty picture is accepted by
// both items and clears them.
TEST(ReportImageTest, AssignPictureAcceptsOnlyItsKind) {
  const TPicture bitmap(Bitmap(4, 3));
  const TPicture jpeg(FakeJpeg(5, 6));
  TPRImage bitmapItem;
  TPRJpegImage jpegItem;
  struct Case {
    const char* name;
    TPRImage& item;
    TPicture picture;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"bitmap item, bitmap", bitmapItem, bitmap, ""},
      {"bitmap item, JPEG", bitmapItem, jpeg, "only bitmap image is allowed."},
      {"JPEG item, JPEG", jpegItem, jpeg, ""},
      {"JPEG item, bitmap", jpegItem, bitmap, "only jpeg image is allowed."},
      {"bitmap item, nothing", bitmapItem, TPicture(), ""},
      {"JPEG item, nothing", jpegItem, TPicture(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case first gets a 9 by 9 picture of the item's own kind. No case depends on the one
    // before, and width 9 afterwards shows that the old picture is still there.
    const TPicture old = &c.item == &jpegItem ? TPicture(FakeJpeg(9, 9)) : TPicture(Bitmap(9, 9));
    c.item.AssignPicture(old);
    if (c.error.empty()) {
      c.item.AssignPicture(c.picture);
      EXPECT_EQ(c.item.Picture().Empty(), c.picture.Empty());
      EXPECT_EQ(c.item.Picture().Width(), c.picture.Width());
    } else {
      ExpectError([&] { c.item.AssignPicture(c.picture); }, c.error);
      EXPECT_EQ(c.item.Picture().Width(), 9) << "the old picture must stay";
    }
  }
}

// A page with a layout panel and a JPEG item, the shape the export uses.
struct JpegPage {
  TPRPage page;
  TPRLayoutPanel panel;
  TPRJpegImage item;
  // The item keeps its default bounds of 100 by 30 and the panel its own defaults unless a test
  // sets them. Img is the name under which the picture appears in the content stream.
  JpegPage(int32_t pageWidth, int32_t pageHeight) {
    page.SetBounds(0, 0, pageWidth, pageHeight);
    panel.SetParent(&page);
    item.SetParent(&panel);
    item.SetName("Img");
  }
};

TEST(ReportImageTest, StretchedItemFillsItsRectangleWithTheYAxisFlipped) {
  OpenDocument open;
  JpegPage p(1240, 1540);
  p.panel.SetBounds(21, 21, 1200, 1500);
  p.item.SetBounds(0, 0, 1200, 1500);
  p.item.AssignPicture(TPicture(FakeJpeg(30, 40)));
  p.page.Render(open.canvas);
  // PDF measures y from the bottom of the page, so the lower edge is 1540 - (21 + 1500) = 19. The
  // first numbers of the matrix are the item's size, not the picture's 30 by 40.
  EXPECT_EQ(open.Drawn(), "q\n1200 0 0 1500 21 19 cm\n/Img Do\nQ\n");
  TPdfArray* mediaBox = open.doc.GetCanvas()->GetPage()->ArrayOf("MediaBox");
  // Elements 2 and 3 of a media box are its right and top edges; rendering has set them to the
  // size of the report page.
  EXPECT_EQ(dynamic_cast<TPdfNumber*>(mediaBox->Item(2))->Value(), 1240);
  EXPECT_EQ(dynamic_cast<TPdfNumber*>(mediaBox->Item(3))->Value(), 1540);
}

TEST(ReportImageTest, UnstretchedItemDrawsNaturalSizeClippedToTheItem) {
  OpenDocument open;
  JpegPage p(596, 842);
  p.panel.SetBounds(0, 0, 300, 300);
  p.item.SetBounds(10, 10, 80, 80);
  p.item.SetStretch(false);
  p.item.AssignPicture(TPicture(FakeJpeg(100, 50)));
  p.page.Render(open.canvas);
  // The clip is the item, with its lower edge at 842 - 10 - 80 = 752. The picture keeps its 100 by
  // 50 and hangs from the item's top edge, at 842 - 10 - 50 = 782, so 20 units on the right are
  // cut off.
  EXPECT_EQ(open.Drawn(), "q\n10 752 80 80 re\nW\nn\n100 0 0 50 10 782 cm\n/Img Do\nQ\n");
}

TEST(ReportImageTest, BitmapItemPrintsThroughTheBitmapCreator) {
  OpenDocument open;
  TPRPage page;
  TPRPanel panel;
  panel.SetParent(&page);
  panel.SetBounds(5, 7, 100, 100);
  TPRImage item;
  item.SetName("Bmp");
  item.SetParent(&panel);
  item.SetBounds(1, 2, 30, 20);
  item.AssignPicture(TPicture(Bitmap(3, 2)));
  page.Render(open.canvas);
  // Panel and item offsets add up to left 6 and top 9, and 842 - 9 - 20 gives 813.
  EXPECT_EQ(open.Drawn(), "q\n30 0 0 20 6 813 cm\n/Bmp Do\nQ\n");
  TPdfStream* image = open.doc.FindXObject("Bmp");
  ASSERT_NE(image, nullptr);
  // Three by two pixels at three bytes each make 18, so the rows are stored without padding.
  EXPECT_EQ(image->Data().size(), 18u);
}

TEST(ReportImageTest, PanelsAddUpOffsetsAndSkipWhatDoesNotPrint) {
  OpenDocument open;
  TPRPage page;
  TPRLayoutPanel outer, inner;
  outer.SetParent(&page);
  outer.SetBounds(10, 20, 400, 400);
  inner.SetParent(&outer);
  inner.SetBounds(30, 40, 200, 200);
  TPRJpegImage nested, hidden, empty, direct;
  nested.SetName("Nested");
  hidden.SetName("Hidden");
  empty.SetName("Empty");
  direct.SetName("Direct");
  nested.SetParent(&inner);
  nested.SetBounds(1, 2, 10, 10);
  hidden.SetParent(&inner);
  // This item does get a picture below, so the printable flag alone keeps it off the page.
  hidden.SetPrintable(false);
  empty.SetParent(&inner);
  direct.SetParent(&outer);  // an item of outer: printed before the panel inner
  direct.SetBounds(0, 0, 5, 5);
  // The item named Empty is left out on purpose: without a picture it must neither draw nor
  // register anything.
  for (TPRJpegImage* item : {&nested, &hidden, &direct})
    item->AssignPicture(TPicture(FakeJpeg(2, 2)));

  std::vector<std::string> calls;
  auto record = [&](const char* what) {
    return [&calls, what](TPRLayoutPanel& sender, TPRCanvas&, const TPRRect& r) {
      calls.push_back(std::string(what) + " " + sender.Name() + " " + std::to_string(r.Left) + "," +
                      std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
                      std::to_string(r.Bottom));
    };
  };
  inner.SetName("inner");
  inner.BeforePrint = record("before");
  inner.AfterPrint = record("after");
  page.Render(open.canvas);

  // Nested lies at left 10 + 30 + 1 = 41 and top 20 + 40 + 2 = 62, so its lower edge is 842 - 62 -
  // 10 = 770. Direct gets 842 - 20 - 5 = 817.
  EXPECT_EQ(open.Drawn(),
            "q\n5 0 0 5 10 817 cm\n/Direct Do\nQ\n"
            "q\n10 0 0 10 41 770 cm\n/Nested Do\nQ\n");
  // The handlers receive the panel's rectangle in page coordinates, with the offset of outer
  // already added: 10 + 30 and 20 + 40.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"before inner 40,60,240,260", "after inner 40,60,240,260"}));
  EXPECT_EQ(open.doc.FindXObject("Hidden"), nullptr);
  EXPECT_EQ(open.doc.FindXObject("Empty"), nullptr);
}

TEST(ReportImageTest, PrintPageHandlerRunsBeforeTheChildren) {
  OpenDocument open;
  JpegPage p(200, 100);
  p.item.AssignPicture(TPicture(FakeJpeg(2, 2)));
  std::string seen;
  p.page.OnPrintPage = [&](TPRPage& sender, TPRCanvas& canvas) {
    // Addresses are compared because the handler must get the very page and canvas being rendered,
    // not copies.
    EXPECT_EQ(&sender, &p.page);
    EXPECT_EQ(&canvas, &open.canvas);
    seen = open.Drawn();
  };
  p.page.Render(open.canvas);
  EXPECT_EQ(seen, "");
  EXPECT_NE(open.Drawn(), "");
}

TEST(ReportImageTest, SharedImageIsRegisteredOnceUnsharedEachTime) {
  OpenDocument open;
  JpegPage p(200, 100);
  p.item.AssignPicture(TPicture(FakeJpeg(2, 2)));
  p.page.Render(open.canvas);
  p.page.Render(open.canvas);
  EXPECT_EQ(open.doc.XObjects()->Count(), 1);

  p.item.SetSharedImage(false);
  // Unshared images take their number from the global generator. Seeding it, and a second
  // generator with the same value, makes the first name predictable without disturbing the global
  // sequence.
  TPRRandom::Instance().Seed(1234);
  TPRRandom expected;
  expected.Seed(1234);
  const std::string first = "Img" + std::to_string(expected.Next(65535));
  p.page.Render(open.canvas);
  p.page.Render(open.canvas);
  // The shared entry stays, and each of the two unshared renders adds one of its own: 1 + 2 = 3.
  EXPECT_EQ(open.doc.XObjects()->Count(), 3);
  EXPECT_NE(open.doc.FindXObject(first), nullptr);
}

// The search draws one random start and then counts upwards, going back to 0 after 65534. The
// cases need a start from 1 to 65532: the second uses two numbers above it, the last two a free
// number below it. Keep that in mind when changing the seed.
TEST(ImageNameTest, CountingSearchStartsAtARandomNumberAndWraps) {
  TPRRandom reference;
  reference.Seed(99);
  const uint32_t start = reference.Next(65534);
  struct Case {
    const char* name;
    std::function<bool(uint32_t)> taken;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing taken", [](uint32_t) { return false; }, "S" + std::to_string(start)},
      {"two taken", [&](uint32_t n) { return n == start || n == start + 1; },
       "S" + std::to_string(start + 2)},
      {"everything from the start on taken", [&](uint32_t n) { return n >= start; }, "S0"},
      {"only the number before the start free", [&](uint32_t n) { return n + 1 != start; },
       "S" + std::to_string(start - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPRRandom random;
    // The same seed as the reference, set anew for each case, so that every search begins at the
    // known start.
    random.Seed(99);
    const std::string found = NextFreeImageName(
        "S",
        [&](const std::string& name) {
          return c.taken(static_cast<uint32_t>(std::stoul(name.substr(1))));
        },
        random);
    EXPECT_EQ(found, c.expected);
  }
}

// Every name is reported as taken, so the limit on attempts is the one thing that ends either
// search.
TEST(ImageNameTest, BothSearchesGiveUpAfter65535Attempts) {
  using Search = std::string (*)(const std::string&, const TImageNameTaken&, TPRRandom&);
  for (Search search : {&NextFreeImageName, &RandomFreeImageName}) {
    TPRRandom random;
    random.Seed(5);
    std::set<std::string> asked;
    int attempts = 0;
    ExpectError(
        [&] {
          search(
              "X",
              [&](const std::string& name) {
                ++attempts;
                asked.insert(name);
                return true;
              },
              random);
        },
        "image count over max value..");
    EXPECT_EQ(attempts, 65535);
    // Random draws may repeat, so just the counting search can promise distinct names. With 65535
    // of them and X65535 never asked for, its numbers are 0 to 65534.
    if (search == &NextFreeImageName) {
      EXPECT_EQ(asked.size(), 65535u) << "every number once";
    }
    EXPECT_FALSE(asked.count("X65535"));
  }
}

TEST(ImageNameTest, RandomSearchDrawsAgainAndSeedsReproduce) {
  TPRRandom a, b;
  a.Seed(42);
  b.Seed(42);
  std::set<std::string> taken;
  for (int i = 0; i < 50; ++i) {
    const auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };
    const std::string name = RandomFreeImageName("J", isTaken, a);
    // Both searches have to see the same set of taken names, so the insertion comes after the
    // second one. Inserting earlier would make b draw again and the two generators would drift
    // apart.
    EXPECT_EQ(name, RandomFreeImageName("J", isTaken, b));
    EXPECT_TRUE(taken.insert(name).second);
  }
  // The bound given to Next is exclusive, which is why number 65535 does not occur in a name.
  for (int i = 0; i < 10000; ++i) EXPECT_LT(a.Next(65535), 65535u);
}

}  // namespace
