/*
 * Keeps a record of each machine and follows the executions there from connect through ticks,
 * exits and stops to removal. Each accepted connect and each disconnect raises the record's
 * connection number; startTicks, receive, readExits and datePIDs compare it with the number they
 * began with and drop what belongs to an earlier connection. A tick's gone or dead panes go from
 * receive to readExits, heldEnded and clearRemote. Where both locks are needed, lock_ is taken
 * before the table's, and scripts, cancels and events run with neither held.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"

#include "CorvaneCore/Remote/Hosting/RemoteAttachCommand.h"
#include "CorvaneCore/Remote/Hosting/RemoteExit.h"
#include "CorvaneCore/Remote/Hosting/RemoteGitServices.h"
#include "CorvaneCore/Remote/Hosting/RemoteMachineRecord.h"
#include "CorvaneCore/Remote/RemoteQuoting.h"
#include "CorvaneCore/Remote/RemoteRunning.h"
#include "model/Log.h"

#include <signal.h>

#include <algorithm>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

using processmanager::shortOutputLimit;

// The longest a removal waits for launches still under way on the machine.
constexpr auto launchSettleLimit = 35s;
constexpr auto launchSettlePoll = 50ms;
constexpr int removalGrace = 5;
constexpr auto removalTimeout = 33s;
constexpr std::int64_t removalOutputLimit = 65536;
constexpr auto startQuestionTimeout = 10s;

// Views of the person's tmux on the machine count as well, so a removal forgets them with the
// rest. Kinds that are not on a machine return false before any machine is compared.
bool isOnMachine(const Execution &execution, const MachineID &machine) {
    const auto &host = execution.host();
    switch (host.kind()) {
    case ExecutionHost::Kind::remoteTmux:
    case ExecutionHost::Kind::remoteForeignTmux:
    case ExecutionHost::Kind::remoteDirect:
        return host.machine() == machine;
    default:
        return false;
    }
}

// True for a live execution that is held by its own connection to the machine instead of a tmux
// session there. Only these have the direct part that carries the process's start.
bool isBound(const ProcessManager::Entry &entry, const MachineID &machine, ExecutionRole role) {
    const auto &execution = entry.execution;
    const auto host = execution.host().kind();
    return !execution.exit() && host != ExecutionHost::Kind::foreignTmux &&
           host != ExecutionHost::Kind::remoteForeignTmux && entry.direct &&
           entry.direct->machine == machine && execution.role() == role;
}

} // namespace

// Whether a listing can be trusted to say which of the application's sessions exist there.
bool ProcessManager::listsCompletely(const RemoteHostedListing &listing,
                                     const RemoteHostLink &link) {
    // Asked before completeness: without tmux there can be no sessions of ours, so even a partial
    // listing is enough.
    if (listing.hasNoTmux)
        return true;
    if (!listing.isComplete)
        return false;
    if (link.tmux)
        return true;
    // tmux is there but unusable: trust the listing only when it names none of ours.
    return std::none_of(listing.sessions.begin(), listing.sessions.end(), [](const auto &hosted) {
        // A session is ours only if the prefix is followed by a valid uuid. One named with the
        // prefix and then, say, notes belongs to someone else and does not spoil the listing.
        const std::string_view name = hosted.session;
        return name.starts_with(TmuxServer::sessionPrefix) &&
               Uuid::parse(name.substr(TmuxServer::sessionPrefix.size())).has_value();
    });
}

// Gives the reason behind a no from listsCompletely. A complete listing can fail there only
// because tmux is unusable and sessions of ours are named; an incomplete one brings its own reason
// or gets the general text.
std::optional<std::string> ProcessManager::shortfall(const RemoteHostedListing &listing,
                                                     const RemoteHostLink &link) {
    if (listsCompletely(listing, link))
        return std::nullopt;
    if (listing.isComplete)
        return "tmux there failed its round trip, and holds sessions of Corvane's it cannot adopt";
    return listing.shortfall.value_or("Corvane's sessions there could not be listed");
}

// --- Connect and disconnect ---

void ProcessManager::machineConnected(const RemoteHostLink &link,
                                      const RemoteHostedListing &listing) {
    const MachineID machine = link.machine;
    std::int64_t connection = 0;
    std::shared_ptr<Task> oldTicks;
    std::map<std::string, PendingClear> waiting;
    {
        std::lock_guard guard(lock_);
        auto &record = machines_[machine];
        // A connect that arrives during a removal is ignored, or the record would get a link and
        // ticks while machineRemoved is taking it apart.
        if (record && record->isRemoving)
            return;
        if (!record)
            record = std::make_shared<RemoteMachine>();
        // Identifies this connection from here on: ticks and exit readings started under an
        // earlier number no longer match.
        connection = ++record->connection;
        record->link = link;
        // A disconnect clears link but leaves lastLink, which attachCommand and a removal still
        // use.
        record->lastLink = link;
        oldTicks = std::move(record->ticks);
        record->ticks.reset();
        // An exit reading of the earlier connection returns without touching this flag once it
        // sees the new number. Left true, the flag would turn away the readings of this
        // connection.
        record->readingExits = false;
        // Forgets what the earlier mirror was told, so that tellMirror tells the new one both
        // facts.
        record->toldHostsSessions.reset();
        record->toldViewerAttached.reset();
        record->listedCompletely = listsCompletely(listing, link);
        record->answeredThisConnection = false;
        // Clears put off while the machine was out of reach are taken out in one step and handed
        // to adopt. One that is added after this waits for the next connect.
        waiting = std::exchange(record->pendingClears, {});
    }
    if (oldTicks)
        oldTicks->cancel();

    // Runs without lock_, so the machine may disconnect, connect again or be removed meanwhile.
    // That is why isCurrent is asked after it, and once more after the pending moves are written.
    const auto survey = adopt(link, listing, waiting);
    auto isCurrent = [&] {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        return found != machines_.end() && found->second->connection == connection;
    };
    const bool current = isCurrent();
    const auto announced = announcement(machine, survey);
    // A stale connect still reports what it adopted or found ended, never only a shortfall.
    if (current || !announced.adopted.empty() || !announced.shells.empty() ||
        !announced.endedWhileAway.empty())
        remoteHub_->post(RemoteHostingEvent::adopted(machine, announced));
    if (!current)
        return;
    foreignViewsConnected(machine);
    writePendingMoves(machine, connection);
    if (!isCurrent())
        return;
    // Ticks start last: the first one then finds the adopted entries in the table, and its
    // answered event comes after the adopted event.
    startTicks(machine, connection, link.mirror);
    tellMirror(machine);
}

void ProcessManager::startTicks(const MachineID &machine, std::int64_t connection,
                                const std::shared_ptr<MachineMirroring> &mirror) {
    if (!mirror)
        return;
    auto ticks = std::make_shared<Stream<HostingTick>>(mirror->hostingTicks());
    auto task = std::make_shared<Task>(
        [weak = weak_from_this(), ticks, machine, connection](std::stop_token stop) {
            while (auto tick = ticks->next(stop)) {
                // Taken anew for each tick, so that a task waiting for the next one does not keep
                // the manager alive.
                auto manager = weak.lock();
                if (!manager)
                    return;
                manager->receive(*tick, machine, connection);
            }
        });
    std::shared_ptr<Task> stale;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        // A connect or disconnect may have come in between, and then no record would hold the task
        // and nobody could stop it, so it is cancelled below. Ticks it delivered before that carry
        // the old number and are ignored by receive.
        if (found != machines_.end() && found->second->connection == connection)
            found->second->ticks = task;
        else
            stale = task;
    }
    if (stale)
        stale->cancel();
}

void ProcessManager::machineDisconnected(const MachineID &machine) {
    std::shared_ptr<Task> ticks;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end())
            return;
        auto &record = *found->second;
        // A disconnect counts as a change too, so results still under way are stale at once and
        // not only after the next connect. If the connect made the number 4, this makes it 5 and
        // the next connect 6.
        ++record.connection;
        // The executions stay in the table as live: losing the connection does not say that the
        // programs on the machine ended.
        record.link.reset();
        ticks = std::move(record.ticks);
        record.ticks.reset();
        record.readingExits = false;
    }
    if (ticks)
        ticks->cancel();
}

// --- Questions before a removal ---

std::vector<SessionKey> ProcessManager::runningSessions(const MachineID &machine) {
    std::vector<std::pair<Execution, std::optional<SessionKey>>> running;
    {
        auto table = table_.lock();
        for (const auto &[id, entry] : *table) {
            const auto &execution = entry.execution;
            const auto host = execution.host().kind();
            // Keeps agents that have not ended and run in our tmux there or on their own
            // connection. Shells and views of the person's tmux are left out.
            if (execution.exit() || execution.role() != ExecutionRole::agent ||
                (host != ExecutionHost::Kind::remoteTmux &&
                 host != ExecutionHost::Kind::remoteDirect) ||
                execution.host().machine() != machine)
                continue;
            running.emplace_back(execution, entry.session);
        }
    }
    // Oldest launch first; executions launched at the same moment keep their order from the table.
    std::stable_sort(running.begin(), running.end(), [](const auto &left, const auto &right) {
        return left.first.launchedAt() < right.first.launchedAt();
    });
    std::vector<SessionKey> keys;
    // An agent without a session key is not dropped: it gets a key made from its execution id and
    // the machine.
    for (const auto &[execution, session] : running)
        keys.push_back(session ? *session : SessionKey::launch(execution.id(), machine));
    return keys;
}

std::vector<std::int32_t> ProcessManager::connectionBoundShells(const MachineID &machine) {
    std::vector<Entry> entries;
    {
        // The entries are copied so that the table's lock is free again before they are filtered.
        auto table = table_.lock();
        for (const auto &[id, entry] : *table)
            entries.push_back(entry);
    }
    return boundPIDs(entries, machine, ExecutionRole::shell);
}

std::vector<std::int32_t> ProcessManager::boundPIDs(const std::vector<Entry> &entries,
                                                    const MachineID &machine, ExecutionRole role) {
    std::vector<std::int32_t> pids;
    for (const auto &entry : entries)
        if (isBound(entry, machine, role) && entry.execution.pid())
            pids.push_back(entry.execution.pid()->number());
    return pids;
}

// Stricter than boundPIDs: a process whose start is unknown is left out. A pid alone may have
// passed to another process, and the start is what tells the two apart.
std::vector<RemoteHostingScripts::BoundProcess>
ProcessManager::boundProcesses(const std::vector<Entry> &entries, const MachineID &machine,
                               ExecutionRole role) {
    std::vector<RemoteHostingScripts::BoundProcess> processes;
    for (const auto &entry : entries)
        if (isBound(entry, machine, role) && entry.execution.pid() && entry.direct->start)
            processes.push_back({entry.execution.pid()->number(), *entry.direct->start});
    return processes;
}

// --- Removal ---

void ProcessManager::machineRemoved(const MachineID &machine, bool stoppingSessions,
                                    const std::optional<RemoteRemovalReach> &reach) {
    {
        std::lock_guard guard(lock_);
        auto &record = machines_[machine];
        // A machine that never connected gets a record too, so that the mark below has a place and
        // a connect arriving now is refused.
        if (!record)
            record = std::make_shared<RemoteMachine>();
        record->isRemoving = true;
    }
    // Comes before the snapshot, so that launches which finish within the limit have their entries
    // in it and are stopped with the others.
    launchesSettled(machine);
    foreignViewsRemoved(machine);
    std::vector<Entry> snapshot;
    {
        auto table = table_.lock();
        // Copied because the stop below waits for the machine, for up to removalTimeout, and must
        // not hold the table's lock that long.
        for (const auto &[id, entry] : *table)
            snapshot.push_back(entry);
    }
    stopForRemoval(machine, stoppingSessions, reach, snapshot);

    // Everything of the machine is forgotten here at once, whatever the stop achieved.
    std::vector<Entry> forgotten;
    std::vector<Execution> ended;
    std::shared_ptr<Task> ticks;
    {
        std::lock_guard guard(lock_);
        // Both locks are held while the entries and the record go, so no other thread finds the
        // one without the other.
        auto table = table_.lock();
        for (auto it = table->begin(); it != table->end();) {
            if (!isOnMachine(it->second.execution, machine)) {
                ++it;
                continue;
            }
            if (!it->second.execution.exit()) {
                // The stop may have failed or never reached the machine, so nothing certain is
                // known about how this one ended.
                it->second.execution = it->second.execution.ended(ExitStatus::unknown());
                ended.push_back(it->second.execution);
            }
            // Moved out, not destroyed here: the entry's terminal and tasks are let go only after
            // both locks are released.
            forgotten.push_back(std::move(it->second));
            it = table->erase(it);
        }
        if (const auto found = machines_.find(machine); found != machines_.end()) {
            ticks = std::move(found->second->ticks);
            // Ticks and exit readings still under way find no record from now on and return.
            // Clears and moves that were waiting for this machine go with it.
            machines_.erase(found);
        }
    }
    for (const auto &execution : ended)
        postEnded(execution);
    for (auto &entry : forgotten) {
        // A direct entry's terminal carries the session itself and gets a hang-up. Another
        // terminal is a viewer of a tmux session, which does not live in it, so the viewer can be
        // killed outright.
        if (entry.terminal && !entry.terminal->hasEnded())
            entry.terminal->signal(entry.direct ? SIGHUP : SIGKILL);
        if (entry.buffer)
            entry.buffer->finish();
    }
    if (ticks)
        ticks->cancel();
}

// Waits until no launch on the machine is under way, looking about 700 times at most: 35 seconds
// in steps of 50 milliseconds. The lock is released between looks so that launches can finish, and
// at the limit the wait ends anyway, so a hanging launch delays a removal but cannot block it.
void ProcessManager::launchesSettled(const MachineID &machine) {
    const auto deadline = clock_->now() + launchSettleLimit;
    for (;;) {
        {
            std::lock_guard guard(lock_);
            const auto found = machines_.find(machine);
            // A missing record counts as settled.
            if (found == machines_.end() || found->second->launching < 1)
                return;
        }
        if (clock_->now() >= deadline)
            return;
        clock_->sleep(launchSettlePoll, {});
    }
}

void ProcessManager::stopForRemoval(const MachineID &machine, bool agentsToo,
                                    const std::optional<RemoteRemovalReach> &reach,
                                    const std::vector<Entry> &mine) {
    std::optional<RemoteHostLink> link;
    std::optional<RemoteHostLink> lastLink;
    {
        std::lock_guard guard(lock_);
        if (const auto found = machines_.find(machine); found != machines_.end()) {
            link = found->second->link;
            lastLink = found->second->lastLink;
        }
    }
    std::shared_ptr<RemoteRunning> runner;
    std::optional<RemoteHostingScripts::RuntimeFolder> folder;
    std::optional<std::string> identity;
    std::vector<std::string> tmux;
    // With a reach the script finds the runtime folder by the installation, so no live link is
    // needed, and the last link's tmux is offered as a further candidate. Without one the current
    // link supplies everything, and there is no identity to compare the machine with.
    if (reach) {
        runner = reach->runner;
        folder = RemoteHostingScripts::RuntimeFolder::installation(reach->installID);
        identity = reach->identity;
        if (reach->tmux)
            tmux.push_back(*reach->tmux);
        if (lastLink && lastLink->tmux)
            tmux.push_back(lastLink->tmux->executable);
    } else if (link) {
        runner = link->runner;
        folder = RemoteHostingScripts::RuntimeFolder::path(link->runtimeFolder);
        if (link->tmux)
            tmux.push_back(link->tmux->executable);
    }
    const auto name = machine.description();
    // Neither a reach nor a live link: nothing is run, and machineRemoved goes on to forget the
    // entries all the same.
    if (!runner) {
        Log::process().notice("{} can't be reached: what Corvane runs there is left running",
                              Log::pub(name));
        return;
    }
    // Shells bound to a connection are stopped in either case, agents only when the caller asked
    // for it. Processes without a known start are missing from both lists.
    const auto step = RemoteHostingScripts::RemovalStep::stop(
        agentsToo,
        agentsToo ? boundProcesses(mine, machine, ExecutionRole::agent)
                  : std::vector<RemoteHostingScripts::BoundProcess>{},
        boundProcesses(mine, machine, ExecutionRole::shell), removalGrace);
    std::optional<RemoteHostingScripts::RemovalAnswer> answer;
    try {
        // The folder was set in the same branch as the runner, so it is present whenever this line
        // is reached.
        const auto script = RemoteHostingScripts::removal(step, *folder, identity, tmux, "/proc");
        answer = RemoteHostingScripts::removalAnswer(
            runner->run(script, removalTimeout, removalOutputLimit).output);
    } catch (const std::exception &) {
        // Answered below like an answer that stopped part way.
    }
    // Covers a run that threw as well as output that could not be read as an answer.
    if (!answer) {
        Log::process().notice("{} did not answer while what runs there was stopped for its removal",
                              Log::pub(name));
    } else if (answer->isAnotherMachine) {
        Log::process().notice("{}'s destination reaches another machine now: nothing was stopped",
                              Log::pub(name));
    } else if (answer->server.kind ==
                   RemoteHostingScripts::RemovalAnswer::Server::Kind::unreadable ||
               !answer->panes.empty() || !answer->bound.empty()) {
        Log::process().notice("{} still runs {} of Corvane's panes and {} of its own "
                              "connections' after the stop for its removal",
                              Log::pub(name), Log::pub(std::to_string(answer->panes.size())),
                              Log::pub(std::to_string(answer->bound.size())));
    }
}

// --- Record questions and the mirror ---

std::optional<bool> ProcessManager::holdsSessionsInTmux(const MachineID &machine) const {
    // Empty means the machine is unknown or not connected; false means it is connected but its
    // link has no usable tmux.
    std::lock_guard guard(lock_);
    const auto found = machines_.find(machine);
    if (found == machines_.end() || !found->second->link)
        return std::nullopt;
    return found->second->link->tmux.has_value();
}

std::optional<TmuxServer> ProcessManager::remoteServer(const MachineID &machine) const {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link || !found->second->link->tmux)
            return std::nullopt;
        // Copied so that the server is built outside the lock. The server shares the link's runner
        // and keeps it after a disconnect, so ask for a new server instead of storing one across
        // connections.
        link = found->second->link;
    }
    return TmuxServer(link->tmux->executable, link->tmux->socket, link->tmux->configuration,
                      std::make_shared<RemoteCommands>(link->runner));
}

// Tells the machine's mirror whether live executions are there and whether a viewer is attached,
// each only when the answer changed since the last call on this connection. The channel budget
// gets the number of terminals on every call.
void ProcessManager::tellMirror(const MachineID &machine) {
    std::shared_ptr<MachineMirroring> mirror;
    std::shared_ptr<RemoteChannelBudget> budget;
    std::optional<bool> toldHosts;
    std::optional<bool> toldViewer;
    int terminals = 0;
    {
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return;
        auto &record = *found->second;
        mirror = record.link->mirror;
        budget = record.link->runner ? record.link->runner->channelBudget() : nullptr;
        bool hosts = false;
        for (const auto &[id, entry] : *table) {
            if (!isOnMachine(entry.execution, machine))
                continue;
            hosts = hosts || !entry.execution.exit();
            // An ended execution whose viewer is still open counts here but not for hosts. One
            // live session without a viewer and one ended session still on screen give hosts true
            // and one terminal.
            if (entry.hosted && entry.terminal)
                ++terminals;
        }
        const bool viewer = terminals > 0;
        // Stored before the mirror is told, so that a second call meanwhile tells nothing
        // twice.
        if (record.toldHostsSessions != hosts)
            toldHosts = record.toldHostsSessions = hosts;
        // Both told values are empty after a connect, and an empty optional differs from either
        // bool, so the first call tells the mirror even when the answer is false.
        if (record.toldViewerAttached != viewer)
            toldViewer = record.toldViewerAttached = viewer;
    }
    if (budget)
        budget->setTerminals(terminals);
    if (!mirror)
        return;
    if (toldHosts)
        mirror->setHostsSessions(*toldHosts);
    if (toldViewer)
        mirror->setViewerAttached(*toldViewer);
}

Stream<RemoteHostingEvent> ProcessManager::remoteEvents() {
    return remoteHub_->subscribe();
}

// --- Hosting ticks ---

void ProcessManager::receive(const HostingTick &tick, const MachineID &machine,
                             std::int64_t connection) {
    std::optional<RemoteHostingEvent> answered;
    std::vector<ExecutionID> ended;
    {
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        // A tick that was already on its way when the machine disconnected or connected again
        // fails this test and changes nothing.
        const auto found = machines_.find(machine);
        if (found == machines_.end() || found->second->connection != connection ||
            !found->second->link)
            return;
        auto &record = *found->second;
        // Posts answered at the first tick of a connection, until one connection has answered with
        // a complete listing. With a partial listing on the first connect and a complete one on
        // the second, the first posts false, the second true, and a third posts nothing.
        if (!record.answeredThisConnection && !record.hasAnsweredCompletely) {
            record.answeredThisConnection = true;
            record.hasAnswered = true;
            if (record.listedCompletely)
                record.hasAnsweredCompletely = true;
            answered = RemoteHostingEvent::answered(machine, record.listedCompletely);
        }
        // Sessions held by their own connection follow the pid files and their starts.
        for (auto &[id, entry] : *table) {
            if (!entry.direct || entry.direct->machine != machine || entry.direct->pidReused ||
                entry.execution.exit())
                continue;
            // No pid file in the tick is no proof of an end, so the entry stays as it is.
            const auto file = tick.pidFiles.find(id.description());
            if (file == tick.pidFiles.end())
                continue;
            const std::int32_t pid = file->second;
            const auto start = tick.starts.find(pid);
            const std::optional<std::string> started =
                start == tick.starts.end() ? std::nullopt
                                           : std::optional<std::string>(start->second);
            // For a known pid the start is filled in once and from then on serves as the check:
            // pid 812 reported with a different start is a different process. A new pid replaces
            // both values, and a start missing from the tick empties the old one, which belonged
            // to the earlier process.
            const auto &known = entry.execution.pid();
            if (known && known->number() == pid) {
                if (!entry.direct->start) {
                    if (started)
                        entry.direct->start = started;
                } else if (started && *started != *entry.direct->start) {
                    // Another process took the pid: never act on it as ours.
                    entry.execution = entry.execution.withPid(std::nullopt);
                    // Keeps the entry out of this loop from now on. Without it the next tick would
                    // find no pid recorded and take the same wrong one from the pid file again.
                    entry.direct->pidReused = true;
                }
            } else {
                entry.execution = entry.execution.withPid(ProcessRef::remote(machine, pid));
                entry.direct->start = started;
            }
        }
        // Held sessions the tick shows gone or dead; how they ended is read afresh.
        for (const auto &[id, entry] : *table) {
            if (!entry.hosted || entry.hosted->kind.kase() != Hosted::Kind::Case::remote ||
                entry.hosted->kind.machine() != machine || entry.execution.exit())
                continue;
            const auto panes = tick.panes.find(entry.hosted->session);
            if (panes == tick.panes.end() || panes->second.empty()) {
                // Only collected here: readExits takes the same locks and runs a command on the
                // machine, so it has to wait until this block is left.
                ended.push_back(id);
                continue;
            }
            const auto &pid = entry.execution.pid();
            // A recorded pid must match one of the session's panes, or the execution counts as
            // gone even if other panes live on. Without a recorded pid the first pane stands for
            // the session.
            const auto pane = pid ? std::find_if(panes->second.begin(), panes->second.end(),
                                                 [&](const HostedPane &pane) {
                                                     return pane.pid == pid->number();
                                                 })
                                  : panes->second.begin();
            if (pane == panes->second.end() || pane->isDead)
                ended.push_back(id);
        }
    }
    if (answered)
        remoteHub_->post(*answered);
    if (!ended.empty())
        readExits(ended, machine, connection);
    receiveForeign(tick.agents, machine, connection);
    datePIDs(machine, connection);
}

// Asks the machine when a process began if its pid is known and its start is not, one question for
// each. startAsked keeps later ticks from repeating a question; it is cleared when the run failed
// or the process was not alive, so that a later tick may ask again.
void ProcessManager::datePIDs(const MachineID &machine, std::int64_t connection) {
    std::optional<RemoteHostLink> link;
    std::vector<std::pair<ExecutionID, std::int32_t>> undated;
    {
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return;
        link = found->second->link;
        for (const auto &[id, entry] : *table) {
            const auto &direct = entry.direct;
            if (direct && direct->machine == machine && !entry.execution.exit() && !direct->start &&
                !direct->pidReused && !direct->startAsked && entry.execution.pid())
                undated.emplace_back(id, entry.execution.pid()->number());
        }
    }
    for (const auto &[id, pid] : undated) {
        {
            // Marked under a short lock before the question goes out, because the run itself can
            // last up to startQuestionTimeout and is made without any lock.
            auto table = table_.lock();
            const auto entry = table->find(id);
            if (entry != table->end() && entry->second.direct)
                entry->second.direct->startAsked = true;
        }
        std::optional<RemoteHostingScripts::ProcessStartAnswer> answer;
        bool failed = false;
        try {
            answer = RemoteHostingScripts::processStartAnswer(
                link->runner
                    ->run(RemoteHostingScripts::processStart(pid, link->system),
                          startQuestionTimeout, shortOutputLimit)
                    .output);
        } catch (const std::exception &) {
            failed = true;
        }
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        const auto found = machines_.find(machine);
        const auto entry = table->find(id);
        // While the question ran, the entry may have gone or been given another pid. The start is
        // stored only if the pid is still the one asked about, or it would vouch for the wrong
        // process.
        if (found == machines_.end() || found->second->connection != connection ||
            entry == table->end() || !entry->second.direct || !entry->second.execution.pid() ||
            entry->second.execution.pid()->number() != pid)
            continue;
        auto &direct = *entry->second.direct;
        if (failed)
            direct.startAsked = false;
        else if (answer && !answer->isAlive())
            direct.startAsked = false;
        else if (answer)
            direct.start = answer->start;
    }
}

} // namespace corvane::core

namespace corvane::core {

// Returns the command that attaches to the execution's session, or nothing once it has ended. For
// our tmux on a machine it is built from the last link, so it can still be given while the machine
// is disconnected; other hosts form their own.
std::optional<std::string> ProcessManager::attachCommand(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    auto table = table_.lock();
    const auto entry = table->find(id);
    if (entry == table->end() || entry->second.execution.exit())
        return std::nullopt;
    const auto &host = entry->second.execution.host();
    if (host.kind() != ExecutionHost::Kind::remoteTmux)
        return host.attachCommand();
    const auto record = machines_.find(*host.machine());
    if (record == machines_.end() || !record->second->lastLink || !record->second->lastLink->tmux)
        return std::nullopt;
    const auto &link = *record->second->lastLink;
    return RemoteAttachCommand::make(link.transport.destination, link.tmux->executable,
                                     host.socket().value_or(""), link.home,
                                     host.session().value_or(""));
}

} // namespace corvane::core

namespace corvane::core {

// Sends the machine a script that stops the program of a held session. A stop that was started
// does not mark the execution ended: that follows from a later tick that shows the pane gone or
// dead.
void ProcessManager::stopRemote(const ExecutionID &id, const MachineID &machine, StopMode mode) {
    std::int32_t pid = 0;
    std::string session;
    ExecutionRole role = ExecutionRole::agent;
    std::optional<RemoteHostLink> link;
    std::int64_t connection = 0;
    {
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        const auto entry = table->find(id);
        if (entry == table->end() || entry->second.execution.exit() || !entry->second.hosted ||
            !entry->second.execution.pid())
            return;
        pid = entry->second.execution.pid()->number();
        session = entry->second.hosted->session;
        role = entry->second.execution.role();
        const auto record = machines_.find(machine);
        // A link without tmux is treated like no link, because the script needs tmux to check the
        // pane first.
        if (record != machines_.end() && record->second->link && record->second->link->tmux) {
            link = record->second->link;
            connection = record->second->connection;
        }
    }
    const auto what = id.description();
    if (!link) {
        Log::process().notice("{} can't be stopped: {} is not connected", Log::pub(what),
                              Log::pub(machine.description()));
        return;
    }
    const auto prefix = RemoteHostingScripts::tmux(*link->tmux, false);
    const auto number = std::to_string(pid);
    // The equals sign makes tmux match the whole session name and not just its beginning. Each
    // pane gives one line with its pid and its dead flag, such as 4711 0 for a running program.
    std::string body = "cv_now=$(" + prefix + " list-panes -s -t " +
                       RemoteQuoting::singleQuoted("=" + session) +
                       " -F '#{pane_pid} #{pane_dead}' 2>/dev/null)\n";
    // Goes on only if a whole line equals the pid followed by 0. For pid 4711 neither 4711 1, a
    // dead pane, nor 14711 0 matches, so a pid that no live pane of this session has is not
    // signalled. If tmux prints nothing, the answer is not-running as well.
    body += "printf '%s\\n' \"$cv_now\" | grep -qxF " + RemoteQuoting::singleQuoted(number + " 0") +
            " || { printf 'not-running\\n'; printf 'end\\n'; exit 0; }\n";
    // The ladder outlives the script and its channel: it ignores hang-ups and holds none of
    // the script's output.
    body += "( trap '' HUP; exec /bin/sh -c " +
            RemoteQuoting::singleQuoted(RemoteHostingScripts::ladder(role, mode, 5)) +
            " corvane-stop " + RemoteQuoting::singleQuoted(number) +
            " ) </dev/null >/dev/null 2>&1 &\n";
    // Printed as soon as the ladder is in the background, so the run returns without waiting for
    // the program to end. The ladder gets the pid as its first argument.
    body += "printf 'stopping\\n'\nprintf 'end\\n'\n";
    // Stays empty when no readable answer came, is true when the ladder was started, and false
    // when no live pane had the pid.
    std::optional<bool> stopping;
    try {
        stopping = RemoteHostingScripts::stopAnswer(
            link->runner
                ->run(RemoteScript(std::move(body),
                                   RemoteToken::make(RemoteHostingScripts::startMarkPrefix)),
                      15s, shortOutputLimit)
                .output);
    } catch (const std::exception &) {
    }
    if (!stopping) {
        Log::process().notice("{}: {} did not answer the stop", Log::pub(what),
                              Log::pub(machine.description()));
    } else if (*stopping) {
        Log::process().info("{} {} on {}", Log::pub(mode == StopMode::kill ? "killed" : "hung up"),
                            Log::pub(what), Log::pub(machine.description()));
    } else {
        // There was nothing left to stop, so the ending is read and recorded now instead of at the
        // next tick.
        readExits({id}, machine, connection);
    }
}

} // namespace corvane::core

namespace corvane::core {

// Lists the machine's panes afresh and records the ending of those ids whose pane is gone or dead.
// The ids are only candidates: one that has ended already or turns out to be alive is passed over.
void ProcessManager::readExits(const std::vector<ExecutionID> &ids, const MachineID &machine,
                               std::int64_t connection) {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || found->second->connection != connection ||
            found->second->readingExits || !found->second->link || !found->second->link->tmux)
            return;
        // One reading at a time for each machine. A call that finds another under way drops its
        // ids, and since those panes stay gone or dead, a later tick brings them up again.
        found->second->readingExits = true;
        link = found->second->link;
    }
    // Takes no lock of its own, unlike isCurrent in machineConnected: the caller must hold lock_.
    auto sameConnection = [&] {
        const auto found = machines_.find(machine);
        return found != machines_.end() && found->second->connection == connection;
    };
    std::optional<std::map<std::string, std::vector<HostedPane>>> listing;
    bool answered = true;
    try {
        listing = RemoteHostingScripts::paneListing(
            link->runner->run(RemoteHostingScripts::panes(*link->tmux), 10s, 4194304).output);
    } catch (const std::exception &) {
        answered = false;
    }
    // Collected under the locks and acted on after them, because heldEnded takes both itself.
    struct Ending {
        ExecutionID id;
        ExitStatus status;
        // Whether the tmux session on the machine is to be ended too; false as long as a viewer
        // has the dead pane on screen.
        bool clearsPane;
    };
    std::vector<Ending> endings;
    {
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        // Has to come before the flag is cleared: on a newer connection the flag may belong to
        // that connection's own reading.
        if (!sameConnection())
            return;
        machines_[machine]->readingExits = false;
        // A failed or unreadable listing ends nothing, because it must not be taken for a listing
        // without sessions.
        if (!answered || !listing)
            return;
        for (const auto &id : ids) {
            const auto entry = table->find(id);
            if (entry == table->end() || entry->second.execution.exit() || !entry->second.hosted)
                continue;
            const auto &pid = entry->second.execution.pid();
            const auto panes = listing->find(entry->second.hosted->session);
            // With the session gone there is no pane left to give an exit code or signal, so the
            // status is unknown.
            if (panes == listing->end() || panes->second.empty()) {
                endings.push_back({id, ExitStatus::unknown(), true});
                continue;
            }
            const auto pane = pid ? std::find_if(panes->second.begin(), panes->second.end(),
                                                 [&](const HostedPane &pane) {
                                                     return pane.pid == pid->number();
                                                 })
                                  : panes->second.begin();
            // The session still has panes, but none with the recorded pid, so the program itself
            // is gone and its status with it.
            if (pane == panes->second.end()) {
                endings.push_back({id, ExitStatus::unknown(), true});
                continue;
            }
            if (!pane->isDead)
                continue;
            // A viewer still showing the dead pane keeps its last screen.
            endings.push_back({id,
                               RemoteExit::status(pane->deadStatus, pane->deadSignal, link->system),
                               entry->second.terminal == nullptr});
        }
    }
    for (const auto &ending : endings)
        heldEnded(ending.id, ending.status, machine, ending.clearsPane);
}

// Records one ending and does what follows from it. Only the call that finds the execution still
// live gets past the locks, so the event is posted once even when a tick and a stop notice the
// same ending.
void ProcessManager::heldEnded(const ExecutionID &id, const ExitStatus &status,
                               const MachineID &machine, bool clearsPane) {
    std::optional<Execution> ended;
    std::shared_ptr<Task> escalation;
    std::shared_ptr<OutputBuffer> buffer;
    std::optional<std::string> session;
    {
        std::lock_guard guard(lock_);
        auto table = table_.lock();
        const auto entry = table->find(id);
        if (entry == table->end() || entry->second.execution.exit())
            return;
        escalation = std::move(entry->second.escalation);
        entry->second.escalation.reset();
        entry->second.execution = entry->second.execution.ended(status);
        ended = entry->second.execution;
        // The output is finished only when the pane goes. A viewer that still shows the dead pane
        // keeps its buffer open.
        if (clearsPane)
            buffer = entry->second.buffer;
        if (entry->second.hosted) {
            session = entry->second.hosted->session;
            // A move still waiting to be written for this session has nothing left to apply to.
            if (const auto record = machines_.find(machine); record != machines_.end())
                record->second->pendingMoves.erase(*session);
        }
    }
    if (escalation)
        escalation->cancel();
    if (buffer)
        buffer->finish();
    Log::process().info("{} on {} ended in tmux: {}", Log::pub(id.description()),
                        Log::pub(machine.description()), Log::pub(exitDescription(status)));
    postEnded(*ended);
    std::optional<std::int32_t> pid;
    if (ended->pid())
        pid = ended->pid()->number();
    // With clearsPane false the item does not ask for the session to be ended; discard sends one
    // that does when the execution is dismissed.
    clearRemote({ClearItem{session, clearsPane, id, pid}}, machine);
    // This may have been the last live execution on the machine, which changes what the mirror was
    // told.
    tellMirror(machine);
}

// Asks the machine to clear away what ended executions left there: their launch folders and, where
// an item says so, their tmux sessions. With no link, a failed run or an unreadable answer, the
// clears that end a session are put off.
void ProcessManager::clearRemote(const std::vector<ClearItem> &items, const MachineID &machine) {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end())
            return;
        link = found->second->link;
    }
    // Clears that end a session wait for the machine's next connect when it cannot be reached.
    auto later = [&] {
        // Takes lock_ itself, so it must be called without it. Clears are keyed by session:
        // putting the same one off twice leaves one, with the newer id and pid. Items that end no
        // session are not kept.
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end())
            return;
        for (const auto &item : items)
            if (item.endsSession && item.session)
                found->second->pendingClears.insert_or_assign(*item.session,
                                                              PendingClear{item.id, item.pid});
    };
    // The record outlives a disconnect without its link, so a known machine can well be out of
    // reach here.
    if (!link) {
        later();
        return;
    }
    std::vector<RemoteHostingScripts::Clearing> clearings;
    for (const auto &item : items)
        clearings.push_back(
            {item.session, item.pid, item.endsSession, link->launchFolder(item.id)});
    std::optional<std::vector<std::string>> kept;
    try {
        kept = RemoteHostingScripts::keptSessions(
            link->runner
                ->run(RemoteHostingScripts::clear(clearings, link->tmux), 15s, shortOutputLimit)
                .output);
    } catch (const std::exception &) {
    }
    // Without a readable answer it is not known whether the clear took effect, so it is put off
    // even though it may have run. The same session can therefore be cleared twice.
    if (!kept) {
        later();
        return;
    }
    // Sessions the script refused to end are only logged; they are not put off for another try.
    for (const auto &session : *kept)
        Log::process().error("{} on {} was left alone: its own pane is alive", Log::pub(session),
                             Log::pub(machine.description()));
}

} // namespace corvane::core
