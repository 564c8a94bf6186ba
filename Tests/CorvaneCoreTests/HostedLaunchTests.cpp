/*
 * Checks how a launch hands its environment to a program that tmux starts: the text of the
 * environment file, the modes of the file and its folder, and the shell wrapper that sources the
 * file before it execs the program. Several tests run the wrapper for real under /bin/sh through
 * launch(), over a made-up server environment, and look at what the program saw. There the file
 * must be written before launch() is called, because the wrapper reads it once and then removes
 * it. The other tests compare returned values or look at the files on disk.
 */
#include "CorvaneCore/System/HostedLaunch.h"
#include "CorvaneCore/System/ShellEnvironment.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemError.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

using corvane::testing::TemporaryFolder;

using corvane::testing::fileText;

// The mask drops the file type, so a folder closed to others compares as 0700 and not as 040700.
mode_t modeOf(const std::filesystem::path &path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// What tmux does: "/bin/sh" "-c" <wrapper> "corvane-env" <file> <folder> <program> <args>...,
// started with the tmux server's environment.
CommandResult launch(const std::string &wrapper, const std::filesystem::path &file,
                     const std::filesystem::path &folder, std::vector<std::string> program,
                     std::map<std::string, std::string> serverEnvironment) {
    Command command;
    command.executable = "/bin/sh";
    // After `sh -c <script>` the next word becomes $0, so the file is $1, the folder $2 and the
    // program starts at $3. That is why the wrapper does `shift 2` before `exec "$@"`.
    command.arguments = {"-c", wrapper, "corvane-env", file.string(), folder.string()};
    command.arguments.insert(command.arguments.end(), program.begin(), program.end());
    command.environment = std::move(serverEnvironment);
    command.timeout = 30s;
    return SystemCommandRunner(500ms).run(command);
}

// TMUX and TERM are names the wrapper keeps. HOME, SERVER_ONLY and PATH must go unless the file
// sets them again. The useless PATH also shows that the wrapper needs no lookup to find its own
// tools.
const std::map<std::string, std::string> serverEnvironment{
    {"TMUX", "/tmp/tmux-0/default,42,0"}, {"TERM", "tmux-256color"}, {"HOME", "/home/server"},
    {"SERVER_ONLY", "must not leak"},     {"PATH", "/server/bin"},
};

} // namespace

TEST(HostedLaunchTest, KnowsWhichNamesShCanHold) {
    // A name is ASCII letters, digits and underscores and does not begin with a digit. The two
    // bytes of the accented letter are refused for that reason, although a locale might call it a
    // letter.
    const std::pair<const char *, bool> cases[] = {
        {"PATH", true}, {"_X", true},           {"a1_b", true},         {"_", true},    {"", false},
        {"1A", false},  {"with-hyphen", false}, {"caf\xc3\xa9", false}, {"A B", false},
    };
    for (const auto &[name, portable] : cases)
        EXPECT_EQ(HostedLaunch::isPortableName(name), portable) << name;
}

TEST(HostedLaunchTest, WritesEachPortableVariableQuotedInOrderThenTheUnsets) {
    // The map sorts by byte, which gives the order A, EMPTY, _X, b below. The hyphen, the leading
    // digit and the accented letter rule out three names; PWD and _ belong to the shell; TERM and
    // TMUX are in the leave set.
    std::map<std::string, std::string> variables{
        {"b", "plain"},    {"A", "it's"},        {"_X", "two\nlines"}, {"with-hyphen", "x"},
        {"1A", "x"},       {"caf\xc3\xa9", "x"}, {"PWD", "/p"},        {"_", "/usr/bin/env"},
        {"TERM", "xterm"}, {"TMUX", "/t"},       {"EMPTY", ""},
    };
    // The leave set holds back exports but not unsets, so TMUX is still unset. The unsets keep the
    // caller's order and duplicates, and bad-name is dropped because sh could not take it.
    auto text = HostedLaunch::environmentFile(variables, {"TMUX", "bad-name", "TMUX_PANE", "TMUX"},
                                              HostedLaunch::tmuxOwned());
    // Single quotes keep everything literal, even a newline. A quote inside closes the string,
    // adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
    EXPECT_EQ(text, "# Written by Corvane for one launch; read once and deleted.\n"
                    "export A='it'\\''s'\n"
                    "export EMPTY=''\n"
                    "export _X='two\nlines'\n"
                    "export b='plain'\n"
                    "unset TMUX\n"
                    "unset TMUX_PANE\n"
                    "unset TMUX\n");

    // The shell's own names stay out whatever the leave set holds.
    EXPECT_EQ(HostedLaunch::environmentFile({{"PWD", "/p"}, {"SHLVL", "3"}}, {}, {}),
              HostedLaunch::environmentFile({}, {}, {}));
    EXPECT_EQ(HostedLaunch::environmentFile({}, {}, {}),
              "# Written by Corvane for one launch; read once and deleted.\n");
}

TEST(HostedLaunchTest, TheWrapperReadsExactlyAsSpecified) {
    // The loop unsets the inherited names before the file is sourced; the other way round it would
    // wipe what the file had just set. The file is removed only if sourcing succeeded, and exec
    // then puts the program in the shell's place.
    EXPECT_EQ(
        HostedLaunch::wrapper(),
        R"(for v in $('/usr/bin/env' | '/usr/bin/sed' -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'); do case "$v" in TMUX|TMUX_PANE|TERM|TERM_PROGRAM|TERM_PROGRAM_VERSION) ;; *) unset "$v" 2>/dev/null ;; esac; done; . "$1" && '/bin/rm' -f "$1"; cd "$2" || exit 125; shift 2; exec "$@")");
}

TEST(HostedLaunchTest, StartsTheProgramWithExactlyTheFilesEnvironmentAndRemovesTheFile) {
    TemporaryFolder temporary;
    auto launchFolder = temporary.path() / "launch";
    auto file = launchFolder / "environment";
    auto workFolder = temporary.path() / "work";
    std::filesystem::create_directory(workFolder);

    // Quotes, a newline, a dollar sign and backticks would each change or run something if the
    // value were not quoted whole.
    std::map<std::string, std::string> variables{
        {"PATH", "/usr/bin:/bin"},
        {"QUOTED", "it's \"here\"\nand $HOME `there`"},
        {"TERM", "ignored: tmux owns it"},
        {"HOME", "/home/user"},
    };
    HostedLaunch::writeEnvironmentFile(
        file, HostedLaunch::environmentFile(variables, {}, HostedLaunch::tmuxOwned()));
    // The launch folder was not made by the test, so writing the file has to create it, and with
    // this mode.
    EXPECT_EQ(modeOf(launchFolder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // With -0 the entries end in NUL, so the newline inside QUOTED cannot be taken for the start
    // of another variable.
    auto result = launch(HostedLaunch::wrapper(), file, workFolder, {"/usr/bin/env", "-0"},
                         serverEnvironment);
    ASSERT_EQ(result.exitCode, 0) << result.errorText();
    auto seen = ShellEnvironment::parse(result.standardOutput);
    // The file leaves PWD out; this value comes from the wrapper's `cd`. The shell's own names are
    // then erased, since the shell may add them itself.
    EXPECT_EQ(seen["PWD"], workFolder.string());
    for (const auto &name : HostedLaunch::shellOwned())
        seen.erase(name);
    // HOME comes from the file and not from the server's /home/server, TMUX and TERM come from the
    // server, and SERVER_ONLY is absent.
    std::map<std::string, std::string> expected{
        {"PATH", "/usr/bin:/bin"}, {"QUOTED", "it's \"here\"\nand $HOME `there`"},
        {"HOME", "/home/user"},    {"TMUX", "/tmp/tmux-0/default,42,0"},
        {"TERM", "tmux-256color"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(HostedLaunchTest, ExitsWith125WhenTheFolderIsMissingAndKeepsAFileItCouldNotSource) {
    TemporaryFolder temporary;
    auto file = temporary.path() / "launch" / "environment";

    HostedLaunch::writeEnvironmentFile(file, HostedLaunch::environmentFile({}, {}, {}));
    auto missingFolder =
        launch(HostedLaunch::wrapper(), file, temporary.path() / "gone", {"/bin/true"}, {});
    // /bin/true would have given 0, so the 125 is the wrapper's own and the program was not
    // started.
    EXPECT_EQ(missingFolder.exitCode, 125);
    // Sourced before the folder was tried, so read once and deleted all the same.
    EXPECT_FALSE(std::filesystem::exists(file));

    HostedLaunch::writeEnvironmentFile(file, "export BROKEN='never closed\n");
    // The open quote is a syntax error inside `.`, a special built-in, so a non-interactive sh
    // stops there and reaches neither the removal nor the program.
    auto broken = launch(HostedLaunch::wrapper(), file, temporary.path(), {"/bin/echo", "ran"}, {});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_EQ(broken.outputText(), "");
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(HostedLaunchTest, QuotesProgramPathsThatHoldASingleQuote) {
    TemporaryFolder temporary;
    auto tools = temporary.path() / "it's tools";
    std::filesystem::create_directory(tools);
    // Links give the real tools awkward paths, so the script can be run and not just compared as
    // text.
    std::filesystem::create_symlink("/usr/bin/env", tools / "e'nv");
    std::filesystem::create_symlink("/usr/bin/sed", tools / "se'd");
    std::filesystem::create_symlink("/bin/rm", tools / "r'm");
    auto script = HostedLaunch::wrapperScript(tools / "e'nv", tools / "se'd", tools / "r'm");
    EXPECT_TRUE(script.starts_with("for v in $('" + temporary.path().string() +
                                   "/it'\\''s tools/e'\\''nv' | '"))
        << script;

    auto file = temporary.path() / "launch" / "environment";
    HostedLaunch::writeEnvironmentFile(file,
                                       HostedLaunch::environmentFile({{"ONLY", "this"}}, {}, {}));
    auto result = launch(script, file, temporary.path(), {"/usr/bin/env"}, serverEnvironment);
    ASSERT_EQ(result.exitCode, 0) << result.errorText();
    // SERVER_ONLY can be gone only if the quoted env and sed both ran, and the file only if the
    // quoted rm did.
    EXPECT_NE(result.outputText().find("ONLY=this\n"), std::string::npos);
    EXPECT_EQ(result.outputText().find("SERVER_ONLY"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(HostedLaunchTest, WritesTheFileWholeAndOnlyWhereNoOtherUserCanRead) {
    TemporaryFolder temporary;
    auto folder = temporary.path() / "launch";
    auto file = folder / "environment";

    HostedLaunch::writeEnvironmentFile(file, "first\n");
    HostedLaunch::writeEnvironmentFile(file, "second\n");
    EXPECT_EQ(fileText(file), "second\n");
    EXPECT_EQ(modeOf(file), 0600u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);

    // Set by chmod because the mode from create_directory depends on the umask.
    auto open = temporary.path() / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    try {
        HostedLaunch::writeEnvironmentFile(open / "environment", "secret\n");
        ADD_FAILURE() << "wrote into a folder others can read";
    } catch (const SystemError &error) {
        // The error names the folder, which is what was refused, and not the file.
        EXPECT_EQ(error.path(), open);
    }
    EXPECT_TRUE(std::filesystem::is_empty(open));

    try {
        // One missing level is made, as in the tests above, but not two: "a" does not exist, so
        // making "a/b" fails as not found.
        HostedLaunch::writeEnvironmentFile(temporary.path() / "a" / "b" / "environment", "x");
        ADD_FAILURE() << "made a folder with its parents";
    } catch (const SystemError &error) {
        EXPECT_EQ(error.operation(), "mkdir");
        EXPECT_TRUE(error.isNotFound());
    }
}

TEST(HostedLaunchTest, ReadsTheRejoinedEntryFromSessionMetadata) {
    using Metadata = std::map<std::string, std::string>;
    // The second half of a result says whether the entry is known. "none" and an empty value both
    // record that there is none; a Remote Control name with no record leaves it unknown; with
    // neither variable, it is known that there is none.
    const std::pair<Metadata, HostedLaunch::RejoinedEntry> cases[] = {
        {{{"CORVANE_REJOINED_ENTRY", "entry-7"}}, {"entry-7", true}},
        {{{"CORVANE_REJOINED_ENTRY", "none"}, {"CORVANE_REMOTE_CONTROL_NAME", "n"}},
         {std::nullopt, true}},
        {{{"CORVANE_REJOINED_ENTRY", ""}}, {std::nullopt, true}},
        {{{"CORVANE_REMOTE_CONTROL_NAME", "n"}}, {std::nullopt, false}},
        {{}, {std::nullopt, true}},
    };
    for (const auto &[metadata, expected] : cases)
        EXPECT_EQ(HostedLaunch::rejoinedEntry(metadata), expected) << metadata.size();
}
