#pragma once

#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Views/Common/ThemeMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsPresentation.h"

#include <filesystem>
#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace corvane::ui {

class FrontSession;
class MachinesModel;
class ProjectOperations;
class RunLookup;
class RunResuming;
class RunStopping;
class SessionArchiving;
class SessionBrowserModel;
class SessionEdits;
class SessionRestart;
class SessionResuming;
class ShellActions;
class TabClosing;
class UndoManager;
class UserProjects;
class WindowFlags;
class WindowMachines;
class WindowQuestions;
class WindowTabs;

// The session menu of a window: its entries from the window's facets, drawn into a QMenu, and
// each choice run against the facets when chosen (it reads them again then, not when drawn).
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

    // The window's facets the menu reads and hands its choices to: the tabs (the list's
    // selection, a session as it is open now, giving one up to a new window), the flags (the
    // selected sessions, the New Session fields), the restarts, the front session (the attach
    // command), the project operations, the archiving, the closing of tabs, the shells, the
    // questions, the edits, the resuming, the window's side of the computers and the list whose
    // groups a folder's entries act on. All of them, as the window has them.
    struct Facets {
        WindowTabs *tabs = nullptr;
        WindowFlags *flags = nullptr;
        SessionRestart *restarts = nullptr;
        FrontSession *front = nullptr;
        ProjectOperations *projectOperations = nullptr;
        SessionArchiving *archiving = nullptr;
        TabClosing *tabClosing = nullptr;
        ShellActions *shellActions = nullptr;
        WindowQuestions *questions = nullptr;
        SessionEdits *edits = nullptr;
        SessionResuming *resuming = nullptr;
        WindowMachines *machines = nullptr;
        const SessionBrowserModel *browser = nullptr;
    };
    // What the menu asks of the other windows, through the registry that holds this one.
    struct Peers {
        // Whether a registry holds the window now.
        std::function<bool()> isRegistered{};
        // Another window that shows the session takes the keyboard; that window's identity,
        // none when no other window shows it.
        std::function<std::optional<WindowID>(const SessionKey &)> takeKeyboard{};
    };

    // What the menu reads and reaches: the window's facets and its peers; and, all of which
    // outlive the window, the clipboard, the desktop's file manager, the computers (whether the
    // window shows a folder's computer and whether it is connected), the runner's parts that tell
    // what runs, what cannot resume and what can stop (all or none: without a runner nothing runs),
    // the user projects, and the Theme submenu's parts.
    struct Services {
        std::function<void(const std::string &text)> copyText{};
        // Shows a folder in the desktop's file manager, false when nothing took it; the
        // desktop's own opener when unset.
        std::function<bool(const std::filesystem::path &folder)> revealExternally{};
        const MachinesModel *machines = nullptr;
        const RunLookup *lookup = nullptr;
        const RunResuming *resuming = nullptr;
        const RunStopping *stopping = nullptr;
        const UserProjects *projects = nullptr;
        ThemeMenu::Services themes{};
        Facets window{};
        Peers peers{};
    };

    // What the window's facets say about the session, for the menu's entries.
    static SessionMenuFacts facts(const Services &services, const SessionSummary &session,
                                  const Options &options);
    static std::vector<SessionMenuEntry>
    entries(const Services &services, const SessionSummary &session, const Options &options);
    // The menu's actions appended to `menu`.
    static void fill(QMenu &menu, const Services &services, const SessionSummary &session,
                     const Options &options);
    // The menu as a view opens it without holding the window, whose parts its choices reach:
    // its entries as they would open now, and a menu filled with them.
    struct ForWindow {
        std::function<std::vector<SessionMenuEntry>(const SessionSummary &, const Options &)>
            entries;
        std::function<void(QMenu &, const SessionSummary &, const Options &)> fill;
    };
    // The session menu of this window.
    static ForWindow forWindow(Services services);
    // Draws entries into `menu`; `chosen` runs when the user picks one, and `submenu` adds the
    // submenu of a submenu entry to the menu it is given.
    static void draw(QMenu &menu, const std::vector<SessionMenuEntry> &entries,
                     std::function<void(const SessionMenuEntry &)> chosen,
                     std::function<void(QMenu &, const SessionMenuEntry &)> submenu = {});
    // Adds the Projects or Theme submenu of a session menu entry to `menu`.
    static void addSubmenu(QMenu &menu, const Services &services, const SessionMenuEntry &entry,
                           const Options &options);
    // A folder group's menu, as the window's facets say it now.
    static GroupMenuFacts groupFacts(const Services &services, const ProjectGroup &group);
    static void fillGroup(QMenu &menu, const Services &services, const ProjectGroup &group,
                          const Options &options);
    // Does what a chosen entry asks.
    static void run(const Services &services, const SessionMenuEntry &entry,
                    const Options &options);

    // "Open in New Window": the window that shows the session comes forward, else this window
    // gives it up to a new one.
    static void openInNewWindow(const Services &services, const SessionSummary &session,
                                const Options &options);
    // The reason no session can start in the folder now: its computer is not connected.
    static std::optional<std::string> newSessionBlockedReason(const MachinesModel *machines,
                                                              const ProjectRef &project);

private:
    static void runOnGroup(const Services &services, const SessionMenuEntry &entry,
                           const Options &options);
};

} // namespace corvane::ui
