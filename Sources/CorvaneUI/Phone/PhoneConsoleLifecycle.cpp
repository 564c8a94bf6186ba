// Starting the console, following the setting, taking back a console found in tmux, and the
// periodic check of the running console.
#include "CorvaneUI/Phone/PhoneConsole.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Runner/CoreRunnerPorts.h"

#include "model/Log.h"

#include <QPointer>

#include <algorithm>

namespace corvane::ui {

namespace {

// Counted from the end of one tick to the start of the next, so a slow tick pushes the following
// one back.
constexpr std::chrono::seconds tickPeriod{2};
// Measured from the tick that first sees the console asking for attention, so the real wait is
// rounded up to a later tick.
constexpr std::chrono::seconds attentionWait{30};
constexpr std::chrono::seconds clearAfterUp{2};
constexpr std::chrono::seconds clearRetryAfter{10};
constexpr int clearTriesLimit = 3;
constexpr int commandsBeforeClear = 25;

// The switch has no default, so a compiler that checks enum switches can point out a new kind. The
// return after it serves values outside the enum.
std::string_view statusKindName(PhoneConsoleStatus::Kind kind) {
    switch (kind) {
    case PhoneConsoleStatus::Kind::off:
        return "off";
    case PhoneConsoleStatus::Kind::starting:
        return "starting";
    case PhoneConsoleStatus::Kind::restarting:
        return "restarting";
    case PhoneConsoleStatus::Kind::notUp:
        return "not up";
    case PhoneConsoleStatus::Kind::running:
        return "running";
    case PhoneConsoleStatus::Kind::unavailable:
        return "unavailable";
    case PhoneConsoleStatus::Kind::gaveUp:
        return "gave up";
    }
    return "unknown";
}

// Decides which surveyed consoles this object may take over or stop. Another tmux on this computer
// counts as local; consoles on remote hosts are filtered out in consoles() and left alone.
bool runsOnThisComputer(const ExecutionHost &host) {
    switch (host.kind()) {
    case ExecutionHost::Kind::inProcess:
    case ExecutionHost::Kind::tmux:
    case ExecutionHost::Kind::foreignTmux:
        return true;
    case ExecutionHost::Kind::remoteTmux:
    case ExecutionHost::Kind::remoteForeignTmux:
    case ExecutionHost::Kind::remoteDirect:
        return false;
    }
    return false;
}

} // namespace

// Nothing is logged when assign returns false. The argument has been moved from by then, so the
// log reads status_.
void PhoneConsole::setStatus(PhoneConsoleStatus status) {
    if (!assign(status_, std::move(status), &PhoneConsole::statusChanged))
        return;
    // The kind is plain; the words may carry the computer's name or a path.
    Log::ui().info("phone console {}: {}", Log::pub(std::string(statusKindName(status_.kind))),
                   Log::priv(status_.words()));
}

// Runs its body once per console, and not at all without a process port. The order matters: the
// settings hook and the event subscription come before the first suspension, the saved state is
// loaded before takeBack compares it, and the socket is open before a console is authorized on it.
QCoro::Task<> PhoneConsole::start(std::vector<core::HostedSurvey::Adoption> adoptions) {
    if (hasStarted_ || !services_.process)
        co_return;
    // Set before the first co_await, so a second call made while this one is suspended returns at
    // once.
    hasStarted_ = true;
    // The console may be gone when a co_await resumes. The token lives in the coroutine's frame,
    // so it can still be asked then, and members are touched again only if it is alive.
    const Token life = life_;

    // The settings object keeps this callback and may outlive the console; the QPointer turns null
    // then and the call does nothing.
    const QPointer<PhoneConsole> self(this);
    services_.settings->onPhoneConsoleChange = [self](bool on) {
        if (self)
            self->switched(on);
    };
    // Subscribed ahead of the awaits below, so an event sent while the file is read or the socket
    // opened waits in the queue.
    Feed<core::ExecutionEvent> events = feedOf(services_.process->events());
    events_ = events.subscription;
    // The loop holds only the queue: the subscription ends with the console, and so the loop.
    detach(followEvents(std::move(events.queue), life), "phone console events");

    // Read here rather than when made: the console folder is on disk, never read on the main
    // thread.
    auto readState = [folder = services_.folder] { return PhoneConsoleState::read(folder); };
    auto state = co_await offMain(*services_.background, readState);
    if (!life.alive())
        co_return;
    savedState_ = state;

    if (auto listener = services_.listener) {
        std::optional<std::string> failure;
        // StartFailure is turned into a returned text inside the background job, so an absent
        // value means the socket opened. Other exceptions are not caught here.
        auto open = [listener]() -> std::optional<std::string> {
            try {
                listener->start();
                return std::nullopt;
            } catch (const core::ConsoleListener::StartFailure &error) {
                return error.description();
            }
        };
        failure = co_await offMain(*services_.background, open);
        if (!life.alive())
            co_return;
        // Without the socket a console has nothing to talk to, so the local ones found are stopped
        // and start ends here: no ticks run and no console is taken back.
        if (failure) {
            const std::string text = "Corvane couldn't open the console's socket: " + *failure;
            socketFailure_ = text;
            setStatus(PhoneConsoleStatus::unavailable(text));
            for (const auto &console : consoles(adoptions)) {
                const ExecutionID id = console.id();
                co_await onPort([id](PhoneConsoleProcess &p) { p.stop(id); });
                if (!life.alive())
                    co_return;
            }
            co_return;
        }
        if (auto requests = listener->requests())
            serve(feedOf(std::move(*requests)));
    }
    // Started before takeBack, which may suspend for long; until a current console is set, a tick
    // returns straight away.
    if (services_.ticks)
        detach(runTicks(tickSlot_.begin()), "phone console tick");
    co_await takeBack(std::move(adoptions));
}

// Ends when the queue yields no event or the console is gone. Events other than consoleEnded, and
// those without an execution, are passed over.
QCoro::Task<> PhoneConsole::followEvents(std::shared_ptr<AsyncQueue<core::ExecutionEvent>> queue,
                                         Token life) {
    for (;;) {
        auto event = co_await queue->next();
        if (!event || !life.alive())
            co_return;
        if (event->kind() == core::ExecutionEvent::Kind::consoleEnded && event->execution())
            ended(event->execution()->id(), event->execution()->exit());
    }
}

// Awaits the whole tick before pausing, so two ticks of this loop do not overlap. The second check
// spares the pause when the token ended during the tick.
QCoro::Task<> PhoneConsole::runTicks(Token token) {
    while (token.alive()) {
        co_await tick();
        if (!token.alive())
            co_return;
        co_await pause(tickPeriod, token);
    }
}

// Either direction clears the retry count and cancels a pending restart, so a restart planned
// earlier cannot bring the console back after it is switched off. Switching on does nothing more
// while a console is current or a launch is under way.
void PhoneConsole::switched(bool on) {
    retries_.reset();
    restartSlot_.cancel();
    if (!on) {
        setStatus(PhoneConsoleStatus::off());
        setOwnQuestion(std::nullopt);
        interpreter_->letGoOfLaunches();
        if (current_)
            detach(switchedOff(current_->execution), "switching the phone console off");
        return;
    }
    if (!current_ && !isLaunching_)
        detach(launch(), "switching the phone console on");
}

// Takes the execution by value, because current_ may change while revoke is awaited. The
// listener's authorization is withdrawn first, and only then is the process stopped.
QCoro::Task<> PhoneConsole::switchedOff(ExecutionID execution) {
    const Token life = life_;
    co_await revoke();
    if (!life.alive())
        co_return;
    co_await stopConsole(execution);
}

// Does nothing without a listener. The job captures copies of the listener, execution and token,
// so it does not depend on this object while it runs in the background.
QCoro::Task<> PhoneConsole::authorize(ExecutionID execution, std::string token) {
    if (auto listener = services_.listener) {
        auto job = [listener, execution, token] { listener->authorize(execution, token); };
        co_await offMain(*services_.background, job);
    }
}

QCoro::Task<> PhoneConsole::revoke() {
    if (auto listener = services_.listener) {
        auto job = [listener] { listener->revoke(); };
        co_await offMain(*services_.background, job);
    }
}

// Keeps the local console executions that have no exit yet, newest launch first. With launches at
// 10:00 and 10:05, the 10:05 one is at the front, which is the one takeBack keeps.
std::vector<Execution>
PhoneConsole::consoles(const std::vector<core::HostedSurvey::Adoption> &found) {
    std::vector<Execution> kept;
    for (const auto &adoption : found) {
        const Execution &execution = adoption.execution;
        if (!execution.exit() && execution.role() == ExecutionRole::console &&
            runsOnThisComputer(execution.host()))
            kept.push_back(execution);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Execution &a, const Execution &b) {
        return a.launchedAt() > b.launchedAt();
    });
    return kept;
}

// Ends in one of three ways: the setting is off and the found consoles are stopped; none can be
// reused, so they are stopped and a new one is launched; or the newest is made current and the
// older ones are stopped.
QCoro::Task<> PhoneConsole::takeBack(std::vector<core::HostedSurvey::Adoption> adoptions) {
    const Token life = life_;
    const std::vector<Execution> found = consoles(adoptions);
    std::vector<ExecutionID> all;
    for (const auto &console : found)
        all.push_back(console.id());

    if (!services_.settings->phoneConsole()) {
        for (const auto &id : all) {
            co_await onPort([id](PhoneConsoleProcess &p) { p.stop(id); });
            if (!life.alive())
                co_return;
        }
        setStatus(PhoneConsoleStatus::off());
        co_return;
    }

    // switched() may have launched a console while start was suspended, in which case the found
    // ones are leftovers. If stopAll does not report that they ended, nothing is launched, so two
    // consoles do not run side by side.
    if (found.empty() || current_ || isLaunching_) {
        const bool allEnded = co_await stopAll(all);
        if (!life.alive() || !allEnded)
            co_return;
        co_await launch();
        co_return;
    }

    const ExecutionID id = all.front();
    const auto token = co_await onPort([id](PhoneConsoleProcess &p) { return p.token(id); });
    if (!life.alive())
        co_return;
    if (!token) {
        // Without its token the console cannot be let in: start afresh beside nothing.
        const bool allEnded = co_await stopAll(all);
        if (!life.alive() || !allEnded)
            co_return;
        co_await launch();
        co_return;
    }
    // Reached only with the newest console's token in hand, so the older ones are not given up
    // before it is known to be usable. Index 0 is the console being kept.
    for (std::size_t other = 1; other < all.size(); ++other) {
        const ExecutionID older = all[other];
        co_await onPort([older](PhoneConsoleProcess &p) { p.stop(older); });
        if (!life.alive())
            co_return;
    }
    // Carries over the build and helper saved with the conversation, not today's, because the
    // conversation still runs on the earlier instructions.
    Current taken;
    taken.execution = id;
    if (savedState_) {
        taken.promptBuild = savedState_->build;
        taken.helper = savedState_->helper;
    }
    // Set before the awaits that follow: isStillCurrent compares against it, and would answer
    // false without it.
    current_ = taken;
    setStatus(PhoneConsoleStatus::starting());
    co_await authorize(id, *token);
    if (!life.alive())
        co_return;
    if (!co_await isStillCurrent(id) || !life.alive())
        co_return;

    const auto &build = services_.build;
    // An unknown current build does not count as a change. With "41" saved and "42" running this
    // is true. It is also true without a saved state, but the condition below requires one with a
    // session, so that alone causes no restart.
    const bool buildChanged = build && (!savedState_ || savedState_->build != build);
    // A state saved without a helper counts as unchanged, while a saved helper that is now absent
    // or at another path counts as changed.
    const std::optional<std::string> savedHelper = savedState_ ? savedState_->helper : std::nullopt;
    const bool helperChanged =
        savedHelper && (!services_.helper || *savedHelper != services_.helper->string());
    // The conversation was begun by another build or another helper: restart it when idle.
    if (savedState_ && savedState_->sessionID && (buildChanged || helperChanged) && current_ &&
        current_->execution == id)
        current_->restartWhenIdle = true;
    watchStartup(id);
}

// Checks current_ on both sides of the await, since another console may take its place meanwhile.
// A process found dead is passed to ended() without an exit value, which covers an end that no
// event has reported yet.
QCoro::Task<bool> PhoneConsole::isStillCurrent(ExecutionID execution) {
    if (!current_ || current_->execution != execution)
        co_return false;
    const Token life = life_;
    const bool live =
        co_await onPort([execution](PhoneConsoleProcess &p) { return p.isLive(execution); });
    if (!life.alive())
        co_return false;
    if (!live) {
        ended(execution, std::nullopt);
        co_return false;
    }
    co_return current_ && current_->execution == execution;
}

// One pass over the current console: confirm it lives, note that it came up or that a clear
// worked, then act if it is stuck or idle. Sending Escape, stopping for a restart and typing a
// clear each finish the tick, so the next step is decided on fresh state.
QCoro::Task<> PhoneConsole::tick() {
    if (!current_)
        co_return;
    const Token life = life_;
    // A copy, because current_ may be replaced or emptied during the awaits; its id is compared
    // again before current_ is changed.
    const Current snapshot = *current_;
    const ExecutionID id = snapshot.execution;
    if (!co_await isStillCurrent(id) || !life.alive())
        co_return;
    const auto state = services_.sessions->consoleState(id);
    if (!state) {
        waitingSince_.reset();
        co_return;
    }
    if (!snapshot.isUp && state->hasBridge()) {
        co_await cameUp(id);
        if (!life.alive())
            co_return;
    }
    // A changed session ID is the proof that a clear worked. If clearedFrom is "A", a state still
    // showing "A" leaves the clear pending, and "B" settles it.
    const auto conversation = state->sessionID();
    if (current_ && current_->execution == id && current_->clearedFrom && conversation &&
        *conversation != *current_->clearedFrom) {
        // The clear took effect: the new conversation carries this build's instructions.
        current_->clearedFrom.reset();
        current_->clearTypedAt.reset();
        current_->clearTries = 0;
        current_->promptBuild = services_.build;
    }
    if (current_ && current_->isUp)
        saveState(id);
    // While an answer is in progress the console is not interrupted by Escape, a restart or a
    // clear, and the attention wait starts over.
    if (interpreter_->isAnswering()) {
        waitingSince_.reset();
        co_return;
    }
    if (state->activity && state->activity->attention) {
        // Seen first at 0 s, the request is left alone at 28 s and gets Escape at 30 s, if ticks
        // fall exactly two seconds apart. The timer is emptied before Escape is sent, so a request
        // that stays open gets a full new wait.
        if (!waitingSince_) {
            waitingSince_ = now();
            co_return;
        }
        if (now() - *waitingSince_ >= attentionWait) {
            waitingSince_.reset();
            co_await onPort(
                [id](PhoneConsoleProcess &p) { return p.press({core::TerminalKey::escape}, id); });
        }
        co_return;
    }
    waitingSince_.reset();
    if (!state->activity || !state->activity->isFinishedTurn())
        co_return;
    // cameUp above may have suspended, so current_ is checked again before it is dereferenced.
    if (!current_ || current_->execution != id)
        co_return;
    const Current cur = *current_;
    const Date time = now();
    // Comes before the clears, since a conversation about to be stopped needs none.
    if (cur.restartWhenIdle) {
        co_await stopConsole(id);
        co_return;
    }
    // The flag is dropped before the await, so this request is acted on once; later tries go
    // through the retry check below.
    if (cur.wantsClear && cur.upAt && time - *cur.upAt >= clearAfterUp) {
        current_->wantsClear = false;
        co_await clear(id);
        co_return;
    }
    // With clearTries at 2 the clear is typed again; at 3 the attempt is dropped.
    if (cur.clearTypedAt && cur.clearedFrom && time - *cur.clearTypedAt >= clearRetryAfter) {
        if (cur.clearTries < clearTriesLimit) {
            co_await clear(id);
            co_return;
        }
        // Given up: the conversation did not change after three tries. The check below still
        // sees the clear this tick began with, so a new one waits for the next tick.
        current_->clearedFrom.reset();
        current_->clearTypedAt.reset();
        current_->clearTries = 0;
    }
    // At 24 commands nothing happens, at 25 the conversation is cleared, unless this tick began
    // with a clear still pending.
    if (interpreter_->commandsSinceClear() >= commandsBeforeClear && !cur.clearedFrom)
        co_await clear(id);
}

} // namespace corvane::ui
