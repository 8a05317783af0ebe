/*
 * Fills a window with the option values the worker reports and, on Scan, sends the picked ones
 * back before it calls onScan_. The constructor builds and fills the widgets once; later calls
 * only show the window or switch it between ready and scanning. Cancel goes through the same
 * reject() as Escape, so one place hides the window and reports the close.
 */
#include "acquisition/sane/ScanDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "acquisition/sane/SaneWorkerClient.h"
#include "acquisition/sane/TestHooks.h"

namespace {

// Escape and the window's close button reject a dialog; here that is the user's Cancel.
class TScanWindow : public QDialog {
 public:
  explicit TScanWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
  // Hides the window instead of calling QDialog::reject(), so the dialog object stays and can be
  // shown again.
  void reject() override {
    hide();
    onClose_();
  }

 private:
  std::function<void()> onClose_;
};

QComboBox* AddChoiceBox(QFormLayout* form, const char* objectName, const QString& label) {
  auto* box = new QComboBox;
  box->setObjectName(QString::fromLatin1(objectName));
  form->addRow(label, box);
  return box;
}

// A current value that is not among the choices leaves the first item selected. With choices Gray
// and Color and current Color, the second item is selected and the box enabled; a single choice
// leaves it disabled.
void FillBox(QComboBox* box, const std::vector<std::string>& choices, const std::string& current) {
  for (const std::string& choice : choices) box->addItem(QString::fromStdString(choice));
  box->setCurrentText(QString::fromStdString(current));
  box->setEnabled(choices.size() > 1);
}

}  // namespace

TScanDialog::TScanDialog(const std::string& sourceName, TSaneWorkerClient& worker,
                         std::function<void()> onScan, std::function<void()> onClose)
    : worker_(worker), onScan_(std::move(onScan)), onClose_(std::move(onClose)) {
  dialog_ = std::make_unique<TScanWindow>(onClose_);
  dialog_->setObjectName(QStringLiteral("ScanDialog"));
  dialog_->setWindowTitle(QStringLiteral("Scan - %1").arg(QString::fromStdString(sourceName)));
  auto* form = new QFormLayout;
  mode_ = AddChoiceBox(form, "ModeBox", QStringLiteral("Scan mode:"));
  resolution_ = AddChoiceBox(form, "ResolutionBox", QStringLiteral("Resolution (dpi):"));
  source_ = AddChoiceBox(form, "SourceBox", QStringLiteral("Scan source:"));
  status_ = new QLabel(QStringLiteral("Ready"));
  status_->setObjectName(QStringLiteral("StatusLabel"));
  scan_ = new QPushButton(QStringLiteral("Scan"));
  scan_->setObjectName(QStringLiteral("ScanButton"));
  scan_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(scan_);
  buttons->addWidget(cancel);
  // The dialog's layout gives the widgets to the dialog, so the raw member pointers only borrow
  // them.
  auto* layout = new QVBoxLayout(dialog_.get());
  layout->addLayout(form);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  QObject::connect(scan_, &QPushButton::clicked, dialog_.get(), [this] {
    ApplyChoices();
    onScan_();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog_.get(), [this] { dialog_->reject(); });
  FillChoices();
}

// Defined here because destroying the unique_ptr needs the complete QDialog, which the header only
// declares.
TScanDialog::~TScanDialog() = default;

void TScanDialog::FillChoices() {
  // A lost worker answers nothing; the empty state then leaves all three boxes empty and disabled.
  const TSaneOptionState options = worker_.Options().value_or(TSaneOptionState{});
  FillBox(mode_, options.Modes, options.Mode);
  FillBox(source_, options.Sources, options.Source);
  std::vector<std::string> resolutions;
  for (int32_t value : options.Resolutions) resolutions.push_back(std::to_string(value));
  // Rounded to match the whole-number item texts: 299.7 + 0.5 is cut to 300.
  FillBox(resolution_, resolutions,
          options.Resolution ? std::to_string(static_cast<int>(*options.Resolution + 0.5))
                             : std::string());
}

// The worker sets the mode first: a device may offer other sources or resolutions in
// another mode.
void TScanDialog::ApplyChoices() {
  TSaneOptionChoice choice;
  // An empty box leaves its field at the default, so no empty text or number is read from it.
  if (mode_->count() > 0) choice.Mode = mode_->currentText().toStdString();
  if (source_->count() > 0) choice.Source = source_->currentText().toStdString();
  if (resolution_->count() > 0) choice.Resolution = resolution_->currentText().toInt();
  worker_.SetOptions(choice);
}

void TScanDialog::Show(bool modal) {
  // Set before show(), since Qt does not apply a new modality to a window already visible.
  dialog_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  dialog_->show();
  if (const std::optional<std::string> answer = ScanDialogAnswer()) {
    QPushButton* button = *answer == kCancelAnswer
                              ? dialog_->findChild<QPushButton*>(QStringLiteral("CancelButton"))
                              : scan_;
    // The click waits for the event loop, so Show returns before onScan_ or onClose_ runs.
    QTimer::singleShot(0, button, &QPushButton::click);
  }
}

void TScanDialog::SetScanning(bool scanning, int pagesTransferred) {
  // shownPages_ starts at -1, so a first call with no pages still gets through.
  if (scanning == scanning_ && pagesTransferred == shownPages_) return;
  scanning_ = scanning;
  shownPages_ = pagesTransferred;
  scan_->setEnabled(!scanning);
  // Keeps FillBox's rule: a box with one choice stays disabled after the scan too.
  for (QComboBox* box : {mode_, resolution_, source_})
    box->setEnabled(!scanning && box->count() > 1);
  status_->setText(scanning ? QStringLiteral("Scanning... %1 page(s) done").arg(pagesTransferred)
                            : QStringLiteral("Ready"));
}
