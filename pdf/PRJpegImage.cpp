/*
 * Narrows the image item to JPEG or empty pictures and leaves registering and drawing to the
 * inherited PrintPicture, passing it a search that draws random names.
 */
#include "pdf/PRJpegImage.h"

void TPRJpegImage::AssignPicture(const TPicture& picture) {
  if (!picture.Empty() && picture.Jpeg() == nullptr) {
    throw Exception("only jpeg image is allowed.");
  }
  SetPictureUnchecked(picture);
}

void TPRJpegImage::Render(TPRCanvas& canvas, const TPRRect& rect) {
  const TJPEGImage* jpeg = Picture().Jpeg();
  if (!Printable() || jpeg == nullptr || jpeg->Empty()) return;
  PrintPicture(canvas, rect, "Pdf-Jpeg", [this](const TImageNameTaken& taken) {
    return RandomFreeImageName(Name(), taken, TPRRandom::Instance());
  });
}
