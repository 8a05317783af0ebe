#pragma once
// Saving a file the user keeps without ever leaving it half written: the bytes go to a
// temporary file beside the real target, are flushed to disk and then take the target's
// place. The calls of the operating system live here and nowhere else in the writer.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

enum TSaveTarget {
  stReplace,       // an existing file is replaced
  stKeepExisting,  // an existing file, even one that appears while writing, is an error
};

// Throws Exception "Cannot create file "NAME". Not a regular file" when fileName (UTF-8)
// exists, symlinks followed, and is not a regular file (a folder, FIFO, device, socket).
// Opens nothing, so it never blocks.
void CheckSaveTarget(const std::string& fileName);

// Writes what `write` puts into the stream as the file fileName (UTF-8).
//
// A symlink is followed, so the file it points to gets the content and the link stays. The
// bytes go to a temporary file "~pdf<8 hex digits>.tmp" beside that file, which is flushed
// (the file and its folder) and renamed over it, taking the old file's owner, mode and
// extended attributes (access control lists among them) where the process may set them.
// When the target has several hard links, or its folder refuses a new file while the target
// itself is writable, the whole content is first built in memory and then written over the
// target in place, flushed, as the only way left.
//
// Failures throw Exception and leave the target as it was (except a failure of the in-place
// write itself): "Cannot create file "NAME". REASON" when it cannot be created, is not a
// regular file, is not writable or (stKeepExisting) exists; a write error gives
// "SaveToStream --cannot write the file. "NAME": REASON". NAME is always fileName, REASON the
// system's text. Errors thrown by `write` pass on unchanged unless the file refused bytes.
// No temporary file remains, also when SIGINT, SIGTERM or SIGHUP ends the process while it
// writes (the signal is raised again afterwards with its previous handling).
void SaveFileSafely(const std::string& fileName, const std::function<void(std::ostream&)>& write,
                    TSaveTarget mode = stReplace);

// A scratch file without a name in the folder of fileName (UTF-8, symlinks followed), where
// a document parks bulky data until it is written: it is never seen in the folder, so no
// path of the program (an error, a signal, a crash) leaves it behind, and it stays on the
// target's file system rather than in a memory-backed temporary folder.
class TSpillFile {
 public:
  // Null when the folder takes no new file (the data then stays in memory).
  static std::unique_ptr<TSpillFile> CreateBeside(const std::string& fileName);
  ~TSpillFile();
  TSpillFile(const TSpillFile&) = delete;
  TSpillFile& operator=(const TSpillFile&) = delete;

  // Appends the bytes and returns where they start. Exception "SaveToStream --cannot write
  // the file. "NAME": REASON" (NAME being the fileName given) when the disk refuses them.
  uint64_t Append(std::string_view bytes);
  // Writes `size` bytes from `offset` to the stream; read failures throw as Append's do.
  void CopyTo(uint64_t offset, uint64_t size, std::ostream& out) const;

 private:
  TSpillFile(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}
  int fd_;
  std::string fileName_;
  uint64_t size_ = 0;
};
