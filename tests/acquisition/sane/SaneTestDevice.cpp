/*
 * Runs whole scans through TAcquireImage against a private SANE configuration, and brings their
 * results and scanimage's into one form for comparison. SetUp writes the configuration and the
 * environment before a test loads the source manager; ScanBitmaps and ScanDibs then share one
 * open-to-unload sequence in Use. FromBitmap and ScanimageReference both end in an RgbPicture. The
 * environment variables belong to the whole process, so each SetUp also clears what an earlier
 * test may have left.
 */
#include "SaneTestDevice.h"

#include <QApplication>
#include <cctype>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <sstream>
#include <stdexcept>

#include "acquisition/DibToBitmap.h"
#include "tests/support/OutsideReaders.h"

namespace sanetest {

namespace {

// A made-up value that is not null; no window stands behind it.
TW_HANDLE const kParent = reinterpret_cast<TW_HANDLE>(uintptr_t{0x5a4e});

// The default source is remembered in the user's settings: keep the tests' one apart.
const testsupport::TempDir& SettingsFolder() {
  // Created on the first call and kept for the rest of the process. EnsureApplication calls this
  // before it builds the QApplication, so the folder is also destroyed after it.
  static const testsupport::TempDir folder;
  return folder;
}

// Skips white space and # comments, then returns the text up to the next white space, leaving at
// on that character. At the end of the input the token is empty, and std::stoi throws on it.
std::string NextToken(const std::string& bytes, size_t& at) {
  for (;;) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at < bytes.size() && bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
      continue;
    }
    break;
  }
  const size_t start = at;
  while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  return bytes.substr(start, at - start);
}

// Reads P4 as packed bits, P6 as three channels and anything else as one channel, and widens them
// all to 8-bit red, green, blue.
RgbPicture ParsePnm(const std::string& bytes) {
  size_t at = 0;
  const std::string magic = NextToken(bytes, at);
  RgbPicture picture;
  picture.Width = std::stoi(NextToken(bytes, at));
  picture.Height = std::stoi(NextToken(bytes, at));
  // A P4 header has no maximum value; asking for one would eat into the samples.
  const int maxValue = magic == "P4" ? 1 : std::stoi(NextToken(bytes, at));
  ++at;  // the single white space before the samples
  // Starts after exactly one separator, as the first sample may itself have the value of a white
  // space character.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  const size_t width = size_t(picture.Width);
  const size_t pixels = width * size_t(picture.Height);
  picture.Rgb.resize(pixels * 3);
  const size_t channels = magic == "P6" ? 3 : 1;
  const size_t sampleBytes = maxValue > 255 ? 2 : 1;
  // P4 rows start on a byte boundary: 10 pixels take 2 bytes.
  const size_t rowBytes = magic == "P4" ? (width + 7) / 8 : 0;
  for (size_t p = 0; p < pixels; ++p) {
    for (size_t c = 0; c < 3; ++c) {
      uint8_t value;
      if (magic == "P4") {
        const size_t x = p % width, y = p / width;
        // The leftmost pixel is the top bit and a set bit is black. Pixel 10 of a row is in byte
        // 1, shifted down by 5.
        value = ((data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 255;
      } else {
        // With one channel the same sample is used for red, green and blue. For 16-bit colour,
        // pixel 2's green is at (2 * 3 + 1) * 2 = 14.
        const size_t index = (p * channels + (channels == 3 ? c : 0)) * sampleBytes;
        // PNM stores 16-bit samples high byte first, whatever the machine's own order.
        const uint32_t sample =
            sampleBytes == 2 ? (uint32_t{data[index]} << 8) | data[index + 1] : data[index];
        // Adding half the divisor rounds to the nearest: 0x8000 gives 8388607 / 65535 = 128.
        value = sampleBytes == 2 ? uint8_t((sample * 255 + 32767) / 65535) : uint8_t(sample);
      }
      picture.Rgb[p * 3 + c] = value;
    }
  }
  return picture;
}

}  // namespace

// Other processes of the machine come and go while /proc is read: one that is gone is skipped.
int WorkerProcesses() {
  int count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Process folders have purely numeric names; the rest of /proc is passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      stat = testsupport::ReadFile(entry->path() / "stat");
    } catch (const std::exception&) {
      continue;
    }
    // "pid (comm) state ppid ...": the name is cut to 15 characters.
    const size_t close = stat.rfind(')');
    // The last parenthesis is searched for, because a process name may contain some itself. The
    // prefix is exactly 15 characters long, so it matches what is left of the worker's name after
    // the cut.
    if (close == std::string::npos || stat.find("(paperloom-sane-") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    // Workers started by other processes, such as a second test run, have another parent and are
    // not counted.
    if (parent == static_cast<long>(getpid())) ++count;
  }
  return count;
}

void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // Both variables have to be set before the QApplication is constructed, since Qt chooses its
  // platform then.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_CONFIG_HOME", SettingsFolder().Path().c_str(), 1);
  // QApplication keeps referring to argc and argv for as long as it lives, so these are static as
  // well.
  static int argc = 1;
  static char name[] = "sane_bridge_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
}

RgbPicture FromBitmap(const TBitmap& bitmap) {
  RgbPicture picture;
  picture.Width = bitmap.Width();
  picture.Height = bitmap.Height();
  // The loop below takes three bytes per pixel, stored blue, green, red, and turns them round.
  EXPECT_EQ(bitmap.PixelFormat(), 24);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      picture.Rgb.insert(picture.Rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
  }
  return picture;
}

// scanimage runs the same test backend, whose reader thread can deadlock at the end of a
// frame (see acquisition/sane/BackendThreads.h); a run that hangs is killed and tried again.
RgbPicture ScanimageReference(const std::string& device) {
  constexpr int kTries = 3;
  // timeout(1): the run was stopped, by TERM or, when scanimage ignores that, by KILL.
  const auto stopped = [](int exitCode) { return exitCode == 124 || exitCode == 128 + 9; };
  const testsupport::TempDir folder;
  const auto file = folder / "reference.pnm";
  testsupport::CommandResult run;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // TERM after 20 seconds and KILL 5 seconds later, so a hung attempt takes about 25 seconds at
    // most.
    run = testsupport::RunCommand("timeout -k 5 20 scanimage -d " + testsupport::Quote(device) +
                                  " --format=pnm -o " + testsupport::Quote(file.string()));
    if (!stopped(run.exitCode)) break;
  }
  // Three hung attempts end here too, as the last exit code is still not 0.
  if (run.exitCode != 0) throw std::runtime_error("scanimage failed: " + run.output);
  return ParsePnm(testsupport::ReadFile(file));
}

void SaneTestDevice::SetUp() {
  setenv("SANE_CONFIG_DIR", dir_.Path().c_str(), 1);
  setenv("PAPERLOOM_TWAIN_DSM", PAPERLOOM_SANE_DSM, 1);
  unsetenv("PAPERLOOM_SANE_SELECT");
  unsetenv("PAPERLOOM_SANE_SCAN_DIALOG");
  unsetenv("PAPERLOOM_SANE_WORKER_FAULT");
  unsetenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS");
  unsetenv("PAPERLOOM_SANE_READ_STATUS");
  // Names the test backend alone, so devices attached to the machine stay out of the tests.
  testsupport::WriteFile(dir_ / "dll.conf", "test\n");
  UseTestConfig("");
  component_.SetSHOWhideUI(false);
  component_.SetOnTwainError([this](TAcquireImage&, int32_t state, int32_t error) {
    reports_.emplace_back(state, error);
  });
}

void SaneTestDevice::TearDown() {
  unsetenv("PAPERLOOM_SANE_READ_STATUS");
  unsetenv("PAPERLOOM_SANE_SELECT");
  unsetenv("PAPERLOOM_SANE_SCAN_DIALOG");
}

void SaneTestDevice::UseTestConfig(const std::string& lines) {
  // Replaces the whole file, so lines from an earlier call are gone. The given lines come after
  // the 50 dpi and may name a resolution of their own.
  testsupport::WriteFile(dir_ / "test.conf", "resolution 50\n" + lines);
}

// Defined here and not in the header, so it can be instantiated only in this file, where its two
// callers are. The checks do not stop the sequence: after a failed step the manager is still
// closed and unloaded.
template <typename TAcquire>
uint16_t SaneTestDevice::Use(const std::string& source, TAcquire acquire) {
  EXPECT_TRUE(component_.LoadSourceManager());
  EXPECT_EQ(component_.OpenSourceManager(kParent), 0);
  EXPECT_EQ(component_.FindSource(source), 0);
  EXPECT_EQ(component_.OpenSource(), 0);
  const uint16_t result = acquire();
  // There is no separate call to close the source; closing the manager ends both.
  EXPECT_EQ(component_.CloseSourceManager(), 0);
  EXPECT_TRUE(component_.UnloadSourceManager());
  return result;
}

uint16_t SaneTestDevice::ScanBitmaps(const std::string& source, std::vector<TBitmap>& bitmaps) {
  return Use(source, [&] { return component_.AcquireBitmap(bitmaps); });
}

uint16_t SaneTestDevice::ScanDibs(const std::string& source, std::vector<TGlobalBlock>& dibs) {
  return Use(source, [&] { return component_.AcquireNative(dibs); });
}

}  // namespace sanetest
