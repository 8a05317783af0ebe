#pragma once
// The input prompt: one reusable modal question with a single text value, used for the
// zoom and the number of scans. Created hidden at start-up and shown only by InputPrompt.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class InputPromptWindow : public QDialog {
  Q_OBJECT

 public:
  // The prompt is centred on centreOn (not owned, may be null) each time it is shown.
  explicit InputPromptWindow(QWidget* centreOn = nullptr);

  // Shows the question modally. Returns true when it was confirmed with OK (or Enter);
  // value receives the field's text in every case, callers use it only on true.
  bool InputPrompt(const QString& title, const QString& prompt, const QString& okCaption,
                   const QString& cancelCaption, QString& value);

  // True unless the last prompt was confirmed; Escape, Cancel and the close box leave it set.
  bool PromptCancelled = true;

 private:
  void FitToControls();

  QWidget* centreOn_;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;
};
