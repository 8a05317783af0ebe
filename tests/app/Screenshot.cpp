// Makes the README's pictures: starts the program in a temporary folder, chooses A4 at
// 300 dpi in the options, imports two generated pictures, adds a label and saves a grab of
// the main window (and, when a second name is given, of the options window).
// Usage: paperloom_screenshot MAIN.png [OPTIONS.png]   (run under xvfb-run or any display)
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "editor/ProgramFolder.h"
#include "editor/Project.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/ProgramWindows.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace {

// A page of typed text as a scanner would deliver it.
QImage TextPage() {
  QImage page(850, 1100, QImage::Format_RGB32);
  page.fill(QColor(250, 249, 244));
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(80, 90, 420, 38, QColor(40, 52, 70));
  p.setPen(QColor(120, 120, 120));
  for (int line = 0; line < 30; ++line) {
    const int y = 190 + line * 28;
    const int length = line % 6 == 5 ? 380 : 690;
    p.fillRect(80, y, length, 9, QColor(150, 150, 150));
  }
  return page;
}

QImage Photo() {
  QImage photo(900, 600, QImage::Format_RGB32);
  QPainter p(&photo);
  QLinearGradient sky(0, 0, 0, 600);
  sky.setColorAt(0, QColor(90, 150, 220));
  sky.setColorAt(0.6, QColor(230, 200, 160));
  sky.setColorAt(1, QColor(60, 110, 70));
  p.fillRect(photo.rect(), sky);
  p.setBrush(QColor(250, 220, 90));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(650, 170), 70, 70);
  return photo;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Paperloom");
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s MAIN.png [OPTIONS.png]\n", argv[0]);
    return 2;
  }
  testsupport::TempDir folder;
  std::filesystem::copy(PAPERLOOM_LANGUAGES_DIR, folder / "Languages");
  SetProgramFolder(QString::fromStdString(folder.Path().string()));
  const QString text = QString::fromStdString((folder / "page.bmp").string());
  const QString photo = QString::fromStdString((folder / "photo.jpg").string());
  if (!TextPage().save(text) || !Photo().save(photo)) return 1;

  TScriptedDialogs dialogs;
  dialogs.OpenAnswers.push_back({text, photo});
  ProgramWindows program(&dialogs);
  program.CreateWindows();
  program.ShowMainWindow();
  if (!QTest::qWaitForWindowExposed(program.Main())) return 1;
  // A4 at 300 dpi, chosen as a user does, shown at 12 percent.
  OptionsWindow* options = program.Options();
  options->show();
  if (!QTest::qWaitForWindowExposed(options)) return 1;
  auto* presets = options->findChild<QComboBox*>("PaperPreset");
  presets->setFocus();
  QTest::keyClick(presets, Qt::Key_Home);
  QTest::keyClick(presets, Qt::Key_Down);
  QTest::keyClick(presets, Qt::Key_Down);
  Project& project = program.TheProject();
  project.ChangeZoom(12);
  program.Main()->ProgramCommands().ImportImageFiles();
  while (program.RunningImport() != nullptr) QTest::qWait(5);
  project.AddTextLabel(1, "Holiday 2026", "120", "80", TFont{"DejaVu Sans", -220, Qt::white});
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  // Scrolled to where the text page ends and the photo begins.
  if (auto* pages = program.Main()->findChild<QScrollArea*>("ScrollBox1")) {
    pages->verticalScrollBar()->setValue(300);
  }
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  if (argc == 3 && !options->grab().save(QString::fromLocal8Bit(argv[2]))) return 1;
  if (!apptest::DrawnWhenDecoded(program.Main()).save(QString::fromLocal8Bit(argv[1]))) return 1;
  const QStringList errors = dialogs.Texts(TScriptedDialogs::TKind::Error);
  for (const QString& error : errors) std::fprintf(stderr, "%s\n", qPrintable(error));
  return errors.isEmpty() ? 0 : 1;
}
