/*
 * Launches an agent session and puts it in the window before the store can supply its row. The
 * launch runs as a detached coroutine that holds the window's object weakly and copies the
 * services, so it can go on after the window closes. Once a key comes back, a provisional summary
 * is built and opened as a tab, then the chosen and refused project memberships are written one
 * after another off the main thread. Last, the stored session is read and, when there is one,
 * takes over the provisional row.
 */
#include "CorvaneUI/WindowModel/SessionStarting.h"

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowRows.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Log.h"
#include "model/ProjectKey.h"
#include "model/WallClock.h"

#include <chrono>

namespace corvane::ui {

SessionStarting::SessionStarting(Services services, Facets facets)
    : services_(services), facets_(facets) {}

void SessionStarting::setNewSessionVisible(bool visible) {
    assign(newSessionVisible_, visible, &SessionStarting::newSessionVisibleChanged);
}

// The sheet closes before the launch has an outcome. A launch that returns no key therefore opens
// no tab and does not bring the sheet back.
void SessionStarting::startSession(std::filesystem::path folder, ProviderInstance instance,
                                   std::vector<UserProjectID> projects,
                                   std::vector<UserProjectID> keptOut) {
    if (!services_.launching)
        return;
    setNewSessionVisible(false);
    QPointer<SessionStarting> self(this);
    detach(start(self, std::move(folder), std::move(instance), std::move(projects),
                 std::move(keptOut)),
           "starting a session");
}

namespace {

// A project's key as the list compares it: the path in its computer's canonical form.
std::string comparedKey(const std::optional<MachineID> &machine,
                        const std::filesystem::path &path) {
    // Both sides of a lookup go through this function, so two spellings of a path that share one
    // canonical form compare equal. The machine is part of the key, so the same path on two
    // computers gives two different keys.
    return ProjectKey::withCanonicalPath(machine, ProjectKey::canonicalFor(machine, path))
        .rawValue();
}

// A failed membership write must not vanish: the session would silently stay out of (or in) a
// project the user chose.
void logMembershipFailure(const std::exception &error) {
    Log::ui().error("a project membership was not saved: {}", Log::priv(std::string(error.what())));
}

} // namespace

std::optional<ProjectRef> SessionStarting::knownProject(const std::vector<ProjectGroup> &groups,
                                                        const std::filesystem::path &folder,
                                                        const std::optional<MachineID> &machine) {
    // The wanted key does not change during the search, so it is worked out once, while a group's
    // key is made as the loop reaches it. Groups without a project have no path to compare and are
    // passed over.
    const std::string wanted = comparedKey(machine, folder);
    for (const ProjectGroup &group : groups) {
        if (!group.project)
            continue;
        if (comparedKey(group.project->machine, group.project->path) == wanted)
            return group.project;
    }
    return std::nullopt;
}

std::optional<ProjectRef>
SessionStarting::knownProject(const std::filesystem::path &folder,
                              const std::optional<MachineID> &machine) const {
    return knownProject(facets_.browser.groups(), folder, machine);
}

std::string SessionStarting::provisionalName(const SessionKey &key, ProviderID provider) {
    // Every provider other than codex is worded as Claude Code.
    const std::string agent = provider == ProviderID::codex ? "Codex" : "Claude Code";
    const std::string prefix = key.prefix();
    // The prefix of the key decides the wording, not the provider. A codex session whose key has
    // the prefix "codex" becomes "New Codex session"; with a prefix other than these two it
    // becomes "Codex · starting".
    if (prefix == "claude" || prefix == "codex")
        return "New " + agent + " session";
    return agent + " \u00b7 starting";
}

SessionSummary SessionStarting::provisionalSummary(const SessionKey &key,
                                                   const std::filesystem::path &folder,
                                                   ProviderID provider, Date at,
                                                   std::optional<ProjectRef> project) {
    // Without a known project the folder itself stands in as one, on the machine named by the key,
    // so the row still has a project to be shown under.
    ProjectRef ref = project ? *project : ProjectRef{folder,       std::nullopt, std::nullopt,
                                                     std::nullopt, false,        key.machine()};
    return SessionSummary(key, provider, provisionalName(key, provider),
                          SessionSummary::DisplayNameSource::projectAndDate, std::move(ref), folder,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, at, at, at,
                          SessionOrigin::interactive, SessionAvailability::ok, false, false, {},
                          std::nullopt, 1, {}, {});
}

// A QCoro task runs at once up to its first suspension, so self is still set when the services are
// copied. After a co_await the window may be gone, and self has to be tested again before use.
QCoro::Task<> SessionStarting::start(QPointer<SessionStarting> self, std::filesystem::path folder,
                                     ProviderInstance instance, std::vector<UserProjectID> projects,
                                     std::vector<UserProjectID> keptOut) {
    // The shared services outlive the window: a session launched for a window that closed
    // meanwhile still gets the projects the user chose for it.
    const Services services = self->services_;
    // The launch takes its list by move. It gets a copy because the projects are needed again for
    // the provisional row and for the membership writes.
    std::vector<UserProjectID> joining = projects;
    std::optional<SessionKey> launched =
        co_await services.launching->startSession(folder, instance, std::move(joining));
    if (!launched)
        co_return;
    const SessionKey key = *launched;
    // Only the tab depends on the window. With the window gone this block is skipped and the
    // writes below still run.
    if (self) {
        const Date startedAt = services.clock->now();
        std::optional<ProjectRef> project = self->knownProject(folder, instance.machine);
        SessionSummary provisional =
            provisionalSummary(key, folder, instance.provider, startedAt, std::move(project))
                .with(std::nullopt, std::nullopt, projects);
        self->facets_.opening.open(provisional, true);
    }

    core::SessionStore *store = services.store;
    const Date memberSince = services.clock->now();
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const UserProjectID id = projects[i];
        // The dates rise by a millisecond per project and so keep the chosen order: three projects
        // joined at T are dated T, T+1 ms and T+2 ms. With one shared date the order could not be
        // told from the dates.
        const Date at = memberSince + std::chrono::milliseconds(static_cast<int>(i));
        auto join = [store, key, id, at] { store->setMembership(true, {key}, id, at); };
        // The try stands inside the loop, so one failed write is logged and the remaining projects
        // are still written.
        try {
            co_await offMain(*services.background, std::move(join));
        } catch (const std::exception &error) {
            logMembershipFailure(error);
        }
    }
    for (const UserProjectID &project : keptOut) {
        const UserProjectID id = project;
        // Staying out is written as a membership of false. These entries share one date, as
        // nothing here orders them.
        auto stayOut = [store, key, id, memberSince] {
            store->setMembership(false, {key}, id, memberSince);
        };
        try {
            co_await offMain(*services.background, std::move(stayOut));
        } catch (const std::exception &error) {
            logMembershipFailure(error);
        }
    }
    if (!self)
        co_return;

    // The read starts after the membership writes were awaited, so it does not run ahead of them.
    auto read = [store, key] { return store->session(key); };
    std::optional<SessionSummary> stored;
    try {
        stored = co_await offMain(*services.background, std::move(read));
    } catch (const std::exception &) {
        stored.reset(); // the provisional row stays until the index brings the real one
    }
    // The window may have closed during the read, and the store may not have the session yet. In
    // either case nothing is refreshed.
    if (self && stored)
        self->facets_.rows.refresh(*stored);
}

} // namespace corvane::ui
