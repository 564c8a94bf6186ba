#include "CorvaneCore/Remote/Hosting/RemoteExit.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "RemoteHostingFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LocalShellRunner;
using testing::RemoteMachinesTest;

TEST_F(RemoteMachinesTest, ConnectsAndDisconnectsAMachineWithOrWithoutItsTmux) {
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::nullopt);
    manager->remote().machineDisconnected(machine);
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::nullopt);

    manager->remote().machineConnected(link(true), complete());
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::optional<bool>(true));
    const auto server = manager->remote().remoteServer(machine);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->socket(), folder.folder / "rt" / "tmux.sock");
    // A new connection tells the mirror both answers again.
    EXPECT_EQ(mirror->told(), (std::vector<std::string>{"hosts nothing", "no viewer"}));

    manager->remote().machineConnected(link(false), complete());
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::optional<bool>(false));
    EXPECT_EQ(manager->remote().remoteServer(machine), std::nullopt);
    EXPECT_EQ(mirror->told(), (std::vector<std::string>{"hosts nothing", "no viewer"}));

    manager->remote().machineDisconnected(machine);
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::nullopt);
    EXPECT_EQ(manager->remote().remoteServer(machine), std::nullopt);
}

// Nothing to clear costs no round trip: neither a connect that finds nothing to clear nor a
// clear of nothing runs the clear script, connected or not.
TEST_F(RemoteMachinesTest, AClearOfNothingRunsNoScript) {
    const auto held = link(true);
    const auto clearOfNothing = RemoteHostingScripts::clear({}, held.tmux).body;
    manager->remote().machineConnected(held, complete());
    manager->remote().clearRemote({}, machine);
    manager->remote().machineDisconnected(machine);
    manager->remote().clearRemote({}, machine);
    manager->remote().machineConnected(held, complete());
    const auto scripts = remote->scripts();
    EXPECT_FALSE(scripts.empty()) << "the connects ran their own scripts";
    for (const auto &script : scripts)
        EXPECT_NE(script.body, clearOfNothing);
}

TEST_F(RemoteMachinesTest, TellsTheMirrorOnlyWhatChanged) {
    manager->remote().machineConnected(link(true), complete());
    mirror->told();
    manager->remote().tellMirror(machine);
    EXPECT_TRUE(mirror->told().empty());
    hold(ExecutionHost::remoteTmux(machine, "/s", "cv-x"), ExecutionRole::agent,
         ProcessRef::remote(machine, 40));
    manager->remote().tellMirror(machine);
    EXPECT_EQ(mirror->told(), std::vector<std::string>{"hosts"});
    // Executions elsewhere say nothing about this machine.
    hold(ExecutionHost::remoteTmux(otherMachine, "/s", "cv-y"), ExecutionRole::agent,
         ProcessRef::remote(otherMachine, 41));
    manager->remote().tellMirror(machine);
    EXPECT_TRUE(mirror->told().empty());
}

TEST_F(RemoteMachinesTest, AnswersEachConnectionOnceUntilAListingWasComplete) {
    // Ticks are handled one at a time and in order: once a tick that moves this session's pid
    // was applied, every tick sent before it was handled too.
    const auto marker =
        hold(ExecutionHost::remoteDirect(machine), ExecutionRole::agent, std::nullopt, std::nullopt,
             0, ProcessManager::DirectSession{machine, "f", std::nullopt, false, false});
    std::int32_t moves = 0;
    auto tickAndSettle = [&] {
        HostingTick tick;
        tick.pidFiles[marker.description()] = ++moves;
        mirror->cast.send(tick);
        return eventually([&] {
            return manager->entry(marker)->execution.pid() == ProcessRef::remote(machine, moves);
        });
    };
    auto events = manager->remote().remoteEvents();
    auto next = [&] { return nextEvent(events); };

    manager->remote().machineConnected(link(true), incomplete());
    auto event = next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RemoteHostingEvent::Kind::adopted);
    EXPECT_EQ(event->survey.shortfall, std::optional<std::string>("tmux said no"));
    ASSERT_TRUE(tickAndSettle());
    ASSERT_TRUE(tickAndSettle());
    event = next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RemoteHostingEvent::Kind::answered);
    EXPECT_FALSE(event->listedCompletely);

    manager->remote().machineDisconnected(machine);
    manager->remote().machineConnected(link(true), complete());
    // The second tick of the first connection posted nothing: the connect's event is next.
    event = next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RemoteHostingEvent::Kind::adopted);
    EXPECT_EQ(event->survey.shortfall, std::nullopt);
    ASSERT_TRUE(tickAndSettle());
    event = next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RemoteHostingEvent::Kind::answered);
    EXPECT_TRUE(event->listedCompletely);

    // Once a complete listing was answered, no later connection answers again.
    manager->remote().machineConnected(link(true), incomplete());
    ASSERT_EQ(next()->kind, RemoteHostingEvent::Kind::adopted);
    ASSERT_TRUE(tickAndSettle());
    manager->remote().machineDisconnected(machine);
    manager->remote().machineConnected(link(true), incomplete());
    ASSERT_EQ(next()->kind, RemoteHostingEvent::Kind::adopted);
}

TEST_F(RemoteMachinesTest, NamesTheAgentsAndTheBoundShellsRunningOnAMachine) {
    const auto key = SessionKey::fromRawValue("claude:held");
    ASSERT_TRUE(key);
    const auto late = hold(ExecutionHost::remoteTmux(machine, "/s", "cv-a"), ExecutionRole::agent,
                           std::nullopt, key, 20);
    static_cast<void>(late);
    const auto direct = hold(ExecutionHost::remoteDirect(machine), ExecutionRole::agent,
                             ProcessRef::remote(machine, 50), std::nullopt, 10,
                             ProcessManager::DirectSession{machine, "f", "9", false, false});
    hold(ExecutionHost::remoteDirect(machine), ExecutionRole::shell,
         ProcessRef::remote(machine, 60), std::nullopt, 5,
         ProcessManager::DirectSession{machine, "g", std::nullopt, false, false});
    hold(ExecutionHost::remoteDirect(machine), ExecutionRole::shell, std::nullopt, std::nullopt, 5,
         ProcessManager::DirectSession{machine, "h", std::nullopt, false, false});
    hold(ExecutionHost::remoteForeignTmux(machine, "%1"), ExecutionRole::agent,
         ProcessRef::remote(machine, 70));
    hold(ExecutionHost::remoteTmux(otherMachine, "/s", "cv-b"), ExecutionRole::agent, std::nullopt);
    auto ended = entry(execution(ExecutionHost::remoteTmux(machine, "/s", "cv-c"),
                                 ExecutionRole::agent, std::nullopt));
    ended.execution = ended.execution.ended(ExitStatus::exited(0));
    ProcessManagerTesting::insert(*manager, std::move(ended));

    EXPECT_EQ(manager->remote().runningSessions(machine),
              (std::vector<SessionKey>{SessionKey::launch(direct, machine), *key}));
    EXPECT_EQ(manager->remote().connectionBoundShells(machine), std::vector<std::int32_t>{60});
    EXPECT_TRUE(manager->remote().runningSessions(MachineID::fromIdentity("none")).empty());
}

TEST_F(RemoteMachinesTest, TicksFollowTheProcessesOfDirectSessions) {
    manager->remote().machineConnected(link(false), complete());
    auto events = manager->remote().remoteEvents();
    const auto id =
        hold(ExecutionHost::remoteDirect(machine), ExecutionRole::agent, std::nullopt, std::nullopt,
             0, ProcessManager::DirectSession{machine, "f", std::nullopt, false, false});
    auto direct = [&] { return *manager->entry(id)->direct; };
    auto pid = [&] { return manager->entry(id)->execution.pid(); };
    auto send = [&](std::map<std::int32_t, std::string> starts) {
        HostingTick tick;
        tick.pidFiles[id.description()] = 77;
        tick.starts = std::move(starts);
        mirror->cast.send(tick);
        // The tick task hands ticks over one at a time: the next answered event cannot come,
        // so wait until the tick was applied.
        ASSERT_TRUE(eventually([&] { return pid().has_value() || direct().pidReused; }));
    };
    send({{77, "100"}});
    EXPECT_TRUE(eventually([&] { return direct().start == std::optional<std::string>("100"); }));
    EXPECT_EQ(pid(), ProcessRef::remote(machine, 77));
    // Another start for the same pid: the pid was taken by another process.
    HostingTick reused;
    reused.pidFiles[id.description()] = 77;
    reused.starts[77] = "200";
    mirror->cast.send(reused);
    EXPECT_TRUE(eventually([&] { return direct().pidReused; }));
    EXPECT_EQ(pid(), std::nullopt);
}

TEST_F(RemoteMachinesTest, AskedTheStartOfADirectSessionsProcessOnce) {
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    manager->remote().machineConnected(link(false), complete());
    const auto id = hold(ExecutionHost::remoteDirect(machine), ExecutionRole::agent,
                         ProcessRef::remote(machine, child), std::nullopt, 0,
                         ProcessManager::DirectSession{machine, "f", std::nullopt, false, false});
    HostingTick tick;
    tick.pidFiles[id.description()] = child;
    mirror->cast.send(tick);
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream words(line.substr(line.rfind(") ") + 2));
    std::string word;
    for (int field = 3; field <= 22; ++field)
        words >> word;
    EXPECT_TRUE(eventually(
        [&] { return manager->entry(id)->direct->start == std::optional<std::string>(word); }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(RemoteMachinesTest, ARemovalForgetsEveryExecutionOfTheMachineEvenUnreached) {
    auto events = manager->events();
    const auto agent = hold(ExecutionHost::remoteTmux(machine, "/s", "cv-a"), ExecutionRole::agent,
                            ProcessRef::remote(machine, 40));
    const auto shell = hold(ExecutionHost::remoteDirect(machine), ExecutionRole::shell,
                            ProcessRef::remote(machine, 41), std::nullopt, 0,
                            ProcessManager::DirectSession{machine, "f", "1", false, false});
    auto ended = entry(execution(ExecutionHost::remoteTmux(machine, "/s", "cv-c"),
                                 ExecutionRole::agent, std::nullopt));
    ended.execution = ended.execution.ended(ExitStatus::exited(0));
    const auto endedID = ended.execution.id();
    ProcessManagerTesting::insert(*manager, std::move(ended));
    const auto elsewhere = hold(ExecutionHost::remoteTmux(otherMachine, "/s", "cv-b"),
                                ExecutionRole::agent, std::nullopt);

    manager->remote().machineRemoved(machine, true, std::nullopt);

    for (const auto &id : {agent, shell, endedID})
        EXPECT_FALSE(manager->entry(id)) << id.description();
    EXPECT_TRUE(manager->entry(elsewhere));
    std::unordered_map<ExecutionID, std::pair<ProcessManager::Event::Kind, ExitStatus>> posted;
    for (int count = 0; count < 2; ++count) {
        const auto event = events.next();
        ASSERT_TRUE(event);
        posted.emplace(event->executionID(), std::pair{event->kind(), *event->execution()->exit()});
    }
    EXPECT_EQ(posted.at(agent),
              std::pair(ProcessManager::Event::Kind::exited, ExitStatus::unknown()));
    EXPECT_EQ(posted.at(shell),
              std::pair(ProcessManager::Event::Kind::shellEnded, ExitStatus::unknown()));
    // The record went with the removal: a later connect starts afresh.
    manager->remote().machineConnected(link(true), complete());
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::optional<bool>(true));
}

// The connect made after Corvane's folder there was removed tells the held sessions it no longer
// finds as gone with the folder; a later connect that misses one tells only that it ended.
TEST_F(RemoteMachinesTest, TheConnectAfterTheFolderWasRemovedTellsWhatWentWithIt) {
    manager->remote().machineConnected(link(true), complete());
    const auto holdThere = [&](const std::string &session) {
        return holdHosted("/s", session, 40);
    };
    const auto endedWith = [&](const ExecutionID &id) { return manager->execution(id)->exit(); };

    const auto withTheFolder = holdThere("cv-first");
    manager->remote().runtimeFolderGone(machine);
    manager->remote().machineConnected(link(true), complete());
    EXPECT_EQ(endedWith(withTheFolder), std::optional(ExitStatus::supportFolderRemoved()));

    const auto later = holdThere("cv-second");
    manager->remote().machineConnected(link(true), complete());
    EXPECT_EQ(endedWith(later), std::optional(ExitStatus::unknown()));
}

// A folder gone again too soon after it was made waits for a later connect: meanwhile the
// machine is asked about the processes of the sessions held there, and those whose process went
// (with their server, and so with the folder) end now; one whose process still runs waits.
TEST_F(RemoteMachinesTest, WhileTheFolderStaysGoneTheSessionsWhoseProcessesWentEnd) {
    manager->remote().machineConnected(link(true), complete());
    const auto holdThere = [&](const std::string &session, std::int32_t pid) {
        return holdHosted("/s", session, pid);
    };
    // A process that ran and was collected, and one that runs on.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const auto went = holdThere("cv-went", ended);
    const auto runsOn = holdThere("cv-runs", running);
    auto events = manager->events();

    // Nothing is asked while the folder is not known gone.
    const auto asked = remote->scripts().size();
    manager->remote().runtimeFolderStaysGone(machine);
    EXPECT_EQ(remote->scripts().size(), asked);

    manager->remote().runtimeFolderGone(machine);
    manager->remote().runtimeFolderStaysGone(machine);
    const auto event = testing::nextEvent(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->executionID(), went);
    EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(manager->execution(went)->exit(), std::optional(ExitStatus::supportFolderRemoved()));
    EXPECT_FALSE(manager->execution(runsOn)->exit());

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

TEST_F(RemoteMachinesTest, ARemovalStopsWhatRunsOnTheMachineItReaches) {
    // "The machine" is this computer: the runtime folder lies under a private cache folder.
    const auto cache = folder.folder / "cache";
    const std::string installID = "0123456789ab";
    const auto runtime = cache / "corvane" / installID;
    std::filesystem::create_directories(runtime);
    auto reachRunner = std::make_shared<LocalShellRunner>(std::map<std::string, std::string>{
        {"XDG_CACHE_HOME", cache.string()}, {"HOME", folder.folder.string()}});
    TmuxServer there(tmuxProgram, runtime / "tmux.sock", "/dev/null",
                     std::make_shared<SystemCommandRunner>(200ms));
    there.createSession("cv-agent", folder.folder, {"/bin/sleep", "300"}, {}, 80, 24);
    ASSERT_TRUE(there.pane("cv-agent"));

    std::ifstream idFile("/etc/machine-id");
    std::string id;
    if (!std::getline(idFile, id) || id.empty())
        GTEST_SKIP() << "this computer has no machine-id";
    const std::string identity = "linux:" + id + ":uid:" + std::to_string(getuid());

    // Another machine behind the destination: nothing is stopped there.
    manager->remote().machineRemoved(
        machine, true,
        RemoteRemovalReach{reachRunner, "linux:other:uid:0", installID, tmuxProgram.string()});
    EXPECT_TRUE(there.pane("cv-agent"));

    manager->remote().machineRemoved(
        machine, true, RemoteRemovalReach{reachRunner, identity, installID, tmuxProgram.string()});
    EXPECT_FALSE(there.pane("cv-agent"));
    ASSERT_FALSE(reachRunner->scripts().empty());
}

TEST_F(RemoteMachinesTest, AStopRunsTheLadderOnTheMachineOnlyForTheSessionsOwnPane) {
    const auto held = link(true);
    std::filesystem::create_directories(held.runtimeFolder);
    TmuxServer there(tmuxProgram, held.tmux->socket, "/dev/null",
                     std::make_shared<SystemCommandRunner>(200ms));
    there.createSession("cv-keeper", folder.folder, {"/bin/sleep", "300"}, {}, 80, 24);
    there.createSession("cv-held", folder.folder, {"/bin/sleep", "300"}, {}, 80, 24);
    const auto pane = there.pane("cv-held");
    ASSERT_TRUE(pane);
    const auto holdThere = [&](const std::string &session, std::int32_t pid) {
        return holdHosted(held.tmux->socket, session, pid);
    };
    // Not connected: nothing is sent.
    const auto id = holdThere("cv-held", pane->pid);
    manager->stop(id, StopMode::hangUp);
    EXPECT_TRUE(remote->scripts().empty());

    // The connect's listing shows the held session alive, so the connect leaves it held.
    RemoteHostedListing listing = complete();
    RemoteHostedSession listed;
    listed.session = "cv-held";
    listed.pid = pane->pid;
    listing.sessions.push_back(listed);
    manager->remote().machineConnected(held, listing);
    auto events = manager->events();
    // A session that is gone is not signalled: its end is read instead.
    const auto gone = holdThere("cv-gone", pane->pid);
    manager->stop(gone, StopMode::kill);
    auto ended = events.next();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->executionID(), gone);
    EXPECT_EQ(ended->execution()->exit(), std::optional(ExitStatus::unknown()));
    EXPECT_TRUE(there.pane("cv-held"));

    manager->stop(id, StopMode::hangUp);
    EXPECT_TRUE(eventually([&] { return !there.pane("cv-held"); }));
    EXPECT_TRUE(there.pane("cv-keeper"));
    there.run({"kill-server"});
}

TEST_F(RemoteMachinesTest, ATickThatShowsAHeldSessionEndedReadsItsExitAndClearsIt) {
    const auto held = link(true);
    std::filesystem::create_directories(held.runtimeFolder);
    TmuxServer there(tmuxProgram, held.tmux->socket, held.tmux->configuration,
                     std::make_shared<SystemCommandRunner>(200ms));
    there.writeConfiguration();
    there.createSession("cv-keeper", folder.folder, {"/bin/sleep", "300"}, {}, 80, 24);
    const ExecutionID id;
    const auto session = TmuxServer::sessionName(id);
    // tmux (3.3a) never learns how a pane's process ended when it sees the terminal close before
    // it reaps the process: the pane then stays dead without a status, which reads as unknown.
    // A child that keeps the terminal open a moment longer makes tmux reap the process first.
    there.createSession(session, folder.folder, {"/bin/sh", "-c", "read x; sleep 0.3 & exit 3"}, {},
                        80, 24);
    const auto pane = there.pane(session);
    ASSERT_TRUE(pane);
    auto made = entry(Execution(id, ProviderID::claudeCode, "/",
                                date::fromSecondsSinceReferenceDate(0), ExecutionOrigin::corvane,
                                ProcessRef::remote(machine, pane->pid), std::nullopt,
                                ExecutionHost::remoteTmux(machine, held.tmux->socket, session),
                                ExecutionRole::agent, std::nullopt, std::nullopt, true));
    made.hosted = ProcessManager::Hosted{.kind = ProcessManager::Hosted::Kind::remote(machine),
                                         .session = session,
                                         .exitWatch = nullptr,
                                         .lastAttachAt = std::nullopt};
    // The connect's listing shows the session alive: a complete listing without it would end
    // it at once, before any tick.
    RemoteHostedListing listing = complete();
    RemoteHostedSession listed;
    listed.session = session;
    listed.pid = pane->pid;
    listing.sessions.push_back(listed);
    ProcessManagerTesting::insert(*manager, std::move(made));
    auto hosting = manager->remote().remoteEvents();
    manager->remote().machineConnected(held, listing);
    // The connect's adoption runs on its own: let it finish before the pane ends.
    ASSERT_TRUE(nextEvent(hosting));
    const auto launch = std::filesystem::path(held.launchFolder(id));
    std::filesystem::create_directories(launch);
    auto events = manager->events();

    // A tick that shows the pane alive ends nothing.
    HostingTick alive;
    alive.panes[session] = {HostedPane{session, pane->pid, false, std::nullopt, std::nullopt}};
    mirror->cast.send(alive);
    there.run({"send-keys", "-t", "=" + session + ":", "Enter"});
    ASSERT_TRUE(eventually([&] {
        const auto now = there.pane(session);
        return now && now->isDead;
    }));
    // The tick only says the session ended; how it ended is read from the machine's tmux.
    mirror->cast.send(HostingTick{});
    const auto ended = events.next();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(ended->execution()->exit(), std::optional(ExitStatus::exited(3)));
    EXPECT_TRUE(eventually([&] { return !there.pane(session); }));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(launch); }));
    EXPECT_TRUE(there.pane("cv-keeper"));
    there.run({"kill-server"});
}

// A viewer that showed the dead pane kept its tmux session; letting go of the session ends it.
TEST_F(RemoteMachinesTest, DiscardingAnEndedHeldSessionClearsItOnTheMachine) {
    const auto held = link(true);
    std::filesystem::create_directories(held.runtimeFolder);
    TmuxServer there(tmuxProgram, held.tmux->socket, held.tmux->configuration,
                     std::make_shared<SystemCommandRunner>(200ms));
    there.writeConfiguration();
    there.createSession("cv-keeper", folder.folder, {"/bin/sleep", "300"}, {}, 80, 24);
    const ExecutionID id;
    const auto session = TmuxServer::sessionName(id);
    there.createSession(session, folder.folder, {"/bin/sh", "-c", "exit 4"}, {}, 80, 24);
    ASSERT_TRUE(eventually([&] {
        const auto pane = there.pane(session);
        return pane && pane->isDead;
    }));
    auto made = entry(Execution(
        id, ProviderID::claudeCode, "/", date::fromSecondsSinceReferenceDate(0),
        ExecutionOrigin::corvane, ProcessRef::remote(machine, there.pane(session)->pid),
        ExitStatus::exited(4), ExecutionHost::remoteTmux(machine, held.tmux->socket, session),
        ExecutionRole::agent, std::nullopt, std::nullopt, true));
    made.hosted = ProcessManager::Hosted{.kind = ProcessManager::Hosted::Kind::remote(machine),
                                         .session = session,
                                         .exitWatch = nullptr,
                                         .lastAttachAt = std::nullopt};
    ProcessManagerTesting::insert(*manager, std::move(made));
    manager->remote().machineConnected(held, complete());

    manager->discard(id);
    EXPECT_FALSE(manager->entry(id));
    EXPECT_TRUE(eventually([&] { return !there.pane(session); }));
    EXPECT_TRUE(there.pane("cv-keeper"));
    there.run({"kill-server"});
}

TEST(RemoteExit, ReadsADeadPaneInThisComputersSignalNumbers) {
    struct Case {
        std::optional<std::int32_t> status;
        std::optional<std::string> signal;
        RemoteSystem system;
        ExitStatus expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, "9", RemoteSystem::linux, ExitStatus::signalled(9)},
        {std::nullopt, "10", RemoteSystem::linux, ExitStatus::signalled(SIGUSR1)},
        // A macOS machine numbers BUS 10 and USR1 30: read through their names.
        {std::nullopt, "10", RemoteSystem::darwin, ExitStatus::signalled(SIGBUS)},
        {std::nullopt, "30", RemoteSystem::darwin, ExitStatus::signalled(SIGUSR1)},
        {std::nullopt, "29", RemoteSystem::darwin, ExitStatus::signalled(0)},
        {std::nullopt, "sigterm", RemoteSystem::darwin, ExitStatus::signalled(SIGTERM)},
        {std::nullopt, "TERM", RemoteSystem::linux, ExitStatus::signalled(SIGTERM)},
        {3, std::nullopt, RemoteSystem::linux, ExitStatus::exited(3)},
        {3, "  ", RemoteSystem::linux, ExitStatus::exited(3)},
        {3, "0", RemoteSystem::darwin, ExitStatus::exited(3)},
        {std::nullopt, std::nullopt, RemoteSystem::linux, ExitStatus::unknown()},
    };
    for (const auto &example : cases)
        EXPECT_EQ(RemoteExit::status(example.status, example.signal, example.system),
                  example.expected)
            << example.signal.value_or("-");
}

} // namespace
} // namespace corvane::core
