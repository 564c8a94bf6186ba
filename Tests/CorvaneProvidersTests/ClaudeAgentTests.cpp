/*
 * Checks how the provider judges a claude program and reads what it writes. The first test scripts
 * the program's answers through a fake command runner, so it needs no installation. The fixture's
 * tests use the real program with a home folder of their own, and are skipped where it is not
 * installed.
 */
#include "ClaudeFixture.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/FakeCommandRunner.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::providers {
namespace {

using testing::ClaudeHome;
using Caps = ProviderCapabilities;
using namespace std::chrono_literals;

using corvane::testing::FakeCommandRunner;
using corvane::testing::resultOf;

TEST(ClaudeAvailabilityTest, CapabilitiesFromTheHelpText) {
    ClaudeHome home;
    // The empty file only has to be found on PATH; the version and help texts come from the fake
    // runner.
    auto program = home.folder.write("bin/claude", "");
    home.context->environment["PATH"] = program.parent_path().string();
    auto runner = std::make_shared<FakeCommandRunner>();
    runner->on(FakeCommandRunner::firstArgument("--version"),
               FakeCommandRunner::answering(resultOf(0, "2.1.348 (Claude Code)\n")));
    home.context->commandRunner = runner;
    struct Case {
        std::string help;
        Caps capabilities;
    };
    // Capabilities are read from the options named in the help text, and provider titles are there
    // even with no help at all. The last case mentions dontAsk without the --permission-mode
    // option, which is not enough for denyUnapproved.
    const Case cases[] = {
        {"", Caps::providerTitles()},
        {"--resume --session-id --settings --remote-control --no-chrome "
         "--permission-mode <mode> (choices: \"acceptEdits\", \"dontAsk\")",
         Caps{Caps::providerTitles(), Caps::resume(), Caps::presetSessionID(),
              Caps::perLaunchHooks(), Caps::remoteControl(), Caps::chromeSwitch(),
              Caps::denyUnapproved()}},
        {"modes: dontAsk, plan", Caps::providerTitles()},
    };
    for (const auto &c : cases) {
        // Registers a new answer for the same argument in each round; the test relies on the
        // latest one taking the place of those before.
        runner->on(FakeCommandRunner::firstArgument("--help"),
                   FakeCommandRunner::answering(resultOf(0, c.help)));
        EXPECT_EQ(home.provider().availability(),
                  ProviderAvailability::installed(program, "2.1.348", c.capabilities))
            << c.help;
    }
}

// The agent's own program, installed by the setup script for tests like these.
std::optional<std::filesystem::path> installedAgent() {
    // Having no program is an ordinary result here, which lets the fixture skip its tests instead
    // of failing them.
    std::filesystem::path program = std::filesystem::path(CORVANE_AGENTS_BIN) / "claude";
    if (!std::filesystem::exists(program))
        return std::nullopt;
    return program;
}

class ClaudeAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = installedAgent();
        // Skipping in SetUp keeps the test body from running, so the bodies may dereference
        // program without a check.
        if (!program)
            GTEST_SKIP() << "the claude program is not installed; run scripts/setup to install it";
        home.context->executableOverride = *program;
        // The agent's own folder comes first, so its program is found before another of the same
        // name; the system folders supply what it may call.
        home.context->environment["PATH"] =
            program->parent_path().string() + ":/usr/local/bin:/usr/bin:/bin";
        // The program keeps its files under HOME, so this sends them to the folder the provider
        // reads and away from the user's own.
        home.context->environment["HOME"] = home.folder.path().string();
        home.context->commandRunner = std::make_shared<core::SystemCommandRunner>(1s);
    }

    ClaudeHome home;
    std::optional<std::filesystem::path> program;
};

TEST_F(ClaudeAgentTest, TheInstalledAgentIsAvailable) {
    auto availability = home.provider().availability();
    ASSERT_TRUE(availability.isInstalled()) << availability.unusableReason().value_or("");
    EXPECT_TRUE(availability.version());
    auto capabilities = availability.capabilities();
    // Asks only for a subset, so a program that offers more capabilities still passes.
    EXPECT_TRUE(capabilities.contains(Caps{Caps::providerTitles(), Caps::resume(),
                                           Caps::presetSessionID(), Caps::perLaunchHooks()}));
}

// The agent writes a transcript of a print-mode run before it finds it cannot reach its
// service; the provider reads that transcript as it finds it on disk.
TEST_F(ClaudeAgentTest, ReadsWhatTheAgentWrites) {
    auto project = home.folder.path() / "work";
    std::filesystem::create_directories(project);
    Command command;
    command.executable = *program;
    command.arguments = {"-p", "summarise the readme"};
    command.workingDirectory = project;
    command.environment = home.context->environment;
    // An unreachable service answers at once; nothing leaves this computer.
    command.environment["ANTHROPIC_BASE_URL"] = "http://127.0.0.1:9";
    command.timeout = 120s;
    // The program sees just the variables set above and nothing from the shell that started the
    // tests, such as other settings for the agent.
    command.inheritsEnvironment = false;
    core::SystemCommandRunner runner(1s);
    // The result is ignored because the run cannot reach its service; what matters is the
    // transcript it leaves behind.
    runner.run(command);

    IndexPass pass;
    // With neither a cursor nor stored read positions, discovery starts from nothing and must find
    // just this one run.
    auto batch = home.provider().discover(std::nullopt, {}, pass);
    ASSERT_EQ(batch.sessions.size(), 1u);
    const auto &session = batch.sessions[0];
    EXPECT_EQ(session.projectDirectory, project);
    EXPECT_EQ(session.workingDirectory, project);
    // A run in print mode (-p) counts as automated, not as a conversation someone held.
    EXPECT_EQ(session.origin, SessionOrigin::automated);
    ASSERT_EQ(batch.queryChunks.size(), 1u);
    auto queries = batch.queryChunks[0].queries.begin()->second;
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].previewText, "summarise the readme");
    // A line the reader cannot decode or does not understand shows up here, so a change in the
    // agent's format fails the test even if the prompt was still found.
    EXPECT_TRUE(batch.queryChunks[0].health.notUnderstood.empty());
    EXPECT_EQ(batch.queryChunks[0].health.linesFailedToDecode, 0);
}

} // namespace
} // namespace corvane::providers
