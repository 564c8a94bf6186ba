/*
 * Builds connect scripts, runs them either over a real SSH server or in a local shell, and checks
 * the report that the same ConnectScript reads from the output. The report has to come from the
 * script that produced the output, since the marks around the answer differ from script to script.
 * The SSH tests first bring up a master connection, run their commands through it and close it at
 * the end. The local ones point the cache at a temporary folder, so that what a script creates or
 * leaves alone can be checked on disk.
 */
#include "CorvaneCore/Remote/Connection/ConnectScript.h"
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Connection/ThisComputer.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "Support/LeftProcesses.h"
#include "Support/SSHServerFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/time.h>

namespace corvane::core {
namespace {

using corvane::testing::TemporaryFolder;

using namespace std::chrono_literals;
using testing::SSHServer;

// Twelve lowercase hex characters, the form that the constructor accepts; the last test tries
// others.
const std::string installID = "0123456789ab";

// Runs a script on this computer the way a machine runs it, with a private cache folder.
CommandResult runHere(const RemoteScript &script, const std::filesystem::path &cache) {
    // The script goes in on standard input and "-s" makes the shell read it from there, so no
    // script file is left in the folders the tests inspect.
    Command command;
    command.executable = "/bin/sh";
    command.arguments = {"-s"};
    command.standardInput = script.data();
    // A plain login shell keeps the person's own start-up files out of the test.
    command.environment = {{"XDG_CACHE_HOME", cache.string()}, {"SHELL", "/bin/sh"}};
    command.inheritsEnvironment = true;
    command.timeout = 30s;
    return SystemCommandRunner(200ms).run(command);
}

// Ends the master connection a test started.
void closeMaster(const SSHServer &server, SystemCommandRunner &local) {
    Command exit;
    exit.executable = server.ssh();
    exit.arguments = server.transport().exitArguments();
    exit.inheritsEnvironment = true;
    exit.timeout = 5s;
    local.run(exit);
}

// Gives the first field of each record in the order received, so a caller can check both which
// records came and where the answer stopped. A record must have at least one field.
std::vector<std::string> keysOf(const Bytes &answer) {
    std::vector<std::string> keys;
    for (const auto &record : RemoteConnectReport::records(answer))
        keys.push_back(bytes::toText(record.front()));
    return keys;
}

TEST(ConnectScriptTests, ReadsTheComputerOverSSH) {
    CORVANE_START_SSH_SERVER(server);
    const auto local = std::make_shared<SystemCommandRunner>(200ms);
    ASSERT_EQ(MachineConnection::startMaster(server->transport(), *local, 30s).kind,
              MachineConnection::MasterStart::Kind::up);
    SSHCommandRunner runner(server->transport(), local);
    // The last argument names the server's own configuration file, so the session limit is read
    // from the fixture's settings and not from this computer's.
    const ConnectScript connect(installID, std::nullopt, true, ConnectScript::Reach::unchecked(),
                                {}, (server->folder() / "sshd_config").string());
    const auto result = runner.run(connect.script(), 30s, 8 * 1024 * 1024);
    ASSERT_EQ(result.exitStatus, 0) << result.errorText;
    // The runner's output is without the start mark's line, yet the report is read from an answer
    // that has it, so the line is put back first. The tests that use runHere pass the shell's
    // output on as it is.
    Bytes output = bytes::fromText(connect.script().startMark + "\n");
    output.insert(output.end(), result.output.begin(), result.output.end());
    const auto report = connect.report(output);

    EXPECT_EQ(report.system.kind, RemoteConnectReport::System::Kind::linux);
    EXPECT_EQ(report.user, SSHServer::userName());
    EXPECT_EQ(report.userland, RemoteConnectReport::Userland::gnu);
    EXPECT_EQ(report.stat, RemoteConnectReport::StatDialect::gnu);
    EXPECT_EQ(report.maxSessions, 10);
    if (const auto here = ThisComputer::hardware()) {
        // The destination leads back to this very computer, and its identity says so.
        ASSERT_TRUE(report.identity);
        EXPECT_EQ(report.identity->hardwarePart(), *here);
        EXPECT_EQ(report.identity->uid, static_cast<std::int64_t>(::getuid()));
    }
    EXPECT_EQ(report.runtimeFolder, (server->folder() / "cache" / "corvane" / installID).string());
    EXPECT_EQ(report.runtimeState.kind, RemoteConnectReport::RuntimeState::Kind::ready);
    EXPECT_NE(report.environmentSource, RemoteConnectReport::EnvironmentSource::none);
    EXPECT_TRUE(report.environment.count("PATH"));
    // This variable describes one SSH connection and would be wrong for a session that outlives
    // it.
    EXPECT_FALSE(report.environment.count("SSH_CONNECTION"));
    ASSERT_TRUE(report.fileTools);
    EXPECT_EQ(report.fileTools->digest, RemoteFileTools::Digest::sha256sum);
    EXPECT_EQ(report.fileTools->copier, RemoteFileTools::Copier::gnu);
    EXPECT_EQ(report.fileTools->isCaseSensitive, true);
    EXPECT_TRUE(report.now.has_value());
    EXPECT_NE(report.hostedState.kind, RemoteConnectReport::HostedState::Kind::failed);
    if (::access("/usr/bin/git", X_OK) == 0) {
        EXPECT_EQ(report.toolPaths.at("git"), "/usr/bin/git");
    }

    // Connecting to a computer that shows another identity stops right after saying so.
    const ConnectScript wrong(installID, std::nullopt, false,
                              ConnectScript::Reach::connect("linux:other:uid:0"), {});
    // The expected identity cannot match, so the answer holds the system, the identity found and
    // the end, with none of the later records such as the environment or tools.
    const auto stopped = runner.run(wrong.script(), 30s, 1 << 20);
    EXPECT_EQ(keysOf(stopped.output), (std::vector<std::string>{"os", "identity", "end"}));

    closeMaster(*server, *local);
}

// tcsh takes neither -lc nor -ilc, so no login capture answers; the sessions still get the
// home, account, shell and search path sshd gave.
TEST(ConnectScriptTests, ACshLoginShellKeepsWhatSshdGave) {
    if (::getuid() != 0)
        GTEST_SKIP() << "an account of its own can only be made as root";
    if (::access("/usr/bin/tcsh", X_OK) != 0 || ::access("/usr/sbin/useradd", X_OK) != 0)
        GTEST_SKIP() << "tcsh or useradd is not installed (scripts/setup installs tcsh)";
    // The process number keeps two runs at the same time from asking for the same account name.
    const std::string user = "cvtcsh" + std::to_string(::getpid());
    const auto local = std::make_shared<SystemCommandRunner>(200ms);
    // The first element is the program and the rest its arguments, so the list must not be empty.
    // True means that it ran and exited with 0.
    auto admin = [&](std::vector<std::string> arguments) {
        Command command;
        command.executable = arguments.front();
        command.arguments.assign(arguments.begin() + 1, arguments.end());
        command.inheritsEnvironment = true;
        command.timeout = 30s;
        return local->run(command).exitCode == 0;
    };
    // "*" leaves the account without a password yet not locked: sshd admits it by key.
    if (!admin({"/usr/sbin/useradd", "-M", "-N", "-p", "*", "-s", "/usr/bin/tcsh", user}))
        GTEST_SKIP() << "the account " << user << " could not be made";
    // The destructor removes the account however the test ends, also when an ASSERT returns early.
    // It is declared after the account was made, so a skip above removes nothing, and before the
    // server, so the account goes after the server does.
    struct Account {
        std::function<void()> remove;
        ~Account() { remove(); }
    } account{[&] { admin({"/usr/sbin/userdel", user}); }};

    CORVANE_START_SSH_SERVER_FOR(server, user);
    ASSERT_EQ(MachineConnection::startMaster(server->transport(), *local, 30s).kind,
              MachineConnection::MasterStart::Kind::up);
    SSHCommandRunner runner(server->transport(), local);
    const ConnectScript connect(installID, std::nullopt, false, ConnectScript::Reach::unchecked(),
                                {});
    const auto result = runner.run(connect.script(), 30s, 8 * 1024 * 1024);
    ASSERT_EQ(result.exitStatus, 0) << result.errorText;
    Bytes output = bytes::fromText(connect.script().startMark + "\n");
    output.insert(output.end(), result.output.begin(), result.output.end());
    const auto report = connect.report(output);

    EXPECT_EQ(report.user, user);
    EXPECT_EQ(report.environmentSource, RemoteConnectReport::EnvironmentSource::sshd);
    // A copy, because operator[] needs a map it can change. A variable that is missing reads as an
    // empty string and fails its comparison instead of throwing.
    auto given = report.environment;
    EXPECT_EQ(given["HOME"], (server->folder() / "home").string());
    EXPECT_EQ(given["USER"], user);
    EXPECT_EQ(given["LOGNAME"], user);
    EXPECT_EQ(given["SHELL"], "/usr/bin/tcsh");
    EXPECT_FALSE(given["PATH"].empty());

    closeMaster(*server, *local);
}

TEST(ConnectScriptTests, LookingOnlyCreatesNothing) {
    TemporaryFolder cache;
    // The staging file's name is well formed, so it is the look-only reach, and not a rejected
    // name, that leaves the removal count without a value below.
    const ConnectScript look(installID, std::nullopt, false, ConnectScript::Reach::lookOnly(),
                             {{"/tmp/.corvane-save-" + std::string(32, 'a') + ".part", "/tmp/x"}});
    const auto result = runHere(look.script(), cache.path());
    const auto report = look.report(result.standardOutput);
    EXPECT_EQ(report.runtimeState.kind, RemoteConnectReport::RuntimeState::Kind::lookedOnly);
    EXPECT_FALSE(report.stagingFilesRemoved.has_value());
    // Either answer is right, depending on whether this computer has tmux: without it that is
    // reported, and with it the script says that it did not ask.
    EXPECT_TRUE(report.hostedState.kind == RemoteConnectReport::HostedState::Kind::noTmux ||
                report.hostedState.reason == "not asked");
    // A connecting script keeps its runtime folder under this path, so its absence shows that
    // looking made none.
    EXPECT_FALSE(std::filesystem::exists(cache.path() / "corvane"));
}

TEST(ConnectScriptTests, WorksOutSSHDsSessionLimit) {
    TemporaryFolder folder;
    const auto write = [&](const std::string &name, const std::string &text) {
        std::ofstream(folder.path() / name) << text;
    };
    // A chain of includes nine files deep: the last is beyond the reader's depth.
    for (int depth = 1; depth <= 8; ++depth)
        write("chain" + std::to_string(depth),
              depth == 8 ? "MaxSessions 3\n" : "Include chain" + std::to_string(depth + 1) + "\n");
    // Lower case and an equals sign are valid in sshd's configuration, so the reader has to take
    // this form as well.
    write("included", "maxsessions=7\n");
    // The lowest limit that may apply is expected. A Match block can lower the global value, 20
    // and 5 giving 5, but not raise it: 30 in a block with no global value gives 10, sshd's
    // default. Of two global lines the first counts, as in sshd, so 4 and 8 give 4. An empty
    // string means that no limit is reported, as when the setting is just in a comment or lies too
    // deep in the includes.
    const std::pair<std::string, std::string> cases[] = {
        {"MaxSessions 20\nMatch User x\n  MaxSessions 5\n", "5"},
        {"Match User x\n  MaxSessions 5\n", "5"},
        {"Match User x\n  MaxSessions 30\n", "10"},
        {"MaxSessions 4\nMaxSessions 8\n", "4"},
        {"# MaxSessions 2\nPort 22\n", ""},
        {"Include included\n", "7"},
        {"Include chain1\n", ""},
    };
    for (const auto &[config, expected] : cases) {
        write("sshd_config", config);
        const ConnectScript look(installID, std::nullopt, false, ConnectScript::Reach::lookOnly(),
                                 {}, (folder.path() / "sshd_config").string());
        // The configuration file is rewritten for each case while the folder stays, so the
        // included files written above serve them all.
        const auto report = look.report(runHere(look.script(), folder.path()).standardOutput);
        EXPECT_EQ(report.maxSessions ? std::to_string(*report.maxSessions) : "", expected)
            << config;
    }
}

TEST(ConnectScriptTests, RemovesStaleStagingFilesAndKeepsYoungOnes) {
    TemporaryFolder folder;
    // Builds the form that the script accepts for a staging file: the prefix, 32 characters and
    // the suffix.
    const auto name = [](char digit) {
        return ".corvane-save-" + std::string(32, digit) + ".part";
    };
    const auto stale = folder.path() / name('1');
    // The apostrophe and the space in the folder's name test the quoting: badly quoted, the path
    // would break the script or not be found.
    const auto young = folder.path() / ("it's " + std::string("x")) / name('2');
    std::filesystem::create_directories(young.parent_path());
    std::ofstream(stale) << "old";
    std::ofstream(young) << "new";
    // Sets the access and modification times ten minutes back. The other file keeps the time of
    // its writing, so age is what tells the two apart.
    const timeval old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ::utimes(stale.c_str(), old);
    // Four pairs of staging file and target. The first two are well formed; the third has a
    // relative path and the fourth a name that is too short, and both must be dropped while the
    // script is built.
    const ConnectScript connect(installID, std::nullopt, false, ConnectScript::Reach::unchecked(),
                                {{stale.string(), (folder.path() / "target").string()},
                                 {young.string(), (folder.path() / "target2").string()},
                                 {"relative/" + name('3'), "/tmp/t"},
                                 {(folder.path() / ".corvane-save-short.part").string(), "/t"}});
    // Looking at the script's text shows that the malformed paths never reach the shell, which a
    // count of removed files could not.
    EXPECT_EQ(connect.script().body.find("relative/"), std::string::npos);
    EXPECT_EQ(connect.script().body.find("short"), std::string::npos);
    const auto report = connect.report(runHere(connect.script(), folder.path()).standardOutput);
    EXPECT_EQ(report.stagingFilesRemoved, 1);
    EXPECT_EQ(report.stagingFilesKept, std::vector<std::string>{young.string()});
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(young));
}

// The login shells' capture, and the question to Codex's app server, each run beside a watchdog
// that would stop them after a while; once they have answered, the watchdogs and their sleeps are
// gone before the script ends.
TEST(ConnectScriptTests, LeavesNoProcessOfItsOwnRunning) {
    TemporaryFolder cache;
    const std::filesystem::path codex = cache.path() / "codex";
    std::ofstream(codex) << "#!/bin/sh\necho 'codex app-server 0.46.0'\n";
    std::filesystem::permissions(codex, std::filesystem::perms::owner_all);
    // The program's path is given in both rounds; what changes is whether the script puts its
    // question to it.
    for (const bool asksCodex : {false, true}) {
        const ConnectScript connect(installID, codex.string(), asksCodex,
                                    ConnectScript::Reach::unchecked(), {});
        const auto result = runHere(connect.script(), cache.path());
        ASSERT_EQ(result.exitCode, 0) << bytes::toText(result.standardError);
        // Shows that the login shell's capture did answer, so the check for leftovers covers a run
        // in which that step took place.
        EXPECT_EQ(connect.report(result.standardOutput).environmentSource,
                  RemoteConnectReport::EnvironmentSource::interactiveLogin);
        // The command lines are joined into one text so that a failure shows which processes
        // stayed.
        std::string left;
        for (const auto &process : corvane::testing::LeftProcesses::find())
            left += process.arguments + "\n";
        EXPECT_EQ(left, "") << (asksCodex ? "asking" : "not asking") << " Codex's app server";
        // Ends what the first round may have left, so that it is not counted against the second.
        corvane::testing::LeftProcesses::endAll();
    }
}

TEST(ConnectScriptTests, RefusesAMalformedInstallID) {
    // In turn: upper case, eleven characters, thirteen characters and none. The refusal comes from
    // the constructor, so no script exists for a bad ID.
    for (const char *id : {"0123456789AB", "0123456789a", "0123456789abc", ""}) {
        try {
            ConnectScript(id, std::nullopt, false, ConnectScript::Reach::lookOnly(), {});
            FAIL() << id << " was accepted";
        } catch (const ConnectScript::Refusal &refusal) {
            EXPECT_EQ(std::string(refusal.what()),
                      std::string(id) + " is not 12 lowercase hex characters");
        }
    }
    // Two scripts never share marks.
    const ConnectScript first(installID, std::nullopt, false, ConnectScript::Reach::lookOnly(), {});
    // Built from the same arguments as the first, so a difference between their marks cannot come
    // from the input.
    const ConnectScript second(installID, std::nullopt, false, ConnectScript::Reach::lookOnly(),
                               {});
    EXPECT_NE(first.script().startMark, second.script().startMark);
    // Cuts out the two assignments, each from its name to the end of its line. If one is missing,
    // the EXPECT records it and substr then throws, which ends the test; an ASSERT cannot be used
    // in a lambda that returns a value.
    const auto environmentMarks = [](const ConnectScript &script) {
        const std::string &body = script.script().body;
        const auto opening = body.find("CV_OPEN=");
        const auto closing = body.find("CV_CLOSE=");
        EXPECT_NE(opening, std::string::npos);
        EXPECT_NE(closing, std::string::npos);
        return std::pair(body.substr(opening, body.find('\n', opening) - opening),
                         body.substr(closing, body.find('\n', closing) - closing));
    };
    const auto firstMarks = environmentMarks(first);
    const auto secondMarks = environmentMarks(second);
    EXPECT_NE(firstMarks.first, secondMarks.first);
    EXPECT_NE(firstMarks.second, secondMarks.second);
    // The markers the script prints around the environment are its own, with their prefixes.
    for (const ConnectScript *script : {&first, &second}) {
        // Ties the two sides together: the mark that the object looks for in the output has to be
        // the one its script assigns.
        EXPECT_NE(environmentMarks(*script).first.find(script->environmentOpening()),
                  std::string::npos);
        EXPECT_NE(environmentMarks(*script).second.find(script->environmentClosing()),
                  std::string::npos);
        EXPECT_TRUE(script->environmentOpening().starts_with("CORVANE_ENVIRONMENT_"));
        EXPECT_TRUE(script->environmentClosing().starts_with("CORVANE_ENVIRONMENT_END_"));
        // The prefix is followed by 32 characters, the part that differs between scripts.
        EXPECT_EQ(script->environmentOpening().size(),
                  std::string("CORVANE_ENVIRONMENT_").size() + 32);
    }
}

} // namespace
} // namespace corvane::core
