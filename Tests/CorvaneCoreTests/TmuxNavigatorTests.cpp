/*
 * Checks how a pane in the person's own tmux is found, shown through a separate view session, and
 * let go again. Target carries the address between the steps: it is parsed from text, confirmed by
 * resolve, turned into the words that start a viewer, and reported by paneAddress for a process.
 * The first tests use a recording runner with canned output and compare commands word for word.
 * The later ones run a private server, where the navigator's commands go through the runner while
 * the person's go around it, so a count of recorded commands shows what the navigator did alone.
 */
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "Support/TemporaryFolder.h"

#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/TmuxFixture.h"
#include "TerminalFixture.h"

#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using Target = TmuxNavigator::Target;

// The words of a command line, split at single spaces.
std::vector<std::string> commandWords(const std::string &line) {
    std::vector<std::string> split;
    std::istringstream in(line);
    // Splits at white space, so no word of the sample may contain any.
    for (std::string word; in >> word;)
        split.push_back(word);
    return split;
}

// The view of window @3's pane %7 of the person's session "work", as tmux is given it.
const std::vector<std::string> sampleViewCommands = commandWords(
    "new-session -f active-pane -t =work -s corvane-view-abcd1234-1 ; "
    "set-option destroy-unattached on ; set-option status off ; set-option prefix None ; "
    "set-option mouse off ; select-window -t @3 ; select-pane -t %7");

// The head is taken by value, so the caller's list stays as it was.
std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

// The rejected cases each break one rule. In "a:b:@1.%2" the first colon leaves "b:@1" as the
// window, which does not begin with "@". In "work:@1.%2." the last dot leaves an empty pane. The
// session must not be empty, the window needs its "@" and the pane its "%".
TEST(TmuxNavigatorTarget, ParsesSessionWindowAndPaneFromAnAddress) {
    const std::pair<std::string, std::optional<Target>> cases[] = {
        {"work:@1.%2", Target{"work", "@1", "%2"}},
        // The session runs to the first colon, the window to the last dot.
        {"my.project:@1.%2", Target{"my.project", "@1", "%2"}},
        {"work:@1.x.%2", Target{"work", "@1.x", "%2"}},
        {" spaced :@10.%20", Target{" spaced ", "@10", "%20"}},
        {"a:b:@1.%2", std::nullopt},
        {":@1.%2", std::nullopt},
        {"work@1.%2", std::nullopt},
        {"work:@1%2", std::nullopt},
        {"work:1.%2", std::nullopt},
        {"work:@1.2", std::nullopt},
        {"work:@1.%2.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[address, expected] : cases) {
        const auto parsed = Target::fromAddress(address);
        EXPECT_EQ(parsed, expected) << address;
        if (parsed) {
            // Parsing must lose nothing: whatever is accepted has to be written back letter for
            // letter, spaces included.
            EXPECT_EQ(parsed->address(), address);
        }
    }
    // Equal targets have to hash alike, or the repeated one would be kept and the set would hold
    // three.
    const std::unordered_set<Target> set = {Target{"w", "@1", "%2"}, Target{"w", "@1", "%2"},
                                            Target{"w", "@1", "%3"}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(TmuxNavigatorWords, ViewCommandsGroupWithThePersonsSessionAndSelectThePane) {
    const Target target{"work", "@3", "%7"};
    // The equals sign in "=work" asks tmux for that exact name. The view joins the person's
    // session as a group, so it shares the windows but has its own current window and its own
    // options; destroy-unattached makes it vanish with its last viewer.
    EXPECT_EQ(TmuxNavigator::viewCommands(target, "corvane-view-abcd1234-1"), sampleViewCommands);

    // Words from outside that end in ";" reach tmux as text, never as the end of a command.
    const auto hostile = TmuxNavigator::viewCommands(Target{"x;", "@3;", "%7;"}, "v;");
    // The indexes count words with the separators included: 4 is the session to join, 6 the view's
    // name, 26 the window and 30 the pane. The bare ";" words between the commands stay unescaped,
    // as they have to separate.
    EXPECT_EQ(hostile[4], "=x\\;");
    EXPECT_EQ(hostile[6], "v\\;");
    EXPECT_EQ(hostile[26], "@3\\;");
    EXPECT_EQ(hostile[30], "%7\\;");

    auto runner = std::make_shared<RecordingRunner>();
    const TmuxNavigator local(runner, "/opt/tmux/bin/tmux", std::nullopt, {});
    // The viewer's arguments open with the name "tmux", the program's own zeroth argument, while
    // the terminal's words open with the full path to run. With no environment to set, env is left
    // out.
    EXPECT_EQ(local.viewerArguments(target, "corvane-view-abcd1234-1"),
              joined({"tmux", "-u"}, sampleViewCommands));
    EXPECT_EQ(local.terminalWords(target, "corvane-view-abcd1234-1", "/usr/bin/env"),
              joined({"/opt/tmux/bin/tmux", "-u"}, sampleViewCommands));

    const TmuxNavigator remote(runner, "/opt/tmux bin/tmux", "/run/t.sock",
                               {{"TMUX_TMPDIR", "/run"}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(remote.viewerArguments(target, "corvane-view-abcd1234-1"),
              joined({"tmux", "-u", "-S", "/run/t.sock"}, sampleViewCommands));
    // Variables come in name order, LANG before TMUX_TMPDIR, although they were given the other
    // way round. A path with a space stays a single word, so these words must not be joined and
    // split again on the way.
    EXPECT_EQ(remote.terminalWords(target, "corvane-view-abcd1234-1", "/usr/bin/env"),
              joined({"/usr/bin/env", "LANG=C.UTF-8", "TMUX_TMPDIR=/run", "/opt/tmux bin/tmux",
                      "-u", "-S", "/run/t.sock"},
                     sampleViewCommands));
    EXPECT_TRUE(runner->commands().empty());
}

TEST(TmuxNavigatorCommands, RunThroughTheRunnerWithTheNavigatorsServerAndEnvironment) {
    auto runner =
        std::make_shared<RecordingRunner>([](const Command &) { return resultOf(0, "0\n"); });
    const TmuxNavigator withSocket(runner, "/usr/bin/tmux", "/tmp/p/s", {{"A", "1"}});
    const TmuxNavigator withoutSocket(runner, "/usr/bin/tmux", std::nullopt, {});
    // Only a semicolon at the very end of a word matters to tmux. The one inside "w;:@1.%2" goes
    // through as it is, while the address ending in ";" gets a backslash.
    EXPECT_EQ(withSocket.programTracksMouse("w;:@1.%2"), false);
    EXPECT_EQ(withoutSocket.programTracksMouse("w:@1.%2;"), false);

    const auto commands = runner->commands();
    ASSERT_EQ(commands.size(), 2u);
    Command expected;
    expected.executable = "/usr/bin/tmux";
    expected.arguments = {"-u", "-S", "/tmp/p/s", "display-message",
                          "-p", "-t", "w;:@1.%2", "#{mouse_any_flag}"};
    expected.environment = {{"A", "1"}};
    expected.inheritsEnvironment = true;
    expected.timeout = std::chrono::seconds(5);
    expected.outputLimit = 16'777'216;
    // The whole command is compared, so the five second timeout and the output limit of 16 MiB are
    // fixed here too. The second command differs in its arguments and its empty environment only.
    EXPECT_EQ(commands[0], expected);
    expected.arguments = {"-u", "display-message", "-p", "-t", "w:@1.%2\\;", "#{mouse_any_flag}"};
    expected.environment = {};
    EXPECT_EQ(commands[1], expected);
}

// The output is trimmed before it is read and must then be exactly one digit, so "10" is not taken
// for a 1. A failed command gives no answer, even when it printed "1".
TEST(TmuxNavigatorMouse, ReadsOnlyADigitZeroOrOneFromACommandThatSucceeded) {
    struct Case {
        int exitCode;
        std::string output;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {0, "1\n", true},         {0, " \t1 \n", true},      {0, "0\n", false},
        {0, "2\n", std::nullopt}, {0, "10\n", std::nullopt}, {0, "\n", std::nullopt},
        {1, "1\n", std::nullopt},
    };
    for (const auto &[exitCode, output, expected] : cases) {
        auto runner = std::make_shared<RecordingRunner>(
            [&](const Command &) { return resultOf(exitCode, output); });
        const TmuxNavigator navigator(runner, "/usr/bin/tmux", std::nullopt, {});
        EXPECT_EQ(navigator.programTracksMouse("w:@1.%2"), expected) << output << exitCode;
    }
    // A runner that throws must look like no answer to the caller. closeView has nothing to
    // return, so here it only has to come back: an exception that escaped it would fail the test.
    auto failing = std::make_shared<RecordingRunner>(
        [](const Command &) -> CommandResult { throw std::runtime_error("link down"); });
    const TmuxNavigator navigator(failing, "/usr/bin/tmux", std::nullopt, {});
    EXPECT_EQ(navigator.programTracksMouse("w:@1.%2"), std::nullopt);
    EXPECT_EQ(navigator.resolve("w:@1.%2"), std::nullopt);
    EXPECT_EQ(navigator.paneAddress(100, [](std::int32_t) { return 1; }), std::nullopt);
    navigator.closeView("corvane-view-abcd1234-1");
}

TEST(TmuxNavigatorPaneAddress, WalksUpToTheNearestPaneAndPrefersTheSessionAViewBelongsTo) {
    // Columns are process, group and address. Process 300 is listed by three sessions of the group
    // "work", and the line whose session bears the group's name wins though it comes second. Lines
    // with a bad number or too few fields must not stop the reading: 704 comes last and is still
    // found.
    const std::string listing = "300\twork\tcorvane-view-abcd1234-1:@2.%3\n"
                                "300\twork\twork:@2.%3\n"
                                "300\twork\tzz-later:@2.%3\n"
                                "\n"
                                "100\t\twork:@1.%1\n"
                                "310\tother\tother-view:@5.%5\n"
                                "5000\t\tdeep:@9.%9\n"
                                "1\t\tinit:@0.%0\n"
                                "x700\t\tbad:@1.%1\n"
                                "+701\t\tbad:@1.%1\n"
                                "702\t\tnot-an-address\n"
                                "703\tonly-two-fields\n"
                                "99999999999\t\tbig:@1.%1\n"
                                "704\tg\ttabs:@1.%1\textra\n";
    auto runner = std::make_shared<RecordingRunner>([&](const Command &command) {
        // The address is the last column, so everything after the second tab belongs to it, as the
        // extra field of process 704 shows.
        EXPECT_EQ(command.arguments,
                  (std::vector<std::string>{"-u", "list-panes", "-a", "-F",
                                            "#{pane_pid}\t#{session_group}\t#{session_name}:#{"
                                            "window_id}.#{pane_id}"}));
        return resultOf(0, listing);
    });
    const TmuxNavigator navigator(runner, "/usr/bin/tmux", std::nullopt, {});
    // Maps a process to its parent. 1001 reaches the pane process 300 in two steps, 3000 leads to
    // 4000, which has no parent here, and 7 is its own parent, so without a limit on the steps the
    // walk would never end.
    const std::map<std::int32_t, std::int32_t> tree = {
        {1000, 300}, {1001, 1000}, {2000, 1}, {3000, 4000}, {7, 7}, {800, 700}, {900, 704}};
    const auto parents = [&](std::int32_t pid) -> std::optional<std::int32_t> {
        // Makes a chain in which each process from 5001 on is the child of the number below it.
        // From 5063 it takes 63 steps to reach the pane process 5000, which makes 64 processes
        // looked at; 5064 would need one more.
        if (pid > 5000 && pid < 6000) {
            return pid - 1;
        }
        const auto found = tree.find(pid);
        return found == tree.end() ? std::nullopt : std::optional(found->second);
    };
    const std::pair<std::int32_t, std::optional<std::string>> cases[] = {
        {300, "work:@2.%3"},
        {1001, "work:@2.%3"},
        {100, "work:@1.%1"},
        // Grouped under another name only: the first line stays.
        {310, "other-view:@5.%5"},
        // The pane process and its first 63 ancestors are looked at, no further.
        {5063, "deep:@9.%9"},
        {5064, std::nullopt},
        // Process 1 and 0 end the walk even when a pane lists them.
        {1, std::nullopt},
        {2000, std::nullopt},
        {0, std::nullopt},
        // No known parent, a parent loop, lines that do not parse.
        {3000, std::nullopt},
        {7, std::nullopt},
        {800, std::nullopt},
        {900, "tabs:@1.%1\textra"},
    };
    for (const auto &[pid, expected] : cases) {
        EXPECT_EQ(navigator.paneAddress(pid, parents), expected) << pid;
    }
}

// Folder a exists but holds no tmux, so the search has to go on to b and stop there, before c.
// Without a PATH nothing is searched, and HOME does not stand in for it.
TEST(TmuxNavigatorLocate, TakesTheFirstCandidateOnThePath) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "a");
    std::filesystem::create_directories(folder.path() / "b");
    std::filesystem::create_directories(folder.path() / "c");
    std::ofstream(folder.path() / "b" / "tmux") << "#!/bin/sh\n";
    std::ofstream(folder.path() / "c" / "tmux") << "#!/bin/sh\n";
    SystemFileSystem fileSystem;
    const auto a = (folder.path() / "a").string();
    const auto b = (folder.path() / "b").string();
    const auto c = (folder.path() / "c").string();
    EXPECT_EQ(TmuxNavigator::locate({{"PATH", a + ":" + b + ":" + c}}, fileSystem, "tmux"),
              folder.path() / "b" / "tmux");
    EXPECT_EQ(TmuxNavigator::locate({{"PATH", a}}, fileSystem, "tmux"), std::nullopt);
    EXPECT_EQ(TmuxNavigator::locate({{"HOME", a}}, fileSystem, "tmux"), std::nullopt);
}

namespace {

// A private tmux server standing in for the person's own, started without any configuration
// file and killed after each test.
class PersonsTmux : public ::testing::Test {
protected:
    // The folder stays empty when tmux is not installed, which tells TearDown that no server can
    // be running. The navigator is made last, as it needs the runner, the program and the socket.
    void SetUp() override {
        tmux = installedTmux();
        if (tmux.empty()) {
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        }
        folder = temporary.path();
        socket = folder / "s";
        runner = std::make_shared<RecordingRunner>();
        navigator.emplace(runner, tmux, socket, std::map<std::string, std::string>{});
    }

    void TearDown() override {
        // Viewers go first, while the server they are attached to still runs. TearDown also runs
        // after a skip, and a test may have ended the server itself, so a failing kill-server is
        // ignored.
        viewers.clear();
        if (!folder.empty()) {
            try {
                person({"kill-server"});
            } catch (...) {
            }
        }
    }

    // A command on the person's server, the way the person would type it.
    CommandResult person(const std::vector<std::string> &words) {
        return personsTmux(tmux, socket, words);
    }

    std::string personText(const std::vector<std::string> &words) {
        return personsTmuxText(tmux, socket, words);
    }

    // Starts a session of the person's with this exact name; answers its pane's address.
    std::string startSession(const std::string &name,
                             const std::vector<std::string> &program = {"/bin/sleep", "300"}) {
        // Two escapes are needed, in this order: tmux expands formats in a new session's name, so
        // that is undone first, and then a semicolon at the end of the finished word is guarded.
        auto words =
            std::vector<std::string>{"new-session",
                                     "-d",
                                     "-P",
                                     "-F",
                                     "#{session_name}:#{window_id}.#{pane_id}",
                                     "-s",
                                     TmuxServer::commandWord(TmuxServer::formatLiteral(name))};
        words.insert(words.end(), program.begin(), program.end());
        const auto result = person(words);
        EXPECT_EQ(result.exitCode, 0) << result.errorText();
        std::string address = result.outputText();
        // Only line ends are cut, because a space at the start of the address belongs to the
        // session's name.
        while (!address.empty() && address.back() == '\n') {
            address.pop_back();
        }
        return address;
    }

    // Sorted, so that a test can compare the list whatever order tmux gives. A last line without a
    // line end still counts, and empty output gives an empty list.
    std::vector<std::string> sessions() {
        std::vector<std::string> names;
        std::string text = personText({"list-sessions", "-F", "#{session_name}"});
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool hasSession(const std::string &name) {
        // Without the equals sign tmux would also accept a name that merely begins this way, and a
        // view that is gone could seem to be there still.
        return person({"has-session", "-t", TmuxServer::commandWord("=" + name)}).exitCode == 0;
    }

    // A viewer on a terminal of its own, the way the process manager starts one.
    PseudoTerminal &startViewer(const std::filesystem::path &program,
                                const std::vector<std::string> &arguments) {
        auto terminal = std::make_unique<PseudoTerminal>(
            program, arguments,
            std::vector<std::string>{"PATH=/usr/bin:/bin", "TERM=xterm-256color",
                                     "HOME=" + folder.string(), "LANG=C.UTF-8"},
            folder, 100, 30, false, false);
        auto recorder = std::make_unique<TerminalRecorder>();
        recorder->start(*terminal);
        // The terminal lives on the heap, so the returned reference stays good when the list
        // grows, until viewers is cleared.
        viewers.push_back({std::move(terminal), std::move(recorder)});
        return *viewers.back().terminal;
    }

    static bool eventually(const std::function<bool()> &condition) {
        // The wait is bounded: ten seconds in all, with a step of 20 milliseconds.
        return corvane::testing::eventually(condition, std::chrono::seconds(10),
                                            std::chrono::milliseconds(20));
    }

    // Members are destroyed in reverse order, so the recorder goes before the terminal it was
    // started on.
    struct Viewer {
        std::unique_ptr<PseudoTerminal> terminal;
        std::unique_ptr<TerminalRecorder> recorder;
    };

    std::filesystem::path tmux;
    // Holds the server's socket, and a Unix socket's path may be only about a hundred bytes long,
    // hence the short base.
    corvane::testing::TemporaryFolder temporary{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path folder;
    std::filesystem::path socket;
    // Shared with the navigator, so a test can count the commands it ran.
    std::shared_ptr<RecordingRunner> runner;
    std::optional<TmuxNavigator> navigator;
    std::vector<Viewer> viewers;
};

using TmuxNavigatorServer = PersonsTmux;

} // namespace

TEST_F(TmuxNavigatorServer, ResolvesOnlyAPaneThatExistsExactlyAtTheAddress) {
    const auto address = startSession("work");
    const auto target = Target::fromAddress(address);
    ASSERT_TRUE(target) << address;
    EXPECT_EQ(navigator->resolve(address), target);

    // tmux would match "wor" as a prefix of "work", and a missing window or pane falls back to
    // the current one: only the exact echo counts.
    EXPECT_EQ(navigator->resolve("wor:" + target->window + "." + target->pane), std::nullopt);
    EXPECT_EQ(navigator->resolve("work:@999." + target->pane), std::nullopt);
    EXPECT_EQ(navigator->resolve("work:" + target->window + ".%999"), std::nullopt);
    EXPECT_EQ(navigator->resolve("elsewhere:" + target->window + "." + target->pane), std::nullopt);

    // A session name may begin and end with white space.
    const auto spaced = startSession(" spaced ");
    EXPECT_EQ(navigator->resolve(spaced), Target::fromAddress(spaced)) << spaced;

    // A pane that moved to another window, of the same session or of another, is no longer at
    // its address, although tmux asked about it would echo that address back.
    const auto spacedTarget = *Target::fromAddress(spaced);
    // Session, window and pane all exist here, but the pane belongs to the other session's window.
    const std::string borrowed = "work:" + target->window + "." + spacedTarget.pane;
    EXPECT_EQ(navigator->resolve(borrowed), std::nullopt);
    // With a second pane in it the old window outlives the move, so the first old address still
    // names a real window and only the pane's absence can rule it out.
    ASSERT_EQ(person({"split-window", "-d", "-t", address, "/bin/sleep", "300"}).exitCode, 0);
    // The first round moves the pane to a new window of the same session, the second to the other
    // session. Each time the old address must stop resolving and the new one must start.
    for (const auto *destination : {"=work:", "= spaced :"}) {
        const auto before = personText({"display-message", "-p", "-t", target->pane,
                                        "#{session_name}:#{window_id}.#{pane_id}"});
        ASSERT_EQ(person({"break-pane", "-d", "-s", target->pane, "-t", destination}).exitCode, 0);
        const auto moved = personText({"display-message", "-p", "-t", target->pane,
                                       "#{session_name}:#{window_id}.#{pane_id}"});
        ASSERT_NE(moved, before);
        EXPECT_EQ(navigator->resolve(before), std::nullopt) << before;
        EXPECT_EQ(navigator->resolve(moved), Target::fromAddress(moved)) << moved;
    }

    // An address that does not parse runs nothing.
    const auto before = runner->commands().size();
    for (const char *bad : {"work", "work:@1", "work:1.2", ":@1.%2"}) {
        EXPECT_EQ(navigator->resolve(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(runner->commands().size(), before);
}

TEST_F(TmuxNavigatorServer, HostileSessionNamesReachTmuxAsTextAndAddNoCommand) {
    // What the person typed, and the name tmux keeps (it writes a backslash and a newline
    // escaped).
    const std::vector<std::pair<std::string, std::string>> names = {
        {";", ";"},
        {"x;", "x;"},
        {"x\\;", "x\\\\;"},
        {"\\;", "\\\\;"},
        {"kill-server;", "kill-server;"},
        {"it's \"q\"", "it's \"q\""},
        {"a\nb", "a\\nb"},
        {"-dash", "-dash"},
        {"-t", "-t"},
        {"#{session_id}", "#{session_id}"},
        {"a b ; c", "a b ; c"},
    };
    std::vector<std::string> expectedSessions;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto &[given, name] = names[index];
        SCOPED_TRACE(name);
        // The program turns mouse tracking on, so a true answer below proves that the address
        // reached the right pane in spite of its name.
        const auto address =
            startSession(given, {"/bin/sh", "-c", "printf '\\033[?1000h'; exec sleep 300"});
        const auto target = Target::fromAddress(address);
        ASSERT_TRUE(target) << address;
        // From here on the name as tmux keeps it counts, since addresses and groups are built from
        // that one.
        ASSERT_EQ(target->session, name);
        expectedSessions.push_back(name);

        EXPECT_EQ(navigator->resolve(address), target);
        EXPECT_TRUE(eventually([&] { return navigator->programTracksMouse(address) == true; }));

        const std::string view = "corvane-view-0000000" + std::to_string(index) + "-1";
        startViewer(tmux, navigator->viewerArguments(*target, view));
        ASSERT_TRUE(eventually([&] { return hasSession(view); }));
        // The group's name shows that the view joined this very session, and the window that
        // select-window found its target.
        EXPECT_EQ(personText({"display-message", "-p", "-t", "=" + view + ":",
                              "#{session_group}\t#{window_id}"}),
                  name + "\t" + target->window);
        // The pane's own process is asked about, so it matches at the first step and no parent
        // lookup is needed. The view lists the same pane, yet the answer has to name the person's
        // session.
        EXPECT_EQ(navigator->paneAddress(std::stoi(personText({"display-message", "-p", "-t",
                                                               target->pane, "#{pane_pid}"})),
                                         {}),
                  address);

        navigator->closeView(view);
        EXPECT_TRUE(eventually([&] { return !hasSession(view); }));
        // The names are not added in sorted order, while sessions() sorts its own, so the expected
        // list is sorted again in each round. An exact match shows that no name ended a session or
        // started another.
        std::sort(expectedSessions.begin(), expectedSessions.end());
        EXPECT_EQ(sessions(), expectedSessions);
    }
}

TEST_F(TmuxNavigatorServer, AViewerOnAnotherComputerStartsThroughEnv) {
    const auto address = startSession("work");
    // Made with -d, so the first window stays current and the view has to switch to reach the
    // second one, at index 1.
    ASSERT_EQ(person({"new-window", "-d", "-t", "=work:", "/bin/sleep", "300"}).exitCode, 0);
    const auto second = personText(
        {"display-message", "-p", "-t", "=work:1", "#{session_name}:#{window_id}.#{pane_id}"});
    const auto target = Target::fromAddress(second);
    ASSERT_TRUE(target) << second;

    // The semicolon sits inside the variable's value, which env gets as one word.
    const TmuxNavigator withEnvironment(runner, tmux, socket, {{"CORVANE_PROBE", "x;y"}});
    const auto words =
        withEnvironment.terminalWords(*target, "corvane-view-feedface-2", "/usr/bin/env");
    ASSERT_EQ(words[0], "/usr/bin/env");
    // The first word is both the program to run and its zeroth argument, so the whole list is
    // passed on.
    startViewer(words[0], words);
    ASSERT_TRUE(eventually([&] { return hasSession("corvane-view-feedface-2"); }));
    // The view shows the selected window while the person's session keeps its own.
    EXPECT_EQ(
        personText({"display-message", "-p", "-t", "=corvane-view-feedface-2:", "#{window_id}"}),
        target->window);
    EXPECT_EQ(personText({"display-message", "-p", "-t", "=work:", "#{window_id}"}),
              Target::fromAddress(address)->window);

    // The view goes away with its viewer.
    viewers.clear();
    EXPECT_TRUE(eventually([&] { return !hasSession("corvane-view-feedface-2"); }));
    EXPECT_EQ(sessions(), std::vector<std::string>{"work"});
}

TEST_F(TmuxNavigatorServer, ClosesOnlyViewSessions) {
    const auto address = startSession("work");
    // A window the person happened to name like a view: "=corvane-view-.0" would find it in the
    // current session and end the person's session.
    ASSERT_EQ(
        person({"new-window", "-d", "-t", "=work:", "-n", "corvane-view-", "/bin/sleep", "300"})
            .exitCode,
        0);
    startSession("cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    ASSERT_EQ(
        person({"new-session", "-d", "-t", "=work", "-s", "corvane-view-abcd1234-1"}).exitCode, 0);
    // Its name differs from the view's only by the semicolon. Were that read as the end of a
    // command, closing this session would close the other.
    startSession("corvane-view-abcd1234-1;");

    // None of the names below may lead to a command. A colon or dot would let tmux read part of
    // the name as a window or pane, and the others lack the exact prefix, be it by a capital
    // letter or the missing last dash.
    const auto before = runner->commands().size();
    for (const char *name :
         {"work", "cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "corvane-view", "corvane-view-.0",
          "corvane-view-:0", "corvane-view-.", "corvane-view-abcd1234-1:0",
          "corvane-view-abcd1234-1.0", "Corvane-view-abcd1234-1"}) {
        navigator->closeView(name);
    }
    EXPECT_EQ(runner->commands().size(), before);
    EXPECT_EQ(sessions(),
              (std::vector<std::string>{"corvane-view-abcd1234-1", "corvane-view-abcd1234-1;",
                                        "cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "work"}));

    // Closed before its near namesake, so the list that follows shows which of the two really
    // went.
    navigator->closeView("corvane-view-abcd1234-1;");
    EXPECT_EQ(sessions(),
              (std::vector<std::string>{"corvane-view-abcd1234-1",
                                        "cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "work"}));
    navigator->closeView("corvane-view-abcd1234-1");
    // Closing a view that no longer exists has to pass quietly and leave the rest alone.
    navigator->closeView("corvane-view-gone");
    EXPECT_EQ(sessions(),
              (std::vector<std::string>{"cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "work"}));
    EXPECT_EQ(navigator->resolve(address), Target::fromAddress(address));
}

TEST_F(TmuxNavigatorServer, FindsThePaneOfADescendantAndNamesThePersonsSession) {
    // The command after sleep keeps the shell from replacing itself with it, so the pane's process
    // has a real child to start from.
    const auto address = startSession("work", {"/bin/sh", "-c", "/bin/sleep 300; true"});
    ASSERT_EQ(
        person({"new-session", "-d", "-t", "=work", "-s", "corvane-view-abcd1234-1"}).exitCode, 0);
    // A second session of the same group that is no view. The answer must be "work" all the same,
    // the session the group is named after.
    ASSERT_EQ(person({"new-session", "-d", "-t", "=work", "-s", "zz-mine"}).exitCode, 0);
    const auto panePid = std::stoi(personText(
        {"display-message", "-p", "-t", Target::fromAddress(address)->pane, "#{pane_pid}"}));

    SystemProcessInspector inspector;
    const auto parents = [&](std::int32_t pid) { return inspector.parent(pid); };
    // The sleep the pane's shell started.
    std::optional<std::int32_t> child;
    ASSERT_TRUE(eventually([&] {
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            // Other entries of /proc have names that are not numbers, and std::stoi would throw on
            // those.
            if (name.find_first_not_of("0123456789") == std::string::npos &&
                inspector.parent(std::stoi(name)) == panePid) {
                child = std::stoi(name);
                return true;
            }
        }
        return false;
    }));
    // One step up from the sleep is the pane's shell; asking about the shell itself needs no step.
    EXPECT_EQ(navigator->paneAddress(*child, parents), address);
    EXPECT_EQ(navigator->paneAddress(panePid, parents), address);
    // The test's own process does not descend from a pane of this private server, so the walk
    // finds nothing.
    EXPECT_EQ(navigator->paneAddress(::getpid(), parents), std::nullopt);

    // With no server to ask there is nothing to find.
    person({"kill-server"});
    EXPECT_EQ(navigator->paneAddress(*child, parents), std::nullopt);
    EXPECT_EQ(navigator->resolve(address), std::nullopt);
    EXPECT_EQ(navigator->programTracksMouse(address), std::nullopt);
}
