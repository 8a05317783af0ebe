#pragma once
// Picture files the editor tests generate in their temporary folders.
#include <QColor>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Picture.h"

namespace editortest {

// A bitmap of one colour.
TBitmap SolidBitmap(int width, int height, const QColor& colour, int pixelFormat = 24);

// Writes a baseline JPEG (quality 95) of one colour.
void WriteSolidJpeg(const std::filesystem::path& path, int width, int height, const QColor& colour);

// Writes a Windows bitmap of one colour.
void WriteSolidBmp(const std::filesystem::path& path, int width, int height, const QColor& colour);

// Writes a JPEG cut off in the middle of its data.
void WriteTruncatedJpeg(const std::filesystem::path& path, int width, int height);

// Writes an RGB TIFF with one page of one colour per size and colour given; a page with
// floatSamples is grey in 32-bit floating point, which libtiff's RGBA reader refuses.
struct TPage {
  int width;
  int height;
  QColor colour;
  bool floatSamples = false;
};
void WriteTiff(const std::filesystem::path& path, const std::vector<TPage>& pages);

// The filesystem path as a QString.
QString Q(const std::filesystem::path& path);

}  // namespace editortest
