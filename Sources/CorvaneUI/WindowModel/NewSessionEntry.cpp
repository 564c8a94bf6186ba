/*
 * Works out a place (a computer and a folder) and an optional user project for the New Session
 * sheet, and passes them through open(), which writes them to WindowFlags and raises the sheet.
 * The show functions differ only in how they pick the place, and suggestedPlace() is the fallback
 * when they have none. The store is read and written on the background executor; the coroutines
 * that do so hold a QPointer to the entry and check it after waiting, since the entry may be gone
 * by then.
 */
#include "CorvaneUI/WindowModel/NewSessionEntry.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/NewSession/NewSessionJoining.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Log.h"

namespace corvane::ui {

NewSessionEntry::NewSessionEntry(Services services, Facets facets)
    : services_(services), facets_(facets) {
    // The sheet's flag lives on WindowFlags; starting a session hides the starting facet's own
    // flag, so the two are kept in step both ways.
    WindowFlags &flags = facets_.flags;
    SessionStarting &starting = facets_.starting;
    // With `this` as the context object, both connections end when the entry is destroyed. The
    // lambdas use only the two facets, not the entry.
    connect(&starting, &SessionStarting::newSessionVisibleChanged, this,
            [&flags, &starting] { flags.setNewSessionVisible(starting.newSessionVisible()); });
    connect(&flags, &WindowFlags::newSessionVisibleChanged, this,
            [&flags, &starting] { starting.setNewSessionVisible(flags.newSessionVisible()); });
}

bool NewSessionEntry::shows(const std::optional<MachineID> &machine) const {
    if (!machine)
        return true;
    const MachinesModel *machines = services_.machines;
    // Without a machines model no remote computer is shown, so places on one fall back to this
    // computer.
    return machines && machines->shows(machine);
}

std::optional<MachineBadge>
NewSessionEntry::machineBadge(const std::optional<MachineID> &machine) const {
    return facets_.machines.machineBadge(machine);
}

NewSessionPlace NewSessionEntry::suggestedPlace() const {
    const WindowTabs &tabs = facets_.tabs;
    std::optional<SessionSummary> reference;
    // With two or more sessions selected there is no single one to follow, so the open session
    // decides. It also decides when the one selected entry yields no session.
    if (tabs.listSelection().size() == 1)
        reference = tabs.session(*tabs.listSelection().begin());
    if (!reference)
        reference = tabs.openSession();
    if (!reference)
        return {};
    // For a session on this computer the folder comes from the window flags, not from the
    // session's own project.
    if (!reference->machine())
        return {std::nullopt, facets_.flags.suggestedProjectDirectory()};
    if (!shows(reference->machine()))
        return {};
    std::optional<std::filesystem::path> folder;
    // A project whose folder is missing keeps the computer but leaves the folder empty. The
    // working directory is used only when the session has no project at all.
    if (const auto &project = reference->project()) {
        if (!project->isMissing)
            folder = project->path;
    } else {
        folder = reference->workingDirectory();
    }
    return {reference->machine(), folder};
}

void NewSessionEntry::open(NewSessionPlace place, std::optional<UserProjectID> project) {
    WindowFlags &flags = facets_.flags;
    // All three values are written on every opening, empty ones included, so nothing remains from
    // the previous opening.
    flags.setNewSessionMachine(std::move(place.machine));
    flags.setNewSessionDirectory(std::move(place.directory));
    flags.setNewSessionProject(std::move(project));
    // Last, so that the sheet reads this opening's three values when it shows.
    flags.setNewSessionVisible(true);
}

void NewSessionEntry::show(std::optional<std::filesystem::path> folder) {
    if (folder)
        open({std::nullopt, std::move(folder)}, std::nullopt);
    else
        open(suggestedPlace(), std::nullopt);
}

void NewSessionEntry::show(const ProjectRef &folder) {
    std::optional<std::filesystem::path> path;
    if (!folder.isMissing)
        path = folder.path;
    // The path belongs to the computer that is not shown, so it is dropped together with it. A
    // missing folder on a shown computer still opens on that computer, without a path.
    if (folder.machine && !shows(folder.machine))
        open({}, std::nullopt);
    else
        open({folder.machine, std::move(path)}, std::nullopt);
}

void NewSessionEntry::showInProject(const UserProject &project) {
    auto start = NewSessionJoining::startFolder(
        project, [this](const std::optional<MachineID> &machine) { return shows(machine); });
    // The sheet belongs to the project even when no start folder is found and the place is only
    // the suggested one.
    NewSessionPlace place =
        start ? NewSessionPlace{start->machine(), start->url()} : suggestedPlace();
    open(std::move(place), project.id());
}

void NewSessionEntry::showFromMenu() {
    WindowTabs &tabs = facets_.tabs;
    // The callback takes over the whole command: neither hiding the switcher nor opening the sheet
    // happens here after it.
    if (tabs.switcherVisible() && showFromSwitcher) {
        showFromSwitcher();
        return;
    }
    if (tabs.switcherVisible())
        tabs.hideSwitcher();
    show();
}

void NewSessionEntry::noteLastFolder(const ProjectKey &folder, const UserProjectID &id) {
    const UserProjects *projects = services_.userProjects;
    if (!projects)
        return;
    const auto project = projects->project(id);
    // With fewer than two folders there is no choice to remember.
    if (!project || project->folders.size() < 2)
        return;
    const std::string key = folder.rawValue();
    // Starting again in the remembered folder ends here, which saves a store write and a reload.
    // With folders A and B and A remembered, a start in A writes nothing, one in B is written, and
    // one in C is dropped by the rule check below.
    if (project->lastFolder && project->lastFolder->rawValue() == key)
        return;
    const bool isRuleFolder =
        std::any_of(project->folders.begin(), project->folders.end(),
                    [&](const ProjectFolderRule &rule) { return rule.folder.rawValue() == key; });
    if (!isRuleFolder)
        return;
    // The coroutine takes the id and folder by value, because the caller's references may end
    // before the write runs.
    detach(rememberLastFolder(QPointer<NewSessionEntry>(this), id, folder),
           "remembering a project's last folder");
}

QCoro::Task<> NewSessionEntry::rememberLastFolder(QPointer<NewSessionEntry> self,
                                                  UserProjectID project, ProjectKey folder) {
    // Copied before the first wait, while `self` is still known to exist; the copy then lives as
    // long as the coroutine.
    const Services services = self->services_;
    const core::SessionStore *store = services.store;
    auto update = [store, project, folder] {
        store->updateUserProject(project,
                                 [folder](UserProject &stored) { stored.lastFolder = folder; });
    };
    try {
        co_await offMain(*services.background, std::move(update));
    } catch (const std::exception &) {
        // Only a preference for next time: the projects are read again all the same.
    }
    if (!self || !services.userProjects)
        co_return;
    co_await services.userProjects->reload();
}

QCoro::Task<NewSessionProjectLists>
NewSessionEntry::projectLists(std::optional<MachineID> machine) {
    QPointer<NewSessionEntry> self(this);
    NewSessionProjectLists lists;
    std::optional<MachineID> on = machine;
    lists.recents = co_await facets_.flags.recentProjects(8, on);
    // `services_` below may be read only after this check. For this computer the recents are the
    // whole answer and `missing` stays empty.
    if (!self || !machine)
        co_return lists;
    const core::SessionStore *store = services_.store;
    auto read = [store] { return store->projects(); };
    std::vector<ProjectRef> folders;
    try {
        folders = co_await offMain(*services_.background, std::move(read));
    } catch (const std::exception &) {
        // A failed read costs only the missing set; the recents already gathered are still
        // returned.
        co_return lists; // nothing known to be missing
    }
    for (const ProjectRef &folder : folders)
        if (folder.machine == machine && folder.isMissing)
            lists.missing.insert(ProjectKey::withCanonicalPath(
                machine, ProjectKey::canonicalOnAnotherMachine(folder.path)));
    co_return lists;
}

} // namespace corvane::ui
