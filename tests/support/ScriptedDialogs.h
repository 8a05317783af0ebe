#pragma once
// A TDialogs that answers from scripts instead of asking a person: tests queue the answers
// beforehand and read afterwards what was asked. A question without a queued answer is
// answered as a cancelled dialog (No for a confirmation).
#include <deque>
#include <optional>
#include <vector>

#include "editor/Dialogs.h"

class TScriptedDialogs : public TDialogs {
 public:
  enum class TKind {
    OpenFiles,
    SaveFile,
    Message,
    Warning,
    Error,
    Confirm,
    InputPrompt,
    Font,
    Colour,
    Restore
  };
  struct TCall {
    TKind Kind;
    QString Text;  // message, question or prompt; empty for file, font and colour dialogs
    std::vector<TFileFilter> Filters;
  };

  std::deque<QStringList> OpenAnswers;
  std::deque<std::optional<QString>> SaveAnswers;
  std::deque<bool> ConfirmAnswers;
  std::deque<TRestoreAnswer> RestoreAnswers;  // Later when none is queued
  std::deque<std::optional<QString>> PromptAnswers;
  std::deque<std::optional<TFont>> FontAnswers;
  std::deque<std::optional<QColor>> ColourAnswers;

  std::vector<TCall> Calls;  // every question, in the order asked
  QString LastFileName;      // what SetFileName was last given

  // The texts of the calls of one kind, in order.
  QStringList Texts(TKind kind) const;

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
  bool ChooseFont(TFont& font) override;
  bool ChooseColour(QColor& colour) override;
};
