/*
 * Builds the project menus as plain ProjectMenuEntry values first, and turns them into Qt actions
 * only in fill(), so what a menu offers can be examined without a widget. The builders capture
 * what a choice needs by value: ids, projects, sessions, and QPointers to the operations and the
 * undo manager. A choice made after the operations are gone therefore does nothing. State shown in
 * an entry, such as a tick, is the state at build time, so a menu is meant to be built anew for
 * each opening.
 */
#include "CorvaneUI/Views/Projects/ProjectMenus.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace corvane::ui::ProjectMenus {

namespace {

using EntryKind = ProjectMenuEntry::Kind;

ProjectMenuEntry action(std::string title, std::function<void()> run) {
    return {EntryKind::action, std::move(title), false, {}, std::move(run), {}};
}

ProjectMenuEntry separator() {
    return {EntryKind::separator, {}, false, {}, {}, {}};
}

// The Theme submenu as project menu entries; `operations` stands for the window's facets.
ProjectMenuEntry themeMenu(const ThemeMenu::Services &themes,
                           const QPointer<ProjectOperations> &operations,
                           const ThemeMenu::Scope &scope) {
    ProjectMenuEntry menu{EntryKind::submenu, "Theme", false, {}, {}, {}};
    // Keeps the order that ThemeMenu gives and maps each line to one entry, so a new kind of line
    // needs its own case here or it is dropped silently.
    for (const ThemeMenu::Entry &line : ThemeMenu::entries(themes, scope)) {
        switch (line.kind) {
        case ThemeMenu::Entry::Kind::divider:
            menu.children.push_back(separator());
            break;
        case ThemeMenu::Entry::Kind::editThemes:
            // A disabled line becomes a note, which fill() adds greyed out; the closure it still
            // carries is then never connected.
            menu.children.push_back({line.isEnabled ? EntryKind::action : EntryKind::note,
                                     line.title,
                                     false,
                                     {},
                                     [operations, show = themes.showSettings] {
                                         // `operations` is not used for the call itself: while it
                                         // lives, the services behind `show` may be reached.
                                         // `show` may also be empty.
                                         if (operations && show)
                                             show("themes");
                                     },
                                     {}});
            break;
        case ThemeMenu::Entry::Kind::theme:
            // The tick comes from `line.isChecked`, while choosing the line sets `line.value` for
            // the scope whatever the tick was.
            menu.children.push_back({EntryKind::toggle,
                                     line.title,
                                     line.isChecked,
                                     {},
                                     [operations, themes, scope, value = line.value] {
                                         if (operations)
                                             ThemeMenu::set(themes, scope, value);
                                     },
                                     {}});
            break;
        }
    }
    return menu;
}

} // namespace

std::vector<ProjectMenuEntry> projectActions(const Services &services,
                                             ProjectOperations &operations,
                                             const UserProject &project, UndoManager *undo) {
    // The closures outlive this call, so they hold guarded pointers instead of the reference and
    // the raw pointer. QPointer turns null when its object is destroyed; a lost undo manager just
    // reaches the operations as a null pointer.
    QPointer<ProjectOperations> guarded(&operations);
    QPointer<UndoManager> manager(undo);
    const UserProjectID id = project.id();
    std::vector<ProjectMenuEntry> entries;
    // The entry and its separator come and go together, so a menu for an archived project, or for
    // a window that cannot start sessions, begins with Rename and not with a stray line.
    if (!project.isArchived() && services.startsSessions) {
        entries.push_back(action("New Session in " + project.name + "\u2026", [guarded, project] {
            if (guarded)
                guarded->showNewSession(project);
        }));
        entries.push_back(separator());
    }
    entries.push_back(action("Rename\u2026", [guarded, project] {
        if (guarded)
            guarded->showRename(project);
    }));
    // Without themes to offer the submenu is left out whole, while the separator after it still
    // closes the Rename group.
    if (ThemeMenu::themes(services.themes))
        entries.push_back(
            themeMenu(services.themes, guarded, ThemeMenu::UserProjectScope{id, project.name}));
    entries.push_back(separator());
    // A project without folder rules gets no submenu, since it would hold only the closing note.
    // With two rules it holds three entries: two "Stop Adding from" actions and the note.
    if (!project.folders.empty()) {
        ProjectMenuEntry folders{EntryKind::submenu, "Folders", false, {}, {}, {}};
        for (const ProjectFolderRule &rule : project.folders) {
            const ProjectKey folder = rule.folder;
            folders.children.push_back(
                action("Stop Adding from \u201c" + ProjectOperations::folderName(folder) + "\u201d",
                       [guarded, manager, folder, id] {
                           if (guarded)
                               guarded->removeFolder(folder, id, manager.data());
                       }));
        }
        folders.children.push_back({EntryKind::note,
                                    "Sessions already in " + project.name + " stay in it.",
                                    false,
                                    {},
                                    {},
                                    {}});
        entries.push_back(std::move(folders));
    }
    entries.push_back(action("Add Folder\u2026", [guarded, project] {
        if (guarded)
            guarded->chooseFolder(project);
    }));
    // Captured for the toggle below, so a click asks for the opposite of what the menu showed. If
    // the setting changed to that value while the menu was open, the click leaves it there instead
    // of flipping it back.
    const bool folds = project.foldsOlderSessions;
    entries.push_back({EntryKind::toggle,
                       "Fold Older Sessions",
                       folds,
                       {},
                       [guarded, id, folds] {
                           if (guarded)
                               guarded->setFoldsOlderSessions(!folds, id);
                       },
                       {}});
    entries.push_back(separator());
    // Only one of the two is offered. Both pass the id and not the project, so they act on the
    // project as it is when chosen; the entries that open a sheet or question carry the copy made
    // here.
    if (project.isArchived())
        entries.push_back(action("Unarchive", [guarded, manager, id] {
            if (guarded)
                guarded->requestUnarchive(id, manager.data());
        }));
    else
        entries.push_back(action("Archive", [guarded, manager, id] {
            if (guarded)
                guarded->archiveProject(id, manager.data());
        }));
    entries.push_back(action("Delete\u2026", [guarded, project] {
        if (guarded)
            guarded->setProjectDeletion(project);
    }));
    return entries;
}

std::vector<UserProject> listed(const UserProjects *projects,
                                const std::vector<SessionSummary> &sessions) {
    if (!projects)
        return {};
    // Active projects keep their order and come first. With active A and B, and archived C and D
    // of which only C holds one of the sessions, the result is A, B, C.
    std::vector<UserProject> result = projects->active();
    for (const UserProject &project : projects->archived())
        if (ProjectOperations::membership(sessions, project.id()) != MembershipMark::none)
            result.push_back(project);
    return result;
}

std::vector<ProjectMenuEntry> projectsMenu(const UserProjects *projects,
                                           ProjectOperations &operations,
                                           std::vector<SessionSummary> sessions,
                                           UndoManager *undo) {
    QPointer<ProjectOperations> guarded(&operations);
    QPointer<UndoManager> manager(undo);
    std::vector<ProjectMenuEntry> entries;
    // The loop runs over a temporary list, so each closure copies the id and the sessions and
    // keeps no reference to `project`.
    for (const UserProject &project : listed(projects, sessions)) {
        const UserProjectID id = project.id();
        const MembershipMark mark = ProjectOperations::membership(sessions, id);
        std::string title = project.name + (project.isArchived() ? " (Archived)" : "");
        // The mark is read again when chosen: all takes every session out, else all go in.
        auto run = [guarded, manager, sessions, id] {
            if (guarded)
                guarded->toggleMembership(sessions, id, manager.data());
        };
        // A tick has two states, so a partial membership is drawn as a plain action with a minus
        // symbol. For three chosen sessions, one of them in the project gives the minus, all three
        // a ticked toggle, and none an unticked one.
        if (mark == MembershipMark::some)
            entries.push_back({EntryKind::action, std::move(title), false, "minus", run, {}});
        else
            entries.push_back(
                {EntryKind::toggle, std::move(title), mark == MembershipMark::all, {}, run, {}});
    }
    // With no project listed the menu is the single New Project entry, without a line above it.
    if (!entries.empty())
        entries.push_back(separator());
    entries.push_back(action("New Project\u2026", [guarded, sessions] {
        if (guarded)
            guarded->showNewProject(sessions);
    }));
    return entries;
}

// Appends to whatever `menu` already holds and does not clear it. Submenus are filled by
// recursion, and Qt makes the menus and actions created here children of their menu, so they go
// when it goes.
void fill(QMenu *menu, const std::vector<ProjectMenuEntry> &entries) {
    for (const ProjectMenuEntry &entry : entries) {
        switch (entry.kind) {
        case EntryKind::separator:
            menu->addSeparator();
            break;
        case EntryKind::submenu:
            fill(menu->addMenu(toQString(entry.title)), entry.children);
            break;
        case EntryKind::note:
            // A note is an ordinary action that cannot be chosen; its `run` is not looked at.
            menu->addAction(toQString(entry.title))->setEnabled(false);
            break;
        case EntryKind::action:
        case EntryKind::toggle: {
            QAction *item = menu->addAction(toQString(entry.title));
            if (!entry.symbol.empty())
                item->setIcon(Icons::named(entry.symbol));
            if (entry.kind == EntryKind::toggle) {
                // An action must be checkable before setChecked() has an effect. Setting the tick
                // does not emit triggered(), so filling a menu never runs a choice.
                item->setCheckable(true);
                item->setChecked(entry.checked);
            }
            // Copied because the entries are often a temporary that is gone before the user picks
            // anything. An empty `run` is allowed and makes the choice do nothing. `menu` is the
            // connection's context, so the connection ends with it.
            std::function<void()> run = entry.run;
            QObject::connect(item, &QAction::triggered, menu, [run] {
                if (run)
                    run();
            });
            break;
        }
        }
    }
}

} // namespace corvane::ui::ProjectMenus
