#pragma once

namespace corvane::ui {

class WindowTabs;

// Holds what it draws from, never the AppModel.
struct Row {
    struct Services {
        WindowTabs *tabs = nullptr;
    };
    Services services;
};

} // namespace corvane::ui
