/*
 * Keeps the executions that run on remote machines in step with what happens there. A connect
 * raises the machine's connection number, adopts what the listing shows and starts a task that
 * feeds hosting ticks to receive. Ticks update pids and single out panes that went; readExits then
 * asks the machine how they ended, and heldEnded records the end, posts it and clears up. Commands
 * to a machine run without lock_, so a late answer is checked against the connection number or the
 * entry's state before it changes an entry. A removal marks the machine's record first, stops what
 * runs there, then erases the record and the table entries together.
 */
#include "CorvaneCore/Execution/RemoteExecutionHost.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"

#include "CorvaneCore/Execution/RemoteMachineRecord.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Hosting/RemoteAttachCommand.h"
#include "CorvaneCore/Remote/Hosting/RemoteExit.h"
#include "CorvaneCore/Remote/Hosting/RemoteGitServices.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/Log.h"

#include <signal.h>

#include <algorithm>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

using processmanager::shortOutputLimit;

// Upper bound on how long a removal waits for launches under way. When it runs out the removal
// goes on regardless, so a launch that hangs cannot block it for good.
constexpr auto launchSettleLimit = 35s;
constexpr auto launchSettlePoll = 50ms;
constexpr int removalGrace = 5;
// Bounds the whole stop script of a removal, so it has to leave room for the grace that the script
// gives the processes it stops.
constexpr auto removalTimeout = 33s;
constexpr std::int64_t removalOutputLimit = 65536;
constexpr auto startQuestionTimeout = 10s;

// The machine is compared only for the three remote kinds. Any other host falls to the default and
// is on no remote machine, whichever machine is asked about.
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

// Bound means that the process hangs on a connection of its own instead of a tmux session: the
// entry has a direct part for this machine, is still live and has the wanted role. Executions in a
// foreign tmux are excluded by their host kind.
bool isBound(const RemoteExecutionHost::Entry &entry, const MachineID &machine,
             ExecutionRole role) {
    const auto &execution = entry.execution;
    const auto host = execution.host().kind();
    return !execution.exit() && host != ExecutionHost::Kind::foreignTmux &&
           host != ExecutionHost::Kind::remoteForeignTmux && entry.direct &&
           entry.direct->machine == machine && execution.role() == role;
}

// The process of an entry held by its own connection on the machine, in the role, once its
// start was read on the machine.
std::optional<RemoteHostingScripts::BoundProcess>
boundProcess(const RemoteExecutionHost::Entry &entry, const MachineID &machine,
             ExecutionRole role) {
    // A pid alone does not identify a process, since the system hands numbers out again. Without a
    // start read on the machine there is no way to tell ours from a later one, so such an entry
    // yields nothing and a removal does not name it as a target.
    if (!isBound(entry, machine, role) || !entry.execution.pid() || !entry.direct->start)
        return std::nullopt;
    return RemoteHostingScripts::BoundProcess{entry.execution.pid()->number(),
                                              *entry.direct->start};
}

// A session held by its own connection follows its pid file and its process's start.
void followPidFile(RemoteExecutionHost::Entry &entry, const HostingTick &tick,
                   const MachineID &machine) {
    // Once pidReused is set the entry is no longer followed: the pid file still holds the old
    // number, and reading it again would bring back the pid that was just dropped.
    if (!entry.direct || entry.direct->machine != machine || entry.direct->pidReused ||
        entry.execution.exit())
        return;
    // Pid files are keyed by the execution's id in text form. A tick without one for this entry
    // says nothing about it, so pid and start stay as they are.
    const auto file = tick.pidFiles.find(entry.execution.id().description());
    if (file == tick.pidFiles.end())
        return;
    const std::int32_t pid = file->second;
    const auto start = tick.starts.find(pid);
    // A tick may carry a pid without its start. That counts as not known yet, not as a change;
    // datePIDs asks for the missing start later.
    const std::optional<std::string> started =
        start == tick.starts.end() ? std::nullopt : std::optional<std::string>(start->second);
    const auto &known = entry.execution.pid();
    if (known && known->number() == pid) {
        // The first start seen for the pid becomes the reference that later ticks are compared
        // with. For example, pid 4312 is stored with start A; a later tick with 4312 and A changes
        // nothing, one with 4312 and B drops the pid.
        if (!entry.direct->start) {
            if (started)
                entry.direct->start = started;
        } else if (started && *started != *entry.direct->start) {
            // Another process took the pid: never act on it as ours.
            entry.execution = entry.execution.withPid(std::nullopt);
            entry.direct->pidReused = true;
        }
    } else {
        // The file names a pid not known before. The start is overwritten even when this tick has
        // none, because a start kept from the former pid would make the new process look like a
        // reused number at the next tick.
        entry.execution = entry.execution.withPid(ProcessRef::remote(machine, pid));
        entry.direct->start = started;
    }
}

// Whether the tick shows a session held in the machine's tmux gone or dead; how it ended is
// read afresh.
bool paneGone(const RemoteExecutionHost::Entry &entry, const HostingTick &tick,
              const MachineID &machine) {
    // Only a live session in this machine's tmux can be judged by the panes of the tick. For
    // anything else the answer is false, which here means that the tick has nothing to say.
    if (!entry.hosted ||
        entry.hosted->kind.kase() != RemoteExecutionHost::Hosted::Kind::Case::remote ||
        entry.hosted->kind.machine() != machine || entry.execution.exit())
        return false;
    const auto panes = tick.panes.find(entry.hosted->session);
    if (panes == tick.panes.end() || panes->second.empty())
        return true;
    // With a known pid only the pane running that pid counts; without one the first pane stands
    // for the session. If the tick lists panes 100 and 200 and the entry's pid is 300, the search
    // reaches the end and the session counts as gone.
    const auto &pid = entry.execution.pid();
    const auto pane =
        pid ? std::find_if(panes->second.begin(), panes->second.end(),
                           [&](const HostedPane &pane) { return pane.pid == pid->number(); })
            : panes->second.begin();
    // The end test has to come first, as there is no pane to look at when the search found none.
    return pane == panes->second.end() || pane->isDead;
}

} // namespace

// The mutex belongs to the caller and is shared with it, so it must outlive this object, and none
// of the methods that lock it may be called while it is held.
RemoteExecutionHost::RemoteExecutionHost(ExecutionHostContext &context, std::mutex &lock,
                                         ExecutionTable &table)
    : context_(context), lock_(lock), table_(table) {}

RemoteExecutionHost::~RemoteExecutionHost() = default;

// Takes no lock itself and returns a pointer into the machine's record. The caller has to hold
// lock_ for as long as it uses the pointer, since a connect, a disconnect or a removal replaces or
// drops the link. Null means unknown or not connected.
const RemoteHostLink *RemoteExecutionHost::currentLink(const MachineID &machine) const {
    const auto found = machines_.find(machine);
    if (found == machines_.end() || !found->second->link)
        return nullptr;
    return &*found->second->link;
}

// Reads the record without locking, so the caller holds lock_. A machine without a record answers
// false: nothing is known to be gone there.
bool RemoteExecutionHost::supportFolderKnownGone(const MachineID &machine) const {
    const auto found = machines_.find(machine);
    return found != machines_.end() && found->second->supportFolderGone;
}

// Whether a listing can be trusted to say which of the application's sessions exist there.
bool RemoteExecutionHost::listsCompletely(const RemoteHostedListing &listing,
                                          const RemoteHostLink &link) {
    // Without tmux there can be no tmux sessions to miss, so this listing counts as complete
    // before its own isComplete is even looked at.
    if (listing.hasNoTmux)
        return true;
    if (!listing.isComplete)
        return false;
    if (link.tmux)
        return true;
    // tmux is there but unusable: trust the listing only when it names none of ours.
    return std::none_of(listing.sessions.begin(), listing.sessions.end(), [](const auto &hosted) {
        // A name counts as ours only when the prefix is followed by a valid UUID. A session that
        // merely starts with the prefix, say with "notes" after it, does not make the listing
        // incomplete.
        const std::string_view name = hosted.session;
        return name.starts_with(TmuxServer::sessionPrefix) &&
               Uuid::parse(name.substr(TmuxServer::sessionPrefix.size())).has_value();
    });
}

// Puts into words why listsCompletely said no, and is empty when it said yes. Both must be asked
// with the same listing and link for the text to fit the verdict.
std::optional<std::string> RemoteExecutionHost::shortfall(const RemoteHostedListing &listing,
                                                          const RemoteHostLink &link) {
    if (listsCompletely(listing, link))
        return std::nullopt;
    // A listing that is complete and still rejected leaves one case: tmux is present but unusable,
    // and at least one listed session carries our name.
    if (listing.isComplete)
        return "tmux there failed its round trip, and holds sessions of Corvane's it cannot adopt";
    return listing.shortfall.value_or("Corvane's sessions there could not be listed");
}

// --- Connect and disconnect ---

void RemoteExecutionHost::machineConnected(const RemoteHostLink &link,
                                           const RemoteHostedListing &listing) {
    const MachineID machine = link.machine;
    std::int64_t connection = 0;
    std::shared_ptr<Task> oldTicks;
    std::map<std::string, PendingClear> waiting;
    std::unordered_set<ExecutionID> unlisted;
    {
        std::lock_guard guard(lock_);
        auto &record = machines_[machine];
        // While machineRemoved is at work it will erase this record, so a connect that arrives
        // meanwhile must not adopt sessions into it or start ticks.
        if (record && record->isRemoving)
            return;
        if (!record)
            record = std::make_shared<RemoteMachine>();
        // Connects and disconnects both raise the number, which makes it the mark of one
        // connection. After connect 1, disconnect 2 and connect 3, a tick or answer that still
        // carries 1 matches nothing and is dropped.
        connection = ++record->connection;
        record->link = link;
        // The last link outlives a disconnect: attachCommand can still build its command from it,
        // and a removal can still name the tmux that was used.
        record->lastLink = link;
        // Moved out so that the old tick task is cancelled after the lock is released; that task
        // takes the same lock in receive.
        oldTicks = std::move(record->ticks);
        record->ticks.reset();
        // An exit read of the former connection may still be running. When it returns it sees
        // another number and leaves the flag alone, so without this reset the new connection could
        // not read exits.
        record->readingExits = false;
        // Forgetting what was told makes the next tellMirror tell this link's mirror both values
        // afresh, even if they did not change.
        record->toldHostsSessions.reset();
        record->toldViewerAttached.reset();
        record->listedCompletely = listsCompletely(listing, link);
        record->answeredThisConnection = false;
        // The clears that waited for this connect are taken out of the record in one step and
        // handed to adopt, so that a clear put off from now on lands in an empty map and is not
        // lost.
        waiting = std::exchange(record->pendingClears, {});
        // Launches under way now, and those under way when the link dropped, may be absent from
        // the listing although they are alive. They are collected here so that adopt knows them.
        unlisted = std::exchange(record->launchingAcrossConnect, {});
        unlisted.insert(record->launching.begin(), record->launching.end());
    }
    if (oldTicks)
        oldTicks->cancel();

    const auto survey = adopt(link, listing, waiting, unlisted);
    // Takes lock_ itself, so it must not be called from a block that holds it: std::mutex cannot
    // be locked twice by one thread.
    auto isCurrent = [&] {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        return found != machines_.end() && found->second->connection == connection;
    };
    const bool current = isCurrent();
    // This connect made the folder again and told what went with it.
    if (current) {
        std::lock_guard guard(lock_);
        machines_[machine]->supportFolderGone = false;
    }
    const auto announced = announcement(machine, survey);
    // A stale connect still reports what it adopted or found ended, never only a shortfall.
    if (current || !announced.adopted.empty() || !announced.shells.empty() ||
        !announced.endedWhileAway.empty())
        remoteHub_->post(RemoteHostingEvent::adopted(machine, announced));
    // A newer connect or a disconnect has taken over. The remaining steps belong to the current
    // connection, so a stale one leaves them out.
    if (!current)
        return;
    foreignViewsConnected(machine);
    writePendingMoves(machine, connection);
    // The two calls above run without the lock held here, and the connection may have changed
    // during them. It is checked again before ticks are started for it.
    if (!isCurrent())
        return;
    startTicks(machine, connection, link.mirror);
    tellMirror(machine);
}

void RemoteExecutionHost::startTicks(const MachineID &machine, std::int64_t connection,
                                     const std::shared_ptr<MachineMirroring> &mirror) {
    // Ticks come from the mirror alone. Without one the machine stays connected, but no pids are
    // followed and no pane is seen to end through ticks.
    if (!mirror)
        return;
    auto ticks = std::make_shared<Stream<HostingTick>>(mirror->hostingTicks());
    auto task = std::make_shared<Task>(
        [lifetime = context_.lifetime(), this, ticks, machine, connection](std::stop_token stop) {
            while (auto tick = ticks->next(stop)) {
                // The owner is held only while one tick is handled and released before the next
                // wait, so an idle task does not keep it alive. Once it is gone the loop ends
                // before this object is touched.
                const auto owner = lifetime.lock();
                if (!owner)
                    return;
                receive(*tick, machine, connection);
            }
        });
    std::shared_ptr<Task> stale;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        // The task already runs at this point, so the connection has to be compared again under
        // the lock. Only the current connection may store its task in the record; a task that came
        // too late is cancelled instead of replacing a newer one.
        if (found != machines_.end() && found->second->connection == connection)
            found->second->ticks = task;
        else
            stale = task;
    }
    if (stale)
        stale->cancel();
}

// Only the connection ends here. The record, its last link and the entries in the table stay,
// since sessions in the machine's tmux run on and the next connect can adopt them.
void RemoteExecutionHost::machineDisconnected(const MachineID &machine) {
    std::shared_ptr<Task> ticks;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end())
            return;
        auto &record = *found->second;
        // Raising the number at once makes ticks and answers still on their way stale, even before
        // the task is cancelled below.
        ++record.connection;
        record.link.reset();
        // Remembers the launches that the break caught midway. The next connect takes this set and
        // does not rely on its listing alone for them.
        record.launchingAcrossConnect.insert(record.launching.begin(), record.launching.end());
        ticks = std::move(record.ticks);
        record.ticks.reset();
        record.readingExits = false;
    }
    if (ticks)
        ticks->cancel();
}

// Notes the fact and ends nothing. The flag lets heldEnded explain a later end without a status,
// and it is what endGoneWithFolder requires before it acts.
void RemoteExecutionHost::runtimeFolderGone(const MachineID &machine) {
    std::lock_guard guard(lock_);
    const auto found = machines_.find(machine);
    if (found != machines_.end())
        found->second->supportFolderGone = true;
}

// Collects the live tmux sessions of the machine first and asks about them afterwards, because
// each question is a round trip and ending an entry changes the table being walked.
void RemoteExecutionHost::runtimeFolderStaysGone(const MachineID &machine) {
    std::vector<ExecutionID> held;
    table_.forEach([&](const Entry &entry) {
        if (entry.hosted && entry.hosted->kind.kase() == Hosted::Kind::Case::remote &&
            entry.hosted->kind.machine() == machine && !entry.execution.exit())
            held.push_back(entry.execution.id());
    });
    endGoneWithFolder(machine, held);
}

// Acts only while the machine is connected and its folder is still marked gone. A connect that
// made the folder again clears the mark, and the sessions are then left to adoption.
void RemoteExecutionHost::endGoneWithFolder(const MachineID &machine,
                                            const std::vector<ExecutionID> &ids) {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link || !found->second->supportFolderGone)
            return;
        link = found->second->link;
    }
    endWhoseProcessWent(ids, *link);
}

void RemoteExecutionHost::endWhoseProcessWent(const std::vector<ExecutionID> &ids,
                                              const RemoteHostLink &link) {
    for (const auto &id : ids) {
        std::optional<std::int32_t> pid;
        // The pid is read anew for each id, as an entry may have ended or been erased since the
        // ids were gathered. Without a pid there is no process to ask about, and the entry stays
        // as it is.
        table_.read(id, [&](const Entry &entry) {
            if (!entry.execution.exit() && entry.hosted && entry.execution.pid())
                pid = entry.execution.pid()->number();
        });
        if (!pid)
            continue;
        // Without the socket there is no asking tmux; the process itself tells (one that only
        // waits to be reaped is gone).
        std::optional<RemoteHostingScripts::ProcessStartAnswer> answer;
        // A failed question leaves the answer empty, and an empty answer ends nothing: only a
        // clear statement that the process is not alive counts as its end.
        try {
            answer = RemoteHostingScripts::processStartAnswer(
                link.runner
                    ->run(RemoteHostingScripts::processStart(*pid, link.system),
                          processmanager::livenessTimeout, shortOutputLimit)
                    .output);
        } catch (const std::exception &) {
        }
        if (answer && !answer->isAlive())
            heldEnded(id, ExitStatus::unknown(), link.machine, true);
    }
}

// --- Questions before a removal ---

std::vector<SessionKey> RemoteExecutionHost::runningSessions(const MachineID &machine) {
    // Copies what is needed out of the table first, so that sorting and building the keys happen
    // after the walk.
    std::vector<std::pair<Execution, std::optional<SessionKey>>> running;
    table_.forEach([&](const Entry &entry) {
        const auto &execution = entry.execution;
        const auto host = execution.host().kind();
        // Sessions in a foreign tmux are left out, as are shells, which connectionBoundShells
        // reports in part: those held by a connection of their own.
        if (execution.exit() || execution.role() != ExecutionRole::agent ||
            (host != ExecutionHost::Kind::remoteTmux &&
             host != ExecutionHost::Kind::remoteDirect) ||
            execution.host().machine() != machine)
            return;
        running.emplace_back(execution, entry.session);
    });
    // Oldest launch first. The stable sort keeps the table's order for entries launched at the
    // same moment.
    std::stable_sort(running.begin(), running.end(), [](const auto &left, const auto &right) {
        return left.first.launchedAt() < right.first.launchedAt();
    });
    std::vector<SessionKey> keys;
    // An agent whose session is not known yet is still reported, under a key made from its launch,
    // so that the count of running agents is right.
    for (const auto &[execution, session] : running)
        keys.push_back(session ? *session : SessionKey::launch(execution.id(), machine));
    return keys;
}

// Asks less than boundProcess does: a pid is enough here, whether or not its start was read. The
// list can therefore name shells that the removal itself does not pass on as targets.
std::vector<std::int32_t> RemoteExecutionHost::connectionBoundShells(const MachineID &machine) {
    std::vector<std::int32_t> pids;
    table_.forEach([&](const Entry &entry) {
        if (isBound(entry, machine, ExecutionRole::shell) && entry.execution.pid())
            pids.push_back(entry.execution.pid()->number());
    });
    return pids;
}

// --- Removal ---

void RemoteExecutionHost::machineRemoved(const MachineID &machine, bool stoppingSessions,
                                         const std::optional<RemoteRemovalReach> &reach) {
    {
        std::lock_guard guard(lock_);
        // A machine without a record gets one just to carry the mark, so that a connect arriving
        // during the removal is turned away as well.
        auto &record = machines_[machine];
        if (!record)
            record = std::make_shared<RemoteMachine>();
        record->isRemoving = true;
    }
    // Waits before the processes are gathered, so that a launch that finishes in time is in the
    // table and gets stopped with the rest.
    launchesSettled(machine);
    foreignViewsRemoved(machine);
    BoundProcesses bound;
    table_.forEach([&](const Entry &entry) {
        if (const auto agent = boundProcess(entry, machine, ExecutionRole::agent))
            bound.agents.push_back(*agent);
        if (const auto shell = boundProcess(entry, machine, ExecutionRole::shell))
            bound.shells.push_back(*shell);
    });
    // Has to run before the records are erased, since it takes the link and the last link from
    // them. Its outcome is only logged and does not hold up what follows.
    stopForRemoval(machine, stoppingSessions, reach, bound);

    // Everything of the machine is forgotten here at once, whatever the stop achieved.
    std::vector<Entry> forgotten;
    std::vector<Execution> ended;
    std::shared_ptr<Task> ticks;
    {
        std::lock_guard guard(lock_);
        // Table and record are cleared under one lock, so no other holder of it sees the one
        // without the other. Live entries are marked ended with an unknown status before they go,
        // and the copies are posted once the lock is free.
        forgotten = table_.eraseWhere([&](Entry &entry) {
            if (!isOnMachine(entry.execution, machine))
                return false;
            if (!entry.execution.exit()) {
                entry.execution = entry.execution.ended(ExitStatus::unknown());
                ended.push_back(entry.execution);
            }
            return true;
        });
        if (const auto found = machines_.find(machine); found != machines_.end()) {
            ticks = std::move(found->second->ticks);
            machines_.erase(found);
        }
    }
    for (const auto &execution : ended)
        context_.postEnded(execution);
    for (auto &entry : forgotten) {
        // The local terminal of a direct execution gets a hang-up, the signal a process expects
        // when its terminal goes away. A terminal that only shows a tmux session is killed
        // outright.
        if (entry.terminal && !entry.terminal->hasEnded())
            entry.terminal->signal(entry.direct ? SIGHUP : SIGKILL);
        if (entry.buffer)
            entry.buffer->finish();
    }
    if (ticks)
        ticks->cancel();
}

void RemoteExecutionHost::launchesSettled(const MachineID &machine) {
    const auto deadline = context_.clock()->now() + launchSettleLimit;
    // Looks first and sleeps afterwards, so a machine with no launch under way costs no wait. The
    // lock is free during the sleep, otherwise no launch could take itself off the list. A launch
    // that settles after 120 ms is noticed at the look after about 150 ms.
    for (;;) {
        {
            std::lock_guard guard(lock_);
            const auto found = machines_.find(machine);
            if (found == machines_.end() || found->second->launching.empty())
                return;
        }
        if (context_.clock()->now() >= deadline)
            return;
        context_.clock()->sleep(launchSettlePoll, {});
    }
}

// Chooses a way to reach the machine, runs one stop script there and logs what it left. Nothing is
// thrown for a machine that does not answer and nothing is returned: the caller forgets the
// machine in either case.
void RemoteExecutionHost::stopForRemoval(const MachineID &machine, bool agentsToo,
                                         const std::optional<RemoteRemovalReach> &reach,
                                         const BoundProcesses &bound) {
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
    // A given reach takes precedence over the live link. It names the folder by installation and
    // brings an identity, which lets the script notice that the destination now leads to another
    // machine; the link's branch has no identity to check.
    if (reach) {
        runner = reach->runner;
        folder = RemoteHostingScripts::RuntimeFolder::installation(reach->installID);
        identity = reach->identity;
        if (reach->tmux)
            tmux.push_back(*reach->tmux);
        // The tmux of the last link is added to the one from the reach, as the sessions may have
        // been started with either. The same path can appear twice.
        if (lastLink && lastLink->tmux)
            tmux.push_back(lastLink->tmux->executable);
    } else if (link) {
        runner = link->runner;
        folder = RemoteHostingScripts::RuntimeFolder::path(link->runtimeFolder);
        if (link->tmux)
            tmux.push_back(link->tmux->executable);
    }
    const auto name = machine.description();
    // Neither a reach nor a live link gives a runner, for instance when the machine is
    // disconnected and no reach was passed.
    if (!runner) {
        Log::process().notice("{} can't be reached: what Corvane runs there is left running",
                              Log::pub(name));
        return;
    }
    // Shells bound to a connection are stopped in both cases, while agents are passed only when
    // the sessions are to be stopped too; otherwise their list is empty.
    const auto step = RemoteHostingScripts::RemovalStep::stop(
        agentsToo, agentsToo ? bound.agents : std::vector<RemoteHostingScripts::BoundProcess>{},
        bound.shells, removalGrace);
    std::optional<RemoteHostingScripts::RemovalAnswer> answer;
    try {
        // The folder is set in both branches that set a runner, so it has a value once the check
        // above is passed.
        const auto script = RemoteHostingScripts::removal(step, *folder, identity, tmux, "/proc");
        answer = RemoteHostingScripts::removalAnswer(
            runner->run(script, removalTimeout, removalOutputLimit).output);
    } catch (const std::exception &) {
        // Answered below like an answer that stopped part way.
    }
    if (!answer) {
        Log::process().notice("{} did not answer while what runs there was stopped for its removal",
                              Log::pub(name));
    } else if (answer->isAnotherMachine) {
        // This case is tested before the leftovers, because an answer from another machine says
        // nothing about our panes.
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

std::optional<bool> RemoteExecutionHost::holdsSessionsInTmux(const MachineID &machine) const {
    // Three answers: empty when the machine is not connected, false when it is connected without a
    // usable tmux, true when sessions can be held there.
    std::lock_guard guard(lock_);
    const auto found = machines_.find(machine);
    if (found == machines_.end() || !found->second->link)
        return std::nullopt;
    return found->second->link->tmux.has_value();
}

std::optional<TmuxServer> RemoteExecutionHost::remoteServer(const MachineID &machine) const {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link || !found->second->link->tmux)
            return std::nullopt;
        // The link is copied under the lock, so the server built below keeps its own runner and
        // stays usable after a disconnect has reset the record.
        link = found->second->link;
    }
    return TmuxServer(link->tmux->executable, link->tmux->socket, link->tmux->configuration,
                      std::make_shared<RemoteCommands>(link->runner));
}

// Works out under the lock what changed and calls the mirror and the budget after it is released.
// It can be called after any change to the entries, as an unchanged value is not told again.
void RemoteExecutionHost::tellMirror(const MachineID &machine) {
    std::shared_ptr<MachineMirroring> mirror;
    std::shared_ptr<RemoteChannelBudget> budget;
    std::optional<bool> toldHosts;
    std::optional<bool> toldViewer;
    int terminals = 0;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return;
        auto &record = *found->second;
        mirror = record.link->mirror;
        budget = record.link->runner ? record.link->runner->channelBudget() : nullptr;
        bool hosts = false;
        table_.forEach([&](const Entry &entry) {
            if (!isOnMachine(entry.execution, machine))
                return;
            // Any live execution on the machine counts as hosted. Viewers are counted apart from
            // that: an entry that has ended but still shows its last screen adds to the terminals.
            hosts = hosts || !entry.execution.exit();
            if (entry.hosted && entry.terminal)
                ++terminals;
        });
        const bool viewer = terminals > 0;
        // Stored before the mirror is told, so that a second call meanwhile tells nothing
        // twice.
        if (record.toldHostsSessions != hosts)
            toldHosts = record.toldHostsSessions = hosts;
        if (record.toldViewerAttached != viewer)
            toldViewer = record.toldViewerAttached = viewer;
    }
    // The channel budget gets the number on every call, and before the mirror is looked at, so it
    // is kept up to date for a machine without a mirror too.
    if (budget)
        budget->setTerminals(terminals);
    if (!mirror)
        return;
    if (toldHosts)
        mirror->setHostsSessions(*toldHosts);
    if (toldViewer)
        mirror->setViewerAttached(*toldViewer);
}

Stream<RemoteHostingEvent> RemoteExecutionHost::remoteEvents() {
    return remoteHub_->subscribe();
}

// --- Hosting ticks ---

void RemoteExecutionHost::receive(const HostingTick &tick, const MachineID &machine,
                                  std::int64_t connection) {
    // What the tick leads to is gathered here and acted on after the lock is released: readExits
    // locks again and makes a round trip. All of it runs on the tick task, which takes its next
    // tick only when this one is done.
    std::optional<RemoteHostingEvent> answered;
    std::vector<ExecutionID> ended;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || found->second->connection != connection ||
            !found->second->link)
            return;
        auto &record = *found->second;
        // Answered is posted at most once per connection, and no more after a connection with a
        // complete listing. If the first listing was incomplete and the second complete, the first
        // posts false, the second true and the third nothing.
        if (!record.answeredThisConnection && !record.hasAnsweredCompletely) {
            record.answeredThisConnection = true;
            record.hasAnswered = true;
            if (record.listedCompletely)
                record.hasAnsweredCompletely = true;
            answered = RemoteHostingEvent::answered(machine, record.listedCompletely);
        }
        // Set before the ended sessions are handled, so that heldEnded can already put their end
        // down to the missing folder.
        if (tick.runtimeFolderGone)
            record.supportFolderGone = true;
        table_.updateEach([&](Entry &entry) {
            followPidFile(entry, tick, machine);
            if (paneGone(entry, tick, machine))
                ended.push_back(entry.execution.id());
        });
    }
    if (answered)
        remoteHub_->post(*answered);
    if (!ended.empty())
        readExits(ended, machine, connection);
    receiveForeign(tick.agents, machine, connection);
    datePIDs(machine, connection);
}

// Asks the machine for the start of those processes whose pid came without one. Until the start is
// known, a reused pid cannot be detected and boundProcess leaves the entry out.
void RemoteExecutionHost::datePIDs(const MachineID &machine, std::int64_t connection) {
    std::optional<RemoteHostLink> link;
    std::vector<std::pair<ExecutionID, std::int32_t>> undated;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return;
        link = found->second->link;
        table_.forEach([&](const Entry &entry) {
            const auto &direct = entry.direct;
            // startAsked keeps an entry from being asked about again at each tick, and a pid known
            // to be reused is not dated, since it is not our process.
            if (direct && direct->machine == machine && !entry.execution.exit() && !direct->start &&
                !direct->pidReused && !direct->startAsked && entry.execution.pid())
                undated.emplace_back(entry.execution.id(), entry.execution.pid()->number());
        });
    }
    for (const auto &[id, pid] : undated) {
        // Marked before the round trip, with the lock free, so that another call during the wait
        // does not put the same question.
        table_.update(id, [](Entry &entry) {
            if (entry.direct)
                entry.direct->startAsked = true;
        });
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
        const auto found = machines_.find(machine);
        if (found == machines_.end() || found->second->connection != connection)
            continue;
        table_.update(id, [&](Entry &entry) {
            // The pid may have changed while the question was out. The answer is about the old
            // number, and storing it would give the new process a wrong start.
            if (!entry.direct || !entry.execution.pid() || entry.execution.pid()->number() != pid)
                return;
            auto &direct = *entry.direct;
            // After a failure, or when the process was not alive, the mark is taken back and a
            // later tick may ask again. Only an answer for a living process supplies the start.
            if (failed)
                direct.startAsked = false;
            else if (answer && !answer->isAlive())
                direct.startAsked = false;
            else if (answer)
                direct.start = answer->start;
        });
    }
}

} // namespace corvane::core

namespace corvane::core {

// Returns the command a user can run to attach to a live execution, or nothing once it has ended.
// Hosts other than a remote tmux build their own command.
std::optional<std::string> RemoteExecutionHost::attachCommand(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    std::optional<ExecutionHost> live;
    table_.read(id, [&live](const Entry &entry) {
        if (!entry.execution.exit())
            live = entry.execution.host();
    });
    if (!live)
        return std::nullopt;
    const auto &host = *live;
    if (host.kind() != ExecutionHost::Kind::remoteTmux)
        return host.attachCommand();
    const auto record = machines_.find(*host.machine());
    // The last link is used, not the current one, so the command can still be given while the
    // machine is disconnected.
    if (record == machines_.end() || !record->second->lastLink || !record->second->lastLink->tmux)
        return std::nullopt;
    const auto &link = *record->second->lastLink;
    return RemoteAttachCommand::make(link.transport.destination, link.tmux->executable,
                                     host.socket().value_or(""), link.home,
                                     host.session().value_or(""));
}

} // namespace corvane::core

namespace corvane::core {

// Sets a stop going on the machine and does not wait for its result. The entry stays live until a
// tick shows the pane gone or dead and readExits has read how it ended.
void RemoteExecutionHost::stopRemote(const ExecutionID &id, const MachineID &machine,
                                     StopMode mode) {
    std::int32_t pid = 0;
    std::string session;
    ExecutionRole role = ExecutionRole::agent;
    std::optional<RemoteHostLink> link;
    std::int64_t connection = 0;
    {
        std::lock_guard guard(lock_);
        const bool live = table_.read(id, [&](const Entry &entry) {
            // An entry that has ended, sits in no tmux session or has no pid leaves nothing to
            // stop, and the call ends without a log line.
            if (entry.execution.exit() || !entry.hosted || !entry.execution.pid())
                return false;
            pid = entry.execution.pid()->number();
            session = entry.hosted->session;
            role = entry.execution.role();
            return true;
        });
        if (!live)
            return;
        const auto record = machines_.find(machine);
        // The link is copied only when it has tmux, so the later branch for a missing link also
        // covers a connected machine whose tmux is unusable.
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
    // Asks tmux for the session's panes as it is now, since the pid held here may be out of date.
    // The leading "=" makes tmux match the session name exactly; otherwise it would also accept a
    // name that merely begins with it.
    std::string body = "cv_now=$(" + prefix + " list-panes -s -t " +
                       RemoteQuoting::singleQuoted("=" + session) +
                       " -F '#{pane_pid} #{pane_dead}' 2>/dev/null)\n";
    // grep compares whole lines as plain text. Pid 431 becomes "431 0", which does not match "4312
    // 0", and a dead pane is listed as "431 1" and does not match either. In those cases nothing
    // is signalled, which keeps a stop from hitting a process that reused the pid.
    body += "printf '%s\\n' \"$cv_now\" | grep -qxF " + RemoteQuoting::singleQuoted(number + " 0") +
            " || { printf 'not-running\\n'; printf 'end\\n'; exit 0; }\n";
    // The ladder outlives the script and its channel: it ignores hang-ups and holds none of
    // the script's output.
    body += "( trap '' HUP; exec /bin/sh -c " +
            RemoteQuoting::singleQuoted(RemoteHostingScripts::ladder(role, mode, 5)) +
            " corvane-stop " + RemoteQuoting::singleQuoted(number) +
            " ) </dev/null >/dev/null 2>&1 &\n";
    body += "printf 'stopping\\n'\nprintf 'end\\n'\n";
    // Three outcomes: empty when the machine gave no readable answer, true when the ladder was
    // started, false when the pane was no longer running. The last one goes straight on to reading
    // the exit instead of waiting for a tick.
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
        readExits({id}, machine, connection);
    }
}

} // namespace corvane::core

namespace corvane::core {

// Asks tmux once for all panes and settles the given ids from that fresh listing. The ticks only
// say that something is gone; the exit status or signal is read here.
void RemoteExecutionHost::readExits(const std::vector<ExecutionID> &ids, const MachineID &machine,
                                    std::int64_t connection) {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        // One read at a time for a machine. Ids turned away by a running read are not lost,
        // because a later tick that still shows them gone brings them here again.
        if (found == machines_.end() || found->second->connection != connection ||
            found->second->readingExits || !found->second->link || !found->second->link->tmux)
            return;
        found->second->readingExits = true;
        link = found->second->link;
    }
    // Expects lock_ to be held already, unlike the similar check in machineConnected, which locks
    // by itself.
    auto sameConnection = [&] {
        const auto found = machines_.find(machine);
        return found != machines_.end() && found->second->connection == connection;
    };
    std::optional<RemoteHostingScripts::PaneListing> listing;
    bool answered = true;
    try {
        listing = RemoteHostingScripts::paneListing(
            link->runner->run(RemoteHostingScripts::panes(*link->tmux), 10s, 4194304).output);
    } catch (const std::exception &) {
        answered = false;
    }
    // Endings are gathered under the lock and carried out after it, because heldEnded takes the
    // same lock.
    struct Ending {
        ExecutionID id;
        ExitStatus status;
        bool clearsPane;
    };
    std::vector<Ending> endings;
    // A missing socket is no missing server: a server whose folder is being removed runs on,
    // and the connect that makes the folder again finds it. What ended meanwhile, its process
    // tells.
    bool socketMissing = false;
    {
        std::lock_guard guard(lock_);
        // On another connection the flag is left untouched: it was reset for that connection and
        // may by now belong to a read of its own.
        if (!sameConnection())
            return;
        // Cleared before the answer is judged, so that a failed or unreadable listing does not
        // block the next attempt.
        machines_[machine]->readingExits = false;
        if (!answered || !listing)
            return;
        socketMissing = listing->kind == RemoteHostingScripts::PaneListing::Kind::noSocket;
        // Found gone with its folder, the socket is the folder's: what ended went with it, also
        // when the tick that showed the panes gone looked before the folder went.
        if (socketMissing && listing->folderGone)
            machines_[machine]->supportFolderGone = true;
        const auto &listed = listing->panes;
        for (const auto &id : ids) {
            if (socketMissing)
                break;
            table_.read(id, [&](const Entry &entry) {
                if (entry.execution.exit() || !entry.hosted)
                    return;
                const auto &pid = entry.execution.pid();
                const auto panes = listed.find(entry.hosted->session);
                // The session is not in the listing, so its exit can no longer be read and the
                // status is unknown. The clear is still asked for, which also takes care of its
                // launch folder.
                if (panes == listed.end() || panes->second.empty()) {
                    endings.push_back({id, ExitStatus::unknown(), true});
                    return;
                }
                const auto pane = pid ? std::find_if(panes->second.begin(), panes->second.end(),
                                                     [&](const HostedPane &pane) {
                                                         return pane.pid == pid->number();
                                                     })
                                      : panes->second.begin();
                if (pane == panes->second.end()) {
                    endings.push_back({id, ExitStatus::unknown(), true});
                    return;
                }
                // The fresh listing outweighs the tick: a pane that is alive here is left alone,
                // even though the tick had it gone.
                if (!pane->isDead)
                    return;
                // A viewer still showing the dead pane keeps its last screen.
                endings.push_back(
                    {id, RemoteExit::status(pane->deadStatus, pane->deadSignal, link->system),
                     entry.terminal == nullptr});
            });
        }
    }
    // Runs without the lock, as it makes a round trip for each process and ends entries through
    // heldEnded.
    if (socketMissing)
        endWhoseProcessWent(ids, *link);
    for (const auto &ending : endings)
        heldEnded(ending.id, ending.status, machine, ending.clearsPane);
}

// Records one end exactly once. Several paths can report the same session, such as a tick and a
// stop; whichever comes second finds the exit set and returns before anything is posted or
// cleared.
void RemoteExecutionHost::heldEnded(const ExecutionID &id, const ExitStatus &status,
                                    const MachineID &machine, bool clearsPane) {
    std::optional<Execution> ended;
    std::shared_ptr<Task> escalation;
    std::shared_ptr<OutputBuffer> buffer;
    std::optional<std::string> session;
    ExitStatus told = status;
    {
        std::lock_guard guard(lock_);
        const auto record = machines_.find(machine);
        // A session gone without a word while the folder is gone went with the folder.
        if (status.kind() == ExitStatus::Kind::unknown && record != machines_.end() &&
            record->second->supportFolderGone)
            told = ExitStatus::supportFolderRemoved();
        const bool live = table_.update(id, [&](Entry &entry) {
            if (entry.execution.exit())
                return false;
            // A pending escalation would act on a process that has already ended, so it is taken
            // out here and cancelled once the lock is released.
            escalation = std::move(entry.escalation);
            entry.escalation.reset();
            entry.execution = entry.execution.ended(told);
            ended = entry.execution;
            // The output ends with the session: a viewer left on the dead pane has what it prints
            // dropped from here on, so that its view keeps the last screen as it stands.
            buffer = entry.buffer;
            if (entry.hosted) {
                session = entry.hosted->session;
                entry.hosted->screenFinal->store(true);
            }
            return true;
        });
        if (!live)
            return;
        // A move still waiting to be written for this session has lost its object. Left in the
        // record, it would be written at the next connect.
        if (session && record != machines_.end())
            record->second->pendingMoves.erase(*session);
    }
    if (escalation)
        escalation->cancel();
    if (buffer)
        buffer->finish();
    Log::process().info("{} on {} ended in tmux: {}", Log::pub(id.description()),
                        Log::pub(machine.description()),
                        Log::pub(processmanager::exitDescription(told)));
    // Posted after the entry is marked and the buffer finished, so a listener that looks the
    // execution up finds it ended.
    context_.postEnded(*ended);
    std::optional<std::int32_t> pid;
    if (ended->pid())
        pid = ended->pid()->number();
    // The item is passed on even when the pane is to stay: clearsPane then only keeps the session
    // from being ended, while the launch folder still goes into the clear.
    clearRemote({ClearItem{session, clearsPane, id, pid}}, machine);
    // This may have been the last live execution on the machine, in which case the mirror is told
    // that it hosts none.
    tellMirror(machine);
}

// Ends leftover sessions and hands over their launch folders in a single script. What cannot be
// done now is put off to the next connect, which takes the waiting clears and passes them to
// adopt.
void RemoteExecutionHost::clearRemote(const std::vector<ClearItem> &items,
                                      const MachineID &machine) {
    // Nothing to clear costs no round trip: a connect that adopts everything goes straight on.
    if (items.empty())
        return;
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
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end())
            return;
        // Items that keep their session, or have none, are not put off. The map is keyed by
        // session, so a second clear for the same one replaces the first instead of running twice.
        for (const auto &item : items)
            if (item.endsSession && item.session)
                found->second->pendingClears.insert_or_assign(*item.session,
                                                              PendingClear{item.id, item.pid});
    };
    if (!link) {
        later();
        return;
    }
    std::vector<RemoteHostingScripts::Clearing> clearings;
    // The pid goes along so that the machine can tell the pane meant here from another one in a
    // session of the same name.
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
    // No answer does not prove that nothing was cleared: the script may have run and only its
    // answer been lost. The clear is then repeated at the next connect.
    if (!kept) {
        later();
        return;
    }
    // Sessions that the script refused to end are logged and not put off, since a repeat would
    // meet the same living pane.
    for (const auto &session : *kept)
        Log::process().error("{} on {} was left alone: its own pane is alive", Log::pub(session),
                             Log::pub(machine.description()));
}

} // namespace corvane::core
