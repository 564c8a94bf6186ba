/*
 * Turns Qt's mouse buttons, keyboard modifiers and wheel events into the numbers and the
 * WheelEvent that the terminal code works with, keeping no state between calls.
 */
#include "CorvaneUI/Views/Terminal/TerminalPointer.h"

#include <vterm_keycodes.h>

#include <QApplication>
#include <QWheelEvent>

namespace corvane::ui {

int TerminalPointer::buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

int TerminalPointer::modifiers(Qt::KeyboardModifiers modifiers) {
    int out = VTERM_MOD_NONE;
    if (modifiers.testFlag(Qt::ShiftModifier))
        out |= VTERM_MOD_SHIFT;
    if (modifiers.testFlag(Qt::AltModifier))
        out |= VTERM_MOD_ALT;
    if (modifiers.testFlag(Qt::ControlModifier))
        out |= VTERM_MOD_CTRL;
    return out;
}

WheelEvent TerminalPointer::wheel(const QWheelEvent *event) {
    WheelEvent wheel;
    // Pixel deltas win when the device sends them. Otherwise a notch of 120 counts as the system's
    // lines per notch: with 3 lines, 120 gives 3.0 and a partial step of 40 gives 1.0, as the
    // division is in floating point.
    if (!event->pixelDelta().isNull()) {
        wheel.precise = true;
        wheel.deltaY = event->pixelDelta().y();
    } else {
        wheel.deltaY = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
    }
    switch (event->phase()) {
    case Qt::ScrollBegin:
        wheel.phase = WheelEvent::Phase::began;
        break;
    case Qt::ScrollUpdate:
        wheel.phase = WheelEvent::Phase::changed;
        break;
    case Qt::ScrollEnd:
        wheel.phase = WheelEvent::Phase::ended;
        break;
    case Qt::ScrollMomentum:
        // Coasting after the fingers lift looks like ordinary scrolling, and only the momentum
        // flag tells the two apart.
        wheel.phase = WheelEvent::Phase::changed;
        wheel.momentum = true;
        break;
    case Qt::NoScrollPhase:
        break;
    }
    wheel.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    wheel.alt = event->modifiers().testFlag(Qt::AltModifier);
    return wheel;
}

} // namespace corvane::ui
