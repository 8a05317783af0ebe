/*
 * Checks how picture files become pool entries, pages and placed images of a project. One road
 * goes through the file dialog or a single file name and leaves a "temp.jpg" in a folder; the
 * other encodes in memory and adds the result afterwards. The tests run real files through both,
 * compare what they leave and report, and look at what remains after a failure. Dialog answers are
 * set before the import, and the recorded calls are read after it.
 */
#include <gtest/gtest.h>

#include "editor/ImageImport.h"
#include "editor/Project.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

using editortest::Q;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class ImageImportTest : public testing::Test {
 protected:
  // The import is handed this folder for its "temp.jpg"; the closing slash belongs to the value.
  QString Folder() const { return Q(dir.Path()) + "/"; }
  QString File(const std::string& name) const { return Q(dir / name); }

  // The JPEG data of a pool entry as a string.
  std::string PoolData(int entry) const {
    // A picture without JPEG data gives an empty string instead of a null access, and a comparison
    // with real data then fails.
    const TJPEGImage* jpeg = project.Pool(entry).Picture.Source().Jpeg();
    return jpeg ? std::string(jpeg->Data.begin(), jpeg->Data.end()) : std::string();
  }

  TempDir dir;
  // Must stand before the project, which is built from it, as members are initialised in this
  // order. Tests change the options later, and the next import goes by the new values.
  TOptions options;
  Project project{options};
  TScriptedDialogs dialogs;
};

// Five files, the third damaged: the first two are imported, then the command ends.
TEST_F(ImageImportTest, DamagedThirdFileOfFiveEndsTheCommand) {
  // Both modes run on the same fixture, so the project is cleared at the start of a round.
  for (const bool proMode : {false, true}) {
    SCOPED_TRACE(proMode ? "Pro-Mode" : "not Pro-Mode");
    project.ClearProject();
    // The count is taken, not assumed to be 0, and the checks below index from it.
    const int poolBefore = project.PoolCount();
    editortest::WriteSolidJpeg(dir / "one.jpg", 300, 200, Qt::red);
    editortest::WriteSolidBmp(dir / "two.BMP", 120, 160, Qt::green);
    editortest::WriteTruncatedJpeg(dir / "three.jpg", 64, 64);
    editortest::WriteSolidJpeg(dir / "four.jpg", 50, 50, Qt::blue);
    editortest::WriteSolidBmp(dir / "five.bmp", 40, 40, Qt::yellow);
    // One answer with five names stands for one dialog in which five files were chosen.
    dialogs.OpenAnswers = {
        {File("one.jpg"), File("two.BMP"), File("three.jpg"), File("four.jpg"), File("five.bmp")}};

    EXPECT_THROW(ImportImageFiles(project, dialogs, Folder(), proMode), Exception);

    // The damaged file adds nothing, and the two good ones behind it are not reached.
    ASSERT_EQ(project.PoolCount(), poolBefore + 2);
    EXPECT_EQ(project.Pool(poolBefore).Picture.Width(), 300);
    EXPECT_EQ(project.Pool(poolBefore + 1).Picture.Width(), 120);
    // "temp.jpg" holds the last file that got through.
    EXPECT_EQ(ReadFile(dir / "temp.jpg"), PoolData(poolBefore + 1));
    // In Pro-Mode the pictures go into the pool but are not placed on pages.
    if (proMode) {
      EXPECT_EQ(project.PageCount(), 0);
      EXPECT_EQ(project.ImageCount(), 0);
    } else {
      ASSERT_EQ(project.PageCount(), 2);
      ASSERT_EQ(project.ImageCount(), 2);
      EXPECT_EQ(project.Image(0).Page, 0);
      EXPECT_EQ(project.Image(1).Page, 1);
      // The proportions are kept: 300 x 200 is placed at 0.8 of its size as 240 x 160, and 120 x
      // 160 below at 0.2 as 24 x 32.
      EXPECT_EQ(project.Image(0).Bounds, QRect(0, 0, 240, 160));
      EXPECT_EQ(project.Image(1).Bounds, QRect(0, 0, 24, 32));
      // The page and the image imported last are the current ones.
      EXPECT_EQ(project.CurrentPage(), 1);
      EXPECT_EQ(project.CurrentImage(), 1);
    }
  }
  EXPECT_EQ(dialogs.Calls.front().Filters, ImportFilters());
  EXPECT_EQ(ImportFilters().front().Patterns,
            "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf; *.tif; *.tiff");
  // The further formats follow the described rows.
  ASSERT_EQ(ImportFilters().size(), 13u);
  // Rows 8 to 12 are the last five of the 13, so a row added before or between them shifts these
  // indexes.
  EXPECT_EQ(ImportFilters()[8], (TFileFilter{"Tiff", "*.tif; *.tiff"}));
  EXPECT_EQ(ImportFilters()[9], (TFileFilter{"PNG (*.png)", "*.png"}));
  EXPECT_EQ(ImportFilters()[10], (TFileFilter{"WebP (*.webp)", "*.webp"}));
  EXPECT_EQ(ImportFilters()[11], (TFileFilter{"Portable Anymap (*.pbm;*.pgm;*.ppm;*.pnm)",
                                              "*.pbm;*.pgm;*.ppm;*.pnm"}));
  EXPECT_EQ(ImportFilters()[12], (TFileFilter{"JPEG 2000 (*.jp2;*.j2k)", "*.jp2;*.j2k"}));
}

TEST_F(ImageImportTest, CancelledDialogImportsNothing) {
  // No answer was scripted, which counts as a cancelled dialog. The single recorded call shows
  // that it was nevertheless opened.
  ImportImageFiles(project, dialogs, Folder(), false);
  EXPECT_EQ(project.PoolCount(), 0);
  EXPECT_EQ(dialogs.Calls.size(), 1u);
}

TEST_F(ImageImportTest, EveryPageOfAMultiPageTiffBecomesAnEntryAndAPage) {
  editortest::WriteTiff(dir / "SCAN.TIF",
                        {{30, 20, Qt::red}, {20, 30, Qt::green}, {10, 10, Qt::blue}});
  // The extension is in capitals, so the choice of the reader must not depend on case.
  ImportImageFile(project, File("SCAN.TIF"), Folder(), false);
  ASSERT_EQ(project.PoolCount(), 3);
  EXPECT_EQ(project.Pool(0).Picture.Width(), 30);
  EXPECT_EQ(project.Pool(1).Picture.Width(), 20);
  EXPECT_EQ(project.Pool(2).Picture.Width(), 10);
  EXPECT_EQ(project.PageCount(), 3);
  EXPECT_EQ(project.DocumentOrder(), (std::vector<int>{0, 1, 2}));
  // The first page's colour came through the TIFF reader and the JPEG step: red stays red.
  const TBitmap first = project.Pool(0).Picture.ToBitmap();
  // The middle of the 30 x 20 page: row 10, column 15, three bytes a pixel with blue first, so
  // pixel[2] is red.
  const uint8_t* pixel = first.ScanLine(10) + 3 * 15;
  // JPEG is lossy, so the colour is checked within limits and not for exact values.
  EXPECT_GT(pixel[2], 240);
  EXPECT_LT(pixel[1], 16);
  EXPECT_LT(pixel[0], 16);
}

// A page that does not read is left out; the good pages are imported and the user is told
// once, after the import, which pages are missing and why. The batch road fails naming it.
TEST_F(ImageImportTest, PagesThatDoNotReadAreLeftOutAndToldOnce) {
  // Pages 2 and 4 have float samples, which are not supported; 1 and 3 are ordinary RGB.
  editortest::WriteTiff(dir / "scan.tif", {{30, 20, Qt::red},
                                           {20, 30, Qt::gray, true},
                                           {10, 10, Qt::blue},
                                           {12, 12, Qt::gray, true}});
  editortest::WriteSolidJpeg(dir / "after.jpg", 8, 8, Qt::green);
  dialogs.OpenAnswers = {{File("scan.tif"), File("after.jpg")}};
  ImportImageFiles(project, dialogs, Folder(), false);

  // Pages 1 and 3 of the TIFF, then after.jpg: the file behind the TIFF is still imported. The
  // widths 30, 10 and 8 tell which is which.
  ASSERT_EQ(project.PoolCount(), 3);
  EXPECT_EQ(project.Pool(0).Picture.Width(), 30);
  EXPECT_EQ(project.Pool(1).Picture.Width(), 10);
  EXPECT_EQ(project.Pool(2).Picture.Width(), 8);
  EXPECT_EQ(project.PageCount(), 3);
  const std::string reason = "Unsupported TIFF file '" + (dir / "scan.tif").string() +
                             "': 32-bit floating-point samples (sample format 3, 32 bits per "
                             "sample) are not supported";
  // The expected list has one string, so both pages must share a single message, one line each.
  EXPECT_EQ(dialogs.Texts(TScriptedDialogs::TKind::Message),
            QStringList{Q("Page 2 of 'scan.tif' was not imported: " + reason + "\n" +
                          "Page 4 of 'scan.tif' was not imported: " + reason)});
  EXPECT_TRUE(dialogs.Texts(TScriptedDialogs::TKind::Error).isEmpty());

  try {
    // The in-memory road stops at the first page it cannot read, so page 4 is not mentioned.
    EncodeImageFile(File("scan.tif"), "80");
    // Reached only if nothing was thrown; without it a silent success would pass.
    ADD_FAILURE() << "encoded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "page 2: " + reason);
  }
}

// The message about left-out pages comes also when a later file ends the command.
TEST_F(ImageImportTest, LeftOutPagesAreToldWhenALaterFileFails) {
  editortest::WriteTiff(dir / "scan.tif", {{30, 20, Qt::red}, {20, 30, Qt::gray, true}});
  editortest::WriteTruncatedJpeg(dir / "cut.jpg", 64, 64);
  dialogs.OpenAnswers = {{File("scan.tif"), File("cut.jpg")}};
  EXPECT_THROW(ImportImageFiles(project, dialogs, Folder(), true), Exception);
  EXPECT_EQ(project.PoolCount(), 1);
  const QStringList messages = dialogs.Texts(TScriptedDialogs::TKind::Message);
  // The element below is read by index, so the test ends here if there is no message.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Page 2 of 'scan.tif' was not imported: ")) << messages[0].toStdString();
}

TEST_F(ImageImportTest, SameFileTwiceGivesTwoEntries) {
  editortest::WriteSolidJpeg(dir / "photo.JPG", 16, 16, Qt::gray);
  ImportImageFile(project, File("photo.JPG"), Folder(), true);
  ImportImageFile(project, File("photo.JPG"), Folder(), true);
  ASSERT_EQ(project.PoolCount(), 2);
  // Turning the first entry must not turn the second: the same file gives entries with a state of
  // their own.
  project.OnRotate(0);
  EXPECT_EQ(project.Pool(1).Picture.QuarterTurns(), 0);
}

struct TRefusedCase {
  const char* name;
  const char* compression;
  const char* width;
  const char* message;
};

// A bad option is found before the pool grows: neither entry nor page is added.
TEST_F(ImageImportTest, BadOptionsAddNothing) {
  // In each case one option is bad and the other valid, so the message shows which was checked.
  const TRefusedCase cases[] = {
      {"compression", "abc", "1200", "'abc' is not a valid integer value"},
      {"page width", "80", "wide", "'wide' is not a valid integer value"},
  };
  editortest::WriteSolidJpeg(dir / "a.jpg", 16, 16, Qt::gray);
  for (const TRefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    options.Compression = c.compression;
    options.PageWidth = c.width;
    try {
      ImportImageFile(project, File("a.jpg"), Folder(), false);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      // Compares the text; a plain comparison of the two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(project.PoolCount(), 0);
    EXPECT_EQ(project.PageCount(), 0);
  }
}

TEST_F(ImageImportTest, UnreadableFilesAreReported) {
  editortest::WriteSolidJpeg(dir / "a.jpg", 16, 16, Qt::gray);
  const QString missingFolder = Q(dir / "missing") + "/";
  // The picture itself is readable here, so the missing folder is what makes the import fail.
  EXPECT_THROW(ImportImageFile(project, File("a.jpg"), missingFolder, false), Exception);
  EXPECT_THROW(ImportImageFile(project, File("nothing.jpg"), Folder(), false), Exception);
  EXPECT_THROW(ImportImageFile(project, File("a.xyz"), Folder(), false), Exception);
  EXPECT_EQ(project.PoolCount(), 0);
  EXPECT_EQ(project.PageCount(), 0);
}

// The batch road (pictures encoded in memory, on any thread, then added) leaves the project
// the "temp.jpg" road leaves: the same pool data, pages and placed bounds.
TEST_F(ImageImportTest, InMemoryRoadGivesWhatTheTempFileGives) {
  editortest::WriteSolidJpeg(dir / "a.jpg", 300, 200, Qt::red);
  // Ten times as tall as the usual width, and further down a page of 2000 x 30: extreme shapes on
  // which a difference in placing would show.
  editortest::WriteSolidBmp(dir / "b.bmp", 120, 1600, Qt::green);
  editortest::WriteTiff(dir / "c.tiff", {{30, 20, Qt::blue}, {2000, 30, Qt::yellow}});
  options.Compression = "300";  // quality 44 by the compression rule
  const char* files[] = {"a.jpg", "b.bmp", "c.tiff"};
  Project batch(options);
  for (const char* file : files) {
    ImportImageFile(project, File(file), Folder(), false);
    // The compression given here must equal the one in the options, or the two roads would encode
    // at different qualities and the data differ.
    AddEncodedPictures(batch, EncodeImageFile(File(file), "300"), false);
  }
  // One entry each from a.jpg and b.bmp, and two from the pages of c.tiff.
  ASSERT_EQ(batch.PoolCount(), 4);
  ASSERT_EQ(batch.PageCount(), project.PageCount());
  ASSERT_EQ(batch.ImageCount(), project.ImageCount());
  for (int i = 0; i < batch.PoolCount(); ++i) {
    SCOPED_TRACE(i);
    const TJPEGImage* jpeg = batch.Pool(i).Picture.Source().Jpeg();
    ASSERT_NE(jpeg, nullptr);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the binary JPEG data.
    EXPECT_TRUE(std::string(jpeg->Data.begin(), jpeg->Data.end()) == PoolData(i));
    EXPECT_EQ(batch.Image(i).Bounds, project.Image(i).Bounds);
    EXPECT_EQ(batch.Image(i).Page, project.Image(i).Page);
  }
  EXPECT_EQ(batch.CurrentPage(), project.CurrentPage());
}

TEST_F(ImageImportTest, InMemoryRoadReportsWhatTheTempFileRoadReports) {
  editortest::WriteTruncatedJpeg(dir / "broken.jpg", 64, 64);
  editortest::WriteSolidJpeg(dir / "a.jpg", 16, 16, Qt::gray);
  WriteFile(dir / "fake.tif", "not a TIFF at all");
  struct TCase {
    const char* file;
    const char* compression;
  };
  // A cut-off JPEG, a text file named as a TIFF, an extension without a reader, and a good picture
  // with a bad compression.
  for (const TCase& c : {TCase{"broken.jpg", "80"}, TCase{"fake.tif", "80"}, TCase{"a.xyz", "80"},
                         TCase{"a.jpg", "abc"}}) {
    SCOPED_TRACE(c.file);
    options.Compression = c.compression;
    // Both start empty and are filled from the exception, so an empty text means that the road
    // raised no error.
    std::string desktop, batch;
    try {
      ImportImageFile(project, File(c.file), Folder(), false);
    } catch (const Exception& e) {
      desktop = e.Message();
    }
    try {
      EncodeImageFile(File(c.file), c.compression);
    } catch (const Exception& e) {
      batch = e.Message();
    }
    // Two empty texts would be equal as well; this makes sure that there was an error to compare.
    EXPECT_FALSE(batch.empty());
    EXPECT_EQ(batch, desktop);
  }
  EXPECT_EQ(project.PoolCount(), 0);
}

}  // namespace
