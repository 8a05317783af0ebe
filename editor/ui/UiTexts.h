#pragma once
// The texts the windows take from the active language by line number. Until a language has
// been applied (or when its file lacks a line) the English text of that line serves, so
// prompts, hints and pool buttons never come up blank.
#include <QString>

#include "localisation/Language.h"

class UiTexts {
 public:
  // language must outlive this object.
  explicit UiTexts(const TLanguage& language) : language_(language) {}

  // Line n as shown in window titles, prompts and messages (through the system code page).
  QString Line(int n) const;
  // Line n as menu items, labels and hints show it.
  QString Caption(int n) const;
  // The captions for the buttons of the next pool entry.
  TPoolButtonCaptions PoolButtonCaptions() const;

  static QString EnglishLine(int n);

 private:
  const TLanguage& language_;
};
