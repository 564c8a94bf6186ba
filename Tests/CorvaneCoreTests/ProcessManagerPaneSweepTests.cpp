#include "HeldExecutionFixture.h"
#include "model/Json.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

std::optional<ProcessManager::Event> pending(Stream<ProcessManager::Event> &events) {
    std::stop_source stopped;
    stopped.request_stop();
    return events.next(stopped.get_token());
}

// Whether tmux shows the pane dead and tells how it ended: a pane exit then records the ending
// at its first look.
bool deadWithItsEnd(const std::optional<TmuxServer::Pane> &pane) {
    return pane && pane->isDead && pane->exit() && *pane->exit() != ExitStatus::unknown();
}

// Which session's looks a statusless tmux hides, and for how many looks.
struct HiddenStatus {
    explicit HiddenStatus(int hidden) : hidden(hidden) {}
    std::mutex lock;
    std::string session;
    int hidden;
    int looks = 0;
};

// Answers the looks at the hidden session's pane as a pane that is dead but does not tell how it
// ended, for the first `hidden` looks; every other command runs for real.
std::shared_ptr<RecordingRunner> statuslessRunner(const std::shared_ptr<HiddenStatus> &hiding) {
    auto runner = std::make_shared<RecordingRunner>();
    runner->on(
        [hiding](const Command &command) {
            std::lock_guard guard(hiding->lock);
            const bool look = !hiding->session.empty() && command.arguments.size() > 8 &&
                              command.arguments[5] == "list-panes" &&
                              command.arguments[8] == "=" + hiding->session;
            return look && hiding->looks++ < hiding->hidden;
        },
        [real = runner.get()](const Command &command) {
            auto result = real->runForReal(command);
            auto pane = TmuxServer::paneFromLine(result.outputText());
            if (!pane)
                return result;
            return resultOf(0,
                            pane->session + "\t" + std::to_string(pane->pid) + "\t1\t\t\t\t\t\n");
        });
    return runner;
}

// tmux may show a pane dead without ever learning how its process ended; the ending is then
// recorded as unknown, which is accepted too.
bool endedAs(const Execution &execution, const ExitStatus &expected) {
    return execution.exit() == expected || execution.exit() == ExitStatus::unknown();
}

class ProcessManagerPaneSweep : public HeldExecutionFixture {
protected:
    // A session the manager does not hold keeps the server up between the cases of a test:
    // without it, the server exits with the last session a pane exit ends, and the next case's
    // session may be made while it does.
    void keepServerUp() {
        server->createSession("keeper", folder.folder, {"/bin/sh", "-c", "exec sleep 600"}, {}, 80,
                              24);
    }

    // Waits for the pane to die and, briefly, for tmux to tell how it ended, which it may
    // never learn; whether it told.
    bool diedAndTold(const ExecutionID &id) {
        EXPECT_TRUE(eventually([&] { return paneOf(id) && paneOf(id)->isDead; }));
        return eventually([&] { return deadWithItsEnd(paneOf(id)); }, 2s);
    }

    // Whether the execution's ending gets recorded, with the manager's clock moving on for the
    // looks again at a pane whose end tmux did not tell at once.
    bool endingRecorded(const ExecutionID &id) {
        ClockDriver driver(clock, 100ms);
        return eventually([&] { return !manager->execution(id)->isLive(); });
    }
};

} // namespace

TEST_F(ProcessManagerPaneSweep, APaneExitRecordsHowThePaneEndedAndEndsTheUnviewedSession) {
    struct Case {
        std::string script;
        ExitStatus status;
    };
    auto events = manager->events();
    keepServerUp();
    for (const Case &c :
         {Case{"exit 0", ExitStatus::exited(0)}, Case{"exit 3", ExitStatus::exited(3)},
          Case{"kill -TERM $$", ExitStatus::signalled(SIGTERM)}}) {
        SCOPED_TRACE(c.script);
        const ExecutionID id = holdInTmux(c.script, ExecutionRole::agent);
        auto held = *manager->entry(id);
        const auto launchFolder = manager->launchDirectory(id);
        std::filesystem::create_directories(launchFolder);
        held.supportDirectory = launchFolder;
        ProcessManagerTesting::insert(*manager, held);
        // Once tmux tells how the pane ended, one look records it.
        const bool told = diedAndTold(id);
        ProcessManagerTesting::paneExited(*manager, id);
        if (told) {
            EXPECT_EQ(manager->execution(id)->exit(), c.status);
        } else {
            ASSERT_TRUE(endingRecorded(id));
            EXPECT_TRUE(endedAs(*manager->execution(id), c.status));
        }
        // The event comes last, after the folder, the session and the buffer are done with.
        const auto event = nextEvent(events);
        ASSERT_TRUE(event);
        EXPECT_FALSE(std::filesystem::exists(launchFolder));
        EXPECT_FALSE(sessionExists(*server, id));
        EXPECT_TRUE(std::holds_alternative<OutputBuffer::Ended>(held.buffer->take()));
        EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::exited);
        EXPECT_EQ(event->execution()->exit(), manager->execution(id)->exit());
    }
}

TEST_F(ProcessManagerPaneSweep, AViewedSessionStaysWithItsDeadPaneAndAShellEndsAsAShell) {
    auto events = manager->events();
    const ExecutionID id = holdInTmux("exit 2", ExecutionRole::shell);
    auto held = *manager->entry(id);
    auto viewer = std::make_shared<PseudoTerminal>(
        "/bin/sh", std::vector<std::string>{"sh", "-c", "sleep 300"}, std::vector<std::string>{},
        folder.folder, 80, 24, false, false);
    held.terminal = viewer;
    ProcessManagerTesting::insert(*manager, held);
    diedAndTold(id);
    ProcessManagerTesting::paneExited(*manager, id);
    ASSERT_TRUE(endingRecorded(id));
    EXPECT_TRUE(endedAs(*manager->execution(id), ExitStatus::exited(2)));
    EXPECT_TRUE(sessionExists(*server, id));
    EXPECT_TRUE(std::holds_alternative<OutputBuffer::NothingYet>(held.buffer->take()));
    const auto event = nextEvent(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::shellEnded);
}

TEST_F(ProcessManagerPaneSweep, APaneNotFoundOrThatNeverDiesEndsAsUnknown) {
    keepServerUp();
    // The session's pane runs another pid than the execution's: no pane of the execution.
    const ExecutionID id = holdInTmux("sleep 300", ExecutionRole::agent);
    auto held = *manager->entry(id);
    held.execution = held.execution.withPid(ProcessRef::local(paneOf(id)->pid + 100000));
    ProcessManagerTesting::insert(*manager, held);
    ProcessManagerTesting::paneExited(*manager, id);
    EXPECT_EQ(manager->execution(id)->exit(), ExitStatus::unknown());

    // A pane that stays alive: the look does not wait for it, but looks again later, on the
    // manager's clock, and gives up after a bounded time.
    const ExecutionID alive = holdInTmux("sleep 300", ExecutionRole::agent);
    ProcessManagerTesting::paneExited(*manager, alive);
    EXPECT_TRUE(manager->execution(alive)->isLive());
    ClockDriver driver(clock, 100ms);
    ASSERT_TRUE(eventually([&] { return !manager->execution(alive)->isLive(); }));
    EXPECT_EQ(manager->execution(alive)->exit(), ExitStatus::unknown());
}

TEST_F(ProcessManagerPaneSweep, ADeadPaneThatDoesNotTellHowItEndedIsReadAgainLater) {
    struct Case {
        std::string name;
        int hiddenLooks;
        ExitStatus expected;
    };
    keepServerUp();
    for (const Case &c : std::vector<Case>{
             {"told after a few looks", 5, ExitStatus::exited(3)},
             {"never told", 1000000, ExitStatus::unknown()},
         }) {
        SCOPED_TRACE(c.name);
        const auto hiding = std::make_shared<HiddenStatus>(c.hiddenLooks);
        const auto statusless = statuslessRunner(hiding);
        manager = ProcessManager::create(
            clock, processShellEnvironment(), folder.configuration,
            TmuxServer(tmuxProgram, server->socket(), server->configuration(), statusless));
        const ExecutionID id = holdInTmux("exit 3", ExecutionRole::agent);
        // tmux itself may never learn the status; the pane's end is then unknown whatever.
        const bool told = diedAndTold(id);
        {
            std::lock_guard guard(hiding->lock);
            hiding->session = TmuxServer::sessionName(id);
        }

        ProcessManagerTesting::paneExited(*manager, id);
        EXPECT_TRUE(manager->execution(id)->isLive()) << "an ending without its status waits";
        ASSERT_TRUE(endingRecorded(id));
        // Unknown only where tmux did not tell in time; where the test's own look missed it,
        // the manager's later looks may still have been told.
        const auto exit = manager->execution(id)->exit();
        EXPECT_TRUE(exit == c.expected || (!told && exit == ExitStatus::unknown()))
            << (exit ? exit->toJson().dump() : "still live");
    }
}

TEST_F(ProcessManagerPaneSweep, ATmuxThatDoesNotAnswerAboutOneSessionDelaysNoOtherEnding) {
    // Runs every command for real, but holds those that name the stuck session until released:
    // a tmux that does not answer about that one session.
    auto hanging = std::make_shared<RecordingRunner>();
    manager = ProcessManager::create(
        clock, processShellEnvironment(), folder.configuration,
        TmuxServer(tmuxProgram, server->socket(), server->configuration(), hanging));
    auto events = manager->events();
    struct Release {
        RecordingRunner &runner;
        ~Release() { runner.release(); }
    } release{*hanging};

    // The first execution ends, and tmux hangs on the question how.
    const ExecutionID stuck = holdInTmux("exit 0", ExecutionRole::agent);
    hanging->hold(RecordingRunner::mentioning(TmuxServer::sessionName(stuck)));
    ProcessManagerTesting::armExitWatch(*manager, stuck);
    ASSERT_TRUE(hanging->waitUntilHolding());

    // The second ends meanwhile; its ending is recorded and announced all the same, found by
    // its own exit watch (no sweep runs here). The clock moves in small steps for the looks
    // again while tmux has not yet told how the pane ended.
    const ExecutionID other =
        holdInTmux("while [ ! -e '" + marker("go").string() + "' ]; do sleep 0.05; done; exit 4",
                   ExecutionRole::agent);
    ProcessManagerTesting::armExitWatch(*manager, other);
    std::ofstream(marker("go")) << "go";
    std::optional<ProcessManager::Event> event;
    ASSERT_TRUE(eventually(
        [&] {
            event = pending(events);
            if (!event)
                clock->advance(20ms);
            return event.has_value();
        },
        15s, 20ms));
    EXPECT_EQ(event->executionID(), other);
    EXPECT_TRUE(endedAs(*event->execution(), ExitStatus::exited(4)));
    EXPECT_TRUE(hanging->isHolding()) << "the first execution's question is still unanswered";
    EXPECT_TRUE(manager->execution(stuck)->isLive());

    // Once tmux answers, the first ending follows.
    hanging->release();
    ClockDriver driver(clock, 20ms);
    ASSERT_TRUE(eventually([&] { return !manager->execution(stuck)->isLive(); }));
    EXPECT_TRUE(endedAs(*manager->execution(stuck), ExitStatus::exited(0)));
}

TEST_F(ProcessManagerPaneSweep, SeveralReportsOfOneEndGiveOneEnding) {
    auto events = manager->events();
    const ExecutionID id = holdInTmux("exit 0", ExecutionRole::agent);
    diedAndTold(id);
    {
        std::vector<std::jthread> reports;
        for (int report = 0; report < 4; ++report)
            reports.emplace_back([&] { ProcessManagerTesting::paneExited(*manager, id); });
    }
    ASSERT_TRUE(endingRecorded(id));
    ASSERT_TRUE(nextEvent(events));
    EXPECT_FALSE(pending(events));
}

TEST_F(ProcessManagerPaneSweep, ThePaneCheckActsOnlyOnADeadPaneOfTheApplicationsTmux) {
    // A live pane: nothing.
    const ExecutionID alive = holdInTmux("sleep 300", ExecutionRole::agent);
    ProcessManagerTesting::checkPaneAlive(*manager, alive);
    EXPECT_TRUE(manager->execution(alive)->isLive());

    // No pane at all: nothing.
    const ExecutionID vanished = holdInTmux("exit 0", ExecutionRole::agent);
    server->killSession(TmuxServer::sessionName(vanished));
    ProcessManagerTesting::checkPaneAlive(*manager, vanished);
    EXPECT_TRUE(manager->execution(vanished)->isLive());

    // A remote kind: nothing, whatever tmux here says.
    const ExecutionID elsewhere = holdInTmux("exit 0", ExecutionRole::agent);
    auto held = *manager->entry(elsewhere);
    held.hosted->kind =
        ProcessManager::Hosted::Kind::remote(*MachineID::fromRawValue("ba7816bf8f01"));
    ProcessManagerTesting::insert(*manager, held);
    ASSERT_TRUE(eventually([&] { return paneOf(elsewhere)->isDead; }));
    ProcessManagerTesting::checkPaneAlive(*manager, elsewhere);
    EXPECT_TRUE(manager->execution(elsewhere)->isLive());

    // A dead pane of our own: its ending.
    const ExecutionID dead = holdInTmux("exit 5", ExecutionRole::agent);
    diedAndTold(dead);
    ProcessManagerTesting::checkPaneAlive(*manager, dead);
    EXPECT_TRUE(endingRecorded(dead));
}

TEST_F(ProcessManagerPaneSweep, ASweepEndsWhatHasGoneAndStopsWhenNothingRunsInTmux) {
    auto events = manager->events();
    const ExecutionID running = holdInTmux("sleep 300", ExecutionRole::agent);
    const ExecutionID ended = holdInTmux("exit 7", ExecutionRole::agent);
    ASSERT_TRUE(eventually([&] { return paneOf(ended)->isDead; }));

    ProcessManagerTesting::startHostedSweep(*manager);
    EXPECT_TRUE(ProcessManagerTesting::isSweeping(*manager));
    {
        // Ticks go on while tmux has not yet told how the pane ended.
        ClockDriver driver(clock, 500ms);
        const auto event = nextEvent(events);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->executionID(), ended);
        EXPECT_TRUE(endedAs(*event->execution(), ExitStatus::exited(7)));
    }
    EXPECT_TRUE(manager->execution(running)->isLive());

    // The last one ends: a tick finds its pane gone (or the server, left without sessions,
    // gone or exiting), and the tick after finds nothing running and the sweep ends itself.
    server->killSession(TmuxServer::sessionName(running));
    {
        ClockDriver driver(clock, 500ms);
        ASSERT_TRUE(nextEvent(events));
        EXPECT_EQ(manager->execution(running)->exit(), ExitStatus::unknown());
        ASSERT_TRUE(eventually([&] { return !ProcessManagerTesting::isSweeping(*manager); }));
    }

    // Holding again starts a new sweep.
    holdInTmux("sleep 300", ExecutionRole::agent);
    ProcessManagerTesting::startHostedSweep(*manager);
    EXPECT_TRUE(ProcessManagerTesting::isSweeping(*manager));
}

TEST_F(ProcessManagerPaneSweep, AListingThatFailsEndsNothingAndKeepsSweeping) {
    auto failing = std::make_shared<RecordingRunner>([](const Command &) {
        return resultOf(1, {}, "error connecting to /s (Permission denied)");
    });
    manager = ProcessManager::create(
        clock, processShellEnvironment(), folder.configuration,
        TmuxServer(tmuxProgram, server->socket(), server->configuration(), failing));
    const ExecutionID id = holdInTmux("exit 0", ExecutionRole::agent);
    EXPECT_TRUE(ProcessManagerTesting::sweepHostedPanes(*manager));
    EXPECT_TRUE(manager->execution(id)->isLive());
}
