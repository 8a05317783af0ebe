#include "pdf/FileSaving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define PAPERLOOM_HAS_XATTR 1
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <system_error>

#include "base/Exception.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOfUtf8(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Reason(int error) {
  return std::generic_category().message(error);
}

Exception CannotCreate(const std::string& fileName, const std::string& reason) {
  return Exception("Cannot create file \"" + fileName + "\". " + reason);
}

Exception CannotWrite(const std::string& fileName, int error) {
  return Exception("SaveToStream --cannot write the file. \"" + fileName + "\": " + Reason(error));
}

// The file the name stands for: symlinks followed, also a dangling one, whose target is
// then created. A loop is left to the system to refuse when the file is opened.
fs::path ResolvedTarget(fs::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path link = fs::read_symlink(path, error);
    if (error) return path;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

void CheckRegular(const struct stat& status, const std::string& fileName) {
  if (!S_ISREG(status.st_mode)) throw CannotCreate(fileName, "Not a regular file");
}

// ---- Removing the temporary file when a signal ends the process ----

constexpr std::array<int, 3> kCleanedSignals = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, so fixed storage set before the handler may see it.
char gTemporaryPath[4096];
volatile std::sig_atomic_t gTemporaryArmed = 0;
// Set while handlers of ours are installed, so a second save never takes them for the
// previous handling.
std::atomic<bool> gHandlersInstalled{false};
struct sigaction gPreviousActions[kCleanedSignals.size()];
bool gInstalled[kCleanedSignals.size()];

extern "C" void RemoveTemporaryAndRaise(int signal) {
  if (gTemporaryArmed) ::unlink(gTemporaryPath);
  for (size_t i = 0; i < kCleanedSignals.size(); ++i) {
    if (kCleanedSignals[i] == signal) ::sigaction(signal, &gPreviousActions[i], nullptr);
  }
  // Blocked until the handler returns, then handled as it would have been without us.
  ::raise(signal);
}

// While it lives, the signals that end a process remove the armed temporary file first.
// Signals the process ignores stay ignored. One save at a time is guarded; a nested one is not.
class TSignalCleanup {
 public:
  TSignalCleanup() {
    if (gHandlersInstalled.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndRaise;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCleanedSignals.size(); ++i) {
      struct sigaction previous {};
      ::sigaction(kCleanedSignals[i], nullptr, &previous);
      if (previous.sa_handler == SIG_IGN) continue;
      gPreviousActions[i] = previous;
      gInstalled[i] = ::sigaction(kCleanedSignals[i], &action, nullptr) == 0;
    }
    active_ = true;
  }
  ~TSignalCleanup() {
    if (!active_) return;
    gTemporaryArmed = 0;
    for (size_t i = 0; i < kCleanedSignals.size(); ++i) {
      if (gInstalled[i]) ::sigaction(kCleanedSignals[i], &gPreviousActions[i], nullptr);
      gInstalled[i] = false;
    }
    gHandlersInstalled = false;
  }
  TSignalCleanup(const TSignalCleanup&) = delete;
  TSignalCleanup& operator=(const TSignalCleanup&) = delete;

  // Called once the file exists under the path: before, the name may be another's.
  void Arm(const fs::path& temporary) {
    const std::string& path = temporary.native();
    if (!active_ || path.size() >= sizeof gTemporaryPath) return;
    std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
    gTemporaryArmed = 1;
  }
  void Disarm() { gTemporaryArmed = 0; }

 private:
  bool active_ = false;
};

// ---- Files ----

// Owns an open file descriptor.
class TFile {
 public:
  explicit TFile(int fd = -1) : fd_(fd) {}
  ~TFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Hands the descriptor over without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes the file; false with errno set when the system reports a late write error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// An unbuffered stream buffer over a file descriptor (the writer buffers in front of it)
// that keeps the system's reason of the first failed write.
class TFileBuffer final : public std::streambuf {
 public:
  explicit TFileBuffer(int fd) : fd_(fd) {}
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::streamsize done = 0;
    while (error_ == 0 && done < count) {
      const ssize_t n = ::write(fd_, bytes + done, static_cast<size_t>(count - done));
      if (n > 0) {
        done += n;
      } else if (n < 0 && errno != EINTR) {
        error_ = errno;
      } else if (n == 0) {
        error_ = EIO;
      }
    }
    return done;
  }

 private:
  int fd_;
  int error_ = 0;
};

// Writes all of the bytes, then flushes them to disk; the system's error, or 0.
int WriteAll(int fd, const std::string& bytes) {
  TFileBuffer buffer(fd);
  buffer.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (buffer.Error() != 0) return buffer.Error();
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Runs write into the file; a refused write becomes the message with the user's file name.
void WriteThrough(int fd, const std::string& fileName,
                  const std::function<void(std::ostream&)>& write) {
  TFileBuffer buffer(fd);
  std::ostream out(&buffer);
  try {
    write(out);
    out.flush();
  } catch (const Exception&) {
    if (buffer.Error() != 0) throw CannotWrite(fileName, buffer.Error());
    throw;
  }
  if (buffer.Error() != 0) throw CannotWrite(fileName, buffer.Error());
  if (!out) throw CannotWrite(fileName, EIO);
}

// Gives the replacement the old file's extended attributes, its access control lists among
// them; those the process may not set are left out.
void CopyExtendedAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef PAPERLOOM_HAS_XATTR
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(from, names.data(), names.size());
  if (listed <= 0) return;
  names.resize(static_cast<size_t>(listed));
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<size_t>(length), '\0');
    const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
    if (read >= 0) ::fsetxattr(to, name, value.data(), static_cast<size_t>(read), 0);
  }
#endif
}

// Flushes the folder's entries, so a rename survives a crash; some systems cannot.
void SyncFolder(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  TFile handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.IsOpen()) ::fsync(handle.Fd());
}

// The last way left: the whole content in memory first, so the target is only opened for
// the short time of writing it.
void WriteInPlace(const fs::path& target, const std::string& fileName,
                  const std::function<void(std::ostream&)>& write) {
  std::stringbuf memory;
  {
    std::ostream out(&memory);
    write(out);
  }
  const std::string bytes = std::move(memory).str();
  TFile file(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) throw CannotCreate(fileName, Reason(errno));
  struct stat status {};
  if (::fstat(file.Fd(), &status) != 0) throw CannotCreate(fileName, Reason(errno));
  CheckRegular(status, fileName);
  if (::ftruncate(file.Fd(), 0) != 0) throw CannotWrite(fileName, errno);
  if (const int error = WriteAll(file.Fd(), bytes); error != 0) throw CannotWrite(fileName, error);
  if (!file.Close()) throw CannotWrite(fileName, errno);
}

// A short name that does not exist yet, so long target names still fit; the file is created
// here, exclusively. Returns the system's error when the folder refuses it.
int CreateTemporaryBeside(const fs::path& target, mode_t mode, fs::path& path, TFile& file,
                          int access = O_WRONLY) {
  static const char kHex[] = "0123456789abcdef";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "~pdf";
    for (uint32_t bits = device(), i = 0; i < 8; ++i, bits >>= 4) name += kHex[bits & 15];
    path = target.parent_path() / (name + ".tmp");
    const int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      file.Reset(fd);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Puts the complete temporary file under the target's name; the system's error, or 0.
int Place(const fs::path& temporary, const fs::path& target, TSaveTarget mode) {
  if (mode == stReplace) return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
  // A hard link fails when the name exists, so a file that appeared meanwhile is kept. Where
  // the file system has no hard links the name is checked and the file renamed.
  if (::link(temporary.c_str(), target.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) return EEXIST;
  return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Removes the temporary file when it goes out of scope, unless it was placed.
class TTemporaryName {
 public:
  TTemporaryName(fs::path& path, TSignalCleanup& cleanup) : path_(path), cleanup_(cleanup) {}
  ~TTemporaryName() {
    if (!placed_ && !path_.empty()) ::unlink(path_.c_str());
    cleanup_.Disarm();
  }
  TTemporaryName(const TTemporaryName&) = delete;
  TTemporaryName& operator=(const TTemporaryName&) = delete;
  void Placed() { placed_ = true; }

 private:
  fs::path& path_;
  TSignalCleanup& cleanup_;
  bool placed_ = false;
};

}  // namespace

void CheckSaveTarget(const std::string& fileName) {
  struct stat status {};
  if (::stat(PathOfUtf8(fileName).c_str(), &status) == 0) CheckRegular(status, fileName);
}

void SaveFileSafely(const std::string& fileName, const std::function<void(std::ostream&)>& write,
                    TSaveTarget mode) {
  const fs::path target = ResolvedTarget(PathOfUtf8(fileName));
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  TFile old;
  if (exists) {
    CheckRegular(existing, fileName);
    if (mode == stKeepExisting) throw CannotCreate(fileName, Reason(EEXIST));
    // A file the user may not write stays refused, as writing into it would have been.
    old.Reset(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!old.IsOpen()) throw CannotCreate(fileName, Reason(errno));
    // Replacing one name of several would split the file from its other names.
    if (existing.st_nlink > 1) return WriteInPlace(target, fileName, write);
  }

  TSignalCleanup cleanup;
  fs::path temporary;
  TFile file;
  const int created = CreateTemporaryBeside(target, exists ? 0600 : 0666, temporary, file);
  if (created != 0) {
    if (exists && (created == EACCES || created == EPERM)) {
      return WriteInPlace(target, fileName, write);
    }
    throw CannotCreate(fileName, Reason(created));
  }
  cleanup.Arm(temporary);
  TTemporaryName name(temporary, cleanup);
  if (exists) {
    // Only root may give a file away; a group of the user's own is allowed.
    if (::fchown(file.Fd(), existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int ignored =
          ::fchown(file.Fd(), static_cast<uid_t>(-1), existing.st_gid);
    }
    ::fchmod(file.Fd(), existing.st_mode & 07777);
    CopyExtendedAttributes(old.Fd(), file.Fd());
  }
  WriteThrough(file.Fd(), fileName, write);
  if (::fsync(file.Fd()) != 0) throw CannotWrite(fileName, errno);
  if (!file.Close()) throw CannotWrite(fileName, errno);
  if (const int placed = Place(temporary, target, mode); placed != 0) {
    throw CannotCreate(fileName, Reason(placed));
  }
  name.Placed();
  SyncFolder(target);
}

std::unique_ptr<TSpillFile> TSpillFile::CreateBeside(const std::string& fileName) {
  const fs::path target = ResolvedTarget(PathOfUtf8(fileName));
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without nameless files: a named one, gone from the folder at once; a
    // signal in between still removes it.
    TSignalCleanup cleanup;
    fs::path path;
    TFile file;
    if (CreateTemporaryBeside(target, 0600, path, file, O_RDWR) != 0) return nullptr;
    cleanup.Arm(path);
    ::unlink(path.c_str());
    cleanup.Disarm();
    fd = file.Release();
  }
  return std::unique_ptr<TSpillFile>(new TSpillFile(fd, fileName));
}

TSpillFile::~TSpillFile() {
  ::close(fd_);
}

uint64_t TSpillFile::Append(std::string_view bytes) {
  const uint64_t start = size_;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(start + done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      throw CannotWrite(fileName_, n == 0 ? EIO : errno);
    }
  }
  size_ += done;
  return start;
}

void TSpillFile::CopyTo(uint64_t offset, uint64_t size, std::ostream& out) const {
  constexpr size_t kChunk = 256 * 1024;
  std::string chunk(static_cast<size_t>(std::min<uint64_t>(size, kChunk)), '\0');
  while (size > 0) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, kChunk));
    const ssize_t n = ::pread(fd_, chunk.data(), wanted, static_cast<off_t>(offset));
    if (n > 0) {
      out.write(chunk.data(), n);
      offset += static_cast<uint64_t>(n);
      size -= static_cast<uint64_t>(n);
    } else if (n == 0 || errno != EINTR) {
      throw CannotWrite(fileName_, n == 0 ? EIO : errno);
    }
  }
}
