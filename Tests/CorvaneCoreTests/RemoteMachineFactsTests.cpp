/*
 * Checks the value types that turn what a remote machine reports into facts: identities, tmux
 * versions, environment variables, hosted sessions, check lines and file support, along with the
 * exact texts of errors. Nothing connects here; the tests build their input by hand and compare
 * the result. The parsers answer malformed text with an empty optional, so a caller has to test
 * the result before using it.
 */
#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"
#include "CorvaneCore/Remote/Scripts/RemoteMachineFacts.h"
#include "model/MachineID.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

TEST(RemoteIdentityTests, ReadsOnlyWellFormedIdentities) {
    // A linux identity carries 32 lowercase hex digits; 31 digits, or 32 uppercase ones, are
    // refused below.
    const std::string machineID(32, 'a');
    const auto linux = RemoteIdentity::fromText("linux:" + machineID + ":uid:1000");
    ASSERT_TRUE(linux);
    // The description gives back the text that was read, while the hardware part leaves out the
    // account, here ":uid:1000".
    EXPECT_EQ(linux->description(), "linux:" + machineID + ":uid:1000");
    EXPECT_EQ(linux->hardwarePart(), "linux:" + machineID);
    // The id comes from the whole description, account included, so uid 1000 and uid 1001 on the
    // same hardware get different ids.
    EXPECT_EQ(linux->machineIDHex(), MachineID::fromIdentity(linux->description()).rawValue());
    EXPECT_EQ(linux->machineIDHex().size(), 12u);
    EXPECT_EQ(linux->machineIDHex().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(linux->machineIDHex(),
              RemoteIdentity::fromText("linux:" + machineID + ":uid:1001")->machineIDHex())
        << "another account is another machine id";
    // A darwin identity takes a hyphenated UUID where linux takes plain digits.
    const auto mac =
        RemoteIdentity::fromText("darwin:8f3c2a1b-1234-5678-9abc-def012345678:uid:501");
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->description(), "darwin:8f3c2a1b-1234-5678-9abc-def012345678:uid:501");
    // Each text breaks one rule: an extra field, an uppercase UID, a negative number, no number,
    // an id one digit short, uppercase digits, an unknown system, and an id that is no UUID.
    for (const std::string &text :
         {"linux:" + machineID + ":x:uid:1", "linux:" + machineID + ":UID:1",
          "linux:" + machineID + ":uid:-1", "linux:" + machineID + ":uid:",
          "linux:" + std::string(31, 'a') + ":uid:1", "linux:" + std::string(32, 'A') + ":uid:1",
          "bsd:" + machineID + ":uid:1", std::string("darwin:not-a-uuid:uid:1")})
        EXPECT_FALSE(RemoteIdentity::fromText(text)) << text;
}

TEST(RemoteTmuxVersionTests, ReadsWhatTmuxPrintsAndOrdersVersions) {
    // What follows the minor number is kept as the suffix, so "3.4.1" reads as 3, 4 and ".1". A
    // "next-" prefix is dropped and extra spaces are allowed, but a tab is not, and a version
    // without a minor number gives nothing.
    const std::pair<const char *, std::optional<RemoteTmuxVersion>> cases[] = {
        {"tmux 3.2a", RemoteTmuxVersion{3, 2, "a"}},
        {"tmux  3.4", RemoteTmuxVersion{3, 4, ""}},
        {"tmux next-3.6", RemoteTmuxVersion{3, 6, ""}},
        {"tmux 3.4.1", RemoteTmuxVersion{3, 4, ".1"}},
        {"tmux\t3.4", std::nullopt},
        {"tmux 3", std::nullopt},
        {"tmux 3.", std::nullopt},
        {"tmux master", std::nullopt},
        {"screen 3.4", std::nullopt},
    };
    for (const auto &[text, version] : cases)
        EXPECT_EQ(RemoteTmuxVersion::fromPrinted(text), version) << text;
    // The floor is 3.2a. An empty suffix sorts before a letter, so plain 3.2 lies below the floor
    // and 3.2b above it.
    EXPECT_EQ(*RemoteTmuxVersion::fromPrinted("tmux 3.2a"), RemoteTmuxVersion::floor());
    EXPECT_LT((RemoteTmuxVersion{3, 2, ""}), RemoteTmuxVersion::floor());
    // Minor versions compare as numbers: 10 is above 9, though the text "10" sorts before "9", and
    // the suffix "z" cannot outweigh that.
    EXPECT_GT((RemoteTmuxVersion{3, 10, ""}), (RemoteTmuxVersion{3, 9, "z"}));
    EXPECT_GE((RemoteTmuxVersion{3, 2, "b"}), RemoteTmuxVersion::floor());
}

TEST(RemoteEnvironmentFilterTests, DropsWhatBelongsToOneConnection) {
    // The agent socket goes because of its path, not its name: this one has the form that
    // isForwardedAgent recognises.
    EXPECT_EQ(RemoteEnvironmentFilter::keepingWhatOutlivesTheConnection(
                  {{"TERM", "x"},
                   {"PWD", "/"},
                   {"_", "/bin/sh"},
                   {"HOME", "/h"},
                   {"SSH_AUTH_SOCK", "/tmp/ssh-abc/agent.12"}}),
              (std::map<std::string, std::string>{{"HOME", "/h"}}));
    // An agent socket at a path of the person's own does not end with the connection, so both
    // variables stay.
    EXPECT_EQ(RemoteEnvironmentFilter::keepingWhatOutlivesTheConnection(
                  {{"HOME", "/h"}, {"SSH_AUTH_SOCK", "/home/u/.ssh/agent.sock"}})
                  .size(),
              2u);
    // A forwarded agent lies directly in an ssh- folder under /tmp or /private/tmp, with something
    // after "agent."; a deeper folder or a bare "agent." does not count.
    const std::pair<const char *, bool> agents[] = {
        {"/private/tmp/ssh-x/agent.1", true}, {"/tmp/ssh-x/agent.1", true},
        {"/tmp/ssh-x/agent.", false},         {"/tmp/ssh-x/deeper/agent.1", false},
        {"/home/u/.ssh/agent.1", false},
    };
    for (const auto &[path, forwarded] : agents)
        EXPECT_EQ(RemoteEnvironmentFilter::isForwardedAgent(path), forwarded) << path;
}

TEST(RemoteHostedSessionTests, ReadsPaneLinesAndTheirVariables) {
    // The first field is the pane line, split at tabs; the second holds the variables, one to a
    // line.
    const auto session = [](const std::string &pane, const std::string &variables = "") {
        return RemoteHostedSession::fromFields({bytes::fromText(pane), bytes::fromText(variables)});
    };
    // The third column is the dead flag, followed by exit status, signal and creation time. Status
    // 0 is a value, while the empty signal column is none. The line with a leading minus holds no
    // value and is left out, and "CORVANE_A=1=2" splits at its first equals sign only.
    const auto dead = session("cv-a\t12\t1\t0\t\t1700000000.5", "-CORVANE_OLD\nCORVANE_A=1=2\n");
    ASSERT_TRUE(dead);
    EXPECT_TRUE(dead->isDead);
    EXPECT_EQ(dead->deadStatus, 0);
    EXPECT_EQ(dead->deadSignal, std::nullopt);
    EXPECT_EQ(dead->createdAt, date::fromSecondsSince1970(1700000000.5));
    EXPECT_EQ(dead->metadata, (std::map<std::string, std::string>{{"CORVANE_A", "1=2"}}));
    // An empty status stays unset instead of becoming 0, and an unreadable time costs only the
    // time, not the session.
    const auto live = session("cv-b\t13\t0\t\t\tnot a time");
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->isDead);
    EXPECT_EQ(live->deadStatus, std::nullopt);
    EXPECT_EQ(live->createdAt, std::nullopt);
    // Refused are an empty second column, five columns and seven: a pane line has exactly six.
    for (const char *pane : {"cv-c\t\t0\t\t\t1", "cv-c\t1\t0\t\t1", "cv-c\t1\t0\t\t\t1\tx"})
        EXPECT_FALSE(session(pane)) << pane;
    // The variables field may be empty, as in the live session above, but it must be there.
    EXPECT_FALSE(RemoteHostedSession::fromFields({bytes::fromText("cv-d\t1\t0\t\t\t1")}));
}

TEST(MachineContractTests, ErrorTextsAreExact) {
    EXPECT_EQ(RemoteError::timedOut(20s).description(), "timed out: no answer within 20 s");
    // Waits are rounded to whole seconds with halves going up: 400ms gives 0, 500ms gives 1 and
    // 2500ms gives 3.
    EXPECT_EQ(RemoteError::noAnswer(400ms), "no answer within 0 s");
    EXPECT_EQ(RemoteError::noAnswer(500ms), "no answer within 1 s");
    EXPECT_EQ(RemoteError::noAnswer(2500ms), "no answer within 3 s");
    EXPECT_EQ(RemoteError::notConnected().description(), "not connected");
    EXPECT_EQ(RemoteError::unreachable("gone").description(), "unreachable: gone");
    EXPECT_EQ(RemoteError::refused("no").description(), "refused: no");
    EXPECT_EQ(RemoteError::unreadable("bad").description(), "unreadable: bad");

    const auto machine = MachineID::fromIdentity("linux:x:uid:0");
    EXPECT_EQ(MachineServiceError::notChecked("h").description(), "h has not passed its checks");
    EXPECT_EQ(MachineServiceError::alreadyAdded(machine).description(),
              "that's " + machine.rawValue() + ", which is already added");
    EXPECT_EQ(MachineServiceError::unknownMachine(machine).description(),
              "no computer " + machine.rawValue());
    EXPECT_EQ(MachineServiceError::sessionsRunning({SessionKey::fromRawValue("claude:a").value()})
                  .description(),
              "1 sessions are running there");
    EXPECT_EQ(MachineServiceError::unusableDestination("-x").description(),
              "-x is not a destination ssh can be given");
}

TEST(MachineContractTests, LinesFillTheirRowsAndStatusesKeepTheirMachine) {
    using Item = MachineCheck::Item;
    // Several outcomes share one row: the three answers about this Mac all fill thisMac. A Pending
    // line names its row itself, and a Tool line gets it from its provider.
    const std::pair<MachineCheck, Item> rows[] = {
        {MachineCheck(MachineCheck::NotAddedYet{}), Item::alreadyAdded},
        {MachineCheck(MachineCheck::IsThisMac{}), Item::thisMac},
        {MachineCheck(MachineCheck::NotThisMac{}), Item::thisMac},
        {MachineCheck(MachineCheck::ThisMacUnknown{"no id"}), Item::thisMac},
        {MachineCheck(MachineCheck::Unreachable{"x", true, std::nullopt}), Item::reachable},
        {MachineCheck(MachineCheck::UnsupportedSystem{"bsd", false}), Item::system},
        {MachineCheck(MachineCheck::Pending{Item::codex}), Item::codex},
        {MachineCheck(MachineCheck::Tool{ProviderID::claudeCode, {}}), Item::claudeCode},
    };
    for (const auto &[line, item] : rows)
        EXPECT_EQ(line.item(), item);
    EXPECT_EQ(MachineCheck::allItems().size(), 10u);

    const Machine machine("linux:x:uid:0", "n", "h", "", true, {}, Date{});
    // The two statuses differ only in state. That makes them unequal, yet their ids match because
    // the id comes from the machine.
    MachineStatus connected{machine, MachineState::connected(), {}, {}, {}, false};
    MachineStatus off{machine, MachineState::off(), {}, {}, {}, false};
    EXPECT_NE(connected, off);
    EXPECT_EQ(connected.id(), off.id());
}

TEST(MachineContractTests, FileSupportFollowsTheDialect) {
    // The report is filled in step by step, and each step shows the next cause. A digest tool is
    // asked for before a base64 decoder: with both missing, noDigestTool is the one reported.
    RemoteConnectReport report;
    report.system = {RemoteConnectReport::System::Kind::linux, {}};
    report.userland = RemoteConnectReport::Userland::gnu;
    report.fileTools = RemoteFileTools{};
    report.fileTools->resolver = RemoteFileTools::Resolver::realpath;
    EXPECT_EQ(RemoteFileSupport::fromReport(report),
              RemoteFileSupport::readOnly(ReadOnlyCause::noDigestTool));
    EXPECT_EQ(readOnlyCause(*RemoteFileDialect::fromReport(report)), ReadOnlyCause::noDigestTool);
    report.fileTools->digest = RemoteFileTools::Digest::sha256sum;
    EXPECT_EQ(RemoteFileSupport::fromReport(report),
              RemoteFileSupport::readOnly(ReadOnlyCause::noBase64Decoder));
    report.fileTools->base64Decode = "-d";
    report.fileTools->copier = RemoteFileTools::Copier::uutils;
    // No runtime folder: editable here, yet read-only for the dialect's writes.
    EXPECT_EQ(RemoteFileSupport::fromReport(report), RemoteFileSupport::editable(true));
    EXPECT_EQ(readOnlyCause(*RemoteFileDialect::fromReport(report)),
              ReadOnlyCause::noRuntimeFolder);
}

} // namespace
} // namespace corvane::core
