#include "localisation/LanguageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <filesystem>
#include <system_error>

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

void CheckSmallRegularFile(const QString& path) {
  // QFileInfo::isFile holds devices for files; the system's own file type is asked.
  std::error_code error;
  const std::filesystem::path name(QFile::encodeName(path).toStdString());
  const auto status = std::filesystem::status(name, error);
  if (!std::filesystem::exists(status)) return;  // opening it tells
  // A fifo would block the start-up and a device could give bytes without end.
  if (!std::filesystem::is_regular_file(status)) {
    throw EFileOpenError(path, "It is not a regular file.");
  }
  if (QFileInfo(path).size() > kMaxTextFileBytes) {
    throw EFileOpenError(path, "It is larger than 1 MiB, more than such a file can be.");
  }
}

void CheckWritableRegularFile(const QString& path) {
  std::error_code error;
  const auto status = std::filesystem::status(QFile::encodeName(path).toStdString(), error);
  // A folder is left to the save, which fails on it with the system's reason.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    throw EFileCreateError(path, "It is not a regular file.");
  }
}

QByteArray ReadFileBytes(const QString& path) {
  CheckSmallRegularFile(path);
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
