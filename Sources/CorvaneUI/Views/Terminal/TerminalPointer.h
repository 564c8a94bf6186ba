#pragma once

#include "CorvaneUI/Terminal/HostedScroll.h"

#include <Qt>

class QWheelEvent;

namespace corvane::ui {

// The mouse as a terminal's program sees it: button numbers and modifiers for its reports, and
// the wheel as the view and the hosted history's router read it.
struct TerminalPointer {
    // 1 left, 2 middle, 3 right; 0 for a button the program is not told of.
    static int buttonNumber(Qt::MouseButton button);
    // libvterm's modifier bits for Shift, Alt and Ctrl.
    static int modifiers(Qt::KeyboardModifiers modifiers);
    static WheelEvent wheel(const QWheelEvent *event);
};

} // namespace corvane::ui
