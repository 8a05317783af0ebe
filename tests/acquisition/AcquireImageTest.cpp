// TAcquireImage as the scan flow uses it: its properties, the identity it sends, the
// bitmaps it hands over, its event loop and the re-entry of its error handler.
#include <gtest/gtest.h>

#include <QTimer>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TwainDouble/DoublePattern.h"
#include "TwainDoubleFixture.h"
#include "acquisition/AcquireImage.h"

namespace acquisitiontest {
namespace {

using Lines = std::vector<std::string>;

// Pins the values a caller gets without setting anything. The last line expects no error handler,
// so a failure is then told by return values alone.
TEST(AcquireImage, FreshComponentHasThePublishedDefaults) {
  const TAcquireImage component;
  EXPECT_TRUE(component.SHOWhideUI());
  EXPECT_EQ(component.AppInfo(), "Divir Avazaziz Aziravuda");
  EXPECT_EQ(component.AppManufacturer(), "none");
  EXPECT_EQ(component.AppProductFamily(), "none");
  EXPECT_EQ(component.AppProductName(), "none");
  EXPECT_EQ(component.AppVersionMajorNum(), 0);
  EXPECT_EQ(component.AppVersionMinorNum(), 0);
  EXPECT_EQ(component.Language(), 0);
  EXPECT_EQ(component.Country(), 0);
  EXPECT_FALSE(component.OnTwainError());
}

// Setter and getter are held as member pointers, so one loop can put the four text properties
// through the same checks.
struct TextProperty {
  const char* Name;
  void (TAcquireImage::*Set)(const std::string&);
  std::string (TAcquireImage::*Get)() const;
};

const TextProperty kTextProperties[] = {
    {"AppInfo", &TAcquireImage::SetAppInfo, &TAcquireImage::AppInfo},
    {"AppManufacturer", &TAcquireImage::SetAppManufacturer, &TAcquireImage::AppManufacturer},
    {"AppProductFamily", &TAcquireImage::SetAppProductFamily, &TAcquireImage::AppProductFamily},
    {"AppProductName", &TAcquireImage::SetAppProductName, &TAcquireImage::AppProductName},
};

// The four inputs are longer than the limit, exactly at it, shorter and empty. Taking substr(0,
// 33) of each gives the expected value in all cases: the 40 characters lose their last 7, the
// others stay whole.
TEST(AcquireImage, TextPropertiesKeepAtMost33Characters) {
  const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
  ASSERT_EQ(forty.size(), 40u);
  for (const TextProperty& property : kTextProperties) {
    SCOPED_TRACE(property.Name);
    TAcquireImage component;
    for (const std::string& text :
         {forty, forty.substr(0, 33), std::string("Paperloom"), std::string()}) {
      (component.*property.Set)(text);
      EXPECT_EQ((component.*property.Get)(), text.substr(0, 33));
    }
  }
}

class AcquireImageTest : public TwainDoubleTest {};

// Each text is 40 characters long and has its own prefix, so the log shows both the cut and a
// mix-up of fields. "Info-40-characters-long-" is 24 characters, which leaves 9 digits, 0 to 8,
// before the limit of 33. The single log line also shows that loading the manager sends no
// message.
TEST_F(AcquireImageTest, ManagerReceivesTheIdentityWithTextsCutTo33) {
  UseScript("");
  component_.SetAppInfo("Info-40-characters-long-0123456789abcdef");
  component_.SetAppManufacturer("Manufacturer-40-characters-long-01234567");
  component_.SetAppProductFamily("Family-40-characters-long-0123456789abcd");
  component_.SetAppProductName("Product-40-characters-long-0123456789abc");
  component_.SetAppVersionMajorNum(2);
  component_.SetAppVersionMinorNum(7);
  component_.SetLanguage(13);
  component_.SetCountry(49);
  ASSERT_TRUE(component_.LoadSourceManager());
  EXPECT_EQ(component_.OpenSourceManager(kParent), 0);
  EXPECT_EQ(NewLogLines(),
            Lines{"CONTROL PARENT OPENDSM parent=0x1234 app={id=0 version=2.7 language=13 "
                  "country=49 info=\"Info-40-characters-long-012345678\" protocol=1.8 "
                  "groups=0x00000002 manufacturer=\"Manufacturer-40-characters-long-0\" "
                  "family=\"Family-40-characters-long-0123456\" "
                  "product=\"Product-40-characters-long-012345\"} -> SUCCESS"});
}

// The id received in the first open must not travel back in the second, so both opens have to log
// the same line. An open logs one line, which leaves the three lines between them to the close.
TEST_F(AcquireImageTest, EveryOpenSendsIdentityZero) {
  UseScript("");
  ASSERT_TRUE(component_.LoadSourceManager());
  EXPECT_EQ(component_.OpenSourceManager(kParent), 0);  // the manager hands out an id here
  EXPECT_EQ(component_.CloseSourceManager(), 0);
  EXPECT_EQ(component_.OpenSourceManager(kParent), 0);
  const Lines log = NewLogLines();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.front(), OpenDsmLine());
  EXPECT_EQ(log.back(), OpenDsmLine());
}

// Runs the steps in the order the component needs: load, open the manager, find and open a source,
// acquire, close, unload. The script offers one event that is not the source's before XFERREADY,
// so the event loop has to go round twice. The complete log is compared, which makes an extra,
// lost or reordered message fail the test.
TEST_F(AcquireImageTest, WholeScanFromLoadingToUnloading) {
  UseScript("source A\nsource B\nenable\nnotds\ndsevent XFERREADY\nimage 24 3 2\n");
  ASSERT_TRUE(component_.LoadSourceManager());
  EXPECT_EQ(component_.OpenSourceManager(kParent), 0);
  EXPECT_EQ(component_.FindSource("B"), 0);
  EXPECT_EQ(component_.OpenSource(), 0);
  std::vector<TBitmap> bitmaps;
  EXPECT_EQ(component_.AcquireBitmap(bitmaps), 0);
  // No separate call closes the source: closing the manager first disables and closes it, as the
  // last three log lines show.
  EXPECT_EQ(component_.CloseSourceManager(), 0);
  EXPECT_TRUE(component_.UnloadSourceManager());
  // The RESET after the last picture is answered with SEQERROR, yet this counts neither as a
  // report nor as a failed result.
  EXPECT_TRUE(reports_.empty());
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0].Width(), 3);
  EXPECT_EQ(bitmaps[0].Height(), 2);
  EXPECT_EQ(NewLogLines(),
            (Lines{
                OpenDsmLine(),
                R"(CONTROL IDENTITY GETFIRST id=0 name="" -> SUCCESS id=1 name="A")",
                R"(CONTROL IDENTITY GETNEXT id=1 name="A" -> SUCCESS id=2 name="B")",
                R"(CONTROL IDENTITY OPENDS id=2 name="B" -> SUCCESS)",
                R"(CONTROL CAPABILITY SET dest="B" cap=0x0001 contype=0x0005 )"
                R"(container={size=6 type=0x0001 item=0xffffffff} -> SUCCESS)",
                R"(CONTROL USERINTERFACE ENABLEDS dest="B" showui=0xffff modalui=0xffff )"
                R"(parent=0x1234 -> SUCCESS)",
                R"(CONTROL EVENT PROCESSEVENT dest="B" pevent=null twmessage=0x0000 -> NOTDSEVENT)",
                R"(CONTROL EVENT PROCESSEVENT dest="B" pevent=null twmessage=0x0000 -> DSEVENT )"
                R"(msg=XFERREADY)",
                R"(IMAGE IMAGENATIVEXFER GET dest="B" -> XFERDONE image=1)",
                R"(CONTROL PENDINGXFERS ENDXFER dest="B" -> SUCCESS count=0)",
                R"(CONTROL PENDINGXFERS RESET dest="B" -> FAILURE cc=SEQERROR)",
                R"(CONTROL USERINTERFACE DISABLEDS dest="B" showui=0xffff modalui=0xffff )"
                R"(parent=0x1234 -> SUCCESS)",
                R"(CONTROL IDENTITY CLOSEDS id=2 name="B" -> SUCCESS)",
                "CONTROL PARENT CLOSEDSM parent=0x1234 -> SUCCESS",
            }));
}

// Load, open the manager and open source A of the script.
class OpenSourceTest : public TwainDoubleTest {
 protected:
  // Puts source A in front of the script, so that a test only spells out what happens from
  // enabling on. The last call drops the log lines of these steps, leaving later comparisons with
  // the acquisition's own messages.
  void Open(const std::string& enableScript) {
    UseScript("source A\n" + enableScript);
    ASSERT_TRUE(component_.LoadSourceManager());
    ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
    ASSERT_EQ(component_.FindSource("A"), 0);
    ASSERT_EQ(component_.OpenSource(), 0);
    NewLogLines();
  }
};

// An image of the script: its bits per pixel, size and seed (its place among the script's
// pictures).
struct ScriptedImage {
  // Seed starts at 1 and counts only readable pictures: after a good and a broken one, the next
  // good picture has seed 2.
  int Bits, Width, Height, Seed;
};

// Compares each pixel with the pattern the double draws for that depth, place and seed, so swapped
// pictures of equal size would still be noticed. The size checks are ASSERTs because the loops
// below index by them.
void ExpectScriptedImages(const std::vector<TBitmap>& bitmaps,
                          const std::vector<ScriptedImage>& expected) {
  ASSERT_EQ(bitmaps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    const TBitmap& bitmap = bitmaps[i];
    const ScriptedImage& image = expected[i];
    ASSERT_EQ(bitmap.Width(), image.Width);
    ASSERT_EQ(bitmap.Height(), image.Height);
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const auto want = twaindouble::PatternPixel(image.Bits, x, y, image.Seed);
        // Whatever the depth of the scanned picture, the bitmap is read as 3 bytes per pixel in
        // the order blue, green, red. Pixel x = 2 thus starts at byte 6, with its red value at
        // byte 8.
        const uint8_t* got = bitmap.ScanLine(y) + 3 * x;
        EXPECT_EQ((std::vector<int>{got[2], got[1], got[0]}),
                  (std::vector<int>{want.Red, want.Green, want.Blue}))
            << "x " << x << " y " << y;
      }
    }
  }
}

// The pictures differ in depth, size and row order, so each takes another way through the
// conversion. Their widths also leave rows that do not fill whole 4-byte units: 5 pixels of 24
// bits take 15 bytes, and 17 pixels of 1 bit reach into a third byte.
TEST_F(OpenSourceTest, AcquireBitmapHandsOverEveryImageInOrder) {
  Open("enable\ndsevent XFERREADY\nimage 24 5 4\nimage 8 2 3 topdown\nimage 1 17 1\n");
  std::vector<TBitmap> bitmaps(2);  // replaced as a whole
  EXPECT_EQ(component_.AcquireBitmap(bitmaps), 0);
  EXPECT_TRUE(reports_.empty());
  ExpectScriptedImages(bitmaps, {{24, 5, 4, 1}, {8, 2, 3, 2}, {1, 17, 1, 3}});
}

// One acquisition that yields no picture: the script after "source A", the code AcquireBitmap
// returns and the reports expected, each a pair of state and error.
struct NoBitmapCase {
  const char* Name;
  const char* Script;
  uint16_t Result;
  std::vector<Report> Reports;
};

// Lets GoogleTest print the case's name instead of the raw bytes of the struct.
void PrintTo(const NoBitmapCase& c, std::ostream* os) {
  *os << c.Name;
}

// Condition codes are moved up by a base, which keeps them apart from plain return codes such as 1
// and 3.
constexpr uint16_t kJammed = kTwainConditionBase + TWCC_PAPERJAM;

// The state in a report tells how far the acquisition came: 5 when the interface was closed before
// a transfer, 7 when the transfer itself went wrong. Cancelling gives 3 in both places, and a
// picture that arrives but cannot be read gives 1.
const NoBitmapCase kNoBitmap[] = {
    {"UserClosedTheInterface", "enable\ndsevent CLOSEDSREQ\n", 3, {{5, 3}}},
    {"FirstImageCancelled", "enable\ndsevent XFERREADY\nimage cancel\n", 3, {{7, 3}}},
    {"FirstTransferJammed",
     "enable\ndsevent XFERREADY\nimage fail PAPERJAM\n",
     kJammed,
     {{7, kJammed}}},
    {"UnreadableImage", "enable\ndsevent XFERREADY\nimage broken\n", 1, {{7, 1}}},
};

class NoBitmap : public OpenSourceTest, public ::testing::WithParamInterface<NoBitmapCase> {};

// The 7 by 5 bitmap stands for pictures the caller already had. It must survive with its size
// unchanged, since the vector is replaced only when there is at least one new picture.
TEST_P(NoBitmap, LeavesTheCallersBitmapsAlone) {
  const NoBitmapCase& c = GetParam();
  Open(c.Script);
  std::vector<TBitmap> bitmaps;
  bitmaps.emplace_back(7, 5, 24);
  EXPECT_EQ(component_.AcquireBitmap(bitmaps), c.Result);
  EXPECT_EQ(reports_, c.Reports);
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0].Width(), 7);
  EXPECT_EQ(bitmaps[0].Height(), 5);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Acquire, NoBitmap, ::testing::ValuesIn(kNoBitmap),
                         [](const auto& test) { return std::string(test.param.Name); });

// Like NoBitmapCase, with the pictures that must still reach the caller, in order, although the
// batch failed.
struct PartialBatchCase {
  const char* Name;
  const char* Script;
  uint16_t Result;
  std::vector<Report> Reports;
  std::vector<ScriptedImage> Kept;
};

void PrintTo(const PartialBatchCase& c, std::ostream* os) {
  *os << c.Name;
}

// A failed or cancelled transfer ends the batch, so the picture scripted after the jam is not
// fetched. A broken picture is only skipped: the one after it is still taken, and the result of 1
// comes once the batch is through.
const PartialBatchCase kPartialBatches[] = {
    {"JamOnTheThirdSheet",
     "enable\ndsevent XFERREADY\nimage 24 5 4\nimage 8 2 3\nimage fail PAPERJAM\n"
     "image 24 3 3\n",
     kJammed,
     {{7, kJammed}},
     {{24, 5, 4, 1}, {8, 2, 3, 2}}},
    {"CancelAfterTwoSheets",
     "enable\ndsevent XFERREADY\nimage 24 5 4\nimage 24 2 2\nimage cancel\n",
     3,
     {{7, 3}},
     {{24, 5, 4, 1}, {24, 2, 2, 2}}},
    {"UnreadableSheetAmongGoodOnes",
     "enable\ndsevent XFERREADY\nimage 24 2 2\nimage broken\nimage 24 3 1\n",
     1,
     {{7, 1}},
     {{24, 2, 2, 1}, {24, 3, 1, 2}}},
    // One failure, one report: the transfer's, which ended the batch.
    {"UnreadableSheetThenJam",
     "enable\ndsevent XFERREADY\nimage broken\nimage 24 2 2\nimage fail PAPERJAM\n",
     kJammed,
     {{7, kJammed}},
     {{24, 2, 2, 1}}},
};

class PartialBatch : public OpenSourceTest,
                     public ::testing::WithParamInterface<PartialBatchCase> {};

// The call returns the failure and still hands over the good pictures, so a caller must look at
// the vector even when the result is not 0.
TEST_P(PartialBatch, HandsOverTheSheetsTakenBeforeTheFailure) {
  const PartialBatchCase& c = GetParam();
  Open(c.Script);
  std::vector<TBitmap> bitmaps;
  bitmaps.emplace_back(7, 5, 24);  // replaced as a whole
  // The sheets are the caller's by the time the failure is reported.
  size_t keptWhenReported = 0;
  // Takes the place of the fixture's handler, so it has to record the reports itself. It also
  // notes the vector's size at that moment, which shows whether the pictures were handed over
  // before the handler ran.
  component_.SetOnTwainError([&](TAcquireImage&, int32_t state, int32_t error) {
    reports_.emplace_back(state, error);
    keptWhenReported = bitmaps.size();
  });
  EXPECT_EQ(component_.AcquireBitmap(bitmaps), c.Result);
  EXPECT_EQ(reports_, c.Reports);
  EXPECT_EQ(keptWhenReported, c.Kept.size());
  ExpectScriptedImages(bitmaps, c.Kept);
}

INSTANTIATE_TEST_SUITE_P(Acquire, PartialBatch, ::testing::ValuesIn(kPartialBatches),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(OpenSourceTest, ProgramStaysResponsiveWhileTheSourceWaits) {
  // The source holds back its image until a timer of the program has run, which only
  // happens when the acquisition keeps Qt's event loop going.
  Open("enable\nwait pressed\ndsevent XFERREADY\nimage 24 1 1\n");
  bool timerRan = false;
  // The timer can fire only from a running event loop. Its handler creates the file the script
  // waits for; if the acquisition blocked the loop, the file would not appear and the source would
  // go on waiting. The temporary stream closes the file at the end of the statement.
  QTimer::singleShot(30, [&] {
    timerRan = true;
    std::ofstream(dir_ / "pressed") << "scan";
  });
  std::vector<TBitmap> bitmaps;
  EXPECT_EQ(component_.AcquireBitmap(bitmaps), 0);
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(bitmaps.size(), 1u);
  // One waiting line is expected, however often the loop asks within those 30 milliseconds.
  // Nothing here disables the source, because that is left to closing the manager.
  EXPECT_EQ(NewLogLines(),
            (Lines{R"(CONTROL USERINTERFACE ENABLEDS dest="A" showui=0xffff modalui=0xffff )"
                   R"(parent=0x1234 -> SUCCESS)",
                   R"(CONTROL EVENT PROCESSEVENT dest="A" pevent=null twmessage=0x0000 )"
                   R"(-> NOTDSEVENT (waiting for pressed))",
                   R"(CONTROL EVENT PROCESSEVENT dest="A" pevent=null twmessage=0x0000 )"
                   R"(-> DSEVENT msg=XFERREADY)",
                   R"(IMAGE IMAGENATIVEXFER GET dest="A" -> XFERDONE image=1)",
                   R"(CONTROL PENDINGXFERS ENDXFER dest="A" -> SUCCESS count=0)",
                   R"(CONTROL PENDINGXFERS RESET dest="A" -> FAILURE cc=SEQERROR)"}));
}

// The scripted answer serves for one message only, so the first open fails and the retry succeeds.
// The handler runs inside the first call, which means the component must allow itself to be called
// again at that point.
TEST_F(AcquireImageTest, HandlerMayRetryTheStepThatFailed) {
  UseScript("answer CONTROL PARENT OPENDSM FAILURE BUMMER\n");
  std::vector<std::string> events;
  component_.SetOnTwainError([&](TAcquireImage& sender, int32_t state, int32_t error) {
    events.push_back("report " + std::to_string(state) + " " + std::to_string(error));
    const uint16_t retried = sender.OpenSourceManager(kParent);
    events.push_back("retried " + std::to_string(retried));
  });
  ASSERT_TRUE(component_.LoadSourceManager());
  const uint16_t result = component_.OpenSourceManager(kParent);
  events.push_back("returned " + std::to_string(result));
  // The outer call keeps its own failure even though the retry worked. BUMMER is condition code 1,
  // and with the base of 32768 it becomes 32769. State 2 means the manager was loaded but not
  // open.
  EXPECT_EQ(events, (std::vector<std::string>{"report 2 32769", "retried 0", "returned 32769"}));
  // The failed open is followed by a STATUS request for the reason, before the handler runs and
  // the second open is sent.
  EXPECT_EQ(NewLogLines(), (Lines{OpenDsmLine("FAILURE cc=BUMMER (scripted)"),
                                  "CONTROL STATUS GET -> SUCCESS cc=BUMMER", OpenDsmLine()}));
}

// Clearing the handler must leave the failing steps usable. Looking for a source that is not in
// the list runs to its end, and the caller learns this from the code 7 alone.
TEST_F(AcquireImageTest, WithoutHandlerOnlyTheResultTellsTheFailure) {
  UseScript("source A\n");
  component_.SetOnTwainError(nullptr);
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  EXPECT_EQ(component_.FindSource("Z"), 7);
  EXPECT_EQ(component_.SelectSource(false), "");
}

// Listing walks the sources with an identity of its own, starting from id 0 again, so the source
// chosen before is still C afterwards. Reaching ENDOFLIST is the normal end of the walk: the
// result is 0 and nothing is reported.
TEST_F(AcquireImageTest, SourceNamesListsAllAndKeepsTheChosenSource) {
  UseScript("source A\nsource Flatbed 2\nsource C\n");
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  ASSERT_EQ(component_.FindSource("C"), 0);
  NewLogLines();
  std::vector<std::string> names;
  EXPECT_EQ(component_.SourceNames(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Flatbed 2", "C"}));
  EXPECT_EQ(TwainText(component_.SourceIdentity().ProductName), "C");
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(NewLogLines(),
            (Lines{R"(CONTROL IDENTITY GETFIRST id=0 name="" -> SUCCESS id=1 name="A")",
                   R"(CONTROL IDENTITY GETNEXT id=1 name="A" -> SUCCESS id=2 name="Flatbed 2")",
                   R"(CONTROL IDENTITY GETNEXT id=2 name="Flatbed 2" -> SUCCESS id=3 name="C")",
                   R"(CONTROL IDENTITY GETNEXT id=3 name="C" -> ENDOFLIST)"}));
}

// The names read before the failure are kept. The result is the plain return code 1, not the
// condition code moved up by the base as when opening the manager fails, and the handler is not
// called.
TEST_F(AcquireImageTest, SourceNamesGivesTheCodeThatBrokeTheList) {
  UseScript("source A\nanswer CONTROL IDENTITY GETNEXT FAILURE BUMMER\n");
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  std::vector<std::string> names;
  EXPECT_EQ(component_.SourceNames(names), 1);
  EXPECT_EQ(names, std::vector<std::string>{"A"});
  EXPECT_TRUE(reports_.empty());
}

// Without a loaded manager each step returns 1 at once, with no message and no report, and a
// second unloading returns false. The log is emptied after the first unloading, so that only the
// refused steps could add lines.
TEST_F(AcquireImageTest, AfterUnloadingStepsSendNothing) {
  UseScript("source A\n");
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  ASSERT_TRUE(component_.UnloadSourceManager());
  NewLogLines();
  EXPECT_EQ(component_.OpenSourceManager(kParent), 1);
  EXPECT_EQ(component_.FindSource("A"), 1);
  EXPECT_EQ(component_.OpenSource(), 1);
  EXPECT_EQ(component_.CloseSourceManager(), 1);
  EXPECT_FALSE(component_.UnloadSourceManager());
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(NewLogLines().empty());
}

}  // namespace
}  // namespace acquisitiontest
