/*
 * Runs a phone console's own process through its life: launch or take-back, coming up, idle
 * upkeep, failure, restart and switching off. A fake process records launches, stops and key
 * presses, while `sessions.consoles` holds what the runner reports about the console. A test
 * changes one of these and then advances time or calls `tick`, since the console notices most
 * changes at its next look. The fake process is also used from pool threads, so the fixture's
 * helpers read and change its records under `process.lock`.
 */
#include "Phone/PhoneConsoleFixture.h"

#include "model/ConsoleEnvelope.h"

#include <QThread>

#include <gmock/gmock.h>

#include <fstream>
#include <future>

namespace corvane::ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using Adoption = core::HostedSurvey::Adoption;
using StatusKind = PhoneConsoleStatus::Kind;

// Gives a task without a result the value `true`, so that `run`, used here with a result, can wait
// for it. The task is taken by value and so lives in this coroutine's frame until it has finished.
QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

// The question about the console's own folder, which the startup watch answers itself. The cursor
// is already on the first option, so Enter alone accepts it.
std::string folderTrustScreen() {
    return "Welcome\n" + screenRule() +
           "\n Do you trust the files in this folder?\n\n /home/ann/console\n\n"
           " \u276F 1. Yes, I trust this folder\n   2. No, exit\n\n"
           " Enter to confirm \u00B7 Esc to cancel\n";
}

// Sets the three things the runner can report of a console: a bridge, the conversation being
// written, and the activity. What is not passed stays empty, as for a console that is still
// starting.
ConsoleLiveState liveState(bool bridge, std::optional<std::string> conversation,
                           std::optional<ReportedActivity> activity = std::nullopt) {
    ConsoleLiveState state;
    if (bridge)
        state.bridges = {"bridge"};
    if (conversation)
        state.writing = {core::LiveConversation{ProviderInstance::local(ProviderID::claudeCode),
                                                ProviderSessionID(*conversation), std::nullopt}};
    state.activity = std::move(activity);
    return state;
}

ReportedActivity idle() {
    return ReportedActivity(SessionState::waitingForInput(), std::nullopt);
}

ReportedActivity asking() {
    return ReportedActivity(SessionState::waitingForPermission(),
                            AttentionReason::permissionRequested());
}

// A console over the fake process with the setting on; `go` runs a task to its end.
struct LifecycleFixture : PhoneConsoleFixture {
    // The folder is made here because several tests write a saved state into it before the console
    // is started.
    LifecycleFixture() {
        settings.setPhoneConsole(true);
        std::filesystem::create_directories(root / "console");
    }

    void go(QCoro::Task<> task) { run(finished(std::move(task))); }
    // Settles several times, because work that finishes in one round can queue more work for the
    // next.
    void flush() {
        for (int round = 0; round < 5; ++round)
            settle();
    }
    // Detached, since a start may have to wait for the clock, for example while an old console is
    // being stopped. After this call such a start is still under way, and the test has to advance
    // time.
    void startWith(std::vector<Adoption> adoptions = {}) {
        detach(console->start(std::move(adoptions)), "start");
        flush();
    }
    // The last launched execution, with the state the runner sees of it.
    ExecutionID launched() {
        // Needs at least one launch before it: `back()` of an empty vector is undefined.
        std::lock_guard guard(process.lock);
        return process.launched.back();
    }
    std::vector<core::TerminalKey> pressedKeys() {
        std::lock_guard guard(process.lock);
        return process.pressed;
    }
    std::size_t launchCount() {
        std::lock_guard guard(process.lock);
        return process.launches.size();
    }
    // Plays a console that ends without being asked to. It is taken out of the live ones first, so
    // that it is already gone when the console hears of it.
    void endItself(const ExecutionID &id, std::optional<ExitStatus> exit) {
        {
            // The inner scope frees the lock before `ended`, whose handling goes back to the fake
            // process, for instance to discard the execution.
            std::lock_guard guard(process.lock);
            process.live.erase(id);
        }
        console->ended(id, exit);
        flush();
    }
    // Changes just what the runner would report; the console learns of it at its next look, so
    // time has to be advanced afterwards.
    void upWith(const ExecutionID &id, const std::string &conversation) {
        sessions.consoles.insert_or_assign(id, liveState(true, conversation, idle()));
    }
    // Makes a console as an earlier run would have left it: alive, and by default with a token.
    // Without the token it cannot be taken back and is replaced.
    Adoption found(Date launchedAt, bool withToken = true) {
        Execution execution = FakeConsoleProcess::consoleExecution(launchedAt);
        std::lock_guard guard(process.lock);
        process.live.insert(execution.id());
        if (withToken)
            process.tokens.insert_or_assign(execution.id(), std::string(64, 'a'));
        return Adoption{execution, std::nullopt};
    }
};

// Follows a saved conversation through a start: it is handed to the launch, the console comes up
// on a new one, and the new one takes its place in the saved state.
TEST(PhoneLifecycle, AFirstStartLaunchesResumingTheSavedConversationAndComesUp) {
    LifecycleFixture f;
    PhoneConsoleState{ProviderSessionID("conv-0"), std::string("1.0 7"),
                      (f.root / "corvane-hook").string()}
        .write(f.root / "console");
    f.startWith();
    ASSERT_EQ(f.launchCount(), 1u);
    {
        std::lock_guard guard(f.process.lock);
        const auto &options = f.process.launches.front();
        EXPECT_EQ(options.helper, f.root / "corvane-hook");
        EXPECT_EQ(options.socket, f.root / "console.sock");
        EXPECT_EQ(options.name, "Corvane \u00b7 desk");
        // The conversation saved above reaches the launch, which is why the console is then marked
        // as resumed.
        EXPECT_EQ(options.resuming, ProviderSessionID("conv-0"));
    }
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::starting());
    ASSERT_TRUE(f.console->current());
    EXPECT_TRUE(f.console->current()->resumed);

    // The runner sees the bridge at the watch's next look: up, and its conversation saved.
    const ExecutionID id = f.launched();
    f.upWith(id, "conv-1");
    // One look of the startup watch. Until then the status stays at starting, although the runner
    // already reports a bridge.
    f.advance(std::chrono::milliseconds(500));
    f.flush();
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::running("Corvane \u00b7 desk"));
    EXPECT_TRUE(f.console->current()->isUp);
    EXPECT_FALSE(f.console->current()->wantsClear) << "the conversation has this build's prompt";
    f.flush();
    const auto saved = PhoneConsoleState::read(f.root / "console");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sessionID, ProviderSessionID("conv-1"));

    // An unchanged state is not written again.
    std::filesystem::remove(f.root / "console" / "state.json");
    f.console->saveState(id);
    f.flush();
    EXPECT_FALSE(std::filesystem::exists(f.root / "console" / "state.json"));

    // A second start does nothing.
    f.startWith();
    EXPECT_EQ(f.launchCount(), 1u);
}

TEST(PhoneLifecycle, ASocketThatCannotOpenStopsTheFoundConsolesAndLaunchesNothing) {
    LifecycleFixture f;
    // A Unix socket's path has room for little more than a hundred bytes. 120 characters on top of
    // the root exceed that, so `bind` fails with the message expected below.
    const std::string tooLong = (f.root / std::string(120, 's')).string();
    f.rebuild([&](PhoneConsole::Services &s) {
        s.listener = std::make_shared<core::ConsoleListener>(tooLong, std::chrono::seconds(20),
                                                             std::chrono::seconds(25));
        // Turns the regular tick on for this test. Otherwise the unchanged count of looks at the
        // end would say nothing about a failed socket.
        s.ticks = true;
    });
    const Adoption older = f.found(at(900'000));
    const Adoption newer = f.found(at(950'000));
    f.startWith({older, newer});
    EXPECT_EQ(f.console->status(),
              PhoneConsoleStatus::unavailable(
                  "Corvane couldn't open the console's socket: bind: File name too long"));
    // Stopped newest first, whatever order they were passed in.
    EXPECT_THAT(f.process.stops, ElementsAre(newer.execution.id(), older.execution.id()));
    EXPECT_EQ(f.launchCount(), 0u);
    const int looks = f.process.liveLooks;
    f.advance(std::chrono::seconds(10));
    EXPECT_EQ(f.process.liveLooks, looks) << "no tick runs";
    // A later switch on stops at the remembered failure.
    f.settings.setPhoneConsole(false);
    f.settings.setPhoneConsole(true);
    f.flush();
    EXPECT_EQ(f.console->status().kind, StatusKind::unavailable);
    EXPECT_EQ(f.launchCount(), 0u);
}

// Of the consoles found, the newest that is alive, local and really a console is kept. The other
// consoles are stopped from newest to oldest.
TEST(PhoneLifecycle, TheNewestConsoleFoundInTmuxIsTakenBackAndTheOthersStopped) {
    LifecycleFixture f;
    const Adoption oldest = f.found(at(800'000));
    const Adoption newest = f.found(at(950'000));
    const Adoption middle = f.found(at(900'000));
    const Adoption sameTime = f.found(at(950'000));
    // This one and the next two are dated 990'000, later than any real candidate. If one were not
    // filtered out, it would be chosen in place of `newest`.
    Adoption ended{FakeConsoleProcess::consoleExecution(at(990'000), ExecutionHost::tmux("s", "e"),
                                                        ExecutionRole::console,
                                                        ExitStatus::exited(0)),
                   std::nullopt};
    Adoption shell{FakeConsoleProcess::consoleExecution(at(990'000), ExecutionHost::tmux("s", "h"),
                                                        ExecutionRole::shell),
                   std::nullopt};
    Adoption remote{
        FakeConsoleProcess::consoleExecution(
            at(990'000), ExecutionHost::remoteTmux(MachineID::fromIdentity("far"), "s", "r")),
        std::nullopt};
    f.startWith({oldest, newest, ended, shell, middle, remote, sameTime});

    ASSERT_TRUE(f.console->current());
    EXPECT_EQ(f.console->current()->execution, newest.execution.id())
        << "of two equally new, the one listed first";
    // Taken back, not launched with a saved conversation, so it does not count as resumed.
    EXPECT_FALSE(f.console->current()->resumed);
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::starting());
    // 950'000, 900'000, 800'000. The ended execution, the shell and the remote console are missing
    // here: they are neither taken back nor stopped.
    EXPECT_THAT(f.process.stops,
                ElementsAre(sameTime.execution.id(), middle.execution.id(), oldest.execution.id()));
    EXPECT_EQ(f.launchCount(), 0u);
}

// Prompts are let in by the console's token, so a console whose token is lost is of no use: it is
// stopped and a new one launched.
TEST(PhoneLifecycle, AConsoleFoundWithoutItsTokenIsReplaced) {
    LifecycleFixture f;
    const Adoption untokened = f.found(at(950'000), false);
    f.startWith({untokened});
    EXPECT_THAT(f.process.stops, ElementsAre(untokened.execution.id()));
    // The hang-up was enough, so the harder step was not needed.
    EXPECT_TRUE(f.process.kills.empty()) << "it ended after its hang-up";
    EXPECT_EQ(f.launchCount(), 1u);
    EXPECT_EQ(f.console->current()->execution, f.launched());
}

TEST(PhoneLifecycle, WithTheSettingOffEveryFoundConsoleIsStopped) {
    LifecycleFixture f;
    f.settings.setPhoneConsole(false);
    const Adoption a = f.found(at(900'000));
    const Adoption b = f.found(at(950'000));
    f.startWith({a, b});
    // With the setting off there is no newest one to keep, so both are stopped, again newest
    // first.
    EXPECT_THAT(f.process.stops, ElementsAre(b.execution.id(), a.execution.id()));
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::off());
    EXPECT_FALSE(f.console->current());
    EXPECT_EQ(f.launchCount(), 0u);
}

// Compares the saved build and helper with the present ones. A restart is marked if either
// differs, but just where a conversation was saved that the new launch can resume.
TEST(PhoneLifecycle, ATakenBackConsoleOfAnotherBuildOrHelperRestartsWhenIdle) {
    struct Case {
        std::optional<std::string> savedSession;
        std::optional<std::string> savedBuild;
        std::optional<std::string> savedHelper;
        std::optional<std::string> build;
        bool hasHelper;
        bool restarts;
    };
    const std::string sameHelper = "same";
    // With a saved conversation, build "0.9 1" against "1.0 7" restarts, and so does a build that
    // was not saved. An unknown present build is not compared, which leaves the helper to decide:
    // the same one stays, another path restarts. A helper that was saved but is now gone restarts
    // too, while none then and none now does not.
    const Case cases[] = {
        {"conv", "0.9 1", sameHelper, "1.0 7", true, true},
        {"conv", std::nullopt, sameHelper, "1.0 7", true, true},
        {"conv", "1.0 7", sameHelper, "1.0 7", true, false},
        {std::nullopt, "0.9 1", sameHelper, "1.0 7", true, false},
        {"conv", "0.9 1", sameHelper, std::nullopt, true, false},
        {"conv", "1.0 7", "/elsewhere/corvane-hook", std::nullopt, true, true},
        {"conv", "1.0 7", sameHelper, "1.0 7", false, true},
        {"conv", "1.0 7", std::nullopt, "1.0 7", false, false},
    };
    for (const auto &c : cases) {
        LifecycleFixture f;
        f.rebuild([&](PhoneConsole::Services &s) {
            s.build = c.build;
            if (!c.hasHelper)
                s.helper.reset();
        });
        const auto helper = c.savedHelper == sameHelper
                                ? std::optional((f.root / "corvane-hook").string())
                                : c.savedHelper;
        PhoneConsoleState{c.savedSession ? std::optional(ProviderSessionID(*c.savedSession))
                                         : std::nullopt,
                          c.savedBuild, helper}
            .write(f.root / "console");
        f.startWith({f.found(at(950'000))});
        ASSERT_TRUE(f.console->current());
        EXPECT_EQ(f.console->current()->restartWhenIdle, c.restarts)
            << c.savedBuild.value_or("-") << " " << c.build.value_or("-") << " "
            << helper.value_or("-") << " " << c.hasHelper;
    }
}

// Each failure waits longer for its relaunch than the one before: 5 s, 30 s, then 300 s. The
// fourth has no delay left and ends the attempts.
TEST(PhoneLifecycle, FailedStartsRelaunchAfterFiveThirtyAndThreeHundredSecondsThenGiveUp) {
    LifecycleFixture f;
    f.startWith();
    ASSERT_EQ(f.launchCount(), 1u);

    const std::pair<std::chrono::seconds, std::string> ladder[] = {
        {std::chrono::seconds(5), "Claude Code quit."},
        {std::chrono::seconds(30), "Claude Code exited with status 2."},
        {std::chrono::seconds(300), "Claude Code was stopped by signal 9."},
    };
    // One more than the ladder has steps. The last is an end without an exit status, worded
    // plainly as "ended".
    const std::optional<ExitStatus> exits[] = {ExitStatus::exited(0), ExitStatus::exited(2),
                                               ExitStatus::signalled(9), std::nullopt};
    // `at` is the index here and hides the `at()` helper inside the loop.
    for (std::size_t at = 0; at < 3; ++at) {
        const auto &[delay, words] = ladder[at];
        f.endItself(f.launched(), exits[at]);
        EXPECT_EQ(f.console->status(), PhoneConsoleStatus::restarting(words));
        EXPECT_FALSE(f.console->current());
        // Stops one second short of the delay and then goes the last second, so both a relaunch
        // that is too early and one that is too late are caught.
        f.advance(delay - std::chrono::seconds(1));
        EXPECT_EQ(f.launchCount(), at + 1) << "not before " << delay.count() << " s";
        f.advance(std::chrono::seconds(1));
        f.flush();
        EXPECT_EQ(f.launchCount(), at + 2);
    }
    f.endItself(f.launched(), exits[3]);
    EXPECT_EQ(f.console->status(),
              PhoneConsoleStatus::gaveUp("Stopped after three failed starts: Claude Code ended."));
    // Twice the longest delay, without a fifth launch.
    f.advance(std::chrono::seconds(600));
    EXPECT_EQ(f.launchCount(), 4u);

    // Trying again starts the ladder over.
    f.console->tryAgain();
    f.flush();
    EXPECT_EQ(f.launchCount(), 5u);
    EXPECT_TRUE(f.console->retries().failures().empty());
    // The failure after trying again is treated as the first of a new ladder: the status is
    // restarting, not given up.
    f.endItself(f.launched(), ExitStatus::exited(0));
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::restarting("Claude Code quit."));
}

// The end arrives through the process's event stream here, not through a direct call to `ended`,
// and has to lead to the same result.
TEST(PhoneLifecycle, TheProcessEventOfTheConsolesEndCountsAsAFailure) {
    LifecycleFixture f;
    f.startWith();
    const ExecutionID id = f.launched();
    {
        std::lock_guard guard(f.process.lock);
        f.process.live.erase(id);
    }
    // Carries the same id as the launched console. The exit status 3 in it is what the expected
    // words are made of.
    Execution gone(id, ProviderID::claudeCode, "/tmp", at(1'000'000), ExecutionOrigin::corvane,
                   std::nullopt, ExitStatus::exited(3), ExecutionHost::tmux("s", "c"),
                   ExecutionRole::console, std::nullopt, std::nullopt, false);
    f.process.stream.second.yield(core::ExecutionEvent::consoleEnded(gone));
    // Waited for in two steps, since the console stops being current before the reason is known
    // and the status changes.
    EXPECT_TRUE(f.until([&] { return !f.console->current(); }));
    // Why it ended is read from its screen off the main thread first.
    const auto restarting = PhoneConsoleStatus::restarting("Claude Code exited with status 3.");
    EXPECT_TRUE(f.until([&] { return f.console->status() == restarting; }))
        << "still " << f.console->status().words();
    f.flush();
    EXPECT_THAT(f.process.discarded, ::testing::Contains(id));
}

// Why it stopped is in the agent's own words: the line it printed last, read from its screen
// before the execution is discarded, and that it starts again.
TEST(PhoneLifecycle, AConsoleThatEndedByItselfSaysWhatTheAgentPrintedAndThatItStartsAgain) {
    LifecycleFixture f;
    f.startWith();
    const ExecutionID id = f.launched();
    // The reason quotes the first sentence after the banner, without its indent; the row of blocks
    // and the advice below it are left out. The screen is set before the end, because it has to be
    // read before the execution is discarded.
    f.process.setScreen(id, "Welcome to Claude Code\n\u2588\u2588\u2588\n\n"
                            " Unable to connect to Anthropic services\n\n"
                            " Check your internet connection and network settings.\n");
    f.endItself(id, ExitStatus::exited(1));
    const std::string reason = "Claude Code exited with status 1, saying \u201cUnable to connect "
                               "to Anthropic services\u201d.";
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::restarting(reason));
    EXPECT_EQ(f.console->status().words(), reason + " Starting it again\u2026");
    EXPECT_THAT(f.process.discarded, ::testing::Contains(id));
}

// A conversation that was resumed and did not come up may be the cause of the failure, so the next
// launch goes without it. This also leaves a note for the user that is kept in the defaults.
TEST(PhoneLifecycle, AResumedConsoleThatNeverCameUpMakesTheNextLaunchBeginAnew) {
    LifecycleFixture f;
    PhoneConsoleState{ProviderSessionID("conv-0"), std::string("1.0 7"), std::nullopt}.write(
        f.root / "console");
    f.startWith();
    ASSERT_TRUE(f.console->current()->resumed);
    f.endItself(f.launched(), ExitStatus::exited(1));
    EXPECT_TRUE(f.console->startsAnewNext());
    // The first step of the ladder: beginning anew does not make the relaunch any quicker.
    f.advance(std::chrono::seconds(5));
    f.flush();
    ASSERT_EQ(f.launchCount(), 2u);
    {
        std::lock_guard guard(f.process.lock);
        EXPECT_FALSE(f.process.launches.back().resuming);
    }
    EXPECT_FALSE(f.console->current()->resumed);
    // The intent for the next launch is used up by that launch, while `startedAnew` stays until it
    // is dismissed.
    EXPECT_FALSE(f.console->startsAnewNext());
    EXPECT_TRUE(f.console->startedAnew());
    EXPECT_EQ(f.defaults.boolean(PhoneConsole::startedAnewKey), true);

    // A launch that came up and then ended does not begin anew.
    f.upWith(f.launched(), "conv-2");
    f.advance(std::chrono::milliseconds(500));
    f.flush();
    f.endItself(f.launched(), ExitStatus::exited(1));
    EXPECT_FALSE(f.console->startsAnewNext());

    f.console->dismissStartedAnew();
    EXPECT_FALSE(f.console->startedAnew());
    // Dismissing stores `false` instead of removing the value.
    EXPECT_EQ(f.defaults.boolean(PhoneConsole::startedAnewKey), false);
}

TEST(PhoneLifecycle, SwitchingOffStopsTheConsoleAndSwitchingOnLaunchesOne) {
    LifecycleFixture f;
    f.startWith();
    const ExecutionID first = f.launched();
    f.console->switched(true);
    f.flush();
    EXPECT_EQ(f.launchCount(), 1u) << "a console is current";

    f.settings.setPhoneConsole(false);
    // Checked before the flush: the status changes at once, while the stop of the process follows.
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::off());
    f.flush();
    EXPECT_THAT(f.process.stops, ElementsAre(first));
    EXPECT_FALSE(f.console->current());
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::off());
    // Longer than the longest relaunch delay of 300 s, so a restart left over from the stop would
    // have shown.
    f.advance(std::chrono::seconds(400));
    EXPECT_EQ(f.launchCount(), 1u);

    f.settings.setPhoneConsole(true);
    f.flush();
    EXPECT_EQ(f.launchCount(), 2u);
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::starting());

    // A stop the console asks for itself relaunches without counting a failure.
    f.go(f.console->stopConsole(f.launched()));
    f.flush();
    EXPECT_EQ(f.launchCount(), 3u);
    EXPECT_TRUE(f.console->retries().failures().empty());
}

// The restart was due after 5 s. Switching off has to withdraw it, or a console would start while
// the setting is off.
TEST(PhoneLifecycle, SwitchingOffDropsAScheduledRestart) {
    LifecycleFixture f;
    f.startWith();
    f.endItself(f.launched(), ExitStatus::exited(0));
    ASSERT_EQ(f.console->status().kind, StatusKind::restarting);
    f.settings.setPhoneConsole(false);
    f.advance(std::chrono::seconds(10));
    EXPECT_EQ(f.launchCount(), 1u);
    EXPECT_EQ(f.console->status(), PhoneConsoleStatus::off());
    // A failure while off is not recorded.
    f.console->failed("Claude Code quit");
    EXPECT_TRUE(f.console->retries().failures().empty());
}

// Separates two kinds of refusal. A missing requirement makes the console unavailable, with
// nothing to retry; an unexpected error counts as a failure and schedules a relaunch.
TEST(PhoneLifecycle, ALaunchThatIsRefusedSaysWhyAndOnlyErrorsAreRetried) {
    struct Case {
        std::string name;
        std::function<void(LifecycleFixture &)> arrange;
        PhoneConsoleStatus status;
    };
    const Case cases[] = {
        {"hosting", [](LifecycleFixture &f) { f.sessions.hosting = "tmux was not found"; },
         PhoneConsoleStatus::unavailable(
             "Needs Corvane's own tmux, which isn't running: tmux was not found")},
        {"helper",
         [](LifecycleFixture &f) {
             f.rebuild([](PhoneConsole::Services &s) { s.helper.reset(); });
         },
         PhoneConsoleStatus::unavailable(
             "Corvane's helper is missing from the app, so the console can't reach it.")},
        {"not installed",
         [](LifecycleFixture &f) {
             f.process.refusing = [](const ConsoleLaunchOptions &) {
                 throw CorvaneError::providerNotInstalled(ProviderID::claudeCode);
             };
         },
         PhoneConsoleStatus::unavailable(
             "Needs Claude Code, which wasn't found on this computer.")},
        {"unusable",
         [](LifecycleFixture &f) {
             f.process.refusing = [](const ConsoleLaunchOptions &) {
                 // The spaces around the reason are trimmed and a full stop is added, as the
                 // expected status shows.
                 throw CorvaneError::providerUnusable(ProviderID::claudeCode,
                                                      "  Remote Control needs a newer version ");
             };
         },
         PhoneConsoleStatus::unavailable("Remote Control needs a newer version.")},
        {"other",
         [](LifecycleFixture &f) {
             f.process.refusing = [](const ConsoleLaunchOptions &) {
                 throw std::runtime_error("no room left");
             };
         },
         PhoneConsoleStatus::restarting("no room left.")},
        {"tmux unreadable", [](LifecycleFixture &f) { f.process.adoptions.reset(); },
         PhoneConsoleStatus::restarting("Corvane's tmux server couldn't be read, so a console "
                                        "that may still run there was not started again.")},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, as some replace the console's services or leave a refusing
        // process behind.
        LifecycleFixture f;
        c.arrange(f);
        f.startWith();
        EXPECT_EQ(f.console->status(), c.status) << c.name;
        EXPECT_FALSE(f.console->current()) << c.name;
        // A launch that ended in an exception must not leave this flag set.
        EXPECT_FALSE(f.console->isLaunching()) << c.name;
        // Failures are counted for the cases that restart, and for those alone.
        EXPECT_EQ(f.console->retries().failures().size(),
                  c.status.kind == StatusKind::restarting ? 1u : 0u)
            << c.name;
    }
}

// Stopping goes in two steps, a hang-up and then a kill. If neither works, no new console is
// launched, because two would then run side by side.
TEST(PhoneLifecycle, AConsoleLeftBehindThatWillNotStopIsKilledThenGivenUpOn) {
    LifecycleFixture f;
    f.process.hangUpEnds = false;
    f.process.killEnds = false;
    // Without a token, so it cannot be taken back and the start has to get rid of it first.
    const Adoption stuck = f.found(at(950'000), false);
    f.startWith({stuck});
    // 60 × 200 ms = 12 s, in small steps so that each wait between two looks can run out in turn.
    for (int look = 0; look < 60; ++look)
        f.advance(std::chrono::milliseconds(200));
    f.flush();
    EXPECT_THAT(f.process.kills, ElementsAre(stuck.execution.id()));
    EXPECT_EQ(f.console->status(),
              PhoneConsoleStatus::gaveUp("The console a previous launch left would not stop, so "
                                         "another was not started beside it."));
    // Remembered, so that trying again can deal with this console before launching another.
    EXPECT_THAT(f.console->leftRunning(), ElementsAre(stuck.execution.id()));
    EXPECT_EQ(f.launchCount(), 0u);

    // Once it can be stopped, trying again stops it and launches.
    f.process.killEnds = true;
    f.console->tryAgain();
    for (int look = 0; look < 60; ++look)
        f.advance(std::chrono::milliseconds(200));
    f.flush();
    EXPECT_TRUE(f.console->leftRunning().empty());
    EXPECT_EQ(f.launchCount(), 1u);
}

// The watch presses Enter on the folder question itself, once it has stayed for a while. Any other
// question is put before the user, whose answer is then pressed.
TEST(PhoneLifecycle, TheStartupWatchAnswersTheTrustQuestionAndHandsOthersToTheUser) {
    LifecycleFixture f;
    f.startWith();
    const ExecutionID id = f.launched();
    f.process.setScreen(id, folderTrustScreen());
    // Accepting the first question brings up a second one, which the watch must not answer by
    // itself.
    f.process.onPress = [&](core::TerminalKey key) {
        if (key == core::TerminalKey::enter)
            f.process.setScreen(id, consoleQuestionScreen());
    };
    // Seen at 0.5 s, then again every 0.5 s: pressed at the first look 1.5 s after the first.
    for (int look = 0; look < 3; ++look)
        f.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(f.pressedKeys().empty());
    // Now at 2 s, which is 1.5 s after the first sighting at 0.5 s. The three looks before ended
    // at 1.5 s, just 1 s after it.
    f.sleeper.advance(std::chrono::milliseconds(500));
    // The presser waits on the clock from a pool thread: let time and the main thread run.
    EXPECT_TRUE(f.ticking([&] { return !f.pressedKeys().empty(); }));
    EXPECT_TRUE(f.ticking([&] { return f.console->ownQuestion().has_value(); }));
    EXPECT_THAT(f.pressedKeys(), ElementsAre(core::TerminalKey::enter));
    ASSERT_TRUE(f.console->ownQuestion());
    EXPECT_EQ(f.console->ownQuestion()->words, "Choose the text style");

    // Answered here: the question goes at once and the answer is pressed.
    std::unique_lock pressing(f.process.lock);
    f.process.onPress = [&](core::TerminalKey key) {
        if (key == core::TerminalKey::down)
            f.process.setScreen(
                id, "Welcome\n" + screenRule() +
                        "\n Choose the text style\n\n   1. Dark mode\n \u276F 2. Light mode\n\n"
                        " Enter to confirm \u00B7 Esc to cancel\n");
        if (key == core::TerminalKey::enter)
            f.process.setScreen(id, "Loading\n");
    };
    pressing.unlock();
    f.console->answerOwnQuestion(PhoneConsole::OwnAnswer::choose("2. Light mode"));
    // Gone before any key is pressed, so the same question cannot be answered twice.
    EXPECT_FALSE(f.console->ownQuestion());
    EXPECT_TRUE(f.ticking([&] { return f.pressedKeys().size() >= 3; }));
    // The first Enter belongs to the folder question; Down and Enter are the user's answer, the
    // second option.
    EXPECT_THAT(f.pressedKeys(), ElementsAre(core::TerminalKey::enter, core::TerminalKey::down,
                                             core::TerminalKey::enter));
}

// A start whose Remote Control is not up after a minute is not given up: it shows its screen,
// stays not up and is watched every 10 s, for twenty minutes as for one, and is never hung up
// nor launched again. Each case keeps a question on screen until `quietFrom`, so that the
// minute since the last question ends `quietFrom + 60` s after the launch.
TEST(PhoneLifecycle, AConsoleNotUpAfterAMinuteShowsItsScreenAndIsWatchedOnWithoutARelaunch) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Puts the end of the minute at different times after the launch: for 65 the question stays
    // for 5 s and the quiet minute runs from there to 65 s.
    for (const int failedAt : {65, 89, 120}) {
        SCOPED_TRACE(failedAt);
        LifecycleFixture f;
        f.startWith();
        const ExecutionID id = f.launched();
        const seconds quietFrom(failedAt - 60);
        f.process.setScreen(id, consoleQuestionScreen());
        // Half a second at a time, so that the watch sees the question throughout and the minute
        // is counted from its last sighting.
        for (milliseconds spent{0}; spent < quietFrom; spent += milliseconds(500))
            f.advance(milliseconds(500));
        f.process.setScreen(id, "Not logged in\n");
        // Goes 30 s past the end of the minute, leaving room for the slower looks that follow it.
        // For 65 this runs from 5 s to 95 s.
        for (milliseconds spent = quietFrom; spent < seconds(failedAt + 30);
             spent += milliseconds(500))
            f.advance(milliseconds(500));
        f.flush();
        EXPECT_TRUE(f.process.stops.empty());
        ASSERT_TRUE(f.console->current());
        EXPECT_EQ(f.console->current()->execution, id);
        EXPECT_EQ(f.console->status(), PhoneConsoleStatus::notUp());
        EXPECT_EQ(f.console->startupScreen(), "Not logged in\n");
        EXPECT_FALSE(f.console->ownQuestion());

        // 120 × 10 s = 1200 s, the twenty minutes.
        for (int look = 0; look < 120; ++look)
            f.advance(seconds(10));
        f.flush();
        EXPECT_EQ(f.launchCount(), 1u) << "twenty minutes on, still the first start";
        EXPECT_TRUE(f.process.stops.empty());
        EXPECT_TRUE(f.console->retries().failures().empty());
        EXPECT_EQ(f.console->status(), PhoneConsoleStatus::notUp());

        // Still watched: a new screen shows within a poll, a question after the minute is
        // shown with the status left as it is, and coming up clears both.
        f.process.setScreen(id, "Still not logged in\n");
        f.advance(seconds(10));
        EXPECT_EQ(f.console->startupScreen(), "Still not logged in\n");
        f.process.setScreen(id, consoleQuestionScreen());
        f.advance(seconds(10));
        EXPECT_TRUE(f.console->ownQuestion());
        // The question takes the place of the plain screen: one of the two is shown, not both.
        EXPECT_FALSE(f.console->startupScreen());
        EXPECT_EQ(f.console->status(), PhoneConsoleStatus::notUp());
        f.upWith(id, "conv-1");
        f.advance(seconds(10));
        EXPECT_FALSE(f.console->ownQuestion());
        EXPECT_FALSE(f.console->startupScreen());
        EXPECT_EQ(f.console->status().kind, StatusKind::running);
    }
}

// Uses a real socket, so the path from a request frame through the token check to the reply is
// covered as a whole.
TEST(PhoneLifecycle, TheLaunchedConsolesPromptsAreAnsweredOverTheSocketUntilItEnds) {
    LifecycleFixture f;
    const std::filesystem::path socket = f.root / "console.sock";
    // Kept by the test as well as by the console, so that it can be stopped at the end.
    auto listener = std::make_shared<core::ConsoleListener>(socket, std::chrono::seconds(20),
                                                            std::chrono::seconds(25));
    f.rebuild([&](PhoneConsole::Services &s) { s.listener = listener; });
    f.index(summary(SummarySpec("claude:a").named("Fix the login").active(at(999'000))));
    f.index(summary(SummarySpec("claude:b").named("Write docs").active(at(998'000))));
    f.sessions.resuming = [](const SessionSummary &) {
        return ResumeOutcome{ResumeOutcome::Blocked{"Transcript deleted · can't resume"}};
    };
    f.settings.setNewFoldersParent(f.root / "Projects");
    f.startWith();
    ASSERT_TRUE(f.console->current());
    const ExecutionID console = f.launched();
    // Read while the console is alive, so the same token can be tried again after its end.
    const std::string token = *f.process.token(console);

    const auto ask = [&](const std::string &prompt) {
        // Sending blocks until the reply is there, and the reply is made on the main thread. It
        // therefore runs on a thread of its own while `until` keeps the main thread working.
        auto reply = std::async(std::launch::async, [&] {
            return sendConsoleFrame(socket, ConsoleRequest(console, token, prompt).encoded());
        });
        EXPECT_TRUE(f.until(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const std::string frame = reply.get();
        // No frame means that the request got no answer, which is returned as empty text instead
        // of being decoded.
        return frame.empty() ? std::string() : ConsoleReply::decoded(frame).answer;
    };
    EXPECT_THAT(ask("list"), StartsWith("Recent\n1. Fix the login"));
    // "Write docs" was active 1000 s before the other session and so is second in the list.
    EXPECT_EQ(ask("2"), "'Write docs' can't be resumed. Transcript deleted · can't resume.");
    EXPECT_EQ(ask("more"), "That's all of the last list.");
    EXPECT_THAT(ask("new"), ::testing::HasSubstr("new folder"));
    ask("new folder invoice-tool");
    EXPECT_TRUE(std::filesystem::is_directory(f.root / "Projects" / "invoice-tool"));
    // list, 2, more, new and new folder: a number and a refused resume count as well.
    EXPECT_EQ(f.console->commandsSinceClear(), 5);

    // Once the console ended its token no longer lets a prompt in.
    f.endItself(console, ExitStatus::exited(0));
    ask("list");
    // Still five: the request with the ended console's token was not carried out.
    EXPECT_EQ(f.console->commandsSinceClear(), 5);
    listener->stop();
}

// A console taken back and up, for the tick's tests; its idle actions are driven by hand.
struct TickFixture : LifecycleFixture {
    ExecutionID id;
    // Reports the bridge before `cameUp` is called, so the console finds its conversation when it
    // comes up. Calling it directly skips the startup watch and its waits. `this->` is needed
    // because the local `console` hides the member.
    TickFixture() {
        const Adoption console = found(at(950'000));
        id = console.execution.id();
        startWith({console});
        sessions.consoles.insert_or_assign(id, liveState(true, "conv-1", idle()));
        go(this->console->cameUp(id));
    }
    // Leaves the bridge in place, so the console stays up. Passing another conversation stands for
    // a /clear that took effect.
    void state(std::optional<ReportedActivity> activity, std::string conversation = "conv-1") {
        sessions.consoles.insert_or_assign(id, liveState(true, conversation, activity));
    }
    // Runs one tick without moving the clock; each test decides how much time lies between two of
    // them.
    void tick() {
        go(console->tick());
        flush();
    }
    std::vector<std::string> typedText() {
        std::lock_guard guard(process.lock);
        return process.typed;
    }
};

// Times count from the tick that first sees the request: nothing at 29 s, Escape at 30 s.
TEST(PhoneLifecycle, TheTickPressesEscapeOnARequestThatWaitedThirtySeconds) {
    TickFixture f;
    f.state(asking());
    f.tick();
    f.clock->advance(std::chrono::seconds(29));
    f.tick();
    EXPECT_TRUE(f.pressedKeys().empty());
    f.clock->advance(std::chrono::seconds(1));
    f.tick();
    EXPECT_THAT(f.pressedKeys(), ElementsAre(core::TerminalKey::escape));
    // The count starts again at the next sighting.
    f.tick();
    f.clock->advance(std::chrono::seconds(29));
    f.tick();
    EXPECT_EQ(f.pressedKeys().size(), 1u);
    // A running console takes no idle action and forgets the sighting.
    f.state(ReportedActivity(SessionState::running(), std::nullopt));
    f.tick();
    f.state(asking());
    // At 64 s on this test's clock, 34 s after the sighting at 30 s. If the running state had not
    // reset the count, this tick would press Escape.
    f.clock->advance(std::chrono::seconds(5));
    f.tick();
    EXPECT_EQ(f.pressedKeys().size(), 1u);
}

// Covers the whole course of a clear: the wait after coming up, the typing, the repeats while the
// conversation stays the same, and giving up.
TEST(PhoneLifecycle, TheTickClearsANewBuildsConversationOnceUpForTwoSeconds) {
    TickFixture f;
    ASSERT_TRUE(f.console->current());
    // Taken back without a saved state: the prompt was not this build's.
    EXPECT_TRUE(f.console->current()->wantsClear);
    f.clock->advance(std::chrono::milliseconds(1500));
    f.tick();
    EXPECT_TRUE(f.typedText().empty());
    f.clock->advance(std::chrono::milliseconds(500));
    f.tick();
    // Gives the typing time to get from the text to its Enter.
    f.advance(std::chrono::milliseconds(400));
    f.flush();
    EXPECT_THAT(f.typedText(), ElementsAre("/clear"));
    EXPECT_THAT(f.pressedKeys(), ElementsAre(core::TerminalKey::enter));
    EXPECT_FALSE(f.console->current()->wantsClear);
    // The conversation at the time of typing is remembered. As long as the console still reports
    // it, the clear has not taken effect.
    EXPECT_EQ(f.console->current()->clearedFrom, ProviderSessionID("conv-1"));

    // Not taken within 10 s: typed again, three times in all, then dropped.
    for (int again = 0; again < 2; ++again) {
        f.clock->advance(std::chrono::seconds(10));
        f.tick();
        f.advance(std::chrono::milliseconds(400));
    }
    EXPECT_EQ(f.typedText().size(), 3u);
    EXPECT_EQ(f.console->current()->clearTries, 3);
    // Enough prompts meanwhile to ask for a clear of their own: the tick that gives the pending
    // one up types none, and the next idle one does.
    for (int prompt = 0; prompt < 25; ++prompt)
        f.say("help");
    // The third wait of 10 s runs out. The pending clear is dropped and its count goes back to 0,
    // though the 25 prompts already ask for the next one.
    f.clock->advance(std::chrono::seconds(10));
    f.tick();
    EXPECT_EQ(f.typedText().size(), 3u);
    EXPECT_FALSE(f.console->current()->clearedFrom);
    EXPECT_EQ(f.console->current()->clearTries, 0);
    f.tick();
    f.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(f.typedText().size(), 4u);
    // A new clear with a count of its own, not a fourth try of the old one.
    EXPECT_EQ(f.console->current()->clearTries, 1);
}

// A clear is recognised by the change of conversation, from "conv-1" to "conv-2", and not by the
// console being idle again.
TEST(PhoneLifecycle, AClearThatTookEffectIsFinishedAndTheNewPromptIsThisBuilds) {
    TickFixture f;
    f.clock->advance(std::chrono::seconds(2));
    f.tick();
    f.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(f.console->current()->clearedFrom);
    // Busy, but on a new conversation: the clear is done all the same.
    f.state(ReportedActivity(SessionState::running(), std::nullopt), "conv-2");
    f.tick();
    EXPECT_FALSE(f.console->current()->clearedFrom);
    EXPECT_FALSE(f.console->current()->clearTypedAt);
    // The new conversation began under this build, so it is recorded as such and saved; a later
    // start then has no reason to clear it.
    EXPECT_EQ(f.console->current()->promptBuild, "1.0 7");
    EXPECT_EQ(PhoneConsoleState::read(f.root / "console")->sessionID, ProviderSessionID("conv-2"));
}

TEST(PhoneLifecycle, TheTickRestartsAConsoleOfAnotherBuildWhenIdle) {
    LifecycleFixture f;
    // Saved by another build, which asks for two things at once: a restart when idle, and a clear
    // of the old conversation.
    PhoneConsoleState{ProviderSessionID("conv-0"), std::string("0.9 1"),
                      (f.root / "corvane-hook").string()}
        .write(f.root / "console");
    const Adoption console = f.found(at(950'000));
    const ExecutionID id = console.execution.id();
    f.startWith({console});
    ASSERT_TRUE(f.console->current()->restartWhenIdle);
    f.sessions.consoles.insert_or_assign(id, liveState(true, "conv-0", idle()));
    f.go(f.console->cameUp(id));
    ASSERT_TRUE(f.console->current()->wantsClear);
    // Past the two seconds a clear waits for, so both are due at this tick and the test shows
    // which one comes first.
    f.clock->advance(std::chrono::seconds(5));
    f.go(f.console->tick());
    f.flush();
    // The restart wins over the clear and counts no failure.
    EXPECT_THAT(f.process.stops, ElementsAre(id));
    EXPECT_TRUE(f.process.typed.empty());
    // The one launch is the replacement, as the first console was taken back and not launched.
    EXPECT_EQ(f.launchCount(), 1u);
    EXPECT_TRUE(f.console->retries().failures().empty());
}

} // namespace
} // namespace corvane::ui::testing

namespace corvane::ui::testing {
namespace {

// The 25th answered prompt asks for a clear, but the tick types it, so the conversation is not cut
// off in the middle of an answer.
TEST(PhoneLifecycle, TwentyFiveAnsweredPromptsClearTheConversationAtItsNextIdleMoment) {
    LifecycleFixture f;
    // Taken back on this build's conversation: nothing asks for a clear when it comes up.
    PhoneConsoleState{ProviderSessionID("conv-1"), std::string("1.0 7"),
                      (f.root / "corvane-hook").string()}
        .write(f.root / "console");
    const Adoption console = f.found(at(950'000));
    const ExecutionID id = console.execution.id();
    f.startWith({console});
    f.sessions.consoles.insert_or_assign(id, liveState(true, "conv-1", idle()));
    f.go(f.console->cameUp(id));
    ASSERT_FALSE(f.console->current()->wantsClear);
    for (int prompt = 0; prompt < 24; ++prompt)
        f.say("help");
    f.go(f.console->tick());
    f.flush();
    EXPECT_TRUE(f.process.typed.empty()) << "24 are not enough";
    f.say("help");
    f.go(f.console->tick());
    f.advance(std::chrono::milliseconds(400));
    f.flush();
    EXPECT_THAT(f.process.typed, ElementsAre("/clear"));
    // Counted from 0 again once the clear is typed, without waiting for it to take effect.
    EXPECT_EQ(f.console->commandsSinceClear(), 0);
}

} // namespace
} // namespace corvane::ui::testing

namespace corvane::ui::testing {
namespace {

// A console that is answering can look as if it waits for attention. Escape would then break off
// an answer under way, so ticks do nothing until it is given.
TEST(PhoneLifecycle, WhileAPromptIsBeingAnsweredTheTickLeavesTheConsoleAlone) {
    TickFixture f;
    const auto api = f.root / "work" / "api";
    std::filesystem::create_directories(api);
    f.index(summary(
        SummarySpec("claude:old").named("old").in(folder(api.string())).active(at(999'000))));
    f.sessions.starting = [](const std::filesystem::path &) {
        return StartOutcome{StartOutcome::Launched{key("claude:new")}};
    };
    // The new session is not up yet, so the answer waits for it.
    f.sessions.launched.insert_or_assign(key("claude:new"), runningSession("claude:new"));

    // Seen before the message arrives, so the thirty seconds are already running when the answer
    // begins.
    f.state(asking());
    f.tick();
    auto reply = std::make_shared<std::optional<std::string>>();
    detach(PhoneConsoleFixture::capture(f.console->respond("new api"), reply), "answer");
    f.flush();
    ASSERT_TRUE(f.console->isAnswering());
    // 31 s after the sighting, when Escape would be due if no prompt were being answered.
    f.clock->advance(std::chrono::seconds(31));
    f.tick();
    EXPECT_TRUE(f.pressedKeys().empty()) << "no Escape while answering";

    // Answered: the wait for attention starts again from the next sighting.
    for (int step = 0; step < 100 && !reply->has_value(); ++step)
        f.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(reply->has_value());
    // A new first sighting. More than 31 s have passed since the old one, so Escape would be
    // pressed right here if that one still counted.
    f.tick();
    f.clock->advance(std::chrono::seconds(29));
    f.tick();
    EXPECT_TRUE(f.pressedKeys().empty());
    f.clock->advance(std::chrono::seconds(1));
    f.tick();
    EXPECT_THAT(f.pressedKeys(), ElementsAre(core::TerminalKey::escape));
}

} // namespace
} // namespace corvane::ui::testing
