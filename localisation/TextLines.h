#pragma once
// Splitting the editor's text files into lines.
#include <QString>
#include <QStringList>

// The lines of a text. A NUL character ends the text. Lines end at CR, LF or U+2028; CR
// directly followed by LF counts as one line end, and so does any line end directly
// followed by U+2028 (however many follow). A final line needs no line end, and a line end
// at the very end adds no empty line, so "" gives no line and "\r\n" one empty line.
// Lines are returned as they stand: nothing is trimmed or unescaped.
QStringList SplitTextLines(const QString& text);
