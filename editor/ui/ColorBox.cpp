/*
 * Offers colours in a drop-down whose entry 0 holds a colour outside the named list. ShowColour
 * sets the remembered colour and the displayed entry together; OnActivated passes a user's choice
 * through it before emitting ColourChosen.
 */
#include "editor/ui/ColorBox.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

struct NamedColour {
  const char* name;
  QRgb rgb;
};

constexpr int kCustomIndex = 0;

constexpr NamedColour kColours[] = {
    {"Black", 0x000000}, {"Maroon", 0x800000},      {"Green", 0x008000},
    {"Olive", 0x808000}, {"Navy", 0x000080},        {"Purple", 0x800080},
    {"Teal", 0x008080},  {"Gray", 0x808080},        {"Silver", 0xC0C0C0},
    {"Red", 0xFF0000},   {"Lime", 0x00FF00},        {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},  {"Fuchsia", 0xFF00FF},     {"Aqua", 0x00FFFF},
    {"White", 0xFFFFFF}, {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xA6CAF0},
    {"Cream", 0xFFFBF0}, {"Medium Gray", 0xA0A0A4},
};

QIcon Swatch(const QColor& colour) {
  QPixmap pixmap(14, 14);
  pixmap.fill(colour);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, 13, 13);
  return QIcon(pixmap);
}

}  // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
  addItem(Swatch(Qt::white), tr("Custom..."));
  // kColours[i] lands at index i + 1, with its colour as the item data that findData searches.
  for (const NamedColour& c : kColours) addItem(Swatch(QColor(c.rgb)), c.name, QColor(c.rgb));
  ShowColour(Qt::white);
  connect(this, &QComboBox::activated, this, &ColorBox::OnActivated);
}

void ColorBox::ShowColour(const QColor& colour) {
  QSignalBlocker blocker(this);
  selected_ = colour;
  const int named = findData(colour);
  // Red (0xFF0000) is found at index 10; an unlisted colour gives -1, or 0 when the custom entry
  // already holds it.
  if (named > kCustomIndex) {
    setCurrentIndex(named);
    return;
  }
  SetCustomSwatch(colour);
  setCurrentIndex(kCustomIndex);
}

void ColorBox::SetCustomSwatch(const QColor& colour) {
  setItemIcon(kCustomIndex, Swatch(colour));
  setItemData(kCustomIndex, colour);
}

void ColorBox::OnActivated(int index) {
  if (index == kCustomIndex) {
    const std::optional<QColor> picked =
        AskCustomColour ? AskCustomColour(selected_) : std::nullopt;
    if (!picked) {
      // The click has already moved the box to the custom entry, so a cancel restores the former
      // one.
      ShowColour(selected_);
      return;
    }
    ShowColour(*picked);
  } else {
    ShowColour(itemData(index).value<QColor>());
  }
  // Has to follow ShowColour, which blocks this object's signals while it runs.
  emit ColourChosen(selected_);
}
