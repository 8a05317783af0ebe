/*
 * Hides the Tesseract engine behind the recogniser interface, so callers need only this header,
 * and turns language codes into package names.
 */
#include "ocr/OcrRecogniser.h"

#include "ocr/OcrEngine.h"

std::unique_ptr<TOcrRecogniser> CreateOcrRecogniser(const std::string& languages,
                                                    bool detectOrientation) {
  return std::make_unique<TOcrEngine>(languages, detectOrientation);
}

std::vector<std::string> InstalledOcrLanguages() { return TOcrEngine::InstalledLanguages(); }

std::string OcrPackageOf(const std::string& language) {
  std::string name = language;
  for (char& c : name) {
    // Debian package names allow neither underscores nor capitals.
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return "tesseract-ocr-" + name;
}
