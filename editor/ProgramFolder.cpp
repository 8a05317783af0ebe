#include "editor/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString& Folder() {
  static QString folder;
  return folder;
}

QString WithSeparator(QString folder) {
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

QString DefaultFolder() {
  const QString executableFolder = QCoreApplication::applicationDirPath();
  if (QFileInfo(executableFolder).isWritable()) return executableFolder;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace

void SetProgramFolder(const QString& folder) {
  Folder() = WithSeparator(QDir::fromNativeSeparators(folder));
  // A folder that cannot be made shows up as the write error of the first file put there.
  QDir().mkpath(Folder());
}

QString ProgramFolder() {
  if (Folder().isEmpty()) SetProgramFolder(DefaultFolder());
  return Folder();
}
