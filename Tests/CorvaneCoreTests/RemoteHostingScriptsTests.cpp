#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "CorvaneCore/Remote/Scripts/TextFields.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "HostingTestSupport.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace corvane::core {
namespace {

using corvane::testing::bytesOf;
using corvane::testing::fileText;

using namespace std::chrono_literals;
using testing::bytesOf;
using testing::LocalShellRunner;
namespace Scripts = RemoteHostingScripts;

TEST(RemoteHostingScripts, SplitsAnswersIntoRecordsKeepingEmptyFields) {
    const auto records = Scripts::records(bytesOf("a\t\tb\n\nc\t\n"));
    const std::vector<std::vector<std::string>> expected{{"a", "", "b"}, {"c", ""}};
    EXPECT_EQ(records, expected);
    // Bytes that are not UTF-8 are repaired, never refused.
    const auto repaired = Scripts::records(Bytes{'x', 0xff, '\n'});
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0][0], "x\xEF\xBF\xBD");
}

TEST(RemoteHostingScripts, ReadsThePreparationAnswer) {
    struct Case {
        std::string output;
        std::optional<Scripts::Preparation> expected;
    };
    const std::vector<Case> cases{
        {"config\tsame\nverify\tok\nend\n", Scripts::Preparation{std::nullopt, false}},
        {"config\twritten\nverify\tok\nend\n", Scripts::Preparation{std::nullopt, true}},
        {"config\twritten\nverify\tok\n", std::nullopt},
        {"verify\tok\nended\n", std::nullopt},
        {"end\n", Scripts::Preparation{"tmux said nothing about the round trip", false}},
        {"verify\tfailed\t\nend\n", Scripts::Preparation{"tmux could not start a session", false}},
        {"verify\nend\n", Scripts::Preparation{"tmux could not start a session", false}},
        {"config\nverify\tfailed\tno\tway\nend\n",
         Scripts::Preparation{"tmux could not start a session: no\tway", false}},
        {"verify\tok\nverify\tfailed\tlater\nend\n",
         Scripts::Preparation{"tmux could not start a session: later", false}},
    };
    for (const auto &example : cases)
        EXPECT_EQ(Scripts::preparation(bytesOf(example.output)), example.expected)
            << example.output;
}

TEST(RemoteHostingScripts, QuotesEveryWordOfTheTmuxPrefix) {
    RemoteHeldTmux held{"/usr/bin/tmux", "/run/it's/tmux.sock", "/run/c/tmux.conf", "3.3a", false};
    const std::string plain =
        "'/usr/bin/tmux' '-u' '-S' '/run/it'\\''s/tmux.sock' '-f' '/run/c/tmux.conf'";
    EXPECT_EQ(Scripts::tmux(held, false), plain);
    EXPECT_EQ(Scripts::tmux(held, true), plain);
    held.startsUnderSystemd = true;
    EXPECT_EQ(Scripts::tmux(held, false), plain);
    EXPECT_EQ(Scripts::tmux(held, true), "systemd-run --user --scope --quiet -- " + plain);
}

TEST(RemoteHostingScripts, MarksAConfigurationByItsDigest) {
    const auto marker = Scripts::marker("set -g status off\n");
    EXPECT_EQ(marker, Scripts::marker("set -g status off\n"));
    EXPECT_NE(marker, Scripts::marker("set -g status on\n"));
    ASSERT_EQ(marker.size(), std::string("# corvane-config ").size() + 16);
    EXPECT_TRUE(marker.starts_with("# corvane-config "));
    // The SHA-256 of the empty text begins e3b0c44298fc1c14.
    EXPECT_EQ(Scripts::marker(""), "# corvane-config e3b0c44298fc1c14");
}

// A runtime folder in a private temporary folder, with a real tmux server socket there.
class HostedTmuxScripts : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temporary_.path();
        runtime_ = root_ / "rt";
        std::filesystem::create_directories(runtime_);
        held_ = RemoteHeldTmux{"/usr/bin/tmux", (runtime_ / "tmux.sock").string(),
                               (runtime_ / "tmux.conf").string(), "3.3a", false};
        runner_ = std::make_shared<LocalShellRunner>(
            std::map<std::string, std::string>{{"HOME", root_.string()}, {"TMUX", ""}});
    }
    void TearDown() override { tmuxCommand("kill-server"); }

    std::string tmuxCommand(const std::string &words) const {
        const auto line =
            "/usr/bin/tmux -u -S '" + held_.socket + "' -f /dev/null " + words + " 2>/dev/null";
        std::string output;
        if (FILE *pipe = popen(line.c_str(), "r")) {
            char buffer[512];
            while (auto count = fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            pclose(pipe);
        }
        return output;
    }

    std::string configuration(const std::string &text) const {
        return Scripts::marker(text) + "\n" + text;
    }

    corvane::testing::TemporaryFolder temporary_{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path root_;
    std::filesystem::path runtime_;
    RemoteHeldTmux held_;
    std::shared_ptr<LocalShellRunner> runner_;
};

TEST_F(HostedTmuxScripts, PreparationWritesTheConfigurationOnceAndProvesASession) {
    const auto first = configuration("set -g history-limit 50000\n");
    auto answer = runner_->run(Scripts::prepare(held_, first), 30s, 65536);
    auto prepared = Scripts::preparation(answer.output);
    ASSERT_TRUE(prepared) << answer.errorText;
    EXPECT_EQ(prepared->failure, std::nullopt);
    EXPECT_TRUE(prepared->wroteConfiguration);
    std::ifstream file(held_.configuration);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), first);

    answer = runner_->run(Scripts::prepare(held_, first), 30s, 65536);
    prepared = Scripts::preparation(answer.output);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(*prepared, (Scripts::Preparation{std::nullopt, false}));
    // The check session leaves nothing behind.
    EXPECT_EQ(tmuxCommand("list-sessions -F '#{session_name}'").find("cvcheck-"),
              std::string::npos);

    const auto second = configuration("set -g history-limit 40000\n");
    prepared =
        Scripts::preparation(runner_->run(Scripts::prepare(held_, second), 30s, 65536).output);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->wroteConfiguration);
}

TEST_F(HostedTmuxScripts, ATmuxThatCannotStartASessionSaysWhy) {
    held_.executable = (root_ / "no-tmux").string();
    const auto prepared = Scripts::preparation(
        runner_->run(Scripts::prepare(held_, configuration("")), 30s, 65536).output);
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(prepared->failure);
    EXPECT_TRUE(prepared->failure->starts_with("tmux could not start a session: "))
        << *prepared->failure;
    EXPECT_EQ(prepared->failure->find('\n'), std::string::npos);
}

// A server whose last session has just ended may still answer a new client, only to exit:
// here a stand-in tmux says so once, then hands over to the real one.
TEST_F(HostedTmuxScripts, APreparationThatMeetsAServerGoingAwayStartsOneOfItsOwn) {
    const auto said = root_ / "said";
    const auto fake = root_ / "going-tmux";
    std::ofstream(fake) << "#!/bin/sh\n"
                        << "for w; do [ \"$w\" = new-session ] && starting=1; done\n"
                        << "if [ -n \"$starting\" ] && [ ! -e '" << said.string() << "' ]; then\n"
                        << "  : > '" << said.string() << "'\n"
                        << "  echo 'server exited unexpectedly' >&2; exit 1\n"
                        << "fi\n"
                        << "exec /usr/bin/tmux \"$@\"\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    held_.executable = fake.string();
    const auto prepared = Scripts::preparation(
        runner_->run(Scripts::prepare(held_, configuration("")), 30s, 65536).output);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->failure, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(said));
}

// The pane listing tells a server that is gone (its socket there, nothing answering) from a
// socket that is gone, which says nothing of the server: one whose runtime folder is being
// removed runs on without it.
TEST_F(HostedTmuxScripts, ThePaneListingTellsAServerGoneFromItsSocketGone) {
    using Listing = Scripts::PaneListing;
    const auto list = [&] {
        return Scripts::paneListing(runner_->run(Scripts::panes(held_), 10s, 65536).output);
    };
    EXPECT_EQ(list(), std::optional(Listing{Listing::Kind::noSocket, {}})) << "never started";

    tmuxCommand("new-session -d -s cv-listed -x 80 -y 24 -- sleep 60");
    const auto pane = std::stoi(tmuxCommand("list-panes -t =cv-listed -F '#{pane_pid}'"));
    const auto server = std::stoi(tmuxCommand("display-message -p '#{pid}'"));
    EXPECT_EQ(
        list(),
        std::optional(Listing{
            Listing::Kind::listed,
            {{"cv-listed", {HostedPane{"cv-listed", pane, false, std::nullopt, std::nullopt}}}}}));

    std::filesystem::remove(held_.socket);
    EXPECT_EQ(list(), std::optional(Listing{Listing::Kind::noSocket, {}})) << "it runs on";
    // Told USR1, tmux makes its socket again.
    ASSERT_EQ(::kill(server, SIGUSR1), 0);
    ASSERT_TRUE(corvane::testing::eventually(
        [&] { return std::filesystem::is_socket(held_.socket); }, 15s, 20ms));
    EXPECT_EQ(list()->kind, Listing::Kind::listed);

    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(corvane::testing::eventually(
        [&] {
            return list() == std::optional(Listing{Listing::Kind::noServer, {}});
        },
        15s, 20ms))
        << "the socket left behind answers nothing";

    // Gone with its folder, the socket tells that the folder went too.
    std::filesystem::remove_all(runtime_);
    EXPECT_EQ(list(), std::optional(Listing{Listing::Kind::noSocket, {}, true}));

    for (const std::string answer :
         {"state\tfailed\tpermission denied\nend\n", "state\tok\npane\tcv-a 12 0  \n", ""})
        EXPECT_EQ(Scripts::paneListing(bytesOf(answer)), std::nullopt) << answer;
}

TEST(RemoteHostingScripts, ReadsTheRemovalAnswer) {
    using Answer = Scripts::RemovalAnswer;
    const auto answer = Scripts::removalAnswer(bytesOf("server\tlisted\n"
                                                       "pane\t12\tshell\tcv-a\tclaude:x\n"
                                                       "pane\t13\t\tcv-b\t\n"
                                                       "pane\t14\tconsole\tcv-c\n"
                                                       "pane\tx\tagent\tcv-d\tk\n"
                                                       "pane\t15\tagent\n"
                                                       "bound\tab\t20\n"
                                                       "bound\tab\t21\textra\n"
                                                       "bound\tab\tnope\n"
                                                       "front\t30\t\n"
                                                       "front\tq\tvim\n"
                                                       "front\t31\tvim\n"
                                                       "kept\n"
                                                       "end\n"));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isAnotherMachine);
    EXPECT_EQ(answer->server, Answer::Server::listed());
    const std::vector<Answer::Pane> panes{{12, ExecutionRole::shell, "cv-a", "claude:x"},
                                          {13, ExecutionRole::agent, "cv-b", std::nullopt},
                                          {14, ExecutionRole::console, "cv-c", std::nullopt}};
    EXPECT_EQ(answer->panes, panes);
    EXPECT_EQ(answer->agents(), std::vector<Answer::Pane>{panes[1]});
    EXPECT_EQ(answer->bound, (std::vector<Answer::Bound>{{"ab", 20}}));
    EXPECT_EQ(answer->fronts, (std::vector<Answer::Front>{{30, "a program"}, {31, "vim"}}));
    EXPECT_FALSE(answer->deleted);

    EXPECT_EQ(Scripts::removalAnswer(bytesOf("server\tlisted\n")), std::nullopt);
    const auto other = Scripts::removalAnswer(bytesOf("machine\tother\nend\n"));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isAnotherMachine);
    const auto odd = Scripts::removalAnswer(bytesOf("server\tstrange\nserver\nend\n"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->server, Answer::Server::unreadable(""));
    const auto why = Scripts::removalAnswer(bytesOf("server\tunreadable\tno\tway\ndeleted\nend\n"));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->server, Answer::Server::unreadable("no\tway"));
    EXPECT_TRUE(why->deleted);
}

TEST(RemoteHostingScripts, RefusesAnInstallationIdentityThatNamesNoFolderOfItsOwn) {
    for (const std::string identity : {"", "..", "0123456789a/", "0123456789AB"})
        EXPECT_THROW(Scripts::removal(Scripts::RemovalStep::deletion(),
                                      Scripts::RuntimeFolder::installation(identity), std::nullopt,
                                      {}, "/proc"),
                     std::invalid_argument)
            << identity;
}

std::optional<std::string> thisIdentity() {
    std::ifstream file("/etc/machine-id");
    std::string id;
    if (!std::getline(file, id) || id.empty())
        return std::nullopt;
    return "linux:" + id + ":uid:" + std::to_string(getuid());
}

TEST_F(HostedTmuxScripts, TheRemovalLooksOnlyAtTheMachineItExpects) {
    const auto folder = Scripts::RuntimeFolder::path(runtime_.string());
    auto run = [&](const std::optional<std::string> &identity) {
        return Scripts::removalAnswer(runner_
                                          ->run(Scripts::removal(Scripts::RemovalStep::look({}),
                                                                 folder, identity, {}, "/proc"),
                                                20s, 65536)
                                          .output);
    };
    const auto other = run("linux:0000:uid:0");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isAnotherMachine);
    EXPECT_EQ(other->server, Scripts::RemovalAnswer::Server::none());

    const auto identity = thisIdentity();
    if (!identity)
        GTEST_SKIP() << "this computer has no machine-id";
    const auto same = run(identity);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->isAnotherMachine);
    EXPECT_EQ(same->server, Scripts::RemovalAnswer::Server::none());
    EXPECT_TRUE(same->panes.empty());
    EXPECT_TRUE(same->bound.empty());
}

TEST_F(HostedTmuxScripts, TheRemovalListsStopsAndDeletesWhatRunsThere) {
    // Two hosted sessions, one without a role (an agent), one shell; and a bound process.
    tmuxCommand("new-session -d -s cv-agent -e CORVANE_SESSION_KEY=claude:one -- sleep 300");
    tmuxCommand("new-session -d -s cv-shell -e CORVANE_ROLE=shell -- sleep 300");
    const auto launch = runtime_ / "launches" / "0e8f3c7a-0000-4000-8000-000000000001";
    std::filesystem::create_directories(launch);
    pid_t bound = fork();
    if (bound == 0) {
        setsid();
        execl("/bin/sleep", "sleep", "300", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::ofstream(launch / "pid") << bound << "\n";

    std::ofstream(root_ / "another installation");
    const auto folder = Scripts::RuntimeFolder::path(runtime_.string());
    auto run = [&](const Scripts::RemovalStep &step) {
        const auto result = runner_->run(
            Scripts::removal(step, folder, std::nullopt, {held_.executable}, "/proc"), 33s, 65536);
        return Scripts::removalAnswer(result.output);
    };

    const auto look = run(Scripts::RemovalStep::look({}));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->server, Scripts::RemovalAnswer::Server::listed());
    ASSERT_EQ(look->panes.size(), 2u);
    ASSERT_EQ(look->agents().size(), 1u);
    EXPECT_EQ(look->agents()[0].session, "cv-agent");
    EXPECT_EQ(look->agents()[0].key, std::optional<std::string>("claude:one"));
    EXPECT_EQ(look->bound,
              (std::vector<Scripts::RemovalAnswer::Bound>{{launch.filename().string(), bound}}));

    // While a process held by its own connection lives, nothing is deleted.
    const auto kept = run(Scripts::RemovalStep::deletion());
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->deleted);
    EXPECT_TRUE(std::filesystem::exists(runtime_));

    // A given process whose start does not match is never signalled by its pid alone.
    const auto stopped = run(Scripts::RemovalStep::stop(true, {}, {{bound, "1"}}, 1));
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->panes.empty());
    EXPECT_EQ(stopped->bound.size(), 1u);
    EXPECT_EQ(kill(bound, 0), 0);
    kill(bound, SIGKILL);
    waitpid(bound, nullptr, 0);

    const auto deleted = run(Scripts::RemovalStep::deletion());
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->server, Scripts::RemovalAnswer::Server::none());
    EXPECT_TRUE(deleted->deleted);
    EXPECT_FALSE(std::filesystem::exists(runtime_));
    // The parent goes only when nothing else is in it.
    EXPECT_TRUE(std::filesystem::exists(root_));
}

} // namespace
} // namespace corvane::core

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::bytesOf;
using testing::LocalShellRunner;
namespace Scripts = RemoteHostingScripts;

// Waits for a file another process writes; gives what it holds by then.
std::string awaitedText(const std::filesystem::path &path) {
    std::string text;
    corvane::testing::eventually(
        [&] {
            text = fileText(path);
            return text.ends_with("\n.\n");
        },
        15s, 20ms);
    return text;
}

TEST(RemoteHostingScripts, ReadsTheLaunchAnswer) {
    using Answer = Scripts::LaunchAnswer;
    struct Case {
        std::string output;
        std::optional<Answer> expected;
    };
    const std::vector<Case> cases{
        {"started\t4242\nend\n", Answer::started(4242)},
        {"started\t-7\nend\n", Answer::started(-7)},
        {"started\t2147483648\nend\n", std::nullopt},
        {"started\tsoon\nend\n", std::nullopt},
        {"started\nend\n", std::nullopt},
        {"no-pane\nend\n", Answer::of(Answer::Kind::noPane)},
        {"written\nend\n", Answer::of(Answer::Kind::written)},
        {"written\n", std::nullopt},
        {"folder-missing\nend\n", Answer::of(Answer::Kind::folderMissing)},
        {"refused\tduplicate\tsession\nend\n", Answer::refused("duplicate\tsession")},
        {"failed\tits launch files could not be written\nend\n",
         Answer::failed("its launch files could not be written")},
        {"end\n", std::nullopt},
        {"launched\nend\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &example : cases)
        EXPECT_EQ(Scripts::launchAnswer(bytesOf(example.output)), example.expected)
            << example.output;
}

// A launch into a private folder, run by this computer's /bin/sh and tmux on its own socket.
class LaunchScripts : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temporary_.path();
        // tmux reads "#" as a format and a final ";" as the end of a command.
        folder_ = root_ / "work #1;";
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(root_ / "rt");
        held_ = RemoteHeldTmux{"/usr/bin/tmux", (root_ / "rt" / "tmux.sock").string(),
                               (root_ / "rt" / "tmux.conf").string(), "3.3a", false};
        std::ofstream(held_.configuration) << "set -g remain-on-exit on\n";
        runner_ = std::make_shared<LocalShellRunner>(
            std::map<std::string, std::string>{{"HOME", root_.string()}, {"TMUX", ""}});
        launch_.execution = ExecutionID(Uuid::random());
        launch_.folder = folder_.string();
        launch_.launchFolder =
            (root_ / "rt" / "launches" / launch_.execution.description()).string();
        launch_.environmentFile =
            HostedLaunch::environmentFile({{"CV_VALUE", "from the file"}}, {}, {});
        launch_.supportFiles = {SupportFile{"notes.txt", bytesOf("support\n")}};
    }
    void TearDown() override { tmux("kill-server"); }

    std::string tmux(const std::string &words) const {
        const auto line = "/usr/bin/tmux -u -S '" + held_.socket + "' " + words + " 2>/dev/null";
        std::string output;
        if (FILE *pipe = popen(line.c_str(), "r")) {
            char buffer[512];
            while (auto count = fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            pclose(pipe);
        }
        return output;
    }

    std::optional<Scripts::LaunchAnswer> run(const RemoteScript &script) {
        const auto answer = runner_->run(script, 30s, 65536);
        return Scripts::launchAnswer(answer.output);
    }

    corvane::testing::TemporaryFolder temporary_{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path root_;
    std::filesystem::path folder_;
    RemoteHeldTmux held_;
    std::shared_ptr<LocalShellRunner> runner_;
    Scripts::Launch launch_;
};

TEST_F(LaunchScripts, StartsTheProgramInTheHostedTmuxWithItsFilesAndVariables) {
    const auto report = root_ / "report";
    launch_.executable = "/bin/sh";
    launch_.arguments = {
        "-c",
        "printf '%s\\n' \"$CV_VALUE\" \"$(pwd)\" \"$1\" \"$(cat \"$2\")\" . > \"$3\"; "
        "exec sleep 60",
        "sh",
        "ends;",
        launch_.launchFolder + "/notes.txt",
        report.string()};
    const std::map<std::string, std::string> metadata{{"CORVANE_ZED", "last;"},
                                                      {"CORVANE_ALPHA", "first"}};
    const auto answer = run(Scripts::launchHeld(launch_, held_, metadata, {}));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->kind, Scripts::LaunchAnswer::Kind::started) << answer->reason;
    EXPECT_GT(answer->pid, 0);

    EXPECT_EQ(awaitedText(report), "from the file\n" + folder_.string() + "\nends;\nsupport\n.\n");
    const auto session = "cv-" + launch_.execution.description();
    EXPECT_EQ(tmux("show-environment -t '=" + session + "' CORVANE_ZED"), "CORVANE_ZED=last;\n");
    EXPECT_EQ(tmux("show-environment -t '=" + session + "' CORVANE_ALPHA"),
              "CORVANE_ALPHA=first\n");
    EXPECT_EQ(tmux("list-panes -t '=" + session + ":' -F '#{pane_pid}'"),
              std::to_string(answer->pid) + "\n");
    // The wrapper deleted the environment file; the support file stays, for the owner only.
    EXPECT_FALSE(std::filesystem::exists(launch_.launchFolder + "/environment"));
    EXPECT_FALSE(std::filesystem::exists(launch_.launchFolder + "/tmux-error"));
    const auto status = std::filesystem::status(launch_.launchFolder + "/notes.txt");
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(launch_.launchFolder).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(LaunchScripts, AnswersWhyNothingStartedAndLeavesNoFolderBehind) {
    launch_.executable = "/bin/sleep";
    launch_.arguments = {"60"};

    // A tmux that refuses: its words, flattened to one line, and the launch folder removed.
    const auto refusing = root_ / "refusing-tmux";
    std::ofstream(refusing) << "#!/bin/sh\nprintf 'no server\\there\\n' >&2\nexit 1\n";
    std::filesystem::permissions(refusing, std::filesystem::perms::owner_all);
    auto held = held_;
    held.executable = refusing.string();
    auto answer = run(Scripts::launchHeld(launch_, held, {}, {}));
    EXPECT_EQ(answer, Scripts::LaunchAnswer::refused("no server here "));
    EXPECT_FALSE(std::filesystem::exists(launch_.launchFolder));

    // A tmux that says nothing: its exit status.
    std::ofstream(refusing, std::ios::trunc) << "#!/bin/sh\nexit 3\n";
    answer = run(Scripts::launchHeld(launch_, held, {}, {}));
    EXPECT_EQ(answer, Scripts::LaunchAnswer::refused("tmux exited 3"));

    // No working folder: nothing is made.
    auto missing = launch_;
    missing.folder = (root_ / "gone").string();
    EXPECT_EQ(run(Scripts::launchHeld(missing, held_, {}, {})),
              Scripts::LaunchAnswer::of(Scripts::LaunchAnswer::Kind::folderMissing));
    EXPECT_EQ(run(Scripts::launchDirect(missing, {})),
              Scripts::LaunchAnswer::of(Scripts::LaunchAnswer::Kind::folderMissing));
    EXPECT_FALSE(std::filesystem::exists(missing.launchFolder));

    // A runtime folder removed since the connect: nothing is made, no server started.
    auto removed = launch_;
    removed.launchFolder =
        (root_ / "removed" / "launches" / launch_.execution.description()).string();
    const auto gone = Scripts::LaunchAnswer::of(Scripts::LaunchAnswer::Kind::supportFolderGone);
    EXPECT_EQ(run(Scripts::launchHeld(removed, held_, {}, {})), gone);
    EXPECT_EQ(run(Scripts::launchDirect(removed, {})), gone);
    EXPECT_FALSE(std::filesystem::exists(root_ / "removed"));

    // A launch folder that cannot be made.
    std::ofstream(root_ / "file") << "x";
    auto blocked = launch_;
    blocked.launchFolder = (root_ / "file" / "launch").string();
    EXPECT_EQ(run(Scripts::launchDirect(blocked, {})),
              Scripts::LaunchAnswer::failed("its launch folder could not be made"));
    EXPECT_EQ(tmux("list-sessions"), "");
}

TEST_F(LaunchScripts, TheRunFileKeepsOnlyTheTerminalOfItsLoginAndWhatTheFileSets) {
    launch_.executable = "/usr/bin/env";
    ASSERT_EQ(run(Scripts::launchDirect(launch_, {})),
              Scripts::LaunchAnswer::of(Scripts::LaunchAnswer::Kind::written));
    const auto runFile = launch_.launchFolder + "/run";
    EXPECT_EQ(fileText(runFile), Scripts::runFile(launch_, {}));

    const auto line = "cd / && env -i PATH=/usr/bin:/bin HOME=/nowhere FOO=bar TERM=xterm-test "
                      "SSH_TTY=/dev/pts/9 /bin/sh '" +
                      runFile + "' 2>&1";
    std::string output;
    if (FILE *pipe = popen(line.c_str(), "r")) {
        char buffer[512];
        while (auto count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        pclose(pipe);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        const auto end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    std::erase_if(lines, [](const std::string &line) { return line.starts_with("OLDPWD="); });
    std::sort(lines.begin(), lines.end());
    // PWD is the shell's own, set by its cd.
    EXPECT_EQ(lines, (std::vector<std::string>{"CV_VALUE=from the file", "PWD=" + folder_.string(),
                                               "SSH_TTY=/dev/pts/9", "TERM=xterm-test"}));
    EXPECT_FALSE(std::filesystem::exists(launch_.launchFolder + "/environment"));
    const auto pid = fileText(launch_.launchFolder + "/pid");
    EXPECT_FALSE(pid.empty());
    EXPECT_TRUE(int32Field(pid.substr(0, pid.size() - 1)));

    // A working folder gone by the time the session starts: 125.
    std::filesystem::remove_all(folder_);
    std::ofstream(launch_.launchFolder + "/environment") << "";
    EXPECT_EQ(
        WEXITSTATUS(std::system(("env -i /bin/sh '" + runFile + "' >/dev/null 2>&1").c_str())),
        125);
}

} // namespace
} // namespace corvane::core
