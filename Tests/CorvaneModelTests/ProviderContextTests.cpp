/*
 * Resolves the folder where a provider keeps its data, from an environment variable or a default
 * under the home folder. The context holds its own environment and home, so most cases use made-up
 * homes; only the lookup of user names needs the account running the tests. The last test checks
 * what copies of a context share.
 */
#include "Support/ManualClock.h"
#include "model/ProviderContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using namespace corvane;

namespace {

const std::string variable = "CLAUDE_CONFIG_DIR";

ProviderContext context(std::filesystem::path home, std::map<std::string, std::string> env) {
    return ProviderContext(std::move(env), std::move(home), std::nullopt, nullptr, nullptr, nullptr,
                           nullptr, std::make_shared<ManualClock>(), ProcessDomain::thisMac());
}

// An empty HOME counts as unset, and the account database answers instead.
std::string ownHome() {
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    return getpwuid(getuid())->pw_dir;
}

} // namespace

TEST(ProviderContextTest, ExpandsTheStorageVariable) {
    // Relative values resolve against the working folder, not the home folder, so the expected
    // path is built at run time.
    const std::filesystem::path cwd = std::filesystem::current_path();
    struct Case {
        std::filesystem::path home;
        std::string value;
        std::filesystem::path root;
    };
    const Case cases[] = {
        {"/home/me", "~", "/home/me"},
        {"/home/me", "~/cfg", "/home/me/cfg"},
        {"/home/me/", "~/cfg", "/home/me/cfg"},
        {"/home/me/", "~", "/home/me"},
        {"/srv/claude", "/srv/claude", "/srv/claude"},
        {"/home/me", "/etc/agent/", "/etc/agent"},
        {"/home/me", "agent/cfg", cwd / "agent/cfg"},
        // A remote home is not this account's: a user name after "~" stays in the path.
        {"/Users/remote", "~bob/cfg", "/Users/remote/~bob/cfg"},
    };
    for (const Case &c : cases) {
        // The extra variable shows that storageRootEnvironment hands on only the one asked for,
        // and with the expanded path, not the "~" as written.
        ProviderContext subject = context(c.home, {{variable, c.value}, {"OTHER", "/x"}});
        SCOPED_TRACE(c.value);
        EXPECT_EQ(subject.storageRootOverride(variable), c.root);
        EXPECT_EQ(subject.storageRoot(variable, ".claude"), c.root);
        EXPECT_EQ(subject.storageRootEnvironment(variable),
                  (std::map<std::string, std::string>{{variable, c.root.string()}}));
    }
}

TEST(ProviderContextTest, FallsBackUnderTheHomeFolderWhenUnsetOrEmpty) {
    for (const auto &env : {std::map<std::string, std::string>{},
                            std::map<std::string, std::string>{{variable, ""}}}) {
        ProviderContext subject = context("/home/me", env);
        EXPECT_EQ(subject.storageRootOverride(variable), std::nullopt);
        EXPECT_EQ(subject.storageRoot(variable, ".claude"), "/home/me/.claude");
        EXPECT_EQ(subject.storageRoot(variable, ".codex/"), "/home/me/.codex");
        EXPECT_TRUE(subject.storageRootEnvironment(variable).empty());
    }
}

TEST(ProviderContextTest, LooksUpUserNamesOnlyForThisAccountsHome) {
    const passwd *root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    // getpwnam returns static storage that a later lookup may overwrite, so the text is copied
    // before the context does its own.
    const std::string rootHome = root->pw_dir;
    // The added slash must not stop the home from being recognised as this account's.
    ProviderContext own = context(ownHome() + "/", {{variable, "~root/cfg"}});
    // A root home of "/" would otherwise give "//cfg" here.
    EXPECT_EQ(own.storageRootOverride(variable),
              std::filesystem::path(rootHome == "/" ? "/cfg" : rootHome + "/cfg"));

    // An unknown user leaves the "~" name as an ordinary relative path, hence the working folder
    // in front.
    own.environment[variable] = "~no-such-user-here/cfg";
    EXPECT_EQ(own.storageRootOverride(variable),
              std::filesystem::current_path() / "~no-such-user-here/cfg");
}

TEST(ProviderContextTest, StartsWithoutOwnFoldersAndCopiesShareThePorts) {
    ProviderContext original = context("/home/me", {});
    EXPECT_TRUE(original.ownFolders.empty());
    ProviderContext copy = original;
    copy.executableOverride = "/opt/claude/bin/claude";
    copy.ownFolders = {"/home/me/.local/share/Corvane/console"};
    // Copies point to the same clock, while plain fields such as the override and the folder list
    // belong to each copy.
    EXPECT_EQ(copy.clock.get(), original.clock.get());
    EXPECT_FALSE(original.executableOverride);
    EXPECT_TRUE(original.ownFolders.empty());
}
