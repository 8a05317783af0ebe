#pragma once
// The images window: one 100-pixel row per pool entry, stacked from the top, each with its
// thumbnail and the save, delete, place and rotate buttons. The mouse wheel scrolls by one
// page per notch. Picture files dropped on it are imported; a thumbnail dragged onto a page
// of the main window is placed there.
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class Project;
class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;
class QScrollArea;
class QVBoxLayout;
class TDialogs;
class ThumbnailView;
class UiTexts;

class ImagesWindow : public QWidget {
  Q_OBJECT

 public:
  // project, dialogs and texts must outlive the window.
  ImagesWindow(Project& project, TDialogs& dialogs, const UiTexts& texts,
               QWidget* parent = nullptr);

  // Imports files dropped on the window as File -> load does; unset, drops are refused.
  std::function<void(const QStringList& files)> ImportDroppedFiles;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void AddRow(int entry);
  void UpdateRow(int entry);
  void RunCommand(const std::function<void()>& command);
  // Starts dragging the entry when the mouse moved far enough with the button down.
  bool DragThumbnail(int entry, QMouseEvent* event);

  Project& project_;
  TDialogs& dialogs_;
  const UiTexts& texts_;
  QScrollArea* ScrollBox1;
  QVBoxLayout* rows_;
  std::vector<QWidget*> rowWidgets_;
  std::vector<ThumbnailView*> thumbnails_;
  QPoint pressedAt_;
};
