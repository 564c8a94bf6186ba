/*
 * Tests the records Corvane keeps of the processes it follows: how they ended, which host holds
 * them, their identifiers and the name they are listed under. Most tests run a table of cases
 * through one method, and the JSON tests check written text and read values against the same
 * literals. The execution tests derive changed copies from a single record, because each newly
 * built record gets its own identifier and so never equals another.
 */
#include "model/Execution.h"
#include "model/ExecutionHost.h"
#include "model/ExecutionID.h"
#include "model/ExecutionOrigin.h"
#include "model/ExitStatus.h"
#include "model/Json.h"
#include "model/RawValueJson.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using namespace corvane;

namespace {

// Returns the message of the decoding error, or "decoded" when reading succeeds, so an input that
// is wrongly accepted shows up as a text mismatch. Other exception types are not caught here and
// fail the calling test.
std::string decodingFailure(const char *text) {
    try {
        ExitStatus::fromJson(json::parse(text));
    } catch (const DecodingError &error) {
        return error.what();
    }
    return "decoded";
}

MachineID machine() {
    return *MachineID::fromRawValue("ba7816bf8f01");
}

// The defaults describe a live local agent in tmux that has a name and a known entry without
// having rejoined one. Tests override just the arguments that bear on listing.
Execution makeExecution(std::optional<std::string> remoteControlName = "cv-name",
                        std::optional<std::string> rejoinedEntry = std::nullopt,
                        bool isEntryKnown = true) {
    return Execution(ExecutionID(), ProviderID::claudeCode, "/home/me/project",
                     date::fromSecondsSince1970(1700000000), ExecutionOrigin::corvane,
                     ProcessRef::local(812), std::nullopt, ExecutionHost::tmux("/tmp/s", "cv-1"),
                     ExecutionRole::agent, std::move(remoteControlName), std::move(rejoinedEntry),
                     isEntryKnown);
}

} // namespace

TEST(ExitStatusTest, JudgesWhatCountsAsUnexpected) {
    struct Case {
        ExitStatus status;
        bool unexpected;
    };
    // A non-zero code is unexpected, and so is any signal, even number 0. An unknown ending or a
    // dropped connection says nothing about how the process itself fared, so neither counts.
    for (const Case &c : {Case{ExitStatus::exited(0), false}, Case{ExitStatus::exited(1), true},
                          Case{ExitStatus::exited(-1), true}, Case{ExitStatus::signalled(0), true},
                          Case{ExitStatus::signalled(15), true}, Case{ExitStatus::unknown(), false},
                          Case{ExitStatus::connectionDropped(), false}}) {
        EXPECT_EQ(c.status.isUnexpected(), c.unexpected) << json::dump(c.status.toJson());
    }
}

TEST(ExitStatusTest, ComparesCaseAndPayload) {
    // Code 9 and signal 9 hold the same number, so the case has to take part in both equality and
    // hash.
    EXPECT_NE(ExitStatus::exited(9), ExitStatus::signalled(9));
    EXPECT_NE(ExitStatus::exited(9), ExitStatus::exited(8));
    EXPECT_NE(ExitStatus::unknown(), ExitStatus::connectionDropped());
    EXPECT_NE(ExitStatus::exited(0), ExitStatus::unknown());
    EXPECT_EQ(ExitStatus::signalled(9), ExitStatus::signalled(9));
    std::hash<ExitStatus> hash;
    EXPECT_EQ(hash(ExitStatus::exited(3)), hash(ExitStatus::exited(3)));
    EXPECT_NE(hash(ExitStatus::exited(9)), hash(ExitStatus::signalled(9)));
}

TEST(ExitStatusTest, WritesOneKeyPerCaseAndReadsItBack) {
    struct Case {
        ExitStatus status;
        const char *json;
    };
    // The smallest 32-bit integer is included to show that the full negative range survives
    // writing and reading. Cases without a payload still write an empty object, not null.
    for (const Case &c :
         {Case{ExitStatus::exited(0), R"({"exited":{"code":0}})"},
          Case{ExitStatus::exited(-2147483648), R"({"exited":{"code":-2147483648}})"},
          Case{ExitStatus::signalled(15), R"({"signalled":{"signal":15}})"},
          Case{ExitStatus::unknown(), R"({"unknown":{}})"},
          Case{ExitStatus::connectionDropped(), R"({"connectionDropped":{}})"},
          Case{ExitStatus::supportFolderRemoved(), R"({"supportFolderRemoved":{}})"}}) {
        EXPECT_EQ(json::dump(c.status.toJson()), c.json);
        EXPECT_EQ(ExitStatus::fromJson(json::parse(c.json)), c.status) << c.json;
    }
}

TEST(ExitStatusTest, IgnoresKeysThatAreNotCases) {
    // Unknown keys are skipped beside the case as well as inside its payload, so text with
    // additional fields can still be read.
    EXPECT_EQ(ExitStatus::fromJson(json::parse(R"({"signalled":{"signal":15},"note":1})")),
              ExitStatus::signalled(15));
    EXPECT_EQ(ExitStatus::fromJson(json::parse(R"({"exited":{"code":3,"extra":"x"}})")),
              ExitStatus::exited(3));
    EXPECT_EQ(ExitStatus::fromJson(json::parse(R"({"unknown":{"anything":[1]}})")),
              ExitStatus::unknown());
}

TEST(ExitStatusTest, RejectsAnythingButExactlyOneWellFormedCase) {
    const std::string wrongCount = "Invalid number of keys found, expected one.";
    // Only known case names are counted: two of them are too many, while {"note":1} contains none
    // and fails with the same message as an empty object.
    EXPECT_EQ(decodingFailure(R"({"unknown":{},"exited":{"code":0}})"), wrongCount);
    EXPECT_EQ(decodingFailure(R"({})"), wrongCount);
    EXPECT_EQ(decodingFailure(R"({"note":1})"), wrongCount);
    try {
        ExitStatus::fromJson(json::parse("{}"));
        FAIL();
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
    // 2147483648 is one above the largest 32-bit integer and must be refused, not wrapped to a
    // negative code. A signal is read from "signal" and not from "code", and even a case without
    // fields needs an object as its value.
    for (const char *bad :
         {R"({"exited":{}})", R"({"exited":{"code":null}})", R"({"exited":{"code":"1"}})",
          R"({"exited":{"code":1.5}})", R"({"exited":{"code":2147483648}})",
          R"({"signalled":{"code":9}})", R"({"exited":0})", R"({"unknown":null})",
          R"({"connectionDropped":[]})", R"([])", R"("unknown")"}) {
        EXPECT_THROW(ExitStatus::fromJson(json::parse(bad)), DecodingError) << bad;
    }
}

TEST(ExecutionIDTest, WritesUpperCaseJsonAndLowerCaseText) {
    // Default construction produces a new identifier each time.
    EXPECT_NE(ExecutionID(), ExecutionID());
    ExecutionID id(*Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"));
    EXPECT_EQ(id.description(), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    EXPECT_EQ(json::dump(id.toJson()), R"({"rawValue":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"})");
    // Reading accepts lower case although writing uses upper case, so both spellings give the same
    // identifier. It must be wrapped in an object; the bare string in the list below is refused.
    EXPECT_EQ(ExecutionID::fromJson(
                  json::parse(R"({"rawValue":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"})")),
              id);
    for (const char *bad : {R"({})", R"({"rawValue":"not-a-uuid"})", R"({"rawValue":null})",
                            R"("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9")"}) {
        EXPECT_THROW(ExecutionID::fromJson(json::parse(bad)), DecodingError) << bad;
    }
}

TEST(ExecutionOriginTest, ParsesOnlyItsRawValues) {
    EXPECT_EQ(fromRawValue<ExecutionOrigin>("external"), ExecutionOrigin::external);
    EXPECT_EQ(fromRawValue<ExecutionRole>("console"), ExecutionRole::console);
    // Raw texts match exactly, including their case. fromRawValue answers an unknown text with an
    // empty optional, whereas the JSON reader throws, also for a value that is not a string.
    EXPECT_FALSE(fromRawValue<ExecutionOrigin>("Corvane"));
    EXPECT_FALSE(fromRawValue<ExecutionRole>("terminal"));
    EXPECT_EQ(json::dump(rawValueToJson(ExecutionRole::shell)), R"("shell")");
    EXPECT_THROW(rawValueFromJson<ExecutionRole>(Json("Shell")), DecodingError);
    EXPECT_THROW(rawValueFromJson<ExecutionOrigin>(Json(0)), DecodingError);
}

TEST(ExecutionHostTest, QuotesEveryWordOfTheAttachCommand) {
    struct Case {
        const char *socket;
        const char *session;
        const char *command;
    };
    // Each word is put in single quotes, where the shell expands nothing, so $HOME and $(id)
    // remain literal text. A single quote cannot appear inside such quotes: it closes them, adds
    // an escaped quote and opens them again, which turns a'b into 'a'\''b'.
    for (const Case &c :
         {Case{"/tmp/plain.sock", "cv-1", "tmux -S '/tmp/plain.sock' attach -t 'cv-1'"},
          Case{"/tmp/a'b.sock", "cv-1", R"(tmux -S '/tmp/a'\''b.sock' attach -t 'cv-1')"},
          Case{"/tmp/'x'", "cv-1", R"(tmux -S '/tmp/'\''x'\''' attach -t 'cv-1')"},
          Case{"/tmp/with space/$HOME", "cv-1", "tmux -S '/tmp/with space/$HOME' attach -t 'cv-1'"},
          Case{"/s", "a b", "tmux -S '/s' attach -t 'a b'"},
          Case{"/s", "x; rm -rf ~", "tmux -S '/s' attach -t 'x; rm -rf ~'"},
          Case{"/s", "$(id)", "tmux -S '/s' attach -t '$(id)'"},
          Case{"/s", "it's", R"(tmux -S '/s' attach -t 'it'\''s')"}}) {
        SCOPED_TRACE(c.session);
        EXPECT_EQ(ExecutionHost::tmux(c.socket, c.session).attachCommand(), c.command);
    }
    // No command is offered for a session on another machine, for a foreign pane or for a process
    // held directly by the app.
    EXPECT_FALSE(ExecutionHost::remoteTmux(machine(), "/s", "cv-1").attachCommand());
    EXPECT_FALSE(ExecutionHost::foreignTmux("main:0.1").attachCommand());
    EXPECT_FALSE(ExecutionHost::inProcess().attachCommand());
}

TEST(ExecutionHostTest, TellsWhoHoldsTheProcessAndWhere) {
    struct Case {
        ExecutionHost host;
        bool outlives;
        bool ours;
        bool remote;
    };
    // The three answers are independent of one another. A foreign tmux outlives the app but is not
    // Corvane's, while a direct remote process is Corvane's and does not outlive it. machine()
    // returns a value for the remote hosts and nothing for the local ones.
    for (const Case &c :
         {Case{ExecutionHost::inProcess(), false, true, false},
          Case{ExecutionHost::tmux("/s", "cv"), true, true, false},
          Case{ExecutionHost::foreignTmux("w:1"), true, false, false},
          Case{ExecutionHost::remoteTmux(machine(), "/s", "cv"), true, true, true},
          Case{ExecutionHost::remoteForeignTmux(machine(), "w:1"), true, false, true},
          Case{ExecutionHost::remoteDirect(machine()), false, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.host.kind()));
        EXPECT_EQ(c.host.outlivesTheApp(), c.outlives);
        EXPECT_EQ(c.host.isCorvanes(), c.ours);
        EXPECT_EQ(c.host.machine(), c.remote ? std::optional(machine()) : std::nullopt);
    }
    // The same socket and session name on another machine is a different host.
    EXPECT_NE(ExecutionHost::tmux("/s", "cv"), ExecutionHost::remoteTmux(machine(), "/s", "cv"));
    EXPECT_NE(ExecutionHost::tmux("/s", "cv"), ExecutionHost::tmux("/s", "cw"));
    EXPECT_EQ(std::hash<ExecutionHost>{}(ExecutionHost::foreignTmux("w:1")),
              std::hash<ExecutionHost>{}(ExecutionHost::foreignTmux("w:1")));
}

TEST(ExecutionTest, EndingAndLearningThePidKeepEveryOtherField) {
    Execution live = makeExecution();
    EXPECT_TRUE(live.isLive());
    // ended() returns a changed copy and leaves the original live. Ending a record a second time
    // replaces its exit status, as the step from unknown to exited(2) shows.
    Execution ended = live.ended(ExitStatus::unknown());
    EXPECT_FALSE(ended.isLive());
    EXPECT_EQ(ended.exit(), ExitStatus::unknown());
    EXPECT_NE(ended, live);
    EXPECT_EQ(ended.ended(ExitStatus::exited(2)).exit(), ExitStatus::exited(2));

    Execution cleared = ended.withPid(std::nullopt);
    EXPECT_FALSE(cleared.pid());
    EXPECT_EQ(cleared.exit(), ExitStatus::unknown());
    // Restoring each changed field must give back the very record it started from.
    EXPECT_EQ(cleared.withPid(ProcessRef::local(812)), ended);
    // The process number alone is not enough: 812 on another machine must not equal the local 812.
    EXPECT_NE(cleared.withPid(ProcessRef::remote(machine(), 812)), ended);

    // The live record is inserted twice and kept once, so four entries leave three.
    std::unordered_set<Execution> records{live, ended, cleared, live};
    EXPECT_EQ(records.size(), 3u);
}

TEST(ExecutionTest, ListsItsNameOnlyWhenItDoesNotRejoinTheBridge) {
    using Text = std::optional<std::string>;
    struct Case {
        Text rejoined;
        bool known;
        Text bridge;
        bool rejoins;
        Text listed;
    };
    // A record rejoins when it has a known entry and the bridge is either absent or exactly the
    // same text, so "e1" does not match "E1". The name is listed when the entry is known and the
    // record does not rejoin: entry e1 with bridge e2 lists "cv-name", with bridge e1 nothing. In
    // the rows with an unknown entry neither holds, so the record does not rejoin and no name is
    // listed.
    for (const Case &c : {
             Case{std::nullopt, true, std::nullopt, false, "cv-name"},
             Case{std::nullopt, true, "e1", false, "cv-name"},
             Case{"e1", true, "e1", true, std::nullopt},
             Case{"e1", true, std::nullopt, true, std::nullopt},
             Case{"e1", true, "e2", false, "cv-name"},
             Case{"e1", true, "E1", false, "cv-name"},
             Case{std::nullopt, false, "e2", false, std::nullopt},
             Case{"e1", false, "e2", false, std::nullopt},
         }) {
        Execution record = makeExecution("cv-name", c.rejoined, c.known);
        SCOPED_TRACE(c.rejoined.value_or("-") + " " + c.bridge.value_or("-"));
        EXPECT_EQ(record.rejoins(c.bridge), c.rejoins);
        EXPECT_EQ(record.listedName(c.bridge), c.listed);
    }
    // Without a name there is nothing to list, even though the entry is known and the record does
    // not rejoin.
    EXPECT_FALSE(makeExecution(std::nullopt).listedName("e1"));
}
