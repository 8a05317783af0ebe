#pragma once
// The report item that prints a JPEG picture unchanged, through "Pdf-Jpeg".
#include "pdf/PReport.h"

class TPRJpegImage : public TPRImage {
 public:
  std::string_view ClassName() const override { return "TPRJpegImage"; }

  // Copies the holder's picture (an empty holder empties the item). A picture that is not a
  // JPEG is refused with Exception "only jpeg image is allowed."; the old picture is kept.
  void AssignPicture(const TPicture& picture) override;
  // Prints a JPEG picture with data when Printable is on; otherwise nothing happens. Without
  // SharedImage every attempt for a free name draws a new random number.
  void Render(TPRCanvas& canvas, const TPRRect& rect) override;
};
