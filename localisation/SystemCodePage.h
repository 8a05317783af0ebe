#pragma once
// The system's 8-bit code page for the editor's own text files ("lang.ini", language files
// without a byte-order mark, "settings.ini"). On Linux that is the locale's codeset, UTF-8;
// on Windows the ANSI code page. Every such conversion goes through these functions.
#include <QByteArray>
#include <QString>

// Bytes in the system code page to text; bytes the code page cannot map become U+FFFD.
// A byte-order mark at the start is kept as a character, not skipped.
QString DecodeSystemText(const QByteArray& bytes);

// Text to bytes in the system code page; characters it cannot hold become its substitute.
QByteArray EncodeSystemText(const QString& text);

// The text as it arrives after a trip through the system code page: what window titles,
// pool button captions, prompt texts and the line-70 message show.
QString ThroughSystemCodePage(const QString& text);
