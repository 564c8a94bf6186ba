/*
 * Gathers what the window knows of a session or a folder group into facts, has
 * SessionActionsPresentation turn them into entries, draws those into a QMenu and carries out the
 * one chosen. For a session, facts feeds entries, whose result fill hands to draw; groupFacts and
 * fillGroup do the same for a folder, and both kinds of choice end in run. Drawing and choosing
 * happen at different times, so a choice keeps copies of its entry, the services and the options,
 * and first checks that the window's tabs still exist. The facets are plain pointers that own
 * nothing.
 */
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

#include "CorvaneUI/Views/Projects/ProjectMenus.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Platform/SystemOpener.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Projects/ProjectFolderCandidate.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/SessionRestart.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <QMenu>

#include <algorithm>

namespace corvane::ui {

namespace {

// Opens the New Session sheet on the folder: on its computer when this window shows that
// computer, else on this computer without a folder.
void showNewSession(WindowFlags &flags, const MachinesModel *machines, const ProjectRef &project) {
    // A project that names no machine counts as shown, even without a machines model; one that
    // names a machine needs a model that shows it. Otherwise machine and directory are both
    // cleared, because the path means nothing on a different computer.
    const bool showsMachine = !project.machine || (machines && machines->shows(project.machine));
    flags.setNewSessionMachine(showsMachine ? project.machine : std::nullopt);
    // A missing folder on a shown machine keeps the machine and drops only the path.
    flags.setNewSessionDirectory(showsMachine && !project.isMissing
                                     ? std::optional<std::filesystem::path>(project.path)
                                     : std::nullopt);
    // The sheet's fields are all set, the project to none, before it is made visible, so it does
    // not open on values left from an earlier time.
    flags.setNewSessionProject(std::nullopt);
    flags.setNewSessionVisible(true);
}

} // namespace

// No reason means only that nothing is known against starting: a project without a machine, a null
// model, a machine without a badge and a badge without a state all give none. Only a known state
// other than connected yields a clause.
std::optional<std::string>
SessionActionsMenu::newSessionBlockedReason(const MachinesModel *machines,
                                            const ProjectRef &project) {
    if (!project.machine || !machines)
        return std::nullopt;
    const auto badge = machines->badges().find(*project.machine);
    if (badge == machines->badges().end() || !badge->second.state ||
        badge->second.state->kind == core::MachineState::Kind::connected)
        return std::nullopt;
    return MachineWording::notConnectedClause(badge->second.name, badge->second.state);
}

// Reads the facets without null checks, so it must run while the window has them. The result is a
// snapshot, except for runsHere, which asks the lookup each time it is called.
SessionMenuFacts SessionActionsMenu::facts(const Services &services, const SessionSummary &session,
                                           const Options &options) {
    const Facets &window = services.window;
    SessionMenuFacts facts{session};
    facts.honoursSelection = options.honoursSelection;
    facts.offersGrid = options.offersGrid;
    const auto &selection = window.tabs->listSelection();
    facts.listSelection = {selection.begin(), selection.end()};
    // The selection counts only when the menu is on one of its rows: with A and B selected, a menu
    // on A gets both, while one on C leaves selectedSessions as it was built.
    if (options.honoursSelection && selection.size() >= 2 && selection.contains(session.key()))
        facts.selectedSessions = window.flags->drawnSelection();
    // An unset isRegistered has to be ruled out first, since calling an empty std::function
    // throws.
    facts.hasWindowRegistry = services.peers.isRegistered && services.peers.isRegistered() &&
                              options.openInGrid != nullptr;
    // The runner's facts are filled in only when all three parts are there; with one missing they
    // keep their defaults.
    if (const RunLookup *lookup = services.lookup;
        lookup && services.resuming && services.stopping) {
        facts.hasRunner = true;
        // Captures the lookup pointer itself, so the facts may outlive the services they came from
        // but not the lookup.
        facts.runsHere = [lookup](const SessionSummary &s) {
            return lookup->runningKey(s).has_value();
        };
        facts.resumeBlockedReason = services.resuming->resumeBlockedReason(session);
        // Two steps, either of which may find nothing: the session's running key, then the run
        // under that key. Without a run canStop is false and the stopping part is not asked.
        const auto live = lookup->runningKey(session);
        const auto run = live ? lookup->running(*live) : std::nullopt;
        facts.canStop = run && services.stopping->canStop(*run);
    }
    facts.offersTheme = ThemeMenu::themes(services.themes) != nullptr;
    facts.inProject = options.inProject;
    facts.canRestart = window.restarts->canRestart(session);
    facts.hasAttachCommand = window.front->attachCommand(session).has_value();
    if (const auto &project = session.project()) {
        facts.showsProjectMachine =
            !project->machine || (services.machines && services.machines->shows(project->machine));
        facts.newSessionBlockedReason = newSessionBlockedReason(services.machines, *project);
    }
    return facts;
}

// Each function holds its own copy of the services, so a view may keep them after the caller's are
// gone. The copied pointers keep no window alive: call either one only while the window's facets
// exist.
SessionActionsMenu::ForWindow SessionActionsMenu::forWindow(Services services) {
    return {.entries =
                [services](const SessionSummary &session, const Options &options) {
                    return entries(services, session, options);
                },
            .fill = [services](QMenu &menu, const SessionSummary &session,
                               const Options &options) { fill(menu, services, session, options); }};
}

// Which entries there are and how they read is decided by SessionActionsPresentation from the
// facts alone; a new condition on the window's state therefore belongs in facts.
std::vector<SessionMenuEntry> SessionActionsMenu::entries(const Services &services,
                                                          const SessionSummary &session,
                                                          const Options &options) {
    return SessionActionsPresentation::entries(facts(services, session, options));
}

void SessionActionsMenu::fill(QMenu &menu, const Services &services, const SessionSummary &session,
                              const Options &options) {
    // The facets go with their window, all at once.
    QPointer<WindowTabs> live(services.window.tabs);
    // The entries are worked out once, here, and do not follow later changes. The first callback
    // runs when the user picks something, perhaps after the window has gone, so the tabs pointer
    // is tested there on behalf of all the facets. The second runs before draw returns.
    draw(
        menu, entries(services, session, options),
        [live, services, options](const SessionMenuEntry &entry) {
            if (live)
                run(services, entry, options);
        },
        [services, options](QMenu &parent, const SessionMenuEntry &entry) {
            addSubmenu(parent, services, entry, options);
        });
}

void SessionActionsMenu::addSubmenu(QMenu &menu, const Services &services,
                                    const SessionMenuEntry &entry, const Options &options) {
    // The Theme branch takes the first target, which an empty list does not have. Projects acts on
    // all the targets, Theme on that first session alone.
    if (entry.targets.empty())
        return;
    if (entry.action == SessionMenuAction::projectsSubmenu)
        ProjectMenus::fill(menu.addMenu(toQString(entry.title)),
                           ProjectMenus::projectsMenu(services.projects,
                                                      *services.window.projectOperations,
                                                      entry.targets, options.undo));
    else if (entry.action == SessionMenuAction::themeSubmenu)
        ThemeMenu::add(menu, services.themes, ThemeMenu::SessionScope{entry.targets.front()});
}

// A submenu entry with children is drawn by recursion with the same callbacks; one without is left
// to `submenu`, and adds nothing when that is unset. The callbacks are copied into what is drawn,
// so whatever `chosen` captures must stay valid as long as the menu does.
void SessionActionsMenu::draw(QMenu &menu, const std::vector<SessionMenuEntry> &entries,
                              std::function<void(const SessionMenuEntry &)> chosen,
                              std::function<void(QMenu &, const SessionMenuEntry &)> submenu) {
    // QMenu shows no action tooltips unless told to, and the entries' help would stay unseen. The
    // recursion sets this on nested menus too.
    menu.setToolTipsVisible(true);
    for (const SessionMenuEntry &entry : entries) {
        switch (entry.kind) {
        case SessionMenuEntry::Kind::submenu:
            if (!entry.children.empty())
                draw(*menu.addMenu(toQString(entry.title)), entry.children, chosen, submenu);
            else if (submenu)
                submenu(menu, entry);
            break;
        case SessionMenuEntry::Kind::divider:
            menu.addSeparator();
            break;
        case SessionMenuEntry::Kind::note:
            // A note is a disabled action: it can be read but not picked, and nothing is connected
            // to it.
            menu.addAction(toQString(entry.title))->setEnabled(false);
            break;
        case SessionMenuEntry::Kind::button: {
            QAction *action = menu.addAction(toQString(entry.title));
            action->setEnabled(entry.isEnabled);
            if (!entry.help.empty())
                action->setToolTip(toQString(entry.help));
            // The entry is captured by value because the list being drawn is often a temporary,
            // gone before the user picks. With the menu as context, the connection ends when the
            // menu is destroyed.
            QObject::connect(action, &QAction::triggered, &menu,
                             [chosen, entry] { chosen(entry); });
            break;
        }
        }
    }
}

// The lookup alone makes hasRunner true here, whereas a session's facts also ask for the resuming
// and stopping parts.
GroupMenuFacts SessionActionsMenu::groupFacts(const Services &services, const ProjectGroup &group) {
    GroupMenuFacts facts(group);
    facts.hasRunner = services.lookup != nullptr;
    if (const auto &folder = group.project) {
        facts.showsFolderMachine =
            !folder->machine || (services.machines && services.machines->shows(folder->machine));
        facts.newSessionBlockedReason = newSessionBlockedReason(services.machines, *folder);
    }
    // A group without a project has no key to keep a theme under, so it is offered none.
    facts.offersTheme = group.project && ThemeMenu::themes(services.themes) != nullptr;
    const auto candidate = ProjectFolderCandidate::fromGroup(group);
    if (candidate && services.projects)
        for (UserProject &project : services.projects->active()) {
            // Projects that already list the folder are left out: for folder F, with P listing F
            // and G and Q listing only G, just Q becomes a candidate.
            const bool listsFolder = std::any_of(
                project.folders.begin(), project.folders.end(), [&](const ProjectFolderRule &rule) {
                    return rule.folder.rawValue() == candidate->key.rawValue();
                });
            if (!listsFolder)
                facts.candidateProjects.push_back(std::move(project));
        }
    facts.archivable = int(services.window.archiving->archivableSessions(group).size());
    facts.archived = int(SessionArchiving::archivedSessions(group).size());
    // Archived sessions are not counted even while they run: of three running sessions, one of
    // them archived, two are counted.
    if (const RunLookup *lookup = services.lookup)
        for (const SessionSummary &session : group.sessions)
            if (!session.isArchived() && lookup->runningKey(session))
                ++facts.running;
    return facts;
}

void SessionActionsMenu::fillGroup(QMenu &menu, const Services &services, const ProjectGroup &group,
                                   const Options &options) {
    QPointer<WindowTabs> live(services.window.tabs);
    // The callback for choices copies the services, as it runs later, and needs no group, because
    // run looks that up again from the entry. The submenu callback may hold references, since draw
    // calls it before returning and keeps no copy of it.
    draw(
        menu, SessionActionsPresentation::group(groupFacts(services, group)),
        [live, services, options](const SessionMenuEntry &entry) {
            if (live)
                run(services, entry, options);
        },
        // The folder's own terminal theme.
        [&services, &group](QMenu &parent, const SessionMenuEntry &entry) {
            if (entry.action == SessionMenuAction::themeSubmenu && group.project)
                ThemeMenu::add(parent, services.themes,
                               ThemeMenu::ProjectScope{group.project->key(), group.displayName()});
        });
}

void SessionActionsMenu::openInNewWindow(const Services &services, const SessionSummary &session,
                                         const Options &options) {
    // The other windows are asked first. When one shows the session, its identity goes to
    // openWindow and this window keeps what it has.
    if (services.peers.takeKeyboard)
        if (const auto other = services.peers.takeKeyboard(session.key())) {
            if (options.openWindow)
                options.openWindow(*other);
            return;
        }
    // The session is given up before the new window is asked for, so the two do not both claim it.
    services.window.tabs->relinquish(session.key(), {});
    if (options.openWindow)
        options.openWindow(WindowID::openingFor(session.key()));
}

namespace {

// The group as the list shows it now; none once it is gone.
std::optional<ProjectGroup> listedGroup(const SessionBrowserModel &browser, const ProjectKey &key) {
    // Returns a copy, so the caller's group stays whole even if acting on it changes the list.
    for (const ProjectGroup &group : browser.groups())
        if (group.id == key)
            return group;
    return std::nullopt;
}

// The project as the window knows it now; nothing once it is gone.
void addFolderToProject(ProjectOperations &operations, const UserProjects *projects,
                        const ProjectGroup &group, const UserProjectID &id) {
    if (projects)
        if (const auto project = projects->project(id))
            operations.showAddFolder(group, *project);
}

// A folder the desktop does not show is told in the window's failure alert.
void revealFolder(const SessionActionsMenu::Services &services,
                  const std::filesystem::path &folder) {
    // A revealExternally that is set replaces the desktop's opener entirely: when it returns false
    // the failure is reported, and the opener is not tried as a second chance.
    const bool revealed = services.revealExternally ? services.revealExternally(folder)
                                                    : SystemOpener::reveal(folder);
    if (!revealed && services.window.questions)
        services.window.questions->setLaunchFailure(SystemOpener::notRevealed(folder));
}

} // namespace

// An entry of a folder's menu: it acts on the group as the list shows it now.
void SessionActionsMenu::runOnGroup(const Services &services, const SessionMenuEntry &entry,
                                    const Options &options) {
    const Facets &window = services.window;
    // Dereferences entry.group unchecked; run calls this only for entries that have one.
    const auto group = listedGroup(*window.browser, *entry.group);
    if (!group)
        return;
    // An entry whose needed part is absent, such as a new session for a group without a project,
    // matches no branch and does nothing.
    if (entry.action == SessionMenuAction::newSessionInFolder && group->project)
        showNewSession(*window.flags, services.machines, *group->project);
    else if (entry.action == SessionMenuAction::archiveGroup)
        window.archiving->archiveGroup(*group, options.undo);
    else if (entry.action == SessionMenuAction::unarchiveGroup)
        window.archiving->unarchiveGroup(*group, options.undo);
    else if (entry.action == SessionMenuAction::makeProject)
        window.projectOperations->showMakeProject(*group);
    else if (entry.action == SessionMenuAction::addFolderToProject && entry.project)
        addFolderToProject(*window.projectOperations, services.projects, *group, *entry.project);
}

void SessionActionsMenu::run(const Services &services, const SessionMenuEntry &entry,
                             const Options &options) {
    // Group entries are sent off before the targets are looked at, so they need none. This also
    // separates the two uses of newSessionInFolder: with a group it takes the group's folder,
    // without one the session's.
    if (entry.group) {
        runOnGroup(services, entry, options);
        return;
    }
    const Facets &window = services.window;
    if (entry.targets.empty())
        return;
    // This is the summary the entry was made with, not one read again at the moment of choice.
    const SessionSummary &session = entry.targets.front();
    switch (entry.action) {
    // Nothing to do here: the group actions belong to runOnGroup, and the submenus are filled by
    // their own menus. With no default label, a compiler can point out an action that has no case.
    case SessionMenuAction::none:
    case SessionMenuAction::archiveGroup:
    case SessionMenuAction::unarchiveGroup:
    case SessionMenuAction::makeProject:
    case SessionMenuAction::addFolderToProject:
    case SessionMenuAction::projectsSubmenu:
    case SessionMenuAction::themeSubmenu:
        break;
    case SessionMenuAction::removeFromProject:
        if (entry.project)
            window.projectOperations->setMembership(false, entry.targets, *entry.project,
                                                    options.undo);
        break;
    case SessionMenuAction::closeTab:
        window.tabClosing->close(session);
        break;
    case SessionMenuAction::closeOtherTabs:
        window.tabClosing->closeOtherSessions(session);
        break;
    // A target the window no longer has open is passed on as the entry's own copy.
    case SessionMenuAction::closeTabs:
        // Each close changes the open list: the next one reads the window again.
        for (const SessionSummary &target : entry.targets)
            window.tabClosing->close(window.tabs->session(target.key()).value_or(target));
        break;
    case SessionMenuAction::newTerminal:
        window.shellActions->newShell(session);
        break;
    case SessionMenuAction::openInNewWindow:
        openInNewWindow(services, session, options);
        break;
    case SessionMenuAction::openInGrid:
        if (options.openInGrid)
            options.openInGrid(entry.targets);
        break;
    case SessionMenuAction::newSessionInFolder:
        if (session.project())
            showNewSession(*window.flags, services.machines, *session.project());
        break;
    // Only hands the session to the window's questions; no name changes here, while the automatic
    // name below is applied at once by passing no name.
    case SessionMenuAction::rename:
        window.questions->setRenamingSession(session);
        break;
    case SessionMenuAction::useAutomaticName:
        window.edits->rename(session, std::nullopt);
        break;
    case SessionMenuAction::pin:
    case SessionMenuAction::unpin: {
        // Both actions share this path and differ only in the flag: unpinning three sessions makes
        // one call with false and the whole list, not three calls.
        const bool pinned = entry.action == SessionMenuAction::pin;
        if (entry.targets.size() == 1)
            window.edits->setPinned(pinned, session);
        else
            window.edits->setPinned(pinned, entry.targets);
        break;
    }
    case SessionMenuAction::archive:
        // The undo manager is passed on as it is, and is null when the options name none.
        window.archiving->archiveSessions(entry.targets, options.undo);
        break;
    case SessionMenuAction::unarchive:
        window.archiving->unarchiveSessions(entry.targets, options.undo);
        break;
    case SessionMenuAction::restart:
        window.restarts->restart(session);
        break;
    // Like renaming, this only raises the question; the run is not stopped here.
    case SessionMenuAction::stop:
        window.questions->setStoppingSession(session);
        break;
    case SessionMenuAction::resume:
        window.resuming->resume(session, std::nullopt);
        break;
    case SessionMenuAction::revealFolder:
        // A session without a working directory has nothing to reveal, and no failure is reported
        // for it.
        if (const auto &folder = session.workingDirectory())
            revealFolder(services, *folder);
        break;
    case SessionMenuAction::copyFolderPath:
        window.machines->copyFolderPath(session);
        break;
    case SessionMenuAction::locateFolder:
        window.machines->locateFolder(session);
        break;
    case SessionMenuAction::copySessionID:
        // Copies the identifier held in the key, not the whole key, and does nothing when no
        // clipboard function is set.
        if (services.copyText)
            services.copyText(session.key().identifier());
        break;
    case SessionMenuAction::copyAttachCommand:
        window.front->copyAttachCommand(session);
        break;
    }
}

} // namespace corvane::ui
