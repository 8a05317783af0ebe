/*
 * These tests drive a Project through its public calls and compare the page, image, label and pool
 * records it leaves behind. Pages, images and labels are addressed by record number; deleting one
 * marks the record dead and keeps its number, so page order is held separately in each record's
 * Position. Stored bounds are already scaled by the zoom, and a zoom change therefore rescales
 * existing records. Page size and stretching come from the shared options at the time of use, so
 * tests alter them between calls. Pool tests add pictures through a temporary JPEG file, which
 * must be written before the project loads it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <vector>

#include "editor/Project.h"
#include "editor/Rounding.h"
#include "imaging/JpegCodec.h"
#include "imaging/TempJpeg.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// The tests using this look at sizes only, so no pixel is set.
TProjectPicture Picture(int width, int height) {
  return TProjectPicture(TBitmap(width, height, 24));
}

// A bitmap whose top-left pixel is red and the rest blue, to see where a turn puts it.
TBitmap MarkedBitmap(int width, int height) {
  TBitmap bitmap(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // The divisions are integer divisions: an 8 x 4 bitmap gets x < 2 and y < 1, so two red
      // pixels in the top row. A side shorter than 4 would leave no red at all.
      const bool corner = x < width / 4 && y < height / 4;
      row[3 * x] = corner ? 0 : 255;      // blue
      row[3 * x + 2] = corner ? 255 : 0;  // red
    }
  }
  return bitmap;
}

// The result is indexed by record number and includes deleted pages, so a position can appear
// twice. DocumentOrder is the opposite view: record numbers of the living pages, sorted by
// position.
std::vector<int> Positions(const Project& project) {
  std::vector<int> positions;
  for (int i = 0; i < project.PageCount(); ++i) positions.push_back(project.Page(i).Position);
  return positions;
}

class ProjectTest : public testing::Test {
 protected:
  void CreatePages(int count) {
    for (int i = 0; i < count; ++i) project.CreatePage();
  }

  // Must stay declared before project, which is constructed from it. The project keeps looking at
  // this object, so a change made here in a test affects its later calls.
  TOptions options;
  Project project{options};
};

TEST_F(ProjectTest, StartsEmpty) {
  EXPECT_EQ(project.PageCount(), 0);
  EXPECT_EQ(project.ImageCount(), 0);
  EXPECT_EQ(project.LabelCount(), 0);
  EXPECT_EQ(project.PoolCount(), 0);
  EXPECT_EQ(project.CurrentPage(), -1);
  EXPECT_EQ(project.CurrentImage(), -1);
  EXPECT_EQ(project.CurrentLabel(), -1);
  EXPECT_EQ(project.ZoomPercent(), 20);
}

TEST_F(ProjectTest, NewPageAtZoom20IsSurface240x300InFrame330) {
  int added = -1;
  QObject::connect(&project, &Project::PageAdded, [&added](int page) { added = page; });
  project.CreatePage();
  const PageRecord& page = project.Page(0);
  // The surface is the page size times the zoom: 1200 x 1500 units at 20 percent give 240 x 300.
  // The frame is 30 higher than the surface, and that margin does not scale with the zoom.
  EXPECT_EQ(page.Surface, QSize(240, 300));
  EXPECT_EQ(page.FrameHeight, 330);
  EXPECT_TRUE(page.Alive);
  EXPECT_EQ(page.Colour, QColor(255, 255, 255));
  EXPECT_EQ(page.Position, 0);
  EXPECT_EQ(project.CurrentPage(), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(project.PagePositions(), QStringList{"0"});
}

TEST_F(ProjectTest, DeletingAndCreatingKeepsPositionsDense) {
  CreatePages(3);
  project.SetCurrentPage(1);
  // Record 1 dies but keeps position 1, while record 2 moves from 2 down to 1. The next page
  // becomes record 3 at position 2, which gives 0, 1, 1, 2 below.
  project.DeletePage();
  EXPECT_EQ(project.CurrentPage(), -1);
  EXPECT_EQ(project.PagePositions(), (QStringList{"0", "1"}));
  project.CreatePage();
  EXPECT_FALSE(project.Page(1).Alive);
  EXPECT_EQ(Positions(project), (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(project.DocumentOrder(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(project.PagePositions(), (QStringList{"0", "1", "2"}));
}

TEST_F(ProjectTest, DeletingPosition1OfFourShiftsTheLaterOnes) {
  CreatePages(4);
  project.SetCurrentPage(1);
  project.DeletePage();
  EXPECT_EQ(Positions(project), (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(project.DocumentOrder(), (std::vector<int>{0, 2, 3}));
}

TEST_F(ProjectTest, DeleteWithoutSelectionDoesNothing) {
  CreatePages(2);
  // Creating a page selects it, so the selection has to be cleared explicitly to reach this case.
  project.SetCurrentPage(-1);
  project.DeletePage();
  EXPECT_TRUE(project.Page(0).Alive && project.Page(1).Alive);
}

// One move of a page among four. The two lists are inverses of each other: positions is indexed by
// record, order by position. Moving record 3 to position 1 pushes records 1 and 2 to positions 2
// and 3, so positions is 0, 2, 3, 1 and order is 0, 3, 1, 2.
struct TMoveCase {
  int from;
  int to;
  std::vector<int> positions;  // of records 0 ... 3 afterwards
  std::vector<int> order;
};

TEST_F(ProjectTest, MovingAPageShiftsTheOnesBetween) {
  const TMoveCase cases[] = {
      {3, 1, {0, 2, 3, 1}, {0, 3, 1, 2}},
      {1, 3, {0, 3, 1, 2}, {0, 2, 3, 1}},
      {0, 3, {3, 0, 1, 2}, {1, 2, 3, 0}},
      {2, 2, {0, 1, 2, 3}, {0, 1, 2, 3}},
  };
  for (const TMoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    // Clearing makes record numbers start at 0 again, so in each case record n begins at position
    // n and c.from names both.
    project.ClearProject();
    CreatePages(4);
    project.SetCurrentPage(c.from);
    project.ChangePagePosition(c.to);
    EXPECT_EQ(Positions(project), c.positions);
    EXPECT_EQ(project.DocumentOrder(), c.order);
  }
}

TEST_F(ProjectTest, MovingShiftsDeletedRecordsToo) {
  CreatePages(4);
  project.SetCurrentPage(1);
  project.DeletePage();  // positions 0, (1), 1, 2
  project.SetCurrentPage(3);
  // Record 3 goes from position 2 to 0, and every record at position 0 or 1 moves up by one. The
  // dead record 1 is shifted as well, from 1 to 2.
  project.ChangePagePosition(0);
  EXPECT_EQ(Positions(project), (std::vector<int>{1, 2, 2, 0}));
  EXPECT_EQ(project.DocumentOrder(), (std::vector<int>{3, 0, 2}));
  // Three pages are alive, so 2 is the last valid position. The refused move must leave all
  // positions as they were.
  EXPECT_THROW(project.ChangePagePosition(3), Exception);
  EXPECT_EQ(Positions(project), (std::vector<int>{1, 2, 2, 0}));
}

TEST_F(ProjectTest, PositionWalkReportsEveryStep) {
  CreatePages(2);
  project.SetCurrentPage(0);
  project.DeletePage();
  std::vector<std::pair<int, int>> steps;
  project.PositionWalk([&steps](int p, int page) { steps.emplace_back(p, page); });
  // The deleted record 0 keeps position 0 and is taken first, without a visit; then record 1
  // (now also position 0) is visited, then p moves on twice.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, -1}, {0, 1}, {1, -1}, {2, -1}}));
}

// One picture size and the bounds it should get on a 240 x 300 page surface at zoom 20.
struct TPlaceCase {
  const char* name;
  int width;
  int height;
  bool stretch;
  QSize expected;
};

TEST_F(ProjectTest, PlacedImagesAreSizedAtTheZoomAndFitted) {
  // Whether a picture is fitted depends on its unscaled size against the surface. 300 x 200 is
  // wider than 240, so it becomes 240 wide and 200 * 240 / 300 = 160 high. 240 x 300 does not
  // exceed the surface, so it is just scaled to 20 percent, 48 x 60. A larger picture can thus
  // come out much bigger than one that barely fits.
  const TPlaceCase cases[] = {
      {"wider than the page: fitted to its width", 300, 200, false, {240, 160}},
      {"small: not fitted", 100, 100, false, {20, 20}},
      {"taller than the page: fitted to its height", 200, 600, false, {100, 300}},
      {"same ratio as the page (tie): fitted to its height", 480, 600, false, {240, 300}},
      {"exactly the surface size: not fitted", 240, 300, false, {48, 60}},
      {"stretch covers the page", 100, 100, true, {240, 300}},
      {"stretch covers the page, large picture", 3000, 100, true, {240, 300}},
  };
  CreatePages(1);
  for (const TPlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Stretch is read when an image is placed, so images from earlier cases keep their bounds.
    options.Stretch = c.stretch;
    project.PlaceImage(Picture(c.width, c.height), 0);
    const PlacedImageRecord& image = project.Image(project.ImageCount() - 1);
    EXPECT_EQ(image.Bounds, QRect(QPoint(0, 0), c.expected));
    EXPECT_EQ(image.Page, 0);
    EXPECT_EQ(project.CurrentImage(), project.ImageCount() - 1);
  }
}

TEST_F(ProjectTest, EmptyPictureIsNotPlaced) {
  CreatePages(1);
  EXPECT_THROW(project.PlaceImage(TProjectPicture(), 0), Exception);
  // Page 5 does not exist. As with the empty picture, the refusal comes before a record is added.
  EXPECT_THROW(project.PlaceImage(Picture(10, 10), 5), Exception);
  EXPECT_EQ(project.ImageCount(), 0);
}

TEST(Rounding, HalvesGoToEven) {
  // 1 * 250 / 100 is 2.5, which goes to the even neighbour 2; the next line's 3.5 goes to 4.
  // Ordinary rounding up would give 3 and 4.
  EXPECT_EQ(ScaleRound(1, 250, 100), 2);
  EXPECT_EQ(ScaleRound(1, 350, 100), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.5000001), 3);
  // The quotient is infinity, which has no integer result and must be reported instead of
  // converted.
  EXPECT_THROW(RoundHalfEven(1.0 / 0.0), Exception);
}

TEST_F(ProjectTest, PageOfOneUnitRoundsToEvenAtZoom250And350) {
  options.PageWidth = "1";
  options.PageHeight = "3";
  project.SetInitialZoom(250);
  project.CreatePage();
  EXPECT_EQ(project.Page(0).Surface, QSize(2, 8));  // 2.5 -> 2, 7.5 -> 8
  project.ChangeZoom(350);
  EXPECT_EQ(project.Page(0).Surface, QSize(4, 10));  // 3.5 -> 4, 10.5 -> 10
}

TEST_F(ProjectTest, BadPageSizeAddsNoPage) {
  // The last two characters are capital letters O, not zeros, so the text looks like a number but
  // does not convert.
  options.PageWidth = "12OO";
  try {
    project.CreatePage();
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12OO' is not a valid integer value");
  }
  // The size is converted before anything is stored, so neither a record nor a position entry is
  // left over.
  EXPECT_EQ(project.PageCount(), 0);
  EXPECT_TRUE(project.PagePositions().isEmpty());
}

TEST_F(ProjectTest, ZoomChangeScalesImagesPagesAndLabels) {
  CreatePages(2);
  project.PlaceImage(Picture(100, 100), 0);
  // Odd numbers are chosen because the step from 20 to 30 percent multiplies by 1.5 and so lands
  // on halves, which exposes the rounding. Left edge, top edge, width and height are each rounded
  // on their own.
  project.SetImageBounds(0, QRect(5, 7, 13, 1));
  project.PlaceImage(Picture(100, 100), 1);
  project.SetImageBounds(1, QRect(24, 30, 120, 90));
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = -40;
  // Position texts are in page units: 100 and 250 at 20 percent put the label at 20, 50. The later
  // zoom to 30 moves it to 30, 75.
  project.AddTextLabel(1, "Hello", "100", "250", font);
  // Has to be a copy, because the zoom change overwrites the bounds in the record.
  const QRect before = project.Label(0).Bounds;
  options.PageWidth = "600";  // takes effect on existing pages at the zoom change

  int zoomSignals = 0;
  QObject::connect(&project, &Project::ZoomChanged, [&zoomSignals](int) { ++zoomSignals; });
  project.ChangeZoom(30);

  EXPECT_EQ(zoomSignals, 1);
  EXPECT_EQ(project.ZoomPercent(), 30);
  EXPECT_EQ(project.Image(0).Bounds, QRect(8, 10, 20, 2));  // 7.5, 10.5, 19.5, 1.5
  EXPECT_EQ(project.Image(1).Bounds, QRect(36, 45, 180, 135));
  for (int page = 0; page < 2; ++page) {
    // 600 * 30 / 100 = 180 and 1500 * 30 / 100 = 450. Both pages follow the new option although
    // they were created with the old width.
    EXPECT_EQ(project.Page(page).Surface, QSize(180, 450));
    EXPECT_EQ(project.Page(page).FrameHeight, 480);
  }
  const TextLabelRecord& label = project.Label(0);
  EXPECT_EQ(label.Bounds.topLeft(),
            QPoint(ScaleRound(before.x(), 30, 20), ScaleRound(before.y(), 30, 20)));
  EXPECT_EQ(label.Bounds.topLeft(), QPoint(30, 75));
  // After a zoom change the font height comes from the scaled height of the label's box, not from
  // the earlier negative font height. It is therefore positive, and the box takes exactly this
  // height while its width is measured anew.
  EXPECT_EQ(label.Font.Height, ScaleRound(before.height(), 30, 20));
  EXPECT_EQ(label.Bounds.height(), label.Font.Height);
  EXPECT_EQ(label.Bounds.width(), MeasureLabel("Hello", label.Font).width());
  EXPECT_GT(label.Bounds.width(), before.width());
}

TEST_F(ProjectTest, RefusedZoomChangesNothing) {
  CreatePages(1);
  project.PlaceImage(Picture(100, 100), 0);
  for (int zoom : {0, -20}) {
    SCOPED_TRACE(zoom);
    EXPECT_THROW(project.ChangeZoom(zoom), Exception);
  }
  // The width still converts and only the height fails. Both must be converted before the zoom,
  // the images or the pages are touched, or the project would be left half scaled.
  options.PageHeight = "tall";
  EXPECT_THROW(project.ChangeZoom(40), EConvertError);
  EXPECT_EQ(project.ZoomPercent(), 20);
  EXPECT_EQ(project.Image(0).Bounds, QRect(0, 0, 20, 20));
  EXPECT_EQ(project.Page(0).Surface, QSize(240, 300));
}

TEST_F(ProjectTest, ZoomWithoutPagesDoesNotReadThePageSize) {
  options.PageWidth = "wide";
  options.PageHeight = "tall";
  // With no page to resize, the unusable size texts are not looked at and the zoom goes through.
  project.ChangeZoom(40);
  EXPECT_EQ(project.ZoomPercent(), 40);
  // Once a page exists the size is read again, width first.
  options.PageWidth = "1200";
  options.PageHeight = "1500";
  project.CreatePage();
  EXPECT_EQ(project.Page(0).Surface, QSize(480, 600));
  options.PageWidth = "wide";
  options.PageHeight = "tall";
  try {
    project.ChangeZoom(20);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'wide' is not a valid integer value");
  }
  EXPECT_EQ(project.ZoomPercent(), 40);
}

TEST_F(ProjectTest, TextLabelTakesFieldsAndScaledFont) {
  CreatePages(1);
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = -60;
  font.Color = Qt::red;
  // 500 units at 20 percent give a left edge of 100, and the empty top text counts as 0. The font
  // height scales the same way, from -60 to -12.
  const TLabelFieldValues fields = project.AddTextLabel(0, "Invoice", "500", "", font);
  const TextLabelRecord& label = project.Label(0);
  EXPECT_EQ(label.Bounds.topLeft(), QPoint(100, 0));
  EXPECT_EQ(label.Font.Height, -12);
  EXPECT_EQ(label.Font.Color, QColor(Qt::red));
  EXPECT_EQ(label.Bounds.size(), MeasureLabel("Invoice", label.Font));
  EXPECT_EQ(label.Caption, "Invoice");
  EXPECT_EQ(project.CurrentLabel(), 0);
  // The fields get the size in the label's initial font, in page units.
  const QSize initial = MeasureLabel("Invoice", InitialLabelFont());
  // Dividing by the zoom turns screen size back into page units: at 20 percent each measured unit
  // becomes 5. The values returned describe the initial font, so they need not match the label's
  // own bounds.
  EXPECT_EQ(fields.Width, ScaleRound(initial.width(), 100, 20));
  EXPECT_EQ(fields.Height, ScaleRound(initial.height(), 100, 20));

  // The left text is valid and the top text is not; the label must not be added with half its
  // position.
  EXPECT_THROW(project.AddTextLabel(0, "x", "1", "top", font), EConvertError);
  EXPECT_EQ(project.LabelCount(), 1);
  project.DeleteTextLabel();
  EXPECT_FALSE(project.Label(0).Alive);
  EXPECT_EQ(project.CurrentLabel(), 0);  // deleting a label keeps it selected
}

TEST_F(ProjectTest, DeleteImageClearsSelection) {
  CreatePages(1);
  project.PlaceImage(Picture(10, 10), 0);
  project.DeleteImage();
  EXPECT_FALSE(project.Image(0).Alive);
  // Unlike a deleted label, a deleted image is deselected, so a repeated delete finds nothing to
  // act on.
  EXPECT_EQ(project.CurrentImage(), -1);
  project.DeleteImage();  // nothing selected: nothing happens
  EXPECT_EQ(project.ImageCount(), 1);
}

TEST_F(ProjectTest, ClearProjectKeepsPoolAndZoom) {
  project.AppendPoolEntry();
  project.ChangeZoom(40);
  project.ClearProject();  // empty project: only the position list is emptied
  EXPECT_TRUE(project.PagePositions().isEmpty());
  CreatePages(2);
  project.PlaceImage(Picture(10, 10), 1);
  project.AddTextLabel(1, "a", "", "", TFont());
  project.ClearProject();
  // Clearing drops the records themselves, whereas deleting keeps them and marks them dead, so the
  // counts really return to 0.
  EXPECT_EQ(project.PageCount() + project.ImageCount() + project.LabelCount(), 0);
  EXPECT_EQ(project.CurrentPage(), -1);
  EXPECT_EQ(project.CurrentImage(), -1);
  EXPECT_EQ(project.CurrentLabel(), -1);
  EXPECT_TRUE(project.PagePositions().isEmpty());
  EXPECT_EQ(project.PoolCount(), 1);
  EXPECT_EQ(project.ZoomPercent(), 40);
}

TEST_F(ProjectTest, RotateKeepsBoundsAndTurnsThePicture) {
  CreatePages(1);
  project.PlaceImage(TProjectPicture(MarkedBitmap(8, 4)), 0);
  project.RotateImage();
  const PlacedImageRecord& image = project.Image(0);
  // 8 x 4 at 20 percent is 1.6 x 0.8, rounded to 2 x 1. The turn swaps the picture's own width and
  // height but leaves these bounds alone, so the picture is drawn into the old rectangle.
  EXPECT_EQ(image.Bounds, QRect(0, 0, 2, 1));
  EXPECT_EQ(image.Picture.Width(), 4);
  EXPECT_EQ(image.Picture.Height(), 8);
  const TBitmap turned = image.Picture.ToBitmap();
  ASSERT_EQ(turned.Width(), 4);
  ASSERT_EQ(turned.Height(), 8);
  EXPECT_EQ(turned.PixelFormat(), 32);
  // The red top-left corner is now at the top right.
  EXPECT_EQ(turned.ScanLine(0)[4 * 3 + 2], 255);
  EXPECT_EQ(turned.ScanLine(0)[4 * 0 + 2], 0);
}

// Adds a temporary folder and scripted dialogs to the project fixture, for tests that bring
// pictures in through the pool.
class PoolTest : public ProjectTest {
 protected:
  // Writes a JPEG of the given size to dir + "temp.jpg" and adds it to the pool.
  int AddPicture(int width, int height) {
    // Each call overwrites the same temp.jpg, so a test that compares with the file sees the
    // picture added last.
    StoreAsTempJpeg(MarkedBitmap(width, height), Folder().toStdString(), "90");
    return project.AddPoolImage(Folder());
  }
  // The trailing slash is required because the file name is appended directly to this text.
  QString Folder() const { return QString::fromStdString(dir.Path().string()) + "/"; }

  TempDir dir;
  TScriptedDialogs dialogs;
};

TEST_F(PoolTest, PoolKeepsTheJpegData) {
  const int entry = AddPicture(64, 32);
  const TPicture& source = project.Pool(entry).Picture.Source();
  ASSERT_NE(source.Jpeg(), nullptr);
  EXPECT_EQ(source.Jpeg()->Width, 64);
  const std::string file = ReadFile(dir / "temp.jpg");
  // The pool holds the file's bytes unchanged. Decoding and compressing again would alter them and
  // lose quality.
  EXPECT_EQ(std::string(source.Jpeg()->Data.begin(), source.Jpeg()->Data.end()), file);
}

TEST_F(PoolTest, UnreadableTempFileAddsNoEntry) {
  testsupport::WriteFile(dir / "temp.jpg", "not a jpeg");
  EXPECT_THROW(project.AddPoolImage(Folder()), Exception);
  EXPECT_EQ(project.PoolCount(), 0);
}

TEST_F(PoolTest, OnUpNeedsAPageAndAPicture) {
  const int entry = AddPicture(16, 16);
  // There is no page yet, so the given text is shown and nothing is placed.
  project.OnUp(entry, dialogs, "Please create a page first");
  EXPECT_EQ(dialogs.Texts(TScriptedDialogs::TKind::Message),
            QStringList{"Please create a page first"});
  EXPECT_EQ(project.ImageCount(), 0);

  project.CreatePage();
  const int empty = project.AppendPoolEntry();
  // An entry without a picture is passed over silently; the call count at the end confirms that no
  // second message appeared.
  project.OnUp(empty, dialogs, "unused");
  EXPECT_EQ(project.ImageCount(), 0);
  project.Deletefromlist(entry);
  project.OnUp(entry, dialogs, "unused");  // a removed entry still places
  ASSERT_EQ(project.ImageCount(), 1);
  // 16 at 20 percent is 3.2, rounded to 3.
  EXPECT_EQ(project.Image(0).Bounds, QRect(0, 0, 3, 3));
  EXPECT_EQ(dialogs.Calls.size(), 1u);
}

TEST_F(PoolTest, PlaceAllMakesOnePagePerAliveEntryWithPicture) {
  AddPicture(16, 16);
  const int removed = AddPicture(16, 16);
  project.AppendPoolEntry();  // a scan that delivered nothing
  AddPicture(400, 100);
  project.Deletefromlist(removed);
  project.PlaceAllImages();
  // Of the four entries, one is removed and one has no picture, which leaves two pages. The
  // assertions stop the test here if records are missing, since the lines below index them.
  ASSERT_EQ(project.PageCount(), 2);
  ASSERT_EQ(project.ImageCount(), 2);
  EXPECT_EQ(project.Image(0).Page, 0);
  EXPECT_EQ(project.Image(1).Page, 1);
  // 400 is wider than the surface, so the image is fitted to 240 and its height becomes 100 * 240
  // / 400 = 60.
  EXPECT_EQ(project.Image(1).Bounds, QRect(0, 0, 240, 60));
}

TEST_F(PoolTest, RotatedEntryStaysIndependentOfPlacedCopies) {
  const int entry = AddPicture(40, 20);
  project.CreatePage();
  project.OnUp(entry, dialogs, "");
  // The image was placed before this turn, so it must keep its width of 40 while the pool entry
  // changes to 20.
  project.OnRotate(entry);
  EXPECT_EQ(project.Pool(entry).Picture.Width(), 20);
  EXPECT_EQ(project.Image(0).Picture.Width(), 40);
  ASSERT_NE(project.Pool(entry).Picture.Source().Jpeg(), nullptr);  // still the JPEG data
}

TEST_F(PoolTest, SaveImageasWritesJpegFiles) {
  const int entry = AddPicture(40, 20);
  // The answers are used up in order, one per save. The first has no extension and gets .jpg
  // added, the second keeps its .jpeg, and the empty optional means the user cancelled.
  dialogs.SaveAnswers = {(dir / "saved").string().c_str(), (dir / "turned.jpeg").string().c_str(),
                         std::nullopt};
  project.SaveImageas(entry, dialogs);
  // An entry that was not turned is saved byte for byte, without being compressed again.
  EXPECT_EQ(ReadFile(dir / "saved.jpg"), ReadFile(dir / "temp.jpg"));
  EXPECT_EQ(dialogs.Calls.back().Filters, (std::vector<TFileFilter>{{"jpg", "*.jpg"}}));

  project.OnRotate(entry);
  project.SaveImageas(entry, dialogs);
  const std::string turned = ReadFile(dir / "turned.jpeg");
  int width = 0, height = 0;
  JpegSize(reinterpret_cast<const uint8_t*>(turned.data()), turned.size(), width, height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 40);

  project.SaveImageas(entry, dialogs);  // cancelled: nothing more is written
  // The three files are temp.jpg, saved.jpg and turned.jpeg.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            3);

  const size_t asked = dialogs.Calls.size();
  project.SaveImageas(project.AppendPoolEntry(), dialogs);  // no picture: nothing to ask
  EXPECT_EQ(dialogs.Calls.size(), asked);
}

}  // namespace
