// Undo and redo of every project operation: each one done, undone (the project as before,
// record by record and field by field) and redone (as after); a long random sequence of
// operations, undos and redos ends where replaying the surviving operations ends.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <random>

#include "editor/Project.h"
#include "editor/ProjectCommands.h"
#include "imaging/JpegCodec.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

QString RectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A picture is identified by the address of its source, not by its pixels. Records that share one
// source print the same number, so an undo that put back an equal but separate picture would show
// as a difference. The address means nothing in another project, which is why the random test
// replaces it.
QString PictureText(const TProjectPicture& picture) {
  if (picture.Empty()) return QStringLiteral("none");
  return QStringLiteral("%1 turns %2 %3x%4")
      .arg(reinterpret_cast<quintptr>(&picture.Source()))
      .arg(picture.QuarterTurns())
      .arg(picture.Width())
      .arg(picture.Height());
}

QString FontText(const TFont& f) {
  return QStringLiteral("%1 %2 %3 b%4 i%5 u%6 s%7")
      .arg(f.Name)
      .arg(f.Height)
      .arg(f.Color.name(QColor::HexArgb))
      .arg(f.Bold)
      .arg(f.Italic)
      .arg(f.Underline)
      .arg(f.StrikeOut);
}

// Every field of every record, one line each, so a difference names the field. The position
// walk's scratch flag is left out: it is not part of the document. `selection` adds the
// current page, image and label.
QStringList FieldLines(const Project& project, bool selection) {
  QStringList lines;
  lines << QStringLiteral("zoom %1").arg(project.ZoomPercent());
  lines << QStringLiteral("positions %1").arg(project.PagePositions().join(u' '));
  // The random test leaves the selection out: operations that were undone or changed nothing may
  // have moved it, and they are not replayed.
  if (selection) {
    lines << QStringLiteral("current page %1 image %2 label %3")
                 .arg(project.CurrentPage())
                 .arg(project.CurrentImage())
                 .arg(project.CurrentLabel());
  }
  // Records whose alive flag is off are listed too. A record is named by its index, so an undo
  // must bring it back at the same index, not just somewhere in the project.
  for (int i = 0; i < project.PageCount(); ++i) {
    const PageRecord& p = project.Page(i);
    const QString at = QStringLiteral("page %1 ").arg(i);
    lines << at + "colour " + p.Colour.name(QColor::HexArgb);
    lines << at + QStringLiteral("surface %1x%2").arg(p.Surface.width()).arg(p.Surface.height());
    lines << at + QStringLiteral("frame height %1").arg(p.FrameHeight);
    lines << at + QStringLiteral("alive %1").arg(p.Alive);
    lines << at + QStringLiteral("position %1").arg(p.Position);
  }
  for (int i = 0; i < project.ImageCount(); ++i) {
    const PlacedImageRecord& r = project.Image(i);
    const QString at = QStringLiteral("image %1 ").arg(i);
    lines << at + QStringLiteral("page %1").arg(r.Page);
    lines << at + "picture " + PictureText(r.Picture);
    lines << at + "bounds " + RectText(r.Bounds);
    lines << at + QStringLiteral("alive %1").arg(r.Alive);
  }
  for (int i = 0; i < project.LabelCount(); ++i) {
    const TextLabelRecord& r = project.Label(i);
    const QString at = QStringLiteral("label %1 ").arg(i);
    lines << at + QStringLiteral("page %1").arg(r.Page);
    lines << at + "caption " + r.Caption;
    lines << at + "font " + FontText(r.Font);
    lines << at + "bounds " + RectText(r.Bounds);
    lines << at + QStringLiteral("alive %1").arg(r.Alive);
  }
  for (int i = 0; i < project.PoolCount(); ++i) {
    const PoolEntry& e = project.Pool(i);
    lines << QStringLiteral("pool %1 picture ").arg(i) + PictureText(e.Picture);
    lines << QStringLiteral("pool %1 alive %2").arg(i).arg(e.Alive);
  }
  return lines;
}

// The lines as one text, which the test framework shows line by line when it differs.
std::string Fields(const Project& project, bool selection = true) {
  return FieldLines(project, selection).join(u'\n').toStdString();
}

TJPEGImage Jpeg(int width, int height) {
  return EncodeJpeg(TBitmap(width, height, 24), 75);
}

// Fill gives this font to label 0 only. Label 1 has TFont(), which is what makes setting this font
// on label 1 a real change in the operation table.
TFont BigFont() {
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = 40;
  font.Bold = true;
  font.Color = QColor(0x20, 0x40, 0x60);
  return font;
}

// Three pool pictures, three pages, two images and two labels.
void Fill(Project& project) {
  // Adding to the pool makes no undo step. Below, image 0 comes from pool entry 0 and lies on page
  // 0, image 1 comes from entry 1 and lies on page 2, and page 1 gets no image. The operation
  // table relies on these indices.
  project.AddPoolPicture(Jpeg(300, 200));
  project.AddPoolPicture(Jpeg(100, 400));
  project.AddPoolPicture(Jpeg(64, 64));
  // The three pages are commands 0 to 2 on the stack and the first placement is command 3. The
  // test of the descriptions reads them by number, so the order matters. With the second image and
  // the labels Fill leaves 7 steps.
  for (int i = 0; i < 3; ++i) project.CreatePage();
  project.PlacePoolImage(0, 0);
  project.PlacePoolImage(1, 2);
  project.AddTextLabel(1, "Hello", "10", "20", BigFont());
  project.AddTextLabel(2, "World", "", "", TFont());
}

struct TOperation {
  const char* name;  // the step's undo text
  std::function<void(Project&)> run;
  std::function<void(Project&)> select = {};  // the selection the operation acts on
};

// Each row must change the project made by Fill and add exactly one step, however many calls it
// makes. Rows that need a certain selection set it in select, before the first snapshot, so that
// it does not count as part of the operation. Otherwise page 2, image 1 and label 1 are current.
const TOperation kOperations[] = {
    {"Create Page", [](Project& p) { p.CreatePage(); }},
    {"Move Page", [](Project& p) { p.ChangePagePosition(2); },
     [](Project& p) { p.SetCurrentPage(0); }},
    {"Delete Page", [](Project& p) { p.DeletePage(); }, [](Project& p) { p.SetCurrentPage(1); }},
    {"Page Colour", [](Project& p) { p.SetPageColour(2, QColor(0x80, 0x10, 0x10)); }},
    {"Place Image", [](Project& p) { p.PlacePoolImage(2, 1); }},
    {"Place Image", [](Project& p) { p.PlaceImage(p.Pool(1).Picture.RotatedClockwise(), 0); }},
    {"Delete Image", [](Project& p) { p.DeleteImage(); }, [](Project& p) { p.SetCurrentImage(0); }},
    {"Rotate Image", [](Project& p) { p.RotateImage(); }, [](Project& p) { p.SetCurrentImage(1); }},
    {"Resize Image", [](Project& p) { p.SetImageBounds(0, QRect(5, 6, 70, 80)); }},
    {"Move Image", [](Project& p) { p.MoveImage(1, -7, 11); }},
    {"Add Text", [](Project& p) { p.AddTextLabel(0, "New one", "100", "50", BigFont()); }},
    {"Delete Text", [](Project& p) { p.DeleteTextLabel(); },
     [](Project& p) { p.SetCurrentLabel(0); }},
    {"Edit Text", [](Project& p) { p.SetLabelCaption(0, "A much longer caption"); }},
    {"Text Font", [](Project& p) { p.SetLabelFont(1, BigFont()); }},
    {"Resize Text", [](Project& p) { p.SetLabelBounds(1, QRect(1, 2, 3, 4)); }},
    {"Move Text", [](Project& p) { p.MoveLabel(0, 9, -3); }},
    {"Zoom", [](Project& p) { p.ChangeZoom(35); }},
    {"Zoom", [](Project& p) { p.ChangeZoom(7); }},
    {"New", [](Project& p) { p.ClearProject(); }},
    {"Place all images", [](Project& p) { p.PlaceAllImages(); }},
    {"Place Image", [](Project& p) { p.PlaceOnNewPage(1); }},
    {"Remove Pool Image", [](Project& p) { p.Deletefromlist(1); }},
    {"Rotate Pool Image", [](Project& p) { p.OnRotate(0); }},
    {"Place Image",
     [](Project& p) {
       TScriptedDialogs dialogs;
       p.OnUp(2, dialogs, "no page");
     },
     [](Project& p) { p.SetCurrentPage(1); }},
    // A drag: many moves of one image, one step.
    {"Move Image",
     [](Project& p) {
       // The scope turns the calls made during its life into one step. Across, the moves add up to
       // 25 x 2 = 50. Down, they cycle through -1, 0 and 1: the first 24 cancel out and the last
       // adds -1. The total of 50, -1 is not zero, so the project does change.
       const Project::TStepScope drag(p, "Move Image");
       for (int i = 0; i < 25; ++i) p.MoveImage(0, 2, i % 3 - 1);
     }},
    {"Set Text",
     [](Project& p) {
       const Project::TStepScope step(p, "Set Text");
       p.SetLabelCaption(1, "Changed");
       p.SetLabelBounds(1, QRect(30, 40, 50, 60));
       p.SetLabelFont(1, BigFont());
     }},
};

class UndoTable : public testing::TestWithParam<TOperation> {};

TEST_P(UndoTable, UndoRestoresTheProjectAndRedoRepeatsTheOperation) {
  TOptions options;
  Project project(options);
  Fill(project);
  // The selection before the operation is one the operation does not set itself.
  project.SetCurrentPage(2);
  project.SetCurrentImage(1);
  project.SetCurrentLabel(1);
  if (GetParam().select) GetParam().select(project);
  const std::string before = Fields(project);
  const int steps = project.UndoStack().count();

  GetParam().run(project);
  const std::string after = Fields(project);
  // Stops here if nothing changed, because the undo check would then pass without testing
  // anything.
  ASSERT_NE(after, before) << "the operation changed nothing";
  ASSERT_EQ(project.UndoStack().count(), steps + 1) << "one operation is one step";
  EXPECT_EQ(project.UndoStack().undoText(), GetParam().name);

  project.Undo();
  EXPECT_EQ(Fields(project), before);
  EXPECT_EQ(project.UndoStack().redoText(), GetParam().name);

  project.Redo();
  EXPECT_EQ(Fields(project), after);

  // And once more, as a user going back and forth would.
  project.Undo();
  EXPECT_EQ(Fields(project), before);
  project.Redo();
  EXPECT_EQ(Fields(project), after);
}

// A test name must be unique and may not hold spaces, so these are removed and the index of the
// row is added: the rows at 4 and 5 share a name and become PlaceImage4 and PlaceImage5.
INSTANTIATE_TEST_SUITE_P(Operations, UndoTable, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<TOperation>& test) {
                           QString name = QString::fromLatin1(test.param.name);
                           name.remove(u' ');
                           return name.toStdString() + std::to_string(test.index);
                         });

TEST(Undo, NewIsUndoneWithEveryPageImageAndLabel) {
  TOptions options;
  Project project(options);
  Fill(project);
  const std::string before = Fields(project);
  std::vector<int> added;
  // Connected after Fill, so the list holds only pages announced from here on, which are those the
  // undo brings back.
  QObject::connect(&project, &Project::PageAdded, [&added](int page) { added.push_back(page); });
  project.ClearProject();
  // The page records are gone, not just marked as no longer alive, so the undo has to rebuild them
  // with the same indices.
  EXPECT_EQ(project.PageCount(), 0);
  project.Undo();
  EXPECT_EQ(Fields(project), before);
  // The views are told of every page again, in order.
  EXPECT_EQ(added, (std::vector<int>{0, 1, 2}));
}

TEST(Undo, OperationsThatChangeNothingAddNoStep) {
  TOptions options;
  Project project(options);
  Fill(project);
  const int steps = project.UndoStack().count();
  project.SetCurrentPage(-1);
  project.DeletePage();           // no current page
  project.ChangePagePosition(1);  // no current page
  project.SetCurrentPage(0);
  project.ChangePagePosition(0);  // already there
  project.SetCurrentImage(-1);
  project.DeleteImage();
  project.RotateImage();
  project.SetCurrentLabel(0);
  // The one call in this test that changes the project, hence steps + 1 in both checks.
  project.DeleteTextLabel();
  project.DeleteTextLabel();  // deleted already
  EXPECT_EQ(project.UndoStack().count(), steps + 1);
  { const Project::TStepScope empty(project, "Nothing"); }
  EXPECT_EQ(project.UndoStack().count(), steps + 1);
}

TEST(Undo, RefusedOperationsAddNoStep) {
  TOptions options;
  Project project(options);
  Fill(project);
  const int steps = project.UndoStack().count();
  const std::string before = Fields(project);
  EXPECT_THROW(project.ChangeZoom(0), Exception);
  EXPECT_THROW(project.MoveImage(9, 1, 1), Exception);
  EXPECT_THROW(project.PlaceImage(TProjectPicture(), 0), Exception);
  // The project sees changes made to the options after it was built, so this text reaches
  // CreatePage, which cannot turn it into a number.
  options.PageWidth = "wide";
  EXPECT_THROW(project.CreatePage(), EConvertError);
  EXPECT_EQ(project.UndoStack().count(), steps);
  EXPECT_EQ(Fields(project), before);
}

// Undo and redo work on the records as the operation resolved them, not on the options of
// the moment: a page redone after the page size changed keeps its first size.
TEST(Undo, RedoKeepsTheResolvedParameters) {
  TOptions options;
  Project project(options);
  project.CreatePage();
  const std::string after = Fields(project);
  project.Undo();
  // If Redo ran the operation anew, it would make a page 100 wide. It must use the size the
  // command holds, which is the default width of 1200.
  options.PageWidth = "100";
  options.Stretch = true;
  project.Redo();
  EXPECT_EQ(Fields(project), after);
}

TEST(Undo, CommandsDescribeTheirOperationAndParameters) {
  TOptions options;
  Project project(options);
  Fill(project);
  // This is command 7, after the 7 steps of Fill. The drag becomes command 8 and the colour
  // command 9, so with 10 commands on the stack description(1) reads command 9 and description(3)
  // reads this one.
  project.MoveImage(1, 3, 4);
  {
    const Project::TStepScope drag(project, "Move Image");
    project.MoveImage(0, 5, -2);
    project.MoveImage(0, 1, 1);
  }
  project.SetPageColour(1, QColor(0x11, 0x22, 0x33));
  const QUndoStack& stack = project.UndoStack();
  const auto description = [&stack](int back) {
    const auto* command = dynamic_cast<const TProjectCommand*>(stack.command(stack.count() - back));
    return QJsonDocument(command->Description()).toJson(QJsonDocument::Compact).toStdString();
  };
  // QJsonObject keeps its keys sorted, so the text is stable and can be compared as a whole.
  EXPECT_EQ(description(1),
            R"({"Operation":"SetPageColour","Parameters":{"Colour":"#ff112233","Page":1}})");
  // The drag's moves are one move by their sum.
  EXPECT_EQ(description(2),
            R"({"Operation":"Step","Parameters":{"Name":"Move Image","Steps":[)"
            R"({"Operation":"MoveImage","Parameters":{"Dx":6,"Dy":-1,"Image":0}}]}})");
  EXPECT_EQ(description(3), R"({"Operation":"MoveImage","Parameters":{"Dx":3,"Dy":4,"Image":1}})");
  // The first steps of Fill: a page of the options' size in page units, an image from the
  // pool with its bounds at the zoom.
  const auto first = [&stack](int index) {
    const auto* command = dynamic_cast<const TProjectCommand*>(stack.command(index));
    return QJsonDocument(command->Description()).toJson(QJsonDocument::Compact).toStdString();
  };
  EXPECT_EQ(first(0), R"({"Operation":"CreatePage","Parameters":{"Height":1500,"Width":1200}})");
  // The picture is described by its pool entry and turns, not by its pixels. The bounds keep its
  // shape: 300x200 becomes 240x160.
  EXPECT_EQ(first(3), R"({"Operation":"PlaceImage","Parameters":{"Bounds":[0,0,240,160],)"
                      R"("Page":0,"PoolEntry":0,"QuarterTurns":0}})");
}

// From between two rungs the step goes to the next one in its direction, so 22 gives 25 or 20.
// Past the ends the results are double and half: 400 goes up to 800, and 5 goes down to 2, rounded
// down. The value does not fall below 1, and from 1 the way up leads straight to 5.
TEST(SteppedZoom, WalksTheLadderAndBeyond) {
  EXPECT_EQ(SteppedZoom(20, true), 25);
  EXPECT_EQ(SteppedZoom(20, false), 15);
  EXPECT_EQ(SteppedZoom(22, true), 25);
  EXPECT_EQ(SteppedZoom(22, false), 20);
  EXPECT_EQ(SteppedZoom(400, true), 800);
  EXPECT_EQ(SteppedZoom(5, false), 2);
  EXPECT_EQ(SteppedZoom(1, false), 1);
  EXPECT_EQ(SteppedZoom(1, true), 5);
}

// --- The random sequence -----------------------------------------------------------------

using TReplay = std::function<void(Project&)>;

// One random operation on the project as it is, as a replayable call with its arguments
// fixed; empty when the chosen operation has nothing to act on.
TReplay RandomOperation(const Project& project, std::mt19937& random) {
  // Uniform over 0 to count - 1, so count must be at least 1. That is why the cases below return
  // early when there is no page, image or label to pick. The pool count is passed without such a
  // check, so the pool must not be empty.
  const auto pick = [&random](int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };
  const auto alivePage = [&]() -> int {
    std::vector<int> alive;
    for (int i = 0; i < project.PageCount(); ++i) {
      if (project.Page(i).Alive) alive.push_back(i);
    }
    return alive.empty() ? -1 : alive[static_cast<size_t>(pick(static_cast<int>(alive.size())))];
  };
  const int pages = project.PageCount();
  const int images = project.ImageCount();
  const int labels = project.LabelCount();
  const int shift = pick(41) - 20;
  // The random draws happen here, before a lambda is returned, so replaying the lambda repeats the
  // same arguments. Creating a page and placing a picture have two of the 18 cases each, twice the
  // share of deleting one, so the project tends to grow.
  switch (pick(18)) {
    case 0:
    case 1:
      return [](Project& p) { p.CreatePage(); };
    case 2: {
      const int page = alivePage();
      if (page < 0) return {};
      const int position = pick(static_cast<int>(project.PagePositions().size()));
      return [page, position](Project& p) {
        // The move acts on the current page, so the call selects it first: during a replay the
        // selection may be a different one.
        p.SetCurrentPage(page);
        p.ChangePagePosition(position);
      };
    }
    case 3: {
      const int page = alivePage();
      if (page < 0) return {};
      return [page](Project& p) {
        p.SetCurrentPage(page);
        p.DeletePage();
      };
    }
    case 4: {
      if (pages == 0) return {};
      const int page = pick(pages);
      const QColor colour(pick(256), pick(256), pick(256));
      return [page, colour](Project& p) { p.SetPageColour(page, colour); };
    }
    case 5:
    case 6: {
      const int page = alivePage();
      if (page < 0) return {};
      const int entry = pick(project.PoolCount());
      return [entry, page](Project& p) { p.PlacePoolImage(entry, page); };
    }
    case 7: {
      if (images == 0) return {};
      const int image = pick(images);
      return [image](Project& p) {
        p.SetCurrentImage(image);
        p.DeleteImage();
      };
    }
    case 8: {
      if (images == 0) return {};
      const int image = pick(images);
      return [image](Project& p) {
        p.SetCurrentImage(image);
        p.RotateImage();
      };
    }
    case 9: {
      if (images == 0) return {};
      const int image = pick(images);
      const QRect bounds(pick(200), pick(200), 1 + pick(300), 1 + pick(300));
      return [image, bounds](Project& p) { p.SetImageBounds(image, bounds); };
    }
    case 10: {
      if (images == 0) return {};
      const int image = pick(images);
      const int steps = 1 + pick(6);
      // A drag of several moves.
      return [image, shift, steps](Project& p) {
        // The scope makes the 1 to 6 moves one step, since the caller asserts that the stack index
        // rises by exactly 1. With shift 3 and 4 moves the sum is 12 across and 0 + 1 + 2 + 3 - 12
        // = -6 down.
        const Project::TStepScope drag(p, "Move Image");
        for (int i = 0; i < steps; ++i) p.MoveImage(image, shift, i - shift);
      };
    }
    case 11: {
      const int page = alivePage();
      if (page < 0) return {};
      const QString caption = QStringLiteral("Label %1").arg(pick(1000));
      const QString left = QString::number(pick(900));
      return
          [page, caption, left](Project& p) { p.AddTextLabel(page, caption, left, "", BigFont()); };
    }
    case 12: {
      if (labels == 0) return {};
      const int label = pick(labels);
      return [label](Project& p) {
        p.SetCurrentLabel(label);
        p.DeleteTextLabel();
      };
    }
    case 13: {
      if (labels == 0) return {};
      const int label = pick(labels);
      const QString caption = QString(1 + pick(12), QChar(u'a' + pick(26)));
      return [label, caption](Project& p) { p.SetLabelCaption(label, caption); };
    }
    case 14: {
      if (labels == 0) return {};
      const int label = pick(labels);
      TFont font = BigFont();
      // Either sign, with a size from 5 to 34, so a height of 0 does not occur.
      font.Height = pick(2) == 0 ? -(5 + pick(30)) : 5 + pick(30);
      font.Italic = pick(2) == 0;
      return [label, font](Project& p) { p.SetLabelFont(label, font); };
    }
    case 15: {
      if (labels == 0) return {};
      const int label = pick(labels);
      return [label, shift](Project& p) { p.MoveLabel(label, shift, -shift); };
    }
    case 16: {
      static constexpr int kZooms[] = {7, 10, 20, 35, 50, 100};
      const int zoom = kZooms[pick(6)];
      return [zoom](Project& p) { p.ChangeZoom(zoom); };
    }
    default:
      // Clearing gets a quarter of this case, or 1 in 72 of all draws. Placing all images and
      // turning a pool entry share the rest equally.
      if (pick(4) == 0) return [](Project& p) { p.ClearProject(); };
      if (pick(2) == 0) return [](Project& p) { p.PlaceAllImages(); };
      {
        const int entry = pick(project.PoolCount());
        return [entry](Project& p) { p.OnRotate(entry); };
      }
  }
}

// Both projects of the random test are filled by this, so their pools match entry by entry. It
// adds no undo step, so the stack index starts at 0, like done.
void FillPool(Project& project) {
  project.AddPoolPicture(Jpeg(300, 200));
  project.AddPoolPicture(Jpeg(90, 500));
}

class RandomSequence : public testing::TestWithParam<unsigned> {};

// Keeps a log in step with the undo stack through 1500 random rounds, then runs the operations
// still in effect on a second project, without any undo. If an undo or redo left something behind
// in the records, the two projects differ.
TEST_P(RandomSequence, EndsAsTheReplayOfTheSurvivingOperations) {
  std::mt19937 random(GetParam());
  TOptions options;
  Project project(options);
  FillPool(project);
  // The operations as the stack holds them; the first `done` of them are in effect.
  std::vector<TReplay> log;
  size_t done = 0;
  int undos = 0;
  int largest = 0;  // pages
  for (int round = 0; round < 1500; ++round) {
    // 0 and 1 undo, 2 redoes and the other seven values run something new. When there is nothing
    // to undo or redo, the round runs something new as well.
    const int choice = std::uniform_int_distribution<int>(0, 9)(random);
    if (choice < 2 && done > 0) {
      project.Undo();
      --done;
      ++undos;
    } else if (choice == 2 && done < log.size()) {
      project.Redo();
      ++done;
    } else {
      TReplay operation = RandomOperation(project, random);
      if (!operation) continue;
      // The index is compared and not the count, because a push after undos also drops the undone
      // steps: with 5 steps and index 3 it gives index 4, but a count of only 4.
      const int before = project.UndoStack().index();
      operation(project);
      if (project.UndoStack().index() == before) continue;  // it changed nothing
      ASSERT_EQ(project.UndoStack().index(), before + 1);
      // The stack drops its undone steps when a new one is pushed, and the log must do the same.
      // This has to come after the check for no change, because without a push those steps stay
      // and can still be redone.
      log.resize(done);
      log.push_back(std::move(operation));
      ++done;
    }
    ASSERT_EQ(static_cast<size_t>(project.UndoStack().index()), done);
    largest = std::max(largest, project.PageCount());
  }
  ASSERT_GT(undos, 100);
  ASSERT_GT(done, 50u);

  Project replayed(options);
  FillPool(replayed);
  for (size_t i = 0; i < done; ++i) log[i](replayed);
  // The pictures are the same values in both projects but not the same objects, so their
  // identity is compared through the pool entry they share with a placed copy.
  QStringList live = FieldLines(project, false);
  QStringList again = FieldLines(replayed, false);
  // Replaces the printed address of each pool source by its entry, so "pool 0 picture 1234 turns
  // 0" becomes "pool 0 picture entry0 turns 0". A placed image with the same source gets the same
  // name, so the link between them is still compared.
  const auto identities = [](const Project& p, QStringList& lines) {
    for (int e = 0; e < p.PoolCount(); ++e) {
      const QString source =
          QString::number(reinterpret_cast<quintptr>(&p.Pool(e).Picture.Source()));
      lines.replaceInStrings(source, QStringLiteral("entry%1").arg(e));
    }
  };
  identities(project, live);
  identities(replayed, again);
  EXPECT_EQ(live.join(u'\n').toStdString(), again.join(u'\n').toStdString());
  // Uses the largest count of the whole run, since a clear near the end may leave few pages.
  EXPECT_GT(largest, 5) << "the sequence never built a project worth the name";
}

// A fixed seed makes the generator give the same numbers each time, so a failing sequence can be
// run again.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence, testing::Values(1u, 17u, 2026u));

}  // namespace
