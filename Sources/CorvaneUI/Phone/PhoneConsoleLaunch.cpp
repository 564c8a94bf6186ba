// Launching the console, watching its start-up, and stopping, ending and restarting it.
#include "CorvaneUI/Phone/PhoneConsole.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "model/Log.h"

#include <QPointer>

#include <mutex>

namespace corvane::ui {

using core::StartupMenu;
using core::StartupQuestionPresser;
namespace Replies = core::ConsoleReplies;

namespace {

constexpr std::string_view trustLabel = "Yes, I trust this folder";
// After three tries the trust question is no longer pressed here but shown to the user like other
// start-up questions.
constexpr int trustPressLimit = 3;
constexpr std::chrono::milliseconds trustWait{1500};
constexpr std::chrono::seconds upWithin{60};
constexpr std::chrono::milliseconds quickPoll{500};
constexpr std::chrono::seconds slowPoll{10};
constexpr std::chrono::milliseconds endLook{200};
// With a look each 200 ms, 40 looks give a hang-up about 8 s to take effect, and the 10 after a
// kill about 2 s, besides the time the calls take.
constexpr int looksAfterHangUp = 40;
constexpr int looksAfterKill = 10;
constexpr std::chrono::milliseconds beforeEnter{400};
constexpr std::chrono::seconds ownPressDeadline{5};
constexpr std::chrono::milliseconds ownPressSettle{120};

// The option of the folder-trust question that trusts the folder. Claude Code shows it as
// "Yes, I trust this folder"; earlier versions numbered it ("1. Yes, I trust this folder"), and
// the menu keeps such a number in the label.
std::optional<std::string> trustOption(const StartupMenu &menu) {
    if (menu.kind != StartupMenu::Kind::singleChoice)
        return std::nullopt;
    for (const auto &option : menu.options) {
        std::string_view label = option.label;
        std::size_t digits = 0;
        while (digits < label.size() && label[digits] >= '0' && label[digits] <= '9')
            ++digits;
        if (digits > 0 && label.substr(digits).starts_with(". "))
            label.remove_prefix(digits + 2);
        // The label goes back as the menu holds it, number included, because the presser is given
        // it together with that same menu.
        if (label == trustLabel)
            return option.label;
    }
    return std::nullopt;
}

} // namespace

// Writes of "state.json" go off the main thread, one at a time, each writing the newest state,
// so that a slow write never lands after a later one.
struct PhoneConsole::StateWrites {
    std::mutex lock;
    std::optional<PhoneConsoleState> newest;
};

// Looks for consoles already in tmux first and makes a new one only when there are none. The new
// console becomes current, has its token authorized and is then watched. Does nothing without a
// process port, with the setting off, or while a console is current or being launched. The life
// token is tested after the waits, since the console object may go during them.
QCoro::Task<> PhoneConsole::launch() {
    if (!services_.process || !services_.settings->phoneConsole() || current_ || isLaunching_)
        co_return;
    // These reasons set the status without going through failed, so no restart is scheduled for
    // them.
    if (auto reason = cannotLaunchReason()) {
        setStatus(PhoneConsoleStatus::unavailable(*reason));
        co_return;
    }
    const Token life = life_;
    // Raised before the first wait, so a second launch that begins while this one is suspended
    // returns at once.
    isLaunching_ = true;
    setStatus(PhoneConsoleStatus::starting());

    std::optional<std::vector<core::HostedSurvey::Adoption>> adoptions;
    try {
        adoptions = co_await onPort([](PhoneConsoleProcess &p) { return p.adoptConsoles(); });
    } catch (const std::exception &error) {
        Log::ui().notice("listing the console's tmux failed: {}", Log::priv(error));
    }
    if (!life.alive())
        co_return;
    // No list means that the listing threw, which differs from an empty list. A console may still
    // be running unseen, so this counts as a failed start instead of going on to launch a second
    // one.
    if (!adoptions) {
        isLaunching_ = false;
        if (services_.settings->phoneConsole())
            failed("Corvane's tmux server couldn't be read, so a console that may still run "
                   "there was not started again");
        else
            setStatus(PhoneConsoleStatus::off());
        co_return;
    }
    if (!adoptions->empty()) {
        isLaunching_ = false;
        co_await takeBack(std::move(*adoptions));
        co_return;
    }

    // Asked only now because the call uses up startAnewNext_; a launch that ended above by taking
    // a console back leaves the flag as it was.
    const std::optional<ProviderSessionID> resuming = conversationToResume();
    const ConsoleLaunchOptions options(*services_.helper, services_.socket, name_, resuming, {});
    std::optional<core::ConsoleLauncher::Launch> made;
    std::optional<CorvaneError> refusal;
    std::optional<std::string> otherFailure;
    // The options are captured by value because the job runs off the main thread.
    auto start = [options](PhoneConsoleProcess &p) { return p.launch(options); };
    try {
        made = co_await onPort(start);
    } catch (const CorvaneError &error) {
        refusal = error;
    } catch (const std::exception &error) {
        otherFailure = error.what();
    }
    if (!life.alive())
        co_return;
    if (!made) {
        launchMadeNothing(refusal, otherFailure);
        co_return;
    }

    // The new console becomes current even if the setting was switched off meanwhile, so that
    // stopConsole can mark it as stopping and ended can clear it away.
    const ExecutionID id = becomeCurrent(*made, resuming.has_value());
    if (!services_.settings->phoneConsole()) {
        co_await stopConsole(id);
        co_return;
    }
    co_await authorize(id, made->token);
    if (!life.alive())
        co_return;
    // The console may have ended while its token was being authorized, so it is checked again
    // before a watch begins.
    if (co_await isStillCurrent(id) && life.alive())
        watchStartup(id);
}

// Checked in order, so the first obstacle is the one shown. An empty result also promises that
// services_.helper is set, which launch and becomeCurrent rely on when they dereference it.
std::optional<std::string> PhoneConsole::cannotLaunchReason() const {
    if (socketFailure_)
        return *socketFailure_;
    if (auto notice = services_.sessions->hostingNotice())
        return "Needs Corvane's own tmux, which isn't running: " + *notice;
    if (!services_.helper)
        return "Corvane's helper is missing from the app, so the console can't reach it.";
    return std::nullopt;
}

// A start anew tells the person, once, when there was a conversation it leaves behind.
std::optional<ProviderSessionID> PhoneConsole::conversationToResume() {
    std::optional<ProviderSessionID> resuming;
    if (startAnewNext_) {
        if (savedState_ && savedState_->sessionID)
            setStartedAnew(true);
    } else if (savedState_) {
        resuming = savedState_->sessionID;
    }
    // The flag holds for one launch; the next one resumes whatever conversation is saved by then.
    startAnewNext_ = false;
    return resuming;
}

// A refusal that retrying cannot mend (no agent, an unusable one) makes the console unavailable;
// anything else counts as a failure, which retries.
void PhoneConsole::launchMadeNothing(const std::optional<CorvaneError> &refusal,
                                     const std::optional<std::string> &otherFailure) {
    // Lowered before failed is called, because the restart that failed schedules would otherwise
    // be turned away by launch.
    isLaunching_ = false;
    if (!services_.settings->phoneConsole()) {
        setStatus(PhoneConsoleStatus::off());
        return;
    }
    if (!refusal) {
        failed(otherFailure.value_or("the launch failed"));
        return;
    }
    if (refusal->kind() == CorvaneError::Kind::providerNotInstalled) {
        setStatus(PhoneConsoleStatus::unavailable(
            "Needs Claude Code, which wasn't found on this computer."));
    } else if (const auto *unusable = refusal->as<CorvaneError::ProviderUnusable>()) {
        setStatus(PhoneConsoleStatus::unavailable(Replies::sentence(unusable->reason)));
    } else {
        failed(refusal->underlyingDescription().value_or(refusal->userMessage()));
    }
}

ExecutionID PhoneConsole::becomeCurrent(const core::ConsoleLauncher::Launch &made, bool resumed) {
    const ExecutionID id = made.execution.id();
    Current launched;
    launched.execution = id;
    launched.resumed = resumed;
    // A resumed conversation keeps the build saved with it, and a new one gets the application's.
    // If the state was saved under build "1.0 10" and the application is now "1.1 11", cameUp sees
    // the difference and asks for a clear.
    launched.promptBuild = resumed && savedState_ ? savedState_->build : services_.build;
    launched.helper = services_.helper->string();
    current_ = launched;
    isLaunching_ = false;
    return id;
}

void PhoneConsole::watchStartup(ExecutionID execution) {
    // The token belongs to startupSlot_, which ended cancels, so the watch stops with its console.
    const Token token = startupSlot_.begin();
    startedAt_ = now();
    setStartupScreen(std::nullopt);
    detach(watch(std::move(execution), token), "phone console start-up watch");
}

// Each round checks that the console is still current, then looks for the bridge, and only without
// one reads the screen. The screen leads to one of three things: pressing the trust answer,
// showing a question to the user, or, after a minute without a question, showing the screen
// itself.
QCoro::Task<> PhoneConsole::watch(ExecutionID execution, Token token) {
    std::optional<Date> trustSeen;
    int trustPresses = 0;
    // No time limit: a console not up after a minute shows its screen and is watched on, more
    // slowly, until it comes up or ends.
    while (token.alive()) {
        if (!co_await isStillCurrent(execution) || !token.alive())
            co_return;
        const auto state = services_.sessions->consoleState(execution);
        if (state && state->hasBridge()) {
            co_await cameUp(execution);
            co_return;
        }
        const auto elapsed = now() - startedAt_;
        // The count catches an answer that both began and finished while the screen was being
        // read. The flag alone would be down again by then, and the outdated screen would bring
        // the answered question back.
        const int answers = ownAnswers_;
        if (!isPressingOwnAnswer_) {
            const auto screen = co_await onPort(
                [execution](PhoneConsoleProcess &p) { return p.screen(execution); });
            if (!token.alive())
                co_return;
            // A screen read while an answer from this computer was being pressed is dropped.
            if (screen && ownAnswers_ == answers && !isPressingOwnAnswer_) {
                const auto menu = core::StartupQuestionScreen::read(*screen);
                const auto trusting = menu ? trustOption(*menu) : std::nullopt;
                if (trusting && trustPresses < trustPressLimit) {
                    if (!trustSeen)
                        trustSeen = now();
                    // The question must have been known for 1.5 s before it is answered, which at
                    // one look per 500 ms is about the fourth look.
                    if (now() - *trustSeen >= trustWait) {
                        const auto outcome =
                            co_await pressAnswer(execution, OwnAnswer::choose(*trusting), *menu);
                        if (!token.alive())
                            co_return;
                        // A successful press starts the 1.5 s afresh for a question that is still
                        // there. Any other outcome keeps the old time, so the next look may try
                        // again at once; both count towards the limit.
                        if (outcome.kind == StartupQuestionPresser::Outcome::Kind::pressed)
                            trustSeen.reset();
                        ++trustPresses;
                    }
                } else if (menu) {
                    // The same question seen again is not set again.
                    if (!ownQuestion_ || !ownQuestion_->isSameQuestion(*menu))
                        setOwnQuestion(*menu);
                    setStartupScreen(std::nullopt);
                } else {
                    setOwnQuestion(std::nullopt);
                    // Reached only when the screen holds no question, so a start that waits for an
                    // answer is not reported as not up, however long it takes.
                    if (elapsed >= upWithin) {
                        setStartupScreen(*screen);
                        setStatus(PhoneConsoleStatus::notUp());
                    }
                }
            }
        }
        if (elapsed < upWithin)
            co_await pause(quickPoll, token);
        else
            co_await pause(slowPoll, token);
    }
}

QCoro::Task<> PhoneConsole::cameUp(ExecutionID execution) {
    // A console that is already up is left alone, so upAt keeps the time of the first call.
    if (!current_ || current_->execution != execution || current_->isUp)
        co_return;
    current_->isUp = true;
    current_->upAt = now();
    setOwnQuestion(std::nullopt);
    setStartupScreen(std::nullopt);
    setStatus(PhoneConsoleStatus::running(name_));
    // This only marks the clear as wanted and types nothing. With no known build there is nothing
    // to compare, and the conversation stays.
    if (services_.build && current_->promptBuild != services_.build)
        current_->wantsClear = true;
    saveState(execution);
    co_return;
}

QCoro::Task<StartupQuestionPresser::Outcome>
PhoneConsole::pressAnswer(ExecutionID execution, OwnAnswer answer, StartupMenu menu) {
    // The job holds its own shared pointers, so the process and the clock outlive the console
    // object while keys are still being pressed on the pool.
    std::shared_ptr<PhoneConsoleProcess> process = services_.process;
    std::shared_ptr<Clock> clock = services_.pressClock;
    auto job = [process, clock, execution, answer, menu] {
        StartupQuestionPresser presser([process, execution] { return process->screen(execution); },
                                       [process, execution](core::TerminalKey key) {
                                           return process->press({key}, execution);
                                       },
                                       clock, ownPressDeadline, ownPressSettle);
        switch (answer.kind) {
        case OwnAnswer::Kind::choose:
            // Needs at least one label: answerOwnQuestion turns away an empty choice, and watch
            // builds its answer from a single label.
            return presser.choose(*answer.labels.begin(), menu);
        case OwnAnswer::Kind::tick:
            return presser.tick(answer.labels, menu);
        case OwnAnswer::Kind::rejectAll:
            break;
        }
        return presser.rejectAll(menu);
    };
    try {
        co_return co_await offMain(*services_.background, job);
    } catch (const std::exception &error) {
        // An exception becomes an outcome, so pressOwnAnswer still reaches the line that lowers
        // its flag.
        co_return StartupQuestionPresser::Outcome::gaveUp(error.what());
    }
}

void PhoneConsole::answerOwnQuestion(OwnAnswer answer) {
    if (!current_ || !ownQuestion_)
        return;
    if (answer.kind == OwnAnswer::Kind::choose && answer.labels.empty())
        return;
    const ExecutionID execution = current_->execution;
    // Copied before the question is cleared, since the presser needs the menu that the user
    // answered.
    const StartupMenu menu = *ownQuestion_;
    setOwnQuestion(std::nullopt);
    // Raised before the work is detached. While it is up, watch reads no screen and so cannot
    // press keys or show a question in the middle of the answer.
    isPressingOwnAnswer_ = true;
    ++ownAnswers_;
    detach(pressOwnAnswer(execution, std::move(answer), menu), "answering the console's question");
}

QCoro::Task<> PhoneConsole::pressOwnAnswer(ExecutionID execution, OwnAnswer answer,
                                           StartupMenu menu) {
    const Token life = life_;
    // The outcome is not used. If the question is still on the screen, watch finds it on a later
    // look.
    co_await pressAnswer(std::move(execution), std::move(answer), std::move(menu));
    if (life.alive())
        isPressingOwnAnswer_ = false;
}

// Saves only for the current console and only once its conversation is known. A state equal to the
// last one saved is not written again.
void PhoneConsole::saveState(ExecutionID execution) {
    if (!current_ || current_->execution != execution)
        return;
    const auto live = services_.sessions->consoleState(execution);
    if (!live)
        return;
    const auto conversation = live->sessionID();
    if (!conversation)
        return;
    PhoneConsoleState state{conversation, current_->promptBuild, current_->helper};
    if (savedState_ == state)
        return;
    savedState_ = state;
    if (!stateWrites_)
        stateWrites_ = std::make_shared<StateWrites>();
    const std::shared_ptr<StateWrites> writes = stateWrites_;
    {
        const std::lock_guard guard(writes->lock);
        writes->newest = state;
    }
    auto write = [writes, folder = services_.folder] {
        const std::lock_guard guard(writes->lock);
        // Taking the state out leaves nothing for a later job. If two saves are queued before the
        // first job runs, that job writes the second state and the other job finds none. The lock
        // is held through the write, which keeps the writes apart.
        if (auto newest = std::exchange(writes->newest, std::nullopt))
            newest->write(folder);
    };
    detach(offMain(*services_.background, write), "saving the console's state");
}

// The flag is raised before the stop so that ended, whenever it comes, takes the end as asked for
// and not as a failure. If the console still lives after the stop, it stays current and the flag
// stays up.
QCoro::Task<> PhoneConsole::stopConsole(ExecutionID execution) {
    const Token life = life_;
    if (current_ && current_->execution == execution)
        isStopping_ = true;
    co_await onPort([execution](PhoneConsoleProcess &p) { p.stop(execution); });
    if (!life.alive() || !current_ || current_->execution != execution)
        co_return;
    const bool live =
        co_await onPort([execution](PhoneConsoleProcess &p) { return p.isLive(execution); });
    if (!life.alive())
        co_return;
    // ended may already have run during the waits, so the current console is compared once more.
    if (!live && current_ && current_->execution == execution)
        ended(execution, std::nullopt);
}

// Takes the consoles one after another: hang up, wait, and kill only if that was not enough. An
// empty list gives true at once. False means that one still lives or that the console object went
// away meanwhile.
QCoro::Task<bool> PhoneConsole::stopAll(std::vector<ExecutionID> executions) {
    const Token life = life_;
    std::vector<ExecutionID> left;
    for (const auto &execution : executions) {
        co_await onPort([execution](PhoneConsoleProcess &p) { p.stop(execution); });
        if (!life.alive())
            co_return false;
        const bool hungUp = co_await waitForEnd(execution, looksAfterHangUp);
        if (!life.alive())
            co_return false;
        if (hungUp)
            continue;
        co_await onPort([execution](PhoneConsoleProcess &p) { p.kill(execution); });
        if (!life.alive())
            co_return false;
        if (!co_await waitForEnd(execution, looksAfterKill))
            left.push_back(execution);
        if (!life.alive())
            co_return false;
    }
    // Replaces the old list, so the next tryAgain deals only with those that would not stop.
    leftRunning_ = left;
    if (!left.empty())
        setStatus(PhoneConsoleStatus::gaveUp("The console a previous launch left would not stop, "
                                             "so another was not started beside it."));
    co_return left.empty();
}

QCoro::Task<bool> PhoneConsole::waitForEnd(ExecutionID execution, int looks) {
    const Token life = life_;
    auto isLive = [execution](PhoneConsoleProcess &p) { return p.isLive(execution); };
    for (int look = 0; look < looks; ++look) {
        if (!co_await onPort(isLive))
            co_return true;
        if (!life.alive())
            co_return false;
        co_await pause(endLook, life);
        if (!life.alive())
            co_return false;
    }
    // One last look follows the final pause, so 40 looks make 41 checks with 40 pauses between
    // them.
    const bool live = co_await onPort(isLive);
    co_return !live;
}

// Clears the current console and decides what follows. With the setting off the status becomes
// off, after a requested stop a new console is launched at once, and an end by itself counts as a
// failed start. An execution that is not the current one is only discarded.
void PhoneConsole::ended(ExecutionID execution, std::optional<ExitStatus> exit) {
    const bool isCurrent = current_ && current_->execution == execution;
    // A console that ended by itself is discarded once its last screen has been read.
    const bool endedByItself = isCurrent && !isStopping_ && services_.settings->phoneConsole();
    if (!endedByItself)
        detach(onPort([execution](PhoneConsoleProcess &p) { p.discard(execution); }),
               "discarding a console execution");
    if (!isCurrent)
        return;
    // The copy is needed below to tell how the console started, after current_ has been emptied.
    // It must be emptied before the relaunch, because launch does nothing while a console is
    // current.
    const Current was = *current_;
    current_.reset();
    startupSlot_.cancel();
    setOwnQuestion(std::nullopt);
    setStartupScreen(std::nullopt);
    waitingSince_.reset();
    if (services_.listener)
        detach(revoke(), "revoking the console's token");
    if (!services_.settings->phoneConsole()) {
        isStopping_ = false;
        setStatus(PhoneConsoleStatus::off());
        return;
    }
    if (isStopping_) {
        isStopping_ = false;
        detach(launch(), "relaunching the phone console");
        return;
    }
    // A resumed conversation that never came up may be what keeps it from starting.
    if (was.resumed && !was.isUp)
        startAnewNext_ = true;
    detach(failedSaying(execution, exit), "reading why the phone console ended");
}

QCoro::Task<> PhoneConsole::failedSaying(ExecutionID execution, std::optional<ExitStatus> exit) {
    const Token life = life_;
    const auto screen =
        co_await onPort([execution](PhoneConsoleProcess &p) { return p.screen(execution); });
    co_await onPort([execution](PhoneConsoleProcess &p) { p.discard(execution); });
    if (!life.alive())
        co_return;
    failed(describeConsoleEnd(exit, screen ? consoleLastWords(*screen) : std::nullopt));
}

// The retries decide both the status and the delay. Without a delay no restart is scheduled, and
// the status given stays.
void PhoneConsole::failed(std::string reason) {
    if (!services_.settings->phoneConsole()) {
        setStatus(PhoneConsoleStatus::off());
        return;
    }
    const auto decision = retries_.failed(reason, now());
    setStatus(decision.status);
    if (!decision.restartAfter)
        return;
    // The wait runs on the restart slot's token, which tryAgain cancels so that a pending restart
    // does not launch beside its own.
    detach(restartAfter(*decision.restartAfter, restartSlot_.begin()), "restarting the console");
}

QCoro::Task<> PhoneConsole::restartAfter(std::chrono::seconds delay, Token token) {
    co_await pause(delay, token);
    if (token.alive())
        co_await launch();
}

void PhoneConsole::tryAgain() {
    if (!services_.settings->phoneConsole() || current_ || isLaunching_)
        return;
    // Forgets the earlier failures, so a retry by the user gets the full row of delays again.
    retries_.reset();
    restartSlot_.cancel();
    // The lambda captures nothing and takes what it needs as parameters, which a coroutine copies
    // into its frame. Captures would be lost with the closure while the coroutine is still
    // suspended.
    auto again = [](PhoneConsole *console, std::vector<ExecutionID> left,
                    Token life) -> QCoro::Task<> {
        const bool allEnded = co_await console->stopAll(std::move(left));
        if (life.alive() && allEnded)
            co_await console->launch();
    };
    detach(again(this, leftRunning_, life_), "trying the phone console again");
}

QCoro::Task<> PhoneConsole::clear(ExecutionID execution) {
    const Token life = life_;
    interpreter_->clearedConversation();
    if (current_ && current_->execution == execution) {
        // Set on the first try only, so a repeated clear still knows the conversation it set out
        // to leave.
        if (!current_->clearedFrom)
            if (auto state = services_.sessions->consoleState(execution))
                current_->clearedFrom = state->sessionID();
        // Recorded before the typing, so a try counts even when the text could not be typed.
        current_->clearTypedAt = now();
        ++current_->clearTries;
    }
    const bool typed = co_await onPort(
        [execution](PhoneConsoleProcess &p) { return p.typeLiterally("/clear", execution); });
    // Without the typed command no Enter follows, as it would submit whatever else stands at the
    // prompt.
    if (!life.alive() || !typed)
        co_return;
    co_await pause(beforeEnter, life);
    if (!life.alive())
        co_return;
    co_await onPort([execution](PhoneConsoleProcess &p) {
        return p.press({core::TerminalKey::enter}, execution);
    });
}

void PhoneConsole::dismissStartedAnew() {
    if (!startedAnew_)
        return;
    setStartedAnew(false);
}

void PhoneConsole::setOwnQuestion(std::optional<StartupMenu> menu) {
    assign(ownQuestion_, std::move(menu), &PhoneConsole::ownQuestionChanged);
}

void PhoneConsole::setStartupScreen(std::optional<std::string> screen) {
    assign(startupScreen_, std::move(screen), &PhoneConsole::startupScreenChanged);
}

void PhoneConsole::setStartedAnew(bool value) {
    // The stored value is the one the constructor reads back, so the notice survives a restart of
    // the application until it is dismissed. Without a defaults store it lasts for this run only.
    if (assign(startedAnew_, value, &PhoneConsole::startedAnewChanged) && services_.defaults)
        services_.defaults->setBoolean(startedAnewKey, value);
}

} // namespace corvane::ui
