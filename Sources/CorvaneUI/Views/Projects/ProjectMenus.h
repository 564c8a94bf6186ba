#pragma once

#include "CorvaneUI/Views/Common/ThemeMenu.h"

#include "model/SessionSummary.h"
#include "model/UserProject.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace corvane::ui {

class ProjectOperations;
class UndoManager;
class UserProjects;

// One entry of a project menu as a plain value: what it says and what choosing it does.
struct ProjectMenuEntry {
    enum class Kind { action, toggle, submenu, separator, note };
    Kind kind = Kind::action;
    std::string title;
    bool checked = false;
    // A symbol name for Icons::named, or empty.
    std::string symbol;
    std::function<void()> run;
    std::vector<ProjectMenuEntry> children;
};

namespace ProjectMenus {

// The entries' choices go to the window's project operations, and do nothing once those are
// gone; what else they reach outlives them, and is read only while they live.

// What a project's menu reads besides the operations: whether sessions can start in the window
// (not without a runner), and the Theme submenu's parts.
struct Services {
    bool startsSessions = false;
    ThemeMenu::Services themes{};
};

// The context menu of one project's row.
std::vector<ProjectMenuEntry> projectActions(const Services &services,
                                             ProjectOperations &operations,
                                             const UserProject &project, UndoManager *undo);
// The "Projects" submenu for chosen sessions: into or out of projects, or a new project.
std::vector<ProjectMenuEntry> projectsMenu(const UserProjects *projects,
                                           ProjectOperations &operations,
                                           std::vector<SessionSummary> sessions, UndoManager *undo);
// The projects the "Projects" submenu lists: every unarchived one, then the archived ones that
// hold a chosen session.
std::vector<UserProject> listed(const UserProjects *projects,
                                const std::vector<SessionSummary> &sessions);

// Adds the entries to a menu; actions run on the main thread when chosen.
void fill(QMenu *menu, const std::vector<ProjectMenuEntry> &entries);

} // namespace ProjectMenus
} // namespace corvane::ui
