#pragma once
// The languages on offer: the files of the language folder.
#include <QString>
#include <QStringList>

// The names of all files in folder (hidden ones included, subfolders neither listed nor
// entered), each without its extension (the part from its last "."), sorted
// case-insensitively by the user's locale. Any file counts, whatever its extension, and
// equal names are kept: English.txt and English.bak give "English" twice. A missing folder
// gives an empty list. One trailing "/" of folder is ignored.
QStringList ListLanguages(const QString& folder);
