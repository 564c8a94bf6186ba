/*
 * Checks how an error becomes the alert's title, body and button, and which of two errors is
 * shown.
 */
#include "CorvaneUI/Views/Window/LaunchFailureAlert.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(LaunchFailureAlert, TitleIsTheMessageAndTheBodyTheAdviceOrTheShellsReason) {
    const auto shell = CorvaneError::shellNotStarted("no such file: /bin/zsh");
    auto alert = LaunchFailureAlert::spec(shell);
    EXPECT_EQ(alert.title, shell.userMessage());
    // Advice wins when the error has any; otherwise the body is the reason given to
    // shellNotStarted.
    EXPECT_EQ(alert.body, shell.recoverySuggestion().value_or("no such file: /bin/zsh"));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});

    const auto missing = CorvaneError::providerNotInstalled(ProviderID::codex);
    alert = LaunchFailureAlert::spec(missing);
    EXPECT_EQ(alert.body, missing.recoverySuggestion().value_or(""));

    // Here the reason is no fallback: without advice the body is empty, and "exec failed" is not
    // expected in it.
    const auto failed = CorvaneError::launchFailed(ProviderID::claudeCode, "exec failed");
    EXPECT_EQ(LaunchFailureAlert::spec(failed).body, failed.recoverySuggestion().value_or(""));

    // The runner's failure comes first; the shell's shows only without one.
    EXPECT_EQ(LaunchFailureAlert::shown(failed, shell), failed);
    // With no error from either side the result is empty.
    EXPECT_EQ(LaunchFailureAlert::shown(std::nullopt, shell), shell);
    EXPECT_FALSE(LaunchFailureAlert::shown(std::nullopt, std::nullopt));
}

} // namespace
} // namespace corvane::ui
