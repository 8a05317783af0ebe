// Paperloom: start-up and shut-down of the desktop program.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "editor/Dialogs.h"
#include "editor/SessionStore.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/ProgramWindows.h"

namespace {

// PAPERLOOM_CLOSE_AFTER_MS closes the main window that many milliseconds after start-up, as
// if the user had closed it: the smoke test runs a whole start and shut-down with it.
void CloseLaterWhenAsked(MainWindow* main) {
  bool ok = false;
  const int delay = qEnvironmentVariableIntValue("PAPERLOOM_CLOSE_AFTER_MS", &ok);
  if (ok && delay >= 0 && main != nullptr) QTimer::singleShot(delay, main, &QWidget::close);
}

// PAPERLOOM_RESTORE_ANSWER (Restore, Discard or Later) answers the start-up question about
// sessions left by earlier runs without showing it, for the tests that kill the program.
std::optional<TRestoreAnswer> ScriptedRestoreAnswer() {
  const QString text = qEnvironmentVariable("PAPERLOOM_RESTORE_ANSWER");
  if (text == QLatin1String("Restore")) return TRestoreAnswer::Restore;
  if (text == QLatin1String("Discard")) return TRestoreAnswer::Discard;
  if (text == QLatin1String("Later")) return TRestoreAnswer::Later;
  return std::nullopt;
}

// PAPERLOOM_IMAGE_NAME_SEED (a decimal number) seeds the image names of every export, as the
// batch tool's variable of that name does, so that the tests that kill and restore the
// program can compare its exports byte for byte. Anything else leaves the names random.
std::optional<uint32_t> ImageNameSeed() {
  const QString text = qEnvironmentVariable("PAPERLOOM_IMAGE_NAME_SEED");
  bool ok = false;
  const uint value = text.toUInt(&ok, 10);
  if (!ok || text.isEmpty() || !text[0].isDigit()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Paperloom");
  // The main window decides when the program ends, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);

  ProgramWindows program;  // creates the pool lock
  program.SetImageNameSeed(ImageNameSeed());
  program.KeepSessionsIn(TSessionStore::DefaultRoot());
  program.CreateWindows();
  if (program.Main() == nullptr) return 1;
  program.ShowMainWindow();
  // Asked before anything else needs an answer, so before the files of the command line.
  program.OfferKeptSessions(ScriptedRestoreAnswer());
  // Files given on the command line ("Open with" of a file manager) are imported once the
  // window is up, as File -> load imports them.
  const QStringList files = QCoreApplication::arguments().mid(1);
  QTimer::singleShot(0, program.Main(), [&program, files] { program.ImportFiles(files); });
  CloseLaterWhenAsked(program.Main());
  return QApplication::exec();
}
