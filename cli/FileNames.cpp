/*
 * Carries file names that are not valid UTF-8 through QString and back without losing a byte.
 * FileNameFromBytes keeps each undecodable byte as a lone low surrogate, and FileNameBytes turns
 * it into the byte again. Where plain UTF-8 would not give the same bytes, DisplayName shows them
 * as hex escapes and TOpenableNames::For supplies a temporary link with a name Qt can spell.
 */
#include "cli/FileNames.h"

#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>

#include "base/Exception.h"

namespace {

// Byte 0xE9 becomes U+DCE9. Bytes below 0x80 are ASCII and are not escaped, so escapes lie between
// U+DC80 and U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the UTF-8 sequence that `lead` starts; 0 when no valid sequence starts so.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsEscapedByte(QChar c) {
  return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF;
}

}  // namespace

QString FileNameFromBytes(const QByteArray& bytes) {
  const QString plain = QString::fromUtf8(bytes);
  if (plain.toUtf8() == bytes) return plain;
  QString name;
  for (qsizetype at = 0; at < bytes.size();) {
    const int length = SequenceLength(static_cast<unsigned char>(bytes[at]));
    const QByteArray sequence = length > 0 ? bytes.mid(at, length) : QByteArray();
    // Overlong forms, encoded surrogates and cut sequences do not come back the same.
    const QString decoded = QString::fromUtf8(sequence);
    if (length > 0 && sequence.size() == length && decoded.toUtf8() == sequence) {
      name += decoded;
      at += length;
    } else {
      // Only one byte is escaped before decoding resumes: C3 41 gives U+DCC3 and then "A", so a
      // broken lead byte does not swallow the letter after it.
      name += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
      ++at;
    }
  }
  return name;
}

QByteArray FileNameBytes(const QString& name) {
  QByteArray bytes;
  qsizetype plainFrom = 0;
  // Converts the stretch since the last escape in one piece, which keeps surrogate pairs whole.
  const auto flushPlain = [&](qsizetype end) {
    bytes += QStringView(name).mid(plainFrom, end - plainFrom).toUtf8();
  };
  for (qsizetype i = 0; i < name.size(); ++i) {
    // A low surrogate after a high one is half of a real character.
    const bool paired = i > 0 && name[i - 1].isHighSurrogate();
    if (!IsEscapedByte(name[i]) || paired) continue;
    flushPlain(i);
    bytes += static_cast<char>(name[i].unicode() - kEscapeBase);
    plainFrom = i + 1;
  }
  flushPlain(name.size());
  return bytes;
}

std::string DisplayName(const QString& name) {
  if (QtSpellsName(name)) return name.toStdString();
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const bool paired = i > 0 && name[i - 1].isHighSurrogate();
    if (IsEscapedByte(name[i]) && !paired) {
      const auto byte = static_cast<unsigned>(name[i].unicode() - kEscapeBase);
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    } else if (name[i].isHighSurrogate() && i + 1 < name.size()) {
      shown += name.mid(i, 2).toStdString();
      ++i;
    } else {
      shown += QString(name[i]).toStdString();
    }
  }
  return shown;
}

bool QtSpellsName(const QString& name) {
  return FileNameBytes(name) == name.toUtf8();
}

QString TOpenableNames::For(const QString& name) {
  if (QtSpellsName(name)) return name;
  if (!folder_) {
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/paperloom-cli-names-XXXXXX");
    if (!folder_->isValid()) {
      throw Exception("cannot make a temporary folder for the file names: " +
                      folder_->errorString().toStdString());
    }
  }
  // The link points at the absolute bytes, so that it does not depend on the folder it is in.
  QByteArray target = FileNameBytes(name);
  if (!target.startsWith('/')) {
    target = QFile::encodeName(QDir::currentPath()) + "/" + target;
  }
  // The link keeps the extension only when the dot is in the last part of the path and Qt can
  // spell it: "a.b/c" gets none.
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString extension = dot >= 0 && !name.mid(dot).contains(u'/') && QtSpellsName(name.mid(dot))
                                ? name.mid(dot)
                                : QString();
  // The counter keeps links apart when files from different folders share a name.
  const QString link = folder_->path() + "/" + QString::number(++links_) + extension;
  if (::symlink(target.constData(), QFile::encodeName(link).constData()) != 0) {
    throw Exception("'" + DisplayName(name) +
                    "': cannot reach it by a temporary link: " + std::strerror(errno));
  }
  return link;
}
