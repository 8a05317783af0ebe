// Saving a file through a temporary file beside it: links, owners, targets that are no
// regular files, signals while writing and a full disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "pdf/FileSaving.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Longer than the new content, so writing over it without truncating would leave a visible tail.
constexpr const char* kOld = "the user's old content\n";
constexpr const char* kNew = "the new content\n";

// Sorted because directory order is unspecified. Hidden files are listed too, so any leftover file
// breaks the comparison.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Save(const fs::path& target, const std::string& bytes = kNew, TSaveTarget mode = stReplace) {
  SaveFileSafely(
      target.string(), [&bytes](std::ostream& out) { out << bytes; }, mode);
}

// Returns an empty string when the save succeeds; exceptions of other types pass through and fail
// the test.
std::string SaveError(const fs::path& target, TSaveTarget mode = stReplace) {
  try {
    Save(target, kNew, mode);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Follows symbolic links, so it describes the file at the end of a chain.
struct stat StatOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

class FileSavingTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(FileSavingTest, ANewFileIsCreatedAndAnOldOneReplacedWithNothingLeftBeside) {
  Save(dir_ / "new.txt");
  EXPECT_EQ(ReadFile(dir_ / "new.txt"), kNew);
  WriteFile(dir_ / "old.txt", kOld);
  // The old file still exists while the temporary one is written, so the two cannot have the same
  // inode number and a replacement is certain to change it.
  const ino_t before = StatOf(dir_ / "old.txt").st_ino;
  Save(dir_ / "old.txt");
  EXPECT_EQ(ReadFile(dir_ / "old.txt"), kNew);
  EXPECT_NE(StatOf(dir_ / "old.txt").st_ino, before);  // replaced, not written over
  EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST_F(FileSavingTest, ASymlinkStaysALinkAndItsFileGetsTheContent) {
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real" / "file.txt", kOld);
  // Relative link targets are resolved from the folder of the link, not from the working directory
  // of the test.
  fs::create_symlink("real/file.txt", dir_ / "link.txt");
  fs::create_symlink("link.txt", dir_ / "chain.txt");
  fs::create_symlink("real/missing.txt", dir_ / "dangling.txt");
  Save(dir_ / "chain.txt");
  // The missing file is created at the place the link points to, and the link itself is not
  // replaced.
  Save(dir_ / "dangling.txt");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "chain.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.txt"));
  EXPECT_EQ(ReadFile(dir_ / "real" / "file.txt"), kNew);
  EXPECT_EQ(ReadFile(dir_ / "real" / "missing.txt"), kNew);
  EXPECT_EQ(Listing(dir_.Path()),
            (std::vector<std::string>{"chain.txt", "dangling.txt", "link.txt", "real"}));
  // Both folders are listed, so a temporary file would be noticed beside the link as well as
  // beside the real file.
  EXPECT_EQ(Listing(dir_ / "real"), (std::vector<std::string>{"file.txt", "missing.txt"}));
}

TEST_F(FileSavingTest, AHardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt) {
  WriteFile(dir_ / "a.txt", std::string(10000, 'x'));
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  const ino_t before = StatOf(dir_ / "a.txt").st_ino;
  // Renaming a new file over a.txt would leave b.txt with the old content and a link count of 1.
  // The unchanged inode and the count of 2 rule that out.
  Save(dir_ / "a.txt");
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), kNew);  // shorter than before: truncated
  EXPECT_EQ(ReadFile(dir_ / "b.txt"), kNew);
  EXPECT_EQ(StatOf(dir_ / "a.txt").st_ino, before);
  EXPECT_EQ(StatOf(dir_ / "b.txt").st_nlink, 2u);
  EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileSavingTest, TheReplacementKeepsOwnerAndMode) {
  WriteFile(dir_ / "file.txt", kOld);
  // Set explicitly, because the mode of a newly created file would otherwise depend on the umask.
  fs::permissions(dir_ / "file.txt", fs::perms(0640));
  const bool root = ::geteuid() == 0;
  if (root) {
    // Gives the file to a user other than the one running the test; without root the owner is the
    // same before and after in any case.
    ASSERT_EQ(::chown((dir_ / "file.txt").c_str(), 65534, 65534), 0);
  }
  const struct stat before = StatOf(dir_ / "file.txt");
  Save(dir_ / "file.txt");
  const struct stat after = StatOf(dir_ / "file.txt");
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // Comes last, so the checks above have run; the test is then reported as skipped rather than as
  // fully passed.
  if (!root) GTEST_SKIP() << "only root can show that another user's file stays theirs";
}

TEST_F(FileSavingTest, TheReplacementKeepsExtendedAttributes) {
  const fs::path file = dir_ / "file.txt";
  WriteFile(file, kOld);
  const std::string value = "kept";
  if (::setxattr(file.c_str(), "user.paperloom", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no extended attributes: " << std::strerror(errno);
  }
  Save(file);
  char read[16] = {};
  const ssize_t length = ::getxattr(file.c_str(), "user.paperloom", read, sizeof read);
  // A failed read returns -1, which the clamp turns into an empty string instead of a huge length.
  EXPECT_EQ(std::string(read, static_cast<size_t>(std::max<ssize_t>(length, 0))), value);
  EXPECT_EQ(ReadFile(file), kNew);
}

struct NotRegularCase {
  // Names the case and also the file made for it, so each must be unique within the folder.
  const char* what;
  std::function<void(const fs::path&)> make;
};

// A FIFO would block the writer for ever, a device would be replaced by a file.
TEST_F(FileSavingTest, TargetsThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  // An ASSERT inside these functions leaves only the function itself; the test goes on with the
  // next check.
  const NotRegularCase cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to a character device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"socket",
       [](const fs::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The structure is zeroed and the last byte is left alone, so the path stays terminated.
         // A path longer than the field would be cut.
         p.native().copy(address.sun_path, sizeof address.sun_path - 1);
         // Binding creates the socket file, which stays in the folder after the descriptor is
         // closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
  };
  for (const NotRegularCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / c.what;
    c.make(target);
    // Status follows the link, so the device case records a character device. The same type
    // afterwards shows that neither the link nor its target was replaced by a file.
    const auto type = fs::status(target).type();
    const std::string expected =
        "Cannot create file \"" + target.string() + "\". Not a regular file";
    std::string checked;
    try {
      // The check on its own and the save must refuse with the same words, so a caller can test
      // the target before doing any work.
      CheckSaveTarget(target.string());
    } catch (const Exception& e) {
      checked = e.what();
    }
    EXPECT_EQ(checked, expected);
    EXPECT_EQ(SaveError(target), expected);
    EXPECT_EQ(fs::status(target).type(), type);
  }
  // A missing target and a regular file are both acceptable; an exception here would fail the
  // test. The check must not create the missing file either.
  CheckSaveTarget((dir_ / "missing.txt").string());
  WriteFile(dir_ / "plain.txt", kOld);
  CheckSaveTarget((dir_ / "plain.txt").string());
  EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));
  // Four refused targets and plain.txt make five entries, so no refused save left a temporary
  // file.
  EXPECT_EQ(Listing(dir_.Path()).size(), std::size(cases) + 1);
}

TEST_F(FileSavingTest, KeepingExistingFilesRefusesThemAndCreatesNewOnes) {
  WriteFile(dir_ / "old.txt", kOld);
  // The text after the name is the system's own message for EEXIST.
  EXPECT_EQ(SaveError(dir_ / "old.txt", stKeepExisting),
            "Cannot create file \"" + (dir_ / "old.txt").string() + "\". " +
                std::generic_category().message(EEXIST));
  EXPECT_EQ(ReadFile(dir_ / "old.txt"), kOld);
  Save(dir_ / "new.txt", kNew, stKeepExisting);
  EXPECT_EQ(ReadFile(dir_ / "new.txt"), kNew);
  // A file that appears while the content is written is kept as well.
  const fs::path late = dir_ / "late.txt";
  std::string message;
  try {
    // The callback creates the target itself, so the file was absent when saving began and is
    // there when the finished content is to be put in place. A check made only at the start would
    // overwrite it.
    SaveFileSafely(
        late.string(),
        [&late](std::ostream& out) {
          out << kNew;
          WriteFile(late, kOld);
        },
        stKeepExisting);
  } catch (const Exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Cannot create file \"" + late.string() + "\". " +
                         std::generic_category().message(EEXIST));
  EXPECT_EQ(ReadFile(late), kOld);
  EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"late.txt", "new.txt", "old.txt"}));
}

TEST_F(FileSavingTest, AnErrorOfTheContentLeavesTheOldFileAndNoTemporaryFile) {
  WriteFile(dir_ / "old.txt", kOld);
  EXPECT_THROW(SaveFileSafely((dir_ / "old.txt").string(),
                              [](std::ostream& out) {
                                // The flush pushes the first part out of the stream buffer, so the
                                // failure comes after content has been written.
                                out << kNew << std::flush;
                                throw Exception("the content failed");
                              }),
               Exception);
  EXPECT_EQ(ReadFile(dir_ / "old.txt"), kOld);
  EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"old.txt"}));
}

// The temporary files of the folder: "~pdf" and eight hexadecimal digits, ".tmp".
std::vector<fs::path> Temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    // Four characters of prefix, eight digits and four of suffix make 16. The digits themselves
    // are not examined.
    if (name.size() == 16 && name.rfind("~pdf", 0) == 0 && name.ends_with(".tmp")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// A child writes part of the content and then waits, so the signal always lands while the
// file is being written.
TEST_F(FileSavingTest, ASignalWhileWritingRemovesTheTemporaryFile) {
  // The target is written anew for each signal, so every round starts with the old content.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path target = dir_ / "out.txt";
    WriteFile(target, kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child stays inside this call and never returns to the test framework, which would
      // otherwise run the remaining tests twice.
      SaveFileSafely(target.string(), [](std::ostream& out) {
        out << std::string(100000, 'x') << std::flush;
        // pause returns after a handled signal; the loop keeps the child from finishing the save
        // in that case.
        for (;;) ::pause();
      });
      ::_exit(0);
    }
    std::vector<fs::path> found;
    // Waits at most 2000 times 5 milliseconds, about ten seconds. A file shorter than the 100000
    // bytes does not count yet, so the signal comes only after the child has flushed its content.
    for (int wait = 0; wait < 2000 && found.empty(); ++wait) {
      found = Temporaries(dir_.Path());
      if (found.empty() || fs::file_size(found[0]) < 100000) {
        found.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ASSERT_EQ(found.size(), 1u) << "the child never wrote its temporary file";
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die of the signal itself and not exit normally after cleaning up, so that its
    // parent can see why it ended.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(Listing(dir_.Path()), (std::vector<std::string>{"out.txt"}));
  }
}

// A small file system of its own, so that the disk really fills.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& folder) : folder_(folder) {
    fs::create_directory(folder_);
    // Mounting needs privileges. A failure is remembered rather than reported, and the tests then
    // skip themselves.
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    // Detaching works even while a file in it is still open. The object is local to the test body,
    // so this happens before the fixture removes the folder around it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the folder a second time.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST_F(FileSavingTest, AFullDiskNamesTheUsersFileAndTheReason) {
  SmallFileSystem small(dir_ / "small");
  if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // 200 KiB cannot fit in a file system of 64 KiB, so the write is sure to fail part way.
  const std::string big(200 * 1024, 'x');
  const std::string reason = "\": " + std::generic_category().message(ENOSPC);
  for (const char* name : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    const fs::path target = dir_ / "small" / name;
    if (name == std::string("old.txt")) WriteFile(target, kOld);
    std::string message;
    try {
      Save(target, big);
    } catch (const Exception& e) {
      message = e.what();
    }
    // The message has to name the file the user chose and not the temporary file that hit the
    // limit.
    EXPECT_EQ(message, "SaveToStream --cannot write the file. \"" + target.string() + reason);
  }
  EXPECT_EQ(ReadFile(dir_ / "small" / "old.txt"), kOld);
  // Neither new.txt nor a temporary file may remain, since a leftover would keep the small disk
  // full.
  EXPECT_EQ(Listing(dir_ / "small"), (std::vector<std::string>{"old.txt"}));
}

// The spill file gives back what was put into it, at any offset and across its chunk size,
// and is never seen in the folder.
TEST_F(FileSavingTest, ASpillFileGivesBackItsBytesAndHasNoName) {
  std::unique_ptr<TSpillFile> spill = TSpillFile::CreateBeside((dir_ / "out.pdf").string());
  ASSERT_NE(spill, nullptr);
  std::string big(700 * 1024, '\0');
  // The pattern repeats every 251 bytes. That is a prime, so data shifted by a power of two, the
  // usual size of a chunk, does not match by chance.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  const std::vector<std::string> pieces = {"first", "", big, "last"};
  std::vector<uint64_t> offsets;
  for (const std::string& piece : pieces) offsets.push_back(spill->Append(piece));
  // The empty piece takes no room, so it and the piece after it both start at 5.
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 5, 5, 5 + big.size()}));
  // Checked while the spill file is in use, not only after it is gone.
  EXPECT_TRUE(Listing(dir_.Path()).empty());
  // Reads from the last piece to the first, so every copy has to go to its own offset and cannot
  // rely on where the previous one ended.
  for (size_t i = pieces.size(); i-- > 0;) {
    std::ostringstream out;
    spill->CopyTo(offsets[i], pieces[i].size(), out);
    // Compared as a truth value so that a failure does not print 700 KiB.
    EXPECT_TRUE(out.str() == pieces[i]) << i;
  }
  std::ostringstream middle;
  // Crosses from one piece into another: offsets 3 and 4 are the "st" of "first", and 5 and 6 the
  // first two bytes of the big piece.
  spill->CopyTo(3, 4, middle);
  EXPECT_EQ(middle.str(), std::string("st") + big.substr(0, 2));
  spill.reset();
  EXPECT_TRUE(Listing(dir_.Path()).empty());
  // A folder that does not exist yields a null pointer and no exception, so callers must test the
  // result.
  EXPECT_EQ(TSpillFile::CreateBeside((dir_ / "missing" / "out.pdf").string()), nullptr);
}

TEST_F(FileSavingTest, AFullDiskWhileSpillingNamesTheUsersFile) {
  SmallFileSystem small(dir_ / "small");
  if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string target = (dir_ / "small" / "out.pdf").string();
  std::unique_ptr<TSpillFile> spill = TSpillFile::CreateBeside(target);
  ASSERT_NE(spill, nullptr);
  std::string message;
  try {
    // The error has to come from Append itself, while the content is still being produced, and not
    // later when it is copied out.
    spill->Append(std::string(200 * 1024, 'x'));
  } catch (const Exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "SaveToStream --cannot write the file. \"" + target +
                         "\": " + std::generic_category().message(ENOSPC));
  // Closes the spill file while the small disk is still mounted, so the listing below shows the
  // folder as it is left.
  spill.reset();
  EXPECT_TRUE(Listing(dir_ / "small").empty());
}

}  // namespace
