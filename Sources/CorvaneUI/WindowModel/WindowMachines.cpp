/*
 * Labels sessions and folders with the remote computer they belong to, starts the relocation of a
 * moved folder, and clears a removed computer out of the window. Names and tooltips rest on one
 * badge lookup, so a missing machine id is what marks something as being on this computer.
 * Relocation ends in the flags facet by two routes: a coroutine around the local chooser, or the
 * question raised through the questions facet and the remote path that answers it. Removal
 * handling runs between followMachineRemovals and stopFollowingMachineRemovals, which share the
 * stored token.
 */
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <QDir>

#include <utility>

namespace corvane::ui {

using core::FilePaths;

WindowMachines::WindowMachines(Services services, const WindowID &window, Facets facets)
    : services_(std::move(services)), window_(window), facets_(facets) {}

// The handler holds the facet weakly, and the machines model may already be gone here: the
// window's stop unregisters it.
WindowMachines::~WindowMachines() = default;

std::optional<MachineBadge>
WindowMachines::machineBadge(const std::optional<MachineID> &machine) const {
    if (!machine)
        return std::nullopt;
    // With no model, or an id the model holds no badge for, control falls through to the
    // placeholder, so a present id is sure to get a badge.
    if (const MachinesModel *machines = services_.machines) {
        const auto &badges = machines->badges();
        if (auto found = badges.find(*machine); found != badges.end())
            return found->second;
    }
    return MachineBadge::unknown(*machine);
}

std::optional<MachineBadge> WindowMachines::machineBadge(const SessionSummary &session) const {
    return machineBadge(session.machine());
}

std::optional<std::string>
WindowMachines::machineName(const std::optional<MachineID> &machine) const {
    if (auto badge = machineBadge(machine))
        return badge->name;
    return std::nullopt;
}

std::string WindowMachines::rowHelp(const SessionSummary &session) const {
    const auto badge = machineBadge(session);
    if (!badge)
        return presentation::rowHelp(session);
    // A badge named "build" and a folder key of "/srv/app" give "build: /srv/app"; without a
    // working directory the display name stands in and the computer is not named here.
    std::string text = presentation::availabilityHelp(
        session, session.workingDirectory()
                     ? badge->name + ": " + FilePaths::key(*session.workingDirectory())
                     : session.displayName());
    // A plain badge adds nothing. Any other look puts its tooltip on a line of its own, before the
    // earlier titles are worked into the text.
    if (badge->look != MachineBadge::Look::plain)
        text += "\n" + badge->tooltip;
    return presentation::withEarlierTitles(session, text);
}

std::string WindowMachines::folderHelp(const ProjectRef &folder) const {
    const std::string path = FilePaths::key(folder.path);
    if (auto name = machineName(folder.machine))
        return *name + ": " + path;
    return path;
}

std::string WindowMachines::shownPath(const ProjectRef &folder) const {
    if (!folder.machine)
        return shownHere(folder.path);
    // Stays empty when there is no model or no home is listed for the machine. This computer's
    // home is not used instead, since it says nothing about a path on another machine.
    std::optional<std::string> home;
    if (const MachinesModel *machines = services_.machines) {
        const auto &homes = machines->homes();
        if (auto found = homes.find(*folder.machine); found != homes.end())
            home = found->second;
    }
    return MachineWording::abbreviated(FilePaths::key(folder.path), home);
}

std::string WindowMachines::shownPath(const core::FolderChoice &choice) const {
    // A sessions choice without a path of its own is shown through its hit's project, which may
    // name a remote machine. Every other choice is treated as a folder on this computer.
    if (choice.kind() == core::FolderChoice::Kind::sessions && !choice.path() && choice.hit())
        return shownPath(choice.hit()->project);
    return shownHere(choice.folder());
}

std::string WindowMachines::shownHere(const std::filesystem::path &path) const {
    return MachineWording::abbreviated(FilePaths::key(path), QDir::homePath().toStdString());
}

std::vector<MachineBadge> WindowMachines::filterableMachines() const {
    if (const MachinesModel *machines = services_.machines)
        return machines->orderedBadges();
    return {};
}

bool WindowMachines::showsArchivedToggle() const {
    // A filter that already shows archived sessions keeps the toggle available even when the probe
    // has no rows, so the setting can still be switched off.
    return facets_.browser.filter().showArchived || !facets_.archivedProbe.rows().empty();
}

void WindowMachines::locateFolder(const SessionSummary &session) {
    // The remote case returns before the chooser is looked at, so it works even when
    // chooseLocalFolder is unset.
    if (session.machine()) {
        facets_.questions.setLocatingFolder(session);
        return;
    }
    if (!chooseLocalFolder)
        return;
    // The task may outlive this call and this object, hence the weak pointer and a session
    // parameter taken by value.
    detach(locateHere(QPointer(this), session), "locating a folder");
}

QCoro::Task<> WindowMachines::locateHere(QPointer<WindowMachines> self, SessionSummary session) {
    // Copying the callable into the coroutine frame keeps it alive while the user chooses, even if
    // this object and its member are destroyed meanwhile. The pointer must still be live on entry.
    auto choosing = self->chooseLocalFolder;
    auto chosen = co_await choosing(session);
    // The object may have gone during the wait, and a cancelled choice is absent; either way the
    // flags facet is left untouched.
    if (!self || !chosen)
        co_return;
    self->facets_.flags.relocate(session, std::move(*chosen));
}

void WindowMachines::relocate(const SessionSummary &session, const std::string &remotePath) {
    facets_.questions.setLocatingFolder(std::nullopt);
    facets_.flags.relocate(session, std::filesystem::path(remotePath));
}

void WindowMachines::copyFolderPath(const SessionSummary &session) const {
    const auto &folder = session.workingDirectory();
    if (!folder || !services_.copyText)
        return;
    services_.copyText(FilePaths::key(*folder));
}

void WindowMachines::followMachineRemovals() {
    MachinesModel *machines = services_.machines;
    // A stored token means a handler is already registered, so a repeated call adds no second one.
    if (!machines || removals_)
        return;
    const Uuid token = Uuid::random();
    QPointer<WindowMachines> self(this);
    // The random token gives this window its own entry, which can be erased without disturbing
    // other handlers. The weak pointer turns a late call into a no-op.
    machines->removalHandlers[token] = [self](const MachineID &machine) {
        if (self)
            self->machineRemoved(machine);
    };
    removals_ = token;
}

void WindowMachines::stopFollowingMachineRemovals() {
    if (!removals_)
        return;
    if (MachinesModel *machines = services_.machines)
        machines->removalHandlers.erase(*removals_);
    // The token is dropped even when there is no model to erase from, so following can start again
    // later.
    removals_.reset();
}

void WindowMachines::machineRemoved(const MachineID &machine) {
    OpenSessions *open = services_.openSessions;
    // Filled before the tabs change, and used twice: to keep the next front off these sessions,
    // and to empty the shared list at the end.
    WindowTabs::KeySet gone;
    if (open)
        for (const SessionSummary &session : open->sessions())
            if (session.machine() == machine)
                gone.insert(session.key());

    WindowTabs &tabs = facets_.tabs;
    if (const auto &front = tabs.openSession(); front && front->machine() == machine) {
        // Copied because front is a reference that relinquish may change. The front need not be in
        // the open list, so its key is added by hand: with A and B listed on the removed machine
        // and an unlisted front C there too, gone is {A, B} and avoiding is {A, B, C}.
        const SessionKey key = front->key();
        WindowTabs::KeySet avoiding = gone;
        avoiding.insert(key);
        tabs.relinquish(key, avoiding);
    }

    WindowTabs::KeySet selection = tabs.listSelection();
    // The edit is made on a copy, and comparing sizes avoids setting a selection that has not
    // changed.
    const auto before = selection.size();
    std::erase_if(selection, [&](const SessionKey &key) { return key.machine() == machine; });
    if (selection.size() != before)
        tabs.setListSelection(std::move(selection));

    const SessionFilter &filter = facets_.browser.filter();
    if (filter.machine && filter.machine->machine() == machine && setFilter) {
        // The same filter on every computer, made field by field: a copy with its computer reset
        // makes GCC 12 warn of an uninitialized optional in a Release build.
        setFilter(SessionFilter(filter.providers, filter.project, std::nullopt,
                                filter.includeUnlisted, filter.userProjectMembers,
                                filter.showArchived, filter.archivedOnly, filter.pinnedOnly,
                                filter.sort, filter.pinnedFirst, filter.limit));
    }

    // The list is shared between windows, so one window does the removal. It comes last, after
    // this window's front and selection have let go of the sessions.
    if (window_.isPrimary() && open && !gone.empty())
        open->remove(gone);
}

} // namespace corvane::ui
