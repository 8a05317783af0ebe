#pragma once
// Keyboard mnemonics (Alt+letter) for menus whose captions come from language files that
// carry none: each caption of a group (the menu bar's titles, one menu's items) gets a letter
// no other caption of the group has, so every shipped language is reachable by keyboard
// without a change to its file.
#include <QString>
#include <QStringList>

class QMenu;
class QMenuBar;

namespace mnemonics {

// The caption without its mnemonic marker ("&&", a literal ampersand, stays as it is).
QString Plain(const QString& caption);
// The mnemonic letter of a caption, lower case; a null character when it has none.
QChar Letter(const QString& caption);

// Marks one letter in each caption (markers already there are dropped first): the first
// unused initial of a word, else the first unused letter or digit; a caption whose letters
// are all taken gets none. Letters compare case-insensitively.
QStringList Assign(const QStringList& captions);

// Assigns mnemonics to the titles of the bar's menus, or to the items of a menu
// (separators skipped).
void Refresh(QMenuBar* bar);
void Refresh(QMenu* menu);

}  // namespace mnemonics
