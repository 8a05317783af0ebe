#pragma once
// A drop-down list of named colours: the sixteen standard colours, four extended ones and a
// custom entry that asks for any colour. Selecting an entry reports its colour.
#include <QColor>
#include <QComboBox>
#include <functional>
#include <optional>

class ColorBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ColorBox(QWidget* parent);

  // Asked when the custom entry is chosen; returns the colour picked, or none when cancelled.
  std::function<std::optional<QColor>(QColor current)> AskCustomColour;

  QColor Selected() const { return selected_; }
  // Shows the colour, selecting its named entry or, for any other colour, the custom entry.
  void ShowColour(const QColor& colour);

 signals:
  // A colour was chosen by the user (not emitted by ShowColour).
  void ColourChosen(const QColor& colour);

 private:
  void OnActivated(int index);
  void SetCustomSwatch(const QColor& colour);

  QColor selected_ = Qt::white;
  bool showing_ = false;
};
