#pragma once
// The source's own scan dialog, shown while it is enabled with ShowUI: scan mode,
// resolution and scan source of the device (each offered when the device has it), a line of
// status, and the buttons Scan and Cancel. Scan writes the chosen values to the device and
// calls onScan; Cancel, Escape or closing the window call onClose. The widgets carry object
// names (ModeBox, ResolutionBox, SourceBox, StatusLabel, ScanButton, CancelButton).
//
// Needs a QApplication. The device's options are read when the dialog is made and written
// only on Scan, which the source allows only while no batch runs (the button is disabled
// meanwhile); both go through the source's worker.
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class TSaneWorkerClient;

class TScanDialog {
 public:
  // The worker must outlive the dialog.
  TScanDialog(const std::string& sourceName, TSaneWorkerClient& worker,
              std::function<void()> onScan, std::function<void()> onClose);
  ~TScanDialog();
  TScanDialog(const TScanDialog&) = delete;
  TScanDialog& operator=(const TScanDialog&) = delete;

  // Shows the dialog without waiting; modal keeps input from the program's other windows.
  void Show(bool modal);
  // Scanning: Scan is disabled and the status tells how many pages went to the program.
  void SetScanning(bool scanning, int pagesTransferred);

 private:
  void FillChoices();
  void ApplyChoices();

  TSaneWorkerClient& worker_;
  std::function<void()> onScan_;
  std::function<void()> onClose_;
  std::unique_ptr<QDialog> dialog_;
  QComboBox* mode_ = nullptr;
  QComboBox* resolution_ = nullptr;
  QComboBox* source_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* scan_ = nullptr;
  bool scanning_ = false;
  int shownPages_ = -1;
};
