/*
 * Parses the option texts afresh on each call; only the resolution is range-checked here, so
 * height, width and margin may come back zero or negative.
 */
#include "editor/Options.h"

#include <string>

#include "base/Exception.h"
#include "editor/IntegerText.h"

const QStringList& TOptions::LayoutNames() {
  static const QStringList names{"Fullscreen", "None", "Outlines", "Thumbnails"};
  return names;
}

int TOptions::HeightValue() const {
  return StrToInt(PageHeight);
}
int TOptions::WidthValue() const {
  return StrToInt(PageWidth);
}
int TOptions::MarginValue() const {
  return StrToInt(Margin);
}

int TOptions::ResolutionValue() const {
  const int value = StrToInt(PageResolution);
  if (value < 1 || value > kMaxResolution) {
    throw Exception("The page resolution must be 1 to " + std::to_string(kMaxResolution) +
                    " dpi, not " + std::to_string(value) + ".");
  }
  return value;
}

void TOptions::ResetDefaults() {
  // The assignment below resets every field to its initialiser, so the title must be carried
  // across it.
  const QString title = Title;
  *this = TOptions();
  Title = title;
}
