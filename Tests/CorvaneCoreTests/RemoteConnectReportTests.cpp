/*
 * Feeds hand-built answers of a connect script to the report parser and checks what it reads,
 * refuses or leaves out, then hands parsed reports to the functions that judge the machine. An
 * answer is put together in layers: environment entries become a capture between two marks, the
 * capture is base64-encoded into one record, and the records follow the mark line. The expected
 * values record the parser's leniency: a faulty record costs its own value, while a missing start
 * mark or end record costs the whole answer. The marks are shared by the builders and the parse
 * helper, so both sides must keep using the same ones.
 */
#include "CorvaneCore/Remote/Connection/MachineConnectReading.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

// Parsing starts after this mark, so whatever a login shell prints before it does no harm. An
// answer without it is refused with noStartMark.
const std::string reportMark = "CORVANE_0123456789abcdef0123456789abcdef";
// The two environment marks differ in more than their last letters, so the start of a capture
// can't be taken for its end.
const std::string opening = "CORVANE_ENVIRONMENT_aa";
const std::string closing = "CORVANE_ENVIRONMENT_END_bb";

// Records are lines split at tabs, so a value that holds a tab, a line feed or a NUL must travel
// as base64 behind the "b64:" prefix. An empty text gives the bare prefix "b64:".
std::string encoded(std::string_view text) {
    return "b64:" + bytes::base64Encode(text);
}

// Lays out a capture as the parser expects it: noise, the opening mark and a line feed, the
// entries, then the closing mark. The noise runs straight into the mark, so "Last login: today"
// gives "Last login: todayCORVANE_ENVIRONMENT_aa", and the parser must find a mark that doesn't
// begin its line.
std::string environmentCapture(const std::string &printedBefore,
                               const std::vector<std::string> &entries) {
    std::string capture = printedBefore + opening + "\n";
    // A NUL ends each entry, which lets a value hold line feeds. It is built as a string of length
    // one because appending the literal "\0" would add nothing.
    for (const auto &entry : entries)
        capture += entry + std::string(1, '\0');
    // The closing mark follows the last NUL directly, with no line feed between them.
    return capture + closing + "\n";
}

// An answer as the script prints it: the login's noise, the mark line, then the records.
Bytes answer(const std::vector<std::string> &lines, const std::string &noise = "") {
    // The noise must bring its own line feed if the mark is to stand on a line of its own.
    std::string text = noise + reportMark + "\n";
    for (const auto &line : lines)
        text += line + "\n";
    return bytes::fromText(text);
}

// Passes the file's fixed marks. A refused answer leaves as a ParseError, which fails a test that
// doesn't catch it.
RemoteConnectReport parse(const Bytes &output) {
    return RemoteConnectReport::parse(output, reportMark, opening, closing);
}

// What a Mac answered (recorded, since no Mac runs here).
std::vector<std::string> macAnswer() {
    // Besides good records, the list holds some that must leave no trace: an empty path-codex, a
    // second hosted session without a pid, and a login-only environment that loses to the
    // interactive one.
    return {
        "os\tdarwin",
        "identity\tdarwin:8F3C2A1B-1234-5678-9ABC-DEF012345678:uid:501",
        "os-name\tmacOS 14.5",
        "userland\tbsd",
        "now\t1700000000",
        "home\t/Users/ana",
        "shell\t/bin/zsh",
        "user\tana",
        "awk\tbsd",
        "awk-path\t/usr/bin/awk",
        "awk-version\tawk version 20200816",
        "stat\tbsd",
        "tool-env\t/usr/bin/env",
        "tool-sed\t/usr/bin/sed",
        "tool-rm\t/bin/rm",
        "file-digest\tshasum",
        "file-resolve\trealpath",
        "file-realpath-m\tno",
        "file-base64\t-d",
        "file-cp\tother",
        "file-mv-t\tno",
        "file-head-z\tno",
        "max-sessions\t10",
        "runtime\t/Users/ana/.cache/corvane/0123456789ab",
        "runtime-state\tok",
        "file-case-sensitive\tno",
        "file-staging-removed\t0",
        "env-ilc-status\t0",
        "env-ilc\t" +
            encoded(environmentCapture("Last login: today",
                                       {"PATH=/opt/homebrew/bin:/usr/bin:/bin", "HOME=/Users/ana",
                                        "TERM=xterm", "SSH_AUTH_SOCK=/private/tmp/ssh-x1/agent.42",
                                        "CODEX_HOME=/Users/ana/.codex"})),
        "env-lc-status\t0",
        "env-lc\t" + encoded(environmentCapture("", {"PATH=/usr/bin"})),
        "path-tmux\t/opt/homebrew/bin/tmux",
        "path-claude\t/Users/ana/.local/bin/claude",
        "path-codex\t",
        "path-git\t/usr/bin/git",
        "terminfo-tmux-256color\tno",
        "tmux-version\ttmux 3.3a",
        "hosted-state\tok",
        "hosted\t" + encoded("cv-1\t4242\t0\t\t\t1700000000") + "\t" +
            encoded("CORVANE_EXECUTION=abc\n-CORVANE_GONE\nCORVANE_X=a=b\n"),
        "hosted\t" + encoded("cv-2\t\t0\t\t\t1") + "\t" + encoded(""),
        "codex-app-server-status\t-",
        "codex-app-server\t" + encoded("{\"mode\":\"daemon\"}"),
        "end\tok",
    };
}

TEST(RemoteConnectReportTests, ReadsARecordedMacAnswer) {
    // The greeting before the mark must not turn up in the report.
    const auto report = parse(answer(macAnswer(), "Welcome to your Mac\n"));
    EXPECT_EQ(report.system.kind, RemoteConnectReport::System::Kind::darwin);
    EXPECT_EQ(report.systemName, "macOS 14.5");
    // The identity is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(report.identity);
    EXPECT_EQ(report.identity->description(),
              "darwin:8F3C2A1B-1234-5678-9ABC-DEF012345678:uid:501");
    EXPECT_EQ(report.userland, RemoteConnectReport::Userland::bsd);
    EXPECT_EQ(report.stat, RemoteConnectReport::StatDialect::bsd);
    EXPECT_EQ(report.awk, RemoteConnectReport::AwkKind::bsd);
    // The answer has no record for this, and a missing record reads as an absent value, not as an
    // error.
    EXPECT_FALSE(report.pidNamespace);
    // Both captures answered with status 0. The interactive one is preferred, so the PATH of
    // "/usr/bin" from env-lc must not appear below.
    EXPECT_EQ(report.environmentSource, RemoteConnectReport::EnvironmentSource::interactiveLogin);
    // What belongs to one connection is gone, a forwarded agent included.
    EXPECT_EQ(report.environment,
              (std::map<std::string, std::string>{{"CODEX_HOME", "/Users/ana/.codex"},
                                                  {"HOME", "/Users/ana"},
                                                  {"PATH", "/opt/homebrew/bin:/usr/bin:/bin"}}));
    // Four path records give three entries: the empty one for codex means the tool was not found
    // and adds no key.
    EXPECT_EQ(report.toolPaths,
              (std::map<std::string, std::string>{{"claude", "/Users/ana/.local/bin/claude"},
                                                  {"git", "/usr/bin/git"},
                                                  {"tmux", "/opt/homebrew/bin/tmux"}}));
    EXPECT_EQ(report.hostedState.kind, RemoteConnectReport::HostedState::Kind::listed);
    // Two sessions were listed, but cv-2 has an empty pid field and is dropped. The size is
    // asserted because the next lines index the list.
    ASSERT_EQ(report.hosted.size(), 1u);
    EXPECT_EQ(report.hosted[0].session, "cv-1");
    EXPECT_EQ(report.hosted[0].pid, 4242);
    // Three metadata lines give two entries. The line that starts with "-" sets nothing, and
    // "CORVANE_X=a=b" is split at its first equals sign, leaving "a=b" as the value.
    EXPECT_EQ(report.hosted[0].metadata, (std::map<std::string, std::string>{
                                             {"CORVANE_EXECUTION", "abc"}, {"CORVANE_X", "a=b"}}));
    ASSERT_TRUE(report.codexAppServer);
    // A status of "-" stands for no status and must not be read as a number.
    EXPECT_EQ(report.codexAppServer->status, std::nullopt);
    EXPECT_TRUE(report.codexAppServer->isAppServerMode());
    ASSERT_TRUE(report.fileTools);
    EXPECT_EQ(report.fileTools->digest, RemoteFileTools::Digest::shasum);
    // The value is optional: comparing it with false also fails if the record was not read, which
    // a plain EXPECT_FALSE would not show clearly.
    EXPECT_EQ(report.fileTools->isCaseSensitive, false);
    EXPECT_FALSE(report.fileTools->copiesAttributes());
    // The skew is the machine's clock minus the given time: 1700000000 - 1699999990 = 10, positive
    // when the machine is ahead.
    EXPECT_EQ(report.clockSkew(date::fromSecondsSince1970(1699999990)), 10.0);
    EXPECT_EQ(RemoteFileSupport::fromReport(report), RemoteFileSupport::editable(false));

    EXPECT_EQ(MachineConnectReading::systemLine(report),
              MachineCheck(MachineCheck::System{"darwin", "macOS 14.5"}));
    // Version 3.3a can hold sessions but lacks two features. The tmux test further down shows the
    // neighbours: 3.2a lacks one more, 3.4 lacks none.
    EXPECT_EQ(MachineConnectReading::tmuxSupport(report),
              RemoteTmuxSupport::holds(
                  "3.3a", "/opt/homebrew/bin/tmux",
                  {RemoteTmuxSupport::TmuxLoss::links, RemoteTmuxSupport::TmuxLoss::themeQueries}));
    // A path given by the caller wins over the one in the report, but an empty one counts as not
    // given. So codex gets "/opt/codex", though the machine found none, and claudeCode falls back
    // to the path found there.
    const auto paths = MachineConnectReading::executablePaths(
        report, {{ProviderID::codex, "/opt/codex"}, {ProviderID::claudeCode, ""}});
    // The second member tells the two origins apart: false for a path from the report, true for
    // one the caller gave.
    EXPECT_EQ(paths.at(ProviderID::claudeCode),
              (MachineConnectReading::ExecutablePath{"/Users/ana/.local/bin/claude", false}));
    EXPECT_EQ(paths.at(ProviderID::codex),
              (MachineConnectReading::ExecutablePath{"/opt/codex", true}));
}

// An answer is taken whole or not at all. It needs the mark, and an end record that is a finished
// line with no other record after it. In the second case "end\tok" lacks its line feed and counts
// as cut off. Blank lines after the end are allowed, and the value of the end record is not
// judged.
TEST(RemoteConnectReportTests, AnswersThatStartedOrEndedWrongAreRefusedWhole) {
    const struct {
        std::string text;
        // Empty means that the parse must succeed.
        std::optional<RemoteConnectReport::ParseError::Kind> error;
    } cases[] = {
        {"os\tlinux\nend\tok\n", RemoteConnectReport::ParseError::Kind::noStartMark},
        {reportMark + "\nos\tlinux\nend\tok", RemoteConnectReport::ParseError::Kind::incomplete},
        {reportMark + "\nend\tok\nos\tlinux\n", RemoteConnectReport::ParseError::Kind::incomplete},
        {reportMark + "\n", RemoteConnectReport::ParseError::Kind::incomplete},
        {reportMark + "\nend\n\n\n", std::nullopt},
        {reportMark + "\nend\tnot ok\n", std::nullopt},
    };
    for (const auto &c : cases) {
        try {
            parse(bytes::fromText(c.text));
            // Reached when parse did not throw, so it fails for a case that names an error.
            EXPECT_FALSE(c.error) << c.text;
        } catch (const RemoteConnectReport::ParseError &error) {
            // Without this check an unexpected error would lead to dereferencing an empty optional
            // in the next comparison.
            ASSERT_TRUE(c.error) << c.text;
            EXPECT_EQ(error.kind(), *c.error) << c.text;
        }
    }
    EXPECT_STREQ(
        RemoteConnectReport::ParseError(RemoteConnectReport::ParseError::Kind::incomplete).what(),
        "the connect script stopped before it finished");
}

// With just the system, the identity and the end record, every other field checked here shows the
// default it takes when its record is missing.
TEST(RemoteConnectReportTests, AnAnswerOfTheWrongComputerHoldsOnlyItsIdentity) {
    const auto report = parse(
        answer({"os\tlinux", "identity\tlinux:" + std::string(32, 'a') + ":uid:1000", "end\tok"}));
    EXPECT_EQ(report.system.kind, RemoteConnectReport::System::Kind::linux);
    EXPECT_EQ(report.identity->uid, 1000);
    EXPECT_EQ(report.userland, RemoteConnectReport::Userland::unknown);
    // A missing runtime-state is a failure with the reason "missing", so a folder nobody reported
    // can't pass for a ready one.
    EXPECT_EQ(report.runtimeState,
              (RemoteConnectReport::RuntimeState{RemoteConnectReport::RuntimeState::Kind::failed,
                                                 "missing"}));
    EXPECT_EQ(report.environmentSource, RemoteConnectReport::EnvironmentSource::none);
    // The default reason is filled in by the parser, since the answer says nothing about hosted
    // sessions.
    EXPECT_EQ(report.hostedState.reason, "tmux did not say");
    // With no file record at all there is no tools value. Records with unusable contents still
    // create one, as the lenient test below shows.
    EXPECT_FALSE(report.fileTools);
}

// A csh-family login shell refuses both captures: what sshd gave stays, cut to the few names
// a session cannot do without; a capture that answered wins over it.
TEST(RemoteConnectReportTests, WithoutALoginCaptureKeepsWhatSshdGave) {
    // Seven entries go in and five should come out: SSH_CONNECTION and MAIL are not among the
    // names that are kept.
    const std::string given = encoded(environmentCapture(
        "", {"HOME=/home/ana", "USER=ana", "LOGNAME=ana", "SHELL=/usr/bin/tcsh",
             "PATH=/usr/bin:/bin", "SSH_CONNECTION=1 2 3 4", "MAIL=/var/mail/ana"}));
    // Both shells exited with 1 and printed nothing, which leaves env-sshd as the last choice.
    const auto refused = parse(answer({"env-ilc-status	1", "env-ilc	b64:", "env-lc-status	1",
                                       "env-lc	b64:", "env-sshd	" + given, "end	ok"}));
    EXPECT_EQ(refused.environmentSource, RemoteConnectReport::EnvironmentSource::sshd);
    EXPECT_EQ(refused.environment, (std::map<std::string, std::string>{
                                       {"HOME", "/home/ana"},
                                       {"USER", "ana"},
                                       {"LOGNAME", "ana"},
                                       {"SHELL", "/usr/bin/tcsh"},
                                       {"PATH", "/usr/bin:/bin"},
                                   }));

    // The sources are not merged: the login capture holds just PATH, and HOME or USER are not
    // filled in from what sshd gave.
    const auto login = parse(
        answer({"env-lc-status	0", "env-lc	" + encoded(environmentCapture("", {"PATH=/lc"})),
                "env-sshd	" + given, "end	ok"}));
    EXPECT_EQ(login.environmentSource, RemoteConnectReport::EnvironmentSource::login);
    EXPECT_EQ(login.environment, (std::map<std::string, std::string>{{"PATH", "/lc"}}));

    // The one entry belongs to the connection and is cut. As nothing is left, the source is none
    // rather than sshd.
    const auto nothing =
        parse(answer({"env-sshd	" + encoded(environmentCapture("", {"SSH_TTY=/dev/pts/1"})),
                      "end	ok"}));
    EXPECT_EQ(nothing.environmentSource, RemoteConnectReport::EnvironmentSource::none);
    EXPECT_TRUE(nothing.environment.empty());
}

// Nearly every record has something odd about it, yet the parse succeeds. The expectations tell
// three outcomes apart: an absent value, a fallback value, and the text kept as it came.
TEST(RemoteConnectReportTests, ReadsEachRecordLeniently) {
    const auto report = parse(answer({
        "os\tFreeBSD",
        "home\t/first",
        "home\t/second",
        "shell\tb64:not base64!",
        "user\t" + encoded("tab\there"),
        "max-sessions\t+12",
        "clock-ticks\t",
        "runtime\trelative/path",
        "runtime-state\tok",
        "file-digest\t",
        "file-base64\t--decode",
        "file-cp\tbusybox",
        "tool-env\tenv",
        "env-ilc-status\t1",
        "env-ilc\t" + encoded(environmentCapture("", {"PATH=/ilc"})),
        "env-lc-status\t0",
        "env-lc\t" + encoded(environmentCapture("noise without a line end ",
                                                {"A=x=y", "=skipped", "B=line\nbreak"})),
        "hosted-state\tfailed",
        "hosted-error\tserver exited unexpectedly",
        "hosted\t" + encoded("cv-1\t1\t0\t\t\t1") + "\t" + encoded(""),
        "file-staging-kept\t" + encoded("/tmp/.corvane-save-x.part"),
        "file-staging-kept\tb64:" + bytes::base64Encode(Bytes{0xff}),
        "end\tok",
    }));
    // A system that isn't known keeps its name as printed, so that the refusal checked further
    // down can show it.
    EXPECT_EQ(report.system, (RemoteConnectReport::System{
                                 RemoteConnectReport::System::Kind::unsupported, "FreeBSD"}));
    // Of two records with the same name the later one wins.
    EXPECT_EQ(report.home, "/second");
    // After the "b64:" prefix the text must decode. If it doesn't, the value is absent, and the
    // raw text is not used in its place.
    EXPECT_EQ(report.shell, std::nullopt);
    EXPECT_EQ(report.user, "tab\there");
    // A leading plus sign is accepted: "+12" reads as 12.
    EXPECT_EQ(report.maxSessions, 12);
    // An empty number is absent, not zero.
    EXPECT_EQ(report.clockTicks, std::nullopt);
    // A relative folder is refused, because what it names would depend on the working directory.
    EXPECT_EQ(report.runtimeFolder, std::nullopt);
    // With the folder refused, the state's own word, "ok", is kept as the reason.
    EXPECT_EQ(report.runtimeState.reason, "ok");
    // The tools exist although the digest record is empty, so one unusable member doesn't take the
    // others with it.
    ASSERT_TRUE(report.fileTools);
    EXPECT_EQ(report.fileTools->digest, std::nullopt);
    EXPECT_EQ(report.fileTools->base64Decode, "--decode");
    EXPECT_EQ(report.fileTools->copier, RemoteFileTools::Copier::other);
    // A bare "env" is no absolute path and is not taken as the tool's location.
    EXPECT_EQ(report.wrapperTools.env, std::nullopt);
    // The interactive capture is well formed, but its status is 1, so the login capture with
    // status 0 is used.
    EXPECT_EQ(report.environmentSource, RemoteConnectReport::EnvironmentSource::login);
    // "A=x=y" splits at the first equals sign, "=skipped" has no name and is dropped, and the line
    // feed in B survives because entries end at NUL.
    EXPECT_EQ(report.environment,
              (std::map<std::string, std::string>{{"A", "x=y"}, {"B", "line\nbreak"}}));
    // The state and its reason come in two records, hosted-state and hosted-error, which the
    // parser joins.
    EXPECT_EQ(report.hostedState,
              (RemoteConnectReport::HostedState{RemoteConnectReport::HostedState::Kind::failed,
                                                "server exited unexpectedly"}));
    // A session record came along with the failed state, and the list must still be empty.
    EXPECT_TRUE(report.hosted.empty());
    // The byte 0xff is not valid UTF-8, so the second path is dropped and the first stays.
    EXPECT_EQ(report.stagingFilesKept, std::vector<std::string>{"/tmp/.corvane-save-x.part"});
    // The flag is false because the system itself is refused. For a BusyBox userland on Linux, in
    // the tmux test below, it is true.
    EXPECT_EQ(MachineConnectReading::systemRefusal(report),
              MachineCheck(MachineCheck::UnsupportedSystem{"FreeBSD", false}));
    EXPECT_EQ(RemoteFileSupport::fromReport(report), RemoteFileSupport::unreadable());
}

// A capture counts when its status is acceptable, both marks are there and at least one entry has
// a name. Each of the three refusals breaks one of these conditions.
TEST(RemoteConnectReportTests, CapturedEnvironmentsNeedBothMarks) {
    const auto capture = [](const std::string &text, const char *status) {
        return RemoteConnectReport::capturedEnvironment(bytes::fromText(text), std::string(status),
                                                        opening, closing);
    };
    // A status of "-" does not count as a failure.
    EXPECT_TRUE(capture(environmentCapture("", {"A=1"}), "-"));
    // The text is complete, so it is the exit status of 137 alone that refuses it.
    EXPECT_FALSE(capture(environmentCapture("", {"A=1"}), "137"));
    EXPECT_FALSE(capture(opening + "\nA=1" + std::string(1, '\0'), "0"));
    EXPECT_FALSE(capture(environmentCapture("", {"=only"}), "0"));
}

TEST(RemoteConnectReportTests, JudgesTheMachinesTmux) {
    using Loss = RemoteTmuxSupport::TmuxLoss;
    // Starts from a Linux machine with a tmux path and a ready folder, so that the extra records
    // decide the verdict.
    const auto judged = [](const std::vector<std::string> &extra) {
        std::vector<std::string> lines{"os\tlinux", "path-tmux\t/usr/bin/tmux",
                                       "runtime\t/home/u/.cache/corvane/0123456789ab",
                                       "runtime-state\tok"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        // The end record is added after the extras, since an answer with records behind its end is
        // refused as incomplete.
        lines.push_back("end\tok");
        return MachineConnectReading::tmuxSupport(parse(answer(lines)));
    };
    // The letter counts: 3.2 is refused, while 3.2a in the next check is accepted with three
    // losses.
    EXPECT_EQ(judged({"tmux-version\ttmux 3.2"}), RemoteTmuxSupport::tooOld("3.2"));
    EXPECT_EQ(judged({"tmux-version\ttmux 3.2a"}),
              RemoteTmuxSupport::holds("3.2a", "/usr/bin/tmux",
                                       {Loss::links, Loss::themeQueries, Loss::deadPaneLine}));
    EXPECT_EQ(judged({"tmux-version\ttmux 3.4"}).losses, std::vector<Loss>{});
    // The prefix is skipped and 3.6 is compared as the version.
    EXPECT_EQ(judged({"tmux-version\ttmux next-3.6"}).kind, RemoteTmuxSupport::Kind::holds);
    // With no number to compare, the verdict is unusable rather than too old. A missing version
    // record, checked next, gives the same reason with an empty version.
    EXPECT_EQ(judged({"tmux-version\ttmux master"}),
              RemoteTmuxSupport::unusable("master", "Corvane can't tell which tmux this is"));
    EXPECT_EQ(judged({}), RemoteTmuxSupport::unusable("", "Corvane can't tell which tmux this is"));
    // The version is fine, yet sessions would end with the login: logind kills the user's
    // processes and lingering is off, so having systemd-run doesn't help.
    EXPECT_EQ(judged({"tmux-version\ttmux 3.4", "logind-kill-user-processes\tyes",
                      "systemd-run\tyes", "logind-linger\tno"})
                  .reason,
              "logind ends a login's processes with it (KillUserProcesses), and systemd-run "
              "--user can't keep them");
    // The version is judged before logind: both would refuse this machine, and the user is told
    // that tmux is too old.
    EXPECT_EQ(judged({"tmux-version\ttmux 3.1", "logind-kill-user-processes\tyes"}).kind,
              RemoteTmuxSupport::Kind::tooOld);
    // The added runtime record replaces the one from the common lines, as the later record wins.
    // Its quote makes the folder unusable.
    EXPECT_EQ(judged({"tmux-version\ttmux 3.4", "runtime\t/home/u/it's!"}).reason,
              "Corvane's folder there has a ' or \\ in its path");
    EXPECT_EQ(MachineConnectReading::tmuxSupport(parse(answer({"os\tlinux", "end\tok"}))),
              RemoteTmuxSupport::missing());
    // The system is supported, but its BusyBox userland is not, which the flag in the refusal
    // tells.
    const auto busybox = parse(answer({"os\tlinux", "userland\tbusybox", "end\tok"}));
    EXPECT_EQ(MachineConnectReading::systemLine(busybox),
              MachineCheck(MachineCheck::UnsupportedSystem{"linux", true}));
}

// The list joins two sources: facts gathered about the machine, and the report, from which the
// runtime folder's line comes. The order of the lines is part of what is checked.
TEST(RemoteConnectReportTests, TheChecklistFollowsTheFactsAndTheReport) {
    const auto report = parse(answer(macAnswer()));
    MachineFacts facts;
    facts.tmux = RemoteTmuxSupport::missing();
    // Facts are set for one tool of two, to see what becomes of the other.
    facts.tools[ProviderID::claudeCode] = RemoteTool{"/c", "2.0.1", false, false};
    facts.clockSkew = -1.5;
    const auto lines = MachineConnectReading::checklist(facts, report);
    std::vector<MachineCheck::Item> items;
    for (const auto &line : lines)
        items.push_back(line.item());
    EXPECT_EQ(items, (std::vector<MachineCheck::Item>{
                         MachineCheck::Item::tmux, MachineCheck::Item::files,
                         MachineCheck::Item::claudeCode, MachineCheck::Item::codex,
                         MachineCheck::Item::clock, MachineCheck::Item::runtimeFolder}));
    // Codex has no entry in the facts. It still gets its line, with a default tool, instead of
    // being left out.
    EXPECT_EQ(lines[3], MachineCheck(MachineCheck::Tool{ProviderID::codex, RemoteTool{}}));
    EXPECT_EQ(lines[5], MachineCheck(MachineCheck::RuntimeFolder{
                            "/Users/ana/.cache/corvane/0123456789ab", true}));
}

} // namespace
} // namespace corvane::core
