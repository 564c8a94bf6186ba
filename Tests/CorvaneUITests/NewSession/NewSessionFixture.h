/*
 * Builds the windows, projects, computers and indexed sessions that the new-session tests work on.
 * NewSessionFixture wraps an ActionsFixture and gives its windows its own projects list and, by
 * default, its machines model, so a test changes those and the window works with the result.
 * Computer statuses are put together with machineStatus() and factsWith() and applied by the test,
 * as SilentMachines sends none. Projects are saved to the store and then reloaded, sessions are
 * written straight to the database, and settle() lets pending work run.
 */
#pragma once

#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "model/Machine.h"
#include "model/UserProject.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A machines service that never publishes: the test applies statuses to the model itself.
class SilentMachines final : public MachineServicePort {
public:
    Stream<std::vector<core::MachineStatus>> statuses() override {
        auto [stream, continuation] = Stream<std::vector<core::MachineStatus>>::make();
        feeds.push_back(continuation);
        // The explicit move is needed because a name from a structured binding is not moved
        // implicitly on return.
        return std::move(stream);
    }
    void systemDidWake() override {}
    void remove(const MachineID &, bool) override {}
    // The machine is ignored, so a path gets the same answer on whichever computer it is asked
    // about. A path without an entry counts as missing.
    core::RemoteFolderAnswer folder(const std::string &path, const MachineID &) override {
        const std::lock_guard lock(mutex);
        if (auto found = folders.find(path); found != folders.end())
            return found->second;
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}
    // Gains one sending end for each call of statuses().
    std::vector<StreamContinuation<std::vector<core::MachineStatus>>> feeds;
    // What the computer answers for a path it is asked about; asked off the main thread.
    std::map<std::string, core::RemoteFolderAnswer> folders;
    // Guards folders. A test that changes the map once lookups may be running has to hold this as
    // well.
    std::mutex mutex;
};

// The third argument is derived from the identity: "busy-identity" gives "busy-identity@host".
// Date{} keeps the machine independent of the clock, so it can also be a constant at file level.
inline Machine remoteMachine(const std::string &identity, const std::string &name,
                             const std::string &icon = "pc") {
    return Machine(identity, name, identity + "@host", icon, true, {}, Date{});
}

// What a connect learned: the agents found there and the computer's tmux.
inline core::MachineFacts factsWith(
    std::vector<ProviderID> agents,
    core::RemoteTmuxSupport tmux = core::RemoteTmuxSupport::holds("3.4", "/usr/bin/tmux", {})) {
    core::MachineFacts facts;
    // Tests depend on this value: a folder such as /home/dev/site is shown as ~/site because of
    // it.
    facts.home = "/home/dev";
    facts.tmux = std::move(tmux);
    // An agent that is not listed gets no entry, which the model reports as not installed. Leaving
    // out the facts altogether means that nothing is known yet.
    for (ProviderID agent : agents)
        facts.tools[agent] = core::RemoteTool{"/usr/local/bin/agent", "1.0", false, false};
    return facts;
}

// Both optionals keep "unknown" apart from a real answer: no facts differs from facts without
// agents, and no runtimeFolderSafe differs from false.
inline core::MachineStatus machineStatus(const Machine &machine, core::MachineState state,
                                         std::optional<core::MachineFacts> facts = std::nullopt,
                                         std::optional<bool> runtimeFolderSafe = std::nullopt) {
    core::MachineStatus status{machine, std::move(state), std::move(facts), {}, {}, true};
    // Tests whether a value was given, not what it is, so false adds a check too, namely a failed
    // one.
    if (runtimeFolderSafe)
        status.checklist.push_back(core::MachineCheck(
            core::MachineCheck::RuntimeFolder{"/home/dev/.corvane", *runtimeFolderSafe}));
    return status;
}

// Windows as ActionsFixture makes them, with the user's projects and, where asked, remote
// computers.
struct NewSessionFixture {
    // Must stay the first member: projects and machines are built from its parts, and members are
    // initialised in the order of declaration. For the same reason service comes before machines.
    ActionsFixture actions;
    UserProjects projects{actions.fixture.store, actions.fixture.background};
    SilentMachines service;
    MachinesModel machines{service, actions.fixture.background};

    // The window is owned by actions.windows through a unique_ptr, so the returned reference stays
    // valid when further windows are added.
    AppModel &window(bool withMachines = true, bool withRunner = true) {
        WindowContext context = actions.context(withRunner);
        context.userProjects = &projects;
        if (withMachines)
            context.machines = &machines;
        actions.windows.push_back(std::make_unique<AppModel>(WindowID::primary(), context));
        actions.windows.back()->setWindows(&actions.fixture.peers);
        return *actions.windows.back();
    }

    // Saves a project with rules for the given folder keys and reads the list again.
    UserProject project(const std::string &name, const std::vector<ProjectKey> &folders,
                        std::optional<ProjectKey> lastFolder = std::nullopt,
                        bool archived = false) {
        std::vector<ProjectFolderRule> rules;
        for (const ProjectKey &folder : folders)
            rules.push_back({folder, std::nullopt, ProjectFolderRule::includesExisting});
        UserProject made(UserProjectID::make(), name, actions.fixture.clock->now(),
                         archived ? std::optional(actions.fixture.clock->now()) : std::nullopt,
                         true, std::move(rules), std::move(lastFolder));
        // The order matters: reloading after the save is what puts the project into the list, and
        // the dereference below relies on finding it there.
        actions.fixture.store.saveUserProject(made);
        reloadProjects();
        return *projects.project(made.id());
    }

    // Loops until the coroutine has set the flag. That also makes it correct to hand out the
    // address of a local variable, as the function cannot return before the write.
    void reloadProjects() {
        bool done = false;
        auto reload = [](UserProjects *list, bool *flag) -> QCoro::Task<> {
            co_await list->reload();
            *flag = true;
        };
        detach(reload(&projects, &done), "test reload");
        while (!done)
            actions.settle();
    }

    void settle() { actions.settle(); }

    // An indexed session in a project folder, on this computer or another one.
    void addIndexed(const std::string &key, const std::string &folder,
                    const std::optional<MachineID> &machine = std::nullopt, bool missing = false) {
        // The same value goes into both inserts and the subquery, so the session finds the project
        // row of its own computer.
        const std::string on = machine ? machine->rawValue() : std::string();
        actions.fixture.database.writer.write([&](core::SQLiteConnection &db) {
            // IGNORE lets several sessions share a folder. The row that is already there wins, so
            // a later call with another value for missing does not change it.
            db.execute("INSERT OR IGNORE INTO projects (machine, path, name, missing) "
                       "VALUES (?, ?, ?, ?)",
                       on, folder, std::filesystem::path(folder).filename().string(),
                       missing ? 1 : 0);
            // Both dates are the same fixed text for every session, so a test cannot tell sessions
            // apart by age.
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability, machine, "
                       "project_id) VALUES (?, 'claude', ?, '2024-03-01 10:00:00.000', "
                       "'2024-03-01 10:00:00.000', 'hello', 'interactive', 'ok', ?, "
                       "(SELECT id FROM projects WHERE machine = ? AND path = ?))",
                       key, folder, on, on, folder);
            return 0;
        });
    }
};

} // namespace corvane::ui::testing
