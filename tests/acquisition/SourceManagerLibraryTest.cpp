/*
 * Checks how the source manager library is located, loaded and released, and how the acquisition
 * component behaves when that library cannot be used. The tests steer the code under test through
 * the PAPERLOOM_TWAIN_DSM environment variable. The parameterized part pairs a way of producing a
 * library path with the expected outcome, then drives one component through a fixed order of
 * steps, from load to unload, while collecting its error reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TwainDoubleFixture.h"
#include "acquisition/AcquireImage.h"
#include "acquisition/SourceManagerLibrary.h"
#include "tests/support/TempDir.h"

namespace acquisitiontest {
namespace {

class SourceManagerLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  // The environment belongs to the whole process, so a value left behind would choose the library
  // for later tests. TearDown runs even after a failed ASSERT.
  void TearDown() override { unsetenv("PAPERLOOM_TWAIN_DSM"); }
  testsupport::TempDir dir_;
};

TEST_F(SourceManagerLibraryTest, EnvironmentNamesTheLibrary) {
  setenv("PAPERLOOM_TWAIN_DSM", "libsomething.so", 1);
  EXPECT_EQ(SourceManagerLibraryPath(), "libsomething.so");
}

// No bridge beside this test program: the private library folder of an installed prefix
// (a bridge beside the executable, as in the build tree, is taken first).
TEST_F(SourceManagerLibraryTest, OtherwiseTheBridgeOfTheInstalledPrefix) {
  const std::filesystem::path folder = std::filesystem::canonical("/proc/self/exe").parent_path();
  ASSERT_FALSE(std::filesystem::exists(folder / "libpaperloom_sane_dsm.so"));
  // weakly_canonical accepts a path whose last parts do not exist, so the bridge need not be
  // installed; both sides are normalized before they are compared.
  const std::string expected = std::filesystem::weakly_canonical(
      folder / PAPERLOOM_PKGLIBDIR_FROM_BIN / "libpaperloom_sane_dsm.so").string();
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    if (value == nullptr) {
      unsetenv("PAPERLOOM_TWAIN_DSM");
    } else {
      setenv("PAPERLOOM_TWAIN_DSM", value, 1);
    }
    EXPECT_EQ(std::filesystem::weakly_canonical(SourceManagerLibraryPath()).string(), expected);
  }
}

TEST_F(SourceManagerLibraryTest, LoadsTheEntryPointAndReleasesIt) {
  setenv("PAPERLOOM_TWAIN_DSM", PAPERLOOM_TWAIN_DOUBLE, 1);
  TSourceManagerLibrary library;
  ASSERT_TRUE(library.Load());
  EXPECT_TRUE(library.Loaded());
  EXPECT_NE(library.Entry(), nullptr);
  EXPECT_TRUE(library.Unload());
  EXPECT_FALSE(library.Loaded());
  EXPECT_EQ(library.Entry(), nullptr);
  // Nothing is held any more, so a second Unload returns false.
  EXPECT_FALSE(library.Unload());
}

TEST_F(SourceManagerLibraryTest, LibraryWithoutEntryPointStaysLoadedUntilUnload) {
  setenv("PAPERLOOM_TWAIN_DSM", PAPERLOOM_TWAIN_NOENTRY, 1);
  TSourceManagerLibrary library;
  // Load answers for the entry point and Loaded for the library itself, so a failed Load can still
  // leave something to Unload.
  EXPECT_FALSE(library.Load());
  EXPECT_TRUE(library.Loaded());
  EXPECT_EQ(library.Entry(), nullptr);
  EXPECT_TRUE(library.Unload());
  EXPECT_FALSE(library.Loaded());
}

// The component over a source manager that cannot be used: the steps return 1, and only
// a library that loaded (without its entry point) makes them report.
struct NoManagerCase {
  const char* Name;
  std::function<std::string(const testsupport::TempDir&)> Library;  // "" leaves it unset
  bool Unloads;
  // State and error pairs in the order they must arrive.
  std::vector<Report> Reports;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of raw
// bytes.
void PrintTo(const NoManagerCase& c, std::ostream* os) {
  *os << c.Name;
}

const NoManagerCase kNoManager[] = {
    {"MissingFile", [](const auto& dir) { return (dir / "missing.so").string(); }, false, {}},
    {"NotALibrary",
     [](const auto& dir) {
       testsupport::WriteFile(dir / "text.so", "not a library");
       return (dir / "text.so").string();
     },
     false,
     {}},
    {"NoBridgeBesideTheExecutable", [](const auto&) { return std::string(); }, false, {}},
    {"NoEntryPoint",
     [](const auto&) { return std::string(PAPERLOOM_TWAIN_NOENTRY); },
     true,
     {{2, 1}, {3, 1}, {3, 1}, {4, 1}, {5, 1}}},
};

class NoManager : public SourceManagerLibraryTest,
                  public ::testing::WithParamInterface<NoManagerCase> {};

TEST_P(NoManager, StepsReturnOne) {
  const NoManagerCase& c = GetParam();
  // Called only now because a case may write its file into the fixture's directory.
  const std::string library = c.Library(dir_);
  if (library.empty()) {
    unsetenv("PAPERLOOM_TWAIN_DSM");
  } else {
    setenv("PAPERLOOM_TWAIN_DSM", library.c_str(), 1);
  }
  TAcquireImage component;
  std::vector<Report> reports;
  component.SetOnTwainError(
      [&](TAcquireImage&, int32_t state, int32_t error) { reports.emplace_back(state, error); });
  EXPECT_FALSE(component.LoadSourceManager());
  EXPECT_EQ(component.OpenSourceManager(kParent), 1);
  EXPECT_EQ(component.SelectSource(false), "");
  EXPECT_EQ(component.FindSource("A"), 1);
  EXPECT_EQ(component.OpenSource(), 1);
  // The list goes in with one element and must keep it when acquisition fails.
  std::vector<TBitmap> bitmaps(1);
  EXPECT_EQ(component.AcquireBitmap(bitmaps), 1);
  EXPECT_EQ(bitmaps.size(), 1u);
  // The old entry shows that a failed listing still empties the caller's list.
  std::vector<std::string> names{"left over"};
  EXPECT_EQ(component.SourceNames(names), 1);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(component.CloseSourceManager(), 1);
  EXPECT_EQ(component.UnloadSourceManager(), c.Unloads);
  EXPECT_EQ(reports, c.Reports);
}

// The name becomes part of the test name, so it must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(Libraries, NoManager, ::testing::ValuesIn(kNoManager),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace acquisitiontest
