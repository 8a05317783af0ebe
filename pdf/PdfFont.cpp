/*
 * Supplies the zero-width default of the font base and the map from font names to factories that
 * TPdfDoc::CreateFont consults.
 */
#include "pdf/PdfFont.h"

#include "pdf/PdfFonts.h"
#include "pdf/PdfInvisibleFont.h"

uint16_t TPdfFont::CharWidth(std::string_view, int) const {
  return 0;
}

// Hands over *this because calling Instance() from here would re-enter its unfinished static
// initialisation.
TPdfFontRegistry::TPdfFontRegistry() {
  RegisterStandardFonts(*this);
  RegisterInvisibleFont(*this);
}

TPdfFontRegistry& TPdfFontRegistry::Instance() {
  static TPdfFontRegistry registry;
  return registry;
}

void TPdfFontRegistry::Register(const std::string& name, TPdfFontFactory factory) {
  kinds_[name] = factory;
}

void TPdfFontRegistry::Unregister(const std::string& name) {
  kinds_.erase(name);
}

TPdfFontFactory TPdfFontRegistry::Find(const std::string& name) const {
  auto found = kinds_.find(name);
  return found != kinds_.end() ? found->second : nullptr;
}
