// paperloom-cli scanning through the scripted source manager: the list of sources, a series
// of scans from the default or a named source placed among the files, the scanner's own
// dialog, and scans that fail or are asked for wrongly.
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CliTestSupport.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using clitest::Near;
using clitest::PdfInfo;
using clitest::Render;
using clitest::RunCli;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Two sources; B, the default, delivers a dark grey ramp of 40 x 30 per scan.
constexpr const char* kTwoSources =
    "source A\nenable\ndsevent XFERREADY\nimage 8 60 50\n"
    "source B\nenable\ndsevent XFERREADY\nimage 8 40 30\n"
    "default B\n";

// Pixel (10, 10) of the ramp of the script's first image: (10 + 2 * 10 + 1) grey.
const QColor kScannedGrey(31, 31, 31);

// gtest builds a new fixture object for a test, so the pictures, the script, the call log and the
// output of one test share one folder. A count of logged calls therefore covers the runs of that
// test alone.
class ScanOptionsTest : public testing::Test {
 protected:
  // The folder is a member and so exists before this body writes into it. Red and green differ
  // clearly from the grey of the scanned sheets, which lets ExpectPages tell by colour where a
  // page came from.
  ScanOptionsTest() {
    editortest::WriteSolidJpeg(dir / "red.jpg", 400, 300, Qt::red);
    editortest::WriteSolidBmp(dir / "green.bmp", 120, 160, Qt::green);
  }

  // Gives the full path as a string, the form the command line needs; the file need not exist.
  std::string P(const std::string& name) const { return (dir / name).string(); }

  // The environment that points the tool at the double playing `script`.
  std::string Double(const std::string& script) const {
    // Writing the script is a side effect of asking for the environment: a second call replaces
    // it. A test that lists the folder must call this first, or script.txt looks like a file the
    // run left behind.
    WriteFile(dir / "script.txt", script);
    return std::string("PAPERLOOM_TWAIN_DSM=") + PAPERLOOM_TWAIN_DOUBLE +
           " PAPERLOOM_TWAIN_SCRIPT=" + P("script.txt") + " PAPERLOOM_TWAIN_LOG=" + P("calls.log");
  }

  // Counts places where the text occurs in the log, not whole lines. A short text such as
  // "ENABLEDS" therefore matches whatever source and flags follow, while a longer one also pins
  // down the name or the result.
  int LoggedCalls(const std::string& call) const {
    // Without a log nothing was asked of the double, so a test can expect 0 even if the file was
    // not created.
    if (!fs::exists(dir / "calls.log")) return 0;
    const std::string log = ReadFile(dir / "calls.log");
    int count = 0;
    // The search goes on one character past the last hit; starting at the hit itself would find it
    // again without end.
    for (size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1)) {
      ++count;
    }
    return count;
  }

  // out.pdf holds these pages: 'r' one of red.jpg, 'g' of green.bmp, 's' a scanned sheet.
  void ExpectPages(const std::string& pages) const {
    EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
    // A wrong page count leaves this helper before pages that do not exist are rendered. It does
    // not end the test that called it, so the expectations after the call still run.
    ASSERT_EQ(PdfInfo(dir / "out.pdf", "Pages"), std::to_string(pages.size()));
    // A letter other than these three makes at() below throw, so a new kind of page needs an entry
    // here.
    const std::map<char, QColor> colours = {{'r', Qt::red}, {'g', Qt::green}, {'s', kScannedGrey}};
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      // Pages count from 1 and the letters from 0: for "rssg", i = 3 renders page 4 and expects
      // green at (10, 10).
      EXPECT_TRUE(
          Near(Render(dir / "out.pdf", static_cast<int>(i) + 1), 10, 10, colours.at(pages[i])));
    }
  }

  // A set puts the names in order, so two listings compare equal whatever order the directory is
  // read in. Subfolders are not entered, and a changed content does not show.
  std::set<std::string> FilesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir;
};

TEST_F(ScanOptionsTest, ListSourcesPrintsOneNameALine) {
  const auto run = RunCli({"--list-sources"}, Double(kTwoSources));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "A\nB\n");
  // USERSELECT is the TWAIN call that brings up the source selection dialog; a plain listing has
  // to do without it.
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY USERSELECT"), 0);
}

TEST_F(ScanOptionsTest, ListSourcesWithNoSourceGivesAHintAndSucceeds) {
  const auto run = RunCli({"--list-sources"}, Double(""));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "paperloom-cli: no scanner found. Is the SANE backend for the scanner installed, and "
            "is\nit connected and switched on? 'scanimage -L' shows the scanners SANE itself "
            "finds.\n");
  // Standard output alone stays empty.
  const auto listed =
      testsupport::RunCommand("{ env " + Double("") + " " + testsupport::Quote(PAPERLOOM_CLI) +
                              " --list-sources 2>/dev/null; }");
  // The first run's output holds the hint. With standard error thrown away nothing remains, so the
  // hint goes to standard error and a program reading the list sees no names.
  EXPECT_EQ(listed.output, "");
}

// Finding no source is a success with a hint, but a source manager that cannot be loaded gives
// status 1. The test creates no none.so, so the load has nothing to open.
TEST_F(ScanOptionsTest, ListSourcesWithoutSourceManagerIsAnError) {
  const auto run = RunCli({"--list-sources"}, "PAPERLOOM_TWAIN_DSM=" + P("none.so"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "paperloom-cli: Error to load TWAIN_32.DLL\n");
}

// Where the pages of --scan 2 go among the files: 'r' a page of red.jpg, 'g' of green.bmp,
// 's' a scanned page.
struct PlacementCase {
  // Becomes part of the test's name once its spaces are replaced, so two cases of the table need
  // different names.
  const char* name;
  std::vector<std::string> arguments;  // "IN/" names a file of the test's folder
  std::string pages;
};

// The page strings follow the order of the arguments: "between" gives one red page, two sheets and
// one green page, "rssg". In the last case the 1 belongs to the j that ends "-qfj"; taken as a
// file name it would spoil the expected "rss".
const PlacementCase kPlacements[] = {
    {"before", {"--scan", "2", "IN/red.jpg"}, "ssr"},
    {"after", {"IN/red.jpg", "--scan", "2"}, "rss"},
    {"between", {"IN/red.jpg", "--scan=2", "IN/green.bmp"}, "rssg"},
    {"output named first", {"-o", "IN/out.pdf", "--scan", "2", "IN/red.jpg"}, "ssr"},
    {"after compacted flags", {"-qfj", "1", "IN/red.jpg", "--scan", "2"}, "rss"},
};

class ScanPlacement : public ScanOptionsTest, public testing::WithParamInterface<PlacementCase> {};

// The table is filled before a fixture and its folder exist, so its paths carry the marker "IN/",
// which is replaced here.
TEST_P(ScanPlacement, PutsTheScansWhereTheOptionStands) {
  const PlacementCase& c = GetParam();
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    // With start position 0, rfind matches at the beginning only. "IN/red.jpg" loses three
    // characters and becomes red.jpg in the test's folder; "--scan" passes through unchanged.
    arguments.push_back(argument.rfind("IN/", 0) == 0 ? P(argument.substr(3)) : argument);
  }
  // The case that names its output first brings its own "-o"; the others get one at the end. Whole
  // arguments are compared, so "-qfj" is not mistaken for it.
  if (std::find(arguments.begin(), arguments.end(), "-o") == arguments.end()) {
    arguments.insert(arguments.end(), {"-o", P("out.pdf")});
  }
  const auto run = RunCli(arguments, Double(kTwoSources));
  // Without a document the page checks mean nothing, so the test stops here and shows what the
  // tool printed.
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectPages(c.pages);
  // The first scan takes the default source, the second finds it again by its name.
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY GETDEFAULT"), 1);
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY USERSELECT"), 0);
  // B is the second source of the script, hence id 2, and it is opened once for each of the two
  // scans.
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY OPENDS id=2 name=\"B\" -> SUCCESS"), 2);
}

INSTANTIATE_TEST_SUITE_P(ScanOptions, ScanPlacement, testing::ValuesIn(kPlacements),
                         [](const auto& test) {
                           // gtest takes only letters, digits and underscores in a parameter's
                           // name, so "output named first" becomes output_named_first.
                           std::string name = test.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A delivers two images in a single scan, and B, the default, has none. Two pages in the output
// thus show both that A was used and that the number after --scan counts scans, not sheets.
TEST_F(ScanOptionsTest, SourceOptionScansTheNamedSourceAndKeepsEveryFeederSheet) {
  const auto run = RunCli({"--scan", "1", "--source", "A", "-o", P("out.pdf")},
                          Double("source A\nenable\ndsevent XFERREADY\nimage 8 60 50\n"
                                 "image 8 60 50\nsource B\ndefault B\n"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Pages"), "2");
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY OPENDS id=1 name=\"A\" -> SUCCESS"), 1);
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY USERSELECT"), 0);
  // With a name given, the default source is not even asked for.
  EXPECT_EQ(LoggedCalls("CONTROL IDENTITY GETDEFAULT"), 0);
  EXPECT_EQ(LoggedCalls("ENABLEDS dest=\"A\" showui=0x0000"), 1);  // without its dialog
}

TEST_F(ScanOptionsTest, ShowUiEnablesTheSourceWithItsOwnDialog) {
  const auto run = RunCli({"--scan", "1", "--show-ui", "-o", P("out.pdf")}, Double(kTwoSources));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  // The flag is 0xffff here, against 0x0000 in the run without --show-ui. The pattern holds B's
  // name too, so the dialog has to belong to the default source.
  EXPECT_EQ(LoggedCalls("CONTROL USERINTERFACE ENABLEDS dest=\"B\" showui=0xffff"), 1);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> options;
  const char* script;  // nullptr: no source manager at all
  // The complete output, line end included: the run is made with -q and may print nothing besides.
  std::string message;
};

// In these cases the run ends before a first sheet has come through. Condition code 4 is reported
// as a number, while 49160 has a sentence of its own that names the scanner. "cancelled during the
// transfer" asks for two scans and gets one message, for scan 1 of 2, so the series ends there.
const FailureCase kFailures[] = {
    {"transfer fails",
     {"--scan", "1"},
     "source A\nenable\ndsevent XFERREADY\nimage fail 4\n",
     "paperloom-cli: scan 1 of 1: failed while transferring an image (TWAIN state 7, condition "
     "code 4)\n"},
    {"driver stops responding at the first sheet",
     {"--scan", "1"},
     "source A\nenable\ndsevent XFERREADY\nimage fail 49160\n",
     "paperloom-cli: scan 1 of 1: the driver of scanner 'A' stopped responding\n"},
    // The source asks to be closed without an image: its window was closed by the user.
    {"scanner window closed",
     {"--scan", "1"},
     "source A\nenable\n",
     "paperloom-cli: scan 1 of 1: the scan was cancelled (the scanner's window was closed)\n"},
    {"cancelled during the transfer",
     {"--scan", "2"},
     "source A\nenable\ndsevent XFERREADY\nimage cancel\n",
     "paperloom-cli: scan 1 of 2: the scan was cancelled at the scanner\n"},
    {"source does not open",
     {"--scan", "1"},
     "source A\nanswer CONTROL IDENTITY OPENDS FAILURE 4\n",
     "paperloom-cli: scan 1 of 1: failed while opening the source (TWAIN state 4, condition code "
     "4)\n"},
    {"unknown source",
     {"--scan", "1", "--source", "C"},
     kTwoSources,
     "paperloom-cli: --source: no source named 'C' (the sources: A, B)\n"},
    {"no source", {"--scan", "1"}, "", "paperloom-cli: no scanner source found\n"},
    {"no source manager", {"--scan", "1"}, nullptr, "paperloom-cli: Error to load TWAIN_32.DLL\n"},
};

class ScanFailure : public ScanOptionsTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ScanFailure, BeforeAnySheetExitsWithOneAndWritesNothing) {
  const FailureCase& c = GetParam();
  // This has to come before the listing below, because Double() puts script.txt into the folder. A
  // null script points the tool at a library that is not there.
  const std::string environment =
      c.script ? Double(c.script) : "PAPERLOOM_TWAIN_DSM=" + P("none.so");
  const std::set<std::string> before = FilesInFolder();
  // A readable picture goes in front of the scan, so there would be a page to write. The run must
  // still leave no document when the scan brings nothing.
  std::vector<std::string> arguments = {P("red.jpg")};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {"-q", "-o", P("out.pdf")});
  const auto run = RunCli(arguments, environment);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, c.message);
  std::set<std::string> after = FilesInFolder();
  // The log is written by the double, not by the tool. Erasing a name that is not in the set does
  // nothing, which covers the case without a source manager.
  after.erase("calls.log");
  // Comparing the whole folder also catches a leftover temporary file, which a look for out.pdf
  // alone would miss.
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(ScanOptions, ScanFailure, testing::ValuesIn(kFailures),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A scan that fails once the series has brought sheets: the sheets are written with the
// files around them, the status is 3, and the message says what failed after how many.
struct PartialCase {
  const char* name;
  std::vector<std::string> options;  // between red.jpg and green.bmp
  const char* script;
  std::string failure;  // the first line, after "paperloom-cli: "
  std::string pages;    // 'r' red.jpg, 's' a scanned sheet, 'g' green.bmp
};

// The script's good images before the failing one give the number of 's' letters: three and then a
// jam make "rsssg" and "after 3 sheets", one makes "after 1 sheet" in the singular. Where two
// scans were asked for, the second is not made, so one sheet remains.
const PartialCase kPartialScans[] = {
    {"jam on the second sheet",
     {"--scan", "1"},
     "source A\nenable\ndsevent XFERREADY\nimage 8 40 30\nimage fail 49153\n",
     "scan 1 of 1: the document feeder jammed after 1 sheet",
     "rsg"},
    {"jam on the fourth sheet",
     {"--scan", "1"},
     "source A\nenable\ndsevent XFERREADY\nimage 8 40 30\nimage 8 40 30\nimage 8 40 30\n"
     "image fail 49153\n",
     "scan 1 of 1: the document feeder jammed after 3 sheets",
     "rsssg"},
    {"second sheet fails with a TWAIN code",
     {"--scan", "2"},
     "source A\nenable\ndsevent XFERREADY\nimage 8 40 30\nimage fail 4\n",
     "scan 1 of 2: failed while transferring an image after 1 sheet (TWAIN state 7, condition "
     "code 4)",
     "rsg"},
    {"cancelled at the scanner on the second sheet",
     {"--scan", "2"},
     "source A\nenable\ndsevent XFERREADY\nimage 8 40 30\nimage cancel\n",
     "scan 1 of 2: the scan was cancelled at the scanner after 1 sheet",
     "rsg"},
};

class PartialScan : public ScanOptionsTest, public testing::WithParamInterface<PartialCase> {};

TEST_P(PartialScan, WritesTheSheetsThatWentThroughAndExitsWithThree) {
  const PartialCase& c = GetParam();
  std::vector<std::string> arguments = {P("red.jpg")};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  // A file after the scan shows that the failure does not cut off the rest of the document.
  arguments.insert(arguments.end(), {P("green.bmp"), "-q", "-o", P("out.pdf")});
  const auto run = RunCli(arguments, Double(c.script));
  // Status 3 sets a partly written document apart from 1, where nothing was written, and 2, a
  // usage error.
  EXPECT_EQ(run.exitCode, 3);
  // For "rsssg" this gives 3 sheets, while the message counts 5 pages in all.
  const int sheets = static_cast<int>(std::count(c.pages.begin(), c.pages.end(), 's'));
  // Both lines appear in spite of -q: the failure first, then what was written.
  EXPECT_EQ(run.output, "paperloom-cli: " + c.failure + "\npaperloom-cli: wrote '" + P("out.pdf") +
                            "', " + std::to_string(c.pages.size()) + " page(s), with the " +
                            std::to_string(sheets) + " sheet(s) scanned before the failure\n");
  ExpectPages(c.pages);
}

INSTANTIATE_TEST_SUITE_P(ScanOptions, PartialScan, testing::ValuesIn(kPartialScans),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Without -f the sheets that went through do not replace an existing file: the run says so
// before anything is scanned, and with -f they do.
TEST_F(ScanOptionsTest, PartialScanReplacesAnExistingOutputOnlyWithForce) {
  // One good sheet, then a jam: enough for a partial document of one page.
  const char* script = "source A\nenable\ndsevent XFERREADY\nimage 8 40 30\nimage fail 49153\n";
  // This is no PDF, so finding the same text afterwards proves that the file was left alone.
  WriteFile(dir / "out.pdf", "kept");
  const auto refused = RunCli({"--scan", "1", "-q", "-o", P("out.pdf")}, Double(script));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output,
            "paperloom-cli: '" + P("out.pdf") + "': exists; give -f to overwrite it\n");
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "kept");
  // Checked before the second run, which does enable the source and uses the same log path.
  EXPECT_EQ(LoggedCalls("ENABLEDS"), 0);

  const auto forced = RunCli({"--scan", "1", "-q", "-f", "-o", P("out.pdf")}, Double(script));
  // The -f lets the file be replaced but does not turn the partial scan into a success.
  EXPECT_EQ(forced.exitCode, 3) << forced.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Pages"), "1");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

// A negative number is read as the option's value, not as another option. The leading space in "
// 2" is refused, although common number parsers skip it. Giving --scan twice is an error even
// where both values are valid.
const UsageCase kUsageErrors[] = {
    {"zero scans", {"--scan", "0"}, "--scan: 0 is below 1"},
    {"negative scans", {"--scan", "-2"}, "--scan: -2 is below 1"},
    {"not a number", {"--scan", "two"}, "--scan: 'two' is not a valid integer value"},
    {"spaces in the number", {"--scan", " 2"}, "--scan: ' 2' is not a valid integer value"},
    {"no number", {"--scan"}, "Missing value after '--scan'."},
    {"twice", {"--scan", "1", "--scan", "2"}, "--scan: given more than once"},
    {"empty source name", {"--scan", "1", "--source", ""}, "--source: the source name is empty"},
    {"source without scan", {"--source", "A", "IN/red.jpg"}, "--source and --show-ui need --scan"},
    {"show-ui without scan", {"--show-ui", "IN/red.jpg"}, "--source and --show-ui need --scan"},
};

class ScanUsage : public ScanOptionsTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(ScanUsage, IsAUsageError) {
  const UsageCase& c = GetParam();
  // The output goes first so that the case "no number" really ends in --scan. With "-o" behind it,
  // that could be taken for the missing value.
  std::vector<std::string> arguments = {"-o", P("out.pdf")};
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument.rfind("IN/", 0) == 0 ? P(argument.substr(3)) : argument);
  }
  // The script has two working sources, so the error can come from the arguments alone.
  const auto run = RunCli(arguments, Double(kTwoSources));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "paperloom-cli: " + c.message + "\nTry 'paperloom-cli --help'.\n");
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
  EXPECT_FALSE(fs::exists(dir / "calls.log"));  // nothing was asked of the source manager
}

INSTANTIATE_TEST_SUITE_P(ScanOptions, ScanUsage, testing::ValuesIn(kUsageErrors),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           // These names contain hyphens too, which gtest refuses: "show-ui
                           // without scan" becomes show_ui_without_scan.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
