/*
 * Writes small rollout files into a temporary Codex home and checks what CodexProvider makes of
 * them: plan names, plan usage and session reports. The helpers build JSON lines as text, and the
 * fixture's rollout() stores them in a day folder with a chosen modification time. Two times
 * matter throughout: the timestamp inside a line dates a reading, while the file's modification
 * time orders the scan and shows whether a file has changed. The file system counts reads and can
 * be told to fail, and the clock moves by hand, so a test can also prove that a file was left
 * unread.
 */
#include "CodexTestSupport.h"

#include "CorvaneProviders/Codex/CodexProvider.h"

using namespace codex_test;

namespace {

// Builds one token_count line. A nullopt timestamp leaves that member out, and empty payload
// members leave a payload with just its type, so a test can ask for a line without a date or
// without limits. The members are pasted in as raw JSON and must not start with a comma, because
// one is added here.
std::string tokenCount(const std::string &payloadMembers,
                       const std::optional<std::string> &timestamp = "2025-03-01T10:00:00Z") {
    std::string line = "{";
    if (timestamp)
        line += R"("timestamp":")" + *timestamp + R"(",)";
    return line + R"("type":"event_msg","payload":{"type":"token_count")" +
           (payloadMembers.empty() ? "" : "," + payloadMembers) + "}}\n";
}

std::string limits(const std::string &members) {
    return R"("rate_limits":{)" + members + "}";
}

// Bare members, to be wrapped by limits(): a primary window of 300 minutes (five hours) and a
// secondary one of 10080 minutes (seven days). The fraction in the first resets_at checks that
// half a second survives the reading.
const std::string codexWindows =
    R"("limit_id":"codex","primary":{"used_percent":12.5,"window_minutes":300,"resets_at":1740830400.5},)"
    R"("secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1741000000},"plan_type":"pro")";

// The source is raw JSON, so a string needs its own quotes and an object can be passed as well.
// Extra members follow the source directly and therefore have to begin with a comma.
std::string usageHeader(const std::string &source = R"("cli")", const std::string &extra = "") {
    return R"({"type":"session_meta","payload":{"id":"0199a000-0000-7000-8000-00000000000a","source":)" +
           source + extra + "}}\n";
}

class CodexUsageTest : public ::testing::Test {
protected:
    // The provider is built from the folder, the file system and the clock. Members are
    // initialised in the order of their declaration, so codex has to stay declared after those
    // three.
    CodexUsageTest()
        : fileSystem(std::make_shared<FaultyFileSystem>()),
          clock(std::make_shared<ManualClock>(date::fromSecondsSince1970(1740900000))),
          codex(makeContext({.environment = {{"CODEX_HOME", folder.path().string()}},
                             .home = "/home/nobody",
                             .fileSystem = fileSystem,
                             .clock = clock})) {}

    // A rollout in the given day folder, modified at the given second.
    std::filesystem::path rollout(const std::string &name, const std::string &contents,
                                  double modified, const std::string &day = "2025/03/01") {
        auto file = writeFile(folder.path() / "sessions" / day / name, contents);
        // The time is set after the write, because writing the file moves its modification time to
        // the present.
        setModified(file, modified);
        return file;
    }

    TemporaryFolder folder;
    std::shared_ptr<FaultyFileSystem> fileSystem;
    std::shared_ptr<ManualClock> clock;
    CodexProvider codex;
};

} // namespace

TEST(CodexPlanNameTests, PlanTypesAsNames) {
    struct Case {
        std::string type;
        std::optional<std::string> name;
    };
    // Case is ignored, each underscore becomes a space and each word gets a capital: "team_plan"
    // gives "Team Plan", and "_plus" keeps its leading space. A digit, a hyphen, a space or an
    // empty type gives no name at all. The last pair shows that a two-byte UTF-8 letter is
    // capitalised too.
    std::vector<Case> cases{
        {"pro", "Pro"},        {"PRO", "Pro"},         {"team_plan", "Team Plan"},
        {"_plus", " Plus"},    {"pro2", std::nullopt}, {"", std::nullopt},
        {"a-b", std::nullopt}, {"a b", std::nullopt},  {"\xC3\xA9lite", "\xC3\x89lite"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.type);
        EXPECT_EQ(CodexProvider::planName(test.type), test.name);
    }
}

// The newest file ends with two lines that must not win. One is a later reading, at 11:00, whose
// limit_id is "other", and one is an agent message that merely contains the text token_count. The
// 10:00 reading therefore stands, and the 99 percent of the older file does not show.
TEST_F(CodexUsageTest, TheLatestCodexLimitsOfTheNewestRollouts) {
    rollout("older.jsonl",
            usageHeader() +
                tokenCount(limits(
                    R"("limit_id":"codex","primary":{"used_percent":99,"window_minutes":300})")),
            1740800000);
    auto newest = rollout(
        "newest.jsonl",
        usageHeader() + tokenCount(limits(codexWindows)) +
            tokenCount(
                limits(R"("limit_id":"other","primary":{"used_percent":1,"window_minutes":300})"),
                "2025-03-01T11:00:00Z") +
            R"({"type":"event_msg","payload":{"type":"agent_message","about":"token_count"}})"
            "\n",
        1740810000);

    auto usage = codex.planUsage();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->provider, ProviderID::codex);
    EXPECT_EQ(usage->plan, "Pro");
    EXPECT_EQ(usage->source, PlanUsage::Source::response);
    EXPECT_EQ(usage->observedAt, *CodexDates::date("2025-03-01T10:00:00Z"));
    ASSERT_EQ(usage->limits.size(), 2u);
    EXPECT_EQ(usage->limits[0].window, PlanUsage::Window::session());
    EXPECT_EQ(usage->limits[0].usedPercent, 12.5);
    EXPECT_EQ(usage->limits[0].resetsAt, date::fromSecondsSince1970(1740830400.5));
    // The reading has one time for all its limits, so a limit carries no time of its own here.
    EXPECT_FALSE(usage->limits[0].observedAt);
    EXPECT_EQ(usage->limits[1].window, PlanUsage::Window::weekly());
    EXPECT_EQ(usage->limits[1].usedPercent, 40);

    // Read once: an unchanged file is not read again.
    int reads = fileSystem->readsOf(newest);
    EXPECT_EQ(codex.planUsage(), usage);
    EXPECT_EQ(fileSystem->readsOf(newest), reads);
}

TEST_F(CodexUsageTest, WindowsReadingsAndWhoseConversationItIs) {
    // Rewrites the same file for each case and asks for its last reading directly, without the
    // folder scan. The size is taken after the write, so it covers the whole contents.
    auto last = [&](const std::string &contents) {
        auto file = rollout("r.jsonl", contents, 1740810000);
        return codex.lastPlanUsage(file, std::filesystem::file_size(file),
                                   date::fromSecondsSince1970(1740810000));
    };

    auto hourly = last(
        usageHeader() +
        tokenCount(limits(
            R"("primary":{"used_percent":5,"window_minutes":60},"secondary":{"used_percent":5})")));
    ASSERT_TRUE(hourly);
    // The secondary window has a percentage but no length, so it is dropped. The 60 minute one
    // matches neither the session nor the weekly window and gets an id made from its length. The
    // missing limit_id does not stop the reading.
    ASSERT_EQ(hourly->limits.size(), 1u);
    EXPECT_EQ(hourly->limits[0].window.id(), "other:60 minutes:60");
    EXPECT_FALSE(hourly->plan);

    auto windowless =
        last(usageHeader() + tokenCount(limits(R"("plan_type":"pro2","primary":{"window_minutes":300})"),
                                   std::nullopt));
    // Nothing usable is left here: the window has no used_percent and "pro2" is no plan name. It
    // is still a reading, since rate_limits was present, and without a timestamp it takes the
    // modification time handed in.
    ASSERT_TRUE(windowless);
    EXPECT_TRUE(windowless->limits.empty());
    EXPECT_FALSE(windowless->plan);
    EXPECT_EQ(windowless->observedAt, date::fromSecondsSince1970(1740810000));

    // No limits at all: a reading only in the person's own conversation.
    struct Case {
        std::string header;
        bool reading;
    };
    // The payload has no rate_limits, so the header decides. A source of "cli", "vscode" or an
    // object counts as the person's own conversation. A source of "exec", a parent thread or a
    // missing header does not, and the line then tells nothing.
    std::vector<Case> cases{
        {usageHeader(), true},
        {usageHeader(R"("vscode")"), true},
        {usageHeader(R"({"custom":1})"), true},
        {usageHeader(R"("exec")"), false},
        {usageHeader(R"("cli")", R"(,"parent_thread_id":"p")"), false},
        {"", false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.header);
        auto reading = last(test.header + tokenCount(R"("info":null)"));
        EXPECT_EQ(reading.has_value(), test.reading);
        if (reading) {
            EXPECT_TRUE(reading->limits.empty());
        }
    }

    // Limits of the wrong type are not the same as no limits: even under a "cli" header, a string
    // in place of the object gives no reading.
    EXPECT_FALSE(last(
        usageHeader() + R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":"full"}})"
                   "\n"));
}

// The 12:00 reading without limits is the latest word on the plan, so the limits from 10:00 in the
// older file must not be shown as if they still held.
TEST_F(CodexUsageTest, ANewestReadingWithoutLimitsHidesOlderOnes) {
    rollout("older.jsonl", usageHeader() + tokenCount(limits(codexWindows)), 1740800000);
    rollout("newer.jsonl", usageHeader() + tokenCount("", "2025-03-01T12:00:00Z"), 1740810000);
    EXPECT_FALSE(codex.planUsage());

    // The same in a run without a person: that file tells nothing, and the older one speaks.
    rollout("newer.jsonl", usageHeader(R"("exec")") + tokenCount("", "2025-03-01T12:00:00Z"),
            1740810000);
    auto usage = codex.planUsage();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->limits.size(), 2u);
}

// 1740823200 is 10:00:00 UTC on 2025-03-01, the time of the first file's reading. The second file
// changed at 10:00:50 and could hold a later reading, so it must be read. The third changed last
// at 09:58:20, before the best reading, so nothing in it can be newer and the scan ends before it.
TEST_F(CodexUsageTest, TheScanStopsAtFilesOlderThanTheBestReading) {
    auto first =
        rollout("1.jsonl", usageHeader() + tokenCount(limits(codexWindows), "2025-03-01T10:00:00Z"),
                1740823200 + 100);
    auto second = rollout("2.jsonl", usageHeader(), 1740823200 + 50);
    auto third =
        rollout("3.jsonl", usageHeader() + tokenCount(limits(codexWindows), "2025-03-01T09:00:00Z"),
                1740823200 - 100);
    ASSERT_TRUE(codex.planUsage());
    EXPECT_GT(fileSystem->readsOf(first), 0);
    EXPECT_GT(fileSystem->readsOf(second), 0);
    EXPECT_EQ(fileSystem->readsOf(third), 0);

    // A file that gave nothing is read again only once it has changed.
    int reads = fileSystem->readsOf(second);
    codex.planUsage();
    EXPECT_EQ(fileSystem->readsOf(second), reads);
    // The added line break changes the size and the next line the modification time, while the
    // file still holds no reading. The rise in the read count thus comes from the change alone.
    appendFile(second, "\n");
    setModified(second, 1740823200 + 60);
    codex.planUsage();
    EXPECT_GT(fileSystem->readsOf(second), reads);
}

// Both the modification times and the default timestamps are the same, so the path breaks the tie
// and the result does not depend on the order in which the folder is listed.
TEST_F(CodexUsageTest, EqualTimesFavourTheGreaterPath) {
    rollout("a.jsonl",
            usageHeader() + tokenCount(limits(R"("primary":{"used_percent":1,"window_minutes":300})")),
            1740810000);
    rollout("b.jsonl",
            usageHeader() + tokenCount(limits(R"("primary":{"used_percent":2,"window_minutes":300})")),
            1740810000);
    auto usage = codex.planUsage();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->limits[0].usedPercent, 2);
}

TEST_F(CodexUsageTest, TheTreeIsWalkedAtMostOnceAMinute) {
    // This call finds nothing but counts as a walk, and the minute runs from here: at 10 seconds
    // the new folder is still unseen, at 60 seconds it is found.
    EXPECT_FALSE(codex.planUsage());

    // A rollout in a new folder waits for the next walk.
    rollout("late.jsonl", usageHeader() + tokenCount(limits(codexWindows)), 1740810000, "2025/03/02");
    clock->advance(std::chrono::seconds(10));
    EXPECT_FALSE(codex.planUsage());
    clock->advance(std::chrono::seconds(50));
    ASSERT_TRUE(codex.planUsage());

    // Between walks, the newest file's folder is listed again.
    rollout("later.jsonl",
            usageHeader() + tokenCount(limits(R"("primary":{"used_percent":77,"window_minutes":300})"),
                                  "2025-03-02T10:00:00Z"),
            1740910000, "2025/03/02");
    clock->advance(std::chrono::seconds(10));
    EXPECT_EQ(codex.planUsage()->limits[0].usedPercent, 77);

    // A clock set back walks at once.
    rollout("elsewhere.jsonl",
            usageHeader() + tokenCount(limits(R"("primary":{"used_percent":88,"window_minutes":300})"),
                                  "2025-03-03T10:00:00Z"),
            1741000000, "2025/03/03");
    // No walk is due yet and the new file lies in another day's folder, so the answer stays at 77
    // even though the reading of 88 is later.
    EXPECT_EQ(codex.planUsage()->limits[0].usedPercent, 77);
    // The time since the last walk is now negative. Compared with a minute as it stands, it would
    // hold back the next walk for about an hour.
    clock->advance(-std::chrono::seconds(3600));
    EXPECT_EQ(codex.planUsage()->limits[0].usedPercent, 88);
}

TEST_F(CodexUsageTest, SessionReportsFromTheLastTotals) {
    auto totals = [](const std::string &members) {
        return R"("info":{"total_token_usage":{)" + members + "}}";
    };
    auto file = rollout(
        "r.jsonl",
        usageHeader() +
            tokenCount(
                totals(
                    R"("input_tokens":100,"cached_input_tokens":40,"output_tokens":20,"reasoning_output_tokens":5)"),
                "2025-03-01T10:00:00Z") +
            tokenCount(totals(R"("input_tokens":300,"output_tokens":30)"), "2025-03-01T10:05:00Z") +
            tokenCount(R"("info":null)", "2025-03-01T10:06:00Z") +
            tokenCount("", "2025-03-01T10:07:00Z"),
        1740810000);
    // The id differs from the one in the header on purpose: the report follows the path it is
    // given. The expected totals come from the 10:05 line alone. Its missing counts are zero, not
    // the 40 and 5 of the line before, and the two later lines without totals change neither the
    // counts nor the time.
    auto report = codex.sessionReport(ProviderSessionID("another conversation"), file);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, SessionReport(ProviderID::codex, std::nullopt, TokenTotals{300, 0, 30, 0},
                                     std::nullopt, {}, std::nullopt,
                                     *CodexDates::date("2025-03-01T10:05:00Z")));

    auto untimed = rollout(
        "u.jsonl", usageHeader() + tokenCount(totals(R"("input_tokens":1)"), std::nullopt), 1740810000);
    ASSERT_TRUE(codex.sessionReport(ProviderSessionID("x"), untimed));
    EXPECT_EQ(codex.sessionReport(ProviderSessionID("x"), untimed)->observedAt,
              date::fromSecondsSince1970(1740810000));

    // A count far beyond 64 bits is no count: the totals before it stand.
    auto huge =
        rollout("h.jsonl",
                usageHeader() + tokenCount(totals(R"("input_tokens":7)"), "2025-03-01T10:00:00Z") +
                    tokenCount(totals(R"("input_tokens":1e300)"), "2025-03-01T10:01:00Z"),
                1740810000);
    ASSERT_TRUE(codex.sessionReport(ProviderSessionID("x"), huge));
    EXPECT_EQ(codex.sessionReport(ProviderSessionID("x"), huge)->tokens, (TokenTotals{7, 0, 0, 0}));

    auto fresh = rollout("f.jsonl", usageHeader(), 1740810000);
    // A header without any totals gives no report, and neither does a file that is not there.
    EXPECT_FALSE(codex.sessionReport(ProviderSessionID("x"), fresh));
    EXPECT_FALSE(codex.sessionReport(ProviderSessionID("x"), folder.path() / "missing.jsonl"));
    // This file gave a report above. Once its reads fail there is none, so the earlier answer is
    // not handed out again.
    fileSystem->failReads(file);
    EXPECT_FALSE(codex.sessionReport(ProviderSessionID("x"), file));
}
