/*
 * Runs a modal list of sources and turns the selected row into an index. Every way to finish, the
 * test hook included, goes through the dialog's accept or reject, and the result is read after
 * exec() returns. Rows are added in the order of `sources` and not sorted, so row and index are
 * the same number.
 */
#include "acquisition/sane/SelectSourceDialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "acquisition/sane/IdentityText.h"
#include "acquisition/sane/TestHooks.h"

namespace {

// The arg() call with three texts fills all places in one pass, so a product name that contains
// "%2" is not filled in again.
QString Describe(const TSaneSourceEntry& source) {
  const TW_IDENTITY& identity = source.Identity;
  return QStringLiteral("%1 (%2, %3)")
      .arg(QString::fromStdString(IdentityText(identity.ProductName)),
           QString::fromStdString(IdentityText(identity.Manufacturer)),
           QString::fromStdString(source.DeviceName));
}

// Presses the buttons as the test hook says, once the dialog runs.
void AnswerFromHook(QDialog& dialog, QListWidget& list,
                    const std::vector<TSaneSourceEntry>& sources) {
  const std::optional<std::string> answer = SelectDialogAnswer();
  if (!answer) return;
  // The timer fires inside exec(), while the referenced dialog, list and sources still exist; the
  // name is copied because `answer` is gone by then.
  QTimer::singleShot(0, &dialog, [&dialog, &list, &sources, name = *answer] {
    for (size_t i = 0; i < sources.size(); ++i) {
      if (name != kCancelAnswer && IdentityText(sources[i].Identity.ProductName) == name) {
        list.setCurrentRow(static_cast<int>(i));
        dialog.findChild<QPushButton*>(QStringLiteral("SelectButton"))->click();
        return;
      }
    }
    dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
}

}  // namespace

std::optional<size_t> RunSelectSourceDialog(const std::vector<TSaneSourceEntry>& sources,
                                            size_t defaultIndex) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("SelectSourceDialog"));
  dialog.setWindowTitle(QStringLiteral("Select Source"));
  auto* list = new QListWidget;
  list->setObjectName(QStringLiteral("SourceList"));
  for (const TSaneSourceEntry& source : sources) list->addItem(Describe(source));
  // Selected before currentRowChanged is connected below, so this call does not touch the Select
  // button.
  list->setCurrentRow(static_cast<int>(defaultIndex));
  auto* select = new QPushButton(QStringLiteral("Select"));
  select->setObjectName(QStringLiteral("SelectButton"));
  select->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(select);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Sources:")));
  layout->addWidget(list);
  layout->addLayout(buttons);
  QObject::connect(select, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  QObject::connect(list, &QListWidget::currentRowChanged, select,
                   [select](int row) { select->setEnabled(row >= 0); });
  // Must come before exec(), which blocks until the dialog is finished.
  AnswerFromHook(dialog, *list, sources);
  // Accepting with no current row, as with an empty list, counts as cancelled.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return static_cast<size_t>(list->currentRow());
}
