// Drops on the main window: picture files anywhere are imported as File -> load imports
// them; picture files or a pool entry dropped on a page are placed on that page.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "editor/Project.h"
#include "editor/ui/Drops.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/PageWidgets.h"

namespace {

bool Wanted(const QMimeData* data) {
  return !drops::LocalFiles(data).isEmpty() || drops::PoolEntry(data).has_value();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (Wanted(event->mimeData())) event->acceptProposedAction();
}

// A pool entry can only land on a page; files land anywhere.
void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  const bool onPage = PageAt(event->position().toPoint()) >= 0;
  if (!drops::LocalFiles(event->mimeData()).isEmpty() ||
      (onPage && drops::PoolEntry(event->mimeData()))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  const int page = PageAt(event->position().toPoint());
  const QStringList files = drops::LocalFiles(event->mimeData());
  const std::optional<int> entry = drops::PoolEntry(event->mimeData());
  if (!files.isEmpty()) {
    event->acceptProposedAction();
    if (page >= 0 && commands_.ImportFilesOnPage) {
      RunCommand([this, files, page] { commands_.ImportFilesOnPage(files, page); });
    } else if (page < 0 && commands_.ImportDroppedFiles) {
      RunCommand([this, files] { commands_.ImportDroppedFiles(files); });
    } else {
      RunProvided({});
    }
  } else if (entry && page >= 0) {
    event->acceptProposedAction();
    // As the place button: an entry whose scan delivered nothing places nothing.
    RunCommand([this, entry, page] {
      if (!project_.Pool(*entry).Picture.Empty()) project_.PlacePoolImage(*entry, page);
    });
  }
}

int MainWindow::PageAt(QPoint at) const {
  for (const QWidget* hit = childAt(at); hit != nullptr; hit = hit->parentWidget()) {
    for (size_t page = 0; page < pageViews_.size(); ++page) {
      if (pageViews_[page].Surface == hit) {
        const int index = static_cast<int>(page);
        return project_.Page(index).Alive ? index : -1;
      }
    }
  }
  return -1;
}
