/*
 * Checks how plan usage is read from several providers at once and how a provider's usage check is
 * run as a command. A read asks the providers in parallel and maps each ProviderID to its usage,
 * leaving out those without an answer. A check gets the command from the provider, makes the check
 * folder, runs the command in the launch environment and lets the provider judge the result. If
 * the command cannot run, the reader words the failure itself. The fake provider supplies the
 * answers and records what reached it, which shows how far a check got.
 */
#include "CorvaneCore/PlanUsageReader.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/FakeCommandRunner.h"
#include "Support/StubProvider.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

using corvane::testing::FakeCommandRunner;
using corvane::testing::TemporaryFolder;

using corvane::testing::text;

// Date and limit are fixed apart from the percentage, so two calls with equal arguments compare
// equal and a test can build its expected value anew.
PlanUsage usage(ProviderID provider, double percent) {
    return PlanUsage(
        provider, std::nullopt,
        {PlanUsage::Limit(PlanUsage::Window::weekly(), percent, std::nullopt, std::nullopt)},
        Date(100s), PlanUsage::Source::usageCheck);
}

// An agent whose usage, check and verdict the test sets.
class FakeProvider final : public corvane::testing::StubProvider {
public:
    explicit FakeProvider(ProviderID id) : StubProvider(id) {}

    ProviderAvailability availability() override {
        ++availabilityAsked;
        return availabilityAnswer;
    }
    QueryChunk readQueries(const QuerySource &source,
                           const std::optional<IngestCursor> &) override {
        return QueryChunk{source, {}, {}, QueryChunk::Mode::append, {}, {}};
    }

    // The reader calls this on its worker threads, two at a time in some tests, so a hook has to
    // lock whatever it shares.
    std::optional<PlanUsage> planUsage() override {
        if (waitForOthers)
            waitForOthers();
        return usageAnswer;
    }
    // The working directory comes from the folder the reader passes in, so pwd in a script shows
    // which folder the reader chose.
    std::optional<Command> planUsageCheck(const std::filesystem::path &folder) const override {
        if (!checkCommand)
            return std::nullopt;
        Command command = *checkCommand;
        command.workingDirectory = folder;
        return command;
    }
    PlanUsageCheckOutcome planUsageCheckOutcome(const CommandResult &result) const override {
        judged = result;
        return verdict;
    }

    std::optional<PlanUsage> usageAnswer;
    std::function<void()> waitForOthers;
    std::optional<Command> checkCommand;
    PlanUsageCheckOutcome verdict = PlanUsageCheckOutcome::checked();
    // Mutable because a const method fills it. As long as it is nullopt, no command result has
    // been handed over for a verdict.
    mutable std::optional<CommandResult> judged;
    ProviderAvailability availabilityAnswer = ProviderAvailability::notInstalled();
    std::atomic<int> availabilityAsked = 0;
};

TEST(PlanUsageReaderTest, AsksEveryProviderAtOnceAndLeavesOutThoseWithNothing) {
    auto claude = std::make_shared<FakeProvider>(ProviderID::claudeCode);
    auto codex = std::make_shared<FakeProvider>(ProviderID::codex);
    // codex is left without an answer, so it must be missing from the map below.
    claude->usageAnswer = usage(ProviderID::claudeCode, 40);

    // Each answers only once both have been asked: a reader asking one after the other would
    // never finish.
    std::mutex mutex;
    std::condition_variable bothAsked;
    int asked = 0;
    auto meet = [&] {
        std::unique_lock lock(mutex);
        ++asked;
        bothAsked.notify_all();
        // The predicate makes the order of arrival harmless: the second provider raises asked to 2
        // and passes straight through, and the first finds 2 when it wakes, even if the
        // notification came before its wait.
        bothAsked.wait(lock, [&] { return asked == 2; });
    };
    claude->waitForOthers = meet;
    codex->waitForOthers = meet;

    PlanUsageReader reader({claude, codex});
    EXPECT_EQ(reader.read(), (std::map<ProviderID, PlanUsage>{
                                 {ProviderID::claudeCode, usage(ProviderID::claudeCode, 40)}}));

    EXPECT_TRUE(PlanUsageReader(std::vector<std::shared_ptr<SessionProvider>>{}).read().empty());
}

// The read every few seconds of the plan-usage watch asks on workers that stay: after the first
// read, however many more, no thread is made (each read made one thread per agent).
TEST(PlanUsageReaderTest, ReadsAgainOnTheWorkersOfTheFirstRead) {
    auto claude = std::make_shared<FakeProvider>(ProviderID::claudeCode);
    auto codex = std::make_shared<FakeProvider>(ProviderID::codex);
    std::mutex mutex;
    std::condition_variable bothAsked;
    int asked = 0;
    std::set<pid_t> askedOn;
    // Both asked at once each time, so that one worker cannot serve both.
    auto meet = [&] {
        std::unique_lock lock(mutex);
        // The kernel's thread id is used because Linux hands these out in rising order, so a new
        // thread hardly ever gets the number of one that just ended, while a pthread handle is
        // often reused at once.
        askedOn.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
        ++asked;
        bothAsked.notify_all();
        // Each read adds 2, so an even count means that both providers of this read have arrived.
        // This relies on read returning only after both have answered; otherwise the next read
        // could make the count odd again under a thread still waiting here.
        bothAsked.wait(lock, [&] { return asked % 2 == 0; });
    };
    claude->waitForOthers = meet;
    codex->waitForOthers = meet;

    PlanUsageReader reader({claude, codex});
    reader.read();
    const std::set<pid_t> first = askedOn;
    EXPECT_EQ(first.size(), 2u);
    for (int read = 0; read < 5; ++read)
        reader.read();
    // Six reads of two providers each.
    EXPECT_EQ(asked, 12);
    EXPECT_EQ(askedOn, first) << "a read made threads of its own";
}

TEST(PlanUsageReaderTest, AsksTheRegistryAfreshEachTime) {
    auto codex = std::make_shared<FakeProvider>(ProviderID::codex);
    codex->usageAnswer = usage(ProviderID::codex, 5);
    std::vector<std::shared_ptr<SessionProvider>> registered;
    // The reader is given a function instead of a list and calls it for each read, so a provider
    // registered later is found. The null runner and the absent check folder show that a plain
    // read needs neither.
    PlanUsageReader reader([&] { return registered; }, nullptr,
                           [] { return PlanUsageReader::Environment(); }, std::nullopt);
    EXPECT_TRUE(reader.read().empty());
    registered.push_back(codex);
    EXPECT_EQ(reader.read().size(), 1u);
}

// Builds readers around two fake providers and a fixed launch environment, with a real command
// runner unless the test passes another, so that small shell scripts can stand as the usage check.
class PlanUsageCheckTest : public ::testing::Test {
protected:
    PlanUsageReader reader(std::optional<std::filesystem::path> checkFolder,
                           std::shared_ptr<CommandRunning> runner = nullptr) {
        // The parameter hides the member of the same name, hence this->.
        if (!runner)
            runner = this->runner;
        return PlanUsageReader(
            {claude, codex}, runner,
            [] {
                // PATH goes through to the check as it is, KEEP gives way to the command's own
                // value, and TERM is replaced. TMUX, CLAUDECODE, CLAUDE_PID and
                // CORVANE_EXECUTION_ID must not arrive at all.
                return PlanUsageReader::Environment{{"PATH", "/usr/bin:/bin"},
                                                    {"KEEP", "captured"},
                                                    {"TMUX", "/tmp/tmux-0/default,1,0"},
                                                    {"TERM", "dumb"},
                                                    {"CLAUDECODE", "1"},
                                                    {"CLAUDE_PID", "77"},
                                                    {"CORVANE_EXECUTION_ID", "x"}};
            },
            checkFolder);
    }

    Command shell(const std::string &script) {
        Command command;
        command.executable = "/bin/sh";
        command.arguments = {"-c", script};
        command.timeout = 30s;
        // Although this is set, the environment test expects none of the test process's own
        // variables, so the reader's launch environment has to take their place.
        command.inheritsEnvironment = true;
        return command;
    }

    TemporaryFolder folder;
    std::shared_ptr<FakeProvider> claude = std::make_shared<FakeProvider>(ProviderID::claudeCode);
    std::shared_ptr<FakeProvider> codex = std::make_shared<FakeProvider>(ProviderID::codex);
    std::shared_ptr<CommandRunning> runner = std::make_shared<SystemCommandRunner>(1s);
};

TEST_F(PlanUsageCheckTest, RunsTheCheckInItsFolderWithTheLaunchEnvironment) {
    // Nothing in the test makes either level of this path, so the check has to create both.
    std::filesystem::path checkFolder = folder.path() / "support/usage-check";
    Command command = shell("pwd; env | sort");
    // The command's variables are laid over the launch environment: KEEP turns from captured to
    // own, and OWN is added. TMUX_PANE is dropped even though the command itself sets it, so
    // filtering the captured variables alone would not be enough.
    command.environment = {{"KEEP", "own"}, {"OWN", "yes"}, {"TMUX_PANE", "%1"}};
    command.standardInput = Bytes{'x'};
    claude->checkCommand = command;

    auto run = reader(checkFolder).check(ProviderID::claudeCode);
    ASSERT_TRUE(run);
    // A checked outcome carries no version.
    EXPECT_EQ(*run, (PlanUsageCheckRun{PlanUsageCheckOutcome::checked(), std::nullopt}));
    EXPECT_TRUE(std::filesystem::is_directory(checkFolder));

    ASSERT_TRUE(claude->judged);
    std::istringstream lines(text(claude->judged->standardOutput));
    std::string workingFolder;
    std::getline(lines, workingFolder);
    EXPECT_EQ(workingFolder, checkFolder.string());
    std::map<std::string, std::string> environment;
    for (std::string line; std::getline(lines, line);) {
        // Only the first equals sign splits, so a value may contain more of them; a line without
        // one is passed over.
        auto equals = line.find('=');
        if (equals != std::string::npos)
            environment[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // The shell sets these three on its own, so they say nothing about what the reader passed on.
    environment.erase("PWD");
    environment.erase("SHLVL");
    environment.erase("_");
    // Exactly the launch environment: nothing of this process's own environment.
    EXPECT_EQ(environment, (std::map<std::string, std::string>{{"COLORTERM", "truecolor"},
                                                               {"CORVANE", "1"},
                                                               {"KEEP", "own"},
                                                               {"OWN", "yes"},
                                                               {"PATH", "/usr/bin:/bin"},
                                                               {"TERM", "xterm-256color"},
                                                               {"TERM_PROGRAM", "Corvane"}}));
}

TEST_F(PlanUsageCheckTest, RunsNothingWhenNoCheckCanBeAttempted) {
    claude->checkCommand = shell("exit 0");
    std::filesystem::path checkFolder = folder.path() / "usage-check";
    // nullopt means that no check was attempted, as opposed to a run with a failed outcome. The
    // provider does offer a command here; what is lacking is the folder.
    EXPECT_EQ(reader(std::nullopt).check(ProviderID::claudeCode), std::nullopt);
    EXPECT_EQ(PlanUsageReader({claude}).check(ProviderID::claudeCode), std::nullopt);
    // Codex offers no check.
    EXPECT_EQ(reader(checkFolder).check(ProviderID::codex), std::nullopt);
    // No provider of that kind on this computer.
    EXPECT_EQ(PlanUsageReader(
                  {codex}, runner, [] { return PlanUsageReader::Environment(); }, checkFolder)
                  .check(ProviderID::claudeCode),
              std::nullopt);
    // Two of the refused calls were given this folder and neither may have made it, so provider
    // and command have to be settled before anything is created on disk.
    EXPECT_FALSE(std::filesystem::exists(checkFolder));
}

TEST_F(PlanUsageCheckTest, FailsInOneLineWhenTheCheckCannotRun) {
    claude->checkCommand = shell("exit 0");
    // A plain file in the middle of the path makes creating the folder fail with ENOTDIR even for
    // root, which a folder without write permission would not do.
    std::ofstream(folder.path() / "plain") << "a file, not a folder";
    auto blocked = reader(folder.path() / "plain/usage-check").check(ProviderID::claudeCode);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->outcome.kind, PlanUsageCheckOutcome::Kind::failed);
    EXPECT_EQ(blocked->outcome.text,
              "Corvane could not make its folder for the check: Not a directory");
    EXPECT_EQ(blocked->version, std::nullopt);

    Command vanished = shell("exit 0");
    vanished.executable = folder.path() / "gone/claude";
    claude->checkCommand = vanished;
    auto run = reader(folder.path() / "usage-check").check(ProviderID::claudeCode);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->outcome.kind, PlanUsageCheckOutcome::Kind::failed);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The prefix
    // names the program by its file name alone, claude out of gone/claude; the rest of the text is
    // left open.
    EXPECT_EQ(run->outcome.text.rfind("claude did not finish: ", 0), 0u) << run->outcome.text;
    // A program that never started has no result, so the provider is not asked for a verdict.
    EXPECT_EQ(claude->judged, std::nullopt);
}

TEST_F(PlanUsageCheckTest, LearnsTheVersionOnlyForAnUnexpectedAnswer) {
    claude->checkCommand = shell("echo usage");
    claude->availabilityAnswer =
        ProviderAvailability::installed("/usr/bin/claude", "2.1.3", ProviderCapabilities());
    std::filesystem::path checkFolder = folder.path() / "usage-check";

    claude->verdict = PlanUsageCheckOutcome::unexpected("no usage table");
    EXPECT_EQ(reader(checkFolder).check(ProviderID::claudeCode),
              (PlanUsageCheckRun{PlanUsageCheckOutcome::unexpected("no usage table"), "2.1.3"}));
    EXPECT_EQ(text(claude->judged->standardOutput), "usage\n");

    claude->verdict = PlanUsageCheckOutcome::failed("signed out");
    EXPECT_EQ(reader(checkFolder).check(ProviderID::claudeCode),
              (PlanUsageCheckRun{PlanUsageCheckOutcome::failed("signed out"), std::nullopt}));
    // Two checks have run, but only the unexpected one asked for the availability, which is where
    // the version comes from.
    EXPECT_EQ(claude->availabilityAsked, 1);

    claude->verdict = PlanUsageCheckOutcome::unexpected("still odd");
    // An unusable provider has no version to give; the unexpected outcome is then passed on
    // without one.
    claude->availabilityAnswer = ProviderAvailability::unusable("broken");
    EXPECT_EQ(reader(checkFolder).check(ProviderID::claudeCode),
              (PlanUsageCheckRun{PlanUsageCheckOutcome::unexpected("still odd"), std::nullopt}));
}

// A runner that, like the system's, gives up on a program once its caller asked it to stop.
std::shared_ptr<FakeCommandRunner> stoppingRunner() {
    auto runner = std::make_shared<FakeCommandRunner>();
    // The stop is looked at once, when the command is handed over, so a test has to request it
    // before the check begins. Otherwise the runner returns an empty result at once.
    runner->on(FakeCommandRunner::everything(), [](const Command &, std::stop_token stop) {
        if (stop.stop_requested())
            throw std::runtime_error("cancelled");
        return CommandResult{};
    });
    return runner;
}

} // namespace

TEST_F(PlanUsageCheckTest, AStoppedCheckReadsAsNotFinished) {
    // The script never runs, since the fake runner answers for every command; only the executable
    // counts, as /bin/sh becomes the "sh" in the text below.
    claude->checkCommand = shell("sleep 30");
    const auto check = reader(folder.path() / "usage-check", stoppingRunner());
    std::stop_source quitting;
    // The same token before the stop gives FakeProvider's default verdict, so the failure that
    // follows comes from the stop alone.
    EXPECT_EQ(check.check(ProviderID::claudeCode, quitting.get_token())->outcome.kind,
              PlanUsageCheckOutcome::Kind::checked);
    quitting.request_stop();
    const auto stopped = check.check(ProviderID::claudeCode, quitting.get_token());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->outcome.kind, PlanUsageCheckOutcome::Kind::failed);
    // The runner's exception does not leave check: its message becomes the end of the outcome's
    // text.
    EXPECT_EQ(stopped->outcome.text, "sh did not finish: cancelled");
}
