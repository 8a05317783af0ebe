#pragma once
// The pictures the windows carry: the toolbar's picture list, the logo and the font button.
// They are drawn with QPainter at first use, so no image files ship with the program.
#include <QIcon>
#include <QPixmap>

namespace icons {

// Picture list of the main window's toolbar (ImageList1), 24 x 24, by index:
// 0 load from file, 1 save to pdf, 2 scan, 3 zoom, 4 place all images.
enum class ToolbarPicture { Load = 0, Save = 1, Scan = 2, Zoom = 3, PlaceAll = 4 };
QIcon Toolbar(ToolbarPicture picture);

// The logo of the main window's logo panel.
QPixmap Logo(int width, int height);

// The picture of the page-properties window's font button.
QIcon FontButton();

}  // namespace icons
