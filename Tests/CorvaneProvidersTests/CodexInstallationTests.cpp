/*
 * Checks the decision whether npm may update a Codex installation, and the exact command returned
 * when it may. The fixture lays out a small global installation on disk and puts a fake npm on the
 * PATH, steered through environment variables and writing down each call. Tests change that
 * environment, ask for an update, and compare either the command or the refusal text. The log
 * shows how far the decision went, since npm must not be asked before both programs are found. The
 * returned install command is compared, not run.
 */
#include "CodexTestSupport.h"

#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Codex/CodexInstallation.h"
#include "model/Json.h"

using namespace codex_test;

namespace {

// End shared by two refusals, the missing npm and the Codex of another origin. It starts with a
// comma because it is appended straight to a sentence without a full stop.
const std::string tail =
    ", so Corvane won’t update it. Run `codex update` in a terminal, or use the installer it "
    "came from; Restart Process then moves a running session onto the new version.";

// A global npm installation of Codex in a folder of its own, and an npm that answers its two
// questions as the test tells it to, through its environment.
class CodexInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix = folder.path() / "npm-global";
        packages = prefix / "lib/node_modules";
        script = writeFile(packages / "@openai/codex/bin/codex.js", "#!/usr/bin/env node\n");
        // The link is relative, so it is resolved from prefix/bin: one step up and then into lib
        // leads back to the script written above. Moving either folder alone would break the chain
        // that joins the codex on the PATH to npm's package.
        std::filesystem::create_directories(prefix / "bin");
        std::filesystem::create_symlink("../lib/node_modules/@openai/codex/bin/codex.js",
                                        prefix / "bin/codex");
        npm = writeFile(folder.path() / "tools/npm",
                        "#!/bin/sh\n"
                        "echo \"$@\" >> \"$NPM_LOG\"\n"
                        "case \"$1\" in\n"
                        "prefix) printf '%b' \"$PREFIX_OUT\"; printf '%b' \"$PREFIX_ERR\" >&2; "
                        "exit ${PREFIX_EXIT:-0};;\n"
                        "root) printf '%b' \"$ROOT_OUT\"; printf '%b' \"$ROOT_ERR\" >&2; "
                        "exit ${ROOT_EXIT:-0};;\n"
                        "esac\n");
        std::filesystem::permissions(npm, std::filesystem::perms::owner_all);
        // Codex and npm sit in separate folders so that a test can take one of them off the PATH
        // and keep the other. No system folder is listed, so the npm script must manage with what
        // its shell has built in.
        environment = {
            {"PATH", (prefix / "bin").string() + ":" + (folder.path() / "tools").string()},
            {"NPM_LOG", (folder.path() / "npm.log").string()},
            {"PREFIX_OUT", prefix.string() + "\\n"},
            {"ROOT_OUT", packages.string() + "\\n"},
        };
    }

    InstallationUpdate update() {
        return CodexInstallation::update(
            makeContext({.environment = environment, .home = folder.path()}));
    }

    // Runs a whole new update rather than looking at an earlier one, so npm may be asked again and
    // its log grows. A command in place of a refusal gives a marker text, which makes a comparison
    // fail readably.
    std::string refusal() {
        InstallationUpdate answer = update();
        auto *refused = std::get_if<InstallationUpdate::Refused>(&answer.value);
        if (!refused)
            return "(no refusal)";
        return refused->reason;
    }

    // A log that was never created reads as an empty string, so comparing with "" proves that npm
    // did not run at all.
    std::string npmLog() {
        std::ifstream log(folder.path() / "npm.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }

    TemporaryFolder folder;
    std::filesystem::path prefix, packages, script, npm;
    std::map<std::string, std::string> environment;
};

} // namespace

TEST_F(CodexInstallationTest, TheGlobalNpmInstallationIsUpdatedByNpm) {
    InstallationUpdate answer = update();
    auto *run = std::get_if<InstallationUpdate::Run>(&answer.value);
    ASSERT_TRUE(run) << refusal();
    EXPECT_EQ(run->command.executable, npm);
    EXPECT_EQ(run->command.arguments,
              (std::vector<std::string>{"install", "-g", "@openai/codex@latest"}));
    EXPECT_EQ(run->command.workingDirectory, folder.path());
    EXPECT_EQ(run->command.environment, environment);
    EXPECT_EQ(run->command.timeout, std::chrono::seconds(600));
    EXPECT_EQ(run->command.outputLimit, 16 * 1024 * 1024);
    EXPECT_TRUE(run->command.inheritsEnvironment);
    EXPECT_FALSE(run->command.standardInput);
    // Only the two questions ran; the update itself is the caller's to run.
    EXPECT_EQ(npmLog(), "prefix -g\nroot -g\n");
}

TEST_F(CodexInstallationTest, NoCodexOrNoNpm) {
    // With tools alone on the PATH npm could answer, yet the empty log shows that a missing Codex
    // ends the matter first.
    environment["PATH"] = (folder.path() / "tools").string();
    EXPECT_EQ(refusal(),
              "Codex was not found, and Corvane updates an installation rather than making one.");
    EXPECT_EQ(npmLog(), "");

    environment["PATH"] = (prefix / "bin").string();
    EXPECT_EQ(refusal(), "npm is not on the login shell’s PATH" + tail);
    EXPECT_EQ(npmLog(), "");
}

TEST_F(CodexInstallationTest, AnswersOfNpmThatAreNotOneAbsolutePath) {
    const std::string opening = "Corvane could not check which installation npm would update: ";
    struct Case {
        std::map<std::string, std::string> answers;
        std::string reason;
    };
    // The cases cover a path followed by a second line, a relative path, no output, and a failing
    // second question. In the last one the prefix answer is still good, so root is reached; its
    // error text comes before its output, and the final line break is dropped.
    std::vector<Case> cases{
        {{{"PREFIX_OUT", prefix.string() + "\\nnpm warn config something\\n"}},
         "npm prefix -g exited 0: " + prefix.string() + "\nnpm warn config something"},
        {{{"PREFIX_OUT", "lib/global\\n"}}, "npm prefix -g exited 0: lib/global"},
        {{{"PREFIX_OUT", ""}}, "npm prefix -g exited 0: no output"},
        {{{"ROOT_OUT", "out\\n"}, {"ROOT_ERR", "npm error broken\\n"}, {"ROOT_EXIT", "1"}},
         "npm root -g exited 1: npm error broken\nout"},
    };
    // Restored before each case, because the cases set different variables: a ROOT_EXIT of 1 left
    // over from one would spoil the next.
    auto original = environment;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.reason);
        environment = original;
        for (const auto &[name, value] : test.answers)
            environment[name] = value;
        EXPECT_EQ(refusal(), opening + test.reason);
    }

    // Without the execute permission npm is still found but cannot be started. The system's
    // wording goes between the brackets, so only the text around it is compared.
    std::filesystem::permissions(npm, std::filesystem::perms::owner_read);
    std::string unstarted = refusal();
    EXPECT_TRUE(unstarted.starts_with(opening + "npm prefix -g did not answer (")) << unstarted;
    EXPECT_TRUE(unstarted.ends_with(").")) << unstarted;
}

TEST_F(CodexInstallationTest, ACodexThatIsNotThisNpmsIsRefused) {
    const std::string notTheOne =
        "This Codex is not the one installed by the npm on Corvane’s PATH" + tail;

    // A Codex of its own, first on the PATH.
    writeFile(folder.path() / "elsewhere/codex", "#!/bin/sh\n");
    auto original = environment;
    environment["PATH"] = (folder.path() / "elsewhere").string() + ":" + original["PATH"];
    EXPECT_EQ(refusal(), notTheOne);

    // The package script itself, but npm's prefix links to another installation.
    environment = original;
    // npm's root answer still names the right packages folder here, and the override is the very
    // script inside it. The differing bin/codex under the prefix must be enough for a refusal.
    std::filesystem::path otherPrefix = folder.path() / "other";
    writeFile(otherPrefix / "bin/codex", "");
    environment["PREFIX_OUT"] = otherPrefix.string();
    EXPECT_EQ(
        CodexInstallation::update(makeContext(
            {.environment = environment, .home = folder.path(), .executableOverride = script})),
        InstallationUpdate::refused(notTheOne));
    // The same override with the true prefix is accepted, which shows that the refusal above came
    // from the prefix and not from the override.
    environment["PREFIX_OUT"] = prefix.string();
    EXPECT_TRUE(std::holds_alternative<InstallationUpdate::Run>(
        CodexInstallation::update(
            makeContext(
                {.environment = environment, .home = folder.path(), .executableOverride = script}))
            .value));

    // Everything links up, but the package script cannot be found through the file system.
    environment = original;
    // Paths and links on disk are all in order; only the metadata of the script fails. An
    // installation that cannot be confirmed must be refused like a foreign one.
    auto fileSystem = std::make_shared<FaultyFileSystem>();
    fileSystem->failMetadata(script);
    InstallationUpdate answer = CodexInstallation::update(
        makeContext({.environment = environment, .home = folder.path(), .fileSystem = fileSystem}));
    EXPECT_EQ(answer, InstallationUpdate::refused(notTheOne));
}
