#pragma once
// The images window: one 100-pixel row per pool entry, stacked from the top, each with its
// thumbnail and the save, delete, place and rotate buttons. The mouse wheel scrolls by one
// page per notch.
#include <QWidget>
#include <vector>

class Project;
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddRow(int entry);
  void UpdateRow(int entry);
  void RunCommand(const std::function<void()>& command);

  Project& project_;
  TDialogs& dialogs_;
  const UiTexts& texts_;
  QScrollArea* ScrollBox1;
  QVBoxLayout* rows_;
  std::vector<QWidget*> rowWidgets_;
  std::vector<ThumbnailView*> thumbnails_;
};
