/*
 * Checks how a Codex launch is put together: program, argument order, environment and the hook
 * configuration passed on the command line. The fixture puts a codex file in a temporary folder
 * and builds providers whose PATH leads to it, so nothing is started and the resulting
 * specification is compared as data. Launch options vary in three respects, the hooks, the user's
 * extra arguments and the wish to run embedded. Errors are checked by kind where a launch must be
 * refused.
 */
#include "CodexTestSupport.h"

#include "CorvaneProviders/Codex/CodexProvider.h"

#include "model/CorvaneError.h"

using namespace codex_test;

namespace {

// Fixes the options these tests do not vary, so that a difference between two launches can come
// only from the three parameters.
LaunchOptions options(std::optional<HookDelivery> hooks, std::vector<std::string> extra,
                      bool embedded) {
    return LaunchOptions(ExecutionID(), std::move(hooks), std::nullopt, false, std::move(extra),
                         std::nullopt, embedded);
}

class CodexLaunchTest : public ::testing::Test {
protected:
    void SetUp() override { executable = writeFile(folder.path() / "bin/codex", "#!/bin/sh\n"); }

    CodexProvider provider(std::map<std::string, std::string> environment = {}) {
        // emplace leaves a PATH given by the test alone and adds this one only when there is none.
        // The folder that does not exist comes first, so the search has to go on past it to find
        // codex.
        environment.emplace("PATH", "/nonexistent:" + (folder.path() / "bin").string());
        return CodexProvider(
            makeContext({.environment = environment, .home = folder.path() / "home"}));
    }

    TemporaryFolder folder;
    std::filesystem::path executable;
};

} // namespace

TEST_F(CodexLaunchTest, ArgumentsOfNewAndResumedSessions) {
    CodexProvider codex = provider();
    std::filesystem::path project = "/work/my project";
    HookDelivery hooks{"/opt/corvane/corvane-hook", "/run/hook.sock"};

    LaunchSpec plain = codex.launchSpecForNewSession(project, options(std::nullopt, {}, false));
    EXPECT_EQ(plain.executable(), executable);
    EXPECT_EQ(plain.arguments(), (std::vector<std::string>{"-C", "/work/my project"}));
    EXPECT_EQ(plain.workingDirectory(), project);
    EXPECT_TRUE(plain.environment().empty());
    EXPECT_TRUE(plain.supportFiles().empty());
    EXPECT_FALSE(plain.remoteControlName());

    // The expected order matters: the subcommand and its id, the folder, what the provider adds,
    // and the user's own arguments at the end.
    auto resumed = codex.launchSpecForResuming(ProviderSessionID("0199aaaa-AB"), project,
                                               options(hooks, {"--model=o"}, true));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(
        resumed->arguments(),
        (std::vector<std::string>{"resume", "0199aaaa-AB", "-C", "/work/my project", "--no-daemon",
                                  "-c", CodexProvider::hooksConfiguration(hooks), "--model=o"}));

    // The id comes from a rollout's contents: one that looks like an option is refused.
    for (const char *id : {"--dangerously-bypass-approvals-and-sandbox", "-c", ""}) {
        // A non-fatal failure is recorded when an id gets through, so the remaining ids are still
        // tried. The empty id is refused with the same kind of error as those that begin with a
        // dash.
        try {
            codex.launchSpecForResuming(ProviderSessionID(id), project, options(hooks, {}, true));
            ADD_FAILURE() << "passed " << id;
        } catch (const CorvaneError &error) {
            EXPECT_EQ(error.kind(), CorvaneError::Kind::launchFailed) << id;
        }
    }
}

TEST_F(CodexLaunchTest, EmbeddedOnlyWhenTheUsersArgumentsDoNotChooseOtherwise) {
    struct Case {
        bool embedded;
        std::vector<std::string> extra;
        bool runsEmbedded;
    };
    std::vector<Case> cases{
        {true, {}, true},
        {true, {"--remote"}, false},
        {true, {"--remote=ws://host:1"}, false},
        {true, {"--no-daemon"}, false},
        {true, {"--remotely"}, true},
        {true, {"--REMOTE"}, true},
        {false, {}, false},
        {false, {"--remotely"}, false},
    };
    CodexProvider codex = provider();
    for (const Case &test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.extra) + (test.embedded ? " embedded" : ""));
        LaunchOptions launch = options(std::nullopt, test.extra, test.embedded);
        EXPECT_EQ(CodexProvider::runsEmbedded(launch), test.runsEmbedded);
        auto arguments = codex.launchSpecForNewSession("/p", launch).arguments();
        // The flag must appear once whether the provider or the user supplied it. For an embedded
        // launch with the user's own "--no-daemon" the count is 1, not 2.
        EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--no-daemon"),
                  test.runsEmbedded || test.extra == std::vector<std::string>{"--no-daemon"} ? 1
                                                                                             : 0);
    }
    // The user's own "--no-daemon" stays where the user put it: last.
    auto arguments =
        codex.launchSpecForNewSession("/p", options(std::nullopt, {"--no-daemon"}, true))
            .arguments();
    EXPECT_EQ(arguments, (std::vector<std::string>{"-C", "/p", "--no-daemon"}));
}

TEST_F(CodexLaunchTest, HooksTableQuotesForTheShellAndThenForToml) {
    // This piece leaves two lists and two tables open, and the text after the command has to close
    // them in the opposite order. The length check guards the literal itself, on which every
    // expected table below is built.
    std::string handlerOpening = R"([{ hooks = [{ type = "command", command = )";
    ASSERT_EQ(handlerOpening.size(), 42u);

    std::string plainHandler =
        handlerOpening + R"("'/opt/corvane/corvane-hook' '/run/hook.sock' 'codex'" }] })";
    EXPECT_EQ(CodexProvider::hooksConfiguration({"/opt/corvane/corvane-hook", "/run/hook.sock"}),
              "hooks={ SessionStart = " + plainHandler + "]" + ", UserPromptSubmit = " +
                  plainHandler + "]" + ", Stop = " + plainHandler + "] }");

    struct Case {
        std::string helper;
        std::string quotedHelper;
    };
    std::vector<Case> cases{
        // The shell's '\'' has its backslash doubled by TOML.
        {"/Users/o'brien/hook", R"('/Users/o'\\''brien/hook')"},
        {"/a \"b\"/hook", R"('/a \"b\"/hook')"},
        {"/a\\b/hook", R"('/a\\b/hook')"},
        {"/with blanks/hook", R"('/with blanks/hook')"},
        // TOML allows no control character in the string; the shell gets it back unchanged.
        {"/a\tb\nc\x7f/hook", R"('/a\u0009b\u000Ac\u007F/hook')"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.helper);
        std::string table = CodexProvider::hooksConfiguration({test.helper, "/s"});
        std::string handler = handlerOpening + "\"" + test.quotedHelper + R"( '/s' 'codex'" }] }])";
        EXPECT_EQ(table, "hooks={ SessionStart = " + handler + ", UserPromptSubmit = " + handler +
                             ", Stop = " + handler + " }");
    }
}

TEST_F(CodexLaunchTest, EnvironmentCarriesTheOverriddenRoot) {
    auto launch = options(std::nullopt, {}, false);
    // An empty CODEX_HOME counts as not set, so nothing is handed on. A leading "~" is worked out
    // against the context's home, folder/home, so "~/agent" reaches the agent as folder/home/agent
    // and does not depend on the agent expanding it.
    EXPECT_TRUE(
        provider({{"CODEX_HOME", ""}}).launchSpecForNewSession("/p", launch).environment().empty());
    EXPECT_EQ(
        provider({{"CODEX_HOME", "~/agent"}}).launchSpecForNewSession("/p", launch).environment(),
        (std::map<std::string, std::string>{
            {"CODEX_HOME", (folder.path() / "home/agent").string()}}));
}

TEST_F(CodexLaunchTest, NoExecutableThrowsNotInstalled) {
    CodexProvider codex(makeContext({.environment = {{"PATH", "/nonexistent"}}, .home = "/h"}));
    auto launch = options(std::nullopt, {}, false);
    try {
        codex.launchSpecForNewSession("/p", launch);
        FAIL() << "no error";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error.kind(), CorvaneError::Kind::providerNotInstalled);
    }
    // Resuming must fail as well; the id "x" does not look like an option, so the missing program
    // is what stands in the way.
    EXPECT_THROW(codex.launchSpecForResuming(ProviderSessionID("x"), "/p", launch), CorvaneError);

    // An override that is not there is not replaced by the PATH's program.
    CodexProvider overridden(
        makeContext({.environment = {{"PATH", (folder.path() / "bin").string()}},
                     .home = "/h",
                     .executableOverride = folder.path() / "missing"}));
    // The PATH does contain a codex here, so the throw can only mean that the search did not fall
    // back to it.
    EXPECT_THROW(overridden.launchSpecForNewSession("/p", launch), CorvaneError);
}
