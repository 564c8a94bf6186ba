/*
 * Checks what the launcher refuses before a start or a resume, and which folder and options reach
 * the provider otherwise. The scripted provider throws or answers none when asked for a launch, so
 * no agent is started; the tests read back what it recorded. Refusals are caught as CorvaneError
 * by failure() and compared whole, message included. Where a test changes the availability after a
 * probe, it first calls forgetAvailability() or drops the launcher, so that the next call probes
 * again.
 */
#include "SessionLauncherTestSupport.h"

namespace corvane::core::testing {
namespace {

// --- Starting a new session: refusals and options ---

TEST_F(LauncherTest, AStartIsRefusedForWhatCannotBeLaunched) {
    const ProviderInstance remoteClaude{machine("ba7816bf8f01"), ProviderID::claudeCode};
    auto error = failure([&] { launcher().startSession(folder.path(), remoteClaude); });
    EXPECT_EQ(error,
              CorvaneError::launchFailed(ProviderID::claudeCode, "its computer is not connected"));
    // The missing connection is decided without asking the local provider. It also means nothing
    // is remembered yet, so the availability set further down needs no forgetAvailability() before
    // it.
    EXPECT_EQ(claude->probes(), 0);

    // The scripted provider would still call itself installed; being absent from the registry is
    // enough for the refusal.
    registry->remove(localCodex);
    error = failure([&] { launcher().startSession(folder.path(), localCodex); });
    EXPECT_EQ(error, CorvaneError::providerNotInstalled(ProviderID::codex));

    claude->setAvailability(ProviderAvailability::unusable("The program is too old."));
    error = failure([&] { launcher().startSession(folder.path(), localClaude); });
    EXPECT_EQ(error,
              CorvaneError::providerUnusable(ProviderID::claudeCode, "The program is too old."));

    // Drops the "too old" answer from the last start, which could otherwise be given again in
    // place of the new one.
    launcher().forgetAvailability();
    claude->setAvailability(ProviderAvailability::notInstalled());
    error = failure([&] { launcher().startSession(folder.path(), localClaude); });
    EXPECT_EQ(error, CorvaneError::providerNotInstalled(ProviderID::claudeCode));

    launcher().forgetAvailability();
    claude->setAvailability(installed(Caps::presetSessionID()));
    error = failure([&] { launcher().startSession(folder / "gone", localClaude); });
    EXPECT_EQ(error, CorvaneError::projectFolderMissing(folder / "gone"));
    // None of the refusals above, not even the missing folder with a usable agent, got as far as
    // asking the provider for a launch.
    EXPECT_FALSE(claude->lastOptions());
}

TEST_F(LauncherTest, TheLaunchOptionsFollowTheCapabilitiesTheConfigurationAndTheSettings) {
    // The two flags at the end are the expected result: whether the options carry hooks and a
    // status line.
    struct Case {
        const char *name;
        ProviderCapabilities capabilities;
        std::optional<std::filesystem::path> hookHelper;
        std::optional<std::filesystem::path> statusLineHelper;
        bool hooks;
        bool statusLine;
    };
    const auto all = Caps{Caps::perLaunchHooks(), Caps::presetSessionID(), Caps::remoteControl(),
                          Caps::embeddedSession()};
    // The first path in a row is the hook helper, the second the status-line helper. Each helper
    // works without the other, but the last row shows that both need the per-launch hooks ability:
    // with two helpers and no abilities, neither is passed on.
    const std::vector<Case> cases{
        {"status line helper only", all, std::nullopt, "/opt/corvane/hook", false, true},
        {"no helpers", all, std::nullopt, std::nullopt, false, false},
        {"both helpers", all, "/opt/corvane/hook", "/opt/corvane/status", true, true},
        {"no per-launch hooks", Caps{}, "/opt/corvane/hook", "/opt/corvane/status", false, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // launcher() keeps an existing launcher, so without the reset the later rows would run on
        // the first row's configuration and remembered availability.
        launcher_.reset();
        configuration.hookHelperURL = testCase.hookHelper;
        configuration.statusLineHelperURL = testCase.statusLineHelper;
        claude->setAvailability(installed(testCase.capabilities));
        // A rebuilt launcher starts with empty settings, so the extra arguments have to be given
        // again in each round.
        launcher().update({{{ProviderID::claudeCode, {"--model", "opus"}}}}, 1);
        // The provider refuses, so nothing starts and its error comes back
        // unchanged.
        claude->onNewSession([](const auto &, const auto &) -> LaunchSpec {
            throw std::runtime_error("no spec today");
        });
        // EXPECT_THROW looks only at the type. The inner handler checks the message as well and
        // rethrows, so that the outer check still sees the exception.
        EXPECT_THROW(
            {
                try {
                    launcher().startSession(folder.path(), localClaude);
                } catch (const std::runtime_error &error) {
                    EXPECT_STREQ(error.what(), "no spec today");
                    throw;
                }
            },
            std::runtime_error);

        // The provider records the options before it runs the script, so they are there although
        // the script threw.
        const auto options = claude->lastOptions();
        ASSERT_TRUE(options);
        EXPECT_EQ(claude->lastFolder(), folder.path());
        EXPECT_EQ(options->hooks().has_value(), testCase.hooks);
        if (testCase.hooks) {
            EXPECT_EQ(options->hooks()->helper, *testCase.hookHelper);
            EXPECT_EQ(options->hooks()->socket, configuration.hookSocketURL);
        }
        EXPECT_EQ(options->statusLine().has_value(), testCase.statusLine);
        if (testCase.statusLine) {
            EXPECT_EQ(options->statusLine()->helper, *testCase.statusLineHelper);
            // The report path is built from the execution named in the same options, which ties
            // the file the agent's helper writes to the one the launcher later reads.
            EXPECT_EQ(options->statusLine()->report, statusFile(options->execution()));
        }
        // The rows hold either the full set of abilities or none, so this one flag also gives the
        // expected value for remote control and the embedded session.
        const bool preset = testCase.capabilities.contains(Caps::presetSessionID());
        EXPECT_EQ(options->requestedSessionID().has_value(), preset);
        EXPECT_EQ(options->remoteControl(), preset);
        EXPECT_EQ(options->embeddedSession(), preset);
        EXPECT_EQ(options->extraArguments(), (std::vector<std::string>{"--model", "opus"}));
        // A start that fails at the provider must leave no execution behind.
        EXPECT_EQ(processes->liveExecutions().size(), 0u);
    }
}

// --- Resuming: refusals and the folder ---

SessionSummary summary(const SessionKey &key, std::optional<std::filesystem::path> working,
                       std::optional<std::filesystem::path> project = std::nullopt,
                       SessionAvailability availability = SessionAvailability::ok,
                       std::optional<std::string> conversation = std::nullopt,
                       std::optional<std::filesystem::path> projectRef = std::nullopt) {
    // Filled only on request: the reference matters where no folder is known, as its path is then
    // named in the error.
    std::optional<ProjectRef> ref;
    if (projectRef)
        ref =
            ProjectRef{*projectRef, std::nullopt, std::nullopt, std::nullopt, false, key.machine()};
    // A launch key may name no provider. Claude Code stands in, and the error expected for the
    // launch row names it.
    return SessionSummary(key, key.provider().value_or(ProviderID::claudeCode), "a session",
                          SessionSummary::DisplayNameSource::firstQuery, ref, working, project,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, Date{},
                          std::nullopt, SessionOrigin::interactive, availability, false, false, {},
                          conversation, 1, {}, {});
}

TEST_F(LauncherTest, AResumeIsRefusedForWhatCannotBeResumed) {
    // The agent can resume, so each refusal in the table comes from the session or its folder and
    // not from a missing ability.
    claude->setAvailability(installed(Caps::resume()));
    const auto existing = folder.path();
    const auto gone = folder / "gone";
    // Must match the version that installed() reports, since the error carries it.
    const auto version = std::optional<std::string>("2.1");
    struct Case {
        const char *name;
        SessionSummary summary;
        std::optional<std::filesystem::path> folder;
        CorvaneError error;
    };
    // Where both folders are missing, the error names the working folder and not the project's
    // "gone2". With no folder at all it names the project reference's path, and without that "/".
    const std::vector<Case> cases{
        {"transcript deleted",
         summary(key("a"), existing, std::nullopt, SessionAvailability::transcriptDeleted),
         std::nullopt, CorvaneError::transcriptDeleted(key("a"))},
        {"a launch without a conversation", summary(SessionKey::launch(ExecutionID()), existing),
         std::nullopt, CorvaneError::resumeUnsupported(ProviderID::claudeCode, version)},
        {"folder passed in is missing", summary(key("a"), existing), gone,
         CorvaneError::projectFolderMissing(gone)},
        {"working and project folders both missing", summary(key("a"), gone, folder / "gone2"),
         std::nullopt, CorvaneError::projectFolderMissing(gone)},
        {"no folder and no project", summary(key("a"), std::nullopt), std::nullopt,
         CorvaneError::projectFolderMissing("/")},
        {"no folder, a project",
         summary(key("a"), std::nullopt, std::nullopt, SessionAvailability::ok, std::nullopt,
                 "/work/app"),
         std::nullopt, CorvaneError::projectFolderMissing("/work/app")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto error = failure([&] {
            launcher().resume(testCase.summary, testCase.folder,
                              SessionLauncher::RemoteControlPolicy::claim);
        });
        EXPECT_EQ(error, testCase.error);
    }
    // Holds for the whole table: each row was refused before the provider was asked to resume.
    EXPECT_FALSE(claude->lastResumed());

    launcher().forgetAvailability();
    // Installed and able to do something else, but not to resume: the same session in an existing
    // folder is now refused.
    claude->setAvailability(installed(Caps::remoteControl()));
    auto error = failure([&] {
        launcher().resume(summary(key("a"), existing), std::nullopt,
                          SessionLauncher::RemoteControlPolicy::claim);
    });
    EXPECT_EQ(error, CorvaneError::resumeUnsupported(ProviderID::claudeCode, version));

    // The folder exists on this computer, which does not help a session that belongs to another
    // one.
    const SessionKey remote = key("a").qualified(machine("ba7816bf8f01"));
    error = failure([&] {
        launcher().resume(summary(remote, existing), std::nullopt,
                          SessionLauncher::RemoteControlPolicy::claim);
    });
    EXPECT_EQ(error,
              CorvaneError::launchFailed(ProviderID::claudeCode, "its computer is not connected"));
}

TEST_F(LauncherTest, AResumeAsksTheProviderWithTheChosenFolderAndOptions) {
    const auto working = folder / "working";
    const auto project = folder / "project";
    // Only the project folder is created, so the working folder stays a path that leads nowhere.
    std::filesystem::create_directories(project);
    // Set before the first call of launcher(), which builds from the configuration as it stands
    // then.
    configuration.statusLineHelperURL = "/opt/corvane/status";
    claude->setAvailability(installed(Caps{Caps::resume(), Caps::remoteControl(),
                                           Caps::perLaunchHooks(), Caps::presetSessionID()}));
    // Answering none, unlike throwing, says that the provider cannot resume this session; the
    // launcher turns it into resumeUnsupported.
    claude->onResume([](const auto &, const auto &, const auto &) { return std::nullopt; });

    // The working folder is gone, so the project folder serves; the provider
    // cannot resume.
    const auto error = failure([&] {
        launcher().resume(summary(key("conv-1"), working, project), std::nullopt,
                          SessionLauncher::RemoteControlPolicy::deferToExisting);
    });
    EXPECT_EQ(error, CorvaneError::resumeUnsupported(ProviderID::claudeCode, "2.1"));
    EXPECT_EQ(claude->lastFolder(), project);
    EXPECT_EQ(claude->lastResumed(), ProviderSessionID("conv-1"));
    const auto options = claude->lastOptions();
    ASSERT_TRUE(options);
    // The resumed conversation already has its ID, so none is requested even though the agent
    // could take one.
    EXPECT_FALSE(options->requestedSessionID());
    // The ability is there, but deferToExisting keeps this launch from asking for remote control.
    EXPECT_FALSE(options->remoteControl());
    // The ability for hooks is not enough: this test sets no hook helper, only the one for the
    // status line.
    EXPECT_FALSE(options->hooks());
    ASSERT_TRUE(options->statusLine());
    EXPECT_EQ(options->statusLine()->report, statusFile(options->execution()));
}

} // namespace
} // namespace corvane::core::testing
