#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProject.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// What choosing a session menu item does; the menu runs it against the window model.
enum class SessionMenuAction {
    none,
    openInNewWindow,
    openInGrid,
    newSessionInFolder,
    rename,
    useAutomaticName,
    pin,
    unpin,
    archive,
    unarchive,
    restart,
    stop,
    resume,
    revealFolder,
    copyFolderPath,
    locateFolder,
    copySessionID,
    copyAttachCommand,
    // A folder group's menu.
    archiveGroup,
    unarchiveGroup,
    makeProject,
    addFolderToProject,
    // An open session's menu.
    closeTab,
    closeOtherTabs,
    closeTabs,
    newTerminal,
    // Takes the session out of the project whose block shows its row.
    removeFromProject,
    // Submenus whose items the window fills in when the menu is drawn.
    projectsSubmenu,
    themeSubmenu,
};

// One line of a session menu: a button, a divider, a dimmed line of text, or a submenu the
// window fills in when the menu is drawn.
struct SessionMenuEntry {
    enum class Kind { button, divider, note, submenu };
    Kind kind = Kind::button;
    std::string title{};
    bool isEnabled = true;
    std::string help{};
    SessionMenuAction action = SessionMenuAction::none;
    // The sessions the action works on.
    std::vector<SessionSummary> targets{};
    // The folder group a group menu's action works on.
    std::optional<ProjectKey> group{};
    // The user project an action takes sessions out of, or a folder into.
    std::optional<UserProjectID> project{};
    // A submenu's own items, when the presentation knows them.
    std::vector<SessionMenuEntry> children{};

    bool operator==(const SessionMenuEntry &) const = default;
};

// What the menu needs to know about the window and the session it was opened on.
struct SessionMenuFacts {
    explicit SessionMenuFacts(SessionSummary session) : session(std::move(session)) {}

    SessionSummary session;
    // Whether the menu acts on the list's selection when it holds the session among others.
    bool honoursSelection = false;
    bool offersGrid = false;
    // Whether the window can fill the Theme submenu (it has a runner with a theme library).
    bool offersTheme = false;
    // The user project under which the row is shown, for a row in a project's block.
    std::optional<UserProject> inProject;
    // The list's selected keys, and the selected sessions the list draws, in its order.
    std::unordered_set<SessionKey> listSelection;
    std::vector<SessionSummary> selectedSessions;

    bool hasRunner = false;
    bool hasWindowRegistry = false;
    // Whether a session runs here (its own run or the newest live run of its conversation).
    std::function<bool(const SessionSummary &)> runsHere;
    bool canRestart = false;
    bool canStop = false;
    std::optional<std::string> resumeBlockedReason;
    bool hasAttachCommand = false;
    // Whether the machines model shows the project's computer (always true for this one).
    bool showsProjectMachine = false;
    std::optional<std::string> newSessionBlockedReason;
};

// What a folder group's menu needs to know about the group and the window.
struct GroupMenuFacts {
    explicit GroupMenuFacts(ProjectGroup group) : group(std::move(group)) {}

    ProjectGroup group;
    bool hasRunner = false;
    // Whether the machines model shows the folder's computer (always true for this one).
    bool showsFolderMachine = false;
    std::optional<std::string> newSessionBlockedReason;
    // The active user projects none of whose folders is this group's folder, in their order.
    std::vector<UserProject> candidateProjects;
    // Whether the window can fill the Theme submenu.
    bool offersTheme = false;
    int archivable = 0;
    int archived = 0;
    // Unarchived sessions of the group that run here.
    int running = 0;
};

// The menu that acts on one listed session, or on every selected session when it was opened on
// a row among several selected ones.
namespace SessionActionsPresentation {

// The sessions the menu acts on: the selection when it honours it, holds the session and
// draws two or more, else the session alone.
std::vector<SessionSummary> targets(const SessionMenuFacts &facts);

std::vector<SessionMenuEntry> single(const SessionMenuFacts &facts);
std::vector<SessionMenuEntry> bulk(const std::vector<SessionSummary> &targets,
                                   const std::function<bool(const SessionSummary &)> &runsHere);
// The single menu for fewer than two targets, else the bulk one.
std::vector<SessionMenuEntry> entries(const SessionMenuFacts &facts);

// A folder group's menu: a new session in its folder, a project made of the folder or the folder
// added to one, the folder's theme, and archiving or unarchiving the group.
std::vector<SessionMenuEntry> group(const GroupMenuFacts &facts);

// "1 running session stays on the list", "3 running sessions stay on the list".
std::string runningNote(int running);

} // namespace SessionActionsPresentation

} // namespace corvane::ui
