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
  // An installed program never writes beside itself, even where it could (root, a prefix in
  // the user's home).
  if (InstalledDataFolder().isEmpty() && QFileInfo(executableFolder).isWritable()) {
    return executableFolder;
  }
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace

QString InstalledDataFolder() {
  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                    QStringLiteral(PAPERLOOM_PKGDATADIR_FROM_BIN));
  if (!folder.exists()) return {};
  return WithSeparator(folder.canonicalPath());
}

void SetProgramFolder(const QString& folder) {
  Folder() = WithSeparator(QDir::fromNativeSeparators(folder));
  // A folder that cannot be made shows up as the write error of the first file put there.
  QDir().mkpath(Folder());
}

QString ProgramFolder() {
  if (Folder().isEmpty()) SetProgramFolder(DefaultFolder());
  return Folder();
}
