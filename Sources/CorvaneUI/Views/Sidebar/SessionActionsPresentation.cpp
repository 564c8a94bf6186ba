/*
 * Builds session and folder-group menus as plain lists of entries from a facts struct, keeping no
 * state between calls. For a session, entries() first asks targets() which sessions are meant,
 * then hands over to single() or bulk(). single() joins four sections with dividers, after working
 * out once whether the session runs here, while bulk() sorts the targets into lists and gives each
 * button the sessions it can act on. group() works from counts already in its facts and stamps its
 * actions with the group's key instead of sessions. An action that is blocked for now mostly stays
 * in the menu disabled, in places with a note below giving the reason.
 */
#include "CorvaneUI/Views/Sidebar/SessionActionsPresentation.h"

#include "CorvaneUI/WindowModel/WindowRules.h"

#include <algorithm>

namespace corvane::ui::SessionActionsPresentation {

namespace {

using Entry = SessionMenuEntry;
using Action = SessionMenuAction;

// Leaves group, project and children at their defaults; callers that need them set them on the
// returned entry.
Entry button(std::string title, Action action, std::vector<SessionSummary> targets,
             bool isEnabled = true, std::string help = {}) {
    return Entry{Entry::Kind::button, std::move(title), isEnabled,
                 std::move(help),     action,           std::move(targets)};
}

Entry divider() {
    return Entry{Entry::Kind::divider, {}, true, {}, Action::none, {}};
}

// A note is disabled and has no action, so it can be read but not chosen.
Entry note(std::string text) {
    return Entry{Entry::Kind::note, std::move(text), false, {}, Action::none, {}};
}

Entry submenu(std::string title, Action action, std::vector<SessionSummary> targets) {
    return Entry{Entry::Kind::submenu, std::move(title), true, {}, action, std::move(targets)};
}

// The callback is tested before it is called, since calling an empty std::function throws. Without
// a runner or a callback, a session counts as not running here.
bool runs(const SessionMenuFacts &facts, const SessionSummary &session) {
    return facts.hasRunner && facts.runsHere && facts.runsHere(session);
}

// Either sign is enough: the project is marked missing, or the session's own availability says so.
// A session without a project can therefore still count as having lost its folder.
bool folderIsMissing(const SessionSummary &session) {
    return (session.project() && session.project()->isMissing) ||
           session.availability() == SessionAvailability::folderMissing;
}

// Needs a runner and a project whose folder is present. A project without a machine passes at
// once; one on another machine also needs showsProjectMachine.
bool offersNewSession(const SessionMenuFacts &facts) {
    const auto &project = facts.session.project();
    if (!project || project->isMissing || !facts.hasRunner)
        return false;
    return !project->machine || facts.showsProjectMachine;
}

void addOpening(std::vector<Entry> &menu, const SessionMenuFacts &facts) {
    const std::vector<SessionSummary> one{facts.session};
    menu.push_back(
        button("Open in New Window", Action::openInNewWindow, one, true,
               "Opens this session in a window of its own. It never stops the process."));
    // Two separate facts decide here: offersGrid whether the item appears, hasWindowRegistry
    // whether it can be chosen.
    if (facts.offersGrid)
        menu.push_back(button("Open in Grid", Action::openInGrid, one, facts.hasWindowRegistry,
                              "Opens this session in a window of its own, filling the display."));
    if (offersNewSession(facts)) {
        // The reason both disables the button and becomes the note below it, so the optional is
        // read only when it holds a value.
        const bool blocked = facts.newSessionBlockedReason.has_value();
        menu.push_back(
            button("New Session in This Folder…", Action::newSessionInFolder, one, !blocked));
        if (blocked)
            menu.push_back(note(*facts.newSessionBlockedReason));
    }
}

void addEditing(std::vector<Entry> &menu, const SessionMenuFacts &facts, bool runsHere) {
    const SessionSummary &session = facts.session;
    const std::vector<SessionSummary> one{session};
    menu.push_back(button("Rename…", Action::rename, one));
    // Going back to the automatic name makes sense only when the present one was typed by the
    // user.
    if (session.displayNameSource() == SessionSummary::DisplayNameSource::userEntered)
        menu.push_back(button("Use the Automatic Name", Action::useAutomaticName, one));
    menu.push_back(session.isPinned() ? button("Unpin", Action::unpin, one)
                                      : button("Pin", Action::pin, one));
    // A session that runs here can't be archived, so Archive is shown disabled. Unarchive doesn't
    // depend on the process.
    menu.push_back(session.isArchived() ? button("Unarchive", Action::unarchive, one)
                                        : button("Archive", Action::archive, one, !runsHere));
    if (facts.inProject) {
        const auto &member = session.userProjects();
        // The row stands in a project's block, but the item appears only if the session itself
        // lists that project among its user projects.
        if (std::find(member.begin(), member.end(), facts.inProject->id()) != member.end()) {
            Entry remove =
                button("Remove from " + facts.inProject->name, Action::removeFromProject, one);
            // The targets say which sessions to take out; the project must be set as well to say
            // out of which one.
            remove.project = facts.inProject->id();
            menu.push_back(std::move(remove));
        }
    }
    menu.push_back(submenu("Projects", Action::projectsSubmenu, one));
    if (facts.offersTheme)
        menu.push_back(submenu("Theme", Action::themeSubmenu, one));
}

void addProcess(std::vector<Entry> &menu, const SessionMenuFacts &facts, bool runsHere) {
    const std::vector<SessionSummary> one{facts.session};
    // A running process gets Restart and Stop, and the early return keeps Resume out of the same
    // menu.
    if (runsHere) {
        menu.push_back(button("Restart Process", Action::restart, one, facts.canRestart));
        menu.push_back(button("Stop Process…", Action::stop, one, facts.canStop));
        return;
    }
    // A blocking reason counts only when there is a runner. Without one, Resume stays enabled
    // whatever the reason holds.
    const bool blocked = facts.hasRunner && facts.resumeBlockedReason.has_value();
    menu.push_back(button("Resume", Action::resume, one, !blocked));
}

void addFolderAndCopies(std::vector<Entry> &menu, const SessionMenuFacts &facts, bool runsHere) {
    const SessionSummary &session = facts.session;
    const std::vector<SessionSummary> one{session};
    // A folder on another machine can't be shown in the local file manager, so its path is copied
    // instead. With no working directory, neither item appears.
    if (session.workingDirectory())
        menu.push_back(session.machine() ? button("Copy Folder Path", Action::copyFolderPath, one)
                                         : button("Reveal Folder in the File Manager",
                                                  Action::revealFolder, one));
    if (folderIsMissing(session))
        menu.push_back(button("Locate Folder…", Action::locateFolder, one));
    menu.push_back(button("Copy Session ID", Action::copySessionID, one));
    if (runsHere && facts.hasAttachCommand)
        menu.push_back(button(
            "Copy Attach Command", Action::copyAttachCommand, one, true,
            "Copies a command that shows this session in any terminal. Corvane keeps showing it "
            "too."));
}

} // namespace

// The selection counts by its keys, but the sessions returned are those the list draws. With three
// keys selected and one drawn, this returns one session, and entries() then falls back to the
// single menu for the session the menu was opened on.
std::vector<SessionSummary> targets(const SessionMenuFacts &facts) {
    if (facts.honoursSelection && facts.listSelection.size() >= 2 &&
        facts.listSelection.contains(facts.session.key()))
        return facts.selectedSessions;
    return {facts.session};
}

std::vector<SessionMenuEntry> single(const SessionMenuFacts &facts) {
    const bool runsHere = runs(facts, facts.session);
    std::vector<Entry> menu;
    addOpening(menu, facts);
    menu.push_back(divider());
    addEditing(menu, facts, runsHere);
    menu.push_back(divider());
    addProcess(menu, facts, runsHere);
    menu.push_back(divider());
    addFolderAndCopies(menu, facts, runsHere);
    return menu;
}

// Archived targets, idle ones and running ones are told apart, and pinning is judged separately.
// For five targets with one archived, two running and two idle, Archive gets two sessions, the
// note counts two and Unarchive gets one. An empty runsHere means no target counts as running.
std::vector<SessionMenuEntry> bulk(const std::vector<SessionSummary> &targets,
                                   const std::function<bool(const SessionSummary &)> &runsHere) {
    std::vector<SessionSummary> archivable, archived, unpinned;
    for (const SessionSummary &session : targets) {
        // Archived is tested first, so a session that is both archived and running goes to
        // Unarchive and is left out of the running count.
        if (session.isArchived())
            archived.push_back(session);
        else if (!(runsHere && runsHere(session)))
            archivable.push_back(session);
        if (!session.isPinned())
            unpinned.push_back(session);
    }
    // What is in neither list is unarchived and running. No target enters both lists, so the
    // unsigned subtraction can't wrap below zero.
    const int running = int(targets.size() - archivable.size() - archived.size());

    std::vector<Entry> menu;
    // Unpin appears only when every target is pinned. In a mixed selection Pin takes just the
    // unpinned ones: of four targets with one pinned, it counts and carries three.
    if (unpinned.empty())
        menu.push_back(
            button(WindowRules::bulkTitle("Unpin", int(targets.size())), Action::unpin, targets));
    else
        menu.push_back(
            button(WindowRules::bulkTitle("Pin", int(unpinned.size())), Action::pin, unpinned));
    menu.push_back(submenu("Projects", Action::projectsSubmenu, targets));
    menu.push_back(divider());
    if (!archivable.empty()) {
        menu.push_back(button(WindowRules::bulkTitle("Archive", int(archivable.size())),
                              Action::archive, archivable));
        // The note explains why Archive counts fewer sessions than are selected. When all targets
        // run, there is no Archive button and so no note.
        if (running >= 1)
            menu.push_back(note(runningNote(running)));
    }
    if (!archived.empty())
        menu.push_back(button(WindowRules::bulkTitle("Unarchive", int(archived.size())),
                              Action::unarchive, archived));
    return menu;
}

std::vector<SessionMenuEntry> entries(const SessionMenuFacts &facts) {
    const std::vector<SessionSummary> shown = targets(facts);
    if (shown.size() < 2)
        return single(facts);
    // The lambda holds facts by reference, which is enough because bulk() calls it before
    // returning and keeps no copy in the entries.
    std::function<bool(const SessionSummary &)> runsHere = [&facts](const SessionSummary &s) {
        return runs(facts, s);
    };
    return bulk(shown, runsHere);
}

std::vector<SessionMenuEntry> group(const GroupMenuFacts &facts) {
    std::vector<Entry> menu;
    // Takes the entry by value, stamps it with the group's key and returns it. Notes and dividers
    // have no action and go without.
    auto forGroup = [&facts](Entry entry) {
        entry.group = facts.group.id;
        return entry;
    };
    const auto &folder = facts.group.project;
    if (folder && !folder->isMissing && facts.hasRunner &&
        (!folder->machine || facts.showsFolderMachine)) {
        const bool blocked = facts.newSessionBlockedReason.has_value();
        menu.push_back(forGroup(button("New Session in " + facts.group.displayName() + "…",
                                       Action::newSessionInFolder, {}, !blocked)));
        if (blocked)
            menu.push_back(note(*facts.newSessionBlockedReason));
    }
    if (folder && !folder->isMissing) {
        menu.push_back(forGroup(button("Make Project…", Action::makeProject, {})));
        // Unlike the Projects and Theme submenus, this one is filled here, so its own action is
        // none and its children do the work. Each child carries both the folder group and the
        // project to add it to.
        if (!facts.candidateProjects.empty()) {
            Entry into = forGroup(submenu("Add Folder to Project", Action::none, {}));
            for (const UserProject &project : facts.candidateProjects) {
                Entry add = forGroup(button(project.name, Action::addFolderToProject, {}));
                add.project = project.id();
                into.children.push_back(std::move(add));
            }
            menu.push_back(std::move(into));
        }
        menu.push_back(divider());
    }
    // The theme is offered even for a missing folder, unlike the items above that need the folder
    // itself.
    if (folder && facts.offersTheme) {
        menu.push_back(forGroup(submenu("Theme", Action::themeSubmenu, {})));
        menu.push_back(divider());
    }
    // The running note belongs to the Archive button, so a group with running sessions but nothing
    // to archive shows neither.
    if (facts.archivable > 0) {
        menu.push_back(forGroup(
            button(WindowRules::bulkTitle("Archive", facts.archivable), Action::archiveGroup, {})));
        if (facts.running > 0)
            menu.push_back(note(runningNote(facts.running)));
    }
    if (facts.archived > 0)
        menu.push_back(forGroup(button(WindowRules::bulkTitle("Unarchive", facts.archived),
                                       Action::unarchiveGroup, {})));
    return menu;
}

// Only one takes the singular. The callers here ask only when at least one session runs.
std::string runningNote(int running) {
    return running == 1 ? "1 running session stays on the list"
                        : std::to_string(running) + " running sessions stay on the list";
}

} // namespace corvane::ui::SessionActionsPresentation
