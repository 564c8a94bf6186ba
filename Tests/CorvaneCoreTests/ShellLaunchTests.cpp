/*
 * Checks how a login shell is prepared and watched: the LANG value made from a locale name, the
 * environment handed on, the choice of shell program, and questions about a running process. The
 * LANG and environment tests mostly pass in their own locale check, so their results do not depend
 * on the machine. The rest use the real C library, files and processes, and the last one runs
 * programs in a pseudo terminal.
 */
#include "CorvaneCore/Execution/ShellLaunch.h"
#include "Support/Eventually.h"
#include "TerminalFixture.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace corvane::core {
namespace {

TEST(ShellLaunchLang, TakesThePartBeforeKeywordsWhenThatLocaleExists) {
    // Stands in for the C library's answer, so the cases hold whichever locales are installed.
    const auto known = [](const std::string &name) {
        return name == "en_GB.UTF-8" || name == "de_DE.UTF-8";
    };
    struct Case {
        std::string locale;
        std::string expected;
    };
    // The name is cut at "@" and gets ".UTF-8": "de_DE@calendar=gregorian;currency=EUR" becomes
    // "de_DE.UTF-8". In "@de_DE" the empty part before the sign is passed over. The fallback
    // "en_US.UTF-8" is returned although the check above rejects it, so it is not itself tested
    // for existence.
    for (const auto &entry : std::vector<Case>{
             {"en_GB", "en_GB.UTF-8"},
             {"de_DE@calendar=gregorian;currency=EUR", "de_DE.UTF-8"},
             {"@de_DE", "de_DE.UTF-8"},
             {"fr_FR", "en_US.UTF-8"},
             {"", "en_US.UTF-8"},
             {"@", "en_US.UTF-8"},
         }) {
        EXPECT_EQ(ShellLaunch::lang(entry.locale, known), entry.expected) << entry.locale;
    }
}

TEST(ShellLaunchLang, TheDefaultTestAsksTheCLibrary) {
    EXPECT_TRUE(ShellLaunch::localeExists("C.UTF-8"));
    EXPECT_FALSE(ShellLaunch::localeExists("xx_NOWHERE.UTF-8"));
    // Without a second argument, lang uses the real locale lookup, so this needs C.UTF-8 on the
    // machine.
    EXPECT_EQ(ShellLaunch::lang("C"), "C.UTF-8");
    EXPECT_EQ(ShellLaunch::lang("xx_NOWHERE"), "en_US.UTF-8");
}

TEST(ShellLaunchEnvironment, DropsWhatBelongsToTheShellAndAddsLangOnlyWhenNoLocaleIsSet) {
    // XPC_SERVICE_NAME goes but XPC_SERVICE_NAME_EXTRA stays, so that variable is matched by its
    // whole name and not as a prefix.
    const ShellLaunch::Environment app{
        {"PATH", "/usr/bin"},
        {"PWD", "/somewhere"},
        {"OLDPWD", "/before"},
        {"SHLVL", "3"},
        {"_", "/usr/bin/corvane"},
        {"DYLD_INSERT_LIBRARIES", "x"},
        {"__XPC_DYLD_LIBRARY_PATH", "x"},
        {"__XCODE_BUILT_PRODUCTS_DIR_PATHS", "x"},
        {"XPC_SERVICE_NAME", "x"},
        {"XPC_SERVICE_NAME_EXTRA", "kept"},
        {"XPC_FLAGS", "x"},
        {"TMUX", "/tmp/t,1,0"},
        {"CLAUDECODE", "1"},
    };
    const auto always = [](const std::string &) { return true; };
    // The whole map is compared, so a variable that slips through fails this just as a missing one
    // does.
    EXPECT_EQ(ShellLaunch::environment(app, "en_GB", always),
              (ShellLaunch::Environment{
                  {"COLORTERM", "truecolor"},
                  {"CORVANE", "1"},
                  {"LANG", "en_GB.UTF-8"},
                  {"PATH", "/usr/bin"},
                  {"TERM", "xterm-256color"},
                  {"TERM_PROGRAM", "Corvane"},
                  {"XPC_SERVICE_NAME_EXTRA", "kept"},
              }));

    // A locale set through one of these three must survive. With LC_ALL given, for example, no
    // LANG is added from "en_GB".
    for (const char *variable : {"LANG", "LC_ALL", "LC_CTYPE"}) {
        auto withLocale = app;
        withLocale[variable] = "de_DE.UTF-8";
        const auto result = ShellLaunch::environment(withLocale, "en_GB", always);
        EXPECT_EQ(result.at(variable), "de_DE.UTF-8");
        EXPECT_EQ(result.contains("LANG"), std::string(variable) == "LANG") << variable;
    }
}

TEST(ShellLaunchLoginShell, TakesTheFirstExecutableCandidate) {
    testing::TemporaryFolder folder;
    // A stream creates a file without execute permission, so this candidate exists but cannot be
    // run.
    const auto notExecutable = folder.path() / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\n";

    const auto shell = ShellLaunch::loginShell({{"SHELL", notExecutable.string()}});
    // The password database's shell wins when it is executable; otherwise nothing qualifies.
    EXPECT_NE(shell, notExecutable);
    EXPECT_EQ(::access(shell.c_str(), X_OK), 0);
    EXPECT_TRUE(shell.is_absolute());
    // A folder's execute bit means it can be searched, so a permission check alone would accept
    // it. The result has to match the one with no SHELL at all.
    EXPECT_EQ(ShellLaunch::loginShell({{"SHELL", folder.path().string()}}),
              ShellLaunch::loginShell({}));
}

TEST(ShellLaunchProcesses, AnswerNothingForAProcessThatIsNotThere) {
    EXPECT_FALSE(ShellLaunch::workingDirectory(0x3fffffff));
    EXPECT_FALSE(ShellLaunch::foregroundProgram(0x3fffffff));
    EXPECT_EQ(ShellLaunch::workingDirectory(::getpid()), std::filesystem::current_path());
}

CORVANE_STRING_WARNINGS_OFF
TEST(ShellLaunchProcesses, NamesTheForegroundProgramByItsFirstArgumentUpToThirtyTwoBytes) {
    testing::TemporaryFolder folder;
    struct Case {
        std::string program;
        std::string expected;
    };
    // The third name is exactly 32 bytes and stays whole, while the fourth has 35 and loses its
    // last three. Names above 15 bytes also show that the answer is not Linux's short command
    // name, which is cut there.
    for (const Case &c : std::vector<Case>{
             {"sleep", "sleep"},
             {"a-program-with-a-long-name", "a-program-with-a-long-name"},
             {"exactly-thirty-two-bytes-long-xx", "exactly-thirty-two-bytes-long-xx"},
             {"a-name-longer-than-thirty-two-bytes", "a-name-longer-than-thirty-two-by"},
         }) {
        SCOPED_TRACE(c.program);
        const auto program = folder.path() / c.program;
        // The link lets sleep run under a chosen name. The shell passes the full path as first
        // argument, yet only its last part is expected.
        std::filesystem::create_symlink("/bin/sleep", program);
        PseudoTerminal shell("/bin/sh", {"sh"}, testing::plainEnvironment(), folder.path(), 80, 24,
                             false, false);
        shell.start([](Bytes) { return false; }, nullptr, nullptr);
        shell.write(testing::bytesOf("'" + program.string() + "' 30\n"));
        std::optional<std::string> seen;
        // The shell needs a moment to start the program, so earlier answers may differ and are
        // asked for again.
        corvane::testing::eventually(
            [&] {
                seen = ShellLaunch::foregroundProgram(shell.pid());
                return seen == c.expected;
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(testing::patience),
            std::chrono::milliseconds(20));
        EXPECT_EQ(seen, c.expected);
        // The program would sleep for 30 seconds, so the shell is killed instead of waited for.
        shell.signal(SIGKILL);
    }
}
CORVANE_STRING_WARNINGS_ON

} // namespace
} // namespace corvane::core
