#pragma once
// The real dialogs behind the editor's dialog interface: Qt's file, message and colour
// dialogs, Qt's font chooser with a text colour beside it, and the program's own input prompt
// window.
#include <QString>
#include <map>

#include "editor/Dialogs.h"

class InputPromptWindow;
class TPreferences;
class QWidget;

class QtDialogs : public TDialogs {
 public:
  // parent: the window the dialogs are centred on (the main window); not owned, may be null.
  explicit QtDialogs(QWidget* parent);

  void SetParent(QWidget* parent) { parent_ = parent; }
  // The input prompt is created late in the start-up; until then InputPrompt answers false.
  void SetInputPromptWindow(InputPromptWindow* prompt) { prompt_ = prompt; }
  // Where the file dialogs' folders are kept across runs (not owned; null: not kept). A dialog
  // first used in this run starts in the folder it showed last time.
  void SetPreferences(TPreferences* preferences) { preferences_ = preferences; }

  QStringList OpenFiles(TFileDialog dialog, const std::vector<TFileFilter>& filters) override;
  bool SaveFile(TFileDialog dialog, const std::vector<TFileFilter>& filters,
                QString& fileName) override;
  void SetFileName(TFileDialog dialog, const QString& fileName) override;
  void ShowMessage(const QString& text) override;
  void ShowWarning(const QString& text) override;
  void ShowError(const QString& text) override;
  bool Confirm(const QString& text) override;
  TRestoreAnswer AskRestore(const QString& text) override;
  bool InputPrompt(const QString& title, const QString& prompt, const QString& okCaption,
                   const QString& cancelCaption, QString& value) override;
  // The dialog (object name "FontDialog1") starts from the font and its colour and returns
  // both.
  bool ChooseFont(TFont& font) override;
  bool ChooseColour(QColor& colour) override;

 private:
  QWidget* parent_;
  InputPromptWindow* prompt_ = nullptr;
  TPreferences* preferences_ = nullptr;
  // The last name chosen in each dialog; the next use starts in its folder.
  std::map<TFileDialog, QString> lastNames_;

  // The folder a dialog starts in: that of its last name, else the one kept from a past run.
  QString StartFolder(TFileDialog dialog) const;
  void Remember(TFileDialog dialog, const QString& fileName);
};

// "Description (*.a *.b)" entries of a Qt file dialog for the given filters.
QStringList QtFilterList(const std::vector<TFileFilter>& filters);

// Conversions between the label font and the font dialog's QFont.
QFont FontForDialog(const TFont& font);
TFont FontFromDialog(const QFont& chosen, const QColor& colour);
