/*
 * Looks texts up by line number in the language and falls back to a built-in English table for
 * numbers past the end of its lines. The language is asked anew on each call, so a change in it
 * shows at the next lookup.
 */
#include "editor/ui/UiTexts.h"

#include <map>

namespace {

const std::map<int, QString>& EnglishLines() {
  // Built once, on the first call; the numbers have gaps.
  static const std::map<int, QString> lines{
      {0, "Delete"},
      {1, "Rotate"},
      {2, "Save"},
      {3, "Place"},
      {6, "How many pages do you want to scan?"},
      {7, "Scan series"},
      {8, "Zoom"},
      {12, "Zoom in percent:"},
      {18, "Scan a series of pages"},
      {21, "Change the zoom"},
      {22, "Load image files"},
      {23, "Save as PDF"},
      {42, "Put every image on a page of its own"},
      {68, "OK"},
      {69, "Cancel"},
      {70, "Please select a page first."},
  };
  return lines;
}

}  // namespace

// A number that is not in the table gives an empty string.
QString UiTexts::EnglishLine(int n) {
  const auto found = EnglishLines().find(n);
  return found == EnglishLines().end() ? QString() : found->second;
}

QString UiTexts::Line(int n) const {
  if (n < language_.LanguageLines().size()) return language_.CodePageLanguageLine(n);
  return EnglishLine(n);
}

QString UiTexts::Caption(int n) const {
  if (n < language_.LanguageLines().size()) return language_.LanguageLine(n);
  return EnglishLine(n);
}

TPoolButtonCaptions UiTexts::PoolButtonCaptions() const {
  TPoolButtonCaptions captions = language_.PoolButtonCaptions();
  // The pointers refer to the local captions, so filling a blank one changes the value returned.
  // Each button is checked on its own: a language lacking only the delete caption gets "Delete"
  // there and keeps the rest.
  const std::pair<QString*, int> fallbacks[] = {{&captions.SaveButton, 2},
                                                {&captions.DeleteButton, 0},
                                                {&captions.PlaceButton, 3},
                                                {&captions.RotateButton, 1}};
  for (const auto& [caption, line] : fallbacks) {
    if (caption->isEmpty()) *caption = EnglishLine(line);
  }
  return captions;
}
