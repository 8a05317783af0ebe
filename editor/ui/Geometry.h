#pragma once
// Small helpers to build windows whose controls sit at fixed places, as the editor's
// windows are laid out.
#include <QCheckBox>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace geometry {

// Creates a child of the given type, names it and places it at the given rectangle.
template <typename T>
T* Place(QWidget* parent, const char* name, QRect bounds) {
  auto* control = new T(parent);
  control->setObjectName(name);
  control->setGeometry(bounds);
  return control;
}

// A caption label at (x, y), sized to its text.
inline QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A check box at (x, y), sized to its box and text so that only they take clicks.
inline QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->move(x, y);
  box->adjustSize();
  return box;
}

}  // namespace geometry
