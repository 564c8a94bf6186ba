#include "Browser/FakeSessionStore.h"
#include "Machines/PublishedMachines.h"
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/Execution/RemoteHostingEvent.h"

#include "CorvaneUI/Kit/EventLoop.h"

#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::on;
using testing::openShell;
using testing::SessionRow;

const MachineID &other() {
    static const MachineID id = *MachineID::fromRawValue("ba9876543210");
    return id;
}

// A primary window over a started runner, whose computers answer when the test says so.
struct AwaitingWindow {
    ActionsFixture f;
    AppModel *window = nullptr;

    explicit AwaitingWindow(bool withRunner = true) {
        f.runner.runner->start();
        f.settle();
        window = &f.window(WindowID::primary(), withRunner);
    }
    void answer(const MachineID &machine, bool listedCompletely) {
        f.runner.processes->remoteQueue->push(
            core::RemoteHostingEvent::answered(machine, listedCompletely));
        f.settle();
    }
    // Open tabs, all marked as awaiting their server.
    void openAwaiting(const std::vector<SessionSummary> &tabs) {
        f.fixture.openSessions.append(tabs);
        OpenSessions::KeySet keys;
        for (const SessionSummary &tab : tabs)
            keys.insert(tab.key());
        f.fixture.openSessions.awaitServer(keys);
    }
    bool marked(const std::string &k) const {
        return f.fixture.openSessions.isAwaitingServer(key(k));
    }
};

// A primary window over a started runner and a machines model that shows `stored`, which has not
// answered yet; what is to be restored is put in the fixture before the window starts.
struct WindowOverAComputer {
    ActionsFixture f;
    testing::PublishedMachines port;
    MachinesModel machines{port, f.fixture.background};

    explicit WindowOverAComputer(const Machine &stored) {
        machines.seed({stored});
        f.runner.runner->start();
        f.settle();
    }
    AppModel &startWindow() {
        WindowContext context = f.context();
        context.machines = &machines;
        f.windows.push_back(std::make_unique<AppModel>(WindowID::primary(), context));
        AppModel &window = *f.windows.back();
        window.setWindows(&f.fixture.peers);
        window.start();
        f.settle();
        return window;
    }
};

TEST(AwaitingServers, AComputersMarksGoOnlyOnceItsHostedSessionsWereListed) {
    AwaitingWindow w;
    const std::string gone = on("claude:gone", testing::studio());
    const std::string pinned = on("claude:pinned", testing::studio());
    const std::string elsewhere = on("claude:else", other());
    const std::string here = "claude:here";
    w.openAwaiting({SessionRow{.key = gone}.summary(),
                    SessionRow{.key = pinned, .isPinned = true}.summary(),
                    SessionRow{.key = elsewhere}.summary(), SessionRow{.key = here}.summary()});

    struct Step {
        bool listedCompletely;
        std::vector<std::string> open;
        std::vector<std::string> marked;
    } steps[] = {
        // Answered, but its sessions were not all listed: nothing can be said yet.
        {false, {pinned, gone, elsewhere, here}, {gone, pinned, elsewhere, here}},
        // Listed: its marks go, and the tab of a session no longer listable goes with it; a
        // pinned session keeps its tab. Other computers' and this computer's marks stay.
        {true, {pinned, elsewhere, here}, {elsewhere, here}},
    };
    for (const Step &step : steps) {
        w.answer(testing::studio(), step.listedCompletely);
        auto open = w.f.openKeys();
        std::sort(open.begin(), open.end());
        auto expected = step.open;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(open, expected) << step.listedCompletely;
        for (const std::string &k : {gone, pinned, elsewhere, here}) {
            const bool shouldBe =
                std::find(step.marked.begin(), step.marked.end(), k) != step.marked.end();
            EXPECT_EQ(w.marked(k), shouldBe) << k << " after listed=" << step.listedCompletely;
        }
    }
}

// This computer's tmux server, unread at start-up, is read when asked again: the local tabs stop
// waiting and one that only the waiting kept goes; one pinned or marked lost stays, and another
// computer's tab waits on for its own.
TEST(AwaitingServers, ThisComputersLateSurveyLetsGoOfTheTabsOnlyTheWaitingKept) {
    AwaitingWindow w;
    core::HostedSurvey unread;
    unread.shortfall = "list-panes did not answer";
    w.f.runner.processes->hosted = {unread, core::HostedSurvey{}};
    w.f.runner.run(w.f.runner.runner->hosting().adoptHostedSessions());
    const std::string gone = "claude:gone";
    const std::string pinned = "claude:pinned";
    const std::string lost = "claude:lost";
    const std::string remote = on("claude:r", testing::studio());
    w.openAwaiting({SessionRow{.key = gone}.summary(),
                    SessionRow{.key = pinned, .isPinned = true}.summary(),
                    SessionRow{.key = lost}.summary(), SessionRow{.key = remote}.summary()});
    w.f.fixture.openSessions.markProcessLost({{key(lost), OpenSessions::LostProcess{}}});
    ASSERT_TRUE(w.f.runner.runner->hosting().hostedShortfall());

    w.f.runner.advance(std::chrono::seconds(2)); // the first asking again
    w.f.settle();
    ASSERT_FALSE(w.f.runner.runner->hosting().hostedShortfall());
    auto open = w.f.openKeys();
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{lost, pinned, remote}));
    for (const std::string &k : {pinned, lost})
        EXPECT_FALSE(w.marked(k)) << k;
    EXPECT_TRUE(w.marked(remote));
    EXPECT_TRUE(w.f.fixture.openSessions.lostMark(key(lost)));
}

TEST(AwaitingServers, AHeldRunEndsTheWaitingBeforeTheMarkGoes) {
    const std::string remote = on("claude:r", testing::studio());
    struct Case {
        bool withRunner;
        bool markIt;
        bool holdRun;
        bool awaiting;
    } cases[] = {
        {true, true, false, true},
        {true, true, true, false},
        {true, false, false, false},
        // Without a runner the mark alone decides.
        {false, true, false, true},
        {false, false, false, false},
    };
    for (const Case &c : cases) {
        AwaitingWindow w(c.withRunner);
        const SessionSummary tab = SessionRow{.key = remote}.summary();
        w.f.fixture.openSessions.append({tab});
        if (c.markIt)
            w.f.fixture.openSessions.awaitServer({tab.key()});
        if (c.holdRun)
            w.f.recordRun(remote, 1);
        EXPECT_EQ(w.window->foreignViews().isAwaitingServer(tab), c.awaiting)
            << "runner " << c.withRunner << " mark " << c.markIt << " run " << c.holdRun;
        EXPECT_EQ(w.marked(remote), c.markIt) << "the mark itself is left to its clearing";
    }
}

TEST(AwaitingServers, ARestoredWindowGathersTheShellsOfAComputerThatAnswered) {
    AwaitingWindow w;
    int deliveries = 0;
    w.window->addRowsFollower([&](const std::vector<SessionSummary> &) { ++deliveries; });
    w.window->start();
    // The first list and the restore gather shells too: on a loaded machine they can come late,
    // so the shell opens only after both.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        w.f.settle();
        return deliveries > 0 && w.window->saving().hasRestored();
    }));
    const std::string beside = on("claude:s", testing::studio());
    w.f.runner.machines->connected.insert(testing::studio().rawValue());
    detach(openShell(w.f.runner.runner->shells(), key(beside)), "a shell on a computer");
    w.f.settle();
    ASSERT_FALSE(w.f.fixture.openSessions.contains(key(beside)));

    w.answer(testing::studio(), false);
    EXPECT_TRUE(w.f.fixture.openSessions.contains(key(beside)))
        << "the shell beside a session without a tab is given one";
}

// A restart with tabs on a computer that has not answered yet: as at start-up, the machines
// model shows the stored computer, off, and the runner knows nothing of its sessions yet.
TEST(AwaitingServers, RestoredTabsOfAComputerNotYetAnsweredWaitForIt) {
    const Machine stored("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const std::string transcript = on("claude:t", stored.id());
    const std::string endedBefore = on("claude:e", stored.id());
    const Execution launched =
        testing::execution(8, ExecutionHost::remoteTmux(stored.id(), "/s", "cv-launch"));
    const std::string unbound = SessionKey::launch(launched.id(), stored.id()).rawValue();
    const std::string unshown = on("claude:u", other());
    const std::string execution = testing::executionID(7).toJson().dump();

    WindowOverAComputer over(stored);
    ActionsFixture &f = over.f;
    for (const std::string &k : {transcript, endedBefore, unshown})
        f.fixture.addSession(k, "2024-03-01 10:00:00.000");
    f.fixture.putSaved("window", R"({"recent":[")" + transcript + R"(",")" + unbound + R"(",")" +
                                     endedBefore + R"(",")" + unshown +
                                     R"("],"sidebarVisible":true,"openSession":")" + transcript +
                                     R"(","unended":[{"tab":")" + transcript + R"(","execution":)" +
                                     execution + R"(},{"tab":")" + unbound + R"(","execution":)" +
                                     execution + R"(}]})");
    AppModel &window = over.startWindow();
    ASSERT_TRUE(window.saving().hasRestored());

    struct Expected {
        std::string key;
        bool open;
        bool waiting;
        bool lost;
    } cases[] = {
        // The session with a transcript waits for its computer, with the run it had.
        {transcript, true, true, true},
        // Ended before the quit: it waits too, with nothing to say of a process.
        {endedBefore, true, true, false},
        // Found nowhere yet (neither listed nor run): dropped, until the computer answers.
        {unbound, false, false, false},
        // A computer the machines model does not show: nothing to wait for.
        {unshown, false, false, false},
    };
    const OpenSessions &open = f.fixture.openSessions;
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(open.contains(key(c.key)), c.open);
        EXPECT_EQ(open.isAwaitingServer(key(c.key)), c.waiting);
        EXPECT_EQ(open.lostMark(key(c.key)).has_value(), c.lost);
    }
    EXPECT_EQ(open.lostMark(key(transcript))->execution, testing::executionID(7));
    ASSERT_TRUE(window.tabs().openSession());
    EXPECT_EQ(window.tabs().openSession()->key(), key(transcript));

    // The computer answers holding the unbound launch: its run becomes a tab again.
    core::HostedSurvey survey;
    survey.adopted.push_back({launched, std::nullopt});
    f.runner.processes->remoteQueue->push(core::RemoteHostingEvent::adopted(stored.id(), survey));
    f.runner.processes->remoteQueue->push(core::RemoteHostingEvent::answered(stored.id(), true));
    f.settle();
    EXPECT_TRUE(open.contains(key(unbound)));
    EXPECT_TRUE(open.contains(key(transcript)));
    EXPECT_FALSE(open.isAwaitingServer(key(transcript)));
}

// A session on a computer that ran when the window was saved but had no conversation yet (the
// agent started, no prompt typed): a restart before the computer answers keeps its tab, in
// front where it was, waiting for the computer as a session with a transcript does, with nothing
// said of a lost process. The computer answers: holding its run, the tab is that run's, with
// its folder; without it, the tab goes, from the front too, as it has nothing else to show. It
// was dropped, found
// neither in the index nor among the runs, and the window opened on nothing in front.
TEST(AwaitingServers, ARestoredTabWithoutAConversationWaitsForItsComputer) {
    const Machine stored("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const std::string fresh = on("claude:f", stored.id());
    const std::string execution = testing::executionID(5).toJson().dump();
    const Execution run =
        testing::execution(5, ExecutionHost::remoteTmux(stored.id(), "/s", "cv-f"), 0, std::nullopt,
                           ProviderID::claudeCode, "/home/me/proj");
    for (const bool runLivesOn : {true, false}) {
        SCOPED_TRACE(runLivesOn ? "its run lives on there" : "its run is gone");
        WindowOverAComputer over(stored);
        ActionsFixture &f = over.f;
        f.fixture.putSaved("window", R"({"recent":[")" + fresh +
                                         R"("],"sidebarVisible":true,"openSession":")" + fresh +
                                         R"(","unended":[{"tab":")" + fresh + R"(","execution":)" +
                                         execution + R"(}]})");
        AppModel &window = over.startWindow();
        ASSERT_TRUE(window.saving().hasRestored());
        const OpenSessions &open = f.fixture.openSessions;
        ASSERT_TRUE(open.contains(key(fresh))) << ::testing::PrintToString(f.openKeys());
        EXPECT_TRUE(open.isAwaitingServer(key(fresh)));
        EXPECT_FALSE(open.lostMark(key(fresh)));
        ASSERT_TRUE(window.tabs().openSession());
        EXPECT_EQ(window.tabs().openSession()->key(), key(fresh));
        EXPECT_EQ(window.tabs().openSession()->displayName(), "New Claude Code session");

        core::HostedSurvey survey;
        if (runLivesOn)
            survey.adopted.push_back({run, key(fresh)});
        f.runner.processes->remoteQueue->push(
            core::RemoteHostingEvent::adopted(stored.id(), survey));
        f.runner.processes->remoteQueue->push(
            core::RemoteHostingEvent::answered(stored.id(), true));
        f.settle();
        EXPECT_FALSE(open.isAwaitingServer(key(fresh)));
        EXPECT_EQ(open.contains(key(fresh)), runLivesOn) << ::testing::PrintToString(f.openKeys());
        if (!runLivesOn) {
            EXPECT_FALSE(window.tabs().openSession()) << "the gone tab stays in front";
            continue;
        }
        EXPECT_FALSE(window.foreignViews().isAwaitingServer(*window.tabs().openSession()));
        ASSERT_TRUE(window.tabs().openSession());
        EXPECT_EQ(window.tabs().openSession()->key(), key(fresh));
        EXPECT_EQ(window.tabs().openSession()->workingDirectory(),
                  std::optional<std::filesystem::path>("/home/me/proj"));
    }
}

// The restore looks its saved tabs up one after the other, and a computer may answer meanwhile:
// its tabs kept while it had not are not left waiting for an answer that came already. The one
// that lost its process stays, marked lost; the one nothing lists any more goes.
TEST(AwaitingServers, AComputerThatAnswersDuringTheRestoreLeavesNoTabWaitingForIt) {
    const Machine stored("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const std::string lost = on("claude:l", stored.id());
    const std::string unlisted = on("claude:u", stored.id());
    const std::string lookedUpLast = "claude:last";
    const std::string execution = testing::executionID(7).toJson().dump();

    // Before the window, which outlives what it reads.
    testing::FakeSessionStore store;
    std::mutex gate;
    std::condition_variable moved;
    bool reached = false, released = false;
    WindowOverAComputer over(stored);
    ActionsFixture &f = over.f;
    store.state["window"] =
        bytes::fromText(R"({"recent":[")" + lost + R"(",")" + unlisted + R"(",")" + lookedUpLast +
                        R"("],"sidebarVisible":true,"unended":[{"tab":")" + lost +
                        R"(","execution":)" + execution + R"(}]})");
    store.listing = [](const SessionFilter &) { return std::vector<SessionSummary>{}; };
    // The last look-up waits until the test has let the computer answer.
    store.finding = [&](const SessionKey &asked) -> std::optional<SessionSummary> {
        if (asked.rawValue() != lookedUpLast)
            return SessionRow{.key = asked.rawValue()}.summary();
        std::unique_lock held(gate);
        reached = true;
        moved.notify_all();
        moved.wait(held, [&] { return released; });
        return std::nullopt;
    };
    WindowContext context = f.context();
    context.machines = &over.machines;
    context.store = &store;
    f.windows.push_back(std::make_unique<AppModel>(WindowID::primary(), context));
    AppModel &window = *f.windows.back();
    window.setWindows(&f.fixture.peers);
    window.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EventLoop::drain();
            std::lock_guard held(gate);
            return reached;
        },
        30'000));
    f.runner.processes->remoteQueue->push(core::RemoteHostingEvent::answered(stored.id(), true));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EventLoop::drain();
            return f.runner.runner->hosting().listedMachines().contains(stored.id());
        },
        30'000));
    {
        std::lock_guard held(gate);
        released = true;
    }
    moved.notify_all();
    ASSERT_TRUE(f.fixture.waitFor([&] { return window.saving().hasRestored(); }));

    const OpenSessions &open = f.fixture.openSessions;
    EXPECT_TRUE(open.contains(key(lost)));
    EXPECT_FALSE(open.isAwaitingServer(key(lost)));
    EXPECT_FALSE(window.foreignViews().isAwaitingServer(SessionRow{.key = lost}.summary()));
    ASSERT_TRUE(open.lostMark(key(lost)));
    EXPECT_EQ(open.lostMark(key(lost))->execution, testing::executionID(7));
    EXPECT_FALSE(open.contains(key(unlisted))) << "no longer listable";
    EXPECT_FALSE(open.isAwaitingServer(key(unlisted)));
    window.stop();
    f.settle();
}

// A quit with a session of another computer in front, then a start before that computer
// answers: the tab comes back in front, waiting for its computer. Its run lives on there, ended
// while this application watched, or never ran here, when the shells beside it, held there,
// give it its tab; shells that end with the quit leave the tab of a run that lives on alone.
TEST(AwaitingServers, ARemoteSessionInFrontAtTheQuitComesBackWaitingForItsComputer) {
    const Machine stored("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const std::string remote = on("claude:t", stored.id());
    const std::string created = "2024-03-01 10:00:00.000";
    enum class Run { running, endedHere, notRunHere };
    struct Case {
        const char *name;
        Run run;
        int shells;
        bool shellsEndWithTheQuit;
    } cases[] = {
        {"running, nothing beside it", Run::running, 0, false},
        {"running, shells that end with the quit", Run::running, 2, true},
        {"ended here, shells held there", Run::endedHere, 2, false},
        {"never ran here, shells held there", Run::notRunHere, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> saved;
        {
            WindowOverAComputer over(stored);
            ActionsFixture &f = over.f;
            f.fixture.addSession(remote, created, "t");
            const Execution run =
                testing::execution(3, ExecutionHost::remoteTmux(stored.id(), "/s", "cv-t"));
            if (c.run != Run::notRunHere)
                f.runner.recordBeforeWindows(remote, run);
            AppModel &window = over.startWindow();
            ASSERT_TRUE(window.saving().hasRestored());
            const std::optional<SessionSummary> session = f.fixture.store.session(key(remote));
            ASSERT_TRUE(session);
            window.opening().open(*session, false);
            f.runner.machines->connected.insert(stored.id().rawValue());
            for (int n = 0; n < c.shells; ++n)
                detach(openShell(f.runner.runner->shells(), key(remote)), "a shell beside it");
            f.settle();
            ASSERT_EQ(f.runner.runner->shells().shells(key(remote)).size(),
                      static_cast<std::size_t>(c.shells));
            if (c.run == Run::endedHere)
                f.runner.post(core::ExecutionEvent::exited(run.ended(ExitStatus::exited(1))));
            // The computer's answer gathers the shells of a session without a tab.
            f.runner.processes->remoteQueue->push(
                core::RemoteHostingEvent::answered(stored.id(), true));
            f.settle();
            ASSERT_TRUE(f.fixture.openSessions.contains(key(remote)));
            window.tabs().setOpenSession(*session);
            detach(f.runner.runner->stopping().quit(QuitPrompt::Choice::quit), "the quit");
            f.settle();
            ASSERT_TRUE(f.fixture.saved("window"));
            if (c.shellsEndWithTheQuit) {
                SessionShells &shells = f.runner.runner->shells();
                for (const SessionShells::Shell &shell : shells.shells(key(remote)))
                    f.runner.post(core::ExecutionEvent::shellEnded(
                        shell.execution.ended(ExitStatus::signalled(1))));
            }
            f.settle();
            EXPECT_TRUE(f.fixture.openSessions.contains(key(remote))) << "after the quit";
            window.stop();
            f.settle();
            saved = f.fixture.saved("window");
        }
        ASSERT_TRUE(saved);

        WindowOverAComputer over(stored);
        ActionsFixture &f = over.f;
        f.fixture.addSession(remote, created, "t");
        f.fixture.putSaved("window", *saved);
        AppModel &window = over.startWindow();
        ASSERT_TRUE(window.saving().hasRestored());
        const OpenSessions &open = f.fixture.openSessions;
        EXPECT_TRUE(open.contains(key(remote))) << *saved;
        EXPECT_TRUE(open.isAwaitingServer(key(remote)));
        EXPECT_EQ(open.lostMark(key(remote)).has_value(), c.run == Run::running);
        ASSERT_TRUE(window.tabs().openSession());
        EXPECT_EQ(window.tabs().openSession()->key(), key(remote));
    }
}

// A session started on another computer has its tab under the launch until the run tells the
// conversation it writes and the index knows it; only a run that lives binds its tab. A quit,
// then a start before that computer answers: a tab bound while the run lived comes back waiting
// under the conversation; a launch whose run ended before the index knew its conversation kept
// its launch tab, which the next start finds nowhere and drops.
TEST(AwaitingServers, ARemoteLaunchIsBoundToItsConversationOnlyWhileItsRunLives) {
    const Machine stored("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const std::string conversation = on("claude:t", stored.id());
    const Execution launched =
        testing::execution(8, ExecutionHost::remoteTmux(stored.id(), "/s", "cv-launch"));
    const std::string launch = SessionKey::launch(launched.id(), stored.id()).rawValue();
    const std::string created = "2024-03-01 10:00:00.000";
    for (const bool indexedWhileItRuns : {true, false}) {
        SCOPED_TRACE(indexedWhileItRuns ? "indexed while it runs" : "indexed once it ended");
        std::optional<std::string> saved;
        {
            WindowOverAComputer over(stored);
            ActionsFixture &f = over.f;
            AppModel &window = over.startWindow();
            ASSERT_TRUE(window.saving().hasRestored());
            if (indexedWhileItRuns)
                f.fixture.addSession(conversation, created, "t");
            core::LiveConversation wrote;
            wrote.instance.machine.emplace(stored.id());
            wrote.sessionID.emplace("t");
            f.runner.record(launch, launched, {wrote});
            f.settle();
            if (indexedWhileItRuns) {
                // The binding looks the conversation up in the index, off the main thread.
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    f.settle();
                    return f.fixture.openSessions.contains(key(conversation));
                })) << ::testing::PrintToString(f.openKeys());
            } else {
                ASSERT_TRUE(f.fixture.openSessions.contains(key(launch)));
                f.runner.post(core::ExecutionEvent::exited(launched.ended(ExitStatus::exited(0))));
                f.settle();
                // The index learns of the conversation now: the rows it delivers are
                // reconciled, and the ended run binds nothing.
                int deliveries = 0;
                window.addRowsFollower([&deliveries](const auto &) { ++deliveries; });
                f.fixture.addSession(conversation, created, "t");
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    f.settle();
                    return deliveries > 0;
                }));
                f.settle();
                EXPECT_TRUE(f.fixture.openSessions.contains(key(launch)))
                    << ::testing::PrintToString(f.openKeys());
                EXPECT_FALSE(f.fixture.openSessions.contains(key(conversation)));
            }
            window.tabs().setOpenSession(f.fixture.openSessions.sessions().front());
            detach(f.runner.runner->stopping().quit(QuitPrompt::Choice::quit), "the quit");
            f.settle();
            window.stop();
            f.settle();
            saved = f.fixture.saved("window");
        }
        ASSERT_TRUE(saved);

        WindowOverAComputer over(stored);
        ActionsFixture &f = over.f;
        f.fixture.addSession(conversation, created, "t");
        f.fixture.putSaved("window", *saved);
        AppModel &window = over.startWindow();
        ASSERT_TRUE(window.saving().hasRestored());
        const OpenSessions &open = f.fixture.openSessions;
        EXPECT_FALSE(open.contains(key(launch))) << *saved;
        if (indexedWhileItRuns) {
            EXPECT_TRUE(open.contains(key(conversation))) << *saved;
            EXPECT_TRUE(open.isAwaitingServer(key(conversation)));
            ASSERT_TRUE(window.tabs().openSession());
            EXPECT_EQ(window.tabs().openSession()->key(), key(conversation));
        } else {
            EXPECT_TRUE(open.sessions().empty()) << ::testing::PrintToString(f.openKeys());
        }
    }
}

TEST(AwaitingServers, TheWindowClosingMidListingOrBeforeTheAnswerTouchesNothing) {
    AwaitingWindow w;
    const std::string remote = on("claude:r", testing::studio());
    w.window->start();
    w.f.settle();
    w.openAwaiting({SessionRow{.key = remote}.summary()});
    // The window's shell listing starts and the window goes before it ends.
    w.window->foreignViews().machineAnswered(testing::studio());
    w.f.windows.clear();
    w.f.settle();
    // A later answer finds no window to take it.
    w.answer(testing::studio(), true);
    EXPECT_TRUE(w.marked(remote));
}

} // namespace
} // namespace corvane::ui
