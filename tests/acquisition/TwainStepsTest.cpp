// The TWAIN steps of TAcquireImage against the scripted source manager: exact calls,
// their order, result codes and reports.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TwainDouble/DoublePattern.h"
#include "TwainDoubleFixture.h"
#include "acquisition/DibToBitmap.h"

namespace acquisitiontest {
namespace {

using Lines = std::vector<std::string>;

// The line of the component's question for a condition code. The call itself succeeds; cc= shows
// the code the double kept from the failed call before it.
std::string Status(const std::string& condition) {
  return "CONTROL STATUS GET -> SUCCESS cc=" + condition;
}

// ---- Steps after OpenSourceManager ------------------------------------------------------

struct StepCase {
  // Becomes part of the test's name, so it must be unique within the table and made of letters,
  // digits and underscores.
  const char* Name;
  const char* Script;
  // Runs on a component whose source manager is already open but that has no source yet.
  std::function<uint16_t(TAcquireImage&)> Step;
  uint16_t Result;
  // The (state, error) pairs the component must report, in order; an empty list demands that it
  // reports nothing.
  std::vector<Report> Reports;
  // The calls the step must cause, without the OPENDSM line that precedes them.
  Lines Log;
};

// Lets GoogleTest show the case by name in its messages instead of dumping the bytes of the
// struct.
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.Name;
}

// The double numbers sources in script order, so A has id 1 and B id 2 in the lines below.
const char* const kTwoSources = "source A\nsource B\n";
const char* const kGetFirstA = R"(CONTROL IDENTITY GETFIRST id=0 name="" -> SUCCESS id=1 name="A")";
// The input fields are those of A because the component passes back the identity it got from the
// previous call.
const char* const kGetNextB = R"(CONTROL IDENTITY GETNEXT id=1 name="A" -> SUCCESS id=2 name="B")";
const char* const kOpenA = R"(CONTROL IDENTITY OPENDS id=1 name="A" -> SUCCESS)";
// Stops at the arrow so that a case can append the result it expects. The item is -1 in the 16-bit
// type of the container, which sets no limit on the number of images.
const char* const kSetCount = R"(CONTROL CAPABILITY SET dest="A" cap=0x0001 contype=0x0005 )"
                              R"(container={size=6 type=0x0001 item=0xffffffff} -> )";
const char* const kGetCount =
    R"(CONTROL CAPABILITY GET dest="A" cap=0x0001 contype=0xffff container=none -> )";

// Needs a source named A in the script. The result of FindSource is dropped: if the search failed,
// its report and log lines would still break the comparison in the test.
uint16_t FindAndOpenA(TAcquireImage& c) {
  c.FindSource("A");
  return c.OpenSource();
}

// The results follow a pattern. When opening fails, the component asks for the condition code and
// returns 0x8000 combined with it: BADVALUE (10) gives 0x800a, and 0x8003 stays 0x8003, apart from
// the plain 3 of a cancel. A failure with condition 0 gives 1. FindSource returns the bare code
// without asking: 7 at the end of the list, 3 for a cancelled dialog, 1 for a failure. Reports
// carry state 3 for finding and 4 for opening; closing reports nothing.
const StepCase kSteps[] = {
    {"FindSourceSecondOfTwo",
     kTwoSources,
     [](auto& c) { return c.FindSource("B"); },
     0,
     {},
     {kGetFirstA, kGetNextB}},
    {"FindSourceUnknownNameEndsTheList",
     kTwoSources,
     [](auto& c) { return c.FindSource("C"); },
     7,
     {{3, 7}},
     {kGetFirstA, kGetNextB, R"(CONTROL IDENTITY GETNEXT id=2 name="B" -> ENDOFLIST)"}},
    {"FindSourceComparesCase",
     kTwoSources,
     [](auto& c) { return c.FindSource("b"); },
     7,
     {{3, 7}},
     {kGetFirstA, kGetNextB, R"(CONTROL IDENTITY GETNEXT id=2 name="B" -> ENDOFLIST)"}},
    {"FindSourceWithoutSources",
     "",
     [](auto& c) { return c.FindSource("A"); },
     7,
     {{3, 7}},
     {R"(CONTROL IDENTITY GETFIRST id=0 name="" -> ENDOFLIST)"}},
    {"FindSourceEmptyNameShowsTheDialog",
     "source A\nsource B\ndialog pick B\n",
     [](auto& c) { return c.FindSource(""); },
     0,
     {},
     {R"(CONTROL IDENTITY USERSELECT id=0 name="" -> SUCCESS id=2 name="B")"}},
    {"FindSourceEmptyNameDialogCancelled",
     "source A\ndialog cancel\n",
     [](auto& c) { return c.FindSource(""); },
     3,
     {{3, 3}},
     {R"(CONTROL IDENTITY USERSELECT id=0 name="" -> CANCEL)"}},
    {"FindSourceStartsFromAnEmptyIdentity",
     kTwoSources,
     [](auto& c) {
       // Leaves the identity of B in the component. The second search must not send it: its
       // GETFIRST is expected with id=0 and an empty name again.
       c.FindSource("B");
       return c.FindSource("A");
     },
     0,
     {},
     {kGetFirstA, kGetNextB, kGetFirstA}},
    {"FindSourceAsksNoStatus",
     "source A\nanswer CONTROL IDENTITY GETFIRST FAILURE BUMMER\n",
     [](auto& c) { return c.FindSource("A"); },
     1,
     {{3, 1}},
     {R"(CONTROL IDENTITY GETFIRST id=0 name="" -> FAILURE cc=BUMMER (scripted))"}},
    {"OpenSourceAsksForAnyNumberOfImages",
     "source A\n",
     FindAndOpenA,
     0,
     {},
     {kGetFirstA, kOpenA, std::string(kSetCount) + "SUCCESS"}},
    {"OpenSourceCheckStatusAsksTheValue",
     "source A\nanswer CONTROL CAPABILITY SET CHECKSTATUS\n",
     FindAndOpenA,
     0,
     {},
     {kGetFirstA, kOpenA, std::string(kSetCount) + "CHECKSTATUS (scripted)",
      std::string(kGetCount) + "SUCCESS"}},
    {"OpenSourceCheckStatusResultIsThatOfTheQuestion",
     "source A\nanswer CONTROL CAPABILITY SET CHECKSTATUS\n"
     "answer CONTROL CAPABILITY GET FAILURE BADCAP\n",
     FindAndOpenA,
     0x8006,
     {{4, 0x8006}},
     {kGetFirstA, kOpenA, std::string(kSetCount) + "CHECKSTATUS (scripted)",
      std::string(kGetCount) + "FAILURE cc=BADCAP (scripted)", Status("BADCAP")}},
    {"OpenSourceFailureWithoutConditionIsOne",
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE SUCCESS\n",
     FindAndOpenA,
     1,
     {{4, 1}},
     {kGetFirstA, R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=SUCCESS (scripted))",
      Status("SUCCESS")}},
    {"OpenSourceConditionFiveIs8005",
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE 5\n",
     FindAndOpenA,
     0x8005,
     {{4, 0x8005}},
     {kGetFirstA,
      R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=OPERATIONERROR (scripted))",
      Status("OPERATIONERROR")}},
    {"OpenSourceBadValueIs800A",
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE BADVALUE\n",
     FindAndOpenA,
     0x800a,
     {{4, 0x800a}},
     {kGetFirstA, R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=BADVALUE (scripted))",
      Status("BADVALUE")}},
    {"OpenSourceCustomConditionBaseIsNoSuccess",
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE 0x8000\n",
     FindAndOpenA,
     0x8000,
     {{4, 0x8000}},
     {kGetFirstA, R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=0x8000 (scripted))",
      Status("0x8000")}},
    {"OpenSourceCustomConditionIsNoCancel",
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE 0x8003\n",
     FindAndOpenA,
     0x8003,
     {{4, 0x8003}},
     {kGetFirstA, R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=0x8003 (scripted))",
      Status("0x8003")}},
    {"OpenSourceStatusCallFailing",
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE BUMMER\n"
     "answer CONTROL STATUS GET CHECKSTATUS\n",
     FindAndOpenA,
     2,
     {{4, 2}},
     {kGetFirstA, R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=BUMMER (scripted))",
      "CONTROL STATUS GET -> CHECKSTATUS (scripted)"}},
    {"OpenSourceTwiceIsASequenceError",
     "source A\n",
     [](auto& c) {
       // The first open takes the double to state 4, so the second is refused with SEQERROR (11),
       // which becomes 0x800b. No capability call may follow the refusal.
       FindAndOpenA(c);
       return c.OpenSource();
     },
     0x800b,
     {{4, 0x800b}},
     {kGetFirstA, kOpenA, std::string(kSetCount) + "SUCCESS",
      R"(CONTROL IDENTITY OPENDS id=1 name="A" -> FAILURE cc=SEQERROR)", Status("SEQERROR")}},
    {"CloseSourceManagerSendsAllThreeCalls",
     "source A\n",
     [](auto& c) {
       // The source is open but not enabled, so the double refuses DISABLEDS in state 4. The close
       // must carry on regardless: CLOSEDS leads back to state 3, without which CLOSEDSM would be
       // refused too, and the result is 0 with no report.
       FindAndOpenA(c);
       return c.CloseSourceManager();
     },
     0,
     {},
     {kGetFirstA, kOpenA, std::string(kSetCount) + "SUCCESS",
      R"(CONTROL USERINTERFACE DISABLEDS dest="A" showui=0x0000 modalui=0x0000 parent=0x0 )"
      R"(-> FAILURE cc=SEQERROR)",
      R"(CONTROL IDENTITY CLOSEDS id=1 name="A" -> SUCCESS)",
      "CONTROL PARENT CLOSEDSM parent=0x1234 -> SUCCESS"}},
    {"CloseSourceManagerFailureAsksStatus",
     "source A\nanswer CONTROL PARENT CLOSEDSM FAILURE SEQERROR\n",
     [](auto& c) { return c.CloseSourceManager(); },
     0x800b,
     {},
     {R"(CONTROL USERINTERFACE DISABLEDS dest="" showui=0x0000 modalui=0x0000 parent=0x0 )"
      R"(-> FAILURE cc=BADDEST)",
      R"(CONTROL IDENTITY CLOSEDS id=0 name="" -> FAILURE cc=SEQERROR)",
      "CONTROL PARENT CLOSEDSM parent=0x1234 -> FAILURE cc=SEQERROR (scripted)",
      Status("SEQERROR")}},
};

class StepCases : public TwainDoubleTest, public ::testing::WithParamInterface<StepCase> {};

// Compares the complete log of a step, so an extra, missing or reordered call fails the case just
// as a wrong result does.
TEST_P(StepCases, SendExactlyTheseCalls) {
  const StepCase& c = GetParam();
  // Must come before the first call into the double, which picks its script by the environment
  // variable that this sets.
  UseScript(c.Script);
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  // Besides checking the open call, this moves the read position past its line, so the later
  // comparison starts with the calls of the step.
  ASSERT_EQ(NewLogLines(), Lines{OpenDsmLine()});

  EXPECT_EQ(c.Step(component_), c.Result);
  EXPECT_EQ(reports_, c.Reports);
  EXPECT_EQ(NewLogLines(), c.Log);
}

// Names the tests after the cases, as in
// Steps/StepCases.SendExactlyTheseCalls/FindSourceSecondOfTwo, instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Steps, StepCases, ::testing::ValuesIn(kSteps),
                         [](const auto& test) { return std::string(test.param.Name); });

// ---- SelectSource -------------------------------------------------------------------------

struct SelectCase {
  const char* Name;
  const char* Script;
  // True must lead to GETDEFAULT and false to the dialog of USERSELECT.
  bool UseDefault;
  // Empty when the selection gives no source, both as the return value and as the name left in the
  // component.
  std::string Chosen;
  std::vector<Report> Reports;
  Lines Log;
};

void PrintTo(const SelectCase& c, std::ostream* os) {
  *os << c.Name;
}

// Failures are reported as (3, 1) whatever the condition: NODS and BUMMER look the same to the
// caller, because no STATUS line may appear in the log. A cancelled dialog is told apart by its 3.
const SelectCase kSelects[] = {
    {"DefaultSource",
     "source A\nsource B\ndefault B\n",
     true,
     "B",
     {},
     {R"(CONTROL IDENTITY GETDEFAULT id=0 name="" -> SUCCESS id=2 name="B")"}},
    {"NoDefaultSource",
     "",
     true,
     "",
     {{3, 1}},
     {R"(CONTROL IDENTITY GETDEFAULT id=0 name="" -> FAILURE cc=NODS)"}},
    {"DialogPicksASource",
     "source A\nsource B\ndialog pick A\n",
     false,
     "A",
     {},
     {R"(CONTROL IDENTITY USERSELECT id=0 name="" -> SUCCESS id=1 name="A")"}},
    {"DialogCancelled",
     "source A\ndialog cancel\n",
     false,
     "",
     {{3, 3}},
     {R"(CONTROL IDENTITY USERSELECT id=0 name="" -> CANCEL)"}},
    {"DialogFailsWithoutAskingStatus",
     "source A\ndialog fail BUMMER\n",
     false,
     "",
     {{3, 1}},
     {R"(CONTROL IDENTITY USERSELECT id=0 name="" -> FAILURE cc=BUMMER)"}},
};

class SelectCases : public TwainDoubleTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectCases, GiveTheChosenName) {
  const SelectCase& c = GetParam();
  UseScript(c.Script);
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  // Discards the line of the open call, which StepCases already checks.
  NewLogLines();

  EXPECT_EQ(component_.SelectSource(c.UseDefault), c.Chosen);
  // The name must also be kept in the component's identity, not merely returned. After a failed or
  // cancelled selection that identity must have an empty name.
  EXPECT_EQ(TwainText(component_.SourceIdentity().ProductName), c.Chosen);
  EXPECT_EQ(reports_, c.Reports);
  EXPECT_EQ(NewLogLines(), c.Log);
}

INSTANTIATE_TEST_SUITE_P(Steps, SelectCases, ::testing::ValuesIn(kSelects),
                         [](const auto& test) { return std::string(test.param.Name); });

// ---- AcquireNative after the source is open ----------------------------------------------

struct ImageShape {
  int Bits;
  int Width;
  int Height;
  // The number the double gives an image by its place in the script. It goes into the pattern, so
  // images handed over in the wrong order are meant to show in the pixels as well as in the log.
  int Seed;
};

struct AcquireCase {
  const char* Name;
  const char* Script;  // after "source A"
  bool ShowUI;
  // 0 when the images were taken, 3 for a cancel by the user, otherwise the error code.
  uint16_t Result;
  std::vector<Report> Reports;
  // The images that must have been handed over, in order. Those transferred before a cancel count
  // too, even though the acquisition as a whole then returns 3.
  std::vector<ImageShape> Images;
  Lines Log;  // after the enable call
};

void PrintTo(const AcquireCase& c, std::ostream* os) {
  *os << c.Name;
}

// Ends at the arrow like kSetCount. With the interface shown both flags are sent as 0xffff; the
// hidden case in the test below expects 0x0000 for both.
const char* const kEnableShown =
    R"(CONTROL USERINTERFACE ENABLEDS dest="A" showui=0xffff modalui=0xffff parent=0x1234 -> )";

// The double logs the event before it writes its answer, so twmessage=0x0000 on each poll shows
// that the component clears the message each time. A leftover DEVICEEVENT, for instance, would
// appear in the poll that follows it.
std::string Poll(const std::string& answer) {
  return R"(CONTROL EVENT PROCESSEVENT dest="A" pevent=null twmessage=0x0000 -> )" + answer;
}
std::string Transfer(const std::string& answer) {
  return R"(IMAGE IMAGENATIVEXFER GET dest="A" -> )" + answer;
}
// pending is the number of scripted images not yet taken: with three images the lines run 2, 1, 0.
std::string EndTransfer(int pending) {
  return R"(CONTROL PENDINGXFERS ENDXFER dest="A" -> SUCCESS count=)" + std::to_string(pending);
}
// Accepted while the double is in state 6: after a failed transfer, or after an ENDXFER that left
// images waiting.
const char* const kReset = R"(CONTROL PENDINGXFERS RESET dest="A" -> SUCCESS count=0)";
// After the last ENDXFER the double is back in state 5 and refuses the RESET that the component
// still sends. The refusal must not change the result, which stays 0.
const char* const kResetRefused = R"(CONTROL PENDINGXFERS RESET dest="A" -> FAILURE cc=SEQERROR)";

// What follows a transfer depends on its answer. XFERDONE and CANCEL are acknowledged with
// ENDXFER, and after a cancel RESET follows if images are still pending. A failure leads to STATUS
// and RESET without ENDXFER: PAPERJAM (20) gives 0x8014 at step 7. With condition SUCCESS the code
// is 1, a second STATUS follows the RESET, and the report names step 6. An image answered with
// TWRC_SUCCESS is kept, but no further call is made.
const AcquireCase kAcquires[] = {
    {"UserClosesTheSourceWindow",
     "enable\ndsevent CLOSEDSREQ\n",
     true,
     3,
     {{5, 3}},
     {},
     {Poll("DSEVENT msg=CLOSEDSREQ")}},
    {"OneImage",
     "enable\ndsevent XFERREADY\nimage 24 4 3\n",
     true,
     0,
     {},
     {{24, 4, 3, 1}},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("XFERDONE image=1"), EndTransfer(0), kResetRefused}},
    {"ThreeImagesInOneEnableInOrder",
     "enable\ndsevent XFERREADY\nimage 1 9 2\nimage 8 3 3\nimage 24 2 2 topdown\n",
     true,
     0,
     {},
     {{1, 9, 2, 1}, {8, 3, 3, 2}, {24, 2, 2, 3}},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("XFERDONE image=1"), EndTransfer(2),
      Transfer("XFERDONE image=2"), EndTransfer(1), Transfer("XFERDONE image=3"), EndTransfer(0),
      kResetRefused}},
    {"ImageHandedOverWithSuccessIsKept",
     "enable\ndsevent XFERREADY\nimage 8 3 2 success\n",
     true,
     0,
     {},
     {{8, 3, 2, 1}},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("SUCCESS image=1")}},
    {"OtherMessagesKeepTheLoopGoing",
     "enable\nnotds\ndsevent DEVICEEVENT\nnotds\ndsevent XFERREADY\nimage 4 5 1\n",
     true,
     0,
     {},
     {{4, 5, 1, 1}},
     {Poll("NOTDSEVENT"), Poll("DSEVENT msg=DEVICEEVENT"), Poll("NOTDSEVENT"),
      Poll("DSEVENT msg=XFERREADY"), Transfer("XFERDONE image=1"), EndTransfer(0), kResetRefused}},
    {"HiddenInterfaceSendsZero",
     "enable\ndsevent XFERREADY\nimage 32 2 1\n",
     false,
     0,
     {},
     {{32, 2, 1, 1}},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("XFERDONE image=1"), EndTransfer(0), kResetRefused}},
    {"CancelledImage",
     "enable\ndsevent XFERREADY\nimage cancel\n",
     true,
     3,
     {{7, 3}},
     {},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("CANCEL"), EndTransfer(0)}},
    {"CancelledImageWithMorePendingResets",
     "enable\ndsevent XFERREADY\nimage cancel\nimage 24 2 2\n",
     true,
     3,
     {{7, 3}},
     {},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("CANCEL"), EndTransfer(1), kReset}},
    {"ImagesBeforeACancelledOneAreHandedOver",
     "enable\ndsevent XFERREADY\nimage 24 2 2\nimage cancel\n",
     true,
     3,
     {{7, 3}},
     {{24, 2, 2, 1}},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("XFERDONE image=1"), EndTransfer(1),
      Transfer("CANCEL"), EndTransfer(0)}},
    {"FailedTransfer",
     "enable\ndsevent XFERREADY\nimage fail PAPERJAM\nimage 24 2 2\n",
     true,
     0x8014,
     {{7, 0x8014}},
     {},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("FAILURE cc=PAPERJAM"), Status("PAPERJAM"), kReset}},
    {"FailedTransferWithoutConditionCode",
     "enable\ndsevent XFERREADY\nimage fail SUCCESS\n",
     true,
     1,
     {{6, 1}},
     {},
     {Poll("DSEVENT msg=XFERREADY"), Transfer("FAILURE cc=SUCCESS"), Status("SUCCESS"), kReset,
      Status("SUCCESS")}},
    {"EventProcessingFails",
     "answer CONTROL EVENT PROCESSEVENT FAILURE OPERATIONERROR\n",
     true,
     0x8005,
     {{6, 0x8005}},
     {},
     {Poll("FAILURE cc=OPERATIONERROR (scripted)"), Status("OPERATIONERROR")}},
};

class AcquireCases : public TwainDoubleTest, public ::testing::WithParamInterface<AcquireCase> {};

// Compares pixel by pixel with the generator the double draws from, so depth, row order and
// padding of the DIB must all have been converted properly.
void ExpectPatternImage(const TBitmap& bitmap, const ImageShape& shape) {
  // The sizes are asserted first because the loops read rows and columns up to the expected size.
  // A failed assertion leaves this function, not the test that called it.
  ASSERT_EQ(bitmap.Width(), shape.Width);
  ASSERT_EQ(bitmap.Height(), shape.Height);
  for (int y = 0; y < shape.Height; ++y) {
    for (int x = 0; x < shape.Width; ++x) {
      const twaindouble::PatternColour want =
          twaindouble::PatternPixel(shape.Bits, x, y, shape.Seed);
      const uint8_t* got = bitmap.ScanLine(y) + 3 * x;
      EXPECT_EQ(got[2], want.Red) << "x " << x << " y " << y;
      EXPECT_EQ(got[1], want.Green) << "x " << x << " y " << y;
      EXPECT_EQ(got[0], want.Blue) << "x " << x << " y " << y;
    }
  }
}

TEST_P(AcquireCases, EndWithTheseCallsAndImages) {
  const AcquireCase& c = GetParam();
  // The source comes first because the enable lines of a case belong to the source named before
  // them.
  UseScript(std::string("source A\n") + c.Script);
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  // Brings the double to state 4, the one in which it accepts ENABLEDS. A failure here ends the
  // test early instead of surfacing as a confusing log difference.
  ASSERT_EQ(FindAndOpenA(component_), 0);
  NewLogLines();
  component_.SetSHOWhideUI(c.ShowUI);

  std::vector<TGlobalBlock> dibs;
  EXPECT_EQ(component_.AcquireNative(dibs), c.Result);
  EXPECT_EQ(reports_, c.Reports);
  // The enable line is built here rather than in the table, as it depends on ShowUI alone. The
  // parent handle is sent with the interface hidden as well.
  Lines expected{std::string(c.ShowUI ? kEnableShown
                                      : R"(CONTROL USERINTERFACE ENABLEDS dest="A" showui=0x0000 )"
                                        R"(modalui=0x0000 parent=0x1234 -> )") +
                 "SUCCESS"};
  expected.insert(expected.end(), c.Log.begin(), c.Log.end());
  EXPECT_EQ(NewLogLines(), expected);
  // Asserted, not just expected, because the loop uses the same index for c.Images.
  ASSERT_EQ(dibs.size(), c.Images.size());
  for (size_t i = 0; i < dibs.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    // Goes through DibToBitmap, so the check covers the transferred block and its conversion
    // together.
    ExpectPatternImage(DibToBitmap(dibs[i].get()), c.Images[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, AcquireCases, ::testing::ValuesIn(kAcquires),
                         [](const auto& test) { return std::string(test.param.Name); });

struct EnableFailureCase {
  const char* Name;
  // The end of an answer directive: the return code, and for a failure its condition code.
  const char* Answer;
  // Expected both as the return value and as the error reported for step 5.
  uint16_t Result;
  Lines Log;
};

void PrintTo(const EnableFailureCase& c, std::ostream* os) {
  *os << c.Name;
}

// Any code but SUCCESS counts as a refusal and leads to a STATUS question. After CANCEL the double
// holds no condition, since it keeps one for failures alone, so the answer is SUCCESS and the
// result becomes 1, not the 3 of a user's cancel.
const EnableFailureCase kEnableFailures[] = {
    {"RefusedWithCondition",
     "FAILURE BUMMER",
     0x8001,
     {std::string(kEnableShown) + "FAILURE cc=BUMMER (scripted)", Status("BUMMER")}},
    {"AnyOtherCodeAsksTheStatusToo",
     "CANCEL",
     1,
     {std::string(kEnableShown) + "CANCEL (scripted)", Status("SUCCESS")}},
};

class EnableFailures : public TwainDoubleTest,
                       public ::testing::WithParamInterface<EnableFailureCase> {};

// A refused enable must end the acquisition at once: the log may hold the enable call and the
// status question, but no poll, transfer or disable.
TEST_P(EnableFailures, EndTheAcquisitionAtStepFive) {
  const EnableFailureCase& c = GetParam();
  // The forced answer bypasses the double's own handling, so the source stays in state 4. ShowUI
  // is not set here; kEnableShown in the expected log thus also checks that the interface is shown
  // by default.
  UseScript(std::string("source A\nanswer CONTROL USERINTERFACE ENABLEDS ") + c.Answer + "\n");
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(kParent), 0);
  ASSERT_EQ(FindAndOpenA(component_), 0);
  NewLogLines();

  std::vector<TGlobalBlock> dibs;
  EXPECT_EQ(component_.AcquireNative(dibs), c.Result);
  // The parentheses are needed because the preprocessor would otherwise split the macro argument
  // at the comma inside the braces.
  EXPECT_EQ(reports_, (std::vector<Report>{{5, c.Result}}));
  EXPECT_EQ(NewLogLines(), c.Log);
  EXPECT_TRUE(dibs.empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, EnableFailures, ::testing::ValuesIn(kEnableFailures),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace acquisitiontest
