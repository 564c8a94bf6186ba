/*
 * Runs ProcessManager against a real tmux server on a private socket and checks what a launch
 * leaves in the manager's entries, in tmux's session variables, in the launch folder and on the
 * event stream. The fixture's runner stands between the server object and tmux: it asks a
 * replaceable script first and runs the real command when the script has no answer, so a test can
 * fail one operation and leave the rest real. Sessions are found by name, "cv-" followed by the
 * execution's id. Programs that must outlive the checks end in "exec cat". The manager's clock is
 * a manual one, so the tests that wait for an exited event run a ClockDriver beside the wait.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/ProcessManagerFixture.h"
#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>

using namespace std::chrono_literals;

namespace corvane::core {
namespace {

using Event = ProcessManager::Event;
using testing::eventually;
using testing::ManagerFolder;
using testing::nextEvent;
using testing::RecordingRunner;
using testing::resultOf;
using testing::script;

using testing::failure;

// A session's variables less those tmux copies into every new session from the environment of
// the command that made it (its "update-environment" list): a test run from a desktop has
// DISPLAY, one over ssh SSH_AUTH_SOCK.
std::optional<std::map<std::string, std::string>> launchVariables(const TmuxServer &server,
                                                                  const std::string &session) {
    // An empty result is passed on as it is, so a caller can tell a session whose variables could
    // not be had from one that has none left after the erasing.
    auto variables = server.metadata(session);
    if (variables)
        for (const char *copied :
             {"DISPLAY", "KRB5CCNAME", "MSYSTEM", "SSH_ASKPASS", "SSH_AUTH_SOCK", "SSH_AGENT_PID",
              "SSH_CONNECTION", "WINDOWID", "XAUTHORITY"})
            variables->erase(copied);
    return variables;
}

// A manager over a private tmux server of its own, killed after each test.
class HostedLaunch : public ::testing::Test {
protected:
    // A skip here leaves runner, server and manager empty. GoogleTest still calls TearDown after a
    // skipped SetUp, which is why TearDown asks whether there is a server.
    void SetUp() override {
        tmuxProgram = testing::installedTmux();
        if (tmuxProgram.empty())
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        // The lambda keeps its own shared pointer to the answers instead of capturing the fixture,
        // so a command that runs late still finds the lock, the script and the real runner alive
        // after the fixture is destroyed.
        runner = std::make_shared<RecordingRunner>([answers = answers](const Command &command) {
            if (auto answer = answers->scripted(command))
                return *answer;
            return answers->real.run(command);
        });
        makeManager();
    }

    // Can be called again within a test: one that changes folder.configuration does so to get a
    // manager made from the changed settings. The new server object uses the same socket and
    // runner as the one before. The tmux configuration is written before the manager is created,
    // so the file is there by the time the manager first starts a session.
    void makeManager() {
        server.emplace(tmuxProgram, folder.configuration.tmuxSocketURL(),
                       folder.configuration.tmuxConfigurationURL(), runner);
        server->writeConfiguration();
        manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                         folder.configuration, server);
    }

    // The order matters. The script goes first, so that kill-server reaches the real tmux and no
    // scripted failure answers it. The fixture then lets go of the manager before the server it
    // works on is ended. An exception from kill-server is swallowed, since a server that cannot be
    // reached at this point is no failure of the test.
    void TearDown() override {
        answers->setScript(nullptr);
        manager.reset();
        if (server) {
            try {
                server->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    std::filesystem::path launchFolder(const ExecutionID &id) const {
        return folder.configuration.launchSupportDirectory / id.description();
    }

    // Polls, because the program writes to its pane in its own time. The text has to appear as one
    // unbroken piece, so a text with line breaks in it also checks that the lines follow each
    // other directly.
    bool screenShows(const ExecutionID &id, const std::string &text) {
        return eventually([&] {
            const auto screen = manager->screen(id);
            return screen && screen->find(text) != std::string::npos;
        });
    }

    // The operation words of the commands run so far, from the given index on.
    std::vector<std::string> operations(std::size_t from = 0) const {
        std::vector<std::string> result;
        const auto all = runner->operations();
        for (std::size_t index = from; index < all.size(); ++index)
            result.push_back(all[index].empty() ? "" : all[index].front());
        return result;
    }

    using TmuxScript = std::function<std::optional<CommandResult>(const Command &)>;

    // How the runner answers. Kept apart from the fixture and shared with the runner: the
    // manager's work threads may still hold the manager, and so the runner, for a moment after
    // the test has let it go.
    struct Answers {
        // Replaces the script; once this returns, the old one is no longer being called.
        void setScript(TmuxScript next) {
            // Waits for a script call in progress, because scripted() holds the same lock while
            // the script runs. A script must therefore not call setScript() or scripted() itself:
            // the mutex is not recursive and the thread would block on itself.
            std::lock_guard guard(lock);
            script = std::move(next);
        }

        // An empty result means that there is no script or that the script passes on this command;
        // the runner's lambda then runs it for real, outside the lock. Calls of the script are
        // serialised, so a script may change state of its own without further locking.
        std::optional<CommandResult> scripted(const Command &command) {
            std::lock_guard guard(lock);
            return script ? script(command) : std::nullopt;
        }

        std::mutex lock;
        TmuxScript script;
        SystemCommandRunner real{std::chrono::milliseconds(200)};
    };

    void setTmuxScript(TmuxScript script) { answers->setScript(std::move(script)); }

    // Members are destroyed in reverse order of declaration, so the folder outlives the fixture's
    // own handles to the server and the manager, both of which are made from its paths.
    ManagerFolder folder;
    std::filesystem::path tmuxProgram;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::shared_ptr<RecordingRunner> runner;
    std::optional<TmuxServer> server;
    // The quarter second shows that fractions of a launch time survive in the session's variables.
    // The reference date lies 978307200 seconds after the Unix epoch, so a launch at this time is
    // written as 978307200 + 800000000.25 = 1778307200.25.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(date::fromSecondsSinceReferenceDate(800000000.25));
    std::shared_ptr<ProcessManager> manager;
};

TEST_F(HostedLaunch, AnAgentRunsInItsOwnSessionWithItsVariablesAndIsAnnounced) {
    // The stream is taken before the launch, so it is already open when the start is posted.
    auto events = manager->events();
    const ExecutionID id;
    const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1"));
    const auto started =
        manager->launch(script(folder.folder, "echo \"id=$CORVANE_EXECUTION_ID\"; "
                                              "echo \"tmux=${TMUX:+set} marker=$CORVANE\"; "
                                              "echo \"dir=$(pwd)\"; exec cat"),
                        ProviderID::claudeCode, id, key);

    const auto session = "cv-" + id.description();
    EXPECT_EQ(started.host(), ExecutionHost::tmux(server->socket().string(), session));
    EXPECT_EQ(started.launchedAt(), clock->now());
    EXPECT_EQ(started.role(), ExecutionRole::agent);
    // The pid of the execution is compared with what tmux itself reports for the pane, so it has
    // to be the program's process and not that of the tmux command which made the session.
    const auto pane = server->pane(session);
    ASSERT_TRUE(pane);
    EXPECT_EQ(started.pid(), ProcessRef::local(pane->pid));

    const auto entry = manager->entry(id);
    ASSERT_TRUE(entry && entry->hosted);
    EXPECT_EQ(entry->hosted->kind, ProcessManager::Hosted::Kind::own());
    EXPECT_EQ(entry->hosted->session, session);
    EXPECT_EQ(entry->supportDirectory, launchFolder(id));
    EXPECT_EQ(entry->session, key);
    EXPECT_TRUE(entry->hosted->exitWatch);

    // The whole map is compared, so one variable too many fails the test as surely as a missing
    // one. That is why the variables tmux copies in by itself are taken out first.
    EXPECT_EQ(launchVariables(*server, session),
              (std::map<std::string, std::string>{
                  {"CORVANE_EXECUTION_ID", id.description()},
                  {"CORVANE_LAUNCHED_AT", "1778307200.25"},
                  {"CORVANE_PROVIDER", "claude"},
                  {"CORVANE_ROLE", "agent"},
                  {"CORVANE_SESSION_KEY", key.rawValue()},
                  {"CORVANE_WORKING_DIRECTORY", folder.folder.string()},
              }));

    // The agent sees TMUX as set, unlike a shell, whose copy is removed. The three lines are
    // matched as one text, which also proves that the program started in the requested folder.
    EXPECT_TRUE(screenShows(id, "id=" + id.description() +
                                    "\ntmux=set marker=1\ndir=" + folder.folder.string()))
        << manager->screen(id).value_or("<no screen>");
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: the
    // folder is open to its owner and to nobody else.
    struct stat status {};
    ASSERT_EQ(::stat(launchFolder(id).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The wrapper reads the one-launch environment and deletes it.
    EXPECT_TRUE(
        eventually([&] { return !std::filesystem::exists(launchFolder(id) / "environment"); }));

    const auto first = nextEvent(events);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Event::started(started));
    EXPECT_EQ(manager->liveExecutions(), std::vector<Execution>{started});
}

TEST_F(HostedLaunch, WritesTheMetadataOfEachKindOfLaunch) {
    struct Case {
        ProviderID provider;
        std::optional<std::string> remoteControlName;
        std::optional<std::string> rejoinedEntry;
        std::map<std::string, std::string> expected;
    };
    // With a remote control name, the rejoined entry is always written, as "none" when there is
    // none. Without a name it is written only when there is an entry to name, so the first case
    // has neither variable and the last has just the entry.
    const std::vector<Case> cases{
        {ProviderID::codex, std::nullopt, std::nullopt, {{"CORVANE_PROVIDER", "codex"}}},
        {ProviderID::claudeCode,
         "phone",
         std::nullopt,
         {{"CORVANE_PROVIDER", "claude"},
          {"CORVANE_REMOTE_CONTROL_NAME", "phone"},
          {"CORVANE_REJOINED_ENTRY", "none"}}},
        {ProviderID::claudeCode,
         "phone",
         "entry-7",
         {{"CORVANE_PROVIDER", "claude"},
          {"CORVANE_REMOTE_CONTROL_NAME", "phone"},
          {"CORVANE_REJOINED_ENTRY", "entry-7"}}},
        {ProviderID::claudeCode,
         std::nullopt,
         "entry-8",
         {{"CORVANE_PROVIDER", "claude"}, {"CORVANE_REJOINED_ENTRY", "entry-8"}}},
    };
    for (const auto &entry : cases) {
        const ExecutionID id;
        manager->launch(
            script(folder.folder, "exec cat", {}, {}, entry.remoteControlName, entry.rejoinedEntry),
            entry.provider, id, std::nullopt);
        auto metadata = launchVariables(*server, "cv-" + id.description());
        ASSERT_TRUE(metadata);
        // Each erase must remove exactly one variable, which checks that it was there. What
        // remains is then compared whole, so a session key would show up as a surplus: these
        // launches are given none.
        for (const char *common : {"CORVANE_EXECUTION_ID", "CORVANE_LAUNCHED_AT", "CORVANE_ROLE",
                                   "CORVANE_WORKING_DIRECTORY"})
            EXPECT_EQ(metadata->erase(common), 1u) << common;
        EXPECT_EQ(*metadata, entry.expected);
    }
}

TEST_F(HostedLaunch, AShellLosesTheServersTmuxVariablesAndCanBeMoved) {
    // SetUp has already made a manager, so another is created for the plain shell to take effect.
    folder.configuration.shellCommand = std::vector<std::string>{"/bin/sh"};
    makeManager();
    auto events = manager->events();
    const ExecutionID shell;
    const auto beside = SessionKey::session(ProviderID::codex, ProviderSessionID("t1"));
    const auto started = manager->launchShell(folder.folder, beside, ProviderID::codex, shell);
    EXPECT_EQ(started.role(), ExecutionRole::shell);
    const auto session = "cv-" + shell.description();
    // The role is kept in the session's variables even though the shell itself is not shown the
    // launch variables, as the next step checks.
    EXPECT_EQ(server->metadata(session)->at("CORVANE_ROLE"), "shell");

    // The terminal also shows the typed command, but there the brackets hold "${TMUX:-unset}" and
    // the like. "[unset] [none]" can therefore come only from the shell's answer.
    ASSERT_TRUE(
        manager->typeLiterally("echo \"[${TMUX:-unset}] [${CORVANE_EXECUTION_ID:-none}]\"", shell));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, shell));
    EXPECT_TRUE(screenShows(shell, "[unset] [none]"));

    const auto other = SessionKey::session(ProviderID::codex, ProviderSessionID("t2"));
    // Read back from tmux and not from the manager, because the new key has to be in the session's
    // own variables as well.
    manager->moveShell(shell, other);
    EXPECT_EQ(server->metadata(session)->at("CORVANE_SESSION_KEY"), other.rawValue());

    // Moving what is not a shell of this tmux changes nothing and sets nothing in tmux (the
    // agent's launch goes on checking its pane meanwhile).
    const ExecutionID agent;
    manager->launch(script(folder.folder, "exec cat"), ProviderID::codex, agent, std::nullopt);
    // Counted after the agent's launch, so that launch's own commands are left out as far as they
    // have already run. The two moves that follow name an agent and an unknown id, and neither may
    // set anything.
    const auto before = runner->commands().size();
    manager->moveShell(agent, other);
    manager->moveShell(ExecutionID(), other);
    const auto commands = runner->commands();
    for (auto index = before; index < commands.size(); ++index) {
        const auto &words = commands[index].arguments;
        // The operation word follows five leading arguments, so it stands at index 5. The search
        // returns the first match, so the word must be found at that place and not earlier.
        EXPECT_EQ(std::find(words.begin(), words.end(), "list-panes"), words.begin() + 5)
            << "tmux was asked to " << words.at(5);
    }
    EXPECT_FALSE(server->metadata("cv-" + agent.description())->contains("CORVANE_SESSION_KEY"));

    // The shell was never announced: the first event is the agent's start.
    const auto first = nextEvent(events);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), Event::Kind::started);
    EXPECT_EQ(first->executionID(), agent);
}

TEST_F(HostedLaunch, PaneInputTypesPastesAndPressesKeysIntoTheProgram) {
    const ExecutionID id;
    manager->launch(script(folder.folder, "exec cat"), ProviderID::claudeCode, id, std::nullopt);
    // "Enter" is also the name of a key to tmux. Typed literally it must arrive as five letters,
    // and only the press after it ends the line.
    ASSERT_TRUE(manager->typeLiterally("Enter", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    // The text is there twice because the terminal echoes what is typed and cat then writes the
    // finished line back.
    EXPECT_TRUE(screenShows(id, "Enter\nEnter"));
    ASSERT_TRUE(manager->paste("pasted; text", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    EXPECT_TRUE(screenShows(id, "pasted; text\npasted; text"));
    // Empty input to a live pane counts as delivered, while the unknown id below is refused even
    // with a real key to press.
    EXPECT_TRUE(manager->press({}, id));
    EXPECT_TRUE(manager->typeLiterally("", id));
    EXPECT_FALSE(manager->press({TerminalKey::enter}, ExecutionID()));
}

TEST_F(HostedLaunch, ADeadPaneKeepsItsScreenButTakesNoInput) {
    const ExecutionID id;
    manager->launch(script(folder.folder, "echo last words; exit 3"), ProviderID::claudeCode, id,
                    std::nullopt);
    const auto session = "cv-" + id.description();
    // Input sent before the pane is dead could still be taken by the running program, so the
    // refusals are tested only after tmux itself reports the pane as dead.
    ASSERT_TRUE(eventually([&] {
        const auto pane = server->pane(session);
        return pane && pane->isDead;
    }));
    EXPECT_FALSE(manager->press({TerminalKey::enter}, id));
    EXPECT_FALSE(manager->typeLiterally("x", id));
    EXPECT_FALSE(manager->paste("x", id));
    const auto screen = manager->screen(id);
    EXPECT_TRUE(screen && screen->find("last words") != std::string::npos);
}

TEST_F(HostedLaunch, AHeldProcessThatEndsIsRecordedThroughItsExitWatch) {
    auto events = manager->events();
    const ExecutionID id;
    // The program waits in "read line", so it cannot end before the test sends Enter. Its end thus
    // falls after the launch has returned and is noticed while the manager is holding it.
    manager->launch(script(folder.folder, "read line; exit 5"), ProviderID::codex, id,
                    std::nullopt);
    ASSERT_TRUE(manager->typeLiterally("x", id));
    ASSERT_TRUE(manager->press({TerminalKey::enter}, id));
    // With its viewer attached, tmux may tell how the pane ended only a while later: the
    // manager looks again as its clock moves on.
    testing::ClockDriver driver(clock, std::chrono::milliseconds(100));
    std::optional<Event> ended;
    // Passes over the start and whatever else comes before the exit. An empty event also ends the
    // loop, and the assertion after it turns that into a failure.
    while ((ended = nextEvent(events)) && ended->kind() != Event::Kind::exited) {
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->executionID(), id);
    // Only the presence of an exit status is asked for here, not its value; the test with the
    // thirty launches checks the value.
    EXPECT_TRUE(ended->execution()->exit());
    EXPECT_TRUE(manager->liveExecutions().empty());
    // Checked without waiting, so the launch folder has to be gone by the time the exit is
    // announced.
    EXPECT_FALSE(std::filesystem::exists(launchFolder(id)));
}

TEST_F(HostedLaunch, TheConsoleKeepsItsTokenAndRunsInTmuxWithIt) {
    auto events = manager->events();
    const ExecutionID console;
    // The console is shown both its token and its execution id, and the token is also kept in a
    // file of the launch folder that only the user can read or write.
    const auto started = manager->launchConsole(
        script(folder.folder, "echo \"token=$CORVANE_CONSOLE_TOKEN id=$CORVANE_EXECUTION_ID\"; "
                              "exec cat"),
        ProviderID::claudeCode, console, "0123abcd");
    EXPECT_EQ(started.role(), ExecutionRole::console);
    EXPECT_TRUE(screenShows(console, "token=0123abcd id=" + console.description()));
    const auto tokenFile = launchFolder(console) / "console-token";
    std::ifstream file(tokenFile);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "0123abcd");
    struct stat status {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The stop is requested before the call, so next() does not wait for something to come. An
    // empty answer shows that the console's start was not announced.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(events.next(stopped.get_token()));
    EXPECT_TRUE(manager->liveExecutions().empty());
}

TEST_F(HostedLaunch, FailuresOfTmuxLeaveNoEntryAndCleanUpAsFarAsItIsSafe) {
    const auto connectionError = resultOf(1, "", "error connecting to /x (Connection refused)\n");
    struct Case {
        std::string name;
        std::function<std::optional<CommandResult>(const Command &)> tmuxScript;
        std::string underlying;
        bool folderKept;
        bool sessionExists;
    };
    // Picks out the operation word, which follows the five leading arguments of a tmux command.
    const auto op = [](const Command &command) { return command.arguments.at(5); };
    // What the launch may clean up depends on what it knows of the session. An error in tmux's own
    // words means that nothing started. A failed connection says nothing either way, so the launch
    // asks has-session, and the folder goes only if the session is known to be absent. The
    // messages expected lack the line break that ends tmux's error text.
    const std::vector<Case> cases{
        {"refused",
         [&](const Command &command) -> std::optional<CommandResult> {
             if (op(command) == "new-session")
                 return resultOf(1, "", "sessions should be nested with care\n");
             return std::nullopt;
         },
         "tmux would not start the session: sessions should be nested with care", false, false},
        {"no answer, no session",
         [&](const Command &command) -> std::optional<CommandResult> {
             if (op(command) == "new-session")
                 return connectionError;
             return std::nullopt;
         },
         "tmux did not start the session: error connecting to /x (Connection refused)", false,
         false},
        {"no answer, unknown presence",
         [&](const Command &command) -> std::optional<CommandResult> {
             // With has-session failing too, the session may be running and still need its files,
             // so this is the one case where the launch folder stays.
             if (op(command) == "new-session" || op(command) == "has-session")
                 return connectionError;
             return std::nullopt;
         },
         "tmux could not be reached, and the session may have started: error connecting to /x "
         "(Connection refused)",
         true, false},
        {"no pane reported",
         [&](const Command &command) -> std::optional<CommandResult> {
             // Here new-session really runs and only the report of its pane is empty. The launch
             // must end that session again, or the presence check below would find it.
             if (op(command) == "list-panes")
                 return resultOf(0, "");
             return std::nullopt;
         },
         "tmux did not report the new session", false, false},
    };
    auto events = manager->events();
    for (const auto &entry : cases) {
        setTmuxScript(entry.tmuxScript);
        const ExecutionID id;
        const auto error = failure([&] {
            manager->launch(script(folder.folder, "exec cat"), ProviderID::codex, id, std::nullopt);
        });
        // Taken out before the checks, so that presence() and the sweep ask the real tmux. The
        // scripts also refer to locals of this test, and once this call returns they are no longer
        // being run.
        setTmuxScript(nullptr);
        EXPECT_EQ(error, CorvaneError::launchFailed(ProviderID::codex, entry.underlying))
            << entry.name;
        EXPECT_EQ(std::filesystem::exists(launchFolder(id)), entry.folderKept) << entry.name;
        EXPECT_FALSE(manager->entry(id)) << entry.name;
        EXPECT_EQ(server->presence("cv-" + id.description()).kind,
                  entry.sessionExists ? TmuxServer::Presence::Kind::present
                                      : TmuxServer::Presence::Kind::absent)
            << entry.name;
        // The launch's mark went with it: the next sweep takes a folder left behind as any
        // other stale one.
        manager->adoptHostedSessions(false);
        EXPECT_FALSE(std::filesystem::exists(launchFolder(id))) << entry.name;
    }
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(events.next(stopped.get_token()));
}

TEST_F(HostedLaunch, GoesOnWhenTmuxDidNotAnswerButTheSessionExists) {
    // Shared with the script, which a late command of the manager may still call after the test.
    const auto failedOnce = std::make_shared<bool>(false);
    // The script holds the answers that in turn hold the script. TearDown breaks that circle by
    // putting an empty script in its place.
    setTmuxScript(
        [failedOnce, answers = answers](const Command &command) -> std::optional<CommandResult> {
            if (command.arguments.at(5) == "new-session" && !*failedOnce) {
                *failedOnce = true;
                // Really starts the session and then reports a lost connection, so the launch has
                // to find out through its own check that the session exists. The real runner is
                // called directly, because going through scripted() would block on the lock
                // already held.
                answers->real.run(command);
                return resultOf(1, "", "error connecting to /x (Connection refused)\n");
            }
            return std::nullopt;
        });
    const ExecutionID id;
    const auto started =
        manager->launch(script(folder.folder, "exec cat"), ProviderID::codex, id, std::nullopt);
    // Proves that the failure was provoked; without it, a launch that never met the script would
    // pass as well.
    EXPECT_TRUE(*failedOnce);
    EXPECT_EQ(manager->execution(id), started);
    EXPECT_TRUE(std::filesystem::exists(launchFolder(id)));
}

// The real agent, in the application's tmux: its first screen shows up.
TEST_F(HostedLaunch, TheRealClaudeShowsItsFirstScreen) {
    const std::filesystem::path claude =
        std::filesystem::path(CORVANE_SOURCE_TREE) / ".cache/agents/node_modules/.bin/claude";
    if (::access(claude.c_str(), X_OK) != 0)
        GTEST_SKIP() << "claude is not installed at " << claude << " (bash scripts/setup)";
    // A home of its own: the agent writes its settings there, not into the home of whoever
    // runs the tests.
    const std::filesystem::path home = folder.folder / "home";
    std::filesystem::create_directories(home);
    auto events = manager->events();
    const ExecutionID id;
    manager->launch(
        LaunchSpec(claude, {}, folder.folder,
                   {{"HOME", home.string()}, {"CLAUDE_CONFIG_DIR", (home / ".claude").string()}},
                   {}, std::nullopt),
        ProviderID::claudeCode, id, std::nullopt);
    std::string screen;
    EXPECT_TRUE(eventually(
        [&] {
            // A screen that cannot be read yet counts as empty, and the search then finds nothing,
            // just as it does on blanks and line breaks, so the polling goes on. The last screen
            // is kept outside the lambda.
            screen = manager->screen(id).value_or("");
            return screen.find_first_not_of(" \n") != std::string::npos;
        },
        60s))
        << "claude showed nothing";
    // The agent writes into its home on its way out: hung up by the server's end after the
    // test, it wrote there once the folder had gone, and the folder was left behind. Killed
    // (a hang-up early in its start goes unanswered), it writes nothing more.
    manager->stop(id, StopMode::kill);
    // The manager's look for the pane's end waits on the test's clock.
    testing::ClockDriver driver(clock, std::chrono::milliseconds(100));
    std::optional<Event> event;
    // Waits for the exit of this very execution. The loop also ends when no event comes, which the
    // check below reports.
    while ((event = nextEvent(events, 60s)) &&
           (event->kind() != Event::Kind::exited || event->executionID() != id)) {
    }
    EXPECT_TRUE(event) << "claude did not end when killed";
}

// tmux now and then misses the signal that a pane's program ended, and then shows the pane dead
// without ever telling how it ended; a program that ends at once while viewed hits that often
// enough that a few dozen launches show it.
TEST_F(HostedLaunch, AProgramThatEndsAtOnceWhileViewedIsRecordedWithItsStatus) {
    auto events = manager->events();
    testing::ClockDriver driver(clock, std::chrono::milliseconds(100));
    for (int launch = 0; launch < 30; ++launch) {
        const ExecutionID id;
        manager->launch(script(folder.folder, "echo cannot start >&2; exit 3"),
                        ProviderID::claudeCode, id, std::nullopt);
        std::optional<Event> ended;
        // Each round reads up to its own exit before the next launch, so the id and the status
        // checked below belong to this launch and not to an earlier one.
        while ((ended = nextEvent(events)) && ended->kind() != Event::Kind::exited) {
        }
        ASSERT_TRUE(ended);
        ASSERT_EQ(ended->executionID(), id);
        // The exact status is asked for, because an exit recorded without one is what a missed
        // signal would leave. The assertion stops at the first launch that fails and names its
        // number.
        ASSERT_EQ(ended->execution()->exit(), ExitStatus::exited(3)) << "launch " << launch;
    }
}

} // namespace
} // namespace corvane::core
