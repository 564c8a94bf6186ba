/*
 * Runs SessionShells against fake processes and terminals that record the calls made to them.
 * Opening a shell launches it on a background pool and files the result on the main thread, so a
 * test sees the starting state right after open and the final state only after settle. Tests
 * report endings and moves to the model themselves, before, during or after a launch, and then
 * check which shells a session lists, which one is in front, whether its pane shows and what the
 * fakes were told.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/SessionShells.h"

#include <QMetaObject>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace corvane::ui {
namespace {

// Without an exit status the execution counts as one that has not ended, and the default date is
// the clock's epoch, which suits tests where launch order does not matter.
Execution shellExecution(ExecutionID id, ExecutionHost host, Date launchedAt = Date{},
                         std::optional<ExitStatus> exit = std::nullopt) {
    return Execution(id, ProviderID::claudeCode, "/work/folder", launchedAt,
                     ExecutionOrigin::corvane, std::nullopt, exit, std::move(host),
                     ExecutionRole::shell, std::nullopt, std::nullopt, false);
}

// Launches run on the pool while the test reads from the main thread, so the call list and the
// running shells are reached under the lock.
class FakeProcesses : public ShellProcesses {
public:
    Execution launchShell(const std::filesystem::path &, const SessionKey &, ProviderID,
                          const ExecutionID &execution) override {
        // The hook and the host are copied under the lock and used outside it. A hook may block
        // until the test lets it go, and the test reads this fake meanwhile, which would deadlock
        // if the lock were held.
        std::function<void(const ExecutionID &)> hook;
        ExecutionHost on = host;
        {
            std::lock_guard guard(lock);
            // Noted before the failure is thrown, so a failed launch is recorded too but adds
            // nothing to the running shells.
            calls.push_back("launch");
            if (failure)
                throw *failure;
            hook = duringLaunch;
            on = host;
        }
        const Execution started = shellExecution(execution, on);
        {
            std::lock_guard guard(lock);
            // Added before the hook runs, so during the hook the shell is already live here while
            // the model has not heard of it.
            running.push_back(started);
        }
        if (hook)
            hook(execution);
        return started;
    }
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &) override { return nullptr; }
    void discard(const ExecutionID &execution) override {
        record("discard " + execution.description());
    }
    void moveShell(const ExecutionID &shell, const SessionKey &to) override {
        record("move " + shell.description() + " " + to.rawValue());
    }
    void stop(const ExecutionID &execution, core::StopMode) override {
        // record takes the same lock and releases it before the guard below. The mutex is not
        // recursive, so the guard must not come first.
        record("stop " + execution.description());
        std::lock_guard guard(lock);
        std::erase_if(running, [&](const Execution &shell) { return shell.id() == execution; });
    }
    std::vector<Execution> liveShells() const override {
        std::lock_guard guard(lock);
        return running;
    }
    // The programs differ between a named machine and the local computer, and so do the foreground
    // programs below, so a result shows which function was asked.
    std::optional<std::filesystem::path> shellProgram(const MachineID &) override {
        return std::filesystem::path("/bin/sh");
    }
    std::filesystem::path localShellProgram() const override { return "/usr/bin/zsh"; }
    std::optional<std::filesystem::path> workingDirectory(const Execution &) override {
        return std::nullopt;
    }
    std::optional<std::string> foregroundProgram(const Execution &) override { return "vim"; }
    std::optional<std::string> remoteForegroundProgram(const Execution &) override { return "top"; }

    void record(const std::string &call) {
        std::lock_guard guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> recorded() {
        std::lock_guard guard(lock);
        return calls;
    }

    mutable std::mutex lock;
    std::vector<std::string> calls;
    // Launched and not stopped, in launch order.
    std::vector<Execution> running;
    // Read at each launch, so a test sets it before opening the shell that should run there.
    ExecutionHost host = ExecutionHost::tmux("corvane", "shells");
    // While this is set, launches throw it, and shells started earlier stay.
    std::optional<CorvaneError> failure;
    std::function<void(const ExecutionID &)> duringLaunch;
};

// Makes no views. It keeps the discarded shells and the ids of applied themes in call order.
class FakeTerminals : public ShellTerminals {
public:
    QObject *view(const ExecutionID &, std::shared_ptr<core::ExecutionIO>,
                  const TerminalTheme &) override {
        return nullptr;
    }
    QObject *existingView(const ExecutionID &) const override { return nullptr; }
    void discard(const ExecutionID &shell) override { discarded.push_back(shell); }
    void apply(const TerminalTheme &theme, const ExecutionID &) override {
        applied.push_back(theme.id.rawValue());
    }
    TerminalTheme defaultTheme() const override { return TerminalTheme::corvaneDark(); }

    std::vector<ExecutionID> discarded;
    std::vector<std::string> applied;
};

// The outer optional stays empty until the task has finished, and the inner one is the task's
// result, empty when no shell came of it. The parameters are taken by value so that the coroutine
// owns them across its suspension.
QCoro::Task<> capture(QCoro::Task<std::optional<ExecutionID>> task,
                      std::shared_ptr<std::optional<std::optional<ExecutionID>>> out) {
    *out = co_await std::move(task);
}

// The background, processes and terminals are declared before the model that is given them, so
// they are built first and destroyed after it. The callbacks capture this, so the struct must not
// be copied or moved.
struct Shells {
    Background background{1};
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeTerminals> terminals = std::make_shared<FakeTerminals>();
    SessionShells model{processes, terminals, background};
    std::vector<SessionKey> emptied;
    std::vector<UsageWeek::Event> usage;
    const SessionKey session =
        *SessionKey::fromRawValue("claude:11111111-1111-1111-1111-111111111111");
    const SessionKey other =
        *SessionKey::fromRawValue("claude:22222222-2222-2222-2222-222222222222");

    Shells() {
        model.onEmptied = [this](const SessionKey &key) { emptied.push_back(key); };
        model.countUsage = [this](const UsageWeek::Event &event) { usage.push_back(event); };
    }
    // A discard an ending sent to the pool still has to hand its end back.
    ~Shells() { settle(); }
    void settle() {
        // One round carries a task to the pool and back: the pool finishes its jobs, then the
        // event loop runs what they handed over, which may queue new jobs. Six rounds are enough
        // for the chains used here, and a longer one would need more.
        for (int round = 0; round < 6; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    // Returns while the launch is still to finish, so the result may be read only after settle.
    std::shared_ptr<std::optional<std::optional<ExecutionID>>> open(const SessionKey &key) {
        auto out = std::make_shared<std::optional<std::optional<ExecutionID>>>();
        detach(capture(model.open(key, ProviderID::claudeCode, "/work/folder"), out), "open");
        return out;
    }
    // The first value throws if the task has not finished, the second if it ended without a shell.
    ExecutionID openNow(const SessionKey &key) {
        auto out = open(key);
        settle();
        return out->value().value();
    }
    // The shell must still be listed, so this has to be called before its ending is reported.
    Execution executionOf(const ExecutionID &id) { return model.shell(id)->execution; }
};

TEST(SessionShells, OpeningShowsThePaneAtOnceAndFilesTheShellWhenItStarts) {
    Shells s;
    const ExecutionID first = s.openNow(s.session);
    s.model.setHidden(true, s.session);
    EXPECT_FALSE(s.model.isShowing(s.session));
    // Opening undoes the earlier hiding at once, without waiting for the launch. The new shell
    // then lies behind the first in the list but is the one in front.
    auto second = s.open(s.session);
    EXPECT_TRUE(s.model.isShowing(s.session)) << "before the shell has started";
    EXPECT_TRUE(s.model.holds(s.other) == false);
    s.settle();
    ASSERT_TRUE(second->has_value() && second->value().has_value());
    const auto shells = s.model.shells(s.session);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells[0].id(), first);
    EXPECT_EQ(s.model.frontShell(s.session)->id(), *second->value());
    EXPECT_EQ(s.usage.size(), 2u);
}

// Between open and settle the session holds a launch but lists no shell. Hiding is ignored in that
// state, so the pane stays.
TEST(SessionShells, AStartingShellCannotBeHidden) {
    Shells s;
    s.open(s.session);
    EXPECT_FALSE(s.model.hasShells(s.session));
    EXPECT_TRUE(s.model.holds(s.session));
    s.model.setHidden(true, s.session);
    EXPECT_TRUE(s.model.isShowing(s.session));
    s.settle();
}

TEST(SessionShells, AShellThatEndsBeforeItIsRecordedIsNeverListed) {
    Shells s;
    // The hook runs on the pool before launchShell returns, so the end event is queued ahead of
    // the launch's result. The model has to remember an ending for a shell it does not know yet,
    // or it would list a dead one.
    s.processes->duringLaunch = [&](const ExecutionID &id) {
        // The end event is posted to the main thread while the launch still runs.
        QMetaObject::invokeMethod(
            &s.model, [&s, id] { s.model.ended(shellExecution(id, s.processes->host)); },
            Qt::QueuedConnection);
    };
    auto out = s.open(s.session);
    s.settle();
    ASSERT_TRUE(out->has_value());
    // The task did finish, but without a shell. That counts as a failed launch, so the session is
    // reported as emptied and the process side is told to discard.
    EXPECT_FALSE(out->value().has_value());
    EXPECT_FALSE(s.model.hasShells(s.session));
    ASSERT_TRUE(s.model.launchFailure());
    EXPECT_EQ(s.model.launchFailure()->underlyingDescription(),
              "The shell ended as soon as it started.");
    EXPECT_EQ(s.emptied, std::vector<SessionKey>{s.session});
    const auto calls = s.processes->recorded();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string &c) { return c.rfind("discard", 0) == 0; }));
}

TEST(SessionShells, AFailedLaunchEmptiesOnlyASessionWithoutShells) {
    Shells s;
    s.openNow(s.session);
    // Set after the first shell has started, so only the next two launches fail. The first session
    // still has its shell and is not reported, while the other has nothing left.
    s.processes->failure = CorvaneError::shellNotStarted("no such folder");
    s.open(s.session);
    s.open(s.other);
    s.settle();
    EXPECT_EQ(s.emptied, std::vector<SessionKey>{s.other});
    EXPECT_EQ(s.model.launchFailure(), CorvaneError::shellNotStarted("no such folder"));
}

TEST(SessionShells, TheMostRecentlyFrontedShellTakesOverWhenTheFrontEnds) {
    Shells s;
    const ExecutionID a = s.openNow(s.session);
    const ExecutionID b = s.openNow(s.session);
    const ExecutionID c = s.openNow(s.session);
    // After these two the order of use is c, a, b. When c ends, a takes over although b was opened
    // later and stands next to c.
    s.model.select(a);
    s.model.select(c);
    s.model.ended(s.executionOf(c));
    EXPECT_EQ(s.model.frontShell(s.session)->id(), a);
    s.model.ended(s.executionOf(b));
    EXPECT_EQ(s.model.frontShell(s.session)->id(), a) << "a shell behind ended: the front stays";
    // One discarded view for each shell that ended, whether it was in front or not.
    EXPECT_EQ(s.terminals->discarded.size(), 2u);
}

TEST(SessionShells, TheLastShellOfAHiddenSessionEndingEmptiesItOnce) {
    Shells s;
    const ExecutionID only = s.openNow(s.session);
    s.model.setHidden(true, s.session);
    // The exit status 1 makes no difference to the clean-up. The hidden state goes with the last
    // shell, so a shell opened later would not start in a hidden pane.
    s.model.ended(shellExecution(only, s.processes->host, Date{}, ExitStatus::exited(1)));
    EXPECT_FALSE(s.model.isHidden(s.session));
    EXPECT_FALSE(s.model.frontShell(s.session));
    EXPECT_EQ(s.emptied, std::vector<SessionKey>{s.session});
    s.settle();
}

TEST(SessionShells, MovingFollowsTheSessionWithPaneStateFrontAndRefiling) {
    struct Case {
        bool fromHidden;
        bool toHasShells;
        bool toHidden;
        bool hiddenAfter;
    };
    // A target without shells takes over the hidden state that moves in, as in the first case. A
    // target with shells ends up showing if either side was showing: the second case moves a
    // visible pane onto a hidden one, the third a hidden pane onto a visible one.
    for (const Case c : {Case{true, false, false, true}, Case{false, true, true, false},
                         Case{true, true, false, false}}) {
        Shells s;
        const ExecutionID moved = s.openNow(s.session);
        std::optional<ExecutionID> theirs;
        if (c.toHasShells)
            theirs = s.openNow(s.other);
        s.model.setHidden(c.fromHidden, s.session);
        s.model.setHidden(c.toHidden, s.other);
        s.model.move(s.session, s.other);
        s.settle();
        EXPECT_EQ(s.model.isHidden(s.other), c.hiddenAfter);
        EXPECT_FALSE(s.model.hasShells(s.session));
        // Moved shells go behind those the target already has and do not take the front from them.
        // Only a target without shells gets the moved one in front.
        EXPECT_EQ(s.model.shells(s.other).back().id(), moved);
        EXPECT_EQ(s.model.frontShell(s.other)->id(), theirs.value_or(moved));
        const auto calls = s.processes->recorded();
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            "move " + moved.description() + " " + s.other.rawValue()),
                  calls.end());
    }
}

TEST(SessionShells, ALaunchWhoseSessionMovedFilesUnderTheNewKey) {
    Shells s;
    auto out = s.open(s.session);
    // The launch is not filed yet, so there is no listed shell to move. The model has to carry the
    // new key over to the pending launch, and tell the process side once the shell exists, because
    // the launch was asked for under the old key.
    s.model.move(s.session, s.other);
    s.settle();
    const ExecutionID id = out->value().value();
    EXPECT_EQ(s.model.owner(id), s.other);
    const auto calls = s.processes->recorded();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "move " + id.description() + " " + s.other.rawValue()),
              calls.end());
}

TEST(SessionShells, AdoptsInLaunchOrderAndHangsUpShellsWithoutASession) {
    Shells s;
    const ExecutionID late, early, lone;
    const Date now = std::chrono::system_clock::now();
    // Given out of order on purpose: early is listed first because it was launched an hour before,
    // and late is in front as the newest.
    std::vector<core::HostedSurvey::Adoption> adoptions{
        {shellExecution(late, s.processes->host, now), s.session},
        {shellExecution(lone, s.processes->host, now), std::nullopt},
        {shellExecution(early, s.processes->host, now - std::chrono::hours(1)), s.session},
    };
    detach(s.model.adopt(adoptions), "adopt");
    s.settle();
    const auto shells = s.model.shells(s.session);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells[0].id(), early);
    EXPECT_EQ(s.model.frontShell(s.session)->id(), late);
    EXPECT_FALSE(s.model.owner(lone));
    // A shell without a session is never listed, yet its ending must still lead to a discard, or
    // the process side would keep it.
    s.model.ended(shellExecution(lone, s.processes->host));
    s.settle();
    const auto calls = s.processes->recorded();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stop " + lone.description()), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "discard " + lone.description()), calls.end());
    EXPECT_TRUE(s.usage.empty()) << "adoption counts no use";
}

TEST(SessionShells, NamesShellsByTheirComputersLoginShell) {
    Shells s;
    const SessionKey remote =
        *SessionKey::fromRawValue("claude:33333333-3333-3333-3333-333333333333@3fa91c07be52");
    // The local name is the last part of the shell's path. A remote computer's shell is not known
    // before one was opened there, so the general name is used until then.
    EXPECT_EQ(s.model.shellName(s.session), "zsh");
    EXPECT_EQ(s.model.shellName(remote), "Terminal");
    // The machine id equals the part of the key after the at sign, so the shell runs on the
    // computer that the session belongs to.
    s.processes->host =
        ExecutionHost::remoteTmux(*MachineID::fromRawValue("3fa91c07be52"), "corvane", "shells");
    s.openNow(remote);
    EXPECT_EQ(s.model.shellName(remote), "sh");
    EXPECT_EQ(s.usage.size(), 2u) << "shells and remote";
}

TEST(SessionShells, OnlyShellsHeldByTheApplicationEndWithIt) {
    Shells s;
    s.openNow(s.session);
    // A shell in tmux lives on when the application ends, so its program is not listed. The
    // in-process one opened next is, under the name of its foreground program.
    EXPECT_TRUE(s.model.busyProgramsEndingWithTheApp().empty());
    s.processes->host = ExecutionHost::inProcess();
    s.openNow(s.other);
    EXPECT_EQ(s.model.busyProgramsEndingWithTheApp(), std::vector<std::string>{"vim"});
    EXPECT_EQ(s.model.liveCount(), 2u);
    s.model.applyThemes();
    EXPECT_EQ(s.terminals->applied.size(), 2u);

    // A shell the process manager started and the model has not recorded yet ends with the
    // application all the same.
    Shells starting;
    starting.processes->host = ExecutionHost::inProcess();
    // The first promise tells the test that the launch has reached the hook, and the second holds
    // the pool thread there until the checks are done.
    std::promise<void> launched;
    std::promise<void> letGo;
    auto released = letGo.get_future().share();
    starting.processes->duringLaunch = [&](const ExecutionID &) {
        launched.set_value();
        released.wait();
    };
    starting.open(starting.session);
    // This blocks the main thread, which works because the launch starts on the pool without a
    // turn of the event loop. From here on the shell is running for the process side and unknown
    // to the model.
    launched.get_future().wait();
    EXPECT_EQ(starting.model.liveCount(), 0u);
    EXPECT_EQ(starting.model.busyProgramsEndingWithTheApp(), std::vector<std::string>{"vim"});
    // Has to come before settle, which waits for the pool and would otherwise hang on the blocked
    // hook.
    letGo.set_value();
    starting.settle();
    EXPECT_EQ(starting.model.liveCount(), 1u);
    // Shells get the shell shade of the default theme, not the theme itself.
    EXPECT_EQ(s.terminals->applied[0], TerminalTheme::corvaneDark().shellShade().id.rawValue());
}

} // namespace
} // namespace corvane::ui
