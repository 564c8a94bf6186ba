#include "CorvaneCore/Execution/HostedViewer.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "ProcessLiveness.h"
#include "RemoteHostingFixture.h"
#include "model/CorvaneError.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LocalShellRunner;
using testing::RemoteMachinesTest;

// Launches on a machine whose scripts this computer's /bin/sh runs, with this computer's tmux
// as the machine's hosted tmux.
class RemoteLaunchTest : public RemoteMachinesTest {
protected:
    void SetUp() override {
        RemoteMachinesTest::SetUp();
        if (IsSkipped())
            return;
        held = link(true);
        held->environment = {{"PATH", "/usr/bin:/bin"}, {"FROM_LOGIN", "login"}};
        held->transport.destination = "machine.example";
        std::filesystem::create_directories(held->runtimeFolder);
        there.emplace(tmuxProgram, held->tmux->socket, held->tmux->configuration,
                      std::make_shared<SystemCommandRunner>(200ms));
        there->writeConfiguration();
        work = folder.folder / "work";
        std::filesystem::create_directories(work);
    }
    void TearDown() override {
        if (there)
            there->run({"kill-server"});
        RemoteMachinesTest::TearDown();
    }

    SessionKey key() const {
        return SessionKey::session(ProviderID::claudeCode, ProviderSessionID("abc"))
            .qualified(machine);
    }
    // A program that writes what it sees into the report file, then waits.
    LaunchSpec reporting(std::map<std::string, std::string> environment = {},
                         std::optional<std::string> remoteControlName = std::nullopt) const {
        return LaunchSpec("/bin/sh",
                          {"-c",
                           "printf '%s|%s|%s|%s\\n' \"$CORVANE_EXECUTION_ID\" \"$FROM_SPEC\" "
                           "\"$FROM_LOGIN\" \"$(cat \"$1\")\" > report; exec sleep 60",
                           "sh", LaunchSpec::supportFilePlaceholder("notes")},
                          work, std::move(environment),
                          {SupportFile{"notes", testing::bytesOf("n")}},
                          std::move(remoteControlName));
    }
    std::string report() const {
        std::ifstream file(work / "report");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::map<std::string, std::string> variablesOf(const std::string &session) const {
        return there->metadata(session).value_or(std::map<std::string, std::string>{});
    }
    // A stand-in for ssh that runs the remote command line with this computer's /bin/sh.
    std::filesystem::path localShellAsSsh() const {
        const auto ssh = folder.folder / "ssh";
        std::ofstream(ssh) << "#!/bin/sh\nfor last; do :; done\nexec /bin/sh -c \"$last\"\n";
        std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
        return ssh;
    }
    // What a session's terminal was handed so far.
    struct Shown {
        std::shared_ptr<OutputBuffer> buffer;
        std::string text;
        const std::string &drain() {
            while (true) {
                const auto taken = buffer->take();
                const auto *bytes = std::get_if<Bytes>(&taken);
                if (!bytes)
                    return text;
                text.append(bytes->begin(), bytes->end());
            }
        }
    };
    std::optional<RemoteHostLink> held;
    std::optional<TmuxServer> there;
    std::filesystem::path work;
};

TEST_F(RemoteLaunchTest, StartsAnAgentInTheMachinesTmuxAndHoldsIt) {
    manager->remote().machineConnected(*held, complete());
    auto events = manager->events();
    const ExecutionID id;
    const auto started =
        manager->launch(reporting({{"FROM_SPEC", "spec"}}, "desk"), ProviderID::codex, id, key());

    const auto session = TmuxServer::sessionName(id);
    EXPECT_EQ(started.host(), ExecutionHost::remoteTmux(machine, held->tmux->socket, session));
    ASSERT_TRUE(started.pid());
    EXPECT_EQ(started.pid()->machine(), std::optional(machine));
    const auto pane = there->pane(session);
    ASSERT_TRUE(pane);
    EXPECT_EQ(started.pid()->number(), pane->pid);

    ASSERT_TRUE(eventually([&] { return report().ends_with("\n"); }));
    EXPECT_EQ(report(), id.description() + "|spec|login|n\n");

    const auto variables = variablesOf(session);
    EXPECT_EQ(variables.at("CORVANE_EXECUTION_ID"), id.description());
    EXPECT_EQ(variables.at("CORVANE_PROVIDER"), "codex");
    EXPECT_EQ(variables.at("CORVANE_ROLE"), "agent");
    EXPECT_EQ(variables.at("CORVANE_WORKING_DIRECTORY"), work.string());
    // The key is stored without its machine, which adoption adds back.
    EXPECT_EQ(variables.at("CORVANE_SESSION_KEY"), key().unqualified().rawValue());
    EXPECT_EQ(variables.at("CORVANE_REMOTE_CONTROL_NAME"), "desk");
    EXPECT_EQ(variables.at("CORVANE_REJOINED_ENTRY"), "none");

    const auto entry = manager->entry(id);
    ASSERT_TRUE(entry && entry->hosted);
    EXPECT_EQ(entry->hosted->kind, ProcessManager::Hosted::Kind::remote(machine));
    EXPECT_EQ(entry->session, std::optional(key()));
    const auto event = testing::nextEvent(events);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), ProcessManager::Event::Kind::started);
    const auto told = mirror->told();
    EXPECT_NE(std::find(told.begin(), told.end(), "hosts"), told.end());
    EXPECT_TRUE(manager->remote().attachCommand(id));
}

TEST_F(RemoteLaunchTest, AShellOnTheMachineCarriesNoExecutionIdentityInItsEnvironment) {
    held->environment["SHELL"] = "/bin/sh";
    manager->remote().machineConnected(*held, complete());
    const ExecutionID id;
    const auto shell = manager->launchShell(work, key(), ProviderID::claudeCode, id);
    EXPECT_EQ(shell.role(), ExecutionRole::shell);
    const auto session = TmuxServer::sessionName(id);
    const auto variables = variablesOf(session);
    EXPECT_EQ(variables.at("CORVANE_ROLE"), "shell");
    EXPECT_EQ(variables.at("CORVANE_EXECUTION_ID"), id.description());
    EXPECT_FALSE(variables.contains("CORVANE_REMOTE_CONTROL_NAME"));
    EXPECT_FALSE(variables.contains("CORVANE_REJOINED_ENTRY"));

    // The login shell runs with the minimal environment: the login's own markers are gone.
    there->run({"send-keys", "-t", "=" + session + ":",
                "echo \"[$CORVANE_EXECUTION_ID][$FROM_LOGIN]\" > shell-report", "Enter"});
    // The redirection makes the file before echo writes it: wait for the whole line.
    const auto written = [&] {
        std::ifstream file(work / "shell-report");
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    ASSERT_TRUE(eventually([&] { return written().ends_with("\n"); }));
    EXPECT_EQ(written(), "[][]\n");
}

TEST_F(RemoteLaunchTest, RefusesMachinesItCannotLaunchOn) {
    struct Case {
        std::string what;
        std::function<void()> arrange;
        std::string underlying;
    };
    const std::vector<Case> cases{
        {"never connected", [] {}, "its computer is not connected"},
        {"disconnected",
         [&] {
             manager->remote().machineConnected(*held, complete());
             manager->remote().machineDisconnected(machine);
         },
         "its computer is not connected"},
    };
    for (const auto &example : cases) {
        example.arrange();
        try {
            manager->launch(reporting(), ProviderID::claudeCode, ExecutionID(), key());
            ADD_FAILURE() << example.what;
        } catch (const CorvaneError &error) {
            const auto *failed = error.as<CorvaneError::LaunchFailed>();
            ASSERT_TRUE(failed) << example.what;
            EXPECT_EQ(failed->underlying, example.underlying) << example.what;
        }
    }
    EXPECT_TRUE(there->panes().panes.value_or(std::vector<TmuxServer::Pane>{}).empty());
}

TEST_F(RemoteLaunchTest, AFailedLaunchLeavesNoEntryAndSaysWhy) {
    manager->remote().machineConnected(*held, complete());
    auto missing = LaunchSpec("/bin/sleep", {"60"}, folder.folder / "gone", {}, {}, std::nullopt);
    const ExecutionID first;
    try {
        manager->launch(missing, ProviderID::claudeCode, first, key());
        ADD_FAILURE();
    } catch (const CorvaneError &error) {
        EXPECT_TRUE(error.as<CorvaneError::ProjectFolderMissing>());
    }
    EXPECT_FALSE(manager->entry(first));
    // A shell there says so in its own words, without the folder's trailing "/".
    try {
        manager->launchShell(folder.folder / "gone/", key(), ProviderID::claudeCode, ExecutionID());
        ADD_FAILURE();
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error, CorvaneError::shellNotStarted((folder.folder / "gone").string() +
                                                       " is not a folder there any more."));
    }

    // The machine stops answering: the session may have started there.
    auto silent = link(true, std::make_shared<testing::SilentMachine>());
    manager->remote().machineConnected(silent, complete());
    const ExecutionID second;
    try {
        manager->launch(reporting(), ProviderID::claudeCode, second, key());
        ADD_FAILURE();
    } catch (const CorvaneError &error) {
        const auto *failed = error.as<CorvaneError::LaunchFailed>();
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->underlying.starts_with(
            "its computer stopped answering, and the session may have started there: "))
            << failed->underlying;
    }
    EXPECT_FALSE(manager->entry(second));
}

// Corvane's folder there went since the connect made it: a session or a shell, held in its tmux
// or by a connection of its own, is refused in a sentence that names the computer, and nothing
// is made there.
TEST_F(RemoteLaunchTest, ALaunchWhileCorvanesFolderIsGoneSaysSoNamingTheComputer) {
    const std::string words = "Corvane's folder on devbox was removed; the next connect, within "
                              "five minutes, makes it again, so try again then.";
    std::filesystem::remove_all(held->runtimeFolder);
    for (const bool inTmux : {true, false}) {
        const std::string how = inTmux ? "held in tmux" : "held by its connection";
        manager->remote().machineConnected(inTmux ? *held : link(false), complete());
        try {
            manager->launch(reporting(), ProviderID::claudeCode, ExecutionID(), key());
            ADD_FAILURE() << how;
        } catch (const CorvaneError &error) {
            EXPECT_TRUE(error.as<CorvaneError::LaunchFailed>()) << how;
            EXPECT_EQ(error.underlyingDescription(), words) << how;
            // The alert over the window shows the advice under "… could not be started."
            EXPECT_EQ(error.recoverySuggestion(), words) << how;
        }
        try {
            manager->launchShell(work, key(), ProviderID::claudeCode, ExecutionID());
            ADD_FAILURE() << how;
        } catch (const CorvaneError &error) {
            EXPECT_TRUE(error.as<CorvaneError::ShellNotStarted>()) << how;
            EXPECT_EQ(error.underlyingDescription(), words) << how;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(held->runtimeFolder));
}

TEST_F(RemoteLaunchTest, ANewManagerAdoptsTheMachinesSessionsAndClearsTheDeadOnes) {
    manager->remote().machineConnected(*held, complete());
    const ExecutionID alive;
    manager->launch(reporting(), ProviderID::claudeCode, alive, key());
    const ExecutionID shell;
    manager->launchShell(work, key(), ProviderID::claudeCode, shell);
    const ExecutionID dead;
    manager->launch(LaunchSpec("/bin/sh", {"-c", "exit 4"}, work, {}, {}, std::nullopt),
                    ProviderID::claudeCode, dead, key());
    ASSERT_TRUE(eventually([&] {
        const auto pane = there->pane(TmuxServer::sessionName(dead));
        return pane && pane->isDead;
    }));
    // Sessions that are not the application's, or that name no provider, are left alone.
    const ExecutionID unnamed;
    there->createSession(TmuxServer::sessionName(unnamed), work, {"/bin/sleep", "60"}, {}, 80, 24);
    there->createSession("cv-not-an-execution", work, {"/bin/sleep", "60"}, {}, 80, 24);

    // The listing a connect reads from the machine.
    RemoteHostedListing listing{true, std::nullopt, {}, false};
    const auto panes = there->panes();
    ASSERT_TRUE(panes.isComplete());
    for (const auto &pane : *panes.panes) {
        RemoteHostedSession session;
        session.session = pane.session;
        session.pid = pane.pid;
        session.isDead = pane.isDead;
        if (pane.isDead)
            session.deadStatus = 4;
        session.createdAt = pane.createdAt;
        session.metadata = variablesOf(pane.session);
        listing.sessions.push_back(session);
    }
    const auto leftOver = std::filesystem::path(held->launchFolder(ExecutionID()));
    std::filesystem::create_directories(leftOver);

    auto next = ProcessManager::create(clock, testing::processShellEnvironment(),
                                       folder.configuration, std::nullopt);
    auto hosting = next->remote().remoteEvents();
    next->remote().machineConnected(*held, listing);
    const auto adopted = nextEvent(hosting);
    ASSERT_TRUE(adopted);
    const auto &survey = adopted->survey;
    ASSERT_EQ(survey.adopted.size(), 1u);
    EXPECT_EQ(survey.adopted[0].execution.id(), alive);
    EXPECT_EQ(survey.adopted[0].session, std::optional(key()));
    EXPECT_EQ(
        survey.adopted[0].execution.host(),
        ExecutionHost::remoteTmux(machine, held->tmux->socket, TmuxServer::sessionName(alive)));
    ASSERT_EQ(survey.shells.size(), 1u);
    EXPECT_EQ(survey.shells[0].execution.id(), shell);
    ASSERT_EQ(survey.endedWhileAway.size(), 1u);
    EXPECT_EQ(survey.endedWhileAway[0].id(), dead);
    EXPECT_EQ(survey.endedWhileAway[0].exit(), std::optional(ExitStatus::exited(4)));
    EXPECT_EQ(survey.shortfall, std::nullopt);

    EXPECT_TRUE(next->entry(alive));
    EXPECT_FALSE(next->entry(unnamed));
    EXPECT_TRUE(eventually([&] { return !there->pane(TmuxServer::sessionName(dead)); }));
    EXPECT_TRUE(there->pane(TmuxServer::sessionName(unnamed)));
    // Only the folders of live sessions survive the sweep.
    EXPECT_TRUE(std::filesystem::exists(held->launchFolder(alive)));
    EXPECT_FALSE(std::filesystem::exists(held->launchFolder(dead)));
    EXPECT_FALSE(std::filesystem::exists(leftOver));

    // A second connect announces nothing again.
    next->remote().machineConnected(*held, listing);
    const auto again = nextEvent(hosting);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->survey.adopted.empty());
    next.reset();
}

TEST_F(RemoteLaunchTest, AListingThatIsNotCompleteEndsNothingHeld) {
    manager->remote().machineConnected(*held, complete());
    const ExecutionID id;
    manager->launch(reporting(), ProviderID::claudeCode, id, key());
    auto hosting = manager->remote().remoteEvents();

    manager->remote().machineConnected(*held, incomplete());
    const auto survey = nextEvent(hosting);
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey->survey.shortfall, std::optional<std::string>("tmux said no"));
    EXPECT_TRUE(manager->execution(id)->isLive());

    // A complete listing without it: it ended while nobody watched.
    auto events = manager->events();
    manager->remote().machineConnected(*held, complete());
    const auto ended = testing::nextEvent(events);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(ended->execution()->exit(), std::optional(ExitStatus::unknown()));
}

// A hosting tick may miss a session: it looked before the session was launched, or while the
// runtime folder was being removed, its socket first. The pane listing it asks for decides, and
// a session ends only once the machine shows it gone: a missing socket leaves it to the
// session's process, as its server runs on without the socket, and a session whose process
// went while the whole folder is gone went with the folder. A process that has ended is gone
// whether or not its server has collected it yet: tmux misses the child signal of a pane's
// process that ends while it writes the login records, and collects it only at the next one.
TEST_F(RemoteLaunchTest, ATickThatMissesASessionEndsItOnlyOnceTheMachineShowsItGone) {
    manager->remote().machineConnected(*held, complete());
    // The manager's first connect of the machine, whose ticks these stand for.
    constexpr std::int64_t connection = 1;
    enum class Process { running, uncollected, collected };
    struct Case {
        std::string name;
        bool socketGone;
        Process process;
        std::optional<ExitStatus> exit;
        // The whole runtime folder gone with the socket, as a clean-up takes it.
        bool folderGone = false;
    };
    const std::vector<Case> cases{
        {"launched after the tick looked", false, Process::running, std::nullopt},
        {"its socket gone, its server running on", true, Process::running, std::nullopt},
        {"its socket gone, its process ended and not collected", true, Process::uncollected,
         ExitStatus::unknown()},
        {"its socket gone, its process collected", true, Process::collected, ExitStatus::unknown()},
        {"its folder gone, its process collected", true, Process::collected,
         ExitStatus::supportFolderRemoved(), true},
    };
    // A stopped server goes on once the case is done, whatever became of it.
    struct Resumed {
        explicit Resumed(pid_t server) : server(server) {}
        Resumed(const Resumed &) = delete;
        ~Resumed() { ::kill(server, SIGCONT); }
        pid_t server;
    };
    for (const auto &example : cases) {
        const ExecutionID id;
        const auto started = manager->launch(
            LaunchSpec("/bin/sh", {"-c", "exec sleep 60"}, work, {}, {}, std::nullopt),
            ProviderID::claudeCode, id, key());
        ASSERT_TRUE(started.pid()) << example.name;
        const pid_t pid = started.pid()->number();
        const pid_t server = std::stoi(
            bytes::toText(there->run({"display-message", "-p", "#{pid}"}).standardOutput));
        if (example.folderGone)
            std::filesystem::remove_all(held->runtimeFolder);
        else if (example.socketGone)
            std::filesystem::remove(held->tmux->socket);
        std::optional<Resumed> resumed;
        if (example.process == Process::uncollected) {
            // Stopped, the server collects nothing, as when it missed the child signal.
            ASSERT_EQ(::kill(server, SIGSTOP), 0);
            resumed.emplace(server);
        }
        if (example.process != Process::running) {
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
            ASSERT_TRUE(eventually([&] { return !corvane::testing::isRunning(pid); }))
                << example.name;
        }
        if (example.process == Process::collected) {
            ASSERT_TRUE(eventually([&] {
                ::kill(server, SIGCHLD);
                return ::kill(pid, 0) != 0;
            })) << example.name;
        }

        manager->remote().receive(HostingTick{}, machine, connection);
        EXPECT_EQ(manager->execution(id)->exit(), example.exit) << example.name;
        if (example.process == Process::uncollected) {
            EXPECT_EQ(::kill(pid, 0), 0) << "its server has not collected it yet";
        }
        resumed.reset();

        if (example.socketGone) {
            std::filesystem::create_directories(held->runtimeFolder);
            // Told USR1, tmux makes its socket again.
            ASSERT_EQ(::kill(server, SIGUSR1), 0);
            ASSERT_TRUE(eventually([&] { return std::filesystem::is_socket(held->tmux->socket); }))
                << example.name;
        }
    }
}

// Runs a machine's scripts with `inner`; the next script that names `marked` has `before` done
// ahead of it and `after` once it ran, as what happens on the connection meanwhile.
class InterruptedMachine final : public RemoteRunning {
public:
    explicit InterruptedMachine(std::shared_ptr<RemoteRunning> inner) : inner_(std::move(inner)) {}

    void around(std::string marked, std::function<void()> before, std::function<void()> after) {
        std::lock_guard guard(lock_);
        marked_ = std::move(marked);
        before_ = std::move(before);
        after_ = std::move(after);
    }
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::stop_token stop = {}) override {
        std::function<void()> before;
        std::function<void()> after;
        {
            std::lock_guard guard(lock_);
            if (!marked_.empty() &&
                bytes::toText(script.data()).find(marked_) != std::string::npos) {
                marked_.clear();
                before = std::exchange(before_, nullptr);
                after = std::exchange(after_, nullptr);
            }
        }
        if (before)
            before();
        auto result = inner_->run(script, timeout, outputLimit, stop);
        if (after)
            after();
        return result;
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &script) override {
        return inner_->open(script);
    }

private:
    std::shared_ptr<RemoteRunning> inner_;
    std::mutex lock_;
    std::string marked_;
    std::function<void()> before_;
    std::function<void()> after_;
};

// The connection drops while a launch's script runs, and the connect that follows reads its
// listing before or after the session was made, and is done before or after the launch is. The
// session stays the launch's: the connect ends none for missing from its listing, adopts none
// as its own and sweeps no folder the launch wrote.
TEST_F(RemoteLaunchTest, AConnectDuringALaunchLeavesTheSessionToTheLaunch) {
    auto machineThere = std::make_shared<InterruptedMachine>(remote);
    auto linked = *held;
    linked.runner = machineThere;
    // What a connect lists: the session once it is there, else nothing.
    const auto listingWith = [&](const ExecutionID &id) {
        RemoteHostedListing listing = complete();
        const auto name = TmuxServer::sessionName(id);
        const auto pane = there->pane(name);
        if (!pane)
            return listing;
        RemoteHostedSession session;
        session.session = name;
        session.pid = pane->pid;
        session.createdAt = pane->createdAt;
        session.metadata = variablesOf(name);
        listing.sessions.push_back(session);
        return listing;
    };
    struct Case {
        std::string what;
        bool listedAfterTheSessionWasMade;
        bool connectedBeforeTheLaunchAnswered;
    };
    const std::vector<Case> cases{
        {"listed before, connected after the launch", false, false},
        {"listed before, connected during the launch", false, true},
        {"listed after, connected during the launch", true, true},
    };
    for (const auto &example : cases) {
        manager->remote().machineConnected(linked, complete());
        auto hosting = manager->remote().remoteEvents();
        const ExecutionID id;
        std::optional<RemoteHostedListing> listing;
        std::function<void()> after;
        if (example.connectedBeforeTheLaunchAnswered)
            after = [&] {
                if (example.listedAfterTheSessionWasMade)
                    listing = listingWith(id);
                manager->remote().machineConnected(linked, *listing);
            };
        machineThere->around(
            TmuxServer::sessionName(id),
            [&] {
                manager->remote().machineDisconnected(machine);
                if (!example.listedAfterTheSessionWasMade)
                    listing = listingWith(id);
            },
            after);
        const auto started = manager->launch(reporting(), ProviderID::claudeCode, id, key());
        ASSERT_TRUE(started.pid()) << example.what;
        if (!example.connectedBeforeTheLaunchAnswered)
            manager->remote().machineConnected(linked, *listing);

        const auto survey = nextEvent(hosting);
        ASSERT_TRUE(survey) << example.what;
        EXPECT_TRUE(survey->survey.adopted.empty()) << example.what;
        EXPECT_FALSE(manager->execution(id)->exit()) << example.what;
        EXPECT_TRUE(std::filesystem::exists(held->launchFolder(id))) << example.what;
        const auto entry = manager->entry(id);
        ASSERT_TRUE(entry && entry->hosted) << example.what;
        EXPECT_EQ(entry->execution.pid(), started.pid()) << example.what;
    }
}

// A session held in the machine's tmux is read and typed into through that tmux, like one here:
// key names in typed text stay letters, a paste arrives whole, a dead pane keeps its screen
// but takes nothing. A record whose process is on another machine names no pane of this one,
// and without the machine's connection nothing is reached.
TEST_F(RemoteLaunchTest, PaneInputReachesTheSessionsOwnPaneInTheMachinesTmux) {
    manager->remote().machineConnected(*held, complete());
    const auto launched = [&](const std::string &program) {
        const ExecutionID id;
        manager->launch(LaunchSpec("/bin/sh", {"-c", program}, work, {}, {}, std::nullopt),
                        ProviderID::claudeCode, id, key());
        return id;
    };
    const auto shows = [&](const ExecutionID &id, const std::string &text) {
        return eventually([&] {
            const auto screen = manager->screen(id);
            return screen && screen->find(text) != std::string::npos;
        });
    };
    const ExecutionID id = launched("exec cat");
    ASSERT_TRUE(manager->typeLiterally("Enter", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    EXPECT_TRUE(shows(id, "Enter\nEnter"));
    ASSERT_TRUE(manager->paste("it's \"pasted\"; $HOME", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    EXPECT_TRUE(shows(id, "it's \"pasted\"; $HOME\nit's \"pasted\"; $HOME"));
    EXPECT_TRUE(manager->press({}, id));
    EXPECT_TRUE(manager->typeLiterally("", id));

    const ExecutionID dead = launched("echo last words; exit 3");
    ASSERT_TRUE(eventually([&] {
        const auto pane = there->pane(TmuxServer::sessionName(dead));
        return pane && pane->isDead;
    }));
    EXPECT_FALSE(manager->press({TerminalKey::enter}, dead));
    EXPECT_FALSE(manager->typeLiterally("x", dead));
    EXPECT_FALSE(manager->paste("x", dead));
    EXPECT_TRUE(shows(dead, "last words"));

    const auto session = TmuxServer::sessionName(id);
    auto stray = entry(execution(ExecutionHost::remoteTmux(machine, held->tmux->socket, session),
                                 ExecutionRole::agent,
                                 ProcessRef::remote(otherMachine, there->pane(session)->pid)));
    stray.hosted = ProcessManager::Hosted{.kind = ProcessManager::Hosted::Kind::remote(machine),
                                          .session = session,
                                          .exitWatch = nullptr,
                                          .lastAttachAt = std::nullopt};
    const ExecutionID strayID = stray.execution.id();
    ProcessManagerTesting::insert(*manager, std::move(stray));
    EXPECT_FALSE(manager->screen(strayID));
    EXPECT_FALSE(manager->press({TerminalKey::enter}, strayID));
    EXPECT_FALSE(manager->typeLiterally("x", strayID));

    manager->remote().machineDisconnected(machine);
    EXPECT_FALSE(manager->typeLiterally("x", id));
    EXPECT_FALSE(manager->paste("x", id));
    EXPECT_FALSE(manager->press({TerminalKey::enter}, id));
}

// The machine's tmux server shuts down under a session's viewer, whose client restores its
// terminal (clearing it and leaving the alternate screen) and says why it went; an attach made
// after that finds no server and says so. None of it reaches the session's screen, which keeps
// what it showed last.
TEST_F(RemoteLaunchTest, AViewerThatLosesItsServerAndAnAttachThatFailsKeepTheLastScreen) {
    const auto ssh = localShellAsSsh();
    held->transport.executable = ssh;
    manager->remote().machineConnected(*held, complete());
    const ExecutionID id;
    ASSERT_TRUE(manager
                    ->launch(LaunchSpec("/bin/sh", {"-c", "printf 'last words\\n'; exec sleep 60"},
                                        work, {}, {}, std::nullopt),
                             ProviderID::claudeCode, id, key())
                    .pid());
    Shown shown{manager->entry(id)->buffer, {}};
    ASSERT_TRUE(eventually([&] { return shown.drain().find("last words") != std::string::npos; }));
    const auto viewerEnds = [&](int generation) {
        return eventually([&] {
            const auto now = manager->entry(id);
            return now && !now->terminal && now->hosted->generation == generation;
        });
    };

    there->run({"kill-server"});
    ASSERT_TRUE(viewerEnds(1));
    ASSERT_TRUE(ProcessManagerTesting::attach(*manager, id));
    ASSERT_TRUE(viewerEnds(2));

    EXPECT_FALSE(manager->execution(id)->exit()) << "the machine's ticks tell the end";
    shown.drain();
    const std::string after = shown.text.substr(shown.text.find("last words"));
    for (const std::string &trace :
         {std::string("\x1b[?1049l"), std::string("\x1b[2J"), std::string("[server exited"),
          bytes::toText(HostedViewer::viewReset()), std::string("no server running"),
          std::string("error connecting")})
        EXPECT_EQ(after.find(trace), std::string::npos) << after;
}

// The support folder there is known gone when the server goes under a session's viewer, and
// its process outlives the server for a while (as a shell may, saving its history): the first
// question after the viewer's end finds it running. Until the connect that makes the folder
// again, the machine is asked again, and the session ends as gone with the folder once its
// process is gone, keeping its last screen.
TEST_F(RemoteLaunchTest, AProcessThatOutlivesItsServerForAWhileEndsWithTheFolderSoonAfter) {
    const auto ssh = localShellAsSsh();
    held->transport.executable = ssh;
    manager->remote().machineConnected(*held, complete());
    const ExecutionID id;
    const auto started =
        manager->launch(LaunchSpec("/bin/sh",
                                   {"-c", "trap '' HUP; printf 'last words\\n'; "
                                          "while [ ! -e let-go ]; do sleep 0.05; done"},
                                   work, {}, {}, std::nullopt),
                        ProviderID::claudeCode, id, key());
    ASSERT_TRUE(started.pid());
    const auto pid = started.pid()->number();
    Shown shown{manager->entry(id)->buffer, {}};
    ASSERT_TRUE(eventually([&] { return shown.drain().find("last words") != std::string::npos; }));
    const auto questions = [&] {
        const auto asked = remote->scripts();
        const auto stat = "/proc/" + std::to_string(pid) + "/stat";
        return std::count_if(asked.begin(), asked.end(), [&](const RemoteScript &script) {
            return bytes::toText(script.data()).find(stat) != std::string::npos;
        });
    };

    manager->remote().runtimeFolderGone(machine);
    there->run({"kill-server"});
    ASSERT_TRUE(eventually([&] {
        const auto now = manager->entry(id);
        return now && !now->terminal;
    }));
    // The viewer's end is seen before the manager waits to attach again: the clock moves on
    // until the wait has begun and ended.
    ASSERT_TRUE(advancingUntil(HostedViewer::reattachDelay(1), [&] { return questions() >= 1; }));
    EXPECT_EQ(questions(), 1);
    EXPECT_FALSE(manager->execution(id)->exit()) << "its process still runs";

    std::ofstream(work / "let-go").flush();
    ASSERT_TRUE(eventually([&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.empty() || line.find(") Z ") != std::string::npos;
    }));
    // Asked again once the first answer came back, which may be after the process ended.
    ASSERT_TRUE(advancingUntil(std::chrono::seconds(2), [&] {
        const auto ended = manager->execution(id);
        return ended && ended->exit();
    }));
    EXPECT_EQ(manager->execution(id)->exit(), std::optional(ExitStatus::supportFolderRemoved()));
    shown.drain();
    const std::string after = shown.text.substr(shown.text.find("last words"));
    for (const std::string &trace : {bytes::toText(HostedViewer::viewReset()),
                                     std::string("\x1b[?1049l"), std::string("[server exited")})
        EXPECT_EQ(after.find(trace), std::string::npos) << after;
}

} // namespace
} // namespace corvane::core

namespace corvane::core {
namespace {

// Without a usable tmux there, a session runs on its own connection: here a stand-in for ssh
// that runs the remote command line with this computer's /bin/sh.
TEST_F(RemoteLaunchTest, WithoutItsTmuxASessionIsHeldByItsOwnConnection) {
    const auto ssh = localShellAsSsh();
    auto direct = link(false);
    direct.environment = held->environment;
    direct.transport.destination = "machine.example";
    direct.transport.executable = ssh;
    manager->remote().machineConnected(direct, complete());
    EXPECT_EQ(manager->remote().holdsSessionsInTmux(machine), std::optional(false));
    auto events = manager->events();

    struct Case {
        std::string ending;
        ExitStatus status;
    };
    // 255 is what ssh itself answers for a lost connection: the machine is asked, and a
    // program that is gone there ended in an unknown way.
    const std::vector<Case> cases{{"exit 7", ExitStatus::exited(7)},
                                  {"exit 255", ExitStatus::unknown()}};
    for (const auto &example : cases) {
        const ExecutionID id;
        const auto report = work / id.description();
        const auto started =
            manager->launch(LaunchSpec("/bin/sh",
                                       {"-c", "printf '%s\\n' \"$FROM_LOGIN\" > '" +
                                                  report.string() + "'; " + example.ending},
                                       work, {}, {}, std::nullopt),
                            ProviderID::claudeCode, id, key());
        EXPECT_EQ(started.host(), ExecutionHost::remoteDirect(machine));
        EXPECT_FALSE(started.pid());
        ASSERT_TRUE(manager->entry(id)->direct);

        std::optional<ProcessManager::Event> ended;
        while (auto event = testing::nextEvent(events)) {
            if (event->executionID() == id &&
                event->kind() == ProcessManager::Event::Kind::exited) {
                ended = event;
                break;
            }
        }
        ASSERT_TRUE(ended) << example.ending;
        EXPECT_EQ(ended->execution()->exit(), std::optional(example.status)) << example.ending;
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(report); }));
        std::ifstream file(report);
        std::string line;
        std::getline(file, line);
        EXPECT_EQ(line, "login");
        EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(direct.launchFolder(id)); }))
            << example.ending;
    }
}

} // namespace
} // namespace corvane::core

namespace corvane::core {
namespace {

// The environment a shell on a machine starts with, from the defaults file's PATH line.
TEST(RemoteShellEnvironment, KeepsOnlyTheNamedVariablesAndACheckedPath) {
    testing::ManagerFolder here;
    const auto defaults = here.folder / "environment";
    const auto script =
        RemoteExecutionHost::minimalEnvironment("/usr/bin/env", "/usr/bin/sed", defaults.string());
    const auto scriptFile = here.folder / "script";
    std::ofstream(scriptFile) << script;
    struct Case {
        std::string defaultsText;
        std::string path;
    };
    const std::vector<Case> cases{
        {"PATH=\"/opt/tools:/usr/bin:/bin\"\n", "/opt/tools:/usr/bin:/bin"},
        {"PATH=/first\nPATH='/usr/local/bin:/usr/bin:/bin'", "/usr/local/bin:/usr/bin:/bin"},
        // Never expanded: a value with "$" or a space is refused for the system's own.
        {"PATH=/usr/bin:$HOME/bin\n", ""},
        {"PATH=relative:/bin\n", ""},
    };
    for (const auto &example : cases) {
        std::ofstream(defaults, std::ios::trunc) << example.defaultsText;
        const auto line = "env -i HOME=/home/x LC_TIME=C FOO=bar CORVANE=1 "
                          "CORVANE_EXECUTION_ID=abc TERM=xterm /bin/sh -c \"$(cat '" +
                          scriptFile.string() + "')\" /usr/bin/env 2>&1";
        std::string output;
        if (FILE *pipe = popen(line.c_str(), "r")) {
            char buffer[512];
            while (auto count = fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            pclose(pipe);
        }
        std::vector<std::string> lines;
        std::string path;
        for (std::size_t start = 0; start < output.size();) {
            const auto end = output.find('\n', start);
            auto one = output.substr(start, end - start);
            start = end == std::string::npos ? output.size() : end + 1;
            if (one.starts_with("PATH="))
                path = one.substr(5);
            else if (!one.starts_with("PWD="))
                lines.push_back(one);
        }
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"CORVANE=1", "HOME=/home/x", "LC_TIME=C",
                                                   "TERM=xterm"}))
            << example.defaultsText;
        if (example.path.empty())
            EXPECT_TRUE(path.starts_with("/")) << example.defaultsText << path;
        else
            EXPECT_EQ(path, example.path) << example.defaultsText;
    }
}

} // namespace
} // namespace corvane::core
