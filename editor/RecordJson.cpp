/*
 * Converts rectangles and fonts to JSON and back. Each reader relies on the element order or keys
 * of its writer, so the two must change together.
 */
#include "editor/RecordJson.h"

QJsonArray RectJson(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

QRect RectFromJson(const QJsonValue& value) {
  // A value that is not an array reads as an empty one, and missing elements as 0.
  const QJsonArray a = value.toArray();
  return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

QJsonObject FontJson(const TFont& font) {
  // HexArgb keeps the colour's alpha, which the default name format would drop.
  return {{"Name", font.Name},
          {"Height", font.Height},
          {"Color", font.Color.name(QColor::HexArgb)},
          {"Bold", font.Bold},
          {"Italic", font.Italic},
          {"Underline", font.Underline},
          {"StrikeOut", font.StrikeOut}};
}

TFont FontFromJson(const QJsonObject& object) {
  TFont font;
  font.Name = object["Name"].toString();
  font.Height = object["Height"].toInt();
  font.Color = QColor::fromString(object["Color"].toString());
  font.Bold = object["Bold"].toBool();
  font.Italic = object["Italic"].toBool();
  font.Underline = object["Underline"].toBool();
  font.StrikeOut = object["StrikeOut"].toBool();
  return font;
}
