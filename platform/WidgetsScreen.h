// Windows inside the screen: every top-level window of a program opens inside its screen's available
// area, the window manager's frame (title bar and borders) included.
//
// Window managers add their frame around the client area only once a window is mapped, so a window
// sized to its design height (765 lines on a 768-line screen) or placed beside a control near the
// bottom edge would open partly off screen. KeepWindowsOnScreen watches every window the application
// shows: before it is mapped it is cut to the area less the frame (the last frame seen on this
// display, or an allowance until one was seen) and moved inside; once the real frame is known it is
// checked again. A window is never enlarged, and one that the user moves later keeps its place.
#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace Widgets {

// The frame-inclusive rectangle that a window with client size `client`, frame margins `frame` and
// frame top-left `framePos` gets inside `area`: the client is cut to what fits (never enlarged), then
// the frame is moved in just enough, keeping its place when it already fits.
QRect FitFrameInside(const QPoint& framePos, const QSize& client, const QMargins& frame, const QRect& area);

// The frame allowance used while a window's own frame is unknown: the last frame a shown window
// reported, or a title bar and thin borders before any was seen.
QMargins FrameAllowance();

// Brings the top-level window win inside its screen's available area now (frame included): shrinks it
// when it is larger, moves it when a part is outside. Code that moves or enlarges a visible window
// calls it; shown windows are handled by KeepWindowsOnScreen.
void FitOnScreen(QWidget* win);

// Watches every top-level window of the application from now on (menus, tool tips and other pop-ups
// excepted): each time one is shown it is fitted as above, and once more when the window manager's
// frame becomes known. Installed once by the program start; calling it again does nothing.
void KeepWindowsOnScreen();

}  // namespace Widgets
