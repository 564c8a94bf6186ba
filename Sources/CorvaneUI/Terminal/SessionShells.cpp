/*
 * Starts shells off the main thread and files them in maps that the rest of the UI reads on the
 * main thread. open notes a launch, launch awaits the process manager, and record files the shell,
 * unless ended has already reported its end. After that shells_ is the source for ended, move and
 * the refiling task, and front_, useOrder_, hidden_ and io_ have to be changed along with it.
 * Blocking calls go through offMain, and a coroutine that needs the object after such a wait first
 * checks a QPointer, because the object may have been destroyed meanwhile.
 */
#include "CorvaneUI/Terminal/SessionShells.h"

#include "model/Log.h"
#include "model/Uuid.h"

#include <QPointer>

#include <algorithm>

namespace corvane::ui {

namespace {

// A status of any kind but exited is worded as a signal, so ended calls this only for exited and
// signalled ones. A missing number reads as 0.
std::string exitDescription(const ExitStatus &status) {
    if (status.kind() == ExitStatus::Kind::exited)
        return "exited with code " + std::to_string(status.code().value_or(0));
    return "ended by signal " + std::to_string(status.signal().value_or(0));
}

} // namespace

// shellName_ is read through processes_, not the parameter, which has been moved from by then;
// this relies on processes_ being declared first. A program of /bin/zsh gives "zsh".
SessionShells::SessionShells(std::shared_ptr<ShellProcesses> processes,
                             std::shared_ptr<ShellTerminals> terminals, Background &background,
                             QObject *parent)
    : ObservableObject(parent), processes_(std::move(processes)), terminals_(std::move(terminals)),
      background_(background), shellName_(processes_->localShellProgram().filename().string()) {}

SessionShells::~SessionShells() = default;

// Decides whether a busy question goes to another computer, whether a shell name is learnt there
// and whether remote use is counted. Kinds not listed count as local.
bool SessionShells::onMachine(const Execution &execution) {
    switch (execution.host().kind()) {
    case ExecutionHost::Kind::remoteTmux:
    case ExecutionHost::Kind::remoteForeignTmux:
    case ExecutionHost::Kind::remoteDirect:
        return true;
    default:
        return false;
    }
}

// Queries

std::vector<SessionShells::Shell> SessionShells::shells(const SessionKey &session) const {
    // The list is returned as a copy, so closeAll and busyProgramsAsking can walk it across awaits
    // while ended changes shells_.
    const auto &all = track(shells_, &SessionShells::shellsChanged);
    const auto found = all.find(session);
    return found == all.end() ? std::vector<Shell>{} : found->second;
}

std::vector<SessionKey> SessionShells::sessions() const {
    track(shells_, &SessionShells::shellsChanged);
    std::vector<SessionKey> keys;
    for (const auto &[key, shells] : shells_)
        if (!shells.empty())
            keys.push_back(key);
    // An unordered map has no dependable order of its own, hence the sort.
    std::sort(keys.begin(), keys.end(),
              [](const SessionKey &a, const SessionKey &b) { return a.rawValue() < b.rawValue(); });
    return keys;
}

bool SessionShells::hasShells(const SessionKey &session) const {
    return !shells(session).empty();
}

// Several launches beside one session fold into one key. move rewrites the keys in launches_, so
// the answer follows a session that is renamed during a launch.
std::unordered_set<SessionKey> SessionShells::starting() const {
    std::unordered_set<SessionKey> keys;
    for (const auto &[id, key] : track(launches_, &SessionShells::launchesChanged))
        keys.insert(key);
    return keys;
}

bool SessionShells::holds(const SessionKey &session) const {
    return hasShells(session) || starting().contains(session);
}

bool SessionShells::isHidden(const SessionKey &session) const {
    return track(hidden_, &SessionShells::hiddenChanged).contains(session);
}

bool SessionShells::isShowing(const SessionKey &session) const {
    return holds(session) && !isHidden(session);
}

// Scans the sessions because shells_ is keyed by session. With no separate index by shell, the
// answer is right after a move without further upkeep.
std::optional<SessionKey> SessionShells::owner(const ExecutionID &shell) const {
    for (const auto &[key, list] : shells_)
        for (const Shell &candidate : list)
            if (candidate.id() == shell)
                return key;
    return std::nullopt;
}

std::optional<SessionShells::Shell> SessionShells::shell(const ExecutionID &id) const {
    for (const auto &[key, list] : shells_)
        for (const Shell &candidate : list)
            if (candidate.id() == id)
                return candidate;
    return std::nullopt;
}

// Falls back to the last tab when front_ has no entry or names a shell that is not in the list:
// with tabs A, B and no entry, B is in front.
std::optional<SessionShells::Shell> SessionShells::frontShell(const SessionKey &session) const {
    const std::vector<Shell> list = shells(session);
    if (list.empty())
        return std::nullopt;
    const auto &fronts = track(front_, &SessionShells::frontChanged);
    if (const auto named = fronts.find(session); named != fronts.end())
        for (const Shell &candidate : list)
            if (candidate.id() == named->second)
                return candidate;
    return list.back();
}

// Prefers the directory the shell is in now. When the process manager can't tell, as for a shell
// on another computer, the folder from the execution stands in.
std::optional<std::filesystem::path> SessionShells::workingDirectory(const ExecutionID &id) const {
    const std::optional<Shell> found = shell(id);
    if (!found)
        return std::nullopt;
    if (auto current = processes_->workingDirectory(found->execution))
        return current;
    return found->folder();
}

// A remote session reads "Terminal" until learnShellName, started by record, has stored the name
// for its machine.
std::string SessionShells::shellName(const SessionKey &session) const {
    if (const std::optional<MachineID> machine = session.machine()) {
        const auto &names = track(remoteShellNames_, &SessionShells::remoteShellNamesChanged);
        const auto found = names.find(*machine);
        return found == names.end() ? "Terminal" : found->second;
    }
    return shellName_;
}

TerminalTheme SessionShells::shellShade(const SessionKey &session) const {
    const TerminalTheme base = theme ? theme(session) : terminals_->defaultTheme();
    return base.shellShade();
}

// Needs both the io and an owner, so it gives null for a shell recorded without io, for one that
// has ended and for one still starting.
QObject *SessionShells::terminalView(const ExecutionID &shell) {
    const auto io = io_.find(shell);
    const std::optional<SessionKey> key = owner(shell);
    if (io == io_.end() || !key)
        return nullptr;
    return terminals_->view(shell, io->second, shellShade(*key));
}

QObject *SessionShells::existingView(const ExecutionID &shell) const {
    return terminals_->existingView(shell);
}

void SessionShells::setLaunchFailure(std::optional<CorvaneError> failure) {
    assign(launchFailure_, std::move(failure), &SessionShells::launchFailureChanged);
}

// Opening, recording, front and refiling

QCoro::Task<std::optional<ExecutionID>> SessionShells::open(SessionKey beside, ProviderID provider,
                                                            std::filesystem::path folder) {
    // Each launch gets its own id, so two launches beside one session stay separate and launch can
    // find its entry even after move has changed the key in it.
    const std::string launchID = Uuid::random().lowercaseText();
    // Noted before anything is awaited, so that holds answers true while the shell starts and move
    // can redirect the launch.
    mutate(
        launches_, [&](auto &launches) { launches.insert_or_assign(launchID, beside); },
        &SessionShells::launchesChanged);
    // Opening a shell shows the pane at once.
    setHidden(false, beside);
    return launch(launchID, std::move(beside), provider, std::move(folder));
}

// Parameters are taken by value because the coroutine outlives the caller's arguments. After the
// two awaits, the rest runs on the main thread without a further wait, so no move or end can slip
// in between reading the owner and recording.
QCoro::Task<std::optional<ExecutionID>> SessionShells::launch(std::string launchID,
                                                              SessionKey beside,
                                                              ProviderID provider,
                                                              std::filesystem::path folder) {
    QPointer<SessionShells> self(this);
    // Chosen before the launch, so the same id can be given to launchShell and then used to fetch
    // the io.
    const ExecutionID execution;
    // The jobs hold their own reference to the process manager, so it stays alive even if this
    // object goes while they run.
    auto processes = processes_;
    std::optional<Execution> started;
    std::shared_ptr<core::ExecutionIO> io;
    std::optional<CorvaneError> failure;
    try {
        // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice.
        std::function<Execution()> start = [processes, folder, beside, provider, execution] {
            return processes->launchShell(folder, beside, provider, execution);
        };
        started = co_await offMain(background_, start);
        // The store and its pool may have gone while the shell started (the application quit).
        if (!self)
            co_return std::nullopt;
        std::function<std::shared_ptr<core::ExecutionIO>()> fetch = [processes, execution] {
            return processes->io(execution);
        };
        io = co_await offMain(background_, fetch);
    } catch (const CorvaneError &error) {
        // Errors are kept rather than returned here, so that a failed launch still gets its entry
        // removed from launches_ below.
        failure = error;
    } catch (const std::exception &error) {
        failure = CorvaneError::shellNotStarted(error.what());
    }
    if (!self)
        co_return std::nullopt;

    // The session may have moved during the awaits. If the shell was opened beside A and A became
    // B, the entry now says B, and the shell must be filed there.
    SessionKey ownerKey = beside;
    if (const auto entry = self->launches_.find(launchID); entry != self->launches_.end()) {
        ownerKey = entry->second;
        self->mutate(
            self->launches_, [&](auto &launches) { launches.erase(launchID); },
            &SessionShells::launchesChanged);
    }
    // A shell whose io fetch threw counts as failed and is not recorded; a null io without an
    // exception is recorded.
    if (started && !failure) {
        if (self->record(*started, io, ownerKey)) {
            // The process manager was told the old key at launch, so it has to hear the new one.
            if (!(ownerKey == beside))
                self->refile(started->id());
            // Counted here and not in record, so shells taken in by adopt are not counted as
            // opened.
            if (self->countUsage) {
                self->countUsage(UsageWeek::Used{UsageWeek::Feature::shells});
                if (onMachine(*started))
                    self->countUsage(UsageWeek::Used{UsageWeek::Feature::remote});
            }
            co_return started->id();
        }
        failure = CorvaneError::shellNotStarted("The shell ended as soon as it started.");
    }
    // failure holds a value on each path to this point, set by a catch above or after record
    // refused the shell; the log line below depends on that.
    self->setLaunchFailure(failure);
    Log::ui().error("a shell did not start: {}",
                    Log::pub(failure->underlyingDescription().value_or(failure->userMessage())));
    // open has already made the pane visible, so the owner of the callback is told when no shell
    // came to fill it.
    if (!self->hasShells(ownerKey) && self->onEmptied)
        self->onEmptied(ownerKey);
    co_return std::nullopt;
}

// Files a started or adopted shell at the end of the session's tabs and puts it in front. Returns
// false, filing nothing, when its end was reported first.
bool SessionShells::record(const Execution &execution, std::shared_ptr<core::ExecutionIO> io,
                           const SessionKey &owner) {
    // Asks only while the name is unknown. Two shells recorded before the first answer both ask,
    // and learnShellName ignores the repeated result.
    if (const auto machine = execution.host().machine();
        machine && onMachine(execution) && !remoteShellNames_.contains(*machine))
        detach(learnShellName(*machine), "learning a computer's shell name");
    // The erase both tests for an early end and clears it, so the id is used up once.
    if (endsBeforeRecorded_.erase(execution.id()) > 0) {
        discardLater(execution.id());
        return false;
    }
    // Without io the shell still gets its tab, but terminalView has nothing to build a view from.
    if (io)
        io_.insert_or_assign(execution.id(), io);
    mutate(
        shells_, [&](auto &shells) { shells[owner].push_back(Shell{execution}); },
        &SessionShells::shellsChanged);
    bringToFront(execution.id(), owner);
    if (io)
        terminals_->view(execution.id(), io, shellShade(owner));
    return true;
}

// Keeps front_ and useOrder_ in step: front_ names the shell shown, useOrder_ lists the shells by
// latest use so that ended can pick a successor.
void SessionShells::bringToFront(const ExecutionID &shell, const SessionKey &session) {
    const auto current = front_.find(session);
    if (current == front_.end() || !(current->second == shell))
        mutate(
            front_, [&](auto &fronts) { fronts.insert_or_assign(session, shell); },
            &SessionShells::frontChanged);
    auto &order = useOrder_[session];
    // Removing before inserting keeps each shell in the list once. Bringing C forward in B, A, C
    // gives C, B, A.
    order.erase(std::remove(order.begin(), order.end(), shell), order.end());
    order.insert(order.begin(), shell);
}

void SessionShells::select(const ExecutionID &shell) {
    if (const std::optional<SessionKey> key = owner(shell))
        bringToFront(shell, *key);
}

// Hiding takes effect only once a session has a recorded shell; a launch alone is not enough.
// Repeated calls change nothing and send no signal.
void SessionShells::setHidden(bool hide, const SessionKey &session) {
    if (hide) {
        if (hasShells(session) && !hidden_.contains(session))
            mutate(
                hidden_, [&](auto &set) { set.insert(session); }, &SessionShells::hiddenChanged);
    } else if (hidden_.contains(session)) {
        mutate(
            hidden_, [&](auto &set) { set.erase(session); }, &SessionShells::hiddenChanged);
    }
}

// filings_ counts the requests, including the one being run, and a task is started only when the
// count was zero. If a shell moves to B and then to C during the first call, the count is 2 and
// the same task goes round again. One call at a time means an older key can't overwrite a newer
// one.
void SessionShells::refile(const ExecutionID &shell) {
    const bool running = filings_.contains(shell) && filings_[shell] > 0;
    ++filings_[shell];
    if (!running)
        detach(runRefilings(shell), "refiling a shell");
}

QCoro::Task<> SessionShells::runRefilings(ExecutionID shell) {
    QPointer<SessionShells> self(this);
    auto processes = processes_;
    while (self) {
        // Looked up afresh each round: ended erases the entry, and that is what stops the loop for
        // a shell that is gone.
        const auto pending = self->filings_.find(shell);
        if (pending == self->filings_.end() || pending->second <= 0)
            co_return;
        // The owner is looked up when the refiling runs, not when it was asked for.
        const std::optional<SessionKey> key = self->owner(shell);
        if (key) {
            std::function<void()> job = [processes, shell, key] {
                processes->moveShell(shell, *key);
            };
            try {
                // A failed call is logged and its request still counted as done, so it is not
                // tried again.
                co_await offMain(self->background_, job);
            } catch (const std::exception &error) {
                Log::ui().error("a shell could not be refiled: {}", Log::priv(error.what()));
            }
        }
        if (!self)
            co_return;
        // The entry may have been erased during the await, so the earlier iterator must not be
        // reused.
        if (auto again = self->filings_.find(shell); again != self->filings_.end())
            --again->second;
    }
}

// Learns the name shown for a machine's shells, such as "fish" from /usr/bin/fish. On failure
// nothing is stored, so the next shell recorded there asks again.
QCoro::Task<> SessionShells::learnShellName(MachineID machine) {
    QPointer<SessionShells> self(this);
    auto processes = processes_;
    std::optional<std::filesystem::path> program;
    std::function<std::optional<std::filesystem::path>()> ask = [processes, machine] {
        return processes->shellProgram(machine);
    };
    try {
        program = co_await offMain(background_, ask);
    } catch (const std::exception &) {
    }
    if (!self || !program)
        co_return;
    const std::string name = program->filename().string();
    const auto known = self->remoteShellNames_.find(machine);
    // A path ending in a slash has an empty file name, which must not replace "Terminal". An
    // unchanged name sends no signal.
    if (name.empty() || (known != self->remoteShellNames_.end() && known->second == name))
        co_return;
    self->mutate(
        self->remoteShellNames_, [&](auto &names) { names.insert_or_assign(machine, name); },
        &SessionShells::remoteShellNamesChanged);
}

// The job copies the id because the caller's reference may not last until it runs.
void SessionShells::discardLater(const ExecutionID &execution) {
    auto processes = processes_;
    std::function<void()> job = [processes, execution] { processes->discard(execution); };
    detach(offMain(background_, job), "discarding a shell");
}

// Endings, moves and adoption

void SessionShells::ended(const Execution &execution) {
    const ExecutionID id = execution.id();
    // Done first, so that a refiling task for this shell stops at its next round.
    filings_.erase(id);
    const std::optional<SessionKey> key = owner(id);
    // An end without an owner has two meanings. If adopt is hanging the shell up, it is discarded
    // now; otherwise its launch has not been recorded yet, and the id is kept for record to find.
    if (!key) {
        if (abandoned_.erase(id) > 0)
            discardLater(id);
        else
            endsBeforeRecorded_.insert(id);
        return;
    }
    // The ended shell must leave the use order before a successor is chosen from it below.
    std::vector<ExecutionID> &order = useOrder_[*key];
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    mutate(
        shells_,
        [&](auto &shells) {
            auto &list = shells[*key];
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const Shell &s) { return s.id() == id; }),
                       list.end());
            // Empty lists are removed, so that an entry in shells_ means the session has shells;
            // the check below and move rely on this.
            if (list.empty())
                shells.erase(*key);
        },
        &SessionShells::shellsChanged);
    terminals_->discard(id);
    io_.erase(id);
    discardLater(id);

    if (shells_.contains(*key)) {
        const auto named = front_.find(*key);
        if (named != front_.end() && named->second == id) {
            // The most recently used shell takes over, not the neighbouring tab. With tabs A, B,
            // C, where C was used after A and A after B, the end of C brings A forward. The last
            // tab serves if no use is noted.
            const ExecutionID next = !order.empty() ? order.front() : shells_[*key].back().id();
            mutate(
                front_, [&](auto &fronts) { fronts.insert_or_assign(*key, next); },
                &SessionShells::frontChanged);
        }
    } else {
        // All per-session state is cleared before onEmptied runs, so the callback sees a session
        // without shells, and a later shell there doesn't inherit a hidden pane.
        if (front_.contains(*key))
            mutate(
                front_, [&](auto &fronts) { fronts.erase(*key); }, &SessionShells::frontChanged);
        useOrder_.erase(*key);
        if (hidden_.contains(*key))
            mutate(
                hidden_, [&](auto &set) { set.erase(*key); }, &SessionShells::hiddenChanged);
        if (onEmptied)
            onEmptied(*key);
    }

    const std::optional<ExitStatus> &status = execution.exit();
    // A normal exit with code 0 is not logged.
    if (status && ((status->kind() == ExitStatus::Kind::exited && status->code() != 0) ||
                   status->kind() == ExitStatus::Kind::signalled))
        Log::ui().notice("a shell beside {} ended: {}", Log::priv(key->rawValue()),
                         Log::pub(exitDescription(*status)));
}

void SessionShells::move(const SessionKey &from, const SessionKey &to) {
    // Without this, erasing the entries of from further down would also erase those just written
    // for to.
    if (from == to)
        return;
    // Keys are changed in place and not through mutate, so the signal is sent by hand, once for
    // all launches.
    bool launchesMoved = false;
    for (auto &[id, key] : launches_)
        if (key == from) {
            key = to;
            launchesMoved = true;
        }
    if (launchesMoved)
        Q_EMIT launchesChanged();
    // Checked after the launches, because a session may have a shell starting and none recorded.
    if (!shells_.contains(from))
        return;
    // Must be worked out before the merge, while shells_ still tells whether the target had
    // shells. A hidden pane stays hidden if the target had none or was hidden too; if either side
    // was showing shells, the result shows.
    const bool hideAfter =
        hidden_.contains(from) && (!shells_.contains(to) || hidden_.contains(to));
    std::vector<Shell> moved;
    mutate(
        shells_,
        [&](auto &shells) {
            moved = std::move(shells[from]);
            shells.erase(from);
            auto &target = shells[to];
            // The target's tabs come first: X joined by A, B gives X, A, B. The shells are copied,
            // so moved still lists them for the refiling at the end.
            target.insert(target.end(), moved.begin(), moved.end());
        },
        &SessionShells::shellsChanged);
    if (const auto previous = front_.find(from); previous != front_.end()) {
        const ExecutionID shell = previous->second;
        mutate(
            front_,
            [&](auto &fronts) {
                fronts.erase(from);
                // The target's own front shell wins; the moved one takes the place only if there
                // was none.
                if (!fronts.contains(to))
                    fronts.insert_or_assign(to, shell);
            },
            &SessionShells::frontChanged);
    }
    // The target's shells rank as more recently used, in keeping with its front shell staying in
    // front.
    std::vector<ExecutionID> order = useOrder_[to];
    const std::vector<ExecutionID> fromOrder = useOrder_[from];
    order.insert(order.end(), fromOrder.begin(), fromOrder.end());
    useOrder_[to] = std::move(order);
    useOrder_.erase(from);
    if (hidden_.contains(from))
        mutate(
            hidden_, [&](auto &set) { set.erase(from); }, &SessionShells::hiddenChanged);
    if (hideAfter != hidden_.contains(to))
        mutate(
            hidden_,
            [&](auto &set) {
                if (hideAfter)
                    set.insert(to);
                else
                    set.erase(to);
            },
            &SessionShells::hiddenChanged);
    // Comes last because runRefilings asks owner for the key, which must already be the new one.
    for (const Shell &shell : moved)
        refile(shell.id());
}

QCoro::Task<> SessionShells::adopt(std::vector<core::HostedSurvey::Adoption> adoptions) {
    QPointer<SessionShells> self(this);
    // Oldest first, since record appends each tab and brings it to front: the newest ends up last
    // and in front. Equal times keep their given order.
    std::stable_sort(adoptions.begin(), adoptions.end(), [](const auto &a, const auto &b) {
        return a.execution.launchedAt() < b.execution.launchedAt();
    });
    auto processes = processes_;
    for (const auto &adoption : adoptions) {
        const ExecutionID id = adoption.execution.id();
        if (adoption.session) {
            std::function<std::shared_ptr<core::ExecutionIO>()> fetch = [processes, id] {
                return processes->io(id);
            };
            std::shared_ptr<core::ExecutionIO> io;
            try {
                // A failed fetch leaves io null, and the shell is still recorded, so it stays
                // listed and can be closed.
                io = co_await offMain(background_, fetch);
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
            self->record(adoption.execution, io, *adoption.session);
        } else {
            Log::ui().notice(
                "a shell with no session to be beside was found in tmux; hanging it up");
            // Marked before the await, because the end may be reported while the hang-up runs;
            // ended then discards the shell instead of waiting for a record that never comes.
            self->abandoned_.insert(id);
            std::function<void()> hangUp = [processes, id] {
                processes->stop(id, core::StopMode::hangUp);
            };
            try {
                co_await offMain(background_, hangUp);
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
        }
    }
}

// Only asks for the hang-up. The shell keeps its tab until ended is called for it, and an
// exception from the process manager reaches the awaiting caller.
QCoro::Task<> SessionShells::close(ExecutionID shell) {
    auto processes = processes_;
    std::function<void()> hangUp = [processes, shell] {
        processes->stop(shell, core::StopMode::hangUp);
    };
    co_await offMain(background_, hangUp);
}

QCoro::Task<> SessionShells::closeAll(SessionKey session) {
    QPointer<SessionShells> self(this);
    // A copy, as shells may end and leave shells_ between the awaits.
    const std::vector<Shell> list = shells(session);
    for (const Shell &shell : list) {
        if (!self)
            co_return;
        co_await self->close(shell.id());
    }
}

// Busy programs and themes

std::optional<std::string> SessionShells::busyProgram(const ExecutionID &id) const {
    const std::optional<Shell> found = shell(id);
    if (!found)
        return std::nullopt;
    return processes_->foregroundProgram(found->execution);
}

// One name for each busy shell, in tab order and with repeats: two shells running vim give vim
// twice.
std::vector<std::string> SessionShells::busyPrograms(const SessionKey &session) const {
    std::vector<std::string> names;
    for (const Shell &shell : shells(session))
        if (auto name = processes_->foregroundProgram(shell.execution))
            names.push_back(*name);
    return names;
}

// Static, with the process manager and execution taken by value, so it can finish after the object
// is gone. A failed question reads as not busy, which lets busyProgramsAsking go on to the next
// shell.
QCoro::Task<std::optional<std::string>>
SessionShells::foregroundAsking(std::shared_ptr<ShellProcesses> processes, Background &background,
                                Execution execution) {
    if (!onMachine(execution))
        co_return processes->foregroundProgram(execution);
    std::function<std::optional<std::string>()> ask = [processes, execution] {
        return processes->remoteForegroundProgram(execution);
    };
    try {
        co_return co_await offMain(background, ask);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<std::string>> SessionShells::busyProgramAsking(ExecutionID id) {
    const std::optional<Shell> found = shell(id);
    if (!found)
        co_return std::nullopt;
    co_return co_await foregroundAsking(processes_, background_, found->execution);
}

QCoro::Task<std::vector<std::string>> SessionShells::busyProgramsAsking(SessionKey session) {
    QPointer<SessionShells> self(this);
    // Taken before the first await, so the loop needs nothing from the object while it waits.
    auto processes = processes_;
    Background &background = background_;
    std::vector<std::string> names;
    const std::vector<Shell> list = shells(session);
    for (const Shell &shell : list) {
        std::optional<std::string> name =
            co_await foregroundAsking(processes, background, shell.execution);
        // If the object has gone, the names gathered so far are returned.
        if (!self)
            co_return names;
        if (name)
            names.push_back(*name);
    }
    co_return names;
}

// Counts recorded shells only; launches under way are left out.
std::size_t SessionShells::liveCount() const {
    std::size_t count = 0;
    for (const auto &[key, list] : shells_)
        count += list.size();
    return count;
}

std::vector<std::string> SessionShells::busyProgramsEndingWithTheApp() const {
    // The process manager's list: a shell whose opening has not been recorded yet ends with
    // the application too.
    std::vector<std::string> names;
    for (const Execution &shell : processes_->liveShells()) {
        const auto kind = shell.host().kind();
        // Only these two kinds are reported; shells held in tmux are skipped.
        if (kind != ExecutionHost::Kind::inProcess && kind != ExecutionHost::Kind::remoteDirect)
            continue;
        if (auto name = processes_->foregroundProgram(shell))
            names.push_back(*name);
    }
    return names;
}

void SessionShells::applyThemes() {
    for (const auto &[key, list] : shells_) {
        // Worked out once per session, since its shells share one shade. The theme callback is
        // asked at this moment, so it must already give the new theme.
        const TerminalTheme shade = shellShade(key);
        for (const Shell &shell : list)
            terminals_->apply(shade, shell.id());
    }
}

} // namespace corvane::ui
