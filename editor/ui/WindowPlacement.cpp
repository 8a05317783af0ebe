#include "editor/ui/WindowPlacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <map>

namespace {

constexpr int kPollMs = 20;
constexpr int kSteadyMs = 120;
// A loaded or slow machine frames windows late (seen: over 10 s on a machine running two
// test suites and several builds), so the waits are generous; a frame inside the work area is
// left alone, and without a window manager the watch only polls until it gives up.
constexpr int kSettleMs = 30000;
constexpr int kGiveUpMs = 30000;

bool HasFrame(const QWidget* window) {
  return window->frameGeometry() != window->geometry();
}

// Platforms on which no window ever gets a frame.
bool FramesNever() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool Exposed(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return window->isVisible() && handle != nullptr && handle->isExposed();
}

// Polls the windows until they are framed; deletes itself when done.
class FrameWatch : public QObject {
 public:
  FrameWatch(std::vector<QPointer<QWidget>> windows, QObject* context, std::function<void()> then)
      : QObject(context), windows_(std::move(windows)), then_(std::move(then)) {
    clock_.start();
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &FrameWatch::Check);
    timer_.start();
    QTimer::singleShot(0, this, &FrameWatch::Check);
  }

 private:
  // Framed once the frame has stayed the same for a while: the window manager may move a
  // window it has just framed. Without a window manager the wait ends at the time limit.
  bool Framed(QWidget* window) {
    if (!Exposed(window)) return false;
    if (FramesNever()) return true;
    const qint64 now = clock_.elapsed();
    TSeen& seen = seen_[window];
    if (window->frameGeometry() != seen.Frame) {
      seen.Frame = window->frameGeometry();
      seen.Since = now;
    }
    return HasFrame(window) && now - seen.Since >= kSteadyMs;
  }

  void Check() {
    if (done_) return;
    const bool ready = std::all_of(windows_.begin(), windows_.end(), [this](const auto& window) {
      return window.isNull() || Framed(window.data());
    });
    if (!ready && clock_.elapsed() < kGiveUpMs) return;
    done_ = true;
    timer_.stop();
    then_();
    deleteLater();
  }

  std::vector<QPointer<QWidget>> windows_;
  std::function<void()> then_;
  struct TSeen {
    QRect Frame;
    qint64 Since = 0;  // when the frame last changed
  };
  std::map<const QWidget*, TSeen> seen_;
  QElapsedTimer clock_;
  QTimer timer_;
  bool done_ = false;
};

QRect AvailableArea(const QWidget* window) {
  const QScreen* screen = window->screen() != nullptr ? window->screen()
                                                       : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void FitIntoWorkArea(QWidget* window) {
  const QRect area = AvailableArea(window);
  if (area.isEmpty()) return;
  const QRect frame = window->frameGeometry();
  const QRect fitted = FittedFrame(frame, area);
  if (fitted != frame) SetOuterGeometry(window, fitted);
}

// Fits the window whenever it is shown, and again when the window manager moves it soon
// after: its own placement may arrive after ours. Later moves are the user's.
class OnScreenKeeper : public QObject {
 public:
  explicit OnScreenKeeper(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Show) {
      shown_.start();
      FitIntoWorkArea(window_);
      FitWhenFramed();
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
               shown_.isValid() && shown_.elapsed() < kSettleMs) {
      FitWhenFramed();
    }
    return false;
  }

 private:
  void FitWhenFramed() {
    if (pending_) return;
    pending_ = true;
    WhenFramed({QPointer<QWidget>(window_)}, this, [this] {
      pending_ = false;
      FitIntoWorkArea(window_);
    });
  }

  QWidget* window_;
  QElapsedTimer shown_;
  bool pending_ = false;
};

}  // namespace

void BringToFront(QWidget* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

QRect FittedFrame(const QRect& frame, const QRect& area) {
  QRect fitted = frame;
  if (fitted.right() > area.right()) fitted.moveRight(area.right());
  if (fitted.bottom() > area.bottom()) fitted.moveBottom(area.bottom());
  if (fitted.left() < area.left()) fitted.moveLeft(area.left());
  if (fitted.top() < area.top()) fitted.moveTop(area.top());
  return fitted;
}

void SetOuterGeometry(QWidget* window, const QRect& outer) {
  const QSize frame = window->frameGeometry().size() - window->size();
  window->move(outer.topLeft());
  window->resize(outer.size() - frame);
}

void KeepOnScreen(QWidget* window) {
  new OnScreenKeeper(window);
}

void WhenFramed(const std::vector<QPointer<QWidget>>& windows, QObject* context,
                std::function<void()> then) {
  new FrameWatch(windows, context, std::move(then));
}
