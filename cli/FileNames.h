#pragma once
// File names as the command line gives them: bytes, not always UTF-8 (a name from an old
// Latin-1 file system, "caf\xE9.jpg"). Qt decodes names as UTF-8 and cannot spell such a
// name again, so the tool keeps every byte that is not UTF-8 in its text as a lone surrogate
// U+DC80 ... U+DCFF (the escape Python's file-system names use) and opens the file by the
// original bytes.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

// The text of a command-line argument: its UTF-8, each byte that is not part of a valid
// UTF-8 sequence as U+DC00 + byte.
QString FileNameFromBytes(const QByteArray& bytes);
// The bytes back: FileNameBytes(FileNameFromBytes(b)) == b for every b.
QByteArray FileNameBytes(const QString& name);
// The name for messages: the escaped bytes shown as "\xE9", everything else as it is.
std::string DisplayName(const QString& name);
// True when Qt's own file functions open `name` as given (it holds no escaped byte).
bool QtSpellsName(const QString& name);

// Names Qt can open for files whose names it cannot spell: a symbolic link per file, named
// after its number and the file's extension (the extension chooses the picture reader), in a
// private temporary folder that goes with the object.
class TOpenableNames {
 public:
  // `name` itself when Qt spells it, else a link to its bytes. Throws Exception when the
  // link cannot be made.
  QString For(const QString& name);

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  int links_ = 0;
};
