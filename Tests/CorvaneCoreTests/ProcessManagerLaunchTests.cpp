/*
 * Checks ProcessManager when it is given no tmux server, so that programs run in pseudo-terminals
 * of the application itself. Tests write to a program through the ExecutionIO the manager hands
 * out and read its terminal back with readOutput(), while starts, activity and endings arrive on
 * the event stream. The clock moves only when a test advances it, which makes launch times and the
 * spacing of activity exact. Tests that change the configured shell create the manager again
 * afterwards. The remaining checks cover refused launches, the console token's folder and what the
 * system tells of a running shell.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "Support/ProcessManagerFixture.h"
#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace std::chrono_literals;

namespace corvane::core {
namespace {

using Event = ProcessManager::Event;
using testing::eventually;
using testing::ManagerFolder;
using testing::nextEvent;
using testing::script;

// The whole output of an execution's terminal side until it ends, or until
// `until` is seen.
std::string readOutput(ExecutionIO &io, const std::string &until = {}) {
    // Reading ends at the mark, at the end of the output or after 15 seconds. Running out of time
    // is not reported: the caller gets the text so far, and its own check then fails.
    std::string text;
    std::stop_source timeout;
    // The timer is declared after the stop source it uses, so it is stopped and joined before that
    // source is destroyed. Its predicate is constantly false, so the wait returns false both on
    // timeout and on being stopped. In the second case the request comes once reading is over and
    // has no effect.
    std::jthread timer([&timeout](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        if (!wake.wait_for(guard, stop, 15s, [] { return false; }))
            timeout.request_stop();
    });
    while (auto block = io.output().next(timeout.get_token())) {
        text.append(block->begin(), block->end());
        // Searches all the text so far and not just the new block, because a mark may be split:
        // "na" and "me=" in two blocks still make "name=". Text behind the mark is returned only
        // as far as it came in the same block.
        if (!until.empty() && text.find(until) != std::string::npos)
            break;
    }
    return text;
}

// A manager without tmux: every execution runs in a pseudo-terminal of the
// application.
class InProcessLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument is the tmux server; leaving it empty is what puts executions into the
        // application's own pseudo-terminals.
        manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                         folder.configuration, std::nullopt);
    }
    void TearDown() override { manager.reset(); }

    ManagerFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ProcessManager> manager;
};

TEST_F(InProcessLaunch, AnAgentRunsWithTheLaunchEnvironmentAndIsAnnounced) {
    ::setenv("CLAUDECODE", "1", 1);
    ::setenv("TMUX", "/tmp/elsewhere,1,0", 1);
    auto events = manager->events();
    const ExecutionID id;
    // "${NAME-none}" gives "none" only when the variable is not set at all, so an empty leftover
    // would show. The launch asks for TERM as vt100 but the program must see xterm-256color, while
    // MINE passes through unchanged.
    const auto spec = script(folder.folder,
                             "echo \"id=$CORVANE_EXECUTION_ID term=$TERM marker=${CLAUDECODE-none} "
                             "tmux=${TMUX-none} mine=$MINE dir=$(pwd) name=$0\"; exec cat",
                             {}, {{"MINE", "from the launch"}, {"TERM", "vt100"}});
    const auto started =
        manager->launch(spec, ProviderID::claudeCode, id,
                        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1")));

    EXPECT_EQ(started.id(), id);
    EXPECT_EQ(started.role(), ExecutionRole::agent);
    EXPECT_EQ(started.host(), ExecutionHost::inProcess());
    EXPECT_EQ(started.origin(), ExecutionOrigin::corvane);
    EXPECT_EQ(started.launchedAt(), clock->now());
    ASSERT_TRUE(started.pid() && started.pid()->isLocal());
    EXPECT_EQ(started.workingDirectory(), folder.folder);

    // Its first output may be reported before its start: no order is kept between the two.
    auto first = nextEvent(events);
    // Passing over one activity is enough: the clock stands still here, so a second one does not
    // fall due.
    if (first && first->kind() == Event::Kind::activity)
        first = nextEvent(events);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Event::started(started));

    auto io = manager->io(id);
    ASSERT_TRUE(io);
    // "name=" is printed after the folder on the same line, so by the time it is seen the part
    // compared below is complete.
    const auto output = readOutput(*io, "name=");
    EXPECT_NE(output.find("id=" + id.description() +
                          " term=xterm-256color marker=none "
                          "tmux=none mine=from the launch dir=" +
                          folder.folder.string()),
              std::string::npos)
        << output;

    const auto entry = manager->entry(id);
    ASSERT_TRUE(entry);
    // This launch brings no support files, so no folder is made for it.
    EXPECT_FALSE(entry->supportDirectory);
    EXPECT_FALSE(entry->hosted);
    EXPECT_TRUE(entry->terminal);
    EXPECT_EQ(manager->liveExecutions(), std::vector<Execution>{started});
    EXPECT_TRUE(manager->liveShells().empty());
}

TEST_F(InProcessLaunch, OutputPostsActivityAtMostOncePerQuarterSecondOfTheClock) {
    auto events = manager->events();
    const ExecutionID id;
    manager->launch(script(folder.folder, "exec cat"), ProviderID::codex, id, std::nullopt);
    // cat prints nothing of its own accord, so the start is the first event here and no activity
    // can come before it.
    ASSERT_EQ(nextEvent(events)->kind(), Event::Kind::started);
    auto io = manager->io(id);

    // Each output is read back before the clock moves on, which ties it to the time at which it
    // was sent.
    io->send(Bytes{'a', '\n'});
    readOutput(*io, "a");
    const auto first = nextEvent(events);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Event::activity(id, clock->now()));

    clock->advance(100ms);
    io->send(Bytes{'b', '\n'});
    readOutput(*io, "b");
    clock->advance(200ms);
    io->send(Bytes{'c', '\n'});
    readOutput(*io, "c");
    // With the first activity at time t, "b" comes at t + 100 ms, too soon for another, and "c" at
    // t + 300 ms, when the quarter second has passed. Had "b" been reported, its event would come
    // next and carry t + 100 ms, and the comparison would fail.
    const auto second = nextEvent(events);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, Event::activity(id, clock->now()));
}

TEST_F(InProcessLaunch, WritesSupportFilesAndHandsTheirPathsToTheProgram) {
    const ExecutionID id;
    const auto placeholder = LaunchSpec::supportFilePlaceholder("settings.json");
    const std::string contents = "{\"a\":1}";
    // After "-c" and the command text, "agent" becomes $0 and the placeholder $1. The program must
    // find the real path of the written file there, so both the file's contents and its place are
    // checked through what the program prints.
    LaunchSpec spec("/bin/sh",
                    {"-c", "cat \"$1\"; echo; echo \"path=$1\"; exec cat", "agent", placeholder},
                    folder.folder, {}, {{"settings.json", Bytes(contents.begin(), contents.end())}},
                    std::nullopt);
    manager->launch(spec, ProviderID::claudeCode, id, std::nullopt);

    const auto launchFolder = folder.configuration.launchSupportDirectory / id.description();
    const auto output = readOutput(*manager->io(id), "path=");
    EXPECT_NE(output.find(contents), std::string::npos) << output;
    EXPECT_NE(output.find("path=" + (launchFolder / "settings.json").string()), std::string::npos);
    EXPECT_EQ(manager->entry(id)->supportDirectory, launchFolder);
    struct stat status {};
    ASSERT_EQ(::stat(launchFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(InProcessLaunch, ShellsAndConsolesAreNeverAnnouncedNorReportActivity) {
    auto events = manager->events();
    const ExecutionID shell;
    const auto started =
        manager->launchShell(folder.folder, std::nullopt, ProviderID::codex, shell);
    EXPECT_EQ(started.role(), ExecutionRole::shell);
    auto io = manager->io(shell);
    io->send(Bytes{'e', 'c', 'h', 'o', ' ', 'h', 'i', '\n'});
    readOutput(*io, "hi");
    // Shells and executions are kept in separate lists: a running shell appears in the first and
    // must not be counted in the second.
    EXPECT_EQ(manager->liveShells(), std::vector<Execution>{started});
    EXPECT_TRUE(manager->liveExecutions().empty());

    // Nothing was posted for the shell: the next event is the agent's start.
    const ExecutionID agent;
    const auto agentStarted =
        manager->launch(script(folder.folder, "exec cat"), ProviderID::codex, agent, std::nullopt);
    const auto next = nextEvent(events);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, Event::started(agentStarted));
}

TEST_F(InProcessLaunch, AShellGetsTheApplicationsEnvironmentWithoutTheShellsOwnVariables) {
    ::setenv("SHLVL", "7", 1);
    ::setenv("PWD", "/nowhere", 1);
    ::setenv("XPC_SERVICE_NAME_EXTRA", "kept", 1);
    ::setenv("DYLD_LIBRARY_PATH", "/dropped", 1);
    folder.configuration.shellCommand = std::vector<std::string>{"/bin/sh"};
    // Made anew because SetUp's manager was created before the shell command and the variables
    // above were set.
    manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                     folder.configuration, std::nullopt);
    const ExecutionID shell;
    manager->launchShell(folder.folder, std::nullopt, ProviderID::claudeCode, shell);
    auto io = manager->io(shell);
    const std::string command = "echo \"lvl=[$SHLVL] extra=$XPC_SERVICE_NAME_EXTRA "
                                "dyld=${DYLD_LIBRARY_PATH-none} "
                                "id=${CORVANE_EXECUTION_ID-none} pwd=$PWD end\"\n";
    io->send(Bytes(command.begin(), command.end()));
    // The terminal ends output lines with "\r\n". The echoed command has a quotation mark between
    // "end" and the line break, so this mark matches only the shell's answer and not the echo of
    // what was sent.
    const auto output = readOutput(*io, " end\r\n");
    // The shell keeps its own level, if any; it never sees ours.
    EXPECT_EQ(output.find("lvl=[7]"), std::string::npos) << output;
    // Starts behind the level, whose value depends on the shell. PWD is the folder of the launch
    // and not the "/nowhere" set above.
    EXPECT_NE(output.find("] extra=kept dyld=none id=none pwd=" + folder.folder.string() + " end"),
              std::string::npos)
        << output;
}

TEST_F(InProcessLaunch, RefusesWhatCannotStartHere) {
    const auto machine = MachineID::fromRawValue("ba7816bf8f01");
    ASSERT_TRUE(machine);
    // A key qualified with a machine belongs to a session on another computer. No connection to
    // one exists here, so both a launch and a shell beside such a session are refused.
    const auto remoteKey =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1")).qualified(*machine);
    auto events = manager->events();

    // An action that throws nothing gives an empty result, which equals none of the expected
    // errors. Exceptions of other types are not caught and fail the test by themselves.
    const auto failure = [](auto &&action) -> std::optional<CorvaneError> {
        try {
            action();
        } catch (const CorvaneError &error) {
            return error;
        }
        return std::nullopt;
    };

    EXPECT_EQ(failure([&] {
                  manager->launch(script(folder.folder, "true"), ProviderID::codex, ExecutionID(),
                                  remoteKey);
              }),
              CorvaneError::launchFailed(ProviderID::codex, "its computer is not connected"));
    EXPECT_EQ(failure([&] {
                  manager->launchShell(folder.folder, remoteKey, ProviderID::codex, ExecutionID());
              }),
              CorvaneError::shellNotStarted("Its computer is not connected."));

    const auto file = folder.folder / "file";
    std::ofstream(file) << "x";
    EXPECT_EQ(failure([&] {
                  manager->launchShell(file, std::nullopt, ProviderID::codex, ExecutionID());
              }),
              CorvaneError::shellNotStarted(file.string() + " is not a folder any more."));

    const ExecutionID console;
    EXPECT_EQ(failure([&] {
                  manager->launchConsole(script(folder.folder, "true"), ProviderID::claudeCode,
                                         console, "token");
              }),
              CorvaneError::launchFailed(ProviderID::claudeCode,
                                         "the Claude app's console needs Corvane's own tmux"));
    // The refusal must come before anything is written: not even the launch folder may be left.
    EXPECT_FALSE(std::filesystem::exists(folder.configuration.launchSupportDirectory /
                                         console.description()));

    // A support folder that cannot be made: something else stands where it goes.
    const ExecutionID blocked;
    std::ofstream(folder.configuration.launchSupportDirectory / blocked.description()) << "x";
    const auto blockedFailure = failure([&] {
        // The launch carries a support file, if an empty one, because without support files no
        // folder would be needed and the plain file in its place would not be in the way.
        manager->launch(script(folder.folder, "true", {{"a", {}}}), ProviderID::codex, blocked,
                        std::nullopt);
    });
    ASSERT_TRUE(blockedFailure);
    const auto *launchFailed = blockedFailure->as<CorvaneError::LaunchFailed>();
    ASSERT_TRUE(launchFailed);
    // Only the beginning is compared, since the rest is the reason for the failure and can differ
    // between systems.
    EXPECT_TRUE(launchFailed->underlying.starts_with("support files: "))
        << launchFailed->underlying;

    // None of the refused launches may leave an entry or an event. The stop requested beforehand
    // keeps next() from waiting for one.
    EXPECT_TRUE(manager->liveExecutions().empty());
    EXPECT_TRUE(manager->liveShells().empty());
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(events.next(stopped.get_token()));
}

TEST_F(InProcessLaunch, PaneInputNeverReachesAnExecutionOutsideTmux) {
    const ExecutionID id;
    manager->launch(script(folder.folder, "exec cat"), ProviderID::codex, id, std::nullopt);
    // The program is running and would take input through its ExecutionIO, so the refusals are due
    // to the missing tmux pane and not to a program that has ended.
    EXPECT_FALSE(manager->press({TerminalKey::enter}, id));
    EXPECT_FALSE(manager->typeLiterally("x", id));
    EXPECT_FALSE(manager->paste("x", id));
    EXPECT_FALSE(manager->screen(id));
    EXPECT_FALSE(manager->screen(ExecutionID()));
}

TEST_F(InProcessLaunch, LiveListsAreInLaunchOrderAndCountRemoteControlNames) {
    const ExecutionID later;
    const ExecutionID earlier;
    // The first launch is made at 10 seconds and the second, after the clock is set back, at 5.
    // The list must therefore begin with the one launched last: it goes by launch time and not by
    // the order of the calls.
    clock->advance(10s);
    const auto second = manager->launch(script(folder.folder, "exec cat", {}, {}, "phone"),
                                        ProviderID::codex, later, std::nullopt);
    clock->advance(-5s);
    const auto first = manager->launch(script(folder.folder, "exec cat"), ProviderID::codex,
                                       earlier, std::nullopt);
    EXPECT_EQ(manager->liveExecutions(), (std::vector<Execution>{first, second}));
    EXPECT_EQ(manager->remoteControlNamesInUse(), std::set<std::string>{"phone"});
}

TEST_F(InProcessLaunch, TheConsoleTokenGoesOnlyIntoAPrivateFolderOfItsOwn) {
    // Uses lstat so that a link is judged itself and not by what it points to. A path that does
    // not exist leaves the zeroed structure, which gives 0 and matches none of the expected modes.
    const auto modeOf = [](const std::filesystem::path &path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status.st_mode & 0777;
    };
    // A new launch folder is made closed to everyone else, and the token readable by the user
    // only.
    const ExecutionID made;
    manager->keepConsoleToken("secret", made, ProviderID::claudeCode);
    const auto madeFolder = manager->launchDirectory(made);
    EXPECT_EQ(modeOf(madeFolder), 0700u);
    EXPECT_EQ(modeOf(madeFolder / "console-token"), 0600u);

    // Whatever stands in the launch folder's place is refused and left as it was.
    const auto elsewhere = folder.folder / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path &)> place;
    };
    for (const Case &c : std::vector<Case>{
             {"a link to a folder",
              [&](const auto &at) { std::filesystem::create_directory_symlink(elsewhere, at); }},
             {"a plain file", [](const auto &at) { std::ofstream(at) << "x"; }},
             {"a folder open to others",
              [](const auto &at) {
                  // The mode given at creation is narrowed by the process's umask, so it is set
                  // explicitly afterwards to make sure that others really have access.
                  std::filesystem::create_directory(at);
                  ::chmod(at.c_str(), 0755);
              }},
         }) {
        SCOPED_TRACE(c.name);
        const ExecutionID id;
        const auto at = manager->launchDirectory(id);
        c.place(at);
        // The reason names the folder the launch could not make, then the system's words.
        const std::string lead = "the console's launch folder: ";
        // Something already standing there must make the call throw; returning normally is
        // recorded as a failure. The length check asks for a reason after the lead and not just
        // the lead alone.
        try {
            manager->keepConsoleToken("secret", id, ProviderID::claudeCode);
            ADD_FAILURE() << "kept";
        } catch (const CorvaneError &failure) {
            const auto *launch = failure.as<CorvaneError::LaunchFailed>();
            ASSERT_TRUE(launch);
            EXPECT_TRUE(launch->underlying.starts_with(lead)) << launch->underlying;
            EXPECT_GT(launch->underlying.size(), lead.size()) << launch->underlying;
        }
        // For the link, this path leads into the folder it points to, so a token written through
        // the link would be found as well.
        EXPECT_FALSE(std::filesystem::exists(at / "console-token"));
    }
    // The folder behind the link must stay empty and keep its mode: neither a file nor tighter
    // permissions may reach it through the link.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(modeOf(elsewhere), 0755u);
}

TEST_F(InProcessLaunch, AShellsForegroundProgramAndFolderAreReadFromTheSystem) {
    folder.configuration.shellCommand = std::vector<std::string>{"/bin/sh"};
    manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                     folder.configuration, std::nullopt);
    const ExecutionID shell;
    const auto started =
        manager->launchShell(folder.folder, std::nullopt, ProviderID::codex, shell);
    auto io = manager->io(shell);
    // Polled, because the new process may not have reached its folder yet when the launch returns.
    EXPECT_TRUE(eventually([&] {
        return ProcessManager::workingDirectory(started) ==
               std::optional<std::filesystem::path>(folder.folder);
    }));
    // A shell waiting at its prompt is itself in the foreground, and that does not count as a
    // program.
    EXPECT_FALSE(ProcessManager::foregroundProgram(started));

    const std::string command = "sleep 30\n";
    io->send(Bytes(command.begin(), command.end()));
    EXPECT_TRUE(eventually([&] {
        return ProcessManager::foregroundProgram(started) == std::optional<std::string>("sleep");
    }));

    // Only running shells of this computer are looked into.
    EXPECT_FALSE(ProcessManager::foregroundProgram(started.ended(ExitStatus::exited(0))));
    // Carries the pid of the shell that is still running sleep, but the role of an agent. The pid
    // alone would yield both answers, so it is the role that must hold them back.
    const auto agent =
        Execution(started.id(), ProviderID::codex, folder.folder, Date{}, ExecutionOrigin::corvane,
                  started.pid(), std::nullopt, ExecutionHost::inProcess(), ExecutionRole::agent,
                  std::nullopt, std::nullopt, true);
    EXPECT_FALSE(ProcessManager::foregroundProgram(agent));
    EXPECT_FALSE(ProcessManager::workingDirectory(agent));
}

} // namespace
} // namespace corvane::core

namespace corvane::core {
namespace {

// The next event of the given kind, passing over activity.
std::optional<ProcessManager::Event> nextEnding(Stream<ProcessManager::Event> &events) {
    for (;;) {
        // Starts are passed over too, so what comes back is an exit, a shell's end or another kind
        // of event. An empty result means that no event came.
        auto event = testing::nextEvent(events);
        if (!event || (event->kind() != ProcessManager::Event::Kind::activity &&
                       event->kind() != ProcessManager::Event::Kind::started))
            return event;
    }
}

TEST_F(InProcessLaunch, EndingsAreAnnouncedByRoleWithTheirStatusAndTheLaunchFolderGoes) {
    folder.configuration.shellCommand = std::vector<std::string>{"/bin/sh"};
    manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                     folder.configuration, std::nullopt);
    auto events = manager->events();
    const ExecutionID agent;
    // "read line" keeps the agent alive until it is sent a line break, so its support file can be
    // looked for before it ends.
    manager->launch(LaunchSpec("/bin/sh", {"-c", "read line; exit 3"}, folder.folder, {},
                               {{"settings.json", Bytes{'{', '}'}}}, std::nullopt),
                    ProviderID::claudeCode, agent, std::nullopt);
    const auto launchFolder = folder.configuration.launchSupportDirectory / agent.description();
    EXPECT_TRUE(std::filesystem::exists(launchFolder / "settings.json"));
    manager->io(agent)->send(Bytes{'\n'});
    const auto exited = nextEnding(events);
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->kind(), ProcessManager::Event::Kind::exited);
    EXPECT_EQ(exited->execution()->exit(), ExitStatus::exited(3));
    // Not polled: the folder and the entry must already be gone when the exit is announced.
    EXPECT_FALSE(std::filesystem::exists(launchFolder));
    EXPECT_TRUE(manager->liveExecutions().empty());

    const ExecutionID shell;
    manager->launchShell(folder.folder, std::nullopt, ProviderID::codex, shell);
    const std::string command = "exit 4\n";
    manager->io(shell)->send(Bytes(command.begin(), command.end()));
    const auto ended = nextEnding(events);
    ASSERT_TRUE(ended);
    // The end of a shell has a kind of its own, though its start is not announced, and it carries
    // the status given to "exit" just as an agent's does.
    EXPECT_EQ(ended->kind(), ProcessManager::Event::Kind::shellEnded);
    EXPECT_EQ(ended->execution()->exit(), ExitStatus::exited(4));
    EXPECT_TRUE(manager->liveShells().empty());
}

} // namespace
} // namespace corvane::core
