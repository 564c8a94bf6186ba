#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneCore/Execution/HostedViewer.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/QuestioningAgent.h"
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::awaitStatuses;
using testing::ServiceHarness;
using testing::SSHServer;

// Hands the machine's connects to whichever process manager runs now, as a restart of the
// application would, and keeps the last link it was given.
class SwitchingHosting final : public MachineHosting {
public:
    void use(std::shared_ptr<ProcessManager> manager) {
        std::lock_guard guard(lock_);
        manager_ = std::move(manager);
    }
    std::optional<RemoteHostLink> link() {
        std::lock_guard guard(lock_);
        return link_;
    }

    void machineConnected(const RemoteHostLink &link, const RemoteHostedListing &listing) override {
        {
            std::lock_guard guard(lock_);
            link_ = link;
        }
        manager()->remote().machineConnected(link, listing);
    }
    void machineDisconnected(const MachineID &machine) override {
        manager()->remote().machineDisconnected(machine);
    }
    void runtimeFolderGone(const MachineID &machine) override {
        manager()->remote().runtimeFolderGone(machine);
    }
    void runtimeFolderStaysGone(const MachineID &machine) override {
        manager()->remote().runtimeFolderStaysGone(machine);
    }
    std::vector<SessionKey> runningSessions(const MachineID &machine) override {
        return manager()->remote().runningSessions(machine);
    }
    void machineRemoved(const MachineID &machine, bool stoppingSessions,
                        const std::optional<RemoteRemovalReach> &reach) override {
        manager()->remote().machineRemoved(machine, stoppingSessions, reach);
    }

private:
    std::shared_ptr<ProcessManager> manager() {
        std::lock_guard guard(lock_);
        return manager_;
    }

    std::mutex lock_;
    std::shared_ptr<ProcessManager> manager_;
    std::optional<RemoteHostLink> link_;
};

bool isConnected(const std::vector<MachineStatus> &list) {
    return list.size() == 1 && list[0].state.kind == MachineState::Kind::connected;
}

template <typename T> std::optional<T> nextOf(Stream<T> &stream) {
    std::stop_source timeout;
    std::jthread timer([&timeout](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        if (!wake.wait_for(guard, stop, 30s, [] { return false; }))
            timeout.request_stop();
    });
    return stream.next(timeout.get_token());
}

// This computer's process manager hosting the sessions of a service over the test server, with
// the server checked, added as a computer and connected.
struct HostedOverSsh {
    explicit HostedOverSsh(ServiceHarness &harness)
        : manager(ProcessManager::create(std::make_shared<SystemClock>(),
                                         testing::processShellEnvironment(), here.configuration,
                                         std::nullopt)),
          service(started(harness, hosting, manager)), statuses(service->statuses()),
          machine(added(*service)) {
        awaitStatuses(statuses, isConnected);
    }

    std::shared_ptr<SwitchingHosting> hosting = std::make_shared<SwitchingHosting>();
    testing::ManagerFolder here;
    std::shared_ptr<ProcessManager> manager;
    std::shared_ptr<RemoteMachines> service;
    Stream<std::vector<MachineStatus>> statuses;
    MachineID machine;

private:
    static std::shared_ptr<RemoteMachines> started(ServiceHarness &harness,
                                                   const std::shared_ptr<SwitchingHosting> &hosting,
                                                   const std::shared_ptr<ProcessManager> &manager) {
        hosting->use(manager);
        harness.parts.hosting = hosting;
        auto service = harness.make();
        service->start();
        return service;
    }

    static MachineID added(RemoteMachines &service) {
        auto checks = service.check(SSHServer::alias);
        while (checks.next()) {
        }
        return service.add(SSHServer::alias, "Test box", "desktopcomputer");
    }
};

std::string drained(const std::shared_ptr<OutputBuffer> &buffer) {
    std::string text;
    while (true) {
        const auto taken = buffer->take();
        const auto *bytes = std::get_if<Bytes>(&taken);
        if (!bytes)
            return text;
        text.append(bytes->begin(), bytes->end());
    }
}

// Whether `text` reaches the screen within 20 s; what was shown is added to `shown`.
bool showsEventually(const std::shared_ptr<OutputBuffer> &buffer, std::string &shown,
                     const std::string &text) {
    return testing::eventually(
        [&] {
            shown += drained(buffer);
            return shown.find(text) != std::string::npos;
        },
        20s);
}

// The machine's mirror watches it every `tick`.
void watchEvery(ServiceHarness &harness, std::chrono::nanoseconds tick) {
    MirrorTuning tuning;
    tuning.fastTick = tick;
    tuning.slowTick = tick;
    harness.parts.mirrors = Mirror::factory(tuning);
}

TEST(RemoteHostingEndToEnd, LaunchesViewsAdoptsAndStopsASessionOverSSH) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    HostedOverSsh hosted(harness);
    auto &[hosting, here, first, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";
    // The computer's login shell names its shells in the window.
    const auto shell = first->remote().shellProgram(machine);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->string(), RemoteExecutionHost::loginShell(*link));

    // Launch: the stand-in agent prints once and waits.
    const auto key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("e2e")).qualified(machine);
    const ExecutionID id;
    const auto started =
        first->launch(LaunchSpec("/bin/sh", {"-c", "printf 'hello from there\\n'; exec sleep 300"},
                                 link->home, {}, {}, std::nullopt),
                      ProviderID::claudeCode, id, key);
    ASSERT_TRUE(started.pid());
    // The viewer is a terminal channel over the machine's connection running tmux's attach.
    const auto buffer = first->entry(id)->buffer;
    std::string shown;
    EXPECT_TRUE(showsEventually(buffer, shown, "hello from there")) << shown;

    // A restart: a new manager adopts the session at the next connect.
    auto second =
        ProcessManager::create(std::make_shared<SystemClock>(), testing::processShellEnvironment(),
                               here.configuration, std::nullopt);
    auto adoption = second->remote().remoteEvents();
    hosting->use(second);
    first.reset();
    service->disconnect(machine);
    awaitStatuses(statuses, [](const auto &list) {
        return list.size() == 1 && list[0].state.kind == MachineState::Kind::off;
    });
    service->connect(machine);
    awaitStatuses(statuses, isConnected);
    std::optional<RemoteHostingEvent> adopted;
    while (auto event = nextOf(adoption)) {
        if (event->kind == RemoteHostingEvent::Kind::adopted) {
            adopted = event;
            break;
        }
    }
    ASSERT_TRUE(adopted);
    ASSERT_EQ(adopted->survey.adopted.size(), 1u);
    EXPECT_EQ(adopted->survey.adopted[0].execution.id(), id);
    EXPECT_EQ(adopted->survey.adopted[0].session, std::optional(key));
    EXPECT_EQ(second->execution(id)->pid(), started.pid());

    // Stop: the ladder hangs the program up there; its end is read from the machine's tmux.
    auto events = second->events();
    second->stop(id, StopMode::hangUp);
    const auto there = second->remote().remoteServer(machine);
    ASSERT_TRUE(there);
    const auto session = TmuxServer::sessionName(id);
    EXPECT_TRUE(testing::eventually(
        [&] {
            const auto pane = there->pane(session);
            return !pane || pane->isDead;
        },
        20s));
    second->stop(id, StopMode::hangUp);
    std::optional<ProcessManager::Event> ended;
    while (auto event = nextOf(events)) {
        if (event->kind() == ProcessManager::Event::Kind::exited) {
            ended = event;
            break;
        }
    }
    ASSERT_TRUE(ended);
    const auto status = ended->execution()->exit();
    EXPECT_TRUE(status == ExitStatus::signalled(SIGHUP) || status == ExitStatus::unknown())
        << (status ? static_cast<int>(status->kind()) : -1);

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
    EXPECT_FALSE(second->remote().holdsSessionsInTmux(machine));
}

// Stop All at quit reaches the sessions held in a connected machine's tmux: none comes back as
// unreachable, and each is hung up there.
TEST(RemoteHostingEndToEnd, StoppingEverythingHangsUpTheSessionsOnAConnectedMachine) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";

    std::vector<ExecutionID> ids(2);
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const auto key = SessionKey::session(ProviderID::claudeCode,
                                             ProviderSessionID("all-" + std::to_string(n)))
                             .qualified(machine);
        manager->launch(
            LaunchSpec("/bin/sh", {"-c", "exec sleep 300"}, link->home, {}, {}, std::nullopt),
            ProviderID::claudeCode, ids[n], key);
    }
    const auto there = manager->remote().remoteServer(machine);
    ASSERT_TRUE(there);
    for (const ExecutionID &id : ids)
        ASSERT_TRUE(there->pane(TmuxServer::sessionName(id))) << id.description();

    EXPECT_TRUE(manager->stopAll(true).empty()) << "the machine is connected";
    for (const ExecutionID &id : ids)
        EXPECT_TRUE(testing::eventually(
            [&] {
                const auto pane = there->pane(TmuxServer::sessionName(id));
                return !pane || pane->isDead;
            },
            20s))
            << id.description();

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ssh at its own default log level, as most people's configuration leaves it: the connection
// drops under a session's terminal and comes back. ssh's notice of the end ("Shared connection
// to … closed.") must not stay printed in the terminal the reattached session shows.
TEST(RemoteHostingEndToEnd, ADroppedConnectionLeavesNoNoticeOfSshInTheSessionsTerminal) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->sshAtDefaultLogLevel(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    // The mirror's watch channel is what sees the connection end.
    watchEvery(harness, 200ms);
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";

    const auto key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("drop")).qualified(machine);
    const ExecutionID id;
    ASSERT_TRUE(
        manager
            ->launch(LaunchSpec("/bin/sh", {"-c", "printf 'hello from there\\n'; exec sleep 300"},
                                link->home, {}, {}, std::nullopt),
                     ProviderID::claudeCode, id, key)
            .pid());
    const auto buffer = manager->entry(id)->buffer;
    std::string shown;
    ASSERT_TRUE(testing::eventually(
        [&] {
            shown += drained(buffer);
            return occurrences(shown, "hello from there") > 0;
        },
        20s))
        << shown;
    const std::size_t shownBefore = occurrences(shown, "hello from there");

    // The connection's checks and the retry ladder wait on the service's clock.
    std::jthread ticking = testing::pacedClock(*harness.clock);
    server->stop();
    awaitStatuses(statuses, [](const auto &list) {
        return list.size() == 1 && list[0].state.kind == MachineState::Kind::unreachable;
    });
    ASSERT_TRUE(server->restart()) << server->skipReason();
    awaitStatuses(statuses, isConnected);
    ticking = std::jthread();
    // The session is shown again: tmux redraws its screen in the new view.
    EXPECT_TRUE(testing::eventually(
        [&] {
            shown += drained(buffer);
            return occurrences(shown, "hello from there") > shownBefore;
        },
        20s))
        << shown;
    EXPECT_EQ(shown.find("Shared connection"), std::string::npos) << shown;

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

// The person clears their cache folder on the computer while connected: Corvane's runtime folder
// goes, and the tmux server's socket and configuration with it, while the server still holds
// the session. The watch notices, the connection is made again as at a connect, and the
// session is kept and shown again; a new session there finds the configuration.
TEST(RemoteHostingEndToEnd, ARuntimeFolderRemovedWhileConnectedIsMadeAgainAndKeepsItsSessions) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    watchEvery(harness, 200ms);
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";

    auto launch = [&, &manager = manager, &machine = machine](const std::string &name,
                                                              const ExecutionID &id) {
        const auto key =
            SessionKey::session(ProviderID::claudeCode, ProviderSessionID(name)).qualified(machine);
        return manager
            ->launch(LaunchSpec("/bin/sh", {"-c", "printf 'hello from there\\n'; exec sleep 300"},
                                link->home, {}, {}, std::nullopt),
                     ProviderID::claudeCode, id, key)
            .pid();
    };
    const ExecutionID id;
    ASSERT_TRUE(launch("kept", id));
    const auto buffer = manager->entry(id)->buffer;
    std::string shown;
    ASSERT_TRUE(testing::eventually(
        [&] {
            shown += drained(buffer);
            return occurrences(shown, "hello from there") > 0;
        },
        20s))
        << shown;
    const std::size_t shownBefore = occurrences(shown, "hello from there");

    // The connect again ends the old master and waits for the new one on the service's clock.
    std::jthread ticking = testing::pacedClock(*harness.clock);
    const std::filesystem::path folder = link->runtimeFolder;
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(testing::eventually(
        [&] {
            return std::filesystem::is_socket(folder / "tmux.sock") &&
                   std::filesystem::is_regular_file(folder / "tmux.conf");
        },
        30s));
    EXPECT_TRUE(testing::eventually(
        [&] {
            shown += drained(buffer);
            return occurrences(shown, "hello from there") > shownBefore;
        },
        30s))
        << "the session is shown again: " << shown;
    const auto kept = manager->execution(id);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->exit()) << "the server kept the session";
    // The connect again may still be settling: the computer's server is known once it has.
    EXPECT_TRUE(testing::eventually(
        [&] {
            const auto there = manager->remote().remoteServer(machine);
            const auto pane = there ? there->pane(TmuxServer::sessionName(id)) : std::nullopt;
            return pane && !pane->isDead;
        },
        30s))
        << "the server holds the session's live pane";
    ticking = std::jthread();

    const ExecutionID next;
    ASSERT_TRUE(launch("next", next));
    std::string configuration;
    std::getline(std::ifstream(folder / "tmux.conf"), configuration);
    EXPECT_TRUE(configuration.starts_with("# corvane-config ")) << configuration;

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

// A clean-up that takes the tmux server down with Corvane's folder, killed or shut down: the
// connect made again finds the session gone, its end says that it went with the folder, and its
// screen keeps what it showed last.
TEST(RemoteHostingEndToEnd, ASessionWhoseServerWentWithTheRuntimeFolderEndsSayingSo) {
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "shut down");
        CORVANE_START_SSH_SERVER(server);
        ServiceHarness harness(server->ssh(), server->controlDirectory());
        harness.parts.inspector = std::make_shared<SystemProcessInspector>();
        // Ticks slower than the first re-attach, as the application's own: the viewer that ends
        // with the server is attached again before the watch has seen the folder go.
        watchEvery(harness, 2s);
        HostedOverSsh hosted(harness);
        auto &[hosting, here, manager, service, statuses, machine] = hosted;
        const auto link = hosting->link();
        ASSERT_TRUE(link);
        if (!link->tmux)
            GTEST_SKIP() << "tmux there could not hold a session";

        const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID("gone"))
                             .qualified(machine);
        const ExecutionID id;
        ASSERT_TRUE(
            manager
                ->launch(LaunchSpec("/bin/sh", {"-c", "printf 'last words\\n'; exec sleep 300"},
                                    link->home, {}, {}, std::nullopt),
                         ProviderID::claudeCode, id, key)
                .pid());
        const auto buffer = manager->entry(id)->buffer;
        std::string shown;
        ASSERT_TRUE(showsEventually(buffer, shown, "last words")) << shown;
        const auto there = manager->remote().remoteServer(machine);
        ASSERT_TRUE(there);
        const auto answer = there->run({"display-message", "-p", "#{pid}"});
        const pid_t serverPID = std::stoi(bytes::toText(answer.standardOutput));

        // The folder goes first, so that no look finds the server gone while the folder is
        // there.
        std::jthread ticking = testing::pacedClock(*harness.clock);
        std::filesystem::remove_all(link->runtimeFolder);
        ASSERT_EQ(::kill(serverPID, signal), 0);
        EXPECT_TRUE(testing::eventually(
            [&] {
                const auto ended = manager->execution(id);
                return ended && ended->exit();
            },
            30s));
        const auto ended = manager->execution(id);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->exit(), std::optional(ExitStatus::supportFolderRemoved()));
        ticking = std::jthread();
        // The session's last screen stays: no viewer was attached again to reset it and print
        // tmux's complaint of the missing socket, and the viewer's going, its terminal's
        // restore included, left nothing on it.
        const std::string after = shown.substr(shown.find("last words")) + drained(buffer);
        EXPECT_EQ(after.find(bytes::toText(HostedViewer::viewReset())), std::string::npos) << after;
        EXPECT_EQ(after.find("tmux.sock"), std::string::npos) << after;
        EXPECT_EQ(after.find("[server exited"), std::string::npos) << after;
        EXPECT_EQ(after.find("\x1b[?1049l"), std::string::npos) << after;

        service->remove(machine, true);
        awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
    }
}

// Whether the machine's checklist says its runtime folder is gone.
std::optional<bool> folderToldGone(const std::vector<MachineStatus> &list) {
    if (!isConnected(list))
        return std::nullopt;
    for (const auto &line : list[0].checklist)
        if (const auto *folder = std::get_if<MachineCheck::RuntimeFolder>(&line.value()))
            return folder->gone;
    return std::nullopt;
}

// The service's clock moved on at ten times real time while a connect waits on it, slowly
// enough that the five minutes between connects that make the folder again last.
std::jthread pacedSlowly(ManualClock &clock) {
    return std::jthread([&clock](std::stop_token stop) {
        while (!stop.stop_requested()) {
            clock.advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

// The folder goes again, with its server, soon after the connect made it again. The next
// connect that makes it has to wait for the five minutes between such connects; meanwhile the
// session ends as gone with the folder and keeps its last screen, and the checklist says the
// folder is gone. Once those minutes are over, the watch's next word makes it again, without a
// disconnect.
TEST(RemoteHostingEndToEnd, AFolderGoneAgainSoonEndsWhatWentWithItAndIsMadeAgainLater) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    watchEvery(harness, 200ms);
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";

    const auto key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("again")).qualified(machine);
    const ExecutionID id;
    ASSERT_TRUE(manager
                    ->launch(LaunchSpec("/bin/sh", {"-c", "printf 'last words\\n'; exec sleep 300"},
                                        link->home, {}, {}, std::nullopt),
                             ProviderID::claudeCode, id, key)
                    .pid());
    const auto buffer = manager->entry(id)->buffer;
    std::string shown;
    ASSERT_TRUE(showsEventually(buffer, shown, "last words")) << shown;
    const std::filesystem::path folder = link->runtimeFolder;
    const auto madeAgain = [&] {
        return testing::eventually(
            [&] {
                return std::filesystem::is_socket(folder / "tmux.sock") &&
                       std::filesystem::is_regular_file(folder / "tmux.conf");
            },
            30s);
    };

    // Made again at once, its server keeping the session, which is shown again.
    {
        const std::size_t shownBefore = occurrences(shown, "last words");
        std::jthread ticking = pacedSlowly(*harness.clock);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(madeAgain());
        ASSERT_TRUE(testing::eventually(
            [&] {
                shown += drained(buffer);
                return occurrences(shown, "last words") > shownBefore;
            },
            30s))
            << shown;
        ASSERT_FALSE(manager->execution(id)->exit());
    }
    awaitStatuses(statuses, [](const auto &list) { return folderToldGone(list) == false; });

    // Gone again with its server.
    const auto there = manager->remote().remoteServer(machine);
    ASSERT_TRUE(there);
    const auto answer = there->run({"display-message", "-p", "#{pid}"});
    const pid_t serverPID = std::stoi(bytes::toText(answer.standardOutput));
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::kill(serverPID, SIGTERM), 0);
    EXPECT_TRUE(testing::eventually(
        [&] {
            const auto ended = manager->execution(id);
            return ended && ended->exit();
        },
        30s));
    const auto ended = manager->execution(id);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit(), std::optional(ExitStatus::supportFolderRemoved()));
    awaitStatuses(statuses, [](const auto &list) { return folderToldGone(list) == true; });
    EXPECT_FALSE(std::filesystem::exists(folder)) << "made again too soon";
    // What the screen shows after its last redraw is what it ends with.
    shown += drained(buffer);
    const std::string after = shown.substr(shown.rfind("last words"));
    for (const std::string &trace : {bytes::toText(HostedViewer::viewReset()),
                                     std::string("\x1b[?1049l"), std::string("[server exited")})
        EXPECT_EQ(after.find(trace), std::string::npos) << after;

    harness.clock->advance(MachineConnection::remakeSpacing);
    std::jthread ticking = pacedSlowly(*harness.clock);
    EXPECT_TRUE(madeAgain());
    awaitStatuses(statuses, [](const auto &list) { return folderToldGone(list) == false; });

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

// The folder goes a second time soon after the connect made it again, so the next connect has
// to wait for the five minutes between such connects. Meanwhile a file there opens at once,
// small or of 8 MiB, and a new terminal is refused in a sentence that names the computer.
TEST(RemoteHostingEndToEnd, WhileTheFolderStaysGoneFilesOpenAndANewTerminalSaysWhyNot) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    watchEvery(harness, 200ms);
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    const std::filesystem::path folder = link->runtimeFolder;
    {
        std::jthread ticking = pacedSlowly(*harness.clock);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(testing::eventually(
            [&] {
                return std::filesystem::is_regular_file(folder / "tmux.conf") ||
                       (!link->tmux && std::filesystem::is_directory(folder));
            },
            30s));
    }
    awaitStatuses(statuses, [](const auto &list) { return folderToldGone(list) == false; });
    std::filesystem::remove_all(folder);
    awaitStatuses(statuses, [](const auto &list) { return folderToldGone(list) == true; });

    const std::filesystem::path home = link->home;
    std::ofstream(home / "README.md") << "# Notes\n\nRead me first.\n";
    std::string large(8 * 1024 * 1024, '\0');
    for (std::size_t at = 0; at < large.size(); ++at)
        large[at] = static_cast<char>(at * 7 + at / 256);
    std::ofstream(home / "large.bin", std::ios::binary) << large;
    const auto files = service->files(machine);
    ASSERT_TRUE(files);
    constexpr auto whole = std::numeric_limits<std::int64_t>::max();
    for (const auto &[name, contents] :
         {std::pair{"README.md", std::string("# Notes\n\nRead me first.\n")},
          std::pair{"large.bin", large}}) {
        try {
            const auto reading = files->read((home / name).string(), whole);
            ASSERT_TRUE(reading) << name;
            EXPECT_TRUE(bytes::toText(reading->data) == contents) << name;
        } catch (const ProjectFileError &error) {
            ADD_FAILURE() << name << ": " << error.what();
        }
    }

    const auto key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("beside")).qualified(machine);
    try {
        manager->launchShell(home, key, ProviderID::claudeCode, ExecutionID());
        ADD_FAILURE() << "a terminal started";
    } catch (const CorvaneError &error) {
        EXPECT_TRUE(error.as<CorvaneError::ShellNotStarted>());
        EXPECT_EQ(error.underlyingDescription(),
                  "Corvane's folder on Test box was removed; the next connect, within five "
                  "minutes, makes it again, so try again then.");
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << "made again too soon";

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

// A session whose program ended keeps its dead pane on screen until the server goes under its
// viewer, whose client then says how it lost the server. Those words stay off the ended
// session's last screen.
TEST(RemoteHostingEndToEnd, AnEndedSessionKeepsItsLastScreenWhenTheServerGoes) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    watchEvery(harness, 200ms);
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";

    const auto key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("ended")).qualified(machine);
    const ExecutionID id;
    const auto started =
        manager->launch(LaunchSpec("/bin/sh", {"-c", "printf 'last words\\n'; exec sleep 300"},
                                   link->home, {}, {}, std::nullopt),
                        ProviderID::claudeCode, id, key);
    ASSERT_TRUE(started.pid());
    const auto buffer = manager->entry(id)->buffer;
    std::string shown;
    ASSERT_TRUE(showsEventually(buffer, shown, "last words")) << shown;

    // Its program ends there on its own; the viewer goes on showing the dead pane.
    ASSERT_EQ(::kill(started.pid()->number(), SIGTERM), 0);
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto ended = manager->execution(id);
            return ended && ended->exit();
        },
        30s));
    const auto entry = manager->entry(id);
    ASSERT_TRUE(entry && entry->terminal) << "the viewer shows the dead pane";
    // Nothing reaches the screen any more: its output has ended, so that the terminal view
    // keeps the screen as it stands, whatever size it is given later.
    EXPECT_TRUE(testing::eventually([&] {
        const auto taken = buffer->take();
        if (const auto *bytes = std::get_if<Bytes>(&taken))
            shown.append(bytes->begin(), bytes->end());
        return std::holds_alternative<OutputBuffer::Ended>(taken);
    }));

    const auto there = manager->remote().remoteServer(machine);
    ASSERT_TRUE(there);
    const auto answer = there->run({"display-message", "-p", "#{pid}"});
    ASSERT_EQ(::kill(std::stoi(bytes::toText(answer.standardOutput)), SIGKILL), 0);
    EXPECT_TRUE(testing::eventually(
        [&] {
            const auto now = manager->entry(id);
            return now && !now->terminal;
        },
        30s))
        << "the viewer goes with the server";
    const std::string after = shown.substr(shown.find("last words")) + drained(buffer);
    EXPECT_EQ(after.find("[server exited"), std::string::npos) << after;
    EXPECT_EQ(after.find("[lost"), std::string::npos) << after;
    EXPECT_EQ(after.find(bytes::toText(HostedViewer::viewReset())), std::string::npos) << after;

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

// A session started on the machine is read and typed into through the machine's tmux over the
// connection, as the phone console does: its start-up question is read off its screen, the keys
// that answer it reach the program, and so do a pasted prompt and typed text.
TEST(RemoteHostingEndToEnd, ASessionThereShowsItsQuestionAndTakesKeysAndAPrompt) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    HostedOverSsh hosted(harness);
    auto &[hosting, here, manager, service, statuses, machine] = hosted;
    const auto link = hosting->link();
    ASSERT_TRUE(link);
    if (!link->tmux)
        GTEST_SKIP() << "tmux there could not hold a session";

    corvane::testing::writeFolderQuestion(link->home, ProcessManager::initialColumns);
    const auto key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("asks")).qualified(machine);
    const ExecutionID id;
    ASSERT_TRUE(manager
                    ->launch(LaunchSpec("/bin/sh", {"-c", corvane::testing::questioningAgent()},
                                        link->home, {}, {}, std::nullopt),
                             ProviderID::claudeCode, id, key)
                    .pid());
    const auto shows = [&](const std::string &text) {
        return testing::eventually([&] {
            const auto screen = manager->screen(id);
            return screen && screen->find(text) != std::string::npos;
        });
    };

    std::optional<StartupMenu> menu;
    ASSERT_TRUE(testing::eventually([&] {
        if (const auto screen = manager->screen(id))
            menu = StartupQuestionScreen::read(*screen);
        return menu.has_value();
    })) << manager->screen(id).value_or("<no screen>");
    EXPECT_TRUE(menu->words.starts_with("Trust this folder?")) << menu->words;
    ASSERT_EQ(menu->options.size(), 2u);
    EXPECT_EQ(menu->options[1].label, "Yes, I trust this folder");
    EXPECT_EQ(menu->cursor(), std::optional<std::size_t>(0));

    ASSERT_TRUE(manager->press({TerminalKey::down, TerminalKey::enter}, id));
    EXPECT_TRUE(shows("chose the second")) << manager->screen(id).value_or("<no screen>");
    ASSERT_TRUE(manager->paste("fix the login; it's \"broken\"", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    EXPECT_TRUE(shows("prompt: fix the login; it's \"broken\""))
        << manager->screen(id).value_or("<no screen>");
    ASSERT_TRUE(manager->typeLiterally("Enter", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    EXPECT_TRUE(shows("prompt: Enter")) << manager->screen(id).value_or("<no screen>");

    service->remove(machine, true);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

} // namespace
} // namespace corvane::core
