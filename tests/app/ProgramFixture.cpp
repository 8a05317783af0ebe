/*
 * Starts the program's windows inside a test and supplies the helpers that act on them like a
 * user. Program prepares the folder, hands its scripted dialogs to the windows, creates them and
 * then links the real input prompt back into those dialogs. Answers are queued before the action
 * that needs them, because a modal window blocks the call that opens it. The waiting helpers run
 * the event loop, since imports, decoded pictures and layouts finish there.
 */
#include "tests/app/ProgramFixture.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include "editor/ProgramFolder.h"
#include "editor/ui/InputPromptWindow.h"
#include "editor/ui/MainWindow.h"

namespace apptest {

// The call is recorded before the prompt opens, so it is on the list while the prompt is still
// waiting. With no prompt linked the result is false and value stays untouched.
bool PromptingDialogs::InputPrompt(const QString& title, const QString& prompt,
                                   const QString& okCaption, const QString& cancelCaption,
                                   QString& value) {
  Calls.push_back({TKind::InputPrompt, prompt, {}});
  return Prompt != nullptr && Prompt->InputPrompt(title, prompt, okCaption, cancelCaption, value);
}

Program::Program(const std::filesystem::path& folder, bool show,
                 const std::filesystem::path& sessions) {
  // The program finds its language files beside it, as an installed copy does.
  const std::filesystem::path languages = folder / "Languages";
  // Copied just once: a second Program started in the same folder finds the language files already
  // there, and copy_file would fail on existing ones.
  if (!std::filesystem::exists(languages)) {
    std::filesystem::create_directories(languages);
    for (const auto& file : std::filesystem::directory_iterator(PAPERLOOM_LANGUAGES_DIR)) {
      std::filesystem::copy_file(file.path(), languages / file.path().filename());
    }
  }
  SetProgramFolder(QString::fromStdString(folder.string()));
  windows_ = std::make_unique<ProgramWindows>(&Dialogs);
  if (!sessions.empty()) windows_->KeepSessionsIn(QString::fromStdString(sessions.string()));
  windows_->CreateWindows();
  Dialogs.Prompt = windows_->Prompt();
  if (show) Show();
}

void Program::Show() {
  windows_->ShowMainWindow();
  if (!QTest::qWaitForWindowExposed(windows_->Main())) qFatal("the main window was not shown");
}

// Members are destroyed in reverse order, so the windows go before the Dialogs object they were
// given a pointer to.
Program::~Program() = default;

void TypeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  // The first key replaces the selection, so the field is never empty in between. An empty text
  // sends no keys and leaves the old content.
  field->selectAll();
  QTest::keyClicks(field, text);
}

void WhenModalOpens(std::function<void()> answer) {
  QTimer::singleShot(0, qApp, [answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) qFatal("no modal window is open");
    answer();
  });
}

void Drag(QWidget* control, QPoint from, QPoint to) {
  QTest::mousePress(control, Qt::LeftButton, {}, from);
  // Worked out before the move, while the control is still in its old place. If a drag from (10,
  // 10) to (15, 7) carries the control along, the release lands at (10, 10) inside it again.
  const QPoint window = control->mapTo(control->window(), to);
  QTest::mouseMove(control, to);
  // The control may have moved under the mouse: release at the same place in the window.
  QTest::mouseRelease(control, Qt::LeftButton, {}, control->mapFrom(control->window(), window));
}

QImage DrawnWhenDecoded(QWidget* control) {
  // This first grab makes the control paint and so request its picture. The workers then finish,
  // the event loop delivers their results, and the second grab shows them.
  control->grab();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  return control->grab().toImage();
}

void WaitForImports(ProgramWindows& windows) {
  QElapsedTimer waited;
  waited.start();
  while (windows.RunningImport() != nullptr) {
    if (waited.elapsed() > 60000) qFatal("an import is still running after a minute");
    // Runs the event loop for a moment; a plain sleep would stop the import from ever getting on.
    QTest::qWait(2);
  }
  SettleLayouts();
}

void ImportThroughLoadButton(Program& program, const std::filesystem::path& folder,
                             const std::vector<std::pair<std::string, QSize>>& pictures) {
  QStringList chosen;
  for (const auto& [name, size] : pictures) {
    WritePicture(folder / name, size.width(), size.height());
    chosen << QString::fromStdString((folder / name).string());
  }
  program.Dialogs.OpenAnswers.push_back(chosen);
  QTest::mouseClick(Child<QToolButton>(program.Windows().Main(), "ToolButton1"), Qt::LeftButton);
  WaitForImports(program.Windows());
}

void SettleLayouts() {
  // A layout that grows posts a request to its parent's layout in turn; three rounds reach
  // from a row through its list and the scroll area.
  for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

void WritePicture(const std::filesystem::path& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  const int halfW = width / 2;
  const int halfH = height / 2;
  painter.fillRect(0, 0, halfW, halfH, Qt::red);
  // The right and lower parts take the remainder, so odd sizes are covered fully: a width of 5
  // splits into 2 and 3.
  painter.fillRect(halfW, 0, width - halfW, halfH, Qt::green);
  painter.fillRect(halfW, halfH, width - halfW, height - halfH, Qt::blue);
  painter.fillRect(0, halfH, halfW, height - halfH, Qt::yellow);
  painter.end();
  if (!image.save(QString::fromStdString(path.string()))) qFatal("cannot write %s", path.c_str());
}

}  // namespace apptest
