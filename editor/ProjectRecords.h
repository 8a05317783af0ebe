#pragma once
// The records of a project. Geometry is in screen pixels at the project's current zoom;
// the views show exactly these bounds. Records are never removed or reordered: deleting an
// item clears Alive and the record keeps its index.
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "editor/Font.h"
#include "editor/ProjectPicture.h"

struct PageRecord {
  QColor Colour = QColor(0xFF, 0xFF, 0xFF);  // the surface's colour
  QSize Surface;                             // the page at the current zoom
  int FrameHeight = 0;                       // the frame around it: Surface height + 30
  bool Alive = true;
  bool Visited = false;  // scratch flag of the position walk
  int Position = 0;      // 0-based place in the document
};

struct PlacedImageRecord {
  int Page = 0;  // the page whose surface holds the image
  TProjectPicture Picture;
  QRect Bounds;  // drawn stretched to these bounds, aspect ratio not kept
  bool Alive = true;
};

struct TextLabelRecord {
  int Page = 0;  // the page whose surface holds the label
  QString Caption;
  TFont Font;
  QRect Bounds;  // sized to the caption in Font whenever caption or font change
  bool Alive = true;
};

struct PoolEntry {
  TProjectPicture Picture;  // empty while a scan for the entry has not delivered
  bool Alive = true;
};
