#pragma once
// The edge of every command handler: an error that leaves the command is shown by the
// application's error display and ends the command; the windows stay usable.
#include <QString>
#include <exception>
#include <functional>

#include "editor/Dialogs.h"

inline void RunAtCommandEdge(TDialogs& dialogs, const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    dialogs.ShowError(QString::fromStdString(error.what()));
  }
}
