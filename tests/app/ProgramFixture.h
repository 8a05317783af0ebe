#pragma once
// Starts the whole program in a fresh program folder, with scripted file dialogs and
// messages but the real input prompt, so tests drive the real windows.
#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/ProgramWindows.h"
#include "tests/support/ScriptedDialogs.h"

class InputPromptWindow;

namespace apptest {

// Scripted answers for files, messages, fonts and colours; the input prompt is the real one.
class PromptingDialogs : public TScriptedDialogs {
 public:
  InputPromptWindow* Prompt = nullptr;
  bool InputPrompt(const QString& title, const QString& prompt, const QString& okCaption,
                   const QString& cancelCaption, QString& value) override;
};

class Program {
 public:
  // Uses folder as the program folder (created when missing) and starts the program in it:
  // windows created in start-up order and, when show is true, the main window shown. With a
  // sessions folder, the work is kept in a session there, as the real program keeps it.
  explicit Program(const std::filesystem::path& folder, bool show = true,
                   const std::filesystem::path& sessions = {});
  // Shows the main window and waits until it is on screen.
  void Show();
  ~Program();

  ProgramWindows& Windows() { return *windows_; }
  PromptingDialogs Dialogs;

 private:
  std::unique_ptr<ProgramWindows> windows_;
};

// The child of `window` with that object name; fails the test when there is none.
template <typename T>
T* Child(QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no control named %s in %s", name, qPrintable(window->objectName()));
  return found;
}

// Replaces the text of a field as a user would: select all, type the new text.
void TypeInto(QLineEdit* field, const QString& text);

// Runs `answer` once the next modal window is open (the prompt's own message loop runs it).
void WhenModalOpens(std::function<void()> answer);

// Drags with the left button: press at `from` inside `control`, move to `to` (positions
// relative to the control as it was when pressed), release where the mouse then is.
void Drag(QWidget* control, QPoint from, QPoint to);

// Lets every pending layout request run, nested layouts included.
void SettleLayouts();

// What `control` draws once the pictures its paint asked for are decoded (views decode on
// worker threads and show them when they arrive).
QImage DrawnWhenDecoded(QWidget* control);

// Runs the event loop until no import runs or waits any more (imports add their files from
// the event loop); fails the test after a generous time.
void WaitForImports(ProgramWindows& windows);

// Writes a picture of that size with four coloured quarters (red, green, blue, yellow from
// the top left, clockwise); the format follows the extension.
void WritePicture(const std::filesystem::path& path, int width, int height);

// Writes each picture (name, size) into `folder` as WritePicture does, imports them through
// the toolbar's load button and waits for the import to end.
void ImportThroughLoadButton(Program& program, const std::filesystem::path& folder,
                             const std::vector<std::pair<std::string, QSize>>& pictures);

}  // namespace apptest
