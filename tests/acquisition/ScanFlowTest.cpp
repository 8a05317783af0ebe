// The scan flow over the scripted source manager: series, pool entries and pages, source
// choice, the retries of failed steps and their bound, and the program closing meanwhile.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TwainDoubleFixture.h"
#include "acquisition/ScanFlow.h"
#include "base/Exception.h"
#include "imaging/JpegCodec.h"

namespace acquisitiontest {
namespace {

using Lines = std::vector<std::string>;

// The equality operator lets whole pools be compared with one EXPECT_EQ, including entries that
// hold no picture.
struct Size {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

void PrintTo(const Size& size, std::ostream* os) {
  *os << size.Width << "x" << size.Height;
}

using Pool = std::vector<std::optional<Size>>;  // the picture size of each entry, if any

// The program around the flow, with a pool of picture sizes and a list of pages.
class FakeHost : public TScanFlowHost {
 public:
  // The folder must end in a slash, because file names are appended to it directly.
  explicit FakeHost(std::string folder) : folder_(std::move(folder)) {}

  std::deque<std::optional<int>> CountAnswers;  // nullopt: the prompt is cancelled
  // An entry's number is its index here. Entries are added at the end and not removed, so numbers
  // given out earlier stay valid.
  Pool Entries;
  std::vector<int> Pages;  // the entry placed on each new page, in order
  Lines Messages;
  Lines Errors;
  bool ProModeOn = false;
  bool ShowInterface = false;
  bool Closing = false;
  std::string Source = TScanFlow::kNoSourceChosen;
  std::string Compression = "80";
  bool DefaultSource = false;
  std::vector<std::pair<int32_t, int32_t>> StepFailures;  // (state, error) of each notice
  std::vector<std::string> FailureTexts;                  // and its description
  // At that moment Entries.size() is still the number the new entry will get, so a hook can tell
  // which entry is coming.
  std::function<void()> OnAppend;                         // runs before each new entry is made

  // An answered count is used up, while a cancelling nullopt stays at the front and would cancel
  // later prompts too. Running out of answers also counts as cancelled, so a test that gives one
  // answer allows one prompt.
  bool AskScanCount(int& count) override {
    if (CountAnswers.empty() || !CountAnswers.front()) return false;
    count = *CountAnswers.front();
    CountAnswers.pop_front();
    return true;
  }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  int AppendEmptyPoolEntry() override {
    if (OnAppend) OnAppend();
    Entries.emplace_back();
    return static_cast<int>(Entries.size()) - 1;
  }
  // Reads the file the flow has just written and keeps the picture's size alone. As the test
  // images differ in size, the pool shows which image landed in which entry. An entry number that
  // was not handed out throws from at().
  void LoadPoolEntry(int entry) override {
    const TJPEGImage jpeg = ReadJpegFile(folder_ + "temp.jpg");
    Entries.at(static_cast<size_t>(entry)) = Size{jpeg.Width, jpeg.Height};
  }
  // Throws unless the entry was loaded first, so a flow that placed a page before loading its
  // picture would fail the test.
  void PlaceOnNewPage(int entry) override {
    if (!Entries.at(static_cast<size_t>(entry))) throw Exception("no picture to place");
    Pages.push_back(entry);
  }
  bool ProMode() const override { return ProModeOn; }
  std::string SourceName() const override { return Source; }
  void SetSourceName(const std::string& name) override { Source = name; }
  std::string ProgramFolder() const override { return folder_; }
  std::string CompressionText() const override { return Compression; }
  bool ShowScanInterface() const override { return ShowInterface; }
  bool ProgramClosing() const override { return Closing; }
  bool UseDefaultSource() const override { return DefaultSource; }
  // The two lists grow together, so the same index in both belongs to one notice.
  void ScanStepFailed(int32_t state, int32_t error, const std::string& description) override {
    StepFailures.emplace_back(state, error);
    FailureTexts.push_back(description);
  }

 private:
  std::string folder_;
};

// Series pause first, retry pause second, in milliseconds. With the program's four seconds, the
// fifteen retries of a step that keeps failing would take a minute; here they take about fifteen
// milliseconds.
constexpr TScanIntervals kFast{1, 1};

// A script in which source A is enabled, announces a transfer and hands over one 24-bit image. For
// 4x3 the last line is "image 24 4 3".
std::string ImageScript(Size size) {
  return "source A\nenable\ndsevent XFERREADY\nimage 24 " + std::to_string(size.Width) + " " +
         std::to_string(size.Height) + "\n";
}

// "GROUP DAT MSG -> RESULT" of each logged call, without the fields.
Lines Calls(const Lines& log) {
  // The loop moves `end` to the third space, which closes the third word. When a call has no
  // fields, that space is the one that starts the arrow, so the smaller of the two positions works
  // in both cases. The result is the single word after the arrow. 'CONTROL USERINTERFACE ENABLEDS
  // dest="A" ... -> SUCCESS' becomes "CONTROL USERINTERFACE ENABLEDS -> SUCCESS".
  Lines calls;
  for (const std::string& line : log) {
    const size_t arrow = line.find(" -> ");
    size_t end = 0;
    for (int words = 0; words < 3 && end != std::string::npos; ++words) {
      end = line.find(' ', end + (words == 0 ? 0 : 1));
    }
    const std::string result = line.substr(arrow + 4, line.find(' ', arrow + 4) - arrow - 4);
    calls.push_back(line.substr(0, std::min(end, arrow)) + " -> " + result);
  }
  return calls;
}

// Matches the start of each call, so a prefix without a result counts successes and failures
// alike.
int CountOf(const Lines& calls, const std::string& prefix) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.rfind(prefix, 0) == 0;
  }));
}

const Lines kConnect = {"CONTROL PARENT OPENDSM -> SUCCESS"};
// The calls of a scan that brings one image, from opening the chosen source to closing the
// manager. Connecting and finding or selecting the source come before it and are joined on by each
// test. The refused RESET after the single image's ENDXFER belongs to the normal sequence.
const Lines kScanOpenSource = {
    "CONTROL IDENTITY OPENDS -> SUCCESS",        "CONTROL CAPABILITY SET -> SUCCESS",
    "CONTROL USERINTERFACE ENABLEDS -> SUCCESS", "CONTROL EVENT PROCESSEVENT -> DSEVENT",
    "IMAGE IMAGENATIVEXFER GET -> XFERDONE",     "CONTROL PENDINGXFERS ENDXFER -> SUCCESS",
    "CONTROL PENDINGXFERS RESET -> FAILURE",     "CONTROL USERINTERFACE DISABLEDS -> SUCCESS",
    "CONTROL IDENTITY CLOSEDS -> SUCCESS",       "CONTROL PARENT CLOSEDSM -> SUCCESS"};
// Closing after the source was never opened: the manager refuses the first two calls.
const Lines kCloseUnopened = {"CONTROL USERINTERFACE DISABLEDS -> FAILURE",
                              "CONTROL IDENTITY CLOSEDS -> FAILURE",
                              "CONTROL PARENT CLOSEDSM -> SUCCESS"};
// Closing a manager that never opened: every call is refused.
const Lines kCloseUnconnected = {
    "CONTROL USERINTERFACE DISABLEDS -> FAILURE", "CONTROL IDENTITY CLOSEDS -> FAILURE",
    "CONTROL PARENT CLOSEDSM -> FAILURE", "CONTROL STATUS GET -> SUCCESS"};

// The parts are joined in the order given, and the tests compare whole call lists, so an extra,
// missing or misplaced call fails them.
Lines Joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Sets up a flow over the fake host. A test writes its script and host options, calls MakeFlow,
// and then runs a scan and looks at the host's pool, pages and notices and at the call log. Host
// options may change after MakeFlow, because the flow works on host_ itself.
class ScanFlowTest : public TwainDoubleTest {
 protected:
  // Replaces any earlier flow, so a test can call this again for a fresh one over the same host.
  void MakeFlow(TScanIntervals intervals = kFast) {
    flow_ = std::make_unique<TScanFlow>(host_, poolLock_, intervals);
    flow_->SetParentWindow(kParent);
  }

  // Runs the event loop until `done`; the guard only keeps a broken flow from hanging.
  bool RunEventsUntil(const std::function<bool()>& done) {
    const QDeadlineTimer guard(20000);
    // WaitForMoreEvents blocks until something happens. This timer makes something happen every
    // few milliseconds, so `done` and the guard are looked at again even when the flow itself is
    // idle.
    QTimer wake;
    wake.start(5);
    while (!done() && !guard.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // Asks once more instead of reporting why the loop ended: when the guard ran out, the result
    // is false and the caller's assertion fails.
    return done();
  }

  // The scripts of the scans to come, one per scan, switched to as each scan makes its entry.
  void UseScanScripts(std::vector<std::string> scripts) {
    scanScripts_ = std::move(scripts);
    // Uses flow_ when an entry is made and not now, so this may be called before MakeFlow. It
    // counts appended entries, and each further image of one enable appends one too, so the
    // scripts given here deliver at most one image each.
    host_.OnAppend = [this] {
      timerActiveAtScanStart_.push_back(flow_->Timer1().isActive());
      // Past the end of the list the last script is used again: with two scripts, scans 0, 1 and 2
      // get scripts 0, 1 and 1. The list must not be empty, as its size minus one would wrap.
      const size_t scan = std::min(scansStarted_++, scanScripts_.size() - 1);
      UseScript(scanScripts_[scan]);
    };
  }

  FakeHost host_{dir_.Path().string() + "/"};
  std::mutex poolLock_;
  // Declared after the host and the lock it was given, and therefore destroyed before them.
  std::unique_ptr<TScanFlow> flow_;
  std::vector<bool> timerActiveAtScanStart_;

 private:
  std::vector<std::string> scanScripts_;
  size_t scansStarted_ = 0;
};

TEST(ScanIntervals, TheProgramWaitsTwoSecondsBetweenScansAndFourBeforeRetries) {
  // This test does without the fixture, and the flow's QTimer needs a Qt application object to
  // exist.
  EnsureCoreApplication();
  const TScanIntervals intervals;
  EXPECT_EQ(intervals.SeriesMs, 2000);
  EXPECT_EQ(intervals.RetryMs, 4000);
  FakeHost host("unused/");
  std::mutex lock;
  // Built without intervals, so that the defaults the program gets are the ones checked.
  const TScanFlow flow(host, lock);
  EXPECT_EQ(flow.Intervals().SeriesMs, 2000);
  EXPECT_EQ(flow.Intervals().RetryMs, 4000);
  EXPECT_EQ(flow.Timer1().interval(), 2000);
  EXPECT_TRUE(flow.Timer1().isSingleShot());
  EXPECT_FALSE(flow.Timer1().isActive());
  EXPECT_EQ(flow.Timer1().objectName(), "Timer1");
}

TEST_F(ScanFlowTest, OneScanFromTheRememberedSource) {
  UseScript(ImageScript({4, 3}));
  host_.Source = "A";
  // Uses the program's own intervals. ScanOnce does not wait for the next scan, so the two seconds
  // are seen as an armed timer and not spent by the test.
  MakeFlow(TScanIntervals{});
  flow_->ScanOnce();
  EXPECT_EQ(host_.Entries, (Pool{Size{4, 3}}));
  EXPECT_EQ(host_.Pages, std::vector<int>{0});
  EXPECT_TRUE(host_.Messages.empty());
  // The next scan of a series follows after the program's two seconds.
  EXPECT_TRUE(flow_->Timer1().isActive());
  EXPECT_EQ(flow_->Timer1().interval(), 2000);
  const Lines log = NewLogLines();
  ASSERT_FALSE(log.empty());
  // The one place where the full OPENDSM line is compared, since Calls drops the fields: the
  // parent window set in MakeFlow and the identity the program gives.
  EXPECT_EQ(log.front(),
            "CONTROL PARENT OPENDSM parent=0x1234 app={id=0 version=0.0 language=0 country=0 "
            "info=\"Paperloom\" protocol=1.8 groups=0x00000002 manufacturer=\"Quorvane\" "
            "family=\"Paperloom\" product=\"Paperloom\"} -> SUCCESS");
  EXPECT_EQ(Calls(log),
            Joined({kConnect, {"CONTROL IDENTITY GETFIRST -> SUCCESS"}, kScanOpenSource}));
}

TEST_F(ScanFlowTest, TheScanInterfaceFollowsTheOption) {
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "shown" : "hidden");
    UseScript(ImageScript({2, 2}));
    host_.Source = "A";
    host_.ShowInterface = show;
    MakeFlow();
    flow_->ScanOnce();
    const Lines log = NewLogLines();
    // Both flags are expected with all sixteen bits set when shown and with none set when hidden,
    // not as 1 and 0.
    const std::string bits = show ? "0xffff" : "0x0000";
    EXPECT_NE(std::find(log.begin(), log.end(),
                        R"(CONTROL USERINTERFACE ENABLEDS dest="A" showui=)" + bits +
                            " modalui=" + bits + " parent=0x1234 -> SUCCESS"),
              log.end());
  }
}

// Pages holds indexes into Entries, so a scan without an image adds an entry but no page.
struct SeriesCase {
  const char* Name;
  int Count;
  std::vector<std::string> Scripts;  // one per scan
  Pool Entries;
  std::vector<int> Pages;
};

void PrintTo(const SeriesCase& c, std::ostream* os) {
  *os << c.Name;
}

const std::string kUserClosesInterface = "source A\nenable\ndsevent CLOSEDSREQ\n";

// Scripts left over are there on purpose. After a cancelled second scan the third script would
// still deliver 6x1, and with a count of 1, 0 or -5 a second scan would deliver 5x2, so one scan
// too many shows up as an extra entry.
const SeriesCase kSeries[] = {
    {"ThreeScansInOrder",
     3,
     {ImageScript({4, 3}), ImageScript({5, 2}), ImageScript({6, 1})},
     {Size{4, 3}, Size{5, 2}, Size{6, 1}},
     {0, 1, 2}},
    {"CancelledSecondScanEndsTheSeries",
     3,
     {ImageScript({4, 3}), kUserClosesInterface, ImageScript({6, 1})},
     {Size{4, 3}, std::nullopt},
     {0}},
    {"OneScan", 1, {ImageScript({4, 3}), ImageScript({5, 2})}, {Size{4, 3}}, {0}},
    {"ZeroStillScansOnce", 0, {ImageScript({4, 3}), ImageScript({5, 2})}, {Size{4, 3}}, {0}},
    {"NegativeStillScansOnce", -5, {ImageScript({4, 3}), ImageScript({5, 2})}, {Size{4, 3}}, {0}},
};

class Series : public ScanFlowTest, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(Series, GivesOneEntryAndPagePerScanUntilAScanBringsNothing) {
  const SeriesCase& c = GetParam();
  host_.Source = "A";
  host_.CountAnswers = {c.Count};
  UseScanScripts(c.Scripts);
  // An interval of 7 ms differs from both the default and kFast, so the check below proves that
  // the series pause given here reached the timer.
  MakeFlow(TScanIntervals{7, 1});
  flow_->StartScanSeries();
  EXPECT_EQ(host_.Entries.size(), 1u);  // the first scan runs at once
  // The condition is tested between rounds of event handling and so not in the middle of a scan.
  // An inactive timer at that point means no further scan is waiting.
  ASSERT_TRUE(RunEventsUntil([&] { return !flow_->Timer1().isActive(); }));
  EXPECT_EQ(host_.Entries, c.Entries);
  EXPECT_EQ(host_.Pages, c.Pages);
  EXPECT_TRUE(host_.Messages.empty());
  EXPECT_TRUE(host_.Errors.empty());
  EXPECT_EQ(flow_->Timer1().interval(), 7);
  // Each scan starts from a tick that switched the timer off.
  EXPECT_EQ(timerActiveAtScanStart_, std::vector<bool>(c.Entries.size(), false));
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, Series, ::testing::ValuesIn(kSeries),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ScanFlowTest, CancelledCountPromptScansNothing) {
  host_.CountAnswers = {std::nullopt};
  UseScript(ImageScript({4, 3}));
  MakeFlow();
  flow_->StartScanSeries();
  EXPECT_TRUE(host_.Entries.empty());
  // No call was logged, so the prompt comes before the source manager is touched at all.
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_FALSE(flow_->Timer1().isActive());
}

struct BatchCase {
  const char* Name;
  bool ProMode;
  std::vector<Size> Images;  // delivered in one enable
  // Counted from 1 in these cases, because entry 0 is the picture imported earlier.
  std::vector<int> Pages;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.Name;
}

const BatchCase kBatches[] = {
    {"OneImage", false, {{4, 3}}, {1}},
    {"FeederOfThree", false, {{4, 3}, {5, 2}, {6, 1}}, {1, 2, 3}},
    {"ProModeAddsEntriesOnly", true, {{4, 3}}, {}},
    {"ProModeFeederAddsEntriesOnly", true, {{4, 3}, {5, 2}, {6, 1}}, {}},
};

class Batch : public ScanFlowTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Batch, EveryImageOfOneEnableGetsAnEntryInOrder) {
  const BatchCase& c = GetParam();
  // One XFERREADY announces the whole batch; the image lines after it are transferred one after
  // another in the same enable.
  std::string script = "source A\nenable\ndsevent XFERREADY\n";
  for (const Size& size : c.Images) {
    script += "image 24 " + std::to_string(size.Width) + " " + std::to_string(size.Height) + "\n";
  }
  UseScript(script);
  host_.Source = "A";
  host_.ProModeOn = c.ProMode;
  // Without an earlier entry, a flow that assumed its first image goes to entry 0 would pass
  // unnoticed.
  host_.Entries = {Size{9, 9}};  // an entry imported earlier
  MakeFlow();
  flow_->ScanOnce();
  Pool expected{Size{9, 9}};
  for (const Size& size : c.Images) expected.emplace_back(size);
  EXPECT_EQ(host_.Entries, expected);
  EXPECT_EQ(host_.Pages, c.Pages);
  // A scan that brought images arms the timer even when it was started singly and not as part of a
  // series.
  EXPECT_TRUE(flow_->Timer1().isActive());
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, Batch, ::testing::ValuesIn(kBatches),
                         [](const auto& test) { return std::string(test.param.Name); });

struct PartialScanCase {
  const char* Name;
  bool ProMode;
  std::string Sheets;  // the transfers of one enable
  Pool Entries;        // after an entry imported earlier
  std::vector<int> Pages;
  // State and error of each report from the image component, in order.
  std::vector<Report> Reports;
};

void PrintTo(const PartialScanCase& c, std::ostream* os) {
  *os << c.Name;
}

// Condition codes are reported with a base added, which tells them apart from plain return codes
// such as TWRC_CANCEL in the same argument.
constexpr int32_t kJammed = kTwainConditionBase + TWCC_PAPERJAM;

// A jam or a cancel stops the batch, so the 6x1 sheet after the jam is not fetched. An unreadable
// sheet is reported too, but the batch goes on: 6x1 takes entry 2, the next number, and the broken
// sheet leaves no gap. State 7 is the state during a transfer.
const PartialScanCase kPartialScans[] = {
    {"JamOnTheThirdSheet",
     false,
     "image 24 4 3\nimage 24 5 2\nimage fail PAPERJAM\nimage 24 6 1\n",
     {Size{9, 9}, Size{4, 3}, Size{5, 2}},
     {1, 2},
     {{7, kJammed}}},
    {"CancelAfterTheFirstSheet",
     false,
     "image 24 4 3\nimage cancel\n",
     {Size{9, 9}, Size{4, 3}},
     {1},
     {{7, TWRC_CANCEL}}},
    {"UnreadableSecondSheet",
     false,
     "image 24 4 3\nimage broken\nimage 24 6 1\n",
     {Size{9, 9}, Size{4, 3}, Size{6, 1}},
     {1, 2},
     {{7, TWRC_FAILURE}}},
    {"ProModeJamAddsEntriesOnly",
     true,
     "image 24 4 3\nimage 24 5 2\nimage fail PAPERJAM\n",
     {Size{9, 9}, Size{4, 3}, Size{5, 2}},
     {},
     {{7, kJammed}}},
};

class PartialScan : public ScanFlowTest, public ::testing::WithParamInterface<PartialScanCase> {};

TEST_P(PartialScan, KeepsTheSheetsBeforeTheFailureAndEndsTheSeries) {
  const PartialScanCase& c = GetParam();
  UseScript("source A\nenable\ndsevent XFERREADY\n" + c.Sheets);
  host_.Source = "A";
  host_.ProModeOn = c.ProMode;
  host_.CountAnswers = {3};
  host_.Entries = {Size{9, 9}};
  MakeFlow();
  // The flow's handler still gets every report; the test listens in.
  const TTwainErrorEvent flowHandler = flow_->AcquireImage1().OnTwainError();
  std::vector<Report> reports;
  flow_->AcquireImage1().SetOnTwainError([&](TAcquireImage& sender, int32_t state, int32_t error) {
    reports.emplace_back(state, error);
    flowHandler(sender, state, error);
  });
  flow_->StartScanSeries();
  EXPECT_EQ(host_.Entries, c.Entries);
  EXPECT_EQ(host_.Pages, c.Pages);
  EXPECT_EQ(reports, c.Reports);
  EXPECT_FALSE(flow_->Timer1().isActive());  // no further scan of the series follows
  EXPECT_TRUE(host_.Messages.empty());
  EXPECT_TRUE(host_.Errors.empty());
  const Lines calls = Calls(NewLogLines());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "CONTROL PARENT CLOSEDSM -> SUCCESS");
  // One enable in all: neither the failed transfer nor the two scans left in the count made the
  // flow enable the source again.
  EXPECT_EQ(CountOf(calls, "CONTROL USERINTERFACE ENABLEDS"), 1);
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, PartialScan, ::testing::ValuesIn(kPartialScans),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ScanFlowTest, EntriesMadeDuringTheScanDoNotTakeItsImages) {
  // The source holds back its images until the program has made an entry of its own (an
  // import while the scanner's interface is open).
  UseScript("source A\nenable\nwait imported\ndsevent XFERREADY\nimage 24 4 3\nimage 24 5 2\n");
  host_.Source = "A";
  MakeFlow();
  // Fires while ScanOnce is still running, since the flow handles events as it waits for the
  // source. The entry is added before the file that lets the source go on is written, so no image
  // can arrive ahead of the import.
  QTimer::singleShot(20, [this] {
    host_.Entries.emplace_back(Size{9, 9});
    std::ofstream(dir_ / "imported") << "done";
  });
  flow_->ScanOnce();
  // Entry 0 was made when the scan began, the import took 1, and the second image was given 2. A
  // flow that counted on from its first entry would have overwritten the import.
  EXPECT_EQ(host_.Entries, (Pool{Size{4, 3}, Size{9, 9}, Size{5, 2}}));
  EXPECT_EQ(host_.Pages, (std::vector<int>{0, 2}));
}

struct NoImageCase {
  const char* Name;
  const char* Script;
};

void PrintTo(const NoImageCase& c, std::ostream* os) {
  *os << c.Name;
}

// The scan fails at a different point in each: opening the source, enabling it, waiting for an
// image, or during the transfer. The outcome for the pool and the user must be the same.
const NoImageCase kNoImage[] = {
    {"UserClosesTheInterface", "source A\nenable\ndsevent CLOSEDSREQ\n"},
    {"SourceRefusesToEnable", "source A\nanswer CONTROL USERINTERFACE ENABLEDS FAILURE BUMMER\n"},
    {"SourceCannotBeOpened", "source A\nanswer CONTROL IDENTITY OPENDS FAILURE BUMMER\n"},
    {"ImageCancelled", "source A\nenable\ndsevent XFERREADY\nimage cancel\n"},
    {"TransferFails", "source A\nenable\ndsevent XFERREADY\nimage fail PAPERJAM\n"},
};

class NoImage : public ScanFlowTest, public ::testing::WithParamInterface<NoImageCase> {};

TEST_P(NoImage, LeavesTheEmptyEntryAndEndsTheSeriesSilently) {
  UseScript(GetParam().Script);
  host_.Source = "A";
  // Three scans are asked for, so the single entry below shows that the first failure ended the
  // series.
  host_.CountAnswers = {3};
  MakeFlow();
  flow_->StartScanSeries();
  // The entry is made before it is known whether an image will come, and it is not taken back.
  EXPECT_EQ(host_.Entries, (Pool{std::nullopt}));
  EXPECT_TRUE(host_.Pages.empty());
  EXPECT_TRUE(host_.Messages.empty());
  EXPECT_TRUE(host_.Errors.empty());
  EXPECT_FALSE(flow_->Timer1().isActive());
  const Lines calls = Calls(NewLogLines());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "CONTROL PARENT CLOSEDSM -> SUCCESS");
  // These failures are not met by starting over, and the manager that was opened is closed again.
  EXPECT_EQ(CountOf(calls, "CONTROL PARENT OPENDSM"), 1);
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, NoImage, ::testing::ValuesIn(kNoImage),
                         [](const auto& test) { return std::string(test.param.Name); });

struct NoManagerCase {
  const char* Name;
  std::string Library;
};

void PrintTo(const NoManagerCase& c, std::ostream* os) {
  *os << c.Name;
}

const NoManagerCase kNoManager[] = {
    {"MissingLibrary", "no-such-source-manager.so"},
    {"LibraryWithoutEntryPoint", PAPERLOOM_TWAIN_NOENTRY},
};

class NoManager : public ScanFlowTest, public ::testing::WithParamInterface<NoManagerCase> {
 protected:
  // The variable is set after the base class has set up, so this library has the last word, and
  // before the flow is made, so the flow starts out with it.
  void SetUp() override {
    ScanFlowTest::SetUp();
    setenv("PAPERLOOM_TWAIN_DSM", GetParam().Library.c_str(), 1);
    host_.Source = "A";
    MakeFlow();
  }
};

TEST_P(NoManager, AcquireSaysSoAndLeavesOneEmptyEntryPerAttempt) {
  // One answer for each of the two series below. Had the first one gone on to its second and third
  // scan, there would be more than two entries and messages.
  host_.CountAnswers = {3, 1};
  flow_->StartScanSeries();
  EXPECT_FALSE(flow_->Timer1().isActive());  // the series ends
  flow_->StartScanSeries();
  EXPECT_EQ(host_.Messages, (Lines{"Error to load TWAIN_32.DLL", "Error to load TWAIN_32.DLL"}));
  EXPECT_EQ(host_.Entries, (Pool{std::nullopt, std::nullopt}));
  EXPECT_TRUE(host_.Errors.empty());
}

TEST_P(NoManager, SelectSourceDoesNothing) {
  // Unlike a scan, choosing a source stays silent when there is no manager, and it leaves the
  // remembered name alone.
  flow_->ChooseScanSource();
  EXPECT_TRUE(host_.Messages.empty());
  EXPECT_TRUE(host_.Errors.empty());
  EXPECT_EQ(host_.Source, "A");
  EXPECT_TRUE(host_.Entries.empty());
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, NoManager, ::testing::ValuesIn(kNoManager),
                         [](const auto& test) { return std::string(test.param.Name); });

struct SelectionCase {
  const char* Name;
  bool Choose;  // "Select Source"; else a scan
  std::string SourceBefore;
  std::string Script;
  std::string SourceAfter;
  Lines Calls;
  // Whether the scan ends with the 4x3 picture; it also decides if the timer is expected to run.
  // False when a source is merely chosen.
  bool Image;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
  *os << c.Name;
}

const std::string kMarker = TScanFlow::kNoSourceChosen;
// The image lines stand under B, between two other sources. A scan that used A or C by mistake
// would therefore bring no picture.
const std::string kSourcesAB =
    "source A\nsource B\nenable\ndsevent XFERREADY\nimage 24 4 3\nsource C\n";
// Sources are looked up by walking the list: GETFIRST gives A, GETNEXT gives B, and the walk stops
// there without asking for C.
const Lines kFindB = {"CONTROL IDENTITY GETFIRST -> SUCCESS",
                      "CONTROL IDENTITY GETNEXT -> SUCCESS"};
// A cancelled dialog ends the attempt, while a failed one is a step that gets retried.
const Lines kCancelled = {"CONTROL IDENTITY USERSELECT -> CANCEL"};
const Lines kPicked = {"CONTROL IDENTITY USERSELECT -> SUCCESS"};
const Lines kFailed = {"CONTROL IDENTITY USERSELECT -> FAILURE"};
// Opening for "Select Source" only: the source is opened, never enabled.
const Lines kOpenAndClose = {
    "CONTROL IDENTITY OPENDS -> SUCCESS", "CONTROL CAPABILITY SET -> SUCCESS",
    "CONTROL USERINTERFACE DISABLEDS -> FAILURE", "CONTROL IDENTITY CLOSEDS -> SUCCESS",
    "CONTROL PARENT CLOSEDSM -> SUCCESS"};

// Where a pick is remembered, the name is stored first and the source then found by that name,
// which is why kFindB follows kPicked. Each answer or failing dialog line is used up by one call:
// in the last case the first GETFIRST is forced to ENDOFLIST, and the retry walks the list again
// and finds B.
const SelectionCase kSelections[] = {
    {"FirstScanShowsTheDialogAndRemembersThePick", false, kMarker, kSourcesAB + "dialog pick B\n",
     "B", Joined({kConnect, kPicked, kFindB, kScanOpenSource}), true},
    {"FirstScanCancelledEndsTheScan", false, kMarker, kSourcesAB + "dialog cancel\n", "",
     Joined({kConnect, kCancelled, kCloseUnopened}), false},
    {"EmptyNameShowsTheDialogEveryScan", false, "", kSourcesAB + "dialog pick B\n", "",
     Joined({kConnect, kPicked, kScanOpenSource}), true},
    {"EmptyNameCancelledEndsTheScan", false, "", kSourcesAB + "dialog cancel\n", "",
     Joined({kConnect, kCancelled, kCloseUnopened}), false},
    {"FailedDialogIsShownAgainAndItsPickUsedOnce", false, kMarker,
     kSourcesAB + "dialog fail BUMMER\ndialog pick B\n", "B",
     Joined({kConnect, kFailed, kPicked, kFindB, kScanOpenSource}), true},
    {"FailedDialogThenCancelledEndsTheScan", false, kMarker,
     kSourcesAB + "dialog fail BUMMER\ndialog cancel\n", "",
     Joined({kConnect, kFailed, kCancelled, kCloseUnopened}), false},
    {"SelectSourceStoresThePick", true, kMarker, kSourcesAB + "dialog pick B\n", "B",
     Joined({kConnect, kPicked, kFindB, kOpenAndClose}), false},
    {"SelectSourceReplacesAnEarlierChoice", true, "A", kSourcesAB + "dialog pick B\n", "B",
     Joined({kConnect, kPicked, kFindB, kOpenAndClose}), false},
    {"SelectSourceCancelledLeavesTheNameEmpty", true, "A", kSourcesAB + "dialog cancel\n", "",
     Joined({kConnect, kCancelled, kCloseUnopened}), false},
    {"SourceMissingAtFirstIsFoundOnRetry", false, "B",
     kSourcesAB + "answer CONTROL IDENTITY GETFIRST ENDOFLIST\n", "B",
     Joined({kConnect, {"CONTROL IDENTITY GETFIRST -> ENDOFLIST"}, kFindB, kScanOpenSource}), true},
};

class Selection : public ScanFlowTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(Selection, EndsWithTheNameAndCallsExpected) {
  const SelectionCase& c = GetParam();
  UseScript(c.Script);
  host_.Source = c.SourceBefore;
  MakeFlow();
  if (c.Choose) {
    flow_->ChooseScanSource();
  } else {
    flow_->ScanOnce();
  }
  EXPECT_EQ(host_.Source, c.SourceAfter);
  EXPECT_EQ(Calls(NewLogLines()), c.Calls);
  // A scan makes its entry in every case, with or without a picture; choosing a source makes none.
  EXPECT_EQ(host_.Entries,
            c.Choose ? Pool{} : Pool{c.Image ? std::optional(Size{4, 3}) : std::nullopt});
  EXPECT_EQ(flow_->Timer1().isActive(), c.Image);
  EXPECT_TRUE(host_.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, Selection, ::testing::ValuesIn(kSelections),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ScanFlowTest, ThePickOfTheFirstScanServesTheNextWithoutDialog) {
  // The second script would pick A if a dialog were shown, so a name that is still B proves there
  // was none.
  UseScanScripts({kSourcesAB + "dialog pick B\n", kSourcesAB + "dialog pick A\n"});
  MakeFlow();
  flow_->ScanOnce();
  // Takes the first scan's lines out of the log, so that the comparison below sees the second scan
  // alone.
  NewLogLines();
  flow_->ScanOnce();
  EXPECT_EQ(host_.Source, "B");
  EXPECT_EQ(Calls(NewLogLines()), Joined({kConnect, kFindB, kScanOpenSource}));
  EXPECT_EQ(host_.Entries, (Pool{Size{4, 3}, Size{4, 3}}));
}

// A host that shows no dialogs takes the source manager's default source instead.
struct DefaultSourceCase {
  const char* Name;
  bool Choose;  // "Select Source"; else a scan
  std::string SourceBefore;
  std::string Script;
  Lines Calls;
};

void PrintTo(const DefaultSourceCase& c, std::ostream* os) {
  *os << c.Name;
}

const Lines kDefaultB = {"CONTROL IDENTITY GETDEFAULT -> SUCCESS"};

// The default is treated like a pick: its name is stored and then looked up, hence kFindB after
// kDefaultB. In the last case the manager's default is A, so asking for it needlessly would change
// the name and lose the picture.
const DefaultSourceCase kDefaultSources[] = {
    {"FirstScanTakesTheDefault", false, kMarker, kSourcesAB + "default B\n",
     Joined({kConnect, kDefaultB, kFindB, kScanOpenSource})},
    {"SelectSourceTakesTheDefault", true, kMarker, kSourcesAB + "default B\n",
     Joined({kConnect, kDefaultB, kFindB, kOpenAndClose})},
    {"FailedDefaultIsAskedAgain", false, kMarker,
     kSourcesAB + "default B\nanswer CONTROL IDENTITY GETDEFAULT FAILURE BUMMER\n",
     Joined({kConnect,
             {"CONTROL IDENTITY GETDEFAULT -> FAILURE"},
             kDefaultB,
             kFindB,
             kScanOpenSource})},
    {"ANamedSourceIsScannedWithoutAsking", false, "B", kSourcesAB + "default A\n",
     Joined({kConnect, kFindB, kScanOpenSource})},
};

class DefaultSource : public ScanFlowTest,
                      public ::testing::WithParamInterface<DefaultSourceCase> {};

TEST_P(DefaultSource, NeverShowsTheSelectionDialog) {
  const DefaultSourceCase& c = GetParam();
  UseScript(c.Script);
  host_.Source = c.SourceBefore;
  host_.DefaultSource = true;
  MakeFlow();
  if (c.Choose) {
    flow_->ChooseScanSource();
  } else {
    flow_->ScanOnce();
  }
  EXPECT_EQ(host_.Source, "B");
  EXPECT_EQ(Calls(NewLogLines()), c.Calls);
  EXPECT_EQ(host_.Entries, c.Choose ? Pool{} : (Pool{Size{4, 3}}));
  // A failure that a retry put right is not reported to the host, as the case with the failing
  // GETDEFAULT shows.
  EXPECT_TRUE(host_.StepFailures.empty());
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, DefaultSource, ::testing::ValuesIn(kDefaultSources),
                         [](const auto& test) { return std::string(test.param.Name); });

// The host hears of every failed step that ends a scan, after the retries, and of no other.
struct StepFailureCase {
  const char* Name;
  std::string Source;
  std::string Script;
  // State and error of each notice expected; an empty list means the host hears nothing.
  std::vector<std::pair<int32_t, int32_t>> Failures;
};

void PrintTo(const StepFailureCase& c, std::ostream* os) {
  *os << c.Name;
}

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Each answer line forces one call. Sixteen of them cover the first OPENDSM and all fifteen
// retries, so that step fails for good and is reported once for state 2, while a single one is put
// right by the first retry and stays unreported.
const StepFailureCase kStepFailures[] = {
    {"ScanSucceeds", "A", ImageScript({4, 3}), {}},
    {"TransferFails",
     "A",
     "source A\nenable\ndsevent XFERREADY\nimage fail 4\n",
     {{7, kTwainConditionBase + 4}}},
    {"OpenFailsOnceThenWorks",
     "A",
     ImageScript({4, 3}) + "answer CONTROL PARENT OPENDSM FAILURE BUMMER\n",
     {}},
    {"OpenKeepsFailing",
     "A",
     ImageScript({4, 3}) + Repeated("answer CONTROL PARENT OPENDSM FAILURE 4\n", 16),
     {{2, kTwainConditionBase + 4}}},
    {"SelectionCancelled", kMarker, kSourcesAB + "dialog cancel\n", {{3, TWRC_CANCEL}}},
};

class StepFailure : public ScanFlowTest, public ::testing::WithParamInterface<StepFailureCase> {};

TEST_P(StepFailure, IsToldToTheHostOnce) {
  const StepFailureCase& c = GetParam();
  UseScript(c.Script);
  host_.Source = c.Source;
  MakeFlow();
  flow_->ScanOnce();
  // Comparing the whole list also checks the number of notices: sixteen failed calls must still
  // give one.
  EXPECT_EQ(host_.StepFailures, c.Failures);
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, StepFailure, ::testing::ValuesIn(kStepFailures),
                         [](const auto& test) { return std::string(test.param.Name); });

struct RetryCase {
  const char* Name;
  std::string Answer;  // forced on the first calls of the step
  // One less than Calls when the step succeeds in the end; equal to it when the flow gives up.
  int Failures;
  std::string Step;  // the call that is retried
  int Calls;         // how often it is sent
  bool Image;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
  *os << c.Name;
}

// The two cases around the limit belong together. After 15 failures the sixteenth call succeeds
// and the image arrives; after 16 failures there is no seventeenth call and no image.
const RetryCase kRetries[] = {
    {"OpenFailsOnce", "CONTROL PARENT OPENDSM FAILURE BUMMER", 1, "CONTROL PARENT OPENDSM", 2,
     true},
    {"OpenSucceedsOnTheLastRetry", "CONTROL PARENT OPENDSM FAILURE BUMMER", 15,
     "CONTROL PARENT OPENDSM", 16, true},
    {"OpenKeepsFailing", "CONTROL PARENT OPENDSM FAILURE BUMMER", 16, "CONTROL PARENT OPENDSM", 16,
     false},
    {"FindFailsTwice", "CONTROL IDENTITY GETFIRST ENDOFLIST", 2, "CONTROL IDENTITY GETFIRST", 3,
     true},
    {"FindKeepsFailing", "CONTROL IDENTITY GETFIRST ENDOFLIST", 16, "CONTROL IDENTITY GETFIRST", 16,
     false},
};

class Retry : public ScanFlowTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, RetriesAFailedStepAtMostFifteenTimes) {
  const RetryCase& c = GetParam();
  std::string script = ImageScript({4, 3});
  for (int i = 0; i < c.Failures; ++i) script += "answer " + c.Answer + "\n";
  UseScript(script);
  host_.Source = "A";
  MakeFlow();
  flow_->ScanOnce();
  const Lines calls = Calls(NewLogLines());
  EXPECT_EQ(CountOf(calls, c.Step), c.Calls);
  // Opening the source comes after both retried steps, so this is 0 once either of them has been
  // given up.
  EXPECT_EQ(CountOf(calls, "CONTROL IDENTITY OPENDS"), c.Image ? 1 : 0);
  // Closing is tried once however the scan went, even if the manager did not open.
  EXPECT_EQ(CountOf(calls, "CONTROL PARENT CLOSEDSM"), 1);
  EXPECT_EQ(host_.Entries, (Pool{c.Image ? std::optional(Size{4, 3}) : std::nullopt}));
  EXPECT_TRUE(host_.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(ScanFlow, Retry, ::testing::ValuesIn(kRetries),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ScanFlowTest, HandlerReopensTheManagerAfterStateTwoBummer) {
  UseScript(ImageScript({4, 3}) + "answer CONTROL PARENT OPENDSM FAILURE BUMMER\n");
  host_.Source = "A";
  MakeFlow();
  flow_->ScanOnce();
  // The failed open is followed by a status request for its condition code. Then the open is
  // repeated and the scan goes on from there with no closing calls in between.
  EXPECT_EQ(Calls(NewLogLines()),
            Joined({{"CONTROL PARENT OPENDSM -> FAILURE", "CONTROL STATUS GET -> SUCCESS"},
                    kConnect,
                    {"CONTROL IDENTITY GETFIRST -> SUCCESS"},
                    kScanOpenSource}));
  EXPECT_EQ(host_.Entries, (Pool{Size{4, 3}}));
  EXPECT_EQ(host_.Pages, std::vector<int>{0});
}

TEST_F(ScanFlowTest, NoRetryOnceTheProgramIsClosing) {
  UseScript(ImageScript({4, 3}) + "answer CONTROL PARENT OPENDSM FAILURE BUMMER\n");
  host_.Source = "A";
  // Set before the scan begins, yet the first open is still sent. Closing stops the retry after a
  // failure, not the first attempt.
  host_.Closing = true;
  MakeFlow(TScanIntervals{});
  flow_->ScanOnce();
  // All closing calls are sent and refused, because the manager was not opened; the last refusal
  // is followed by its own status request.
  EXPECT_EQ(Calls(NewLogLines()),
            Joined({{"CONTROL PARENT OPENDSM -> FAILURE", "CONTROL STATUS GET -> SUCCESS"},
                    kCloseUnconnected}));
  EXPECT_EQ(host_.Entries, (Pool{std::nullopt}));
}

TEST_F(ScanFlowTest, ClosingDuringTheWaitEndsItAtOnce) {
  UseScript(ImageScript({4, 3}) + "answer CONTROL PARENT OPENDSM FAILURE BUMMER\n");
  host_.Source = "A";
  // The retry pause is a full minute. The first timer below closes the program after 10 ms, and
  // the second raises its flag at half the pause, so the flag stays down if the wait was cut
  // short.
  MakeFlow(TScanIntervals{2000, 60000});
  // The program keeps handling events during the wait, and the user closes it.
  QTimer::singleShot(10, [this] { host_.Closing = true; });
  bool waitOutlasted = false;
  QTimer::singleShot(30000, [&] { waitOutlasted = true; });
  flow_->ScanOnce();
  EXPECT_FALSE(waitOutlasted);
  // One open in total: when the wait was broken off, the step was not tried again.
  EXPECT_EQ(CountOf(Calls(NewLogLines()), "CONTROL PARENT OPENDSM"), 1);
  EXPECT_EQ(host_.Entries, (Pool{std::nullopt}));
}

TEST_F(ScanFlowTest, WaitResponsiveRunsTheProgramsEvents) {
  MakeFlow();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  // Ticks every millisecond, so a wait of 50 ms that handles events lets it fire, and a wait that
  // merely sleeps leaves the count at zero.
  ticker.start(1);
  flow_->WaitResponsive(50);
  EXPECT_GT(ticks, 0);
  host_.Closing = true;
  const int before = ticks;
  flow_->WaitResponsive(60000);  // returns at once: no event is handled any more
  EXPECT_EQ(ticks, before);
}

TEST_F(ScanFlowTest, ImageThatCannotBeStoredEndsTheScanAfterClosing) {
  UseScript(ImageScript({4, 3}));
  host_.Source = "A";
  // The second character is the letter O, so the text is not a number and the conversion throws
  // when the image is to be stored.
  host_.Compression = "8O";
  MakeFlow();
  try {
    flow_->ScanOnce();
    // Reached when ScanOnce returns normally, which would mean that the error was swallowed.
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'8O' is not a valid integer value");
  }
  // The exception reaches the caller after the source and the manager have been closed, so a later
  // scan can open them again.
  EXPECT_EQ(Calls(NewLogLines()).back(), "CONTROL PARENT CLOSEDSM -> SUCCESS");
  EXPECT_EQ(host_.Entries, (Pool{std::nullopt}));
  EXPECT_FALSE(flow_->Timer1().isActive());
}

TEST_F(ScanFlowTest, ErrorOfALaterScanOfTheSeriesIsShownAndEndsIt) {
  host_.Source = "A";
  host_.CountAnswers = {3};
  UseScanScripts({ImageScript({4, 3})});
  // Kept so that the new hook can still do the work of the old one, which switches the script for
  // each scan.
  const std::function<void()> switchScript = host_.OnAppend;
  host_.OnAppend = [&] {
    switchScript();
    // The size is 1 when the second scan is about to make its entry, so the first image is stored
    // with the valid setting and the second is not.
    if (host_.Entries.size() == 1) host_.Compression = "x";
  };
  MakeFlow();
  flow_->StartScanSeries();
  ASSERT_TRUE(RunEventsUntil([&] { return !flow_->Timer1().isActive(); }));
  // This scan was started by the timer, where no caller could catch the exception, so the flow
  // shows the text through the host. ScanOnce, in contrast, lets it through to its caller.
  EXPECT_EQ(host_.Errors, Lines{"'x' is not a valid integer value"});
  // Three scans were asked for. The second leaves its entry empty and the third does not run.
  EXPECT_EQ(host_.Entries, (Pool{Size{4, 3}, std::nullopt}));
  EXPECT_EQ(host_.Pages, std::vector<int>{0});
}

}  // namespace
}  // namespace acquisitiontest
