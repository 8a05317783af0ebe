#pragma once
// Every modal question of the editor goes through this interface: the program shows real
// dialogs (editor/ui/), tests script the answers (tests/support/ScriptedDialogs.h). Calls are
// made on the user-interface thread and return once the user has answered.
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

#include "editor/Font.h"

// One entry of a file dialog's filter list; Patterns as "*.gif;*.jpg".
struct TFileFilter {
  QString Description;
  QString Patterns;
  friend bool operator==(const TFileFilter&, const TFileFilter&) = default;
};

// The file dialogs of the main window; each keeps its own folder and last name.
enum class TFileDialog { OpenPicture, SavePdf, SavePicture };

// The answers to the question whether to restore a session left by an earlier run.
enum class TRestoreAnswer { Restore, Discard, Later };

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // Lets the user choose one or more existing files; an empty list when cancelled.
  virtual QStringList OpenFiles(TFileDialog dialog, const std::vector<TFileFilter>& filters) = 0;
  // Lets the user choose a file name to write; false when cancelled (fileName untouched).
  virtual bool SaveFile(TFileDialog dialog, const std::vector<TFileFilter>& filters,
                        QString& fileName) = 0;
  // The dialog that asked last keeps this name (the export extends it with ".pdf").
  virtual void SetFileName(TFileDialog dialog, const QString& fileName) = 0;

  // A message box with an OK button.
  virtual void ShowMessage(const QString& text) = 0;
  // A warning box with an OK button: something the user asked for did not happen.
  virtual void ShowWarning(const QString& text) = 0;
  // The application's error display for an error that ended a command.
  virtual void ShowError(const QString& text) = 0;
  // A confirmation box with Yes and No; true for Yes.
  virtual bool Confirm(const QString& text) = 0;
  // Restore / Discard / Later for a session left by an earlier run.
  virtual TRestoreAnswer AskRestore(const QString& text) = 0;
  // The input prompt: true when confirmed; value holds the field's text in every case.
  virtual bool InputPrompt(const QString& title, const QString& prompt, const QString& okCaption,
                           const QString& cancelCaption, QString& value) = 0;
  // The font dialog, starting from `font`; false when cancelled (font untouched).
  virtual bool ChooseFont(TFont& font) = 0;
  // The colour dialog, starting from `colour`; false when cancelled (colour untouched).
  virtual bool ChooseColour(QColor& colour) = 0;
};
