/*
 * Checks how InstalledProviders turns one shared ProviderContext and a map of program overrides
 * into a context for each agent, and how providers are built from those contexts. The shared
 * context carries an override of its own, /opt/x, so the tests can tell a value taken from the map
 * from one that leaked through.
 */
#include "CorvaneProviders/InstalledProviders.h"

#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneCore/System/SystemFileSystem.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::providers;

namespace {

TEST(InstalledProvidersTest, GivesEachAgentOnlyItsOwnProgramChoice) {
    auto fileSystem = std::make_shared<core::SystemFileSystem>();
    ProviderContext shared({{"PATH", "/usr/bin"}}, "/home/u", std::filesystem::path("/opt/x"),
                           fileSystem, nullptr, nullptr, nullptr, nullptr,
                           ProcessDomain::thisMac());
    shared.ownFolders = {"/data/console"};
    std::map<ProviderID, std::filesystem::path> overrides{{ProviderID::codex, "/opt/codex"}};

    // The map has no entry for claudeCode, so its override must come out empty: /opt/x in the
    // shared context is cleared, not inherited.
    ProviderContext claude = InstalledProviders::context(ProviderID::claudeCode, shared, overrides);
    ProviderContext codex = InstalledProviders::context(ProviderID::codex, shared, overrides);
    EXPECT_EQ(claude.executableOverride, std::nullopt);
    EXPECT_EQ(codex.executableOverride, std::filesystem::path("/opt/codex"));
    // Everything else is the shared context's, ports included.
    for (const ProviderContext *made : {&claude, &codex}) {
        EXPECT_EQ(made->environment, shared.environment);
        EXPECT_EQ(made->homeDirectory, shared.homeDirectory);
        EXPECT_EQ(made->ownFolders, shared.ownFolders);
        EXPECT_EQ(made->fileSystem, fileSystem);
    }
    // Deriving the two contexts must leave the shared one as it was, since it serves as the source
    // for each of them.
    EXPECT_EQ(shared.executableOverride, std::filesystem::path("/opt/x"));
}

TEST(InstalledProvidersTest, MakesBothAgentsInOrderEachWithItsOwnChoiceAndCaches) {
    auto fileSystem = std::make_shared<core::SystemFileSystem>();
    // Neither agent is installed here: the list holds both all the same.
    ProviderContext shared({{"PATH", "/nonexistent"}}, "/nonexistent/home",
                           std::filesystem::path("/opt/x"), fileSystem, nullptr, nullptr, nullptr,
                           nullptr, ProcessDomain::thisMac());
    auto providers = InstalledProviders::all(shared, {{ProviderID::codex, "/opt/codex"}});
    ASSERT_EQ(providers.size(), 2u);
    // The casts go by position, so they also pin the order: Claude Code first, Codex second.
    auto claude = std::dynamic_pointer_cast<ClaudeCodeProvider>(providers[0]);
    auto codex = std::dynamic_pointer_cast<CodexProvider>(providers[1]);
    ASSERT_TRUE(claude && codex);
    EXPECT_EQ(claude->context().executableOverride, std::nullopt);
    EXPECT_EQ(codex->context().executableOverride, std::filesystem::path("/opt/codex"));

    // Each made provider has caches of its own.
    auto again = std::dynamic_pointer_cast<ClaudeCodeProvider>(
        InstalledProviders::make(ProviderID::claudeCode, shared));
    ASSERT_TRUE(again);
    // Unlike all(), make() applies no map: the context it is given counts as it stands, and /opt/x
    // survives.
    EXPECT_EQ(again->context().executableOverride, std::filesystem::path("/opt/x"));
    EXPECT_NE(again->usageFiles(), claude->usageFiles());
    EXPECT_EQ(InstalledProviders::make(ProviderID::codex, shared)->id(), ProviderID::codex);
}

} // namespace
