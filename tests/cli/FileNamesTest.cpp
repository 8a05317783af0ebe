// File names that are not UTF-8: the bytes of the command line survive the trip through
// Qt's text, every existing file opens by them, and messages show them readably.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/FileNames.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/editor/EditorTestFiles.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using clitest::PdfInfo;
using clitest::RunCli;

struct NameCase {
  std::string bytes;
  std::string shown;
};

const NameCase kNames[] = {
    {"plain.jpg", "plain.jpg"},
    {"caf\xE9.jpg", "caf\\xE9.jpg"},                    // Latin-1
    {"caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},             // the same name in UTF-8
    {"\xC3.jpg", "\\xC3.jpg"},                          // a sequence cut short
    {"\xC0\xAF", "\\xC0\\xAF"},                         // an overlong slash
    {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                // an encoded surrogate
    {"\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98\x80\\xFF"},  // beyond 16 bits, then a stray byte
    {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
};

TEST(FileNames, BytesComeBackAndShowReadably) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.shown);
    const QByteArray bytes(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
    const QString name = FileNameFromBytes(bytes);
    EXPECT_EQ(FileNameBytes(name), bytes);
    EXPECT_EQ(DisplayName(name), c.shown);
    EXPECT_EQ(QtSpellsName(name), c.shown == c.bytes);
  }
}

class NonUtf8Names : public testing::Test {
 protected:
  std::string P(const std::string& name) const { return (dir / name).string(); }
  testsupport::TempDir dir;
};

TEST_F(NonUtf8Names, EveryExistingFileOpensAndMessagesNameIt) {
  // Written under plain names (the writers go through Qt) and renamed to the bytes.
  editortest::WriteSolidJpeg(dir / "red.jpg", 40, 30, Qt::red);
  editortest::WriteTiff(dir / "two.tif", {{20, 10, Qt::blue}, {10, 20, Qt::yellow}});
  fs::rename(dir / "red.jpg", dir / "caf\xE9.jpg");
  fs::rename(dir / "two.tif", dir / "\xFF\xFE.tif");
  testsupport::WriteFile(dir / "not\xE9.jpg", "text");
  const auto run = RunCli({"-q", P("caf\xE9.jpg"), P("\xFF\xFE.tif"), "-o", P("out.pdf")});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_ACCEPTED_BY_OUTSIDE_READERS(dir / "out.pdf");
  EXPECT_EQ(PdfInfo(dir / "out.pdf", "Pages"), "3");
  EXPECT_TRUE(clitest::Near(clitest::Render(dir / "out.pdf", 1), 5, 5, Qt::red));

  const std::string folder = dir.Path().string() + "/";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } refusals[] = {
      {{P("not\xE9.jpg"), "-o", P("refused.pdf")},
       "paperloom-cli: '" + folder + "not\\xE9.jpg': Cannot read picture file \"" + folder +
           "not\\xE9.jpg\": it is plain text, not a picture\n"},
      {{P("gone\xE9.jpg"), "-o", P("refused.pdf")},
       "paperloom-cli: '" + folder + "gone\\xE9.jpg': Cannot open file \"" + folder +
           "gone\\xE9.jpg\". No such file or directory\n"},
      {{P("caf\xE9.jpg"), "-o", P("out\xE9.pdf")},
       "paperloom-cli: '" + folder +
           "out\\xE9.pdf': is not a UTF-8 name, which the output and the settings file need\n"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    const auto refused = RunCli(refusal.arguments);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, refusal.message);
  }
  EXPECT_FALSE(fs::exists(dir / "refused.pdf"));
  EXPECT_FALSE(fs::exists(dir / "out\xE9.pdf"));
}

}  // namespace
