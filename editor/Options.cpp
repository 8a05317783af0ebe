#include "editor/Options.h"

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

void TOptions::ResetDefaults() {
  const QString title = Title;
  *this = TOptions();
  Title = title;
}
