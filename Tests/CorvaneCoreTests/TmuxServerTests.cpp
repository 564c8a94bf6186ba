/*
 * Tests how TmuxServer finds, checks and drives tmux, partly against a real tmux and partly
 * against a RecordingRunner that answers from a script. The TEST_F cases take their folder,
 * program, runner and server from TmuxFixture; those about the search go through a helper that
 * remembers the servers it is given, so that TearDown can end them. The plain TEST cases start no
 * tmux: they read back recorded command lines, or feed in exit codes and output and look at the
 * verdict. Many messages are compared whole, so rewording one in TmuxServer means changing it here
 * too.
 */
#include "Support/Eventually.h"
#include "Support/ScopedUmask.h"
#include "Support/TmuxFixture.h"
#include "TestText.h"

#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/SystemFileSystem.h"

#include <fstream>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using corvane::testing::fileText;

// Makes a small shell script that can take the place of tmux. The stream is a temporary, so the
// file is written and closed before its permissions change; without the owner's execute bit it
// could not be run as a program.
void writeScript(const std::filesystem::path &file, const std::string &body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// Counts the subcommand in every command, where it begins one or follows a ";".
int countOf(const RecordingRunner &runner, const std::string &subcommand) {
    int count = 0;
    for (const auto &words : runner.operations()) {
        for (std::size_t index = 0; index < words.size(); ++index) {
            // The comparison adds 0 or 1, and testing index == 0 first keeps words[index - 1] from
            // reading before the start. In {"new-session", "-s", "x", ";", "kill-session"} the
            // last word counts because a ";" precedes it; the same word right after "-s" would be
            // a session's name and would not.
            count += words[index] == subcommand && (index == 0 || words[index - 1] == ";");
        }
    }
    return count;
}

// Adds what the search tests need to the fixture: a configuration inside its folder, and a list of
// the servers found by the search, which the fixture knows nothing of when it cleans up.
class TmuxServerTest : public TmuxFixture {
protected:
    CoreConfiguration configuration() const { return CoreConfiguration::standard(folder / "data"); }
    // Runs the search on the real file system, so a test steers it through the PATH it passes, the
    // configuration and the runner. The earlier trial is optional, and null means that none was
    // made.
    TmuxServer::Availability prepare(const std::map<std::string, std::string> &environment,
                                     const CoreConfiguration &configuration,
                                     std::shared_ptr<CommandRunning> using_,
                                     const TmuxServer::Trial *earlier = nullptr) {
        SystemFileSystem fileSystem;
        auto answer = TmuxServer::prepare(environment, configuration, fileSystem, using_, earlier);
        // An unavailable answer holds no server, so there is nothing to end later. The list keeps
        // its own copy, as the answer itself goes back to the test.
        if (answer.server) {
            prepared.emplace_back(*answer.server);
        }
        return answer;
    }
    // The servers from the search are ended before the fixture's own clean-up, because their files
    // lie in the folder it set up.
    void TearDown() override {
        for (const auto &other : prepared) {
            // A server may already be gone, or go before it answers. Swallowing the exception lets
            // the loop reach the remaining servers and the base class TearDown, which an escaping
            // one would skip.
            try {
                other.run({"kill-server"});
            } catch (...) {
            }
        }
        TmuxFixture::TearDown();
    }
    std::vector<TmuxServer> prepared;
};

} // namespace

TEST(TmuxConfiguration, IsTheSystemsOwnTextWithADefaultTerminalOnRequest) {
    const std::string &text = TmuxServer::configurationText();
    ASSERT_TRUE(text.ends_with("\n"));
    // Pins the number of lines, so adding or removing one in the text means changing this count as
    // well. The check above makes sure that the last line is ended and therefore counted.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 37);
    for (const char *foreign : {"§", "architecture", "iTerm", "SwiftTerm"}) {
        EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;
    }
    EXPECT_NE(text.find("set -gq terminal-overrides[100] "
                        "'xterm-256color:Sync=\\E[?2026%?%p1%{1}%-%tl%eh%;'\n"),
              std::string::npos);
    EXPECT_NE(text.find(":title:hyperlinks'\n"), std::string::npos);

    // Without a terminal the text must be the plain one, and with a terminal it must be the same
    // text with an addition at its end. That is why the prefix is asserted before substr cuts it
    // off: the remainder is then exactly what was added.
    EXPECT_EQ(TmuxServer::configurationText(std::nullopt), text);
    const std::string withTerminal = TmuxServer::configurationText(std::string("tmux-256color"));
    ASSERT_TRUE(withTerminal.starts_with(text));
    EXPECT_EQ(withTerminal.substr(text.size()),
              "# The panes' terminal, where its terminfo entry is there: some older tmux default "
              "to `screen`.\nset -gq default-terminal tmux-256color\n");
}

TEST_F(TmuxServerTest, RealTmuxReadsTheConfigurationWithoutAnError) {
    // The file must already be in place when the test body begins, since tmux reads it when the
    // first session starts the server.
    EXPECT_EQ(fileText(server->configuration()), TmuxServer::configurationText());
    server->createSession("cv-config", folder, {"/bin/sleep", "30"}, {}, 80, 24);

    // Rereading on a running server is what every launch does: no option may fail.
    const auto reread = server->run({"source-file", server->configuration().string()});
    EXPECT_EQ(reread.exitCode, 0);
    EXPECT_EQ(reread.errorText(), "");

    // Reads the values back from tmux itself, which proves that the lines took effect and not just
    // that they were accepted. With -v tmux prints the bare value and a newline, hence the added
    // "\n".
    const std::pair<std::string, std::string> settings[] = {
        {"status", "off"},           {"prefix", "None"},
        {"remain-on-exit", "on"},    {"mouse", "off"},
        {"history-limit", "50000"},  {"set-clipboard", "external"},
        {"allow-passthrough", "on"}, {"extended-keys", "always"}};
    for (const auto &[option, value] : settings) {
        EXPECT_EQ(server->run({"show-options", "-gv", option}).outputText(), value + "\n")
            << option;
    }
    // escape-time is a server option, so it is asked for with -s where the options above use -g.
    EXPECT_EQ(server->run({"show-options", "-sv", "escape-time"}).outputText(), "10\n");
}

// A pane's bare OSC 52 is taken by tmux (and so passed on to its views) only while programs may
// copy, on the running server and on one that a later session starts.
TEST_F(TmuxServerTest, TakesAProgramsClipboardWriteOnlyWhileProgramsMayCopy) {
    auto clipboard = [&] {
        return server->run({"show-options", "-sv", "set-clipboard"}).outputText();
    };
    // A clipboard write that tmux accepts ends up in a paste buffer, so listing the start of the
    // buffers shows whether it was taken.
    auto copies = [&] {
        return server->run({"list-buffers", "-F", "#{buffer_sample}"}).outputText();
    };
    // The shell's printf turns \033 and \007 into the bytes that open and close the sequence. The
    // base64 goes in as given, while the checks below search the buffers for plain text. The sleep
    // keeps the program alive after it has written.
    auto copyFrom = [&](const std::string &name, const std::string &base64) {
        server->createSession(
            name, folder,
            {"/bin/sh", "-c", "printf '\\033]52;c;" + base64 + "\\007'; exec sleep 30"}, {}, 80,
            24);
    };
    server->createSession("cv-first", folder, {"/bin/sleep", "30"}, {}, 80, 24);
    EXPECT_EQ(clipboard(), "external\n") << "the safe choice, until told otherwise";

    server->setProgramsMayCopy(true);
    EXPECT_EQ(clipboard(), "on\n");
    copyFrom("cv-copies", "YWxsb3dlZA==");
    // The program writes at some point after createSession has returned, so the buffers are polled
    // and not read once.
    EXPECT_TRUE(corvane::testing::eventually([&] {
        return copies().find("allowed") != std::string::npos;
    })) << copies();

    try {
        server->run({"kill-server"});
    } catch (const std::exception &) {
        // The client may see the server go before it answers.
    }
    // The old server may still be ending when kill-server returns. Creating the next session too
    // early could reach that dying server, so the test first waits until it no longer answers for
    // the session.
    ASSERT_TRUE(corvane::testing::eventually(
        [&] { return server->presence("cv-copies").kind == TmuxServer::Presence::Kind::absent; }));
    // The choice was made before the old server ended and is not repeated here, so the value below
    // can be "on" only if the TmuxServer object remembers it and applies it to the new server.
    server->createSession("cv-again", folder, {"/bin/sleep", "30"}, {}, 80, 24);
    EXPECT_EQ(clipboard(), "on\n") << "a server a session starts is told too";

    server->setProgramsMayCopy(false);
    EXPECT_EQ(clipboard(), "external\n");
    copyFrom("cv-refused", "cmVmdXNlZA==");
    // That something does not happen can only be watched for a while: this check uses up its two
    // seconds when it passes. The earlier buffer does not disturb it, since it searches for
    // another word.
    EXPECT_FALSE(corvane::testing::eventually(
        [&] { return copies().find("refused") != std::string::npos; }, std::chrono::seconds(2)))
        << copies();
}

TEST_F(TmuxServerTest, WritingTheConfigurationReplacesTheFileAndReportsAFolderItCannotMake) {
    // Old content is put there first, so the comparison below also proves that the file is
    // replaced and not appended to or left alone.
    std::ofstream(server->configuration()) << "set -g status on\n";
    {
        // With a umask of 0 nothing is masked out of a new file's mode, so the 0600 expected below
        // has to come from the writing code. The scope ends the change before the rest of the test
        // runs.
        const corvane::testing::ScopedUmask everyone(0);
        server->writeConfiguration();
    }
    EXPECT_EQ(fileText(server->configuration()), TmuxServer::configurationText());
    EXPECT_EQ(corvane::testing::permissionsOf(server->configuration()), 0600u)
        << "the user's alone, whatever the umask";
    std::size_t files = 0;
    // The configuration is the one file this test has put in the folder so far, so a count of 2
    // would mean that writing left something behind.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left beside the configuration";

    // A path that runs through a regular file cannot be created as a folder, which makes the write
    // fail whatever rights the user has.
    std::ofstream(folder / "plain") << "a file, not a folder";
    TmuxServer blocked(tmux, folder / "tmux.sock", folder / "plain" / "tmux.conf", runner);
    EXPECT_THROW(blocked.writeConfiguration(), SystemError);
}

TEST_F(TmuxServerTest, PreparesTheTmuxOnThePathAndLeavesNoCheckSession) {
    const auto config = configuration();
    // The PATH holds just the folder of the fixture's tmux, so the search cannot pick up another
    // one installed on the machine.
    const auto answer = prepare({{"PATH", tmux.parent_path().string()}}, config, runner);
    ASSERT_TRUE(answer.isAvailable()) << answer.reason;
    EXPECT_EQ(answer.server->executable(), tmux);
    EXPECT_EQ(answer.server->socket(), config.supportDirectory / "tmux.sock");
    EXPECT_EQ(fileText(config.tmuxConfigurationURL()), TmuxServer::configurationText());

    // A listing can fail, and then it has a reason and no panes. Asserting that it is complete
    // comes first, because the next line dereferences the panes.
    const auto listing = answer.server->panes();
    ASSERT_TRUE(listing.isComplete()) << listing.reason;
    EXPECT_TRUE(listing.panes->empty()) << "the check session is killed";
    EXPECT_EQ(countOf(*runner, "kill-session"), 1);
}

TEST_F(TmuxServerTest, TriesTheBundledTmuxFirstAndAFileThatIsBothOnce) {
    auto config = configuration();
    // The bundled program and the one on the PATH are now the same file. One new-session in the
    // record means that one check was enough for both.
    config.bundledTmuxURL = tmux;
    const auto same = prepare({{"PATH", tmux.parent_path().string()}}, config, runner);
    ASSERT_TRUE(same.isAvailable()) << same.reason;
    EXPECT_EQ(same.server->executable(), tmux);
    EXPECT_EQ(countOf(*runner, "new-session"), 1);
}

TEST_F(TmuxServerTest, MovesOnFromAFailingBundledTmuxAndReportsTheLastReason) {
    auto config = configuration();
    config.bundledTmuxURL = folder / "bundle" / "tmux";
    writeScript(*config.bundledTmuxURL, "echo 'bundled refused' >&2; exit 1");

    // The bundled script exits with 1, so its check fails and the search goes on to the PATH,
    // where the real tmux passes.
    const auto fallback = prepare({{"PATH", tmux.parent_path().string()}}, config, runner);
    ASSERT_TRUE(fallback.isAvailable()) << fallback.reason;
    EXPECT_EQ(fallback.server->executable(), tmux);

    writeScript(folder / "path" / "tmux", "echo 'path refused' >&2; exit 1");
    // The configuration still names the failing bundled script, so two programs fail in turn. The
    // reason is the error text of the second, "path refused", and that of the first is dropped.
    const auto neither = prepare({{"PATH", (folder / "path").string()}}, config, runner);
    EXPECT_FALSE(neither.isAvailable());
    EXPECT_EQ(neither.reason, "tmux could not start a session: path refused");
}

// A trial made before the login PATH was known stands only for the program the search tries
// first; any other is set aside and the search runs as if there had been none.
TEST_F(TmuxServerTest, AnEarlierTrialStandsOnlyForTheFirstProgramTried) {
    const auto bundled = folder / "bundle" / "tmux";
    writeScript(bundled, "echo 'bundled refused' >&2; exit 1");
    const auto elsewhere = folder / "elsewhere" / "tmux";
    const std::string early = "checked early";

    struct Case {
        const char *name;
        bool withBundled;
        // A trial holds the program, an answer if it settled the matter, and a reason if it did
        // not. An answer ends the search even when it says unavailable, as in the first case;
        // without an answer the program merely failed, and the next one is tried, as in the
        // second.
        TmuxServer::Trial earlier;
        // The programs prepare itself runs, in order.
        std::vector<std::filesystem::path> runs;
        // The server's program, or the reason when unavailable.
        std::optional<std::filesystem::path> server;
        std::string reason;
    };
    const Case cases[] = {
        {"the first program's answer is taken as it is",
         false,
         {tmux, TmuxServer::Availability::unavailable(early), {}},
         {},
         std::nullopt,
         early},
        {"the first program failed early: the next one is tried",
         true,
         {bundled, std::nullopt, early},
         {tmux},
         tmux,
         {}},
        {"another program's trial is set aside",
         false,
         {elsewhere, TmuxServer::Availability::unavailable(early), {}},
         {tmux},
         tmux,
         {}},
        {"a later program is tried again after the first failed",
         true,
         {tmux, TmuxServer::Availability::unavailable(early), {}},
         {bundled, tmux},
         tmux,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto config = configuration();
        if (c.withBundled) {
            config.bundledTmuxURL = bundled;
        }
        // A fresh recorder per case keeps the programs run in one case out of the next one's list.
        auto recording = std::make_shared<RecordingRunner>();
        const auto answer =
            prepare({{"PATH", tmux.parent_path().string()}}, config, recording, &c.earlier);

        std::vector<std::filesystem::path> runs;
        for (const auto &command : recording->commands()) {
            // One program may be run several times in a row, so neighbouring repeats are folded:
            // bundled, tmux, tmux becomes {bundled, tmux}. A return to an earlier program would
            // still show as a new entry.
            if (runs.empty() || runs.back() != command.executable) {
                runs.push_back(command.executable);
            }
        }
        EXPECT_EQ(runs, c.runs);
        if (c.server) {
            ASSERT_TRUE(answer.isAvailable()) << answer.reason;
            EXPECT_EQ(answer.server->executable(), *c.server);
        } else {
            EXPECT_FALSE(answer.isAvailable());
            EXPECT_EQ(answer.reason, c.reason);
        }
    }
}

// What a trial proves is what prepare would have proved: the program's server, with no check
// session left, and no second check when it is handed on.
TEST_F(TmuxServerTest, ATrialHandedOnIsNotRunAgain) {
    const auto config = configuration();
    const auto tried = TmuxServer::trial(tmux, config, runner);
    ASSERT_TRUE(tried.answer && tried.answer->isAvailable()) << tried.reason;
    EXPECT_EQ(tried.executable, tmux);

    const auto answer = prepare({{"PATH", tmux.parent_path().string()}}, config, runner, &tried);
    ASSERT_TRUE(answer.isAvailable()) << answer.reason;
    EXPECT_EQ(answer.server->executable(), tmux);
    // The trial and prepare share this runner, so the count covers both: one check from the trial
    // and none from prepare.
    EXPECT_EQ(countOf(*runner, "new-session"), 1);
    const auto listing = answer.server->panes();
    ASSERT_TRUE(listing.isComplete()) << listing.reason;
    EXPECT_TRUE(listing.panes->empty());
}

TEST_F(TmuxServerTest, AnswersWithoutRunningAnythingWhenNoTmuxOrTheSocketPathIsTooLong) {
    auto quiet = std::make_shared<RecordingRunner>();
    // The folder "empty" is not created, so the search finds no program there and has nothing to
    // run.
    const auto missing = prepare({{"PATH", (folder / "empty").string()}}, configuration(), quiet);
    EXPECT_EQ(missing.reason, "tmux is not installed, so sessions end when Corvane quits");
    EXPECT_TRUE(quiet->commands().empty());

    // "/tmux.sock" is 10 bytes: a support folder of 98 bytes makes a 108-byte socket path.
    const std::string base = folder.string() + "/";
    CoreConfiguration config = configuration();
    // Fills the path up to 98 bytes: with a base of 30 bytes, 68 letters are added. The base has
    // to be shorter than 98 bytes, because the subtraction is unsigned.
    config.supportDirectory = base + std::string(98 - base.size(), 'd');
    const auto tooLong = prepare({{"PATH", tmux.parent_path().string()}}, config, quiet);
    EXPECT_EQ(tooLong.reason,
              "The tmux socket path is too long: " + config.tmuxSocketURL().string());
    // The length is judged before anything is written or run, so a refusal leaves no configuration
    // behind.
    EXPECT_FALSE(std::filesystem::exists(config.tmuxConfigurationURL()));
    EXPECT_TRUE(quiet->commands().empty());
}

// On Linux the address of a Unix socket has room for 108 bytes, one of which goes to the closing
// zero byte. The last path below has 1 + 53 + 27 + 14 = 95 characters, but each é takes two bytes,
// which makes 109 bytes and is too long.
TEST(TmuxSocketPath, FitsUpTo107Bytes) {
    auto runner = std::make_shared<RecordingRunner>();
    // The leading "/" is one of the bytes asked for, hence length - 1 letters after it.
    const auto socketOf = [&](std::size_t length) {
        return TmuxServer("/usr/bin/tmux", "/" + std::string(length - 1, 's'), "/tmux.conf",
                          runner);
    };
    EXPECT_TRUE(socketOf(107).socketPathFits());
    EXPECT_FALSE(socketOf(108).socketPathFits());
    // Counted in bytes of UTF-8, not in characters.
    EXPECT_FALSE(TmuxServer("/usr/bin/tmux",
                            "/" + std::string(53, 'x') + std::string(27, 'x') +
                                "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                            "/tmux.conf", runner)
                     .socketPathFits());
}

TEST(TmuxVerify, ARunnerThatCannotStartTmuxIsReported) {
    // The runner throws where a real one would fail to start the program. verify must turn that
    // into a reason and not let the exception out.
    auto runner = std::make_shared<RecordingRunner>([](const Command &) -> CommandResult {
        throw SystemError("spawn", std::filesystem::path("/nowhere/tmux"), ENOENT);
    });
    const TmuxServer server("/nowhere/tmux", "/tmp/x.sock", "/tmp/x.conf", runner);
    // The reason is built in layers: the check's own opening, then the wording for a tmux that was
    // not reached, then the text of the exception. verify answers with an empty optional when the
    // check passes, so the dereference relies on a failure.
    EXPECT_EQ(*server.verify(),
              "tmux could not start a session: tmux could not be reached: " +
                  std::string(
                      SystemError("spawn", std::filesystem::path("/nowhere/tmux"), ENOENT).what()));
}

// The check is one tmux client that stops at the first command that fails: what it printed
// tells how far it got, and a session it created is killed whatever the reads answered.
TEST(TmuxVerify, JudgesHowFarTheCheckGotAndKillsASessionItLeft) {
    struct Answer {
        int exitCode;
        std::string output;
        std::string error;
    };
    // What tmux answers for the check session's name and its token.
    using Script = std::function<Answer(const std::string &name, const std::string &token)>;
    // Builds a pane's line with the eight fields TmuxServer::paneFromLine reads: session, process,
    // dead flag, exit status, signal, creation time, columns and rows. The status and signal are
    // empty, as the pane is alive.
    const auto paneOf = [](const std::string &name) {
        return name + "\t4242\t0\t\t\t1700000000\t80\t24\n";
    };
    struct Case {
        const char *name;
        Script answer;
        std::optional<std::string> reason;
        // True when the check's client stopped after it had created the session but before its own
        // kill-session, so that a second command has to remove it.
        bool killedApart;
    };
    const Case cases[] = {
        {"every read answered",
         [&](const std::string &name, const std::string &token) {
             // The output follows the order of the subcommands: the new session's name, its
             // variables, the name again, then the pane. The repeated name marks where the
             // variables end. "-DISPLAY" is how tmux prints a removed variable, and it must not
             // disturb the reading.
             return Answer{
                 0, name + "\n-DISPLAY\nCORVANE_CHECK=" + token + "\n" + name + "\n" + paneOf(name),
                 ""};
         },
         std::nullopt, false},
        {"tmux refuses the session",
         [](const std::string &, const std::string &) {
             // Nothing was printed, not even the name, so no session was created and there is none
             // to kill.
             return Answer{1, "", "duplicate session: x\n"};
         },
         "tmux could not start a session: duplicate session: x", false},
        {"tmux cannot be reached",
         [](const std::string &, const std::string &) {
             return Answer{1, "", "error connecting to /tmp/x.sock (Permission denied)"};
         },
         "tmux could not start a session: tmux could not be reached: error connecting to "
         "/tmp/x.sock (Permission denied)",
         false},
        {"the variables cannot be read",
         [](const std::string &name, const std::string &) {
             // The name shows that the session exists and the exit code that a later subcommand
             // failed. With no second name the variables never came to their end.
             return Answer{1, name + "\n", "no such session"};
         },
         "tmux did not report a session's environment", true},
        {"the token is not kept",
         [&](const std::string &name, const std::string &) {
             // The exit code 0 means that the client ran to its end, kill-session included. The
             // check still fails, because the token came back changed, but nothing is left to
             // remove.
             return Answer{0, name + "\nCORVANE_CHECK=other\n" + name + "\n" + paneOf(name), ""};
         },
         "tmux did not keep a session's environment", false},
        {"no pane is listed",
         [](const std::string &name, const std::string &token) {
             // The second name was printed and no pane after it, so the client stopped at
             // list-panes, one step before it would have killed the session.
             return Answer{1, name + "\nCORVANE_CHECK=" + token + "\n" + name + "\n", "refused"};
         },
         "tmux did not report a session's pane", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = std::make_shared<RecordingRunner>([&c](const Command &command) {
            const auto &words = command.arguments;
            // Five words come before the subcommand: -u, -S, the socket, -f and the configuration.
            // A separate kill-session therefore has another word at index 5 and is simply answered
            // with success.
            if (words[5] != "new-session")
                return resultOf(0);
            // The name and the token are chosen anew by verify, so the script has to take them
            // from the command line to give a matching answer. The substr drops "CORVANE_CHECK="
            // and leaves the token.
            const auto named = std::find(words.begin(), words.end(), "-s");
            const auto variable = std::find(words.begin(), words.end(), "-e");
            const Answer answer = c.answer(
                *(named + 1), (variable + 1)->substr(std::string("CORVANE_CHECK=").size()));
            return resultOf(answer.exitCode, answer.output, answer.error);
        });
        const TmuxServer server("/usr/bin/tmux", "/tmp/x.sock", "/tmp/x.conf", runner);
        EXPECT_EQ(server.verify(), c.reason);

        const auto operations = runner->operations();
        // This has to be an assertion that stops the test, since operations[0] and operations[1]
        // are read below.
        ASSERT_EQ(operations.size(), c.killedApart ? 2u : 1u);
        const auto &check = operations[0];
        const auto name = *(std::find(check.begin(), check.end(), "-s") + 1);
        EXPECT_TRUE(name.starts_with("cvcheck-"));
        // The prefix has 8 characters, which leaves 8 for the part that tells one check from
        // another.
        EXPECT_EQ(name.size(), 16u);
        // Takes the first word and the word after each ";", which gives the subcommands without
        // their arguments. kill-session must come last, as the reads before it need the session.
        std::vector<std::string> subcommands = {check.front()};
        for (auto word = check.begin(); word != check.end(); ++word) {
            if (*word == ";")
                subcommands.push_back(*(word + 1));
        }
        EXPECT_EQ(subcommands,
                  (std::vector<std::string>{"new-session", "show-environment", "display-message",
                                            "list-panes", "kill-session"}));
        if (c.killedApart) {
            // The "=" makes tmux match the whole name, so a session whose name merely begins like
            // this one cannot be killed in its place.
            EXPECT_EQ(operations[1], (std::vector<std::string>{"kill-session", "-t", "=" + name}));
        }
    }
}

TEST(TmuxCommandLine, CarriesTheSocketConfigurationAndAnEmptyTmuxVariable) {
    auto runner = std::make_shared<RecordingRunner>([](const Command &) { return resultOf(0); });
    const TmuxServer server("/opt/tmux", "/s/tmux.sock", "/s/tmux.conf", runner);
    server.run({"list-sessions"});
    const Command command = runner->commands().at(0);
    EXPECT_EQ(command.executable, "/opt/tmux");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"-u", "-S", "/s/tmux.sock", "-f",
                                                           "/s/tmux.conf", "list-sessions"}));
    // The environment is inherited, so a TMUX variable from a surrounding tmux would reach the
    // client. Setting it to the empty string overrides that value.
    EXPECT_EQ(command.environment, (std::map<std::string, std::string>{{"TMUX", ""}}));
    EXPECT_TRUE(command.inheritsEnvironment);
    EXPECT_EQ(command.timeout, std::chrono::seconds(5));
    EXPECT_EQ(command.outputLimit, 16 * 1024 * 1024);
    EXPECT_FALSE(command.workingDirectory);
    EXPECT_FALSE(command.standardInput);
}

TEST(TmuxReach, ClassifiesAFailedCommandByItsErrorText) {
    using Kind = TmuxServer::Reach::Kind;
    // A failed command falls into one of three groups: there is no server, it is unknown whether
    // there is one, or tmux was reached and refused. A missing socket file counts as no server,
    // but a denied connection does not, because a server may well be behind it. Other text, even
    // none, counts as reached.
    const struct {
        std::string error;
        TmuxServer::Reach expected;
    } cases[] = {
        {"no server running on /tmp/s\n", TmuxServer::Reach::noServer()},
        // What a client connecting to a server that is ending with its last session reads.
        {"server exited unexpectedly\n", TmuxServer::Reach::noServer()},
        {"no current target\n", TmuxServer::Reach::noServer()},
        {"\n\nerror connecting to /tmp/s (No such file or directory)\n\n",
         TmuxServer::Reach::noServer()},
        {"  error connecting to /tmp/s (Permission denied)\n",
         TmuxServer::Reach::unknown("error connecting to /tmp/s (Permission denied)")},
        {"can't find session: cv-x\n", TmuxServer::Reach::reached()},
        {"", TmuxServer::Reach::reached()},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(TmuxServer::reach(resultOf(1, "", item.error)), item.expected) << item.error;
    }
    EXPECT_EQ(TmuxServer::reach(resultOf(1, "", "no server running on x")).kind, Kind::noServer);
}

TEST(TmuxWords, EscapesOnlyAFinalSemicolonAndDoublesHashes) {
    // tmux reads a ";" at the end of a word as the end of a command, so just that last one is
    // escaped: "a;;" becomes "a;\;", while "a;b" stays as it is.
    const std::pair<std::string, std::string> words[] = {
        {"echo;", "echo\\;"}, {"a;;", "a;\\;"}, {";", "\\;"},
        {";a", ";a"},         {"a;b", "a;b"},   {"", ""},
    };
    for (const auto &[word, expected] : words) {
        EXPECT_EQ(TmuxServer::commandWord(word), expected) << word;
    }
    // In a tmux format "##" stands for a plain "#". Doubled, "a#{b}" comes out as the text it was,
    // where otherwise "#{b}" would be replaced by a value.
    const std::pair<std::string, std::string> formats[] = {
        {"#", "##"}, {"##", "####"}, {"a#{b}", "a##{b}"}, {"plain", "plain"}};
    for (const auto &[text, expected] : formats) {
        EXPECT_EQ(TmuxServer::formatLiteral(text), expected) << text;
    }
}

TEST(TmuxFailure, DescribesARefusalAsItIsAndAnUnreachableTmuxWithItsReason) {
    EXPECT_EQ(TmuxServer::Failure::refused("duplicate session: x").description(),
              "duplicate session: x");
    EXPECT_EQ(TmuxServer::Failure::unknown("timed out").description(),
              "tmux could not be reached: timed out");
    // The kind takes part in the comparison, so the same text does not make a refusal equal to an
    // unreachable tmux.
    EXPECT_NE(TmuxServer::Failure::refused("x"), TmuxServer::Failure::unknown("x"));
}
