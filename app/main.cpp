// Paperloom: start-up and shut-down of the desktop program.
#include <QApplication>
#include <QStringList>
#include <QTimer>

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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Paperloom");
  // The main window decides when the program ends, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);

  ProgramWindows program;  // creates the pool lock
  program.CreateWindows();
  if (program.Main() == nullptr) return 1;
  program.ShowMainWindow();
  // Files given on the command line ("Open with" of a file manager) are imported once the
  // window is up, as File -> load imports them.
  const QStringList files = QCoreApplication::arguments().mid(1);
  QTimer::singleShot(0, program.Main(), [&program, files] { program.ImportFiles(files); });
  CloseLaterWhenAsked(program.Main());
  return QApplication::exec();
}
