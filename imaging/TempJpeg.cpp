/*
 * Encodes a bitmap as JPEG and writes it to temp.jpg in a given folder, replacing the contents of
 * an existing file; failures to open, write or close it become an Exception.
 */
#include "imaging/TempJpeg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imaging/Conversions.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Reason() {
  return errno != 0 ? std::strerror(errno) : "Input/output error";
}

}  // namespace

void WriteJpegFile(const TJPEGImage& jpeg, const std::string& path) {
  // Cleared so that Reason() does not report an error left behind by an earlier call.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw Exception("Cannot create file \"" + path + "\". " + Reason());
  const bool written =
      std::fwrite(jpeg.Data.data(), 1, jpeg.Data.size(), file.get()) == jpeg.Data.size() &&
      std::fflush(file.get()) == 0;
  // fclose is called even after a failed write, so the handle never leaks.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) throw Exception("Cannot write file \"" + path + "\". " + Reason());
}

void StoreAsTempJpeg(const TBitmap& bitmap, const std::string& folder,
                     const std::string& compressionText) {
  // The name is appended directly, so `folder` has to bring its own trailing separator.
  WriteJpegFile(EncodeJpeg(bitmap, compressionText), folder + "temp.jpg");
}
