#pragma once

#include "CorvaneUI/Kit/WindowID.h"

#include <functional>

class QObject;

namespace corvane::ui {

class WindowTabs;

// Carries out a window model's request to bring another window forward: `raise` opens or
// fronts the window of that identity, then the request is cleared. A cleared request raises
// nothing.
namespace WindowRaising {

void follow(QObject *owner, WindowTabs &tabs, std::function<void(const WindowID &)> raise);

} // namespace WindowRaising

} // namespace corvane::ui
