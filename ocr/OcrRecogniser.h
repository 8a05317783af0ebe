#pragma once
// Text recognition as the program sees it: a recogniser for a set of languages. Several
// recognisers run at once, one per worker thread; each stays on its own thread.
#include <functional>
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

// A recognition that was stopped by its cancel function.
class EOcrCancelled : public Exception {
 public:
  EOcrCancelled() : Exception("The text recognition was cancelled.") {}
};

// Asked while a picture is recognised (before each stage and between the lines of a page, on
// the recognising thread, many times a second); true stops the recognition.
using TOcrCancel = std::function<bool()>;

// Pixels per inch assumed for a picture whose resolution is not known: scans are commonly
// made at this one.
constexpr int kDefaultOcrResolution = 300;

// Not thread-safe: one recogniser per thread, created once and reused.
class TOcrRecogniser {
 public:
  virtual ~TOcrRecogniser() = default;
  // Recognises the picture (any pixel format; it is read as grey). resolution is the
  // picture's pixels per inch. Deterministic: the same picture gives the same result.
  // Throws EOcrCancelled when `cancelled` answers true; the recogniser stays usable.
  virtual TOcrPage Recognize(const TBitmap& picture, int resolution = kDefaultOcrResolution,
                             const TOcrCancel& cancelled = {}) = 0;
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
