/*
 * Checks the sentence shown after an agent update and the way an update runs through the runner.
 * The first test calls the pure outcome function with versions from before and after; the second
 * drives a model over the runner fixture, where update() only starts the work and settle() lets it
 * finish, so the running state can be seen in between.
 */
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Settings/InstallationUpdateModel.h"
#include "Runner/RunnerFixture.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// Without a version this is an agent that is installed but did not say which version it is.
ProviderAvailability installedVersion(std::optional<std::string> version) {
    return ProviderAvailability::installed("/bin/agent", std::move(version), {});
}

TEST(InstallationUpdateModel, SaysWhatCameOfTheUpdate) {
    struct Case {
        ProviderID provider;
        std::optional<std::string> before;
        std::optional<ProviderAvailability> after;
        std::string line;
    };
    // `after` has two levels of absence: nullopt means the agent was not found at all, while an
    // installed one may still lack a version. Equal versions before and after read as already up
    // to date.
    const Case cases[] = {
        {ProviderID::claudeCode, "2.0.1", installedVersion("2.1.0"),
         "Claude Code was updated from 2.0.1 to 2.1.0. Sessions already running keep 2.0.1 "
         "until Restart Process."},
        {ProviderID::codex, "0.40.0", installedVersion("0.40.0"),
         "Codex 0.40.0 is already the latest version."},
        {ProviderID::codex, std::nullopt, installedVersion("1.2.3"), "Codex 1.2.3 is installed."},
        {ProviderID::codex, "1.0", installedVersion(std::nullopt),
         "Codex was updated, but it did not say which version it is now."},
        {ProviderID::claudeCode, "1.0", ProviderAvailability::unusable("it needs node 18"),
         "The update finished, but Claude Code still does not start: it needs node 18"},
        {ProviderID::claudeCode, "1.0", std::nullopt,
         "The update finished, but Claude Code is no longer found."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstallationUpdateModel::outcome(c.provider, c.before, c.after), c.line);
}

TEST(InstallationUpdateModel, RunsTheUpdateThroughTheRunnerAndKeepsItsDetails) {
    Runner r;
    InstallationUpdateModel model(r.runner->installations());
    EXPECT_EQ(model.status(ProviderID::claudeCode), InstallationUpdateModel::Status{});
    model.update(ProviderID::claudeCode);
    EXPECT_FALSE(model.status(ProviderID::claudeCode).isRunning) << "never probed: nothing runs";

    // An update needs a known availability, so 2.0 is entered here by hand. The launcher's 2.1 is
    // what is found once the update has run.
    r.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::claudeCode), installedVersion("2.0")}});
    r.launcher->availabilities.emplace("claude", installedVersion("2.1"));
    model.update(ProviderID::claudeCode);
    // Checked before settle(), while the update is still under way and a second one is refused.
    EXPECT_EQ(model.status(ProviderID::claudeCode).message, "Updating Claude Code\u2026");
    EXPECT_FALSE(model.canUpdate(ProviderID::claudeCode));
    r.settle();
    auto done = model.status(ProviderID::claudeCode);
    EXPECT_FALSE(done.isRunning);
    EXPECT_EQ(done.details, "$ npm update\nok");
    EXPECT_EQ(done.message, "Claude Code was updated from 2.0 to 2.1. Sessions already running "
                            "keep 2.0 until Restart Process.");

    // When the update fails, the details hold the reason from the error instead of the command's
    // output.
    r.launcher->updateFailure =
        CorvaneError::updateFailed(ProviderID::claudeCode, "exit 1: EACCES");
    model.update(ProviderID::claudeCode);
    r.settle();
    EXPECT_EQ(model.status(ProviderID::claudeCode).details, "exit 1: EACCES");
}

} // namespace
} // namespace corvane::ui::testing
