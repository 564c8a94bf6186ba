/*
 * Checks what CodexProvider answers about its storage folders, query sources, unsupported features
 * and the installed program. Providers are built afresh from a map of variables and a home folder,
 * so tests share no state. The two availability tests go further and look for an executable along
 * a PATH: one finds a small script written on the spot, the other an installed codex.
 */
#include "CodexTestSupport.h"

#include "CorvaneProviders/Codex/CodexProvider.h"
#include "model/CommandRunning.h"

using namespace codex_test;

namespace {

CodexProvider providerWith(std::map<std::string, std::string> environment,
                           std::filesystem::path home = "/home/person") {
    return CodexProvider(makeContext({.environment = std::move(environment), .home = home}));
}

} // namespace

TEST(CodexProviderTests, StorageRootAndLayout) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::filesystem::path root;
    };
    // An unset and an empty CODEX_HOME both fall back to .codex under the home folder. A leading ~
    // is resolved against the home given to the context, so ~/agent becomes /home/person/agent; an
    // absolute path is taken as it is.
    std::vector<Case> cases{
        {{}, "/home/person/.codex"},
        {{{"CODEX_HOME", ""}}, "/home/person/.codex"},
        {{{"CODEX_HOME", "~/agent"}}, "/home/person/agent"},
        {{{"CODEX_HOME", "/srv/codex"}}, "/srv/codex"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.root.string());
        CodexProvider codex = providerWith(test.environment);
        EXPECT_EQ(codex.root(), test.root);
        EXPECT_EQ(codex.storageRoots(), std::vector<std::filesystem::path>{test.root});
    }

    CodexProvider codex = providerWith({});
    EXPECT_EQ(codex.id(), ProviderID::codex);
    auto layout = codex.storageLayout();
    // Stops the test here if the count is wrong, because the indexing below would run past the end
    // of a shorter layout.
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_TRUE(layout[0].matches(std::string_view("session_index.jsonl")));
    EXPECT_TRUE(layout[1].matches(std::string_view("sessions/2025/03/01/rollout-x.jsonl")));
    // Year, month and day folders must all be there; with the year alone the pattern must not
    // match.
    EXPECT_FALSE(layout[1].matches(std::string_view("sessions/2025/rollout-x.jsonl")));
    EXPECT_EQ(layout[1].kind(), StoragePattern::Kind::appendOnly);
    EXPECT_TRUE(layout[2].matches(std::string_view("thread-writer-locks/a.lock")));
    EXPECT_EQ(layout[2].kind(), StoragePattern::Kind::whole);
}

TEST(CodexProviderTests, QuerySourcesOfSessions) {
    CodexProvider codex = providerWith({});
    // No file exists at this path: the session is built from the name alone, and the dereference
    // relies on that name ending in an identity.
    DiscoveredSession session = *CodexProvider::headerlessSession(
        {"/r/rollout-x-0199a000-0000-7000-8000-00000000000a.jsonl", Date(), std::nullopt}, Date());
    EXPECT_EQ(codex.querySource(session),
              (QuerySource{"codex:rollout:rollout-x-0199a000-0000-7000-8000-00000000000a.jsonl",
                           ProviderID::codex, QuerySource::Kind::transcript,
                           "/r/rollout-x-0199a000-0000-7000-8000-00000000000a.jsonl"}));
    // The path is what a source points at, so a session without one has no source.
    session.transcriptPath = std::nullopt;
    EXPECT_FALSE(codex.querySource(session));
}

TEST(CodexProviderTests, WhatCodexDoesNotOffer) {
    CodexProvider codex = providerWith({});
    EXPECT_FALSE(codex.planUsageCheck("/p"));
    EXPECT_FALSE(codex.consoleLaunchSpec(
        "/p", ConsoleLaunchOptions("/h", "/s", "console", std::nullopt, ProviderCapabilities())));
    EXPECT_FALSE(codex.sessionReportFromStatusLine({}, Date()));
    EXPECT_TRUE(codex.queuedPrompts(ProviderSessionID("x"), "/r.jsonl").empty());
    PlanUsageCheckOutcome outcome = codex.planUsageCheckOutcome(CommandResult{});
    EXPECT_EQ(outcome, PlanUsageCheckOutcome::unexpected("Codex has no usage check"));
}

TEST(CodexProviderTests, AvailabilityFromTheProgramsHelp) {
    TemporaryFolder folder;
    auto program =
        writeFile(folder.path() / "bin/codex",
                  "#!/bin/sh\n"
                  "case \"$1\" in\n"
                  "--version) echo 'codex-cli 1.2.3-beta.1';;\n"
                  "--help) echo 'Usage: codex [OPTIONS]'; echo '  --config <key=value>';;\n"
                  "esac\n");
    // Gives the owner the execute bit, without which the script could not be run.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    CodexProvider codex = providerWith({{"PATH", (folder.path() / "bin").string()}});
    // The version loses the codex-cli prefix but keeps its -beta.1 suffix.
    EXPECT_EQ(codex.availability(),
              ProviderAvailability::installed(program, "1.2.3-beta.1",
                                              {ProviderCapabilities::providerTitles(),
                                               ProviderCapabilities::descriptorIdentity(),
                                               ProviderCapabilities::perLaunchHooks()}));

    // The folder does not exist, and the outcome carries the PATH value that was searched.
    EXPECT_EQ(providerWith({{"PATH", (folder.path() / "none").string()}}).availability(),
              ProviderAvailability::notInstalled((folder.path() / "none").string()));
}

TEST(CodexProviderTests, AvailabilityOfTheRealAgent) {
    std::filesystem::path bin = CORVANE_AGENTS_BIN;
    if (!std::filesystem::exists(bin / "codex"))
        GTEST_SKIP() << "codex is not installed in " << bin << " (scripts/setup installs it)";
    const char *path = std::getenv("PATH");
    // The agents folder comes first, so its codex is found before one elsewhere on PATH. The
    // fallback matters because getenv gives null for an unset variable, which must not be appended
    // to a string.
    CodexProvider codex = providerWith(
        {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}, {"HOME", "/nonexistent"}});
    ProviderAvailability availability = codex.availability();
    ASSERT_TRUE(availability.isInstalled()) << availability.unusableReason().value_or("not found");
    EXPECT_TRUE(availability.version());
    ProviderCapabilities capabilities = availability.capabilities();
    // Asks only that these four are present, so further capabilities do not fail the test; the
    // script test above compares the exact set.
    EXPECT_TRUE(capabilities.contains(
        {ProviderCapabilities::resume(), ProviderCapabilities::perLaunchHooks(),
         ProviderCapabilities::providerTitles(), ProviderCapabilities::descriptorIdentity()}));
    EXPECT_FALSE(capabilities.contains(ProviderCapabilities::presetSessionID()));
    EXPECT_FALSE(capabilities.contains(ProviderCapabilities::remoteControl()));
}
