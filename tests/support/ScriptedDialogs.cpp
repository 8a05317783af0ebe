/*
 * Stands in for the user in tests: each dialog request is recorded in Calls, and the replies come
 * from queues filled beforehand. Each kind of question has its own queue, used from the front, so
 * answers must be queued in the order the questions come. With an empty queue the dialog acts as
 * if it had been dismissed, and nothing waits for input.
 */
#include "tests/support/ScriptedDialogs.h"

namespace {

// Takes the next answer into `value`; false for a cancelled or missing one.
template <typename T>
bool Next(std::deque<std::optional<T>>& answers, T& value) {
  if (answers.empty()) return false;
  const bool answered = answers.front().has_value();
  // An entry without a value is a scripted cancel: it is used up, but the caller's value stays
  // untouched. With a cancel and then "a" queued, the first call returns false and the second
  // gives "a".
  if (answered) value = *answers.front();
  answers.pop_front();
  return answered;
}

}  // namespace

QStringList TScriptedDialogs::Texts(TKind kind) const {
  QStringList texts;
  for (const TCall& call : Calls) {
    if (call.Kind == kind) texts.append(call.Text);
  }
  return texts;
}

QStringList TScriptedDialogs::OpenFiles(TFileDialog, const std::vector<TFileFilter>& filters) {
  Calls.push_back({TKind::OpenFiles, {}, filters});
  // This queue holds plain lists, so a cancel is scripted as an empty list.
  if (OpenAnswers.empty()) return {};
  QStringList answer = OpenAnswers.front();
  OpenAnswers.pop_front();
  return answer;
}

bool TScriptedDialogs::SaveFile(TFileDialog, const std::vector<TFileFilter>& filters,
                                QString& fileName) {
  Calls.push_back({TKind::SaveFile, {}, filters});
  if (!Next(SaveAnswers, fileName)) return false;
  // A cancelled save keeps the previous name.
  LastFileName = fileName;
  return true;
}

void TScriptedDialogs::SetFileName(TFileDialog, const QString& fileName) {
  LastFileName = fileName;
}

void TScriptedDialogs::ShowMessage(const QString& text) {
  Calls.push_back({TKind::Message, text, {}});
}

void TScriptedDialogs::ShowWarning(const QString& text) {
  Calls.push_back({TKind::Warning, text, {}});
}

void TScriptedDialogs::ShowError(const QString& text) {
  Calls.push_back({TKind::Error, text, {}});
}

bool TScriptedDialogs::Confirm(const QString& text) {
  Calls.push_back({TKind::Confirm, text, {}});
  if (ConfirmAnswers.empty()) return false;
  const bool answer = ConfirmAnswers.front();
  ConfirmAnswers.pop_front();
  return answer;
}

TRestoreAnswer TScriptedDialogs::AskRestore(const QString& text) {
  Calls.push_back({TKind::Restore, text, {}});
  // Without an answer the decision is put off, neither accepting nor refusing the restore.
  if (RestoreAnswers.empty()) return TRestoreAnswer::Later;
  const TRestoreAnswer answer = RestoreAnswers.front();
  RestoreAnswers.pop_front();
  return answer;
}

bool TScriptedDialogs::InputPrompt(const QString&, const QString& prompt, const QString&,
                                   const QString&, QString& value) {
  Calls.push_back({TKind::InputPrompt, prompt, {}});
  return Next(PromptAnswers, value);
}

bool TScriptedDialogs::ChooseFont(TFont& font) {
  Calls.push_back({TKind::Font, {}, {}});
  return Next(FontAnswers, font);
}

bool TScriptedDialogs::ChooseColour(QColor& colour) {
  Calls.push_back({TKind::Colour, {}, {}});
  return Next(ColourAnswers, colour);
}
