/*
 * Checks what the launcher remembers between calls: the availability it probed for an instance,
 * the settings with the highest revision, and whether an installation update makes it probe again.
 * The tests drive a registry and fake providers, then ask the launcher and compare the fake's
 * probe count, so a cached answer shows as a count that stays put. Update tests run real shell
 * commands and compare the report or error text in full where it can be known beforehand.
 */
#include "SessionLauncherTestSupport.h"

namespace corvane::core::testing {
namespace {

// --- Availability ---

TEST_F(LauncherTest, AnUnregisteredInstanceIsNotInstalledUntilItIsRegistered) {
    registry->remove(localCodex);
    EXPECT_EQ(launcher().availability(localCodex), ProviderAvailability::notInstalled());

    // The final count of one covers both lookups, so the answer given while the instance was
    // unregistered neither probed the provider nor stayed cached.
    registry->add(localCodex, codex, ports());
    codex->setAvailability(installed(Caps::resume()));
    EXPECT_EQ(launcher().availability(localCodex), installed(Caps::resume()));
    EXPECT_EQ(codex->probes(), 1);
}

TEST_F(LauncherTest, AProbeIsCachedUntilItIsForgotten) {
    claude->setAvailability(installed(Caps::resume()));
    launcher().availability(localClaude);
    launcher().availability(localClaude);
    EXPECT_EQ(claude->probes(), 1);

    // Forgetting one instance must leave the others cached, so the count stays at 1 here.
    launcher().forgetAvailability(localCodex);
    launcher().availability(localClaude);
    EXPECT_EQ(claude->probes(), 1);

    launcher().forgetAvailability(localClaude);
    launcher().availability(localClaude);
    EXPECT_EQ(claude->probes(), 2);

    launcher().forgetAvailability();
    launcher().availability(localClaude);
    EXPECT_EQ(claude->probes(), 3);
}

TEST_F(LauncherTest, AProbeWhoseEntryWasReplacedMeanwhileIsAnsweredButNotCached) {
    claude->setAvailability(installed(Caps::resume()));
    claude->duringProbe([&] {
        // The hook clears itself first; otherwise the second lookup's probe would replace the
        // entry again.
        claude->duringProbe({});
        registry->add(localClaude, claude, ports());
    });
    EXPECT_EQ(launcher().availability(localClaude), installed(Caps::resume()));
    launcher().availability(localClaude);
    // Two probes for two lookups: the first answer belonged to the replaced entry, so it was
    // returned but not kept.
    EXPECT_EQ(claude->probes(), 2);
}

TEST_F(LauncherTest, AnInstanceLeavingTheRegistryLosesItsCachedAvailability) {
    claude->setAvailability(installed(Caps::resume()));
    EXPECT_TRUE(launcher().availability(localClaude).isInstalled());
    registry->remove(localClaude);
    // The registry watch drops the cached answer on its own thread.
    EXPECT_TRUE(eventually([&] {
        return launcher().availability(localClaude) == ProviderAvailability::notInstalled();
    }));
    // The instance comes back only after its removal was seen, so the second probe shows that the
    // old answer did not survive.
    registry->add(localClaude, claude, ports());
    EXPECT_TRUE(launcher().availability(localClaude).isInstalled());
    EXPECT_EQ(claude->probes(), 2);
}

// --- Settings ---

TEST_F(LauncherTest, OnlyANewerRevisionOfTheSettingsApplies) {
    const auto settings = [](std::string argument) {
        return SessionLauncher::LaunchSettings{{{ProviderID::codex, {std::move(argument)}}}};
    };
    launcher().update(settings("first"), 5);
    EXPECT_EQ(launcher().settings(), settings("first"));
    // An equal revision is turned away like a lower one: after 5, neither 5 nor 3 applies, and 6
    // does.
    launcher().update(settings("same revision"), 5);
    launcher().update(settings("older"), 3);
    EXPECT_EQ(launcher().settings(), settings("first"));
    launcher().update(settings("newer"), 6);
    EXPECT_EQ(launcher().settings(), settings("newer"));
}

TEST_F(LauncherTest, TheVeryFirstDeliveryAppliesWhateverItsRevision) {
    const SessionLauncher::LaunchSettings settings{{{ProviderID::claudeCode, {"--verbose"}}}};
    // A launcher that began counting at 0 or -1 would reject this revision as older.
    launcher().update(settings, std::numeric_limits<long long>::min() + 1);
    EXPECT_EQ(launcher().settings(), settings);
}

// --- Installation updates ---

InstallationUpdate shellUpdate(const std::string &script) {
    Command command;
    command.executable = "/bin/sh";
    command.arguments = {"-c", script};
    // The limit keeps a hanging shell from blocking the test run.
    command.timeout = std::chrono::seconds(30);
    return InstallationUpdate::run(command);
}

TEST_F(LauncherTest, AnUpdateThatIsNotOfferedIsRefusedAndKeepsTheCache) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        ProviderID provider;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"no provider", [&] { registry->remove(localCodex); }, ProviderID::codex,
         "Corvane does not update Codex."},
        {"no update offered", [&] { claude->setInstallationUpdate(std::nullopt); },
         ProviderID::claudeCode, "Corvane does not update Claude Code."},
        {"refused",
         [&] { claude->setInstallationUpdate(InstallationUpdate::refused("Use brew.")); },
         ProviderID::claudeCode, "Use brew."},
    };
    // The cases share one fixture, and what each arranges stays in place for the next.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.arrange();
        launcher().availability(localClaude);
        // The count is taken after a lookup, so the answer is cached by then; an equal count after
        // the refusal means the entry was kept.
        const int probes = claude->probes();
        const auto error = failure([&] { launcher().updateInstallation(testCase.provider); });
        EXPECT_EQ(error, CorvaneError::updateRefused(testCase.provider, testCase.reason));
        launcher().availability(localClaude);
        EXPECT_EQ(claude->probes(), probes);
    }
}

TEST_F(LauncherTest, AFinishedUpdateReportsItsCommandAndOutputAndProbesAgain) {
    claude->setInstallationUpdate(shellUpdate("echo updated; echo warning >&2"));
    launcher().availability(localClaude);
    const auto report = launcher().updateInstallation(ProviderID::claudeCode);
    // The command is shown with the executable's file name and its arguments joined by spaces,
    // without quotes, so /bin/sh becomes sh.
    EXPECT_EQ(report.command, "sh -c echo updated; echo warning >&2");
    // Standard error is part of the output too, here after the standard output.
    EXPECT_EQ(report.output, "updated\nwarning\n");
    launcher().availability(localClaude);
    EXPECT_EQ(claude->probes(), 2);
}

TEST_F(LauncherTest, AFailedUpdateTellsWhatRanAndStillProbesAgain) {
    claude->setInstallationUpdate(shellUpdate("echo partial; echo denied >&2; exit 3"));
    launcher().availability(localClaude);
    auto error = failure([&] { launcher().updateInstallation(ProviderID::claudeCode); });
    const std::string command = "sh -c echo partial; echo denied >&2; exit 3";
    // The text holds the command line after a dollar sign, the output of both streams, an empty
    // line and then the exit code.
    EXPECT_EQ(error, CorvaneError::updateFailed(ProviderID::claudeCode,
                                                "$ " + command + "\npartial\ndenied\n\n" + command +
                                                    " exited with code 3."));
    launcher().availability(localClaude);
    EXPECT_EQ(claude->probes(), 2);

    // A program that cannot be started has no output, so the reason follows the command line
    // directly. Only the start of the text is compared, since the rest depends on the system.
    Command missing;
    missing.executable = folder / "no-such-program";
    missing.arguments = {"--update"};
    missing.timeout = std::chrono::seconds(30);
    claude->setInstallationUpdate(InstallationUpdate::run(missing));
    error = failure([&] { launcher().updateInstallation(ProviderID::claudeCode); });
    ASSERT_EQ(error.kind(), CorvaneError::Kind::updateFailed);
    EXPECT_TRUE(error.as<CorvaneError::UpdateFailed>()->underlying.starts_with(
        "$ no-such-program --update\nno-such-program --update did not finish: "));
    launcher().availability(localClaude);
    // Even an update that never ran drops the cached answer, which makes this the third probe.
    EXPECT_EQ(claude->probes(), 3);
}

} // namespace
} // namespace corvane::core::testing
