#pragma once

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Presentation/SessionSwitcherAvailability.h"
#include "CorvaneUI/WindowModel/MenuState.h"

#include <string>
#include <vector>

namespace corvane::ui {

// One entry of a menu as the menu bar shows it: a divider, a command or a submenu. `id` names the
// command that choosing it runs; `shortcut` names its entry in the shortcut table (empty: none).
struct MenuItemSpec {
    std::string id;
    std::string title;
    std::string shortcut;
    Shortcuts::Context shortcutContext = Shortcuts::Context::window;
    std::string help;
    bool enabled = false;
    // False for an item that is absent, not merely disabled (the Theme menu without a session).
    bool visible = true;
    bool isDivider = false;
    std::vector<MenuItemSpec> submenu;
    // A submenu whose items are made each time it opens (the Theme menu).
    bool isDynamicSubmenu = false;

    static MenuItemSpec divider() {
        MenuItemSpec spec;
        spec.isDivider = true;
        return spec;
    }
    bool operator==(const MenuItemSpec &) const = default;
};

struct MenuSpec {
    std::string title;
    std::vector<MenuItemSpec> items;
    bool operator==(const MenuSpec &) const = default;
};

// What the menu bar is built from: the key window's menu state (none without a key-window model)
// and what the application has made so far.
struct MenuBarContext {
    // What the window's undo manager would undo and redo now.
    struct Undo {
        bool canUndo = false;
        bool canRedo = false;
        std::string undoName{};
        std::string redoName{};
        bool operator==(const Undo &) const = default;
    };

    // What some items lead to and this build does not have yet: those items stay disabled
    // rather than doing nothing. Each flag is set once its part exists.
    struct Parts {
        // The file panel with its tree and hidden files, and where the editor stands.
        bool fileWorkspace = false;
        bool settingsWindow = false;
        bool sessionSwitcher = SessionSwitcherAvailability::built;
        bool welcomeSheet = false;
        // Laying windows out in a grid, closing the others, opening sessions in a grid.
        bool windowArrangement = false;
        bool operator==(const Parts &) const = default;
    };

    const MenuState *state = nullptr;
    bool hasRegistry = false;
    bool updatesAvailable = false;
    Undo undo{};
    // Whether the session in front can be given a terminal theme from the menu bar.
    bool offersTheme = false;
    Parts parts{};
};

namespace MenuBarPresentation {

// Every menu with its items, titles and enabled states, in menu-bar order.
std::vector<MenuSpec> present(const MenuBarContext &context);

// "Open in Grid" below two sessions, else "Open <n> Sessions in Grid".
std::string gridTitle(int count);
// "Undo" or "Redo", followed by the name of the action when it has one.
std::string undoTitle(const std::string &verb, const std::string &actionName);
// The name of recent session `index` (from 0), or "Recent Session <index + 1>" past the list
// (a placeholder the menu shows disabled).
std::string recentTitle(int index, const MenuState &state);

inline constexpr const char *closeFileTitle = "Close File";
inline constexpr const char *arrangeTitle = "Arrange in Grid";
inline constexpr const char *closeOthersTitle = "Close Other Windows";
inline constexpr const char *aboutTitle = "About Corvane";

} // namespace MenuBarPresentation

} // namespace corvane::ui
