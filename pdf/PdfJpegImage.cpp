/*
 * Wraps the bytes of a JPEG picture in an image object without decoding them. Width and height
 * come from the picture's own fields, and a picture that holds no JPEG is refused before anything
 * is built.
 */
#include "pdf/PdfJpegImage.h"

#include "pdf/PdfErrors.h"

std::unique_ptr<TPdfImage> TPdfJpegImage::BuildImage(const TPicture& picture) {
  const TJPEGImage* jpeg = picture.Jpeg();
  if (jpeg == nullptr) throw EPdfInvalidValue("only jpeg image is allowed.");

  auto image = TPdfImage::Create(nullptr);
  // The bytes are copied, so the image does not depend on the picture afterwards.
  image->Data().assign(jpeg->Data.begin(), jpeg->Data.end());
  TPdfDictionary& attributes = image->Attributes();
  attributes.Put("Type", std::make_unique<TPdfName>("XObject"));
  attributes.Put("Subtype", std::make_unique<TPdfName>("Image"));
  attributes.Put("ColorSpace", std::make_unique<TPdfName>("DeviceRGB"));
  attributes.Put("Width", std::make_unique<TPdfNumber>(jpeg->Width));
  attributes.Put("Height", std::make_unique<TPdfNumber>(jpeg->Height));
  attributes.Put("BitsPerComponent", std::make_unique<TPdfNumber>(8));
  attributes.ArrayOf("Filter")->Add(std::make_unique<TPdfName>("DCTDecode"));
  return image;
}
