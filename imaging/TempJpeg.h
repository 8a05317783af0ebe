#pragma once
// The one road of scanned and imported pictures into the pool: the intermediate "temp.jpg".
#include <string>

#include "imaging/Picture.h"

// Encodes `bitmap` as JPEG at the quality of `compressionText` (JpegQualityOf's rule) and
// writes it to folder + "temp.jpg", replacing any file of that name; `folder` ends with
// "/". Throws EConvertError for a bad compression text (nothing written then), Exception
// "Cannot create file \"...\". reason" or "Cannot write file \"...\". reason" when the
// file cannot be written; a failed write may leave a partial "temp.jpg".
void StoreAsTempJpeg(const TBitmap& bitmap, const std::string& folder,
                     const std::string& compressionText);

// Writes the encoded data of `jpeg` to `path`, replacing the file, with the same errors.
void WriteJpegFile(const TJPEGImage& jpeg, const std::string& path);
