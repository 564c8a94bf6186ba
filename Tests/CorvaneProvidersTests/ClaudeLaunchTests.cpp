/*
 * Compares the launch specs that a provider builds for the claude program with literal values: the
 * order of arguments, the environment, the settings file and the remote control name. The fixture
 * prepares a home folder, a program and a project. Each test that builds launches then takes a
 * provider from that home, passes it launch options and reads the spec it returns. The environment
 * is set before the provider is made, and a test that changes it later takes a new provider.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeLaunchSettings.h"
#include "model/CorvaneError.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane::providers {
namespace {

using testing::ClaudeHome;

// Support files hold bytes. As a string they can be compared whole, so key order, escaping and
// spacing in the JSON all count.
std::string text(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A home folder with a "claude" program on the context's search path.
class ClaudeLaunchTest : public ::testing::Test {
protected:
    ClaudeLaunchTest() {
        // The path that write returns is the one the specs must name as their executable, so a
        // launch has to resolve the program to exactly this file.
        executable = home.folder.write("bin/claude", "#!/bin/sh\n");
        project = home.folder.path() / "Projects/alpha";
        std::filesystem::create_directories(project);
    }

    void SetUp() override {
        // The search path is replaced, not extended, so a claude program installed on the machine
        // running the tests is not found in place of this one.
        home.context->environment["PATH"] = (home.folder.path() / "bin").string();
    }

    // Without a session ID the request stays empty, and a new session then gets no --session-id
    // argument.
    LaunchOptions options(std::optional<HookDelivery> hooks, std::optional<StatusLineRelay> relay,
                          bool remoteControl = false, std::vector<std::string> extra = {},
                          std::optional<std::string> sessionID = std::nullopt) const {
        std::optional<ProviderSessionID> requested;
        if (sessionID)
            requested = ProviderSessionID(*sessionID);
        return LaunchOptions(ExecutionID(), std::move(hooks), requested, remoteControl,
                             std::move(extra), std::move(relay), false);
    }

    ClaudeHome home;
    std::filesystem::path executable;
    std::filesystem::path project;
};

// The caller's extra arguments come after the ones the provider adds for the session and its
// settings, and --remote-control closes the list.
TEST_F(ClaudeLaunchTest, ArgumentsComeInTheirOrder) {
    auto provider = home.provider();
    HookDelivery hooks{"/Apps/H/helper", "/S/hooks.sock"};
    StatusLineRelay relay{"/Apps/H/helper", "/L/statusline.json"};
    auto spec = provider.launchSpecForNewSession(
        project, options(hooks, relay, true, {"--model", "opus"}, "1111-2222"));
    EXPECT_EQ(spec.executable(), executable);
    EXPECT_EQ(spec.workingDirectory(), project);
    // The settings argument is a placeholder in double braces that names the support file,
    // settings.json, not a path on disk.
    EXPECT_EQ(spec.arguments(), (std::vector<std::string>{"--session-id", "1111-2222", "--settings",
                                                          "{{corvane:file:settings.json}}",
                                                          "--model", "opus", "--remote-control"}));
    // The prefix is the last part of the project path: Projects/alpha gives "alpha".
    EXPECT_EQ(spec.environment(), (std::map<std::string, std::string>{
                                      {"CLAUDE_REMOTE_CONTROL_SESSION_NAME_PREFIX", "alpha"}}));
    EXPECT_FALSE(spec.remoteControlName());

    // Without hooks and relay there is nothing to put into a settings file, so both the --settings
    // argument and the support file are left out.
    auto resumed = provider.launchSpecForResuming(ProviderSessionID("abc"), project,
                                                  options(std::nullopt, std::nullopt));
    // The result can be empty, so the test must stop here before it is dereferenced.
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->arguments(), (std::vector<std::string>{"--resume", "abc"}));
    // An id from a crafted file name never reaches the agent as an option.
    for (const char *id : {"-p", "--dangerously-skip-permissions", ""})
        EXPECT_THROW(provider.launchSpecForResuming(ProviderSessionID(id), project,
                                                    options(std::nullopt, std::nullopt)),
                     CorvaneError)
            << id;
    EXPECT_TRUE(resumed->supportFiles().empty());
    EXPECT_TRUE(resumed->environment().empty());

    auto plain = provider.launchSpecForNewSession(
        project, options(std::nullopt, std::nullopt, false, {"--verbose"}));
    EXPECT_EQ(plain.arguments(), (std::vector<std::string>{"--verbose"}));
}

// Each word of the command is quoted for the shell first and escaped for JSON after that. The path
// /Apps/it's/helper becomes '/Apps/it'\''s/helper' in the shell's form. JSON then doubles the
// backslash and writes each slash as \/.
TEST_F(ClaudeLaunchTest, SettingsFileIsExactAndQuotesEveryWord) {
    auto provider = home.provider();
    HookDelivery hooks{"/Apps/it's/helper", "/S/hooks.sock"};
    auto spec = provider.launchSpecForNewSession(project, options(hooks, std::nullopt));
    ASSERT_EQ(spec.supportFiles().size(), 1u);
    EXPECT_EQ(spec.supportFiles()[0].name, "settings.json");
    std::string group = R"([{"hooks":[{"command":"'\/Apps\/it'\\''s\/helper' )"
                        R"('\/S\/hooks.sock' 'claude'","type":"command"}]}])";
    // All five events carry the same group, and the keys stand in alphabetical order.
    EXPECT_EQ(text(spec.supportFiles()[0].contents),
              R"({"hooks":{"Notification":)" + group + R"(,"SessionEnd":)" + group +
                  R"(,"SessionStart":)" + group + R"(,"Stop":)" + group +
                  R"(,"UserPromptSubmit":)" + group + "}}");

    auto relayOnly = provider.launchSpecForNewSession(
        project, options(std::nullopt, StatusLineRelay{"/h", "/r.json"}));
    EXPECT_EQ(text(relayOnly.supportFiles()[0].contents),
              R"({"statusLine":{"command":"'\/h' 'statusline' '\/r.json'","type":"command"}})");
}

TEST_F(ClaudeLaunchTest, StatusLineWrapsTheUsersOwn) {
    // The first settings file without a status line is passed over for the next one.
    home.folder.write("Projects/alpha/.claude/settings.local.json", R"({"model":"x"})");
    // This is the file that wins, since the local one before it has no status line. Its padding is
    // kept, and so is refreshInterval although it is null, while the unknown key "other" is
    // dropped.
    home.folder.write("Projects/alpha/.claude/settings.json",
                      R"({"statusLine":{"type":"command","command":"~/bin/my line.sh",)"
                      R"("padding":0,"refreshInterval":null,"other":1}})");
    // This command must not show up as long as the project has a status line of its own.
    home.write("settings.json", R"({"statusLine":{"command":"never"}})");
    auto provider = home.provider();
    auto spec = provider.launchSpecForNewSession(
        project, options(std::nullopt, StatusLineRelay{"/h", "/r.json"}));
    // The user's command travels as one quoted word after the relay's path, so the space in "my
    // line.sh" does not split it.
    EXPECT_EQ(text(spec.supportFiles()[0].contents),
              R"({"statusLine":{"command":"'\/h' 'statusline' '\/r.json' '~\/bin\/my line.sh'",)"
              R"("padding":0,"refreshInterval":null,"type":"command"}})");

    // An empty command runs nothing of the user's, but the display keys still come along.
    home.folder.write("Projects/alpha/.claude/settings.json",
                      R"({"statusLine":{"command":"","hideVimModeIndicator":true}})");
    // The same provider is used again and sees the rewritten file, so settings are read at each
    // launch. The project's status line still wins over the agent's although its command is empty.
    spec = provider.launchSpecForNewSession(project,
                                            options(std::nullopt, StatusLineRelay{"/h", "/r"}));
    EXPECT_EQ(text(spec.supportFiles()[0].contents),
              R"({"statusLine":{"command":"'\/h' 'statusline' '\/r'","hideVimModeIndicator":true,)"
              R"("type":"command"}})");

    // The agent's own settings are the last place looked at; a broken file is passed over.
    std::filesystem::remove_all(project / ".claude");
    // The folder has just been removed with both project files, so this broken one is the only
    // project file left, and the search goes on to the home's "never".
    home.folder.write("Projects/alpha/.claude/settings.local.json", "{broken");
    spec = provider.launchSpecForNewSession(project,
                                            options(std::nullopt, StatusLineRelay{"/h", "/r"}));
    EXPECT_EQ(text(spec.supportFiles()[0].contents),
              R"({"statusLine":{"command":"'\/h' 'statusline' '\/r' 'never'","type":"command"}})");
}

TEST_F(ClaudeLaunchTest, MissingProgramIsNotInstalled) {
    home.context->environment["PATH"] = "/nonexistent";
    auto provider = home.provider();
    // The error's value is compared, not just its type, which a plain EXPECT_THROW could not do.
    try {
        provider.launchSpecForNewSession(project, options(std::nullopt, std::nullopt));
        FAIL() << "expected an error";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error, CorvaneError::providerNotInstalled(ProviderID::claudeCode));
    }
    EXPECT_THROW(
        provider.consoleLaunchSpec(project, ConsoleLaunchOptions("/h", "/s", "", std::nullopt, {})),
        CorvaneError);
    // The usage check reports a missing program with an empty result, where both kinds of launch
    // throw.
    EXPECT_FALSE(provider.planUsageCheck(project));
}

TEST_F(ClaudeLaunchTest, ConsoleLaunch) {
    auto provider = home.provider();
    // Of the two capabilities, chromeSwitch is the one that brings --no-chrome: the resumed launch
    // below goes without it and loses that argument alone.
    ConsoleLaunchOptions first("/Users/o'hara/helper", "/S/console.sock", "Phone", std::nullopt,
                               ProviderCapabilities::chromeSwitch() |
                                   ProviderCapabilities::denyUnapproved());
    auto spec = provider.consoleLaunchSpec(project, first);
    ASSERT_TRUE(spec);
    // The empty string after --tools is an argument of its own. If it were dropped, the next
    // option would stand in its place.
    EXPECT_EQ(spec->arguments(),
              (std::vector<std::string>{
                  "--model", "haiku", "--system-prompt", ClaudeLaunchSettings::consoleSystemPrompt,
                  "--tools", "", "--strict-mcp-config", "--no-chrome", "--permission-mode",
                  "dontAsk", "--setting-sources", "project", "--settings",
                  "{{corvane:file:settings.json}}", "--remote-control", "Phone"}));
    EXPECT_EQ(spec->remoteControlName(), "Phone");
    EXPECT_TRUE(spec->environment().empty());
    ASSERT_EQ(spec->supportFiles().size(), 1u);
    EXPECT_EQ(text(spec->supportFiles()[0].contents),
              R"({"alwaysThinkingEnabled":false,"hooks":{"UserPromptSubmit":[{"hooks":[)"
              R"({"command":"'\/Users\/o'\\''hara\/helper' 'console' '\/S\/console.sock'",)"
              R"("timeout":30,"type":"command"}]}]}})");

    // With an empty name, --remote-control stays as the last argument with no value after it, and
    // the spec carries no name. A resumed console puts --resume and its ID first.
    ConsoleLaunchOptions resumed("/h", "/s", "", ProviderSessionID("old"),
                                 ProviderCapabilities::denyUnapproved());
    spec = provider.consoleLaunchSpec(project, resumed);
    EXPECT_EQ(spec->arguments(),
              (std::vector<std::string>{"--resume", "old", "--model", "haiku", "--system-prompt",
                                        ClaudeLaunchSettings::consoleSystemPrompt, "--tools", "",
                                        "--strict-mcp-config", "--permission-mode", "dontAsk",
                                        "--setting-sources", "project", "--settings",
                                        "{{corvane:file:settings.json}}", "--remote-control"}));
    EXPECT_FALSE(spec->remoteControlName());

    // Only the empty string counts as no name. A single space is passed on untrimmed.
    ConsoleLaunchOptions blankName("/h", "/s", " ", std::nullopt, {});
    spec = provider.consoleLaunchSpec(project, blankName);
    EXPECT_EQ(spec->arguments().back(), " ");
    EXPECT_EQ(spec->remoteControlName(), " ");
}

TEST_F(ClaudeLaunchTest, ConsoleSystemPromptIsFourParagraphs) {
    const std::string &prompt = ClaudeLaunchSettings::consoleSystemPrompt;
    // A search backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(prompt.rfind("You are Corvane's console, a relay that never writes anything of its "
                           "own.\n\nEvery message",
                           0),
              0u);
    // Counting starts at one because there is one separator fewer than paragraphs: three blank
    // lines make four. The search moves on by two to step over the pair it has just found.
    std::size_t paragraphs = 1;
    for (std::size_t at = prompt.find("\n\n"); at != std::string::npos;
         at = prompt.find("\n\n", at + 2))
        ++paragraphs;
    EXPECT_EQ(paragraphs, 4u);
    // Three separators of two line breaks each make six, so no paragraph has a line break inside
    // it.
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 6);
    EXPECT_TRUE(prompt.ends_with("Your whole reply is: Write to Corvane: list, a number, or new."));
}

class ClaudeLaunchWithRootTest : public ClaudeLaunchTest {
protected:
    void SetUp() override {
        // The base sets the search path. Without it the program would not be found and the
        // launches would throw.
        ClaudeLaunchTest::SetUp();
        home.context->environment["CLAUDE_CONFIG_DIR"] = (home.folder.path() / "agent").string();
    }
};

TEST_F(ClaudeLaunchWithRootTest, OverriddenRootTravelsWithEveryLaunch) {
    auto provider = home.provider();
    std::map<std::string, std::string> expected{
        {"CLAUDE_CONFIG_DIR", (home.folder.path() / "agent").string()}};
    EXPECT_EQ(provider.root(), home.folder.path() / "agent");
    // Remote control is off here, so the root variable is the only entry expected.
    EXPECT_EQ(provider.launchSpecForNewSession(project, options(std::nullopt, std::nullopt))
                  .environment(),
              expected);
    EXPECT_EQ(provider.consoleLaunchSpec(project, ConsoleLaunchOptions("/h", "/s", "", {}, {}))
                  ->environment(),
              expected);
    auto check = provider.planUsageCheck(project);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->environment, expected);
    EXPECT_EQ(check->executable, executable);
    EXPECT_EQ(check->workingDirectory, project);
    // The settings are given inline here instead of through a support file, and they turn hooks
    // off for this run.
    EXPECT_EQ(check->arguments,
              (std::vector<std::string>{"-p", "/usage", "--output-format", "json",
                                        "--no-session-persistence", "--strict-mcp-config",
                                        "--settings", R"({"disableAllHooks":true})"}));
    EXPECT_EQ(check->timeout, std::chrono::seconds(30));
    EXPECT_EQ(check->outputLimit, 1048576);
    EXPECT_TRUE(check->inheritsEnvironment);
    EXPECT_FALSE(check->standardInput);

    // An empty variable is no override.
    home.context->environment["CLAUDE_CONFIG_DIR"] = "";
    // The new provider reads the emptied variable. It falls back to .claude in the home folder and
    // passes no empty variable on to the launch.
    auto unset = home.provider();
    EXPECT_EQ(unset.root(), home.folder.path() / ".claude");
    EXPECT_TRUE(unset.launchSpecForNewSession(project, options(std::nullopt, std::nullopt))
                    .environment()
                    .empty());
}

} // namespace
} // namespace corvane::providers
