/*
 * Declares a model that gives out its window tabs by reference.
 */
#pragma once

#include "CorvaneUI/Runner/SessionRunner.h"

namespace corvane::ui {
class WindowTabs {};
class AppModel {
public:
    WindowTabs &tabs();
};
} // namespace corvane::ui
