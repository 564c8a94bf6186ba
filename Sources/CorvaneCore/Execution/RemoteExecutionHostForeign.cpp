/*
 * Shows a tmux pane that already runs on another machine as an execution here, and keeps that view
 * tied to the one process it was opened for. openRemoteView holds the execution and fills in the
 * entry's foreign record; after that, the agent lists given to receiveForeign and the questions
 * asked by checkForeignProcess decide whether the view stays, is attached again or is ended. A
 * connection number goes along with each check, so an answer gathered over an earlier connection
 * is dropped. Shared state sits in machines_, guarded by lock_, and in table_. Where both are
 * needed lock_ is taken first, and remote commands run with neither held.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/RemoteExecutionHost.h"

#include "CorvaneCore/Execution/RemoteMachineRecord.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Hosting/RemoteGitServices.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/CorvaneError.h"
#include "model/Json.h"
#include "model/Log.h"

#include <signal.h>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

// After a check that confirmed a view's process, the next one waits this long.
constexpr auto checkThrottle = 10s;
constexpr auto foreignCheckTimeout = 10s;
constexpr std::int64_t foreignCheckOutputLimit = 4096;

// Callers dereference entry.foreign right after this returns true, so the second half of the test
// is what makes that access valid. An ended view keeps its foreign record but has an exit, which
// is why both halves are needed.
bool isRunningView(const RemoteExecutionHost::Entry &entry) {
    return !entry.execution.exit() && entry.foreign.has_value();
}

} // namespace

// --- The person's tmux on a machine ---

std::shared_ptr<const TmuxNavigator> RemoteExecutionHost::navigatorOf(const RemoteHostLink &link) {
    // Callers read null as "tmux there cannot be asked", whether the tmux details or the runner is
    // absent.
    if (!link.personsTmux || !link.runner)
        return nullptr;
    const auto &tmux = *link.personsTmux;
    std::map<std::string, std::string> environment;
    // tmux looks for its default socket below TMUX_TMPDIR, so a server started with its own value
    // is found only if the same value goes along with the commands.
    if (tmux.temporaryDirectory)
        environment["TMUX_TMPDIR"] = *tmux.temporaryDirectory;
    std::optional<std::filesystem::path> socket;
    if (tmux.socket)
        socket = std::filesystem::path(*tmux.socket);
    return std::make_shared<const TmuxNavigator>(std::make_shared<RemoteCommands>(link.runner),
                                                 std::filesystem::path(tmux.executable), socket,
                                                 std::move(environment));
}

std::shared_ptr<const TmuxNavigator>
RemoteExecutionHost::personsNavigator(const MachineID &machine) const {
    // The link is copied under lock_ and used after its release, so talking to the machine does
    // not hold up others who need machines_. Null covers an unknown machine, one without a link
    // and one without tmux details.
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return nullptr;
        link = found->second->link;
    }
    return navigatorOf(*link);
}

// One refused name out of the three is enough to make the target unviewable.
bool RemoteExecutionHost::canView(const TmuxNavigator::Target &target) {
    return !RemoteQuoting::terminalRefusal(target.session) &&
           !RemoteQuoting::terminalRefusal(target.window) &&
           !RemoteQuoting::terminalRefusal(target.pane);
}

namespace {

// Codex's shared background service serves many conversations from no pane of its own.
bool isBackgroundService(std::int32_t pid, const std::shared_ptr<ProcessInspecting> &inspector) {
    // A missing or throwing inspector counts as "not the service", so a failed lookup lets the
    // caller go on and ask tmux.
    try {
        return inspector && ProcessManager::isCodexService(pid, *inspector);
    } catch (const std::exception &) {
        return false;
    }
}

// Null when the link has no mirror; whoever uses the result has to test it before calling it.
std::shared_ptr<ProcessInspecting> inspectorOf(const RemoteHostLink &link) {
    return link.mirror ? link.mirror->processInspector() : nullptr;
}

} // namespace

// Looks for the pane in two steps: the recorded address if tmux still resolves it, otherwise a
// search from the process number with the help of its parents. The result is empty for a local
// process, an unconnected machine, missing tmux details, the background service, or a pane that
// cannot be viewed.
std::optional<std::string>
RemoteExecutionHost::remotePaneAddress(const ProcessRef &process,
                                       const std::optional<std::string> &recorded) {
    if (process.isLocal())
        return std::nullopt;
    const MachineID machine = *process.machine();
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return std::nullopt;
        link = found->second->link;
    }
    const auto navigator = navigatorOf(*link);
    if (!navigator)
        return std::nullopt;
    const auto inspector = inspectorOf(*link);
    if (isBackgroundService(process.number(), inspector))
        return std::nullopt;
    // Applies the same canView test as openRemoteView, so an address handed out here is not turned
    // down there because of its names.
    auto viewable = [](const std::optional<std::string> &address) -> std::optional<std::string> {
        if (!address)
            return std::nullopt;
        const auto target = TmuxNavigator::Target::fromAddress(*address);
        if (!target || !canView(*target))
            return std::nullopt;
        return address;
    };
    // A recorded address that resolves settles the matter even if viewable then rejects it: the
    // result is empty and no search by process follows.
    if (recorded && navigator->resolve(*recorded))
        return viewable(recorded);
    // An unreadable parent is reported as no parent, so an exception from the inspector does not
    // escape through paneAddress.
    const auto parents = [inspector](std::int32_t pid) -> std::optional<std::int32_t> {
        if (!inspector)
            return std::nullopt;
        try {
            return inspector->parent(pid);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    return viewable(navigator->paneAddress(process.number(), parents));
}

// The first two callbacks do nothing, so scrolling through this control never moves the person's
// own pane. Only the mouse question is passed on to tmux.
HistoryControl RemoteExecutionHost::remoteForeignHistory(const MachineID &machine,
                                                         const std::string &address) {
    return HistoryControl{
        [](int) {},
        [] {},
        [lifetime = context_.lifetime(), this, machine, address]() -> std::optional<bool> {
            // The control can outlive this host. Keeping owner in scope for the whole call is what
            // makes the raw this usable below.
            const auto owner = lifetime.lock();
            if (!owner)
                return std::nullopt;
            // Built anew for each question, so it follows the machine's current link and not the
            // one present when the view opened.
            const auto navigator = personsNavigator(machine);
            return navigator ? navigator->programTracksMouse(address) : std::nullopt;
        },
    };
}

// --- Opening, closing and ending views ---

Execution RemoteExecutionHost::openRemoteView(const std::string &address, const ProcessRef &process,
                                              ProviderID provider,
                                              const std::filesystem::path &workingDirectory) {
    auto refuse = [&](const std::string &why) { return CorvaneError::launchFailed(provider, why); };
    if (process.isLocal())
        throw refuse("that process is on this computer");
    const MachineID machine = *process.machine();
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        // Tested before the link, so a machine that is being removed gives that reason whether or
        // not it is still connected.
        if (found != machines_.end() && found->second->isRemoving)
            throw refuse("its computer is being removed");
        if (found == machines_.end() || !found->second->link)
            throw refuse("its computer is not connected");
        link = found->second->link;
    }
    const auto navigator = navigatorOf(*link);
    if (!navigator)
        throw refuse("tmux there is missing, or older than 3.2a");
    if (isBackgroundService(process.number(), inspectorOf(*link)))
        throw refuse("that is Codex's background service, which has no pane of its own");
    // The caller's address may have gone stale, so it is resolved once more. From here on
    // target->address() is the one stored and asked about.
    const auto target = navigator->resolve(address);
    if (!target || !canView(*target))
        throw refuse("tmux there no longer shows " + address);

    const Execution execution(ExecutionID(), provider, workingDirectory, context_.clock()->now(),
                              ExecutionOrigin::external, process, std::nullopt,
                              ExecutionHost::remoteForeignTmux(machine, target->address()),
                              ExecutionRole::agent, std::nullopt, std::nullopt, true);
    const ExecutionID id = execution.id();
    // Holding attaches the first viewer, which names the view session.
    context_.holdBack(id);
    // The session name goes in empty; endForeignView closes a view session only if a name has been
    // filled in by then.
    context_.hold(execution, Hosted::Kind::remoteForeign(machine, *target), std::string(),
                  std::nullopt, remoteForeignHistory(machine, target->address()), std::nullopt);

    // Whether the first viewer attached is read from entry.terminal. eraseIf decides and acts in
    // one table operation: true drops the entry, false keeps it with its foreign record already
    // set, so no one finds a kept view without one.
    std::optional<Execution> shown;
    // Shown: the entry learns which process it watches; not shown: it goes.
    const std::optional<Entry> removed = table_.eraseIf(id, [&](Entry &entry) {
        if (!entry.terminal)
            return true;
        // The process's start is not known yet. The first list or answer that carries one supplies
        // it, and later ones are compared with it.
        entry.foreign =
            RemoteForeignView{machine, process.number(), std::nullopt, false, std::nullopt, false};
        shown = entry.execution;
        return false;
    });
    // If the entry had already left the table, the lambda never ran and shown is empty too, so
    // that case ends in the refusal below.
    if (shown) {
        Log::process().info("showing {} from the person's tmux on {}", Log::pub(target->address()),
                            Log::pub(machine.description()));
        context_.postStarted(*shown);
        tellMirror(machine);
        return *shown;
    }
    // Undoes the holdBack made above, since postStarted will not follow for this id.
    context_.discardHeld(id);
    if (removed && removed->escalation)
        removed->escalation->cancel();
    throw refuse("tmux there would not show " + target->address());
}

// Marks the entry ended in one table update and copies out what must be stopped; the signal, the
// remote close and the announcements come after it. Lists, checks and a machine's removal can each
// ask for the same end, and the exit test turns the later requests into no-ops, so the end is
// posted once.
void RemoteExecutionHost::endForeignView(const ExecutionID &id) {
    std::shared_ptr<Task> escalation;
    std::shared_ptr<PseudoTerminal> terminal;
    std::shared_ptr<OutputBuffer> buffer;
    std::string session;
    std::optional<MachineID> machine;
    std::optional<Execution> ended;
    const bool ending = table_.update(id, [&](Entry &entry) {
        if (entry.execution.exit() || !entry.hosted ||
            entry.hosted->kind.kase() != Hosted::Kind::Case::remoteForeign)
            return false;
        escalation = std::exchange(entry.escalation, nullptr);
        // Set together with the exit and before the kill. reattachAnswered tests both, so a late
        // answer cannot attach the view again.
        entry.hosted->releasing = true;
        // No exit code reaches this method, and after a machine's removal the process may even
        // still run, so the status is unknown.
        entry.execution = entry.execution.ended(ExitStatus::unknown());
        terminal = entry.terminal;
        buffer = entry.buffer;
        session = entry.hosted->session;
        machine = entry.hosted->kind.machine();
        ended = entry.execution;
        return true;
    });
    if (!ending)
        return;
    if (escalation)
        escalation->cancel();
    // The viewer's own terminal; the person's pane is never signalled.
    if (terminal)
        terminal->signal(SIGKILL);
    // An empty name means there is no view session to close. If the machine is no longer
    // connected, personsNavigator gives null and the close is skipped, while the local steps below
    // still run.
    if (!session.empty() && machine)
        if (const auto navigator = personsNavigator(*machine))
            navigator->closeView(session);
    if (buffer)
        buffer->finish();
    Log::process().info("{}, shown from the person's tmux on {}, ended", Log::pub(id.description()),
                        Log::pub(machine ? machine->description() : std::string()));
    context_.postEnded(*ended);
    if (machine)
        tellMirror(*machine);
}

// --- Keeping views honest ---

void RemoteExecutionHost::receiveForeign(
    const std::optional<std::map<std::int32_t, std::string>> &agents, const MachineID &machine,
    std::int64_t connection) {
    // No list is not the same as an empty list: without one nothing is concluded, whereas an empty
    // one sends each running view of this machine to be checked.
    if (!agents)
        return;
    std::vector<ExecutionID> views;
    // Ids are gathered first because the calls further down update the table themselves. A view
    // may end in between, which is why isRunningView is tested again for each id.
    views = table_.ids([&machine](const Entry &entry) {
        return isRunningView(entry) && entry.foreign->machine == machine;
    });
    for (const auto &id : views) {
        enum class Next { nothing, end, reattach, check };
        Next next = Next::nothing;
        const bool running = table_.update(id, [&](Entry &entry) {
            if (!isRunningView(entry))
                return false;
            auto &view = *entry.foreign;
            // Take a view of pid 812 with recorded start "A". A list with 812 at "A" leaves it
            // alone, 812 at "B" ends it, 812 with an empty start changes nothing, and a list
            // without 812 leads to a check.
            const auto listed = agents->find(view.pid);
            if (listed == agents->end()) {
                // Absence from the list does not end the view by itself; the machine is first
                // asked about the process directly.
                next = Next::check;
            } else if (const std::string &start = listed->second; start.empty()) {
                // An empty start says the pid is listed but not which process it is, so it neither
                // fills in nor contradicts the recorded start.
                next = view.reattachOnAnswer ? Next::reattach : Next::nothing;
            } else if (!view.start) {
                view.start = start;
                next = view.reattachOnAnswer ? Next::reattach : Next::nothing;
            } else if (*view.start != start) {
                // The pid belongs to another process now.
                next = Next::end;
            } else {
                next = view.reattachOnAnswer ? Next::reattach : Next::nothing;
            }
            return true;
        });
        if (!running)
            continue;
        // Acted on only after the update has returned, since ending, reattaching and checking each
        // open a table update of their own.
        switch (next) {
        case Next::nothing:
            break;
        case Next::end:
            endForeignView(id);
            break;
        case Next::reattach:
            reattachAnswered(id);
            break;
        case Next::check:
            checkForeignProcess(id, connection);
            break;
        }
    }
}

// Works in three stages: claim the check under lock_, ask the machine with nothing held, then
// apply the answer under lock_ again. Since anything may change during the second stage, the third
// tests the connection and the exit afresh.
void RemoteExecutionHost::checkForeignProcess(const ExecutionID &id, std::int64_t connection) {
    std::optional<RemoteHostLink> link;
    std::int32_t pid = 0;
    std::optional<MachineID> machine;
    {
        std::lock_guard guard(lock_);
        const bool checking = table_.update(id, [&](Entry &entry) {
            // One question per view is under way at a time. A reattach wished for meanwhile is not
            // lost, because reattachOnAnswer is read when the answer is applied.
            if (!isRunningView(entry) || entry.foreign->checking)
                return false;
            auto &view = *entry.foreign;
            // A view confirmed at 100 s is not asked about at 104 s, but is again from 110 s on. A
            // wanted reattach skips the wait.
            if (!view.reattachOnAnswer && view.checkedAliveAt &&
                context_.monotonicClock().now() - *view.checkedAliveAt < checkThrottle)
                return false;
            const auto record = machines_.find(view.machine);
            if (record == machines_.end() || !record->second->link ||
                record->second->connection != connection)
                return false;
            view.checking = true;
            link = record->second->link;
            pid = view.pid;
            machine = view.machine;
            return true;
        });
        if (!checking)
            return;
    }
    std::optional<RemoteHostingScripts::ProcessStartAnswer> answer;
    // A failure leaves answer empty, which keeps the view: only a definite answer may end it.
    try {
        answer = RemoteHostingScripts::processStartAnswer(
            link->runner
                ->run(RemoteHostingScripts::processStart(pid, link->system), foreignCheckTimeout,
                      foreignCheckOutputLimit)
                .output);
    } catch (const std::exception &) {
        // No answer: a later tick asks again.
    }
    enum class Next { nothing, end, confirmed };
    Next next = Next::nothing;
    bool reattach = false;
    {
        std::lock_guard guard(lock_);
        table_.update(id, [&](Entry &entry) {
            if (!entry.foreign)
                return;
            auto &view = *entry.foreign;
            // Cleared before any of the tests below can return. Left set, it would block each
            // later check of this view.
            view.checking = false;
            const auto record = machines_.find(*machine);
            if (record == machines_.end() || record->second->connection != connection ||
                entry.execution.exit() || !answer)
                return;
            // A living process with another start is a different one under a reused pid, so it
            // ends the view just as a dead one does. If no start was recorded, the living process
            // is accepted and its start becomes the reference.
            if (!answer->isAlive() || (view.start && *view.start != *answer->start)) {
                next = Next::end;
            } else {
                view.start = answer->start;
                // Set only on a confirmation, so a question that got no answer may be repeated
                // without waiting out the throttle.
                view.checkedAliveAt = context_.monotonicClock().now();
                next = Next::confirmed;
                reattach = view.reattachOnAnswer;
            }
        });
    }
    if (next == Next::end)
        endForeignView(id);
    else if (reattach)
        reattachAnswered(id);
}

// Does not attach by itself: it notes the wish and has the process checked first, so a view whose
// process is gone is ended and not shown again. If no answer comes, the flag stays set and a later
// list or check fulfils it.
void RemoteExecutionHost::reattachForeignView(const ExecutionID &id) {
    std::int64_t connection = 0;
    {
        std::lock_guard guard(lock_);
        const bool reachable = table_.update(id, [&](Entry &entry) {
            if (!entry.foreign)
                return false;
            const auto record = machines_.find(entry.foreign->machine);
            if (record == machines_.end() || !record->second->link)
                return false;
            entry.foreign->reattachOnAnswer = true;
            connection = record->second->connection;
            return true;
        });
        if (!reachable)
            return;
    }
    checkForeignProcess(id, connection);
}

void RemoteExecutionHost::reattachAnswered(const ExecutionID &id) {
    const bool wanted = table_.update(id, [](Entry &entry) {
        if (!entry.foreign)
            return false;
        // Cleared whatever the outcome, so one answer leads to at most one attempt. The attach
        // waits until the update has returned.
        entry.foreign->reattachOnAnswer = false;
        return !(entry.execution.exit() || entry.terminal || !entry.hosted ||
                 entry.hosted->releasing || entry.hosted->droppedForStall);
    });
    if (!wanted)
        return;
    (void)context_.attach(id);
}

// Only marks the views; nothing is asked or attached here. The next list or check that confirms
// the process carries out the reattach, and attaches that failed over the former connection no
// longer count.
void RemoteExecutionHost::foreignViewsConnected(const MachineID &machine) {
    table_.updateEach([&machine](Entry &entry) {
        if (!isRunningView(entry) || entry.foreign->machine != machine)
            return;
        if (entry.hosted)
            entry.hosted->failedAttaches = 0;
        // A view that still has its terminal needs no new attach.
        if (!entry.terminal)
            entry.foreign->reattachOnAnswer = true;
    });
}

void RemoteExecutionHost::foreignViewsRemoved(const MachineID &machine) {
    std::vector<ExecutionID> views;
    // Ids are gathered before any view is ended, because endForeignView updates the same table.
    views = table_.ids([&machine](const Entry &entry) {
        return isRunningView(entry) && entry.foreign->machine == machine;
    });
    for (const auto &id : views)
        endForeignView(id);
}

} // namespace corvane::core
