#pragma once

#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Views/Common/ThemeMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsPresentation.h"

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace corvane::ui {

class AppModel;
class MachinesModel;
class RunLookup;
class RunResuming;
class RunStopping;
class UndoManager;
class UserProjects;

// The session menu of a window: its entries from the window model, drawn into a QMenu, and each
// choice run against the model when chosen (it reads the model again then, not when drawn).
class SessionActionsMenu {
public:
    struct Options {
        bool honoursSelection = false;
        bool offersGrid = false;
        UndoManager *undo = nullptr;
        // Opens (or brings forward) the window of an identity.
        std::function<void(const WindowID &)> openWindow{};
        // Opens the sessions in a window of their own filling the display.
        std::function<void(const std::vector<SessionSummary> &)> openInGrid{};
        // The user project whose block shows the row the menu is on.
        std::optional<UserProject> inProject{};
    };

    // What the menu reads and reaches besides the window's facets, all of which outlive the
    // window: the clipboard, the computers (whether the window shows a folder's computer and
    // whether it is connected), the runner's parts that tell what runs, what cannot resume and
    // what can stop (all or none: without a runner nothing runs), the user projects, and the
    // Theme submenu's parts.
    struct Services {
        std::function<void(const std::string &text)> copyText{};
        const MachinesModel *machines = nullptr;
        const RunLookup *lookup = nullptr;
        const RunResuming *resuming = nullptr;
        const RunStopping *stopping = nullptr;
        const UserProjects *projects = nullptr;
        ThemeMenu::Services themes{};
    };

    // What the window model says about the session, for the menu's entries.
    static SessionMenuFacts facts(const AppModel &app, const Services &services,
                                  const SessionSummary &session, const Options &options);
    static std::vector<SessionMenuEntry> entries(const AppModel &app, const Services &services,
                                                 const SessionSummary &session,
                                                 const Options &options);
    // The menu's actions appended to `menu`.
    static void fill(QMenu &menu, AppModel &app, const Services &services,
                     const SessionSummary &session, const Options &options);
    // The menu as a view opens it without holding the window, whose parts its choices reach:
    // its entries as they would open now, and a menu filled with them.
    struct ForWindow {
        std::function<std::vector<SessionMenuEntry>(const SessionSummary &, const Options &)>
            entries;
        std::function<void(QMenu &, const SessionSummary &, const Options &)> fill;
    };
    // The session menu of this window.
    static ForWindow forWindow(AppModel &app, Services services);
    // Draws entries into `menu`; `chosen` runs when the user picks one, and `submenu` adds the
    // submenu of a submenu entry to the menu it is given.
    static void draw(QMenu &menu, const std::vector<SessionMenuEntry> &entries,
                     std::function<void(const SessionMenuEntry &)> chosen,
                     std::function<void(QMenu &, const SessionMenuEntry &)> submenu = {});
    // Adds the Projects or Theme submenu of a session menu entry to `menu`.
    static void addSubmenu(QMenu &menu, AppModel &app, const Services &services,
                           const SessionMenuEntry &entry, const Options &options);
    // A folder group's menu, as the window model says it now.
    static GroupMenuFacts groupFacts(const AppModel &app, const Services &services,
                                     const ProjectGroup &group);
    static void fillGroup(QMenu &menu, AppModel &app, const Services &services,
                          const ProjectGroup &group, const Options &options);
    // Does what a chosen entry asks.
    static void run(AppModel &app, const Services &services, const SessionMenuEntry &entry,
                    const Options &options);

    // "Open in New Window": the window that shows the session comes forward, else this window
    // gives it up to a new one.
    static void openInNewWindow(AppModel &app, const SessionSummary &session,
                                const Options &options);
    // The reason no session can start in the folder now: its computer is not connected.
    static std::optional<std::string> newSessionBlockedReason(const MachinesModel *machines,
                                                              const ProjectRef &project);

private:
    static void runOnGroup(AppModel &app, const Services &services, const SessionMenuEntry &entry,
                           const Options &options);
};

} // namespace corvane::ui
