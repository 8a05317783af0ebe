#include "editor/ui/ViewPicture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QWidget>
#include <exception>

struct TViewPicture::TState {
  QWidget* view;
  QImage shown;
  QSize pending;       // the size being decoded (or that failed), empty for none
  int generation = 0;  // counts the pictures and drops, so a late decode of an old one is dropped
};

TViewPicture::TViewPicture(QWidget& view) : state_(std::make_shared<TState>()) {
  state_->view = &view;
}

TViewPicture::~TViewPicture() = default;

void TViewPicture::Set(const TProjectPicture& picture) {
  picture_ = picture;
  Drop();
}

const QImage& TViewPicture::Shown() const {
  return state_->shown;
}

void TViewPicture::Drop() {
  state_->shown = QImage();
  state_->pending = QSize();
  ++state_->generation;
}

const QImage& TViewPicture::At(QSize size) {
  TState& state = *state_;
  if (picture_.Empty() || size.isEmpty() || state.shown.size() == size || state.pending == size) {
    return state.shown;
  }
  state.pending = size;
  const int generation = state.generation;
  const std::weak_ptr<TState> weak = state_;
  QThreadPool::globalInstance()->start([picture = picture_, size, generation, weak] {
    QImage image;
    try {
      image = picture.ToImageAt(size);
    } catch (const std::exception&) {
      // Damaged data draws nothing; the import refused such pictures already.
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, generation, size, image = std::move(image)] {
          const std::shared_ptr<TState> arrived = weak.lock();
          if (!arrived || arrived->generation != generation || arrived->pending != size) return;
          if (image.isNull()) return;  // stays pending: not tried again at this size
          arrived->shown = image;
          arrived->pending = QSize();
          arrived->view->update();
        },
        Qt::QueuedConnection);
  });
  return state.shown;
}
