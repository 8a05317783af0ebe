#pragma once
// The SANE test backend behind our source manager: each test gets a folder with dll.conf
// ("test") and a test.conf of its own, SANE_CONFIG_DIR pointing there, and the program
// loading our bridge as its source manager. Reference pictures come from scanimage over the
// same configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/AcquireImage.h"
#include "imaging/Picture.h"
#include "tests/support/TempDir.h"

namespace sanetest {

// A picture as red-green-blue bytes, rows top-down.
struct RgbPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

RgbPicture FromBitmap(const TBitmap& bitmap);
// What scanimage delivers from the device with the current configuration, 16-bit samples
// reduced to 8 by rounding and line-art black as 0.
RgbPicture ScanimageReference(const std::string& device);

// The worker processes this process has started and not yet reaped (zombies count).
int WorkerProcesses();

// Creates the program's QApplication (offscreen) once; the bridge's dialogs need it.
void EnsureApplication();

using Report = std::pair<int32_t, int32_t>;  // (state, error)

class SaneTestDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override;
  void TearDown() override;

  // test.conf: 50 dpi and the given lines (backend options, one per line).
  void UseTestConfig(const std::string& lines);

  // One use of the source manager as a scan makes it: load, open the manager, find the
  // source by name, open it, acquire, close everything, unload. Steps before the acquisition
  // must succeed.
  uint16_t ScanBitmaps(const std::string& source, std::vector<TBitmap>& bitmaps);
  uint16_t ScanDibs(const std::string& source, std::vector<TGlobalBlock>& dibs);

  testsupport::TempDir dir_;
  TAcquireImage component_;
  std::vector<Report> reports_;

 private:
  template <typename TAcquire>
  uint16_t Use(const std::string& source, TAcquire acquire);
};

}  // namespace sanetest
