#pragma once
// Reading language files: one text per line, line i being the text with number i.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Lines 0 to 71 carry texts; a complete language file has at least this many lines.
inline constexpr int kLanguageLineCount = 72;

// Decodes a language file's bytes by their byte-order mark: FF FE UTF-16 little-endian,
// FE FF UTF-16 big-endian (an odd last byte is ignored), EF BB BF UTF-8, anything else the
// system code page. The mark itself is dropped; a second mark after it is text.
QString DecodeLanguageText(const QByteArray& bytes);

// Settings, language and lang.ini files are small text files; anything larger is no such file.
constexpr qint64 kMaxTextFileBytes = qint64{1} << 20;

// Throws EFileOpenError when `path` exists but is not a regular file (a fifo, a device, a
// folder) or is larger than kMaxTextFileBytes.
void CheckSmallRegularFile(const QString& path);

// Throws EFileCreateError when `path` exists but is neither a regular file nor a folder:
// replacing it by a saved file would replace a device or a fifo (through a symlink too).
void CheckWritableRegularFile(const QString& path);

// The whole content of a file. Throws EFileOpenError when it cannot be opened or read, and as
// CheckSmallRegularFile does.
QByteArray ReadFileBytes(const QString& path);

// The lines of a language file (decoded, split as SplitTextLines does), at most the first
// kLanguageLineCount of them. Throws EFileOpenError when the file cannot be read.
QStringList ReadLanguageFile(const QString& path);
