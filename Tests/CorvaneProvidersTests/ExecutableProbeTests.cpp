/*
 * Checks how ExecutableProbe finds an agent's program and decides what it can do. The probe
 * resolves a path from the user's choice or the search path, runs the program with --version and
 * with --help, and turns the help text into capabilities by looking for markers. Most tests put an
 * empty script on disk for the search and let a fake runner answer the two runs, keyed by their
 * one argument. The last test runs real shell scripts instead.
 */
#include "CorvaneProviders/Support/ExecutableProbe.h"

#include "CorvaneCore/System/SystemCommandRunner.h"

#include "Support/FakeCommandRunner.h"
#include "ToolkitFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::providers;
using namespace corvane::providers::testing;
using namespace std::chrono_literals;
using Caps = ProviderCapabilities;

namespace {

using corvane::testing::FakeCommandRunner;
// How the program answers a run with one argument.
using Answer = std::function<CommandResult(std::stop_token)>;

CommandResult result(std::int32_t exitCode, const std::string &output,
                     const std::string &error = "") {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytes::fromText(output);
    result.standardError = bytes::fromText(error);
    return result;
}

// The result is captured by value and copied out on each run, so one answer can serve several
// cases.
Answer answering(CommandResult value) {
    return [value](std::stop_token) { return value; };
}

// Stands for a run that gave no result at all, as opposed to one that ended with a failing exit
// code. The probe reports the two differently.
Answer throwing() {
    return [](std::stop_token) -> CommandResult { throw std::runtime_error("timed out"); };
}

// Without a file system of its own a test gets the real one, because the programs it looks for are
// real files in a temporary folder.
ProviderContext makeContext(std::map<std::string, std::string> environment,
                            std::shared_ptr<CommandRunning> runner,
                            std::optional<std::filesystem::path> override = std::nullopt,
                            std::shared_ptr<FileSystemReading> fileSystem = nullptr) {
    if (!fileSystem)
        fileSystem = std::make_shared<core::SystemFileSystem>();
    return ProviderContext(std::move(environment), "/home/u", std::move(override), fileSystem,
                           nullptr, std::move(runner), nullptr, nullptr, ProcessDomain::thisMac());
}

// Each pair is a text to look for in the help and the capability it grants. The quotation marks
// around dontAsk belong to the marker, so the bare word in a help text would not count.
const std::vector<ExecutableProbe::ProbedCapability> claudeMarkers{
    {"--resume", Caps::resume()},           {"--session-id", Caps::presetSessionID()},
    {"--settings", Caps::perLaunchHooks()}, {"--remote-control", Caps::remoteControl()},
    {"--no-chrome", Caps::chromeSwitch()},  {"\"dontAsk\"", Caps::denyUnapproved()},
};

// "resume" and "-c" are short enough to turn up inside other words and options, which one of the
// tests below makes use of.
const std::vector<ExecutableProbe::ProbedCapability> codexMarkers{
    {"resume", Caps::resume()},
    {"-c", Caps::perLaunchHooks()},
    {"--no-daemon", Caps::embeddedSession()},
};

class ExecutableProbeTest : public ::testing::Test {
protected:
    // Writes a script the owner may execute. With no script text it is a bare "#!/bin/sh" line,
    // enough for tests in which the fake runner answers and the file merely has to be found.
    std::filesystem::path program(const std::string &relative, const std::string &script = "") {
        auto path = folder.write(relative, "#!/bin/sh\n" + script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    TemporaryFolder folder;
    // Each run answers by its one argument, the latest answer the test set for it.
    void answer(const std::string &argument, Answer answer) {
        runner->on(FakeCommandRunner::firstArgument(argument),
                   [answer = std::move(answer)](const Command &, std::stop_token stop) {
                       return answer(stop);
                   });
    }

    // A run that no test prepared throws instead of returning an empty success, so an unexpected
    // argument cannot pass as a program that answered.
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>(
        [](const Command &command) -> CommandResult {
            throw std::out_of_range("no answer for " + command.arguments.at(0));
        });
};

TEST_F(ExecutableProbeTest, FindsTheProgramAlongTheSearchPathOrTakesTheUsersChoice) {
    auto inB = program("b/claude");
    auto inA = program("a/claude");
    std::string a = (folder / "a").string();
    std::string b = (folder / "b").string();
    std::string none = (folder / "none").string();

    auto find = [&](std::string path, std::optional<std::filesystem::path> override = {}) {
        return ExecutableProbe::resolve("claude", makeContext({{"PATH", path}}, runner, override));
    };
    // Empty entries and a folder that does not exist are passed over, and b comes before a, so the
    // order of the path decides. The next check swaps the two.
    EXPECT_EQ(find(":" + none + "::" + b + ":" + a), inB);
    EXPECT_EQ(find(a + ":" + b), inA);
    EXPECT_EQ(find(none), std::nullopt);
    EXPECT_EQ(find(""), std::nullopt);
    EXPECT_EQ(ExecutableProbe::onPath("claude", makeContext({}, runner)), std::nullopt);

    // The user's choice wins, and a missing choice is not replaced by the search path's.
    auto chosen = program("elsewhere/my-claude");
    EXPECT_EQ(find(a, chosen), chosen);
    EXPECT_EQ(find(a, folder / "gone/claude"), std::nullopt);
    auto failing = std::make_shared<RecordingFileSystem>();
    // The chosen program exists, but looking at it fails. That counts as not found, and the good
    // program in a must not quietly take its place.
    failing->failMetadata = [&](const std::filesystem::path &path) { return path == chosen; };
    EXPECT_EQ(
        ExecutableProbe::resolve("claude", makeContext({{"PATH", a}}, runner, chosen, failing)),
        std::nullopt);
    // onPath itself never looks at the choice.
    EXPECT_EQ(ExecutableProbe::onPath("claude", makeContext({{"PATH", a}}, runner, chosen)), inA);
}

TEST(ExecutableProbeVersionTest, TakesTheFirstThreePartNumber) {
    struct Case {
        const char *text;
        std::optional<std::string> version;
    };
    // Three numbers joined by single dots are needed, so "1.2.x" is passed over for the later
    // "3.4.5" and "1..2.3" gives nothing. A suffix after "-" or "+" is kept up to the first
    // character that does not belong to it: "1.2.3+build.7_x" ends before the underscore. A
    // leading "v" is left out.
    for (const Case &c : std::vector<Case>{
             {"2.1.3 (Claude Code) and 4.5.6", "2.1.3"},
             {"codex-cli 0.46.0-alpha.3\n", "0.46.0-alpha.3"},
             {"v1.2.3+build.7_x", "1.2.3+build.7"},
             {"version 12", std::nullopt},
             {"version 1.2", std::nullopt},
             {"1.2.x 3.4.5", "3.4.5"},
             {"1..2.3", std::nullopt},
             {"", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExecutableProbe::version(c.text), c.version);
    }
}

TEST_F(ExecutableProbeTest, GrantsTheCapabilitiesWhoseMarkersTheHelpTextMentions) {
    auto claude = program("bin/claude");
    answer("--version", answering(result(0, "2.1.3 (Claude Code)\n")));
    // "--resume-session" contains "--resume" and so grants it. "--no-chrome" stands on standard
    // error, which shows that both outputs are searched. "--session-id" and "--remote-control"
    // appear in neither and stay out of the result below.
    answer("--help", answering(result(
        0, "  --resume-session <id>\n  --settings <file>\n  mode: \"dontAsk\"\n", "--no-chrome\n")));
    ProviderContext context =
        makeContext({{"PATH", (folder / "bin").string()}, {"HOME", "/home/u"}}, runner);

    // The last argument holds capabilities that are granted without any marker, which is why
    // providerTitles is expected although the help does not mention it.
    ProviderAvailability found =
        ExecutableProbe::availability("claude", context, claudeMarkers, Caps::providerTitles());
    EXPECT_EQ(found, ProviderAvailability::installed(
                         claude, "2.1.3",
                         Caps{Caps::resume(), Caps::perLaunchHooks(), Caps::chromeSwitch(),
                              Caps::denyUnapproved(), Caps::providerTitles()}));

    // Both runs as the probe makes them.
    const auto commands = runner->commands();
    // One run for the version and one for the help. The two may overlap, so the loop checks what
    // they share and does not rely on which came first.
    ASSERT_EQ(commands.size(), 2u);
    for (const Command &command : commands) {
        EXPECT_EQ(command.executable, claude);
        EXPECT_EQ(command.arguments.size(), 1u);
        EXPECT_EQ(command.environment, context.environment);
        EXPECT_EQ(command.workingDirectory, std::nullopt);
        EXPECT_EQ(command.timeout, 20s);
        EXPECT_EQ(command.outputLimit, 16 * 1024 * 1024);
        EXPECT_TRUE(command.inheritsEnvironment);
        EXPECT_FALSE(command.standardInput);
    }

    // A plain substring test: "-c" counts inside "--config", and is missing when nowhere.
    answer("--version", answering(result(0, "no version here")));
    answer("--help", answering(result(0, "resume  --config  --no-daemon")));
    Caps asserted{Caps::providerTitles(), Caps::descriptorIdentity()};
    EXPECT_EQ(
        ExecutableProbe::availability("claude", context, codexMarkers, asserted),
        ProviderAvailability::installed(
            claude, std::nullopt,
            asserted | Caps{Caps::resume(), Caps::perLaunchHooks(), Caps::embeddedSession()}));
    // The version answer set before still applies. This text has no "-c" and no "--no-daemon", so
    // only resume joins the asserted capabilities.
    answer("--help", answering(result(0, "Usage: codex [OPTIONS] resume")));
    EXPECT_EQ(
        ExecutableProbe::availability("claude", context, codexMarkers, asserted).capabilities(),
        asserted | Caps::resume());
}

TEST_F(ExecutableProbeTest, SaysInOneLineWhyAProgramIsUnusable) {
    program("bin/claude");
    ProviderContext context = makeContext({{"PATH", (folder / "bin").string()}}, runner);
    auto fine = answering(result(0, "2.1.3"));
    struct Case {
        const char *name;
        Answer version;
        Answer help;
        std::string reason;
    };
    // A failed run is explained by the first line of standard error that is not blank, with its
    // outer spaces removed: "\n  boom\nmore\n" gives "boom", and the "out" on standard output is
    // ignored. Standard output is used when standard error is blank, and if both are blank the
    // reason says "no output".
    for (const Case &c : std::vector<Case>{
             {"version throws", throwing(), fine, "claude --version did not answer"},
             {"version fails", answering(result(1, "out\n", "\n  boom\nmore\n")), fine,
              "claude --version exited 1: boom"},
             {"help throws", fine, throwing(), "claude --help did not answer"},
             {"help fails", fine, answering(result(2, "", "error: bad option\n")),
              "claude --help exited 2: error: bad option"},
             {"help fails on standard output", fine, answering(result(2, "\n\nusage: x\n")),
              "claude --help exited 2: usage: x"},
             {"help fails silently", fine, answering(result(2, " \n", "\n")),
              "claude --help exited 2: no output"},
         }) {
        SCOPED_TRACE(c.name);
        answer("--version", c.version);
        answer("--help", c.help);
        EXPECT_EQ(
            ExecutableProbe::availability("claude", context, claudeMarkers, {}).unusableReason(),
            c.reason);
    }

    // Not found: the answer carries the path it was looked for along, for the notice.
    EXPECT_EQ(ExecutableProbe::availability("codex", context, codexMarkers, {}),
              ProviderAvailability::notInstalled((folder / "bin").string()));
    // With a choice given, the search path "/x" plays no part, so the answer carries no path.
    EXPECT_EQ(ExecutableProbe::availability("codex",
                                            makeContext({{"PATH", "/x"}}, runner, folder / "gone"),
                                            codexMarkers, {}),
              ProviderAvailability::notInstalled())
        << "a chosen program that is not there was not searched for";
}

// The two answers are tied together so that the test ends only if the runs overlap. The version
// run waits until the help run has started, then fails, and the help run waits until it is told to
// stop. Run one after the other, version first, the probe would hang here.
TEST_F(ExecutableProbeTest, StopsTheHelpRunOnceTheVersionRunHasDecided) {
    program("bin/claude");
    std::mutex mutex;
    std::condition_variable changed;
    bool helpStarted = false;
    bool helpStopped = false;
    bool helpEnded = false;
    answer("--help", [&](std::stop_token stop) -> CommandResult {
        std::unique_lock lock(mutex);
        helpStarted = true;
        changed.notify_all();
        std::condition_variable_any waiting;
        // The condition is always false, so nothing but a stop request ends this wait. Waiting
        // also gives up the mutex, without which the version run could not look at helpStarted.
        waiting.wait(lock, stop, [] { return false; });
        helpStopped = stop.stop_requested();
        helpEnded = true;
        throw std::runtime_error("cancelled");
    });
    answer("--version", [&](std::stop_token) {
        std::unique_lock lock(mutex);
        // The flag is checked under the lock, so a help run that started earlier is noticed even
        // though its notification has already gone out.
        changed.wait(lock, [&] { return helpStarted; });
        return result(127, "", "not found\n");
    });

    ProviderContext context = makeContext({{"PATH", (folder / "bin").string()}}, runner);
    EXPECT_EQ(ExecutableProbe::availability("claude", context, claudeMarkers, {}),
              ProviderAvailability::unusable("claude --version exited 127: not found"));
    // Both flags are read after the probe has returned. helpEnded shows that it waited for the
    // help run to finish and did not merely ask it to stop. The answers hold references to this
    // test's locals, so a run that outlived the probe could touch them after their end.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(helpStopped);
    EXPECT_TRUE(helpEnded);
}

TEST_F(ExecutableProbeTest, ProbesARealProgram) {
    // "--session-id" goes to standard error, so with a real process too the capability shows that
    // both outputs are read.
    auto agent = program("bin/claude", R"sh(case "$1" in
--version) echo "2.0.14 (Claude Code)" ;;
--help) echo "Usage: claude [options]"; echo "  --resume [id]"; echo "  --session-id <uuid>" >&2 ;;
esac
)sh");
    program("broken/claude", R"sh(case "$1" in
--version) echo "1.0.0" ;;
--help) echo "error: bad option" >&2; exit 2 ;;
esac
)sh");
    // Written without the permission to execute. As the user's choice it is still resolved, since
    // the file exists, and the trouble shows when the version run cannot be started: the program
    // is called unusable, not missing.
    auto notRunnable = folder.write("plain/claude", "not a program");
    auto real = std::make_shared<core::SystemCommandRunner>(1s);
    std::string path = "/usr/bin:/bin";

    EXPECT_EQ(ExecutableProbe::availability(
                  "claude", makeContext({{"PATH", (folder / "bin").string() + ":" + path}}, real),
                  claudeMarkers, Caps::providerTitles()),
              ProviderAvailability::installed(
                  agent, "2.0.14",
                  Caps{Caps::resume(), Caps::presetSessionID(), Caps::providerTitles()}));
    EXPECT_EQ(ExecutableProbe::availability(
                  "claude", makeContext({{"PATH", (folder / "broken").string()}}, real),
                  claudeMarkers, {}),
              ProviderAvailability::unusable("claude --help exited 2: error: bad option"));
    EXPECT_EQ(ExecutableProbe::availability("claude", makeContext({}, real, notRunnable),
                                            claudeMarkers, {}),
              ProviderAvailability::unusable("claude --version did not answer"));
}

} // namespace
