#pragma once
// Image creators: they turn a picture into an image object (an image XObject stream) that a
// document registers with AddImage and pages draw by name.
//
// A creator has no state and lives for one MakeImageObject call. The image it builds has no
// object manager and belongs to the caller until AddImage takes it over. On any failure the
// partly built image is released, the caller's picture is unchanged and no document is touched.
#include <map>
#include <memory>
#include <string>

#include "imaging/Picture.h"
#include "pdf/PdfArray.h"
#include "pdf/PdfStream.h"

class TPdfImageCreator {
 public:
  virtual ~TPdfImageCreator() = default;

  // A new image object owned by the caller; the base builds none and returns null.
  virtual std::unique_ptr<TPdfImage> BuildImage(const TPicture& picture);

 protected:
  // The colour space [/Indexed /DeviceRGB 255 <lookup>] of an 8-bit bitmap, owned by the
  // caller. The lookup always holds 256 entries "RRGGBB " between angle brackets (1794 bytes);
  // entries beyond the bitmap's palette are black.
  // Refused with EPdfInvalidImageFormat "only 8 bit color image is allowed." for other
  // formats and "failed to get Palette.." for an empty palette.
  std::unique_ptr<TPdfArray> BuildIndexedColorSpace(const TBitmap& bitmap) const;
};

// "Pdf-Bitmap": raw 8-bit samples without filter. 1-, 4- and 8-bit bitmaps become palette
// indices (one byte per pixel, indexed colour space); all other formats become red, green,
// blue bytes ("DeviceRGB"). Rows are written from the top down without row padding. An empty
// holder gives a 0 x 0 RGB image; a JPEG picture cannot be copied into a bitmap here (the
// writer has no decoder) and is refused with the general error
// "Cannot assign a TJPEGImage to a TBitmap.".
class TPdfBitmapImage : public TPdfImageCreator {
 public:
  std::unique_ptr<TPdfImage> BuildImage(const TPicture& picture) override;
};

// Constructs a new creator of one class.
using TPdfImageCreatorClass = std::unique_ptr<TPdfImageCreator> (*)();

// Creator names (compared exactly) to creator classes. The instance holds "Pdf-Bitmap"
// (TPdfBitmapImage) and "Pdf-Jpeg" (TPdfJpegImage) from its first use on; it is changed only
// while no document is being built, so lookups take no lock.
class TPdfImageCreatorRegistry {
 public:
  static TPdfImageCreatorRegistry& Instance();

  // Registering a name again replaces its class.
  void Register(const std::string& name, TPdfImageCreatorClass creatorClass);
  void Unregister(const std::string& name);
  // A new creator of the class registered under exactly that name, or null.
  std::unique_ptr<TPdfImageCreator> Create(const std::string& name) const;

 private:
  TPdfImageCreatorRegistry();
  std::map<std::string, TPdfImageCreatorClass, std::less<>> classes_;
};

// Builds an image object of the picture with the creator registered under creatorName and
// returns it to the caller. An unknown name is refused with the general error
// "AddImage --InvalidImageClassName:" followed by the name; the creator's errors pass on.
std::unique_ptr<TPdfImage> MakeImageObject(const TPicture& picture, const std::string& creatorName);
