#include "CorvaneProviders/InstalledProviders.h"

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
    EXPECT_EQ(shared.executableOverride, std::filesystem::path("/opt/x"));
}

} // namespace
