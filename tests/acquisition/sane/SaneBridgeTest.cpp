// End to end: the program's TWAIN layer drives our source manager over the SANE test
// backend, and the pages it receives are the pages the device scanned.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SaneTestDevice.h"
#include "acquisition/DeviceConditions.h"
#include "acquisition/DibToBitmap.h"
#include "acquisition/ScanFailureText.h"
#include "acquisition/TwainTypes.h"
#include "tests/support/OutsideReaders.h"

namespace sanetest {
namespace {

// Runs scans through the fixture's component and checks three things about them: the pages
// received, the code returned and the entries collected in reports_. A test first sets the
// backend's options with UseTestConfig, then scans, because the device and the reference picture
// from ScanimageReference must both work under the same options. Faults are injected either
// through those options or through environment variables that are set before the scan and removed
// again where a good scan has to follow. Later tests go beyond pixels to source names, dialogs,
// the loss of the worker, the batch tool and the libraries loaded into the process.
const std::string kPattern = "test-picture \"Color pattern\"\n";
// Each configuration extends the one before and ends with a newline, so a test can append further
// option lines directly.
const std::string kColour = kPattern + "mode Color\n";
const std::string kFeeder = kColour + "scan-source \"Automatic Document Feeder\"\n";

// The header is copied out while the block is locked, so the result outlives the lock. A block too
// small to hold a header gives an all-zero one, which then fails the caller's checks instead of
// being read past its end.
DibInfoHeader HeaderOf(const TGlobalBlock& dib) {
  DibInfoHeader header{};
  const TGlobalBlockLock lock(dib.get());
  if (lock.Size() >= sizeof header) std::memcpy(&header, lock.Data(), sizeof header);
  return header;
}

// The ASSERT lines leave only this helper, not the calling test, which carries on after a
// mismatch. They must come before the loop, which indexes both buffers by the size of the first.
// Differing samples are counted so that a wrong picture gives one failure with a total, not one
// for each sample.
void ExpectSamePicture(const RgbPicture& actual, const RgbPicture& expected) {
  ASSERT_EQ(actual.Width, expected.Width);
  ASSERT_EQ(actual.Height, expected.Height);
  ASSERT_EQ(actual.Rgb.size(), expected.Rgb.size());
  size_t differing = 0;
  for (size_t i = 0; i < actual.Rgb.size(); ++i) differing += actual.Rgb[i] != expected.Rgb[i];
  EXPECT_EQ(differing, 0u) << "of " << actual.Rgb.size() << " samples";
}

// Adds nothing to the fixture; it gives these tests their suite name.
class SaneBridge : public SaneTestDevice {};

struct PageCase {
  const char* Name;
  std::string Config;
  // Bits per pixel in the bitmap, not the depth scanned: a 16-bit colour scan is expected as 24, a
  // 16-bit grey one as 8.
  int BitCount;
  // Expected palette entries: 0 for 24-bit pixels, which carry their colour themselves, 256 for
  // 8-bit and 2 for 1-bit.
  uint32_t Colours;
};

TEST_F(SaneBridge, EveryKindOfPageArrivesWithTheDevicePixels) {
  const PageCase cases[] = {
      {"colour 8 bits", kColour, 24, 0},
      {"colour 16 bits", kColour + "depth 16\n", 24, 0},
      {"grey 8 bits", kPattern + "mode Gray\n", 8, 256},
      {"grey 16 bits", kPattern + "mode Gray\ndepth 16\n", 8, 256},
      {"line-art", kPattern + "mode Gray\ndepth 1\n", 1, 2},
      {"three-pass colour", kColour + "three-pass true\n", 24, 0},
      {"three-pass colour in the order blue, red, green",
       kColour + "three-pass true\nthree-pass-order BRG\n", 24, 0},
      {"hand-scanner of unknown height", kColour + "hand-scanner true\n", 24, 0},
      {"grid in grey", "test-picture Grid\nmode Gray\n", 8, 256},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    UseTestConfig(c.Config);
    std::vector<TGlobalBlock> dibs;
    EXPECT_EQ(ScanDibs("test:0", dibs), 0);
    EXPECT_TRUE(reports_.empty());
    // Must stop the test on failure, since dibs[0] is read next.
    ASSERT_EQ(dibs.size(), 1u);
    const DibInfoHeader header = HeaderOf(dibs[0]);
    EXPECT_EQ(header.biBitCount, c.BitCount);
    EXPECT_EQ(header.biClrUsed, c.Colours);
    EXPECT_GT(header.biHeight, 0);  // bottom-up
    // 50 dpi divided by 0.0254 m per inch is 1968.5 pixels per metre, rounded up to 1969.
    EXPECT_EQ(header.biXPelsPerMeter, 1969);
    ExpectSamePicture(FromBitmap(DibToBitmap(dibs[0].get())), ScanimageReference("test:0"));
  }
}

// Compares two scans made through the bridge with each other, so frames arriving as green, blue,
// red must be put back into the right channels to equal the single pass. No outside reference is
// involved.
TEST_F(SaneBridge, ThreePassColourEqualsSinglePassColour) {
  UseTestConfig(kColour);
  std::vector<TBitmap> single;
  ASSERT_EQ(ScanBitmaps("test:0", single), 0);
  UseTestConfig(kColour + "three-pass true\nthree-pass-order GBR\n");
  std::vector<TBitmap> threePass;
  ASSERT_EQ(ScanBitmaps("test:0", threePass), 0);
  ASSERT_EQ(single.size(), 1u);
  ASSERT_EQ(threePass.size(), 1u);
  ExpectSamePicture(FromBitmap(threePass[0]), FromBitmap(single[0]));
}

// Solid pictures need no reference scan: every sample has one known value. They pin down the
// polarity of line-art and the reduction of 16-bit white to 255, which a comparison of two equally
// wrong pictures would miss.
TEST_F(SaneBridge, SolidPicturesHaveTheirKnownValues) {
  const struct {
    const char* Name;
    std::string Config;
    uint8_t Value;
  } cases[] = {
      {"black colour", "test-picture \"Solid black\"\nmode Color\n", 0},
      {"white colour 16 bits", "test-picture \"Solid white\"\nmode Color\ndepth 16\n", 255},
      {"white grey", "test-picture \"Solid white\"\nmode Gray\n", 255},
      {"black line-art", "test-picture \"Solid black\"\nmode Gray\ndepth 1\n", 0},
      {"white line-art", "test-picture \"Solid white\"\nmode Gray\ndepth 1\n", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    UseTestConfig(c.Config);
    std::vector<TBitmap> bitmaps;
    ASSERT_EQ(ScanBitmaps("test:0", bitmaps), 0);
    ASSERT_EQ(bitmaps.size(), 1u);
    const RgbPicture picture = FromBitmap(bitmaps[0]);
    // 80 x 100 mm at 50 dpi
    EXPECT_EQ(picture.Width, 157);
    // 100 mm at 50 dpi is 196.85 lines and 80 mm is 157.48 pixels; both are rounded down.
    EXPECT_EQ(picture.Height, 196);
    // The number of samples with the expected value must equal the number of all samples. The cast
    // matches the signed type that std::count returns.
    EXPECT_EQ(std::count(picture.Rgb.begin(), picture.Rgb.end(), c.Value),
              static_cast<long>(picture.Rgb.size()));
  }
}

TEST_F(SaneBridge, FeederDeliversAllItsSheetsInOneEnable) {
  UseTestConfig(kFeeder);
  // One reference serves for the whole stack, because the backend draws the same pattern on each
  // sheet.
  const RgbPicture reference = ScanimageReference("test:0");
  std::vector<TBitmap> bitmaps;
  EXPECT_EQ(ScanBitmaps("test:0", bitmaps), 0);
  EXPECT_TRUE(reports_.empty());
  ASSERT_EQ(bitmaps.size(), 10u);
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i + 1));
    ExpectSamePicture(FromBitmap(bitmaps[i]), reference);
  }
}

// The counterpart of the feeder test: without the feeder as scan source, the scan must end after
// one page and not ask the device for another.
TEST_F(SaneBridge, FlatbedDeliversOnePagePerEnable) {
  UseTestConfig(kColour);
  std::vector<TBitmap> bitmaps;
  EXPECT_EQ(ScanBitmaps("test:0", bitmaps), 0);
  EXPECT_EQ(bitmaps.size(), 1u);
}

TEST_F(SaneBridge, FaultsAreReportedAndEarlierPagesStayIntact) {
  const struct {
    const char* Status;
    // Wider than the 16-bit codes, so a condition code with its top bit set stays positive and
    // compares equal to the result.
    int32_t Result;
  } cases[] = {
      // Our own condition codes have the top bit set: the result is the code itself.
      {"SANE_STATUS_JAMMED", kConditionJammed},
      {"SANE_STATUS_COVER_OPEN", kConditionCoverOpen},
      {"SANE_STATUS_NO_DOCS", kConditionNoDocuments},
      {"SANE_STATUS_DEVICE_BUSY", kConditionBusy},
      {"SANE_STATUS_IO_ERROR", kConditionIoError},
      {"SANE_STATUS_NO_MEM", kConditionNoMemory},
      {"SANE_STATUS_ACCESS_DENIED", kConditionAccessDenied},
      {"SANE_STATUS_CANCELLED", TWRC_CANCEL},
  };
  UseTestConfig(kColour);
  const RgbPicture reference = ScanimageReference("test:0");
  // Kept through all the cases and compared again after each fault, so a failing scan that touched
  // pages already handed over would show.
  std::vector<TBitmap> earlier;
  ASSERT_EQ(ScanBitmaps("test:0", earlier), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Status);
    reports_.clear();
    UseTestConfig(kColour + "read-status-code \"" + c.Status + "\"\n");
    // Starts with one empty bitmap. After the failed scan the vector must look the same, one entry
    // and still empty, so no partial page has been put into it.
    std::vector<TBitmap> failed(1);
    EXPECT_EQ(ScanBitmaps("test:0", failed), c.Result);
    EXPECT_EQ(reports_, (std::vector<Report>{{7, c.Result}}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].Empty());
    ASSERT_EQ(earlier.size(), 1u);
    ExpectSamePicture(FromBitmap(earlier[0]), reference);
    // The program goes on scanning once the device is fine again.
    reports_.clear();
    UseTestConfig(kColour);
    std::vector<TBitmap> again;
    EXPECT_EQ(ScanBitmaps("test:0", again), 0);
    EXPECT_EQ(again.size(), 1u);
    EXPECT_TRUE(reports_.empty());
  }
}

// Product names depend on the whole device list: one device keeps its model name, while several
// devices of the same model are called by their device names. Each case loads and unloads the
// manager, so that the list is built under its own configuration.
TEST_F(SaneBridge, SourcesAreTheDevicesWithUniqueNames) {
  const struct {
    const char* Config;
    std::vector<std::string> Names;
  } cases[] = {
      {"", {"test:0", "test:1"}},
      {"number_of_devices 1\n", {"frontend-tester"}},
      {"number_of_devices 3\n", {"test:0", "test:1", "test:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Config);
    UseTestConfig(c.Config);
    ASSERT_TRUE(component_.LoadSourceManager());
    ASSERT_EQ(component_.OpenSourceManager(nullptr), 0);
    std::vector<std::string> names;
    EXPECT_EQ(component_.SourceNames(names), 0);
    EXPECT_EQ(names, c.Names);
    // The failed search comes first, so that the identity read below belongs to the source found
    // after it.
    EXPECT_EQ(component_.FindSource("no such scanner"), TWRC_ENDOFLIST);
    EXPECT_EQ(component_.FindSource(c.Names.back()), 0);
    EXPECT_EQ(std::string(component_.SourceIdentity().Manufacturer), "Noname");
    EXPECT_EQ(component_.CloseSourceManager(), 0);
    EXPECT_TRUE(component_.UnloadSourceManager());
  }
}

TEST_F(SaneBridge, SelectionDialogPicksCancelsAndRemembersTheDefault) {
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(nullptr), 0);
  // The variable answers the dialog, so the test runs without a user.
  setenv("PAPERLOOM_SANE_SELECT", "test:1", 1);
  EXPECT_EQ(component_.SelectSource(false), "test:1");
  EXPECT_TRUE(reports_.empty());
  setenv("PAPERLOOM_SANE_SELECT", "cancel", 1);
  EXPECT_EQ(component_.SelectSource(false), "");
  setenv("PAPERLOOM_SANE_SELECT", "not listed", 1);
  EXPECT_EQ(component_.SelectSource(false), "");
  // A name that is not in the list counts as a cancelled dialog, hence two equal reports. The
  // successful choice before them added none.
  EXPECT_EQ(reports_, (std::vector<Report>{{3, TWRC_CANCEL}, {3, TWRC_CANCEL}}));
  // An empty name lets the dialog choose.
  setenv("PAPERLOOM_SANE_SELECT", "test:0", 1);
  EXPECT_EQ(component_.FindSource(""), 0);
  EXPECT_EQ(std::string(component_.SourceIdentity().ProductName), "test:0");
  setenv("PAPERLOOM_SANE_SELECT", "test:1", 1);
  // Moves the choice away from test:0, which was just found, so the default checked after the
  // restart can only be right if this last selection was kept.
  EXPECT_EQ(component_.SelectSource(false), "test:1");
  EXPECT_EQ(component_.CloseSourceManager(), 0);
  EXPECT_TRUE(component_.UnloadSourceManager());

  // The next start finds the chosen source as the default.
  unsetenv("PAPERLOOM_SANE_SELECT");
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(nullptr), 0);
  // With the variable removed, the answer has to come from the remembered choice.
  EXPECT_EQ(component_.SelectSource(true), "test:1");
  EXPECT_EQ(component_.FindSource("test:1"), 0);
  EXPECT_EQ(component_.OpenSource(), 0);
  // The source is still open here; closing the manager must succeed all the same.
  EXPECT_EQ(component_.CloseSourceManager(), 0);
  EXPECT_TRUE(component_.UnloadSourceManager());
}

TEST_F(SaneBridge, SourceDialogScansOrAsksToBeClosed) {
  component_.SetSHOWhideUI(true);
  UseTestConfig(kColour);
  setenv("PAPERLOOM_SANE_SCAN_DIALOG", "scan", 1);
  std::vector<TBitmap> bitmaps;
  EXPECT_EQ(ScanBitmaps("test:0", bitmaps), 0);
  EXPECT_EQ(bitmaps.size(), 1u);
  EXPECT_TRUE(reports_.empty());

  setenv("PAPERLOOM_SANE_SCAN_DIALOG", "cancel", 1);
  std::vector<TBitmap> none;
  EXPECT_EQ(ScanBitmaps("test:0", none), TWRC_CANCEL);
  EXPECT_TRUE(none.empty());
  // A cancelled dialog is reported with 5, whereas a cancel by the device during reading is
  // reported with 7 in the fault test above.
  EXPECT_EQ(reports_, (std::vector<Report>{{5, TWRC_CANCEL}}));
}

// The worker stops in the middle of the third sheet's frame: it hangs (and is killed once
// the bound within a frame has passed) or it aborts. Either way the scan fails saying that
// the driver stopped, the two sheets before stay, no worker is left behind, and the next
// scan starts a fresh worker.
TEST_F(SaneBridge, WorkerThatHangsOrAbortsInAFrameEndsTheScanAndTheNextScanWorks) {
  UseTestConfig(kFeeder);
  const RgbPicture reference = ScanimageReference("test:0");
  // Shortens the wait for a silent worker to one second, so the hang case ends quickly.
  setenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS", "1000", 1);
  for (const char* fault : {"hang:3", "abort:3"}) {
    SCOPED_TRACE(fault);
    setenv("PAPERLOOM_SANE_WORKER_FAULT", fault, 1);
    reports_.clear();
    std::vector<TBitmap> bitmaps;
    const uint16_t result = ScanBitmaps("test:0", bitmaps);
    EXPECT_EQ(result, kConditionDriverStopped);
    EXPECT_EQ(reports_, (std::vector<Report>{{7, kConditionDriverStopped}}));
    // The sheet count in the message is the number of bitmaps received: a fault at sheet 3 leaves
    // two, hence "after 2 sheets".
    EXPECT_EQ(DescribeScanFailure(7, result, static_cast<int>(bitmaps.size()), "test:0"),
              "the driver of scanner 'test:0' stopped responding after 2 sheets");
    ASSERT_EQ(bitmaps.size(), 2u);
    for (const TBitmap& bitmap : bitmaps) ExpectSamePicture(FromBitmap(bitmap), reference);
    EXPECT_EQ(WorkerProcesses(), 0);

    // Has to go before the second scan, or the fresh worker would fail at its third sheet too.
    unsetenv("PAPERLOOM_SANE_WORKER_FAULT");
    reports_.clear();
    std::vector<TBitmap> again;
    EXPECT_EQ(ScanBitmaps("test:0", again), 0);
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(again.size(), 10u);
  }
  unsetenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS");
}

// The device's feeder jams on its second sheet (the test backend's own fault injection, set
// by the worker before that frame): the first sheet arrives intact and the jam is named.
TEST_F(SaneBridge, FeederJamOnTheSecondSheetKeepsTheFirst) {
  UseTestConfig(kFeeder);
  const RgbPicture reference = ScanimageReference("test:0");
  // The sheet number comes before the colon, the status to raise at it after the colon.
  setenv("PAPERLOOM_SANE_READ_STATUS", "2:SANE_STATUS_JAMMED", 1);
  std::vector<TBitmap> bitmaps;
  const uint16_t result = ScanBitmaps("test:0", bitmaps);
  EXPECT_EQ(result, kConditionJammed);
  EXPECT_EQ(reports_, (std::vector<Report>{{7, kConditionJammed}}));
  ASSERT_EQ(bitmaps.size(), 1u);
  ExpectSamePicture(FromBitmap(bitmaps[0]), reference);
  // A count of 1 also checks the singular "sheet".
  EXPECT_EQ(DescribeScanFailure(7, result, 1, "test:0"),
            "the document feeder jammed after 1 sheet");
}

// The batch tool over the same jam: the sheet that went through is written after the file
// before it, the status is 3, and the message names the jam and the sheets.
TEST_F(SaneBridge, BatchToolWritesTheSheetsBeforeAFeederJam) {
  UseTestConfig(kFeeder);
  const std::string cover = (dir_ / "cover.ppm").string();
  // The smallest useful cover: 4 x 4 pixels of 3 bytes make the 48 bytes after the header.
  testsupport::WriteFile(cover, std::string("P6\n4 4\n255\n") + std::string(48, '\x80'));
  const std::string out = (dir_ / "out.pdf").string();
  // The fault is set through env for this command alone, so the test's own environment stays
  // unchanged.
  const testsupport::CommandResult run = testsupport::RunCommand(
      "env PAPERLOOM_SANE_READ_STATUS=3:SANE_STATUS_JAMMED " + testsupport::Quote(PAPERLOOM_CLI) +
      " -q " + testsupport::Quote(cover) + " --source test:0 --scan 1 -o " +
      testsupport::Quote(out) + " </dev/null");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.output,
            "paperloom-cli: scan 1 of 1: the document feeder jammed after 2 sheets\n"
            "paperloom-cli: wrote '" +
                out +
                "', 3 page(s), with the 2 sheet(s) scanned before "
                "the failure\n");
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(out);
  const testsupport::CommandResult info =
      testsupport::RunCommand("pdfinfo " + testsupport::Quote(out));
  // One cover page and the two sheets before the jam at the third make three pages.
  EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
}

// libsane is the worker's alone: neither the bridge nor the programs link it, and a scan
// leaves it out of this process.
TEST_F(SaneBridge, LibsaneNeverEntersTheProgram) {
  for (const char* binary : {PAPERLOOM_SANE_DSM, PAPERLOOM_PROGRAM, PAPERLOOM_CLI}) {
    SCOPED_TRACE(binary);
    const testsupport::CommandResult run =
        testsupport::RunCommand("ldd " + testsupport::Quote(binary));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Shows that ldd really listed libraries; without it, the missing libsane below could just
    // mean empty output.
    EXPECT_NE(run.output.find("libQt6Core"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("libsane"), std::string::npos) << run.output;
  }
  const testsupport::CommandResult worker =
      testsupport::RunCommand("ldd " + testsupport::Quote(PAPERLOOM_SANE_WORKER));
  // The opposite check: the same search does find libsane where it is linked.
  EXPECT_NE(worker.output.find("libsane"), std::string::npos) << worker.output;

  UseTestConfig(kColour);
  std::vector<TBitmap> bitmaps;
  // The steps are taken one by one so that the memory map can be read before the manager is closed
  // and unloaded.
  ASSERT_TRUE(component_.LoadSourceManager());
  ASSERT_EQ(component_.OpenSourceManager(nullptr), 0);
  ASSERT_EQ(component_.FindSource("test:0"), 0);
  ASSERT_EQ(component_.OpenSource(), 0);
  EXPECT_EQ(component_.AcquireBitmap(bitmaps), 0);
  EXPECT_EQ(bitmaps.size(), 1u);
  // While the bridge is still loaded, after the scan.
  const std::string maps = testsupport::ReadFile("/proc/self/maps");
  EXPECT_NE(maps.find("libpaperloom_sane_dsm"), std::string::npos);
  // The bridge's own file name does not contain the text "libsane", so it cannot cause a false
  // match.
  EXPECT_EQ(maps.find("libsane"), std::string::npos);
  EXPECT_EQ(component_.CloseSourceManager(), 0);
  EXPECT_TRUE(component_.UnloadSourceManager());
}

}  // namespace
}  // namespace sanetest
