// Window placement under a real window manager (run by under-openbox.sh on Xvfb): frames as
// the X server and the window manager report them, not as Qt believes them.
#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <optional>

#include "editor/Settings.h"
#include "editor/ui/DonationWindow.h"
#include "editor/ui/ImagesWindow.h"
#include "editor/ui/InfoWindow.h"
#include "editor/ui/MainWindow.h"
#include "editor/ui/OptionsWindow.h"
#include "editor/ui/PagePropertiesWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/TempDir.h"

using apptest::Child;

namespace {

QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(5000)) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QList<qulonglong> Cardinals(const QString& text) {
  QList<qulonglong> values;
  const QString list = text.section(u'=', 1);
  for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const qulonglong value = item.trimmed().toULongLong(&ok, 0);
    if (ok) values.append(value);
  }
  return values;
}

// The window's frame on the root window: the client's place from xwininfo grown by the
// _NET_FRAME_EXTENTS the window manager set (left, right, top, bottom); none before it did.
std::optional<QRect> FrameOf(QWidget* window) {
  const QString id = QString::number(window->winId());
  const QList<qulonglong> extents =
      Cardinals(Run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}));
  if (extents.size() != 4) return std::nullopt;
  const QString info = Run("xwininfo", {"-id", id});
  const auto number = [&info](const char* label) {
    const QRegularExpression pattern(QString::fromLatin1(label) + R"(:\s+(-?\d+))");
    return pattern.match(info).captured(1).toInt();
  };
  const auto left = static_cast<int>(extents[0]);
  const auto right = static_cast<int>(extents[1]);
  const auto top = static_cast<int>(extents[2]);
  const auto bottom = static_cast<int>(extents[3]);
  return QRect(number("Absolute upper-left X") - left, number("Absolute upper-left Y") - top,
               number("Width") + left + right, number("Height") + top + bottom);
}

// The work area the window manager publishes for desktop 0.
QRect WorkArea() {
  const QList<qulonglong> area = Cardinals(Run("xprop", {"-root", "_NET_WORKAREA"}));
  if (area.size() < 4) return {};
  return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
               static_cast<int>(area[3]));
}

// "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400032"
qulonglong ActiveWindow() {
  const QString text = Run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
  bool ok = false;
  const qulonglong id = text.section(u'#', 1).trimmed().section(u',', 0, 0).toULongLong(&ok, 0);
  return ok ? id : 0;
}

QString Describe(const std::optional<QRect>& frame) {
  if (!frame) return "no frame yet";
  return QStringLiteral("%1,%2 %3x%4")
      .arg(frame->x())
      .arg(frame->y())
      .arg(frame->width())
      .arg(frame->height());
}

}  // namespace

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run under-openbox.sh");
    QTRY_VERIFY2(WorkArea().isValid(), "no window manager publishes a work area");
  }

  // Every window's frame lies inside the work area when shown, the page-properties window
  // whose place (5, -13) would put its title bar above the screen included.
  void EveryWindowOpensWithItsFrameOnTheScreen() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    MainWindow* main = program.Windows().Main();
    const QRect area = WorkArea();
    QCOMPARE(area, main->screen()->availableGeometry());
    const std::pair<const char*, QWidget*> windows[] = {
        {"DocumentPropertiers1", program.Windows().PageProperties()},
        {"Images1", program.Windows().Images()},
        {"Options2", program.Windows().Options()},
        {"Info2", program.Windows().Info()},
        {"MakeaDonation1", program.Windows().Donation()},
    };
    QTRY_VERIFY2(FrameOf(main) && area.contains(*FrameOf(main)), qPrintable(Describe(FrameOf(main))));
    for (const auto& [action, window] : windows) {
      Child<QAction>(main, action)->trigger();
      QVERIFY2(QTest::qWaitForWindowExposed(window), action);
      QTRY_VERIFY2_WITH_TIMEOUT(FrameOf(window) && area.contains(*FrameOf(window)),
                                qPrintable(QString(action) + ": " + Describe(FrameOf(window))),
                                40000);
    }
  }

  // After the main window was activated, the menus bring the other windows back to the
  // front, active.
  void MenuCommandsRaiseAndActivate() {
    testsupport::TempDir folder;
    apptest::Program program(folder.Path());
    MainWindow* main = program.Windows().Main();
    const std::pair<const char*, QWidget*> windows[] = {
        {"DocumentPropertiers1", program.Windows().PageProperties()},
        {"Images1", program.Windows().Images()},
        {"Options2", program.Windows().Options()},
        {"Info2", program.Windows().Info()},
        {"MakeaDonation1", program.Windows().Donation()},
    };
    for (const auto& [action, window] : windows) {
      Child<QAction>(main, action)->trigger();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      QTRY_COMPARE(ActiveWindow(), static_cast<qulonglong>(window->winId()));
      main->activateWindow();
      QTRY_COMPARE(ActiveWindow(), static_cast<qulonglong>(main->winId()));
      Child<QAction>(main, action)->trigger();
      QTRY_COMPARE(ActiveWindow(), static_cast<qulonglong>(window->winId()));
      QTRY_COMPARE(QApplication::activeWindow(), window);
    }
  }

  // Pro-Mode saved in the settings tiles the work area frame to frame once the program runs.
  void ProModeFromTheSettingsTilesTheWorkArea() {
    testsupport::TempDir folder;
    TSessionValues session;
    session.ProMode = true;
    SaveSettings(QString::fromStdString((folder / "settings.ini").string()), TOptions(), session);
    apptest::Program program(folder.Path());
    MainWindow* main = program.Windows().Main();
    QWidget* properties = program.Windows().PageProperties();
    QWidget* images = program.Windows().Images();
    const QRect area = WorkArea();
    const auto tiled = [&] {
      const auto p = FrameOf(properties);
      const auto i = FrameOf(images);
      const auto m = FrameOf(main);
      return p && i && m && p->topLeft() == area.topLeft() && i->top() == area.top() &&
             i->right() == area.right() && i->bottom() == area.bottom() &&
             p->right() + 1 == i->left() && m->left() == area.left() &&
             m->top() == p->bottom() + 1 && m->right() + 1 == i->left() &&
             m->bottom() == area.bottom();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(tiled(),
                              qPrintable("properties " + Describe(FrameOf(properties)) +
                                         ", images " + Describe(FrameOf(images)) + ", main " +
                                         Describe(FrameOf(main))),
                              8000);
    // The images window keeps its width.
    QCOMPARE(images->width(), 232);
  }
};

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
