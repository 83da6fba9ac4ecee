#pragma once

// Where the program's windows appear on the screen. The application places
// every dialog, message box and file selection when it is first shown:
// beside the window the user was working in (or over it when there is no room
// beside it), whole on the screen with its frame and title bar, and clear of
// the windows the program keeps clear (a menu bar, a control panel). A window
// the program placed itself keeps its place, brought on screen when it is not.
// A window shown again comes back where the user left it.

#include <QMargins>
#include <QRect>
#include <Qt>

#include <vector>

class QWidget;

namespace gui {

// Keeps later windows off this one while it is shown (the main window's menu bar, a panel).
void KeepClear(QWidget* window);

// Puts the window's frame into a corner of the screen (Qt::AlignTop | Qt::AlignRight and so on)
// when it is first shown; the frame the window system draws is taken into account once known.
void PlaceAtScreenCorner(QWidget* window, Qt::Alignment corner);
// Puts the window's frame under the frame of another, at its left edge, when it is first shown,
// and again once the window system has framed either of them.
void PlaceBelow(QWidget* window, QWidget* above);

// Installs the placement for the application's windows (the application does it at start).
void InstallWindowPlacement();

// Marks a window as a palette: a small window that stays open while the user works (a control
// panel, a tool palette). Window managers give it a title bar with its close box but no buttons
// to minimise or maximise it, which leaves a narrow window's title room to show. Made before the
// window is first shown.
void MarkAsPalette(QWidget* window);

// The place for a window's frame of the given size, shown from the opener's frame (none: an
// empty rectangle), on the screen's area and clear of the given frames. Beside the opener on its
// right, left, below or above, the first that fits; else over it; else where it covers least.
QRect PlaceWindow(const QSize& frame, const QRect& opener, const QRect& screen,
                  const std::vector<QRect>& keepClear);

// The frame the window system draws around a shown window (its title bar and borders); zero
// before the window was shown.
QMargins FrameMargins(const QWidget* window);

} // namespace gui
