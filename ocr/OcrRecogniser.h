#pragma once
// Text recognition as the program sees it: a recogniser for a set of languages. Several
// recognisers run at once, one per worker thread; each stays on its own thread.
#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "imaging/Picture.h"
#include "ocr/OcrTypes.h"

// A recognition that cannot run: a language that is not installed, data that does not load.
class EOcrError : public Exception {
 public:
  using Exception::Exception;
};

// Not thread-safe: one recogniser per thread, created once and reused.
class TOcrRecogniser {
 public:
  virtual ~TOcrRecogniser() = default;
  // Recognises the picture (any pixel format; it is read as grey). resolution is the
  // picture's pixels per inch. Deterministic: the same picture gives the same result.
  virtual TOcrPage Recognize(const TBitmap& picture, int resolution = 300) = 0;
};

// languages: Tesseract's codes joined by "+" ("eng", "eng+deu"). With detectOrientation, a
// picture whose text is sideways or upside down is read turned upright, its boxes given in
// the picture's own coordinates. Throws EOcrError naming the Debian package to install when
// a language or the orientation data is missing.
std::unique_ptr<TOcrRecogniser> CreateOcrRecogniser(const std::string& languages,
                                                    bool detectOrientation = false);

// The recognition languages installed, sorted, as Tesseract lists them ("osd" is not one).
std::vector<std::string> InstalledOcrLanguages();

// The Debian package that holds a language's data ("chi_sim" -> "tesseract-ocr-chi-sim").
std::string OcrPackageOf(const std::string& language);
