// The phone console with the installed claude, offline in a private home: the real Claude Code
// provider, console launcher and process manager, in a private tmux server. The console's own
// clock and sleep are manual ones that the test moves on; claude and the key presser run in
// real time, as they do in the application.
#include "CorvaneCore/Console/ConsoleLauncher.h"
#include "CorvaneCore/Console/ConsoleReplies.h"
#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneProviders/InstalledProviders.h"
#include "Phone/PhoneConsoleFixture.h"
#include "Support/Eventually.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/StubProvider.h"
#include "Support/TmuxFixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace corvane::ui::testing {
namespace {

using namespace std::chrono_literals;
using corvane::testing::eventually;
using ::testing::HasSubstr;

const std::string notUp = "Claude Code started, but Remote Control hasn\u2019t come up.";

// The real provider's console launch, with a private home and every connection the agent makes
// sent to a closed port, so that nothing leaves this computer whatever network it has.
class OfflineClaude final : public corvane::testing::StubProvider {
public:
    OfflineClaude(std::shared_ptr<SessionProvider> real, std::map<std::string, std::string> added)
        : real_(std::move(real)), added_(std::move(added)) {}

    ProviderAvailability availability() override { return real_->availability(); }
    std::optional<LaunchSpec> consoleLaunchSpec(const std::filesystem::path &folder,
                                                const ConsoleLaunchOptions &options) override {
        const auto spec = real_->consoleLaunchSpec(folder, options);
        if (!spec)
            return spec;
        auto environment = spec->environment();
        for (const auto &[name, value] : added_)
            environment.insert_or_assign(name, value);
        return LaunchSpec(spec->executable(), spec->arguments(), spec->workingDirectory(),
                          environment, spec->supportFiles(), spec->remoteControlName());
    }

private:
    std::shared_ptr<SessionProvider> real_;
    std::map<std::string, std::string> added_;
};

// A private home for claude whose onboarding is done as `settings` says, and the console over it.
class RealClaudeConsole : public ::testing::Test {
protected:
    void SetUp() override {
        agent = std::filesystem::path(CORVANE_AGENTS_BIN) / "claude";
        if (::access(agent.c_str(), X_OK) != 0)
            GTEST_SKIP() << "claude is not installed at " << agent << " (bash scripts/setup)";
        tmuxProgram = core::testing::installedTmux();
        if (tmuxProgram.empty())
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    }

    void TearDown() override {
        if (f) {
            f->settings.setPhoneConsole(false);
            eventually([&] {
                f->settle();
                return !f->console->current().has_value();
            });
        }
        f.reset();
        manager.reset();
        if (server) {
            try {
                server->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    // `claudeSettings`: the agent's own settings file; `added`: more of its environment.
    void makeConsole(const std::string &claudeSettings,
                     std::map<std::string, std::string> added = {}) {
        f.emplace();
        home = f->root / "home";
        const auto config = home / ".claude";
        std::filesystem::create_directories(config);
        std::ofstream(config / ".claude.json") << claudeSettings;
        const std::map<std::string, std::string> environment{
            {"PATH", agent.parent_path().string() + ":/usr/bin:/bin"},
            {"HOME", home.string()},
            {"CLAUDE_CONFIG_DIR", config.string()}};
        ProviderContext context(environment, home, agent,
                                std::make_shared<core::SystemFileSystem>(), nullptr,
                                std::make_shared<core::SystemCommandRunner>(2s),
                                std::make_shared<core::SystemProcessInspector>(),
                                std::make_shared<core::SystemClock>(), ProcessDomain::thisMac());
        added.insert({{"HOME", home.string()},
                      {"ANTHROPIC_API_KEY", ""},
                      {"HTTPS_PROXY", "http://127.0.0.1:9"},
                      {"HTTP_PROXY", "http://127.0.0.1:9"}});
        auto claude = std::make_shared<OfflineClaude>(
            providers::InstalledProviders::make(ProviderID::claudeCode, context), added);
        const auto availability = claude->availability();
        ASSERT_TRUE(availability.isInstalled()) << availability.unusableReason().value_or("");

        server.emplace(tmuxProgram, folder.configuration.tmuxSocketURL(),
                       folder.configuration.tmuxConfigurationURL(),
                       std::make_shared<core::testing::RecordingRunner>());
        server->writeConfiguration();
        manager = core::ProcessManager::create(
            processClock, core::testing::processShellEnvironment(), folder.configuration, server);
        auto registry = std::make_shared<core::ProviderRegistry>(
            std::vector<std::shared_ptr<SessionProvider>>{claude},
            core::ProviderRegistry::MachinePorts{});
        auto launcher =
            std::make_shared<core::ConsoleLauncher>(registry, manager, folder.configuration);
        auto live = std::make_shared<LivePhoneConsoleProcess>(
            launcher, manager, [availability] { return availability; });
        f->rebuild([&](PhoneConsole::Services &s) {
            s.process = live;
            s.folder = folder.configuration.consoleDirectory();
            // Keys go into the real agent, which takes real time to redraw.
            s.pressClock = std::make_shared<core::SystemClock>();
        });
        f->settings.setPhoneConsole(true);
        detach(f->console->start({}), "start");
    }

    // The console's current execution, once there is one.
    std::optional<ExecutionID> console() {
        if (!eventually([&] {
                f->settle();
                return f->console->current().has_value();
            }))
            return std::nullopt;
        return f->console->current()->execution;
    }
    std::string screen(const ExecutionID &execution) {
        return manager->screen(execution).value_or("");
    }
    // Waits, in real time, until claude draws `text`.
    bool draws(const ExecutionID &execution, const std::string &text) {
        return eventually(
            [&] {
                f->settle();
                return screen(execution).find(text) != std::string::npos;
            },
            60s, 50ms);
    }
    // Moves the console's clock on half a second at a time until `done` holds, for at most
    // `limit` of its time.
    bool advancing(const std::function<bool()> &done, std::chrono::seconds limit) {
        for (std::chrono::milliseconds spent{0}; spent < limit; spent += 500ms) {
            if (done())
                return true;
            f->advance(500ms);
        }
        return done();
    }
    std::filesystem::path agent;
    std::filesystem::path tmuxProgram;
    std::filesystem::path home;
    core::testing::ManagerFolder folder;
    std::optional<core::TmuxServer> server;
    std::shared_ptr<ManualClock> processClock = std::make_shared<ManualClock>();
    core::testing::ClockDriver driver{processClock, 100ms};
    std::shared_ptr<core::ProcessManager> manager;
    std::optional<PhoneConsoleFixture> f;
};

// A home that used claude before but is not signed in, offline: the console trusts its folder
// itself; Remote Control never comes up, so after a minute the console says so and shows what
// claude shows, and twenty minutes on it still watches that first start, never hung up.
TEST_F(RealClaudeConsole, TrustsItsFolderAndShowsWhyRemoteControlNeverComesUp) {
    makeConsole(R"({"hasCompletedOnboarding": true, "theme": "dark"})");
    const auto first = console();
    ASSERT_TRUE(first);
    ASSERT_TRUE(draws(*first, "Trust this folder?")) << screen(*first);
    ASSERT_TRUE(advancing(
        [&] { return screen(*first).find("Trust this folder?") == std::string::npos; }, 10s))
        << "the trust question was not answered:\n"
        << screen(*first);
    EXPECT_EQ(f->console->ownQuestion(), std::nullopt) << "the trust question is answered here";

    ASSERT_TRUE(draws(*first, "Not logged in")) << screen(*first);
    ASSERT_TRUE(advancing([&] { return f->console->status() == PhoneConsoleStatus::notUp(); }, 70s))
        << f->console->status().words();
    EXPECT_EQ(f->console->status().words(), notUp);
    for (int look = 0; look < 120; ++look)
        f->advance(10s);
    f->settle();
    ASSERT_TRUE(f->console->current());
    EXPECT_EQ(f->console->current()->execution, *first) << "never started again";
    EXPECT_EQ(f->console->status(), PhoneConsoleStatus::notUp());
    EXPECT_TRUE(f->console->retries().failures().empty());
    ASSERT_TRUE(f->console->startupScreen());
    EXPECT_THAT(*f->console->startupScreen(), HasSubstr("Not logged in"))
        << "what its terminal shows stays in view";
}

// With an API key in its environment claude asks whether to use it: the question waits at the
// computer, and the answer given there is pressed into claude.
TEST_F(RealClaudeConsole, ShowsItsOtherQuestionsAtTheComputerAndPressesTheAnswer) {
    makeConsole(R"({"hasCompletedOnboarding": true, "theme": "dark"})",
                {{"ANTHROPIC_API_KEY", "sk-offline-test"}});
    const auto execution = console();
    ASSERT_TRUE(execution);
    ASSERT_TRUE(draws(*execution, "Trust this folder?")) << screen(*execution);
    ASSERT_TRUE(advancing([&] { return f->console->ownQuestion().has_value(); }, 20s))
        << screen(*execution);
    const auto question = *f->console->ownQuestion();
    EXPECT_THAT(question.words, HasSubstr("Do you want to use this API key?"));
    ASSERT_EQ(question.options.size(), 2u);
    EXPECT_EQ(question.options[0].label, "Yes");
    EXPECT_EQ(question.options[1].label, "No (recommended)");

    f->console->answerOwnQuestion(PhoneConsole::OwnAnswer::choose("No (recommended)"));
    EXPECT_EQ(f->console->ownQuestion(), std::nullopt);
    EXPECT_TRUE(draws(*execution, "Not logged in")) << screen(*execution);
    EXPECT_THAT(screen(*execution), ::testing::Not(HasSubstr("Do you want to use this API key?")));
    EXPECT_EQ(f->console->current()->execution, *execution);
}

// A home that never ran claude: offline it cannot finish its first start and exits, which the
// console reports in claude's own words, and says when it starts again.
TEST_F(RealClaudeConsole, AHomeThatNeverRanClaudeEndsItsStartAndIsStartedAgain) {
    makeConsole("{}");
    const auto execution = console();
    ASSERT_TRUE(execution);
    ASSERT_TRUE(eventually(
        [&] {
            f->settle();
            return f->console->status().kind == PhoneConsoleStatus::Kind::restarting;
        },
        60s, 50ms))
        << f->console->status().words();
    // Its exit status, or a plain end when the watch saw it gone before the process event came.
    const std::string words = ", saying \u201cUnable to connect to Anthropic services\u201d.";
    EXPECT_THAT(
        f->console->status().text,
        ::testing::AnyOf("Claude Code exited with status 1" + words, "Claude Code ended" + words));
    EXPECT_EQ(f->console->status().words(), f->console->status().text + " Starting it again\u2026");
    EXPECT_EQ(f->console->retries().failures().size(), 1u);
}

} // namespace
} // namespace corvane::ui::testing
