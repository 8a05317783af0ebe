/*
 * Reads local file paths out of drag data, and carries an entry number through a drag as decimal
 * text under a private format name.
 */
#include "editor/ui/Drops.h"

#include <QMimeData>
#include <QUrl>

namespace drops {

namespace {
constexpr char kPoolEntryType[] = "application/x-paperloom-pool-entry";
}  // namespace

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

QMimeData* PoolEntryData(int entry) {
  auto* data = new QMimeData;
  data->setData(kPoolEntryType, QByteArray::number(entry));
  return data;
}

std::optional<int> PoolEntry(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kPoolEntryType)) return std::nullopt;
  bool ok = false;
  const int entry = data->data(kPoolEntryType).toInt(&ok);
  // Text that isn't a whole number within int's range, an empty payload included, counts as no
  // entry; "12" yields 12.
  if (!ok) return std::nullopt;
  return entry;
}

}  // namespace drops
