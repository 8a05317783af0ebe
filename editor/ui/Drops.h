#pragma once
// What drag and drop carries between the program's windows and from outside: local picture
// files (as a file manager drags them) and pool entries dragged from the images window.
#include <QStringList>
#include <optional>

class QMimeData;

namespace drops {

// The local files among the dropped addresses, in the order they were dropped.
QStringList LocalFiles(const QMimeData* data);

// A pool entry's drag data, and the entry a drag carries.
QMimeData* PoolEntryData(int entry);
std::optional<int> PoolEntry(const QMimeData* data);

}  // namespace drops
