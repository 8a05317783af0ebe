#pragma once
// Look shared by all windows of the editor.
#include <QFont>

namespace windowlook {

// Tahoma at 8 points; where Tahoma is missing the sans-serif fallback of the system serves.
inline QFont WindowFont() {
  QFont font("Tahoma", 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace windowlook
