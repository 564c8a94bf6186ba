// The start-up question reader and presser against the installed claude, offline in a private
// home, in a tmux server of its own.
#include "CorvaneCore/Console/StartupQuestionPresser.h"
#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/SystemClock.h"
#include "Support/ProcessManagerFixture.h"
#include "TestText.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

using namespace std::chrono_literals;

namespace corvane::core {
namespace {

using testing::eventually;

// A trusted project whose ".mcp.json" names two servers: claude asks which to enable, as a box
// list with both ticked. Leaving only "beta" ticked and confirming is what claude records.
TEST(StartupQuestionRealClaude, AnswersTheBoxListOfAProjectsServers) {
    const std::filesystem::path claude =
        std::filesystem::path(CORVANE_SOURCE_TREE) / ".cache/agents/node_modules/.bin/claude";
    if (::access(claude.c_str(), X_OK) != 0)
        GTEST_SKIP() << "claude is not installed at " << claude << " (bash scripts/setup)";
    const auto tmuxProgram = testing::installedTmux();
    if (tmuxProgram.empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";

    testing::ManagerFolder folder;
    const auto home = folder.folder / "home";
    const auto project = home / "project";
    std::filesystem::create_directories(home / ".claude");
    std::filesystem::create_directories(project);
    std::ofstream(home / ".claude" / ".claude.json")
        << R"({"hasCompletedOnboarding": true, "theme": "dark", "projects": {")" << project.string()
        << R"(": {"hasTrustDialogAccepted": true}}})";
    std::ofstream(project / ".mcp.json")
        << R"({"mcpServers": {"alpha": {"command": "/bin/true"}, "beta": {"command": "/bin/true"}}})";

    std::optional<TmuxServer> server;
    server.emplace(tmuxProgram, folder.configuration.tmuxSocketURL(),
                   folder.configuration.tmuxConfigurationURL(),
                   std::make_shared<testing::RecordingRunner>());
    server->writeConfiguration();
    auto clock = std::make_shared<ManualClock>();
    testing::ClockDriver driver{clock, 100ms};
    auto manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                          folder.configuration, server);
    // Every connection it makes goes to a closed port: nothing leaves this computer.
    const std::map<std::string, std::string> offline{
        {"HOME", home.string()},
        {"CLAUDE_CONFIG_DIR", (home / ".claude").string()},
        {"ANTHROPIC_API_KEY", ""},
        {"HTTPS_PROXY", "http://127.0.0.1:9"},
        {"HTTP_PROXY", "http://127.0.0.1:9"}};
    const ExecutionID id;
    manager->launch(LaunchSpec(claude, {}, project, offline, {}, std::nullopt),
                    ProviderID::claudeCode, id, std::nullopt);

    std::optional<StartupMenu> menu;
    std::string screen;
    EXPECT_TRUE(eventually(
        [&] {
            screen = manager->screen(id).value_or("");
            menu = StartupQuestionScreen::read(screen);
            return menu.has_value();
        },
        60s, 50ms))
        << "no question on its screen:\n"
        << screen;
    if (menu) {
        EXPECT_EQ(menu->kind, StartupMenu::Kind::checkboxes);
        ASSERT_EQ(menu->options.size(), 2u);
        EXPECT_EQ(menu->options[0], (StartupMenu::Option{"alpha", true, true}));
        EXPECT_EQ(menu->options[1], (StartupMenu::Option{"beta", true, false}));

        const StartupQuestionPresser presser(
            [&] { return manager->screen(id); },
            [&](TerminalKey key) { return manager->press({key}, id); },
            std::make_shared<SystemClock>(), 5s, 120ms);
        const auto outcome = presser.tick({"beta"}, *menu);
        EXPECT_EQ(outcome.kind, StartupQuestionPresser::Outcome::Kind::pressed) << outcome.reason;
        // What claude keeps of the answer: the servers enabled and turned down in this project.
        const auto recorded = project / ".claude" / "settings.local.json";
        const auto kept = [&](const char *key) {
            try {
                return json::parse(corvane::testing::fileText(recorded)).at(key);
            } catch (const std::exception &) {
                return Json();
            }
        };
        EXPECT_TRUE(eventually(
            [&] {
                return kept("enabledMcpjsonServers") == Json::array({"beta"}) &&
                       kept("disabledMcpjsonServers") == Json::array({"alpha"});
            },
            20s))
            << corvane::testing::fileText(recorded) << "\n"
            << manager->screen(id).value_or("");
    }
    manager->stop(id, StopMode::kill);
    manager.reset();
    try {
        server->run({"kill-server"});
    } catch (...) {
    }
}

} // namespace
} // namespace corvane::core
