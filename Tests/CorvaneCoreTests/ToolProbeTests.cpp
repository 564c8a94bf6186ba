/*
 * Runs a probe's generated shell script under a real /bin/sh against small stub programs in a
 * temporary home, then checks what is read from the output. The fixture makes the folders, writes
 * the stubs and carries the script through the command runner and the start mark to the parsed
 * answers. Two tests go that whole way, once with and once without a runtime folder: one for paths
 * and versions, one for processes left behind. The last test needs no shell and hands written text
 * straight to the parser.
 */
#include "CorvaneCore/Remote/Connection/ToolProbe.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/LeftProcesses.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

class ToolProbeTests : public ::testing::Test {
protected:
    void SetUp() override {
        root = temporary.path();
        std::filesystem::create_directories(root / "home" / "bin");
        std::filesystem::create_directories(root / "rt");
    }

    std::filesystem::path program(const std::string &name, const std::string &body) {
        const auto path = root / "home" / "bin" / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the mode is changed and before anything tries to run the file.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Runs the probe as a machine would: /bin/sh reading it, with the test's home.
    std::optional<std::map<std::string, ToolProbe::Answer>> probe(const ToolProbe &probe) {
        Command command;
        command.executable = "/bin/sh";
        command.arguments = {"-s"};
        // With -s the shell reads its commands from standard input, so the script never has to
        // exist as a file.
        command.standardInput = probe.script().data();
        // Paths such as ~/bin/claude resolve against this value, which keeps the probe away from
        // the real home of whoever runs the tests.
        command.environment = {{"HOME", (root / "home").string()}};
        command.inheritsEnvironment = true;
        command.timeout = 30s;
        const auto result = SystemCommandRunner(200ms).run(command);
        const auto answer = RemoteScript::output(result.standardOutput, probe.script().startMark);
        if (!answer)
            return std::nullopt;
        // A missing start mark and a rejected answer both reach the caller as nullopt, so the
        // callers' ASSERT_TRUE covers either.
        return probe.answers(*answer, result.exitCode);
    }

    corvane::testing::TemporaryFolder temporary{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path root;
};

TEST_F(ToolProbeTests, LooksAtEachProgramAndReadsItsVersion) {
    // The version must come from the first line and stop at the space: 2.0.14, not the later
    // 9.9.9.
    program("claude", "echo '2.0.14 (Claude Code) extra words'; echo 9.9.9");
    // The leading name is skipped, while the pre-release and build parts stay in the version.
    program("codex", "echo 'codex-cli 0.46.0-alpha.1+build'");
    // Two numbers are not enough for a version, so this program is found but has none.
    program("short", "echo 'version 1.2'");
    // Only standard output counts; a version written to standard error is ignored.
    program("quiet", "echo 3.4.5 >&2");
    // With exec the sleep takes the place of the stub's shell, so the process to be stopped is the
    // sleep itself and not a parent of it.
    program("slow", "exec sleep 600");
    // Written without the chmod that program() does, so the file exists but must be answered
    // without metadata.
    std::ofstream(root / "home" / "bin" / "plain") << "not executable";
    for (const bool withRuntimeFolder : {true, false}) {
        // The keys mix home-relative and absolute paths. The closing 1 is the wait handed to the
        // script, kept small because the slow program uses it up in both rounds.
        const ToolProbe probe(
            {{"claude", "~/bin/claude"},
             {"codex", (root / "home" / "bin" / "codex").string()},
             {"short", "~/bin/short"},
             {"quiet", "~/bin/quiet"},
             {"slow", "~/bin/slow"},
             {"plain", "~/bin/plain"},
             {"missing", "/nonexistent/tool"}},
            RemoteConnectReport::StatDialect::gnu, std::string("/usr/bin:/bin"),
            withRuntimeFolder ? std::optional((root / "rt").string()) : std::nullopt, 1);
        const auto answers = this->probe(probe);
        ASSERT_TRUE(answers);
        const auto &claude = answers->at("claude");
        // The answer holds the expanded path, not the ~ form that was asked for.
        EXPECT_EQ(claude.path, (root / "home" / "bin" / "claude").string());
        ASSERT_TRUE(claude.metadata);
        EXPECT_EQ(claude.metadata->size, std::filesystem::file_size(claude.path));
        EXPECT_EQ(claude.version, "2.0.14");
        EXPECT_EQ(answers->at("codex").version, "0.46.0-alpha.1+build");
        EXPECT_TRUE(answers->at("short").metadata);
        EXPECT_EQ(answers->at("short").version, std::nullopt);
        EXPECT_EQ(answers->at("quiet").version, std::nullopt);
        // A program that never answers is cut off and the probe still ends.
        EXPECT_TRUE(answers->at("slow").metadata);
        EXPECT_EQ(answers->at("slow").version, std::nullopt);
        EXPECT_FALSE(answers->at("plain").metadata);
        // A path with nothing behind it still gets an entry, with the path alone filled in.
        EXPECT_EQ(answers->at("missing"), (ToolProbe::Answer{"/nonexistent/tool", {}, {}}));
    }
    // Checked after both rounds: whatever the probe put in the runtime folder must be gone again.
    EXPECT_TRUE(std::filesystem::is_empty(root / "rt"));
}

// Each version is read beside a watchdog that would stop a program that never answers; once the
// program has answered, the watchdog and its sleep are gone before the probe ends.
TEST_F(ToolProbeTests, LeavesNoProcessOfItsOwnRunning) {
    program("claude", "echo '2.0.14 (Claude Code)'");
    for (const bool withRuntimeFolder : {true, false}) {
        // The wait of 15 is far longer than the stub needs, so a watchdog that was not ended would
        // still be there to be found below.
        const ToolProbe probe(
            {{"claude", "~/bin/claude"}}, RemoteConnectReport::StatDialect::gnu,
            std::string("/usr/bin:/bin"),
            withRuntimeFolder ? std::optional((root / "rt").string()) : std::nullopt, 15);
        const auto answers = this->probe(probe);
        ASSERT_TRUE(answers);
        EXPECT_EQ(answers->at("claude").version, "2.0.14");
        std::string left;
        // The arguments are gathered as text so that a failure prints which processes stayed.
        for (const auto &process : corvane::testing::LeftProcesses::find())
            left += process.arguments + "\n";
        EXPECT_EQ(left, "") << (withRuntimeFolder ? "with" : "without") << " a runtime folder";
        // Ends leftovers of this round, so that they are not counted again in the next one.
        corvane::testing::LeftProcesses::endAll();
    }
}

TEST_F(ToolProbeTests, OnlyACompleteAnswerIsRead) {
    // A wait of 0 is raised to 1, as the CV_WAIT line checked below shows.
    const ToolProbe probe({{"a", "/x"}}, RemoteConnectReport::StatDialect::bsd, std::nullopt,
                          std::nullopt, 0);
    EXPECT_EQ(probe.keys(), std::vector<std::string>{"a"});
    EXPECT_NE(probe.script().body.find("CV_WAIT=1\n"), std::string::npos);
    EXPECT_NE(probe.script().body.find("CV_STAT='bsd'"), std::string::npos);
    const auto read = [&](const std::string &text, int status = 0) {
        return probe.answers(bytes::fromText(text), status);
    };
    // The end line alone is a complete answer about no program: a map that is present but empty,
    // unlike the nullopt of the next two cases.
    EXPECT_EQ(read("end\n"), (std::map<std::string, ToolProbe::Answer>{}));
    // Without the end line the output may have been cut short, so even a well-formed line is
    // refused.
    EXPECT_FALSE(read("a\t/x\t1 2 3\t\n"));
    // A failing exit status refuses the answer although the end line is there.
    EXPECT_FALSE(read("a\t/x\t1 2 3\t\nend\n", 1));
    // The first line has two numbers where three are needed and no version at the start of its
    // last field, so only /x is kept. The key b was never asked for and is dropped, and the later
    // empty line for a does not replace the first.
    const auto answers = read("a\t/x\t1 2\tv 1.2.3\nb\t/y\t1 2 3\t1.0.0\na\t\t\t\nend\n");
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->size(), 1u);
    EXPECT_EQ(answers->at("a"), (ToolProbe::Answer{"/x", {}, {}}));
    // One field that is not a number voids the metadata, but the line itself is still read.
    EXPECT_EQ(read("a\t/x\tx 2 3\t1.2.3\nend\n")->at("a").metadata, std::nullopt);

    const auto empty =
        ToolProbe({}, RemoteConnectReport::StatDialect::gnu, std::nullopt, std::nullopt, 5);
    EXPECT_TRUE(probe.answers(bytes::fromText("end\n"), 0)->empty());
    // A probe of no paths takes no line as an answer.
    EXPECT_TRUE(empty.keys().empty());
    EXPECT_TRUE(empty.answers(bytes::fromText("a\t/x\tx 2 3\t1.2.3\nend\n"), 0)->empty());
}

} // namespace
} // namespace corvane::core
