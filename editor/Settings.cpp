/*
 * Loads and saves options and three window values as a text file in which a value is known by its
 * line's position alone. Loading checks the file, splits its text into lines and hands each with
 * its index to ApplyLine, which picks the field; saving lists the fields in that same order. The
 * switch in ApplyLine, the list in SaveSettings and kLineCount must therefore change together.
 */
#include "editor/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "base/Exception.h"
#include "editor/IntegerText.h"
#include "editor/ProgramFolder.h"

namespace {

// Bounds the loading loop too: lines from index 14 on are ignored.
constexpr int kLineCount = 14;

// Lines end with CR LF, LF or a lone CR; a final line break adds no empty line.
QStringList SplitLines(const QString& text) {
  // The text "a", CR LF, CR LF, "b" gives "a", an empty line and "b". Empty lines between others
  // must be kept, since dropping one would shift the index of every later value.
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.append(line);
      line.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line.append(c);
    }
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

// ApplyLine compares with "True" exactly, so "true" or "1" would read back as off.
QString BoolText(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Reads the integer lines, keeping the current value when the text does not qualify.
void ReadLayoutIndex(const QString& line, int& layoutIndex) {
  // Parsed into a local so that a number out of range never reaches the option; -1 is accepted
  // besides the indexes of LayoutNames.
  int value = 0;
  if (TryStrToInt(line, value) && value >= -1 && value < TOptions::LayoutNames().size()) {
    layoutIndex = value;
  }
}

void ReadZoom(const QString& line, int& zoom) {
  int value = 0;
  if (TryStrToInt(line, value) && value > 0) zoom = value;
}

void ApplyLine(int index, const QString& line, TOptions& options, TSessionValues& session) {
  switch (index) {
    case 1:
      ReadLayoutIndex(line, options.LayoutIndex);
      break;
    case 2:
      options.Compression = line;
      break;
    case 3:
      options.Sharpness = line;
      break;
    case 5:
      options.ShowScanInterface = line == "True";
      break;
    case 6:
      options.Stretch = line == "True";
      break;
    case 7:
      options.PageHeight = line;
      break;
    case 8:
      options.PageWidth = line;
      break;
    case 9:
      options.Margin = line;
      break;
    case 10:
      options.Grayscale = line == "True";
      break;
    case 11:
      session.ProMode = line == "True";
      break;
    case 12:
      session.SourceName = line;
      break;
    case 13:
      ReadZoom(line, session.ZoomPercent);
      break;
    default:
      break;  // lines 0 and 4 are empty and not read
  }
}

// A fifo would block the start-up and a device could give bytes without end; a settings file
// of 14 short lines is never near 1 MiB.
void CheckSettingsFile(const QString& fileName) {
  constexpr qint64 kMaxBytes = qint64{1} << 20;
  // QFileInfo::isFile holds devices for files; the system's own file type is asked.
  std::error_code error;
  const auto status =
      std::filesystem::status(QFile::encodeName(fileName).toStdString(), error);
  // The type is tested before the size. A failed status query yields a type that is not regular,
  // so it ends in the first reason; a file of exactly 1048576 bytes still passes.
  const char* reason = !std::filesystem::is_regular_file(status) ? "It is not a regular file."
                       : QFileInfo(fileName).size() > kMaxBytes
                           ? "It is larger than 1 MiB, more than a settings file can be."
                           : nullptr;
  if (reason != nullptr) {
    throw Exception("Cannot open file \"" + fileName.toStdString() + "\". " + reason);
  }
}

}  // namespace

QString SettingsFileName() {
  return ProgramFolder() + "settings.ini";
}

bool LoadSettings(const QString& fileName, TOptions& options, TSessionValues& session) {
  QFile file(fileName);
  if (!file.exists()) return false;
  // Must come before open, which could itself block on a fifo, and before any option is changed.
  CheckSettingsFile(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Exception("Cannot open file \"" + fileName.toStdString() + "\". " +
                    file.errorString().toStdString());
  }
  const QStringList lines = SplitLines(QString::fromLocal8Bit(file.readAll()));
  // A file of three lines sets only the values at indexes 1 and 2; the later ones stay as the
  // caller passed them.
  for (int i = 0; i < kLineCount && i < lines.size(); ++i) {
    ApplyLine(i, lines[i], options, session);
  }
  return true;
}

void SaveSettings(const QString& fileName, const TOptions& options, const TSessionValues& session) {
  const QStringList lines{QString(),
                          QString::number(options.LayoutIndex),
                          options.Compression,
                          options.Sharpness,
                          QString(),
                          BoolText(options.ShowScanInterface),
                          BoolText(options.Stretch),
                          options.PageHeight,
                          options.PageWidth,
                          options.Margin,
                          BoolText(options.Grayscale),
                          BoolText(session.ProMode),
                          session.SourceName,
                          QString::number(session.ZoomPercent)};
  QByteArray bytes;
  for (const QString& line : lines) bytes += line.toLocal8Bit() + "\r\n";

  // Saving replaces the file (through a symlink too): never a device or a fifo.
  std::error_code error;
  const auto status = std::filesystem::status(QFile::encodeName(fileName).toStdString(), error);
  // A missing file passes and is created below. A directory passes as well, so that open fails on
  // it and supplies the error text.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    throw Exception("Cannot create file \"" + fileName.toStdString() + "\". It is not a regular file.");
  }
  QSaveFile file(fileName);
  // Evaluated in order: after a failed open or a short write, commit is not reached and QSaveFile
  // discards its temporary file, leaving the old settings in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw Exception("Cannot create file \"" + fileName.toStdString() + "\". " +
                    file.errorString().toStdString());
  }
}
