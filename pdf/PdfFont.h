#pragma once
// The font base and the process-wide registry of font kinds by name.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/PdfObject.h"
#include "pdf/PdfWrapper.h"

class TPdfFont : public TPdfDictionaryWrapper {
 public:
  // Remembers the name the font is created under; the kinds build, register and attach
  // their font dictionary.
  explicit TPdfFont(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  // Width of the byte at the 1-based position, in thousandths of the font size; 0 here.
  virtual uint16_t CharWidth(std::string_view text, int position) const;

 private:
  std::string name_;
};

// Builds a font kind whose dictionary is registered with (and owned by) the manager.
using TPdfFontFactory = std::unique_ptr<TPdfFont> (*)(TPdfObjectMgr& manager,
                                                      const std::string& name);

// Font names (compared exactly) to font kinds. The instance holds the twelve standard fonts
// from its first use on; it is changed only while no document is being built.
class TPdfFontRegistry {
 public:
  static TPdfFontRegistry& Instance();

  void Register(const std::string& name, TPdfFontFactory factory);
  void Unregister(const std::string& name);
  // The kind registered under exactly that name, or null.
  TPdfFontFactory Find(const std::string& name) const;

 private:
  TPdfFontRegistry();
  std::map<std::string, TPdfFontFactory, std::less<>> kinds_;
};
