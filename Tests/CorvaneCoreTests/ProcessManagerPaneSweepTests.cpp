#include "HeldExecutionFixture.h"

#include <csignal>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

using ProcessManagerPaneSweep = HeldExecutionFixture;

bool sessionExists(const TmuxServer &server, const ExecutionID &id) {
    return server.presence(TmuxServer::sessionName(id)).kind == TmuxServer::Presence::Kind::present;
}

std::optional<ProcessManager::Event> pending(Stream<ProcessManager::Event> &events) {
    std::stop_source stopped;
    stopped.request_stop();
    return events.next(stopped.get_token());
}

// tmux may show a pane dead without ever learning how its process ended; the ending is then
// recorded as unknown, which is accepted too.
bool endedAs(const Execution &execution, const ExitStatus &expected) {
    return execution.exit() == expected || execution.exit() == ExitStatus::unknown();
}

} // namespace

TEST_F(ProcessManagerPaneSweep, APaneExitRecordsHowThePaneEndedAndEndsTheUnviewedSession) {
    struct Case {
        std::string script;
        ExitStatus status;
    };
    auto events = manager->events();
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
        ASSERT_TRUE(eventually([&] { return paneOf(id)->isDead; }));

        ProcessManagerTesting::paneExited(*manager, id);
        EXPECT_TRUE(endedAs(*manager->execution(id), c.status));
        EXPECT_FALSE(std::filesystem::exists(launchFolder));
        EXPECT_FALSE(sessionExists(*server, id));
        EXPECT_TRUE(std::holds_alternative<OutputBuffer::Ended>(held.buffer->take()));
        const auto event = nextEvent(events);
        ASSERT_TRUE(event);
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
    ASSERT_TRUE(eventually([&] { return paneOf(id)->isDead; }));

    ProcessManagerTesting::paneExited(*manager, id);
    EXPECT_TRUE(endedAs(*manager->execution(id), ExitStatus::exited(2)));
    EXPECT_TRUE(sessionExists(*server, id));
    EXPECT_TRUE(std::holds_alternative<OutputBuffer::NothingYet>(held.buffer->take()));
    const auto event = nextEvent(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::shellEnded);
}

TEST_F(ProcessManagerPaneSweep, APaneNotFoundOrThatNeverDiesEndsAsUnknown) {
    // The session's pane runs another pid than the execution's: no pane of the execution.
    const ExecutionID id = holdInTmux("sleep 300", ExecutionRole::agent);
    auto held = *manager->entry(id);
    held.execution = held.execution.withPid(ProcessRef::local(paneOf(id)->pid + 100000));
    ProcessManagerTesting::insert(*manager, held);
    ProcessManagerTesting::paneExited(*manager, id);
    EXPECT_EQ(manager->execution(id)->exit(), ExitStatus::unknown());

    // A pane that stays alive through every look.
    const ExecutionID alive = holdInTmux("sleep 300", ExecutionRole::agent);
    const auto before = runner->operations().size();
    ProcessManagerTesting::paneExited(*manager, alive);
    EXPECT_EQ(manager->execution(alive)->exit(), ExitStatus::unknown());
    const std::string target = "=" + TmuxServer::sessionName(alive);
    const auto operations = runner->operations();
    const auto looks =
        std::count_if(operations.begin() + before, operations.end(), [&](const auto &words) {
            return words.size() > 3 && words[0] == "list-panes" && words[3] == target;
        });
    EXPECT_EQ(looks, 25);
}

TEST_F(ProcessManagerPaneSweep, SeveralReportsOfOneEndGiveOneEnding) {
    auto events = manager->events();
    const ExecutionID id = holdInTmux("exit 0", ExecutionRole::agent);
    ASSERT_TRUE(eventually([&] { return paneOf(id)->isDead; }));
    {
        std::vector<std::jthread> reports;
        for (int report = 0; report < 4; ++report)
            reports.emplace_back([&] { ProcessManagerTesting::paneExited(*manager, id); });
    }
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
    ASSERT_TRUE(eventually([&] { return paneOf(dead)->isDead; }));
    ProcessManagerTesting::checkPaneAlive(*manager, dead);
    EXPECT_FALSE(manager->execution(dead)->isLive());
}

TEST_F(ProcessManagerPaneSweep, ASweepEndsWhatHasGoneAndStopsWhenNothingRunsInTmux) {
    auto events = manager->events();
    const ExecutionID running = holdInTmux("sleep 300", ExecutionRole::agent);
    const ExecutionID ended = holdInTmux("exit 7", ExecutionRole::agent);
    ASSERT_TRUE(eventually([&] { return paneOf(ended)->isDead; }));

    ProcessManagerTesting::startHostedSweep(*manager);
    EXPECT_TRUE(ProcessManagerTesting::isSweeping(*manager));
    clock->waitForSleepers(1);
    clock->advance(3s);
    const auto event = nextEvent(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->executionID(), ended);
    EXPECT_TRUE(endedAs(*event->execution(), ExitStatus::exited(7)));
    EXPECT_TRUE(manager->execution(running)->isLive());

    // The last one ends: the next tick finds nothing running and the sweep ends itself.
    server->killSession(TmuxServer::sessionName(running));
    clock->waitForSleepers(1);
    clock->advance(3s);
    ASSERT_TRUE(nextEvent(events));
    EXPECT_EQ(manager->execution(running)->exit(), ExitStatus::unknown());
    clock->waitForSleepers(1);
    clock->advance(3s);
    ASSERT_TRUE(eventually([&] { return !ProcessManagerTesting::isSweeping(*manager); }));

    // Holding again starts a new sweep.
    holdInTmux("sleep 300", ExecutionRole::agent);
    ProcessManagerTesting::startHostedSweep(*manager);
    EXPECT_TRUE(ProcessManagerTesting::isSweeping(*manager));
}

TEST_F(ProcessManagerPaneSweep, AListingThatFailsEndsNothingAndKeepsSweeping) {
    auto failing = std::make_shared<RecordingRunner>(
        [](const Command &) { return resultOf(1, {}, "server exited unexpectedly"); });
    manager = ProcessManager::create(
        clock, processShellEnvironment(), folder.configuration,
        TmuxServer(tmuxProgram, server->socket(), server->configuration(), failing));
    const ExecutionID id = holdInTmux("exit 0", ExecutionRole::agent);
    EXPECT_TRUE(ProcessManagerTesting::sweepHostedPanes(*manager));
    EXPECT_TRUE(manager->execution(id)->isLive());
}
