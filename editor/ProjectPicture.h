#pragma once
// A picture of the project: the encoded picture as it entered the image pool, shared by the
// pool entry and every image placed from it, plus the quarter turns clockwise applied since.
// Copies are cheap and independent: rotating one copy gives a new value and leaves the
// others as they were. Pool pictures stay as their JPEG data; a bitmap is decoded only when
// one is drawn, at the size it is drawn.
#include <QImage>
#include <QSize>
#include <memory>

#include "imaging/Picture.h"

class TProjectPicture {
 public:
  TProjectPicture() = default;
  explicit TProjectPicture(TPicture picture);

  bool Empty() const { return !source_ || source_->Empty(); }
  // Pixel size after the turns.
  int Width() const;
  int Height() const;
  int QuarterTurns() const { return turns_; }
  const TPicture& Source() const;
  // The shared pool picture, to tell when every copy of it is gone (empty for none).
  std::weak_ptr<const TPicture> SourceHandle() const { return source_; }

  // The same picture turned 90 degrees clockwise more. An empty picture stays empty.
  TProjectPicture RotatedClockwise() const;

  // The picture as a bitmap, turned: 24 bits when not turned, else 32 bits, as the rotation
  // leaves it. With maxWidth and maxHeight > 0 the caller will shrink the result to that
  // size, and JPEG data may be decoded smaller (never below what the resampler needs).
  // Throws Exception when the data cannot be decoded; an empty picture gives an empty bitmap.
  TBitmap ToBitmap(int maxWidth = 0, int maxHeight = 0) const;
  // The same pixels for a caller that only reads them, copying nothing that need not be:
  // the source bitmap itself when it is a 24-bit one and not turned, else the picture made
  // in `scratch` (JPEG data decoded into its buffer, which is reused when large enough) and
  // `scratch` returned. Throws as ToBitmap.
  const TBitmap& BitmapForDrawing(int maxWidth, int maxHeight, TBitmap& scratch) const;

  // The picture for showing at `size` on screen (null for an empty picture): decoded as
  // ToBitmap(size) decodes it, so it may be larger than `size`.
  QImage ToImage(QSize size) const;
  // The picture drawn at exactly `size` (stretched), so that a view keeps no more pixels
  // than it shows; null for an empty picture or an empty size.
  QImage ToImageAt(QSize size) const;

 private:
  std::shared_ptr<const TPicture> source_;
  int turns_ = 0;  // 0 ... 3
};
