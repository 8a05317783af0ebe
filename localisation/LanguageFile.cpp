#include "localisation/LanguageFile.h"

#include <QFile>
#include <QStringDecoder>

#include "localisation/Errors.h"
#include "localisation/SystemCodePage.h"
#include "localisation/TextLines.h"

namespace {

struct ByteOrderMark {
  QByteArrayView bytes;
  QStringConverter::Encoding encoding;
  bool twoByteUnits;
};

constexpr ByteOrderMark kMarks[] = {
    {"\xFF\xFE", QStringConverter::Utf16LE, true},
    {"\xFE\xFF", QStringConverter::Utf16BE, true},
    {"\xEF\xBB\xBF", QStringConverter::Utf8, false},
};

QString Decode(QByteArrayView bytes, QStringConverter::Encoding encoding) {
  // The mark is already removed; a further one belongs to the text. The bytes are the whole
  // file, so a sequence cut off at its end becomes a replacement character, not nothing.
  QStringDecoder decoder(
      encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return decoder.decode(bytes);
}

}  // namespace

QString DecodeLanguageText(const QByteArray& bytes) {
  for (const ByteOrderMark& mark : kMarks) {
    if (!bytes.startsWith(mark.bytes)) continue;
    QByteArrayView body = QByteArrayView(bytes).sliced(mark.bytes.size());
    if (mark.twoByteUnits && body.size() % 2 != 0) body.chop(1);
    return Decode(body, mark.encoding);
  }
  return DecodeSystemText(bytes);
}

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EFileOpenError(path, file.errorString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw EFileOpenError(path, file.errorString());
  return bytes;
}

QStringList ReadLanguageFile(const QString& path) {
  QStringList lines = SplitTextLines(DecodeLanguageText(ReadFileBytes(path)));
  if (lines.size() > kLanguageLineCount) lines.resize(kLanguageLineCount);
  return lines;
}
