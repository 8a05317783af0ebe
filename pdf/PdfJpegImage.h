#pragma once
// "Pdf-Jpeg": an image object whose data is the JPEG file unchanged, filter "DCTDecode".
#include "pdf/PdfImages.h"

class TPdfJpegImage : public TPdfImageCreator {
 public:
  // The colour space is always "DeviceRGB": callers hand in three-component JPEG data.
  // Any other picture is refused with EPdfInvalidValue "only jpeg image is allowed.".
  std::unique_ptr<TPdfImage> BuildImage(const TPicture& picture) override;
};
