/*
 * Makes one system clock on first use and returns it thereafter.
 */
#include "CorvaneUI/WindowModel/WindowContext.h"

#include "CorvaneCore/System/SystemWallClock.h"

namespace corvane::ui {

const WallClock &thisComputersClock() {
    static const core::SystemWallClock clock;
    return clock;
}

} // namespace corvane::ui
