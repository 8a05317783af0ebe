#pragma once
// The JSON forms of the values records hold, shared by the command descriptions and the
// session snapshot: a rectangle as [x, y, width, height], a font as an object of its fields.
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include "editor/Font.h"

QJsonArray RectJson(const QRect& r);
QRect RectFromJson(const QJsonValue& value);
QJsonObject FontJson(const TFont& font);
TFont FontFromJson(const QJsonObject& object);
