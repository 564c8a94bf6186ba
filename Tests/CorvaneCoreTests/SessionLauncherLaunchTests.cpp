#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/ProjectResolver.h"
#include "SessionLauncherTestSupport.h"
#include "Support/ProcessManagerFixture.h"

namespace corvane::core::testing {
namespace {

using Caps = ProviderCapabilities;

// Launches for real, held in a private tmux server in a short temporary folder;
// a small shell script stands in for the agent and writes down what it was
// started with.
class LaunchTest : public LauncherTest {
protected:
    // Skipping returns from here at once, with the launcher, the process manager and the tmux
    // server still unset. TearDown runs even then and has to cope with that.
    void SetUp() override {
        tmux = installedTmux();
        if (tmux.empty())
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        configuration = manager.configuration;
        tmuxRunner = std::make_shared<RecordingRunner>();
        TmuxServer server(tmux, configuration.tmuxSocketURL(), configuration.tmuxConfigurationURL(),
                          tmuxRunner);
        // The configuration file is written before the process manager gets the server, so it is
        // there before the first launch.
        server.writeConfiguration();
        tmuxServer = server;
        processes =
            ProcessManager::create(clock, processShellEnvironment(), configuration, tmuxServer);
        indexer = std::make_shared<Indexer>(
            store, registry,
            std::make_shared<ProjectResolver>(
                std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(100)), fileSystem,
                GitCommands{}),
            nullptr);
        launcher_ = std::make_unique<SessionLauncher>(registry, processes, indexer, store,
                                                      SessionLauncher::LaunchSettings{}, clock,
                                                      inspector, runner, fileSystem);
        project = manager.folder / "project";
        std::filesystem::create_directories(project);
        // Both providers start the same agent and ignore the options, so differences between the
        // cases come from the launcher and the capabilities, not from the process.
        claude->onNewSession([this](const auto &folder, const auto &) { return agent(folder); });
        codex->onNewSession([this](const auto &folder, const auto &) { return agent(folder); });
        const auto resume = [this](const auto &, const auto &folder, const auto &) {
            // The provider's own choice of entry is replaced by the launcher's.
            auto spec = agent(folder);
            spec.rejoinedEntry = "from the provider";
            return std::optional<LaunchSpec>(spec);
        };
        claude->onResume(resume);
        codex->onResume(resume);
    }

    void TearDown() override {
        // The launcher holds the indexer and the process manager, so it goes first. The server is
        // ended only after the objects that use it have been released.
        launcher_.reset();
        indexer.reset();
        processes.reset();
        if (tmuxServer) {
            // Ending the server can fail, for example when a test stopped before it launched
            // anything. Cleaning up must not turn that into a failure of its own.
            try {
                tmuxServer->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    // Writes its execution id into the folder it runs in, then waits to be ended.
    LaunchSpec agent(const std::filesystem::path &folder) const {
        // printf adds no newline, so the file holds exactly the execution id. The relative path
        // lands in the launch folder, and the sleep keeps the process alive long enough to be
        // found among the live executions.
        return LaunchSpec("/bin/sh",
                          {"-c", "printf %s \"$CORVANE_EXECUTION_ID\" > started.txt; sleep 60"},
                          folder, {}, {}, std::nullopt);
    }

    // A file that does not exist yet reads as an empty string, so this can be called repeatedly
    // until the agent has written its id.
    std::string startedWith() const {
        std::ifstream in(project / "started.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ManagerFolder manager;
    std::shared_ptr<Indexer> indexer;
    std::filesystem::path tmux;
    std::shared_ptr<RecordingRunner> tmuxRunner;
    // Empty until SetUp has found tmux, which is how TearDown knows whether there is a server to
    // end.
    std::optional<TmuxServer> tmuxServer;
    std::filesystem::path project;
};

TEST_F(LaunchTest, ANewSessionRunsUnderAKeyOfItsOwn) {
    struct Case {
        const char *name;
        ProviderInstance instance;
        ProviderCapabilities capabilities;
    };
    // The first provider can be told its session identifier in advance; the second can only
    // resume, so its identifier is unknown at launch.
    for (const auto &testCase : std::vector<Case>{
             {"preset identifier", localClaude, Caps::presetSessionID()},
             {"identifier chosen by the agent", localCodex, Caps::resume()},
         }) {
        SCOPED_TRACE(testCase.name);
        auto &provider = testCase.instance.provider == ProviderID::codex ? codex : claude;
        provider->setAvailability(
            ProviderAvailability::installed("/bin/sh", "1.0", testCase.capabilities));
        // Both cases run in the same folder, so the file of the case before is removed first.
        std::filesystem::remove(project / "started.txt");
        // Counted before the launch, so that an index pass which follows at once is not missed.
        const int passes = provider->discoveries();

        const auto launch = launcher_->startSession(project, testCase.instance);
        const auto options = provider->lastOptions();
        ASSERT_TRUE(options);
        EXPECT_EQ(launch.execution.id(), options->execution());
        EXPECT_EQ(launch.execution.provider(), testCase.instance.provider);
        EXPECT_EQ(launch.execution.role(), ExecutionRole::agent);
        // With a requested identifier the launch has its final key straight away. Without one the
        // key is "launch:" followed by the execution's id in lower case, and the launch counts as
        // not identified.
        if (options->requestedSessionID()) {
            EXPECT_EQ(launch.session, SessionKey::session(testCase.instance.provider,
                                                          *options->requestedSessionID()));
            EXPECT_TRUE(launch.isIdentified());
        } else {
            EXPECT_EQ(launch.session.rawValue(),
                      "launch:" + launch.execution.id().rawValue.lowercaseText());
            EXPECT_FALSE(launch.isIdentified());
        }
        EXPECT_TRUE(eventually(
            [&] { return startedWith() == launch.execution.id().rawValue.lowercaseText(); }));
        // The index looks for the new conversation without being asked.
        EXPECT_TRUE(eventually([&] { return provider->discoveries() > passes; }))
            << "no index pass followed the launch";
        // The script's file shows that the agent started; this shows that the process manager also
        // knows it under the id the launch returned.
        const auto live = processes->liveExecutions();
        EXPECT_TRUE(std::any_of(live.begin(), live.end(), [&](const Execution &execution) {
            return execution.id() == launch.execution.id();
        }));
    }
}

TEST_F(LaunchTest, AResumeRejoinsTheConversationsEntryOnlyForAClaudeCodeClaim) {
    // Both providers get the same two capabilities, so the entry missing for codex comes from the
    // launcher's rule and not from something the provider cannot do.
    const auto caps = Caps{Caps::resume(), Caps::remoteControl()};
    claude->setAvailability(ProviderAvailability::installed("/bin/sh", "1.0", caps));
    codex->setAvailability(ProviderAvailability::installed("/bin/sh", "1.0", caps));
    struct Case {
        const char *name;
        ProviderID provider;
        SessionLauncher::RemoteControlPolicy policy;
        bool remoteControl;
        std::optional<std::string> rejoined;
    };
    using Policy = SessionLauncher::RemoteControlPolicy;
    // The summary names "bridge-1" in all three cases. Claude with a claim turns remote control on
    // and rejoins that entry; deferring leaves both out; codex with a claim turns remote control
    // on but rejoins nothing.
    for (const auto &testCase : std::vector<Case>{
             {"claude claims", ProviderID::claudeCode, Policy::claim, true, "bridge-1"},
             {"claude defers", ProviderID::claudeCode, Policy::deferToExisting, false, {}},
             {"codex claims", ProviderID::codex, Policy::claim, true, {}},
         }) {
        SCOPED_TRACE(testCase.name);
        const auto sessionKey = key("conv-7", testCase.provider);
        // The summary calls the folder missing although SetUp has created it, and the resume is
        // still expected to start there.
        const SessionSummary summary(sessionKey, testCase.provider, "a session",
                                     SessionSummary::DisplayNameSource::firstQuery, std::nullopt,
                                     project, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, Date{}, std::nullopt,
                                     SessionOrigin::interactive, SessionAvailability::folderMissing,
                                     false, false, {}, "bridge-1", 1, {}, {});
        const auto launch = launcher_->resume(summary, std::nullopt, testCase.policy);
        auto &provider = testCase.provider == ProviderID::codex ? codex : claude;
        EXPECT_EQ(provider->lastResumed(), ProviderSessionID("conv-7"));
        EXPECT_EQ(provider->lastOptions()->remoteControl(), testCase.remoteControl);
        EXPECT_EQ(launch.session, sessionKey);
        // The resume callback put "from the provider" into the spec. It must not survive in any
        // case, not even where the launcher's own choice is no entry.
        EXPECT_EQ(launch.execution.rejoinedEntry(), testCase.rejoined);
    }
}

} // namespace
} // namespace corvane::core::testing
