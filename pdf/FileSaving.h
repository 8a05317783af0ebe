#pragma once
// Saving a file the user keeps without ever leaving it half written: the bytes go to a
// temporary file beside the real target, are flushed to disk and then take the target's
// place. The calls of the operating system live here and nowhere else in the writer.
#include <functional>
#include <ostream>
#include <string>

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
