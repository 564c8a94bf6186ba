#pragma once

#include "CorvaneUI/Kit/WindowID.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace corvane::core {
class SessionStore;
}

namespace corvane::ui {

class Background;

// The windows open at the last quit besides the main one, and whether the main window had been
// closed while others stayed, as the UI-state table keeps them.
struct WindowList {
    static constexpr const char *openWindowsKey = "windows";
    static constexpr const char *primaryClosedKey = "windows.primaryClosed";

    std::vector<WindowID> windows;
    bool primaryClosed = false;
    // The store could not be read (logged): what it holds is unknown, so this run must not
    // write over it.
    bool unreadable = false;

    // A JSON array of identities, without whitespace.
    static std::string encoded(const std::vector<WindowID> &windows);
    // All or nothing: one bad element drops the whole list (logged); nothing stored is empty.
    static std::vector<WindowID> decoded(const std::optional<std::string> &text);
    // Anything but a stored JSON boolean reads as false.
    static bool decodedFlag(const std::optional<std::string> &text);

    // Reads both; a store that cannot be read gives an empty list marked `unreadable`.
    static QCoro::Task<WindowList> read(core::SessionStore &store, Background &background);
};

} // namespace corvane::ui
