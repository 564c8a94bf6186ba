// The check of Claude Code's register of running sessions against the real agent, offline, in
// the application's own tmux with its window showing the session, as a person uses it.
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/CoreServices.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneUI/Runner/RunLookup.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

QPushButton *enabledButton(QWidget &window, const QString &title) {
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->text() == title && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

std::string noticeTexts(const std::vector<FormatNotice> &notices) {
    std::string text;
    for (const auto &notice : notices)
        text += notice.cli() + ": " + notice.problem + "\n";
    return text;
}

// The application's watch of the agents' data, counting the surveys it is shown, so that the
// test waits for surveys rather than for the clock.
class CountingFormatWatch : public FormatWatch {
public:
    using FormatWatch::FormatWatch;
    using FormatWatch::observe;

    void observe(const core::LiveSurvey &survey, const std::vector<Execution> &executions,
                 Date at) override {
        FormatWatch::observe(survey, executions, at);
        ++surveys;
    }

    int surveys = 0;
};

// A resumed conversation is used and ended with /exit: claude takes its entry out of the
// register as it goes, and tmux, with the window's view attached, may record the end seconds
// later. Those seconds are no session missing from the register, and no notice is raised.
TEST(RegisterCheckRealClaude, AnExitedSessionIsNoEntryMissingFromTheRegister) {
    const std::filesystem::path agent = std::filesystem::path(CORVANE_AGENTS_BIN) / "claude";
    if (::access(agent.c_str(), X_OK) != 0)
        GTEST_SKIP() << "claude is not installed at " << agent << " (bash scripts/setup)";
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";

    StartedApplication app;
    // The agent takes the environment the application found, which may be this process's own
    // when no login shell answers: its home is the private one either way. Each test runs in a
    // process of its own.
    ::setenv("HOME", app.home.c_str(), 1);
    app.defaults.setString("Executable.claude", agent.string());
    app.defaults.setBoolean("PhoneConsole", false);
    const auto folder = app.root / "work" / "proj";
    const std::string conversation = "0000000b-2222-4222-8222-222222222222";
    app.writeConversation(folder, conversation,
                          std::chrono::system_clock::now() - std::chrono::hours(2));
    // Used before and trusting the folder, so that it goes straight to its prompt: written
    // where it looks with and without its configuration folder named.
    for (const auto &config : {app.home / ".claude.json", app.home / ".claude" / ".claude.json"})
        std::ofstream(config)
            << R"({"hasCompletedOnboarding": true, "theme": "dark", "projects": {")"
            << folder.string() << R"(": {"hasTrustDialogAccepted": true}}})";

    ASSERT_TRUE(app.start());
    AgentInstallations &installations = app.scenes->runner()->installations();
    ASSERT_TRUE(installations.formatWatch());
    auto watch = std::make_shared<CountingFormatWatch>(&app.defaults,
                                                       installations.formatWatch()->startedAt());
    installations.setFormatWatch(watch);
    // Waits until the watch has been shown `count` more surveys.
    auto surveysPass = [&](int count) {
        const int until = watch->surveys + count;
        return app.waitFor([&] { return watch->surveys >= until; }, 60'000);
    };
    MainWindow &window = *app.primaryWindow();
    window.show();
    ASSERT_TRUE(app.waitFor([&] {
        return app.primary().welcomePane().welcomeContinueTarget() &&
               enabledButton(window, QStringLiteral("Resume Last Session"));
    })) << "the welcome pane offers the conversation";
    enabledButton(window, QStringLiteral("Resume Last Session"))->click();

    SessionRunner &runner = *app.scenes->runner();
    const CoreServices &services = *app.startUp().services();
    const SessionKey key = *SessionKey::fromRawValue("claude:" + conversation);
    std::optional<ExecutionID> execution;
    std::optional<Date> launchedAt;
    ASSERT_TRUE(app.waitFor([&] {
        const auto *run = runner.lookup().entry(key);
        if (!run || !run->isLive())
            return false;
        execution = run->id();
        launchedAt = run->execution.launchedAt();
        return true;
    })) << "the resumed session runs";
    auto screen = [&] { return services.processes()->screen(*execution).value_or(""); };
    ASSERT_TRUE(app.waitFor([&] { return screen().find("\u276f") != std::string::npos; }, 120'000))
        << screen();

    // A prompt makes it past its start: offline it is written down and not answered.
    ASSERT_TRUE(services.processes()->typeLiterally("hello there", *execution));
    ASSERT_TRUE(app.waitFor([&] { return screen().find("hello there") != std::string::npos; }))
        << screen();
    ASSERT_TRUE(services.processes()->press({core::TerminalKey::enter}, *execution));
    ASSERT_TRUE(app.waitFor(
        [&] {
            const auto last = services.launcher()->lastActivity(key);
            return last && *last > *launchedAt;
        },
        60'000))
        << "the index never saw the prompt:\n"
        << screen();
    // Surveys find it registered for a while.
    ASSERT_TRUE(surveysPass(FormatWatch::surveysBeforeNotice + 2));
    EXPECT_EQ(noticeTexts(watch->notices()), "");

    ASSERT_TRUE(services.processes()->typeLiterally("/exit", *execution));
    ASSERT_TRUE(app.waitFor([&] { return screen().find("/exit") != std::string::npos; }))
        << screen();
    ASSERT_TRUE(services.processes()->press({core::TerminalKey::enter}, *execution));
    ASSERT_TRUE(app.waitFor(
        [&] {
            const auto *run = runner.lookup().entry(key);
            return !run || !run->isLive();
        },
        60'000))
        << "the session did not end:\n"
        << screen();
    // More surveys than a notice takes, after the end.
    ASSERT_TRUE(surveysPass(3 * FormatWatch::surveysBeforeNotice));
    EXPECT_EQ(noticeTexts(watch->notices()), "");
}

} // namespace
} // namespace corvane::ui
