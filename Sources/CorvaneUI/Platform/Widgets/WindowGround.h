#pragma once

class QWidget;

namespace corvane::ui {

// A top-level window's ground on an X desktop. Qt makes its X windows without a background, so
// that from the map until the program's first paint reaches the screen (tens of milliseconds,
// more while start-up is busy) a window manager without a compositor shows whatever the screen
// held there, most often black. The native window is given the window's own background colour
// before it is mapped, and again when its palette changes or its native window is made anew:
// the X server then fills every part that comes into view with it at once, before the program
// paints. Off X (Wayland, the offscreen platform) it does nothing.
namespace WindowGround {

// From now on, for the window's life.
void keep(QWidget &window);

} // namespace WindowGround

} // namespace corvane::ui
