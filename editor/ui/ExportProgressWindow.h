#pragma once
// The window an export shows while it recognises text: which page is done, and a Cancel
// button. It is modal to the whole program while shown, so that nothing else is asked of
// the project or the report component until the export is over; the export runs the event
// loop through KeepResponsive, so the windows keep painting.
#include <QDialog>
#include <QString>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

class ExportProgressWindow : public QDialog {
  Q_OBJECT

 public:
  // cancelCaption: the button's text in the active language.
  ExportProgressWindow(QWidget* parent, const QString& cancelCaption);

  // Shows the window at its first call, then lets pending events run (painting, the button).
  void KeepResponsive();
  // Pages printed of the pages to print.
  void ShowPagesDone(int printed, int total);
  // True once the user pressed Cancel, pressed Escape or closed the window. Safe to call from
  // any thread.
  bool CancelRequested() const { return cancelRequested_.load(); }

  // Escape and the close box ask for the cancel; the window stays until the export ends.
  void reject() override;

  QLabel* Label1;
  QProgressBar* ProgressBar1;
  QPushButton* CancelButton;

 private:
  void RequestCancel();

  std::atomic<bool> cancelRequested_{false};
};
