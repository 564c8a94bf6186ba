/*
 * Keeps one ssh master to a machine up and turns what happens to it into a state that others
 * watch. Attempts, retry waits and the serving of reports run on threads of their own, while lock_
 * guards the shared fields and is let go before hooks, ssh calls and waits. Each new attempt
 * raises a generation number, and slow work compares it afterwards to learn whether its result
 * still counts. A failed attempt ends the master and waits out a growing delay, but one that needs
 * a person waits for a new connect. A removal runs from beginRemoval to either finishRemoval or
 * cancelRemoval.
 */
#include "CorvaneCore/Remote/Connection/MachineConnection.h"

#include "CorvaneCore/Remote/Connection/BootTimeClock.h"
#include "CorvaneCore/Remote/Connection/ControlDirectory.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "model/Log.h"
#include "model/Unicode.h"

#include <algorithm>
#include <csignal>
#include <thread>

extern char **environ;

namespace corvane::core {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t connectionCheckOutputLimit = 16 * 1024 * 1024;

Command sshCommand(const SSHTransport &transport, std::vector<std::string> arguments,
                   std::chrono::nanoseconds timeout) {
    Command command;
    command.executable = transport.executable;
    command.arguments = std::move(arguments);
    command.environment = transport.environment;
    command.inheritsEnvironment = true;
    command.timeout = timeout;
    command.outputLimit = connectionCheckOutputLimit;
    return command;
}

// Drops trailing slashes for the refusal's sentence: "/a/b//" becomes "/a/b", while "/" stays
// because one character is kept.
std::string folderText(const std::filesystem::path &folder) {
    std::string path = folder.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// A piece of work on a thread of its own that can be asked to stop and waited for.
class MachineConnection::Task {
public:
    static std::shared_ptr<Task> start(std::function<void(std::stop_token)> body) {
        auto task = std::make_shared<Task>();
        task->worker_ = StoppableWorker::start(std::move(body));
        return task;
    }

    void cancel() { worker_.requestStop(); }
    bool isDone() const { return worker_.isFinished(); }
    // Never waits for itself. One caller at a time: the connection's current attempt is waited
    // for only by the removal that took it.
    void wait() { worker_.join(); }
    // Lets the thread end by itself; it holds its connection only weakly.
    void leaveBehind() { worker_.leaveBehind(); }

private:
    StoppableWorker worker_;
};

// The object must live in a shared_ptr, because its tasks and runners reach it through
// weak_from_this.
std::shared_ptr<MachineConnection> MachineConnection::make(Parts parts) {
    return std::shared_ptr<MachineConnection>(new MachineConnection(std::move(parts)));
}

// id_ reads parts.machine, which machine_ moves away, so id_ must be declared before machine_ in
// the class: members are initialised in the order of their declaration, not of this list.
MachineConnection::MachineConnection(Parts parts)
    : id_(parts.machine.id()), controlDirectory_(std::move(parts.controlDirectory)),
      ssh_(std::move(parts.ssh)), environment_(std::move(parts.environment)),
      local_(std::move(parts.local)), hooks_(std::move(parts.hooks)),
      sleep_(std::move(parts.sleep)), clock_(std::move(parts.clock)),
      probeDeadline_(parts.probeDeadline), masterDeadline_(parts.masterDeadline),
      inspector_(std::move(parts.inspector)),
      channels_(RemoteChannelBudget::make(
          RemoteChannelBudget::defaultLimit, RemoteChannelBudget::linger,
          parts.budgetClock ? parts.budgetClock : std::make_shared<BootTimeClock>())),
      machine_(std::move(parts.machine)) {}

MachineConnection::~MachineConnection() {
    // A running attempt holds its connection, so only retry waits can still be about; they
    // end at once when told.
    for (auto &task : tasks_) {
        task->cancel();
        task->leaveBehind();
    }
}

Machine MachineConnection::machine() const {
    std::lock_guard guard(lock_);
    return machine_;
}

MachineState MachineConnection::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::map<std::string, std::string> MachineConnection::environment() const {
    return environment_ ? environment_() : std::map<std::string, std::string>{};
}

// A destination is passed in when the master to reach is not that of the current machine, as when
// update ends the one of the old destination. Takes lock_ through machine() otherwise, so it must
// not be called with the lock held.
SSHTransport MachineConnection::transport(const std::optional<std::string> &destination) const {
    SSHTransport transport;
    transport.executable = ssh_;
    transport.destination = destination ? *destination : machine().destination;
    transport.controlDirectory = controlDirectory_;
    transport.environment = environment();
    return transport;
}

// Connecting counts too, because the establish hook sends its calls through a runner before the
// state turns to connected.
bool MachineConnection::admits() const {
    std::lock_guard guard(lock_);
    return (state_.kind == MachineState::Kind::connecting ||
            state_.kind == MachineState::Kind::connected) &&
           !isRemoved_;
}

// Holds the connection weakly: a runner that outlives it finds its gate closed and its reports
// dropped. The transport is fixed when the runner is made, so a later change of destination does
// not reach it.
std::shared_ptr<SSHCommandRunner> MachineConnection::runner() {
    std::weak_ptr<MachineConnection> weak = weak_from_this();
    return std::make_shared<SSHCommandRunner>(
        transport(), local_,
        [weak] {
            auto self = weak.lock();
            return self && self->admits();
        },
        [weak](const SSHCommandRunner::Unanswered &unanswered) {
            if (auto self = weak.lock())
                self->reportUnanswered(unanswered);
        },
        false, channels_);
}

// The usual gate is closed once isRemoved_ is set, so the calls of a removal get one that is
// always open. They report to nobody, as an unanswered call must not start a reconnect, and they
// take no channel budget.
std::shared_ptr<SSHCommandRunner> MachineConnection::removalRunner(bool own) {
    return std::make_shared<SSHCommandRunner>(
        transport(), local_, [] { return true; }, [](const SSHCommandRunner::Unanswered &) {}, own,
        nullptr);
}

// The hook runs after the lock is released, since lock_ is not recursive and a hook that reads
// state() would otherwise block for good. Setting an equal state tells nobody.
void MachineConnection::changeState(MachineState state) {
    {
        std::lock_guard guard(lock_);
        if (state_ == state)
            return;
        state_ = state;
    }
    if (hooks_.changed)
        hooks_.changed(state);
}

// The unused guard makes callers show that they hold lock_. Tasks are asked to stop but not waited
// for; tasks_ still holds them until they are done.
void MachineConnection::cancelTasks(std::unique_lock<std::mutex> &) {
    if (attempt_)
        attempt_->cancel();
    if (retry_)
        retry_->cancel();
    attempt_.reset();
    retry_.reset();
}

// Does nothing while an attempt runs or the machine is connected. Otherwise it replaces a pending
// retry and sets the failure count to zero, so the delays start again from the shortest entry.
void MachineConnection::connect() {
    std::unique_lock guard(lock_);
    if (isRemoved_ || state_.kind == MachineState::Kind::connecting ||
        state_.kind == MachineState::Kind::connected)
        return;
    if (retry_)
        retry_->cancel();
    retry_.reset();
    failures_ = 0;
    beginLocked(guard);
}

void MachineConnection::begin() {
    std::unique_lock guard(lock_);
    beginLocked(guard);
}

// Needs lock_ held. Raising the generation makes the former attempt's result void even if its
// thread is slow to notice the stop. A removal blocks this in one place for all callers.
void MachineConnection::beginLocked(std::unique_lock<std::mutex> &) {
    if (isRemoved_)
        return;
    const std::uint64_t generation = ++generation_;
    if (attempt_)
        attempt_->cancel();
    std::weak_ptr<MachineConnection> weak = weak_from_this();
    attempt_ = Task::start([weak, generation](std::stop_token stop) {
        if (auto self = weak.lock())
            self->run(generation, stop);
    });
    // Finished tasks are dropped whenever one is added, which keeps the list from growing over a
    // long life of retries.
    std::erase_if(tasks_, [](const auto &task) { return task->isDone(); });
    tasks_.push_back(attempt_);
}

// One attempt from start to end: make the folder ready, find or start a master, let the establish
// hook work over it, then commit and announce. It runs on the attempt's thread, which holds the
// connection strongly for as long as it lasts.
void MachineConnection::run(std::uint64_t generation, std::stop_token stop) {
    // Asked after the slow steps. When it says no, a later attempt, a disconnect or a removal owns
    // the state, and this one must leave without touching it.
    const auto isCurrent = [&] {
        std::lock_guard guard(lock_);
        return generation_ == generation && !stop.stop_requested();
    };
    changeState(MachineState::connecting());
    try {
        ControlDirectory::prepare(controlDirectory_);
    } catch (const ControlDirectory::Refusal &refusal) {
        if (!isCurrent())
            return;
        refuse({MachineAttention::Kind::unsafeControlFolder,
                folderText(controlDirectory_) + " " + refusal.description()});
        return;
    }
    const SSHTransport transport = this->transport();
    // A master that already answers on the socket is taken over as it is. Only when none answers
    // is one started.
    if (!recordMaster(transport)) {
        const MasterStart start = startMaster(transport, *local_, masterDeadline_, stop);
        if (!isCurrent())
            return;
        switch (start.kind) {
        case MasterStart::Kind::needsYou:
            refuse({MachineAttention::Kind::signIn, start.text});
            return;
        case MasterStart::Kind::failed:
            becomeUnreachable(start.text);
            return;
        case MasterStart::Kind::up:
            // The first call found no master, so the new one's pid and start time are recorded now
            // for endMaster. The channel budget is told of a new master here and not when a
            // running one was taken over.
            recordMaster(transport);
            channels_->newMaster();
            break;
        }
    }
    // Without an establish hook, a master that is up is enough to count as connected, with nothing
    // to commit.
    Outcome outcome =
        hooks_.establish ? hooks_.establish(runner()) : Outcome::connected([](const auto &) {});
    if (!isCurrent())
        return;
    switch (outcome.kind) {
    case Outcome::Kind::connected: {
        {
            std::lock_guard guard(lock_);
            failures_ = 0;
            unreachableSince_.reset();
        }
        std::weak_ptr<MachineConnection> weak = weak_from_this();
        // The commit gets a question to ask and not an answer, because a disconnect or removal can
        // come while it works. The weak pointer lets it keep the question without keeping the
        // connection alive; once the connection is gone the answer is no.
        if (outcome.commit)
            outcome.commit([weak, generation] {
                auto self = weak.lock();
                if (!self)
                    return false;
                std::lock_guard guard(self->lock_);
                return self->generation_ == generation && !self->isRemoved_;
            });
        bool stillCurrent;
        {
            // The commit ran without the lock, so the generation is read again before the state
            // may turn to connected.
            std::lock_guard guard(lock_);
            stillCurrent = generation_ == generation;
        }
        if (stillCurrent)
            changeState(MachineState::connected());
        break;
    }
    case Outcome::Kind::needsYou:
        refuse(outcome.attention);
        break;
    case Outcome::Kind::unreachable:
        becomeUnreachable(outcome.reason);
        break;
    }
}

// The result tells whether a master answers, not whether it was recorded: an unreadable pid or
// start time still gives true. The start time is kept beside the pid because a pid alone can later
// name another process.
bool MachineConnection::recordMaster(const SSHTransport &transport) {
    CommandResult result;
    try {
        result = local_->run(sshCommand(transport, transport.checkArguments(), 5s));
    } catch (const std::exception &) {
        return false;
    }
    if (result.exitCode != 0)
        return false;
    if (const auto pid = masterPID(result.errorText()); pid && inspector_) {
        if (const auto started = inspector_->startTime(*pid)) {
            std::lock_guard guard(lock_);
            masterProcess_ = MasterProcess{*pid, *started};
        }
    }
    return true;
}

// True means the master is of use, not that the probe's command succeeded. When no lease can be
// had, the probe is sent all the same, since silence about the budget says nothing about the
// machine.
bool MachineConnection::probe() {
    const SSHTransport transport = this->transport();
    std::shared_ptr<RemoteChannelLease> lease;
    try {
        lease = channels_->lease(RemoteChannelKind::probe, probeDeadline_);
    } catch (const std::exception &) {
    }
    const auto giveBack = [&] {
        if (lease)
            lease->release(false);
    };
    CommandResult result;
    try {
        result = local_->run(sshCommand(transport, transport.probeArguments(), probeDeadline_));
    } catch (const std::exception &) {
        giveBack();
        return false;
    }
    giveBack();
    // ssh uses 255 for its own errors, yet a refused session was refused by a server that
    // answered. The connection is therefore alive, and the budget learns that it has too many
    // channels open.
    if (result.exitCode == 255 && SSHTransport::isRefusedSession(result.errorText())) {
        channels_->noteRefused();
        return true;
    }
    return result.exitCode == 0;
}

void MachineConnection::refuse(const MachineAttention &attention) {
    {
        std::lock_guard guard(lock_);
        unreachableSince_.reset();
    }
    Log::remote().notice("{} needs a person", Log::pub(id_.rawValue()));
    // Only a different machine behind the destination ends the master here; the other reasons
    // leave it alone. No retry is scheduled, so the state holds until something calls for a new
    // attempt.
    if (attention.kind == MachineAttention::Kind::differentMachine)
        endMaster();
    changeState(MachineState::needsYou(attention));
    if (hooks_.lost)
        hooks_.lost();
}

// The new generation voids whatever still runs before anyone is told. The retry is scheduled last,
// after the old master has been dealt with, so that ending it can't hit the master of the next
// attempt.
void MachineConnection::becomeUnreachable(const std::string &reason) {
    Date since;
    {
        std::lock_guard guard(lock_);
        // Keeps the time of the first failure: if the machine goes at 10:00 and a retry fails at
        // 10:05, the state still says since 10:00.
        since = unreachableSince_ ? *unreachableSince_ : clock_->now();
        unreachableSince_ = since;
        ++generation_;
    }
    changeState(MachineState::unreachable(since, reason));
    if (hooks_.lost)
        hooks_.lost();
    endMaster();
    scheduleRetry();
}

void MachineConnection::scheduleRetry() {
    std::lock_guard guard(lock_);
    if (isRemoved_)
        return;
    // The first failure takes backoff[0], the second backoff[1], and from the fifth on backoff[4]
    // is used each time. The table needs at least five entries.
    const auto delay = backoff[static_cast<std::size_t>(std::min(failures_, 4))];
    ++failures_;
    if (retry_)
        retry_->cancel();
    std::weak_ptr<MachineConnection> weak = weak_from_this();
    // Takes a copy of sleep_ and a weak pointer, so a long wait does not keep the connection
    // alive. A false from sleep ends the task without a retry.
    retry_ = Task::start([weak, delay, sleep = sleep_](std::stop_token stop) {
        if (!sleep(delay, stop))
            return;
        if (auto self = weak.lock())
            self->retryNow();
    });
    std::erase_if(tasks_, [](const auto &task) { return task->isDone(); });
    tasks_.push_back(retry_);
}

// The wait may end just as something else changed the state, so it is checked again under the
// lock. failures_ is kept, which is what lets the delays grow.
void MachineConnection::retryNow() {
    std::unique_lock guard(lock_);
    if (state_.kind != MachineState::Kind::unreachable || isRemoved_)
        return;
    retry_.reset();
    beginLocked(guard);
}

// Ending the master can take seconds and is done without the lock. If the generation moved
// meanwhile, somebody else has begun or ended a connection, and this call gives way to it; the
// same is asked again after the hook.
void MachineConnection::reconnect() {
    std::uint64_t generation;
    {
        std::lock_guard guard(lock_);
        generation = generation_;
    }
    endMaster();
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation || isRemoved_)
            return;
    }
    if (hooks_.lost)
        hooks_.lost();
    std::unique_lock guard(lock_);
    if (generation_ != generation || isRemoved_)
        return;
    failures_ = 0;
    beginLocked(guard);
}

void MachineConnection::callFoundUnreachable(const SSHCommandRunner::Unanswered &unanswered) {
    std::uint64_t generation;
    {
        std::lock_guard guard(lock_);
        if (state_.kind != MachineState::Kind::connected)
            return;
        generation = generation_;
    }
    // An unanswered probe is proof enough. Any other unanswered call may have been slow by itself,
    // so a probe decides below.
    if (unanswered.wasProbe) {
        Log::remote().info("{} did not answer a probe; reconnecting", Log::pub(id_.rawValue()));
        reconnect();
        return;
    }
    if (probe())
        return;
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation || state_.kind != MachineState::Kind::connected)
            return;
    }
    becomeUnreachable(unanswered.reason);
}

// Queues the report and returns at once, because serving it may probe and wait for seconds. One
// task serves the whole queue, so several calls that fail together do not each start a reconnect
// in parallel.
void MachineConnection::reportUnanswered(const SSHCommandRunner::Unanswered &unanswered) {
    std::lock_guard guard(lock_);
    if (isRemoved_)
        return;
    reports_.push_back(unanswered);
    if (isServingReports_)
        return;
    isServingReports_ = true;
    std::weak_ptr<MachineConnection> weak = weak_from_this();
    // Not stopped by a stop: the reports it took on would be left unserved.
    auto task = Task::start([weak](std::stop_token) {
        while (true) {
            // Locked anew for each report, so the connection can go away between two of them.
            const auto self = weak.lock();
            if (!self)
                return;
            const auto report = self->takeReport();
            if (!report)
                return;
            self->callFoundUnreachable(*report);
        }
    });
    std::erase_if(tasks_, [](const auto &held) { return held->isDone(); });
    tasks_.push_back(std::move(task));
}

std::optional<SSHCommandRunner::Unanswered> MachineConnection::takeReport() {
    std::lock_guard guard(lock_);
    // A report made before a removal began does not act after it.
    if (reports_.empty() || isRemoved_) {
        // The flag falls under the same lock that found the queue empty. A report that comes right
        // after therefore starts a new task and is not left lying.
        reports_.clear();
        isServingReports_ = false;
        return std::nullopt;
    }
    auto report = std::move(reports_.front());
    reports_.pop_front();
    return report;
}

void MachineConnection::networkChanged() {
    std::uint64_t generation;
    {
        std::unique_lock guard(lock_);
        // A changed network makes the rest of the wait pointless, so the attempt begins now.
        // failures_ stays, and if this attempt fails the delays go on from where they were.
        if (state_.kind == MachineState::Kind::unreachable) {
            if (retry_)
                retry_->cancel();
            retry_.reset();
            beginLocked(guard);
            return;
        }
        if (state_.kind != MachineState::Kind::connected)
            return;
        generation = generation_;
    }
    if (probe())
        return;
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation || state_.kind != MachineState::Kind::connected)
            return;
    }
    Log::remote().info("{} did not answer after a change; reconnecting", Log::pub(id_.rawValue()));
    reconnect();
}

// Answers a word that the folder on the machine is gone: now when a reconnect was started,
// deferred when the last one is too recent, nothing when there is nothing new to do or tell.
MachineConnection::FolderRemake MachineConnection::prepareAgain() {
    std::lock_guard guard(lock_);
    // A word that comes before the connect asked for has begun is about the same removal.
    if (state_.kind != MachineState::Kind::connected || isRemoved_ || remakeAsked_ == generation_)
        return FolderRemake::nothing;
    const Date now = clock_->now();
    if (preparedAgainAt_ && now - *preparedAgainAt_ < remakeSpacing) {
        // The exchange gives back the generation last deferred, so the first word in a generation
        // is logged and told as deferred, and repeats of it are nothing. preparedAgainAt_ is left
        // alone, so repeated words do not push the end of the spacing away.
        if (std::exchange(remakeDeferred_, generation_) == generation_)
            return FolderRemake::nothing;
        Log::remote().notice("{}: Corvane's folder there is gone again less than five minutes "
                             "after it was made; the next connect makes it, once those minutes "
                             "are over at the latest",
                             Log::pub(id_.rawValue()));
        return FolderRemake::deferred;
    }
    // Both are set before the task starts, so a second word that arrives before the reconnect has
    // raised the generation is turned away above.
    preparedAgainAt_ = now;
    remakeAsked_ = generation_;
    const std::uint64_t generation = generation_;
    std::weak_ptr<MachineConnection> weak = weak_from_this();
    auto task = Task::start([weak, generation](std::stop_token) {
        const auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard held(self->lock_);
            if (self->generation_ != generation ||
                self->state_.kind != MachineState::Kind::connected)
                return;
        }
        // The connect that makes the folder again finds the sessions its tmux server still
        // holds; those that went with the server are told as ended there.
        Log::remote().notice("{}: Corvane's folder there was removed; connecting again to make it "
                             "and to find the sessions that outlived it",
                             Log::pub(self->id_.rawValue()));
        self->reconnect();
    });
    std::erase_if(tasks_, [](const auto &held) { return held->isDone(); });
    tasks_.push_back(std::move(task));
    return FolderRemake::now;
}

// A channel can end for reasons of its own, so a probe decides whether the whole connection went.
// If it did, the machine becomes unreachable and retries with delays, whereas networkChanged
// reconnects at once.
void MachineConnection::channelEnded() {
    std::uint64_t generation;
    {
        std::lock_guard guard(lock_);
        if (state_.kind != MachineState::Kind::connected)
            return;
        generation = generation_;
    }
    if (probe())
        return;
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation || state_.kind != MachineState::Kind::connected)
            return;
    }
    becomeUnreachable("the connection dropped");
}

// The machine is stored in any case, so a change of other fields takes effect without a reconnect.
// Only a destination that differs beyond its Unicode form goes on.
void MachineConnection::update(const Machine &machine) {
    std::string oldDestination;
    MachineState::Kind kind;
    {
        std::unique_lock guard(lock_);
        oldDestination = machine_.destination;
        machine_ = machine;
        if (unicode::canonicallyEqual(oldDestination, machine.destination) || isRemoved_)
            return;
        kind = state_.kind;
        if (kind == MachineState::Kind::connecting || kind == MachineState::Kind::connected) {
            // Raised together with the cancel and before the lock is released, so an attempt to
            // the old destination can't announce itself while its master is being ended.
            ++generation_;
            cancelTasks(guard);
        }
    }
    switch (kind) {
    case MachineState::Kind::connecting:
    case MachineState::Kind::connected: {
        Log::remote().notice("{}'s destination changed; connecting anew", Log::pub(id_.rawValue()));
        if (hooks_.lost)
            hooks_.lost();
        // machine_ already holds the new destination, so the old one is named to reach the master
        // that is really running.
        endMaster(oldDestination);
        std::unique_lock guard(lock_);
        failures_ = 0;
        unreachableSince_.reset();
        beginLocked(guard);
        break;
    }
    case MachineState::Kind::needsYou:
    // Nothing runs in these states but perhaps a retry wait, which connect replaces. A machine
    // that is off stays off.
    case MachineState::Kind::unreachable:
        connect();
        break;
    case MachineState::Kind::off:
        break;
    }
}

// The attempt is made void first, so it can't set a state after off. The master is ended last,
// when users have been told to let go.
void MachineConnection::disconnect() {
    {
        std::unique_lock guard(lock_);
        unreachableSince_.reset();
        ++generation_;
        cancelTasks(guard);
    }
    changeState(MachineState::off());
    if (hooks_.lost)
        hooks_.lost();
    endMaster();
}

void MachineConnection::beginRemoval() {
    std::shared_ptr<Task> attempt;
    {
        std::unique_lock guard(lock_);
        isRemoved_ = true;
        ++generation_;
        // Copied before cancelTasks clears attempt_, and waited for outside the lock, since the
        // attempt needs that lock to finish. On return no attempt is running and isRemoved_ keeps
        // new ones from starting.
        attempt = attempt_;
        cancelTasks(guard);
    }
    if (attempt)
        attempt->wait();
}

void MachineConnection::cancelRemoval() {
    std::unique_lock guard(lock_);
    if (!isRemoved_)
        return;
    isRemoved_ = false;
    // beginRemoval cancelled the attempt or retry behind these two states, so without a new one
    // they would stay as they are for good. A connected machine still has its master and needs
    // nothing.
    if (state_.kind == MachineState::Kind::unreachable ||
        state_.kind == MachineState::Kind::connecting) {
        failures_ = 0;
        beginLocked(guard);
    }
}

// isRemoved_ stays set, so a later connect does nothing.
void MachineConnection::finishRemoval() {
    endMaster();
    changeState(MachineState::off());
}

// Asks the master to exit, then makes sure of it by signals. With waits of one second each after a
// two second request, it may block the caller for several seconds, so it must run without lock_.
void MachineConnection::endMaster(const std::optional<std::string> &destination) {
    const SSHTransport transport = this->transport(destination);
    bool exited = false;
    try {
        exited = local_->run(sshCommand(transport, transport.exitArguments(), 2s)).exitCode == 0;
    } catch (const std::exception &) {
    }
    std::optional<MasterProcess> master;
    {
        std::lock_guard guard(lock_);
        // Taking the record out means that of two calls at once, one alone goes on to send
        // signals.
        master = std::exchange(masterProcess_, std::nullopt);
    }
    // Without a recorded pid and start time no process can be proven to be the master, so the
    // polite request is all that is done.
    if (!master || !inspector_)
        return;
    // The handle keeps naming the process it was opened on; the start time proves that this is
    // the master that was recorded and not a later process with its pid.
    auto handle = ProcessHandle::open(master->pid);
    const auto isTheMaster = [&] {
        return handle && !handle->hasEnded() && handle->startTime(*inspector_) == master->started;
    };
    const auto waitForEnd = [&] {
        // Not stoppable: ending a master has no stop of its own, and a wait cut short would
        // signal a master that was leaving by itself.
        if (isTheMaster())
            handle->waitForEnd(1s);
        return !isTheMaster();
    };
    // A master that accepted the exit gets a second to leave, then SIGTERM and one more second,
    // then SIGKILL. One that did not answer the request goes straight to SIGKILL.
    bool kill = !exited;
    if (exited) {
        if (waitForEnd())
            return;
        if (isTheMaster())
            handle->signal(SIGTERM);
        kill = !waitForEnd();
    }
    if (kill && isTheMaster()) {
        Log::remote().notice("{}'s master did not answer; ending it", Log::pub(id_.rawValue()));
        handle->signal(SIGKILL);
        waitForEnd();
    }
    // Reached when the master did not leave by itself in time. A killed process can't delete its
    // own socket file, so that is done here.
    removeStaleSocket(transport, *local_);
}

MachineConnection::MasterStart MachineConnection::startMaster(const SSHTransport &transport,
                                                              CommandRunning &local,
                                                              std::chrono::nanoseconds deadline,
                                                              std::stop_token stop) {
    if (!SSHTransport::isUsableDestination(transport.destination))
        return {MasterStart::Kind::failed,
                transport.destination + " is not a destination ssh can be given"};
    removeStaleSocket(transport, local, stop);
    CommandResult result;
    try {
        result = local.run(sshCommand(transport, transport.masterArguments(), deadline), stop);
    } catch (const std::exception &error) {
        if (stop.stop_requested())
            return {MasterStart::Kind::failed, "cancelled"};
        // The command can run out of time although the master came up, so the socket is asked
        // before the start counts as failed. A requested stop is tested first and skips that
        // question.
        if (masterAnswers(transport, local, 5s))
            return {MasterStart::Kind::up, {}};
        return {MasterStart::Kind::failed, SSHCommandRunner::reason(error, deadline)};
    }
    const auto last = SSHCommandRunner::lastLine(result.errorText());
    // Exit code 0 is not taken as proof; the master must also answer on its socket.
    if (result.exitCode == 0) {
        if (masterAnswers(transport, local, 5s))
            return {MasterStart::Kind::up, {}};
        Log::remote().error("ssh ended as if its master were up, and its socket does not answer");
        return {MasterStart::Kind::failed, last.value_or("ssh ended without a master")};
    }
    // The last line of the error output stands for the whole: it is shown to the person and
    // decides between signing in and retrying. With no such line, an exit of 255 reads "ssh exited
    // 255".
    const std::string line = last.value_or("ssh exited " + std::to_string(result.exitCode));
    if (wantsAPerson(line))
        return {MasterStart::Kind::needsYou, line};
    return {MasterStart::Kind::failed, line, NoSSHAnswer::read(result.errorText())};
}

bool MachineConnection::masterAnswers(const SSHTransport &transport, CommandRunning &local,
                                      std::chrono::nanoseconds deadline) {
    try {
        return local.run(sshCommand(transport, transport.checkArguments(), deadline)).exitCode == 0;
    } catch (const std::exception &) {
        return false;
    }
}

// Reads the digits after "pid=", so "Master running (pid=4321)" gives 4321. A "pid=" without
// digits is passed over and the search goes on.
std::optional<std::int32_t> MachineConnection::masterPID(std::string_view checkOutput) {
    std::size_t from = 0;
    while (true) {
        const auto found = checkOutput.find("pid=", from);
        if (found == std::string_view::npos)
            return std::nullopt;
        std::size_t end = found + 4;
        while (end < checkOutput.size() && checkOutput[end] >= '0' && checkOutput[end] <= '9')
            ++end;
        if (end > found + 4) {
            std::int64_t value = 0;
            for (std::size_t index = found + 4; index < end; ++index) {
                value = value * 10 + (checkOutput[index] - '0');
                // Tested after each digit, so a long run of digits stops here before it could
                // overflow the 64-bit value.
                if (value > INT32_MAX)
                    return std::nullopt;
            }
            // The pid may be sent signals later, so 0 and 1 are refused: 1 is the system's first
            // process, and 0 names no single process to kill().
            if (value > 1)
                return static_cast<std::int32_t>(value);
            return std::nullopt;
        }
        from = found + 4;
    }
}

// ssh itself is asked for its resolved configuration, as it alone knows the socket's final name.
// Every failure is swallowed, because this is a tidying step that must not fail the connect or
// disconnect around it.
void MachineConnection::removeStaleSocket(const SSHTransport &transport, CommandRunning &local,
                                          std::stop_token stop) {
    try {
        const auto result = local.run(sshCommand(transport, transport.configArguments(), 5s));
        if (result.exitCode != 0)
            return;
        if (const auto path = SSHTransport::controlPath(result.outputText()))
            ControlDirectory::removeStaleSocket(*path, transport.controlDirectory, stop);
    } catch (const std::exception &) {
    }
}

// Compares in lower case, so "Permission denied (publickey)." matches. A match stops the automatic
// retries, while a line that matches nothing is treated as a failure worth retrying.
bool MachineConnection::wantsAPerson(std::string_view line) {
    const std::string lowered = unicode::lowercased(line);
    for (const char *phrase : {"permission denied", "host key verification failed", "passphrase",
                               "password", "verification code", "touch"})
        if (lowered.find(phrase) != std::string::npos)
            return true;
    return false;
}

SignInCommand MachineConnection::signIn(const SSHTransport &transport,
                                        std::shared_ptr<CommandRunning> local,
                                        std::function<void()> onUp) {
    SignInCommand command;
    command.executable = transport.executable;
    command.arguments = transport.signInArguments();
    // Split at the first equals sign, so "A=b=c" gives A the value "b=c"; an entry without one is
    // skipped. The transport's own variables are laid over these afterwards and win.
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            command.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : transport.environment)
        command.environment[name] = value;
    // Captures copies and no connection, so the command can outlive the one it was made for. onUp
    // runs on every call that finds the master up, not just the first, so a caller that polls
    // should stop at true.
    command.masterIsUp = [transport, local, onUp] {
        if (!masterAnswers(transport, *local, 3s))
            return false;
        if (onUp)
            onUp();
        return true;
    };
    return command;
}

} // namespace corvane::core
