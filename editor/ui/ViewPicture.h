#pragma once
// The picture of a view (a placed image, a thumbnail), decoded on a worker thread at the size
// the view draws it, so that painting never waits for a decode: until the picture at the new
// size arrives the view draws the one it had (or nothing), and it is repainted on arrival.
#include <QImage>
#include <QSize>
#include <memory>

#include "editor/ProjectPicture.h"

class QWidget;

class TViewPicture {
 public:
  // `view` is repainted when a decode arrives; it must outlive this object.
  explicit TViewPicture(QWidget& view);
  ~TViewPicture();
  TViewPicture(const TViewPicture&) = delete;
  TViewPicture& operator=(const TViewPicture&) = delete;

  const TProjectPicture& Picture() const { return picture_; }
  // Takes another picture; the decoded one is forgotten.
  void Set(const TProjectPicture& picture);
  // The picture drawn at exactly `size` once decoded. Until then the last one decoded (of
  // another size, or null), with the decode at `size` started. A picture that does not decode
  // stays null and is not tried again at that size.
  const QImage& At(QSize size);
  // The decoded picture kept (null when none).
  const QImage& Shown() const;
  // Lets go of the decoded picture; the next At() decodes again.
  void Drop();

 private:
  struct TState;
  TProjectPicture picture_;
  std::shared_ptr<TState> state_;  // shared with the decodes under way, which may outlive us
};
