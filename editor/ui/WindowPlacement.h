#pragma once
// Where the program's windows go on the screen: brought to the front when asked for, kept
// with their whole frame inside the work area, and arranged once their frames are known.
//
// A window manager decides a frame's size only after the window is mapped, so geometry that
// depends on frames is set once the windows are on screen and their frames known; where no
// frame ever appears (offscreen at once, no window manager after a wait).
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

// Shows the window (restored when minimised), raises it above the others and activates it.
void BringToFront(QWidget* window);

// The frame moved so that it lies inside area. A frame larger than the area keeps its size
// (its controls sit at fixed places) with its top or left edge, and so the title bar, at
// the area's edge.
QRect FittedFrame(const QRect& frame, const QRect& area);

// Places the window so that its whole frame, title bar and borders included, covers outer;
// without a frame this is the plain geometry.
void SetOuterGeometry(QWidget* window, const QRect& outer);

// From now on, whenever the window is shown its frame is brought inside the work area of its
// screen: at once, and again when its frame is known.
void KeepOnScreen(QWidget* window);

// Runs then (in context's thread, not at all once context is gone) as soon as every window
// still alive is visible, exposed and framed, its frame unchanged for 120 ms; on platforms
// without frames (offscreen) once they are exposed. After 3 s then runs whatever the
// windows' state (a window manager that draws no frames).
void WhenFramed(const std::vector<QPointer<QWidget>>& windows, QObject* context,
                std::function<void()> then);
