#pragma once
// Text recognition over Tesseract. One engine holds one recogniser for a fixed set of
// languages; it is not thread-safe, so a worker thread creates one engine and reuses it for
// every picture it recognises. Engines on different threads are independent.
#include <memory>
#include <string>
#include <vector>

#include "ocr/OcrRecogniser.h"

class TOcrEngine final : public TOcrRecogniser {
 public:
  // languages: Tesseract's codes joined by "+" ("eng", "eng+deu"). detectOrientation also
  // loads orientation detection ("osd"). Throws EOcrError naming the Debian package to install
  // when a language (or the orientation data) is not installed.
  explicit TOcrEngine(const std::string& languages, bool detectOrientation = false);
  ~TOcrEngine() override;
  TOcrEngine(const TOcrEngine&) = delete;
  TOcrEngine& operator=(const TOcrEngine&) = delete;

  // Recognises the picture (any pixel format; it is read as grey). resolution is the picture's
  // pixels per inch, which guides the recogniser's size estimates. With orientation detection,
  // a picture whose text is sideways or upside down is recognised turned upright and the
  // words' boxes are given back in the picture's own coordinates, each line with the
  // direction its text runs. Deterministic: the same picture gives the same result.
  // `cancelled` is asked before each stage and, through Tesseract's monitor, for every line
  // it reads (its layout analysis cannot be stopped); true throws EOcrCancelled.
  TOcrPage Recognize(const TBitmap& picture, int resolution, const TOcrCancel& cancelled) override;

  // The recognition languages installed, sorted ("osd" is not one of them).
  static std::vector<std::string> InstalledLanguages();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
