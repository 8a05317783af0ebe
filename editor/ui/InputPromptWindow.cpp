/*
 * Asks for one line of text in a modal dialog that can be used again: the constructor builds the
 * controls once, then InputPrompt fills them, runs the dialog and reads the answer back.
 * PromptCancelled carries the outcome from the button's handler to the return value.
 */
#include "editor/ui/InputPromptWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editor/ui/WindowLook.h"

InputPromptWindow::InputPromptWindow(QWidget* centreOn) : centreOn_(centreOn) {
  setObjectName("InputPromptWindow");
  setFont(windowlook::WindowFont());
  resize(275, 143);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->move(16, 16);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(24, 32, 225, 21);

  Button1 = new QPushButton(this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(40, 64, 75, 25);
  Button1->setDefault(true);

  Button2 = new QPushButton(this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(144, 64, 75, 25);

  connect(Button1, &QPushButton::clicked, this, [this] {
    PromptCancelled = false;
    accept();
  });
  // QDialog maps Escape and the close box to reject(), which leaves PromptCancelled set.
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void InputPromptWindow::FitToControls() {
  // right() and bottom() lie one pixel inside the true edge, hence the + 1. The result is 249 + 5
  // = 254 by 89 + 5 = 94.
  setFixedSize(Edit1->geometry().right() + 1 + 5, Button2->geometry().bottom() + 1 + 5);
}

bool InputPromptWindow::InputPrompt(const QString& title, const QString& prompt,
                                    const QString& okCaption, const QString& cancelCaption,
                                    QString& value) {
  // Reset at each call, or an earlier OK would make a later cancel look accepted.
  PromptCancelled = true;
  FitToControls();
  Label1->setText(prompt);
  Label1->adjustSize();
  setWindowTitle(title);
  Button1->setText(okCaption);
  Button2->setText(cancelCaption);
  Edit1->setText(value);
  Edit1->selectAll();
  Edit1->setFocus();
  if (centreOn_ != nullptr) move(centreOn_->frameGeometry().center() - rect().center());
  exec();
  // Written back even after a cancel, so callers must go by the return value.
  value = Edit1->text();
  return !PromptCancelled;
}
