#pragma once

class QWidget;

namespace corvane::ui::SettledFrames {

// Has each frame `window` paints show whole what was rendered before it. A render runs a turn
// after the change it follows, and a frame asked for with that change (the click's button drawn
// pressed) is painted in the same turn right after it; the layouts the render changed, and the
// repaint of what it brought into view, wait for the turn after, so that frame would show the
// new content beside the old layout's bars, or a bar's new items missing or cut, until the next.
// Before a frame that follows a render the window therefore first lays out and marks for repaint
// what waits. A frame with no render since the last costs one comparison more. For as long as
// `window` lives.
void keep(QWidget &window);

} // namespace corvane::ui::SettledFrames
