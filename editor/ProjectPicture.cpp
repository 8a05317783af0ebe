/*
 * Decodes a shared, encoded picture on demand and applies the quarter turns to the decoded pixels,
 * leaving the source untouched. ToBitmap does the decoding and turning; BitmapForDrawing avoids
 * its copies where it can, and ToImage and ToImageAt convert its result for Qt. Rotating only
 * changes a counter, so it costs no pixel work until a bitmap is asked for.
 */
#include "editor/ProjectPicture.h"

#include <utility>

#include "imaging/Conversions.h"
#include "imaging/JpegCodec.h"
#include "imaging/qt/PictureLoader.h"

TProjectPicture::TProjectPicture(TPicture picture)
    : source_(std::make_shared<const TPicture>(std::move(picture))) {}

const TPicture& TProjectPicture::Source() const {
  static const TPicture none;
  return source_ ? *source_ : none;
}

int TProjectPicture::Width() const {
  return turns_ % 2 == 0 ? Source().Width() : Source().Height();
}

int TProjectPicture::Height() const {
  return turns_ % 2 == 0 ? Source().Height() : Source().Width();
}

TProjectPicture TProjectPicture::RotatedClockwise() const {
  TProjectPicture rotated = *this;
  // The count wraps, so a fourth turn gives 0 again and BitmapForDrawing can use its unturned
  // shortcuts.
  if (!Empty()) rotated.turns_ = (turns_ + 1) % 4;
  return rotated;
}

TBitmap TProjectPicture::ToBitmap(int maxWidth, int maxHeight) const {
  if (Empty()) return TBitmap();
  // The limits describe the turned picture, but decoding comes before turning: 300 by 200 at one
  // turn is decoded for 200 by 300.
  if (turns_ % 2 != 0) std::swap(maxWidth, maxHeight);
  const TPicture& source = Source();
  TBitmap bitmap = source.Jpeg() ? DecodeJpeg(source.Jpeg()->Data.data(),
                                              source.Jpeg()->Data.size(), maxWidth, maxHeight)
                                 : GraphicToBitmap(source);
  for (int turn = 0; turn < turns_; ++turn) RotateClockwise(bitmap);
  return bitmap;
}

const TBitmap& TProjectPicture::BitmapForDrawing(int maxWidth, int maxHeight,
                                                 TBitmap& scratch) const {
  if (Empty() || turns_ != 0) {
    scratch = ToBitmap(maxWidth, maxHeight);
    return scratch;
  }
  const TPicture& source = Source();
  if (const TBitmap* bitmap = source.Bitmap(); bitmap != nullptr && bitmap->PixelFormat() == 24) {
    // This refers into the shared source, so it is valid only while some copy of the picture keeps
    // that source alive.
    return *bitmap;
  }
  if (const TJPEGImage* jpeg = source.Jpeg(); jpeg != nullptr && !jpeg->Empty()) {
    DecodeJpegInto(jpeg->Data.data(), jpeg->Data.size(), scratch, maxWidth, maxHeight);
    return scratch;
  }
  scratch = ToBitmap(maxWidth, maxHeight);
  return scratch;
}

QImage TProjectPicture::ToImage(QSize size) const {
  if (Empty()) return QImage();
  return QImageFromBitmap(ToBitmap(size.width(), size.height()));
}

QImage TProjectPicture::ToImageAt(QSize size) const {
  if (Empty() || size.isEmpty()) return QImage();
  const QImage decoded = ToImage(size);
  if (decoded.size() == size) return decoded;
  return decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
