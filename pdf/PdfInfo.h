#pragma once
// The document information dictionary. Every setter Puts its key anew, so the keys are
// written in the order in which they were last set.
#include <string_view>

#include "pdf/PdfDate.h"
#include "pdf/PdfWrapper.h"

class TPdfInfo : public TPdfDictionaryWrapper {
 public:
  // Texts are UTF-8; they are stored as PDF text strings (PdfTextStringOfUtf8).
  void SetAuthor(std::string_view text);
  void SetCreator(std::string_view text);
  void SetTitle(std::string_view text);
  void SetSubject(std::string_view text);
  void SetKeywords(std::string_view text);
  // Both store PdfDateOf(date): the current local time, whatever date is passed.
  void SetCreationDate(TDateTime date);
  void SetModDate(TDateTime date);

 private:
  void PutText(std::string_view key, std::string text);
};
