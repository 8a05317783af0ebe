#include "localisation/LanguageFolder.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

QStringList FileBaseNames(const QDir& dir) {
  // System entries are included so that nothing a user put there is missed; listing by
  // name first keeps the order of names that collate equal fixed.
  const QFileInfoList entries = dir.entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  QStringList names;
  for (const QFileInfo& entry : entries) {
    if (!entry.isDir()) names.append(entry.completeBaseName());
  }
  return names;
}

}  // namespace

QStringList ListLanguages(const QString& folder) {
  QString path = folder;
  if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  if (!QFileInfo(path).isDir()) return {};

  QStringList names = FileBaseNames(QDir(path));
  QCollator collator;  // the user's locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
    return collator.compare(a, b) < 0;
  });
  return names;
}
