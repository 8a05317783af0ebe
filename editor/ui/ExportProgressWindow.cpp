/*
 * Shows a busy bar that turns into a page count, and records a cancel request in an atomic flag
 * that is set once and not cleared again, so an instance serves a single run. The button, Escape
 * and the close box all end in RequestCancel.
 */
#include "editor/ui/ExportProgressWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ExportProgressWindow::ExportProgressWindow(QWidget* parent, const QString& cancelCaption)
    : QDialog(parent) {
  setObjectName("ExportProgressWindow");
  setWindowTitle(tr("Save to pdf"));
  setWindowModality(Qt::ApplicationModal);
  Label1 = new QLabel(tr("Recognising the text of the pages..."), this);
  Label1->setObjectName("Label1");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 0);  // busy until the first page is done
  ProgressBar1->setMinimumWidth(320);
  CancelButton = new QPushButton(cancelCaption, this);
  CancelButton->setObjectName("CancelButton");
  connect(CancelButton, &QPushButton::clicked, this, &ExportProgressWindow::RequestCancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  column->addWidget(ProgressBar1);
  column->addLayout(buttons);
}

void ExportProgressWindow::KeepResponsive() {
  if (!isVisible()) show();
  QApplication::processEvents(QEventLoop::AllEvents);
}

void ExportProgressWindow::ShowPagesDone(int printed, int total) {
  // A page finished after the request must not overwrite the "Cancelling..." text.
  if (CancelRequested()) return;
  ProgressBar1->setRange(0, total);
  ProgressBar1->setValue(printed);
  Label1->setText(tr("Recognising the text of the pages: %1 of %2 done").arg(printed).arg(total));
}

void ExportProgressWindow::reject() {
  // QDialog::reject isn't called, since it would hide the dialog while the export is still
  // running.
  RequestCancel();
}

void ExportProgressWindow::RequestCancel() {
  // exchange returns the previous value, so only the first request changes the button and the
  // label.
  if (cancelRequested_.exchange(true)) return;
  CancelButton->setEnabled(false);
  Label1->setText(tr("Cancelling..."));
}
