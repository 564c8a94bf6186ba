/*
 * Checks the ways plan usage and session figures reach the provider: the cached figures in the
 * account file, the outcome of a /usage command and the JSON sent to the status line. Account
 * files are built as text, decoded and turned into limits, first directly and then through the
 * provider, which keeps its last reading by the file's stamp. Command results are made by hand and
 * must be sorted into checked, failed or unexpected, with the exact message. Throughout, a field
 * that is missing or has the wrong type must cost as little as possible of the rest.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeProfile.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/ClaudeCode/ClaudeUsageCheck.h"

#include <gtest/gtest.h>

namespace corvane::providers {
namespace {

using testing::bytesOf;
using testing::ClaudeHome;
using Window = PlanUsage::Window;

// An account file whose cache belongs to the signed-in account, with the given figures.
std::string profile(const std::string &utilization,
                    const std::string &organization = "claude_max") {
    // The utilization goes in as raw JSON and has to be valid, while the organization is placed
    // inside quotes. Both account ids are the same, because a cache of another account gives no
    // usage.
    return R"({"numStartups":3,"oauthAccount":{"accountUuid":"acc-1","organizationType":")" +
           organization +
           R"("},"cachedUsageUtilization":{"fetchedAtMs":1735787045123,)"
           R"("accountUuid":"acc-1","utilization":)" +
           utilization + "}}";
}

// Use this only for text that decodes as an account file; it reports a failed decode and then
// reads the value. Text that must not decode is given to decode directly.
std::optional<PlanUsage> usageOf(const std::string &file) {
    auto decoded = ClaudeProfile::decode(bytesOf(file));
    EXPECT_TRUE(decoded) << file;
    return ClaudeProfile::planUsage(*decoded);
}

std::vector<std::string> windows(const PlanUsage &usage) {
    std::vector<std::string> ids;
    for (const auto &limit : usage.limits)
        ids.push_back(limit.id());
    return ids;
}

// The inside of an object without its braces, so that a test can put it after the limit rows in
// the same utilization object.
const std::string keyedWindows =
    R"("five_hour":{"utilization":10,"resets_at":"2025-01-02T03:04:05.678Z"},)"
    R"("seven_day":{"utilization":20},"seven_day_opus":{"utilization":30},)"
    R"("seven_day_sonnet":{"utilization":40})";

TEST(ClaudeProfileTest, TheLimitRowsWinOverTheKeyedWindows) {
    // The session figure is 11 in the rows and 10 in the keyed window, so the value shows which
    // source was used. The keyed Opus and Sonnet windows must not be mixed in either.
    auto usage = usageOf(profile(R"({"limits":[{"kind":"session","percent":11},)"
                                 R"({"kind":"weekly_all","percent":22}],)" +
                                 keyedWindows + "}"));
    ASSERT_TRUE(usage);
    EXPECT_EQ(windows(*usage), (std::vector<std::string>{"session", "weekly"}));
    EXPECT_EQ(usage->limits[0].usedPercent, 11);
    EXPECT_EQ(usage->plan, "Max");
    EXPECT_EQ(usage->source, PlanUsage::Source::usageCheck);
    EXPECT_EQ(usage->provider, ProviderID::claudeCode);
    // Milliseconds are divided, not truncated.
    EXPECT_NEAR(date::secondsSince1970(usage->observedAt), 1735787045.123, 1e-6);

    // Rows that give no limit leave the keyed windows to speak.
    usage =
        usageOf(profile(R"({"limits":[{"kind":"session"},{"kind":"weekly_all","percent":"5"}],)" +
                        keyedWindows + "}"));
    // The first row has no percentage and the second gives it as text, so neither makes a limit
    // and the four keyed windows are used.
    ASSERT_TRUE(usage);
    EXPECT_EQ(windows(*usage),
              (std::vector<std::string>{"session", "weekly", "weekly:Opus", "weekly:Sonnet"}));
    EXPECT_EQ(usage->limits[0].resetsAt,
              ClaudeTranscriptRecord::dateFromISO8601("2025-01-02T03:04:05.678Z"));
    EXPECT_EQ(usage->limits[3].usedPercent, 40);
    EXPECT_FALSE(usage->limits[3].resetsAt);
}

TEST(ClaudeProfileTest, OneBadRowDropsAlone) {
    // Four rows leave one limit. A percentage given as text, a bare number and a scope of the
    // wrong type each drop their row. The weekly row has a reset time that cannot be read and
    // loses only that time.
    auto usage = usageOf(profile(R"({"limits":[{"kind":"session","percent":"12"},)"
                                 R"({"kind":"weekly_all","percent":30,"resets_at":"soon"},)"
                                 R"(7,{"kind":"daily","scope":5,"percent":1}]})"));
    ASSERT_TRUE(usage);
    ASSERT_EQ(windows(*usage), (std::vector<std::string>{"weekly"}));
    EXPECT_FALSE(usage->limits[0].resetsAt);
}

TEST(ClaudeProfileTest, LimitRowWindows) {
    struct Case {
        const char *row;
        std::optional<Window> window;
    };
    // The second value of an "other" window is its length in minutes: 10080 is 7 x 24 x 60, a
    // week, and 300 is the five hours of a session. Scoped weekly rows have the week by their
    // kind, the daily rows take their length from the group, and an unknown group or none leaves
    // it open. The label is the model's name, else the surface's, else the kind.
    const Case cases[] = {
        {R"({"kind":"weekly_scoped","percent":12,"scope":{"model":{"display_name":"Opus"}}})",
         Window::weeklyModel("Opus")},
        {R"({"kind":"weekly_scoped","percent":1,"scope":{"surface":{"display_name":"Web"}}})",
         Window::other("Web", 10080)},
        {R"({"kind":"weekly_scoped","percent":1,"scope":{"model":{}}})",
         Window::other("weekly_scoped", 10080)},
        {R"({"kind":"daily","group":"session","percent":1})", Window::other("daily", 300)},
        {R"({"kind":"daily","group":"weekly","percent":1})", Window::other("daily", 10080)},
        {R"({"kind":"daily","group":"monthly","percent":1})", Window::other("daily", std::nullopt)},
        {R"({"kind":"daily","percent":1,"scope":{"model":{"display_name":"Haiku"},)"
         R"("surface":{"display_name":"Web"}}})",
         Window::other("Haiku", std::nullopt)},
        {R"({"kind":"session","percent":1})", Window::session()},
        {R"({"percent":1})", std::nullopt},
        {R"({"kind":"session"})", std::nullopt},
    };
    for (const auto &c : cases) {
        auto usage = usageOf(profile(std::string(R"({"limits":[)") + c.row + "]}"));
        // The only row gave no limit, and a usage without limits is reported as no usage at all.
        if (!c.window) {
            EXPECT_FALSE(usage) << c.row;
            continue;
        }
        ASSERT_TRUE(usage) << c.row;
        ASSERT_EQ(usage->limits.size(), 1u) << c.row;
        EXPECT_EQ(usage->limits[0].window, *c.window) << c.row;
    }
}

TEST(ClaudeProfileTest, CachesOfAnotherAccountOrWithoutFiguresGiveNothing) {
    const std::string limits = R"({"limits":[{"kind":"session","percent":1}]})";
    // These files all decode but lack something that usage needs. In order: no cache, no fetch
    // time, no figures, a cache of another account, no signed-in account, an account id that is no
    // text, an empty list of limits, a window without a percentage, and figures that are no
    // object.
    const std::string noUsage[] = {
        R"({"oauthAccount":{"accountUuid":"acc-1"}})",
        R"({"oauthAccount":{"accountUuid":"acc-1"},"cachedUsageUtilization":{"accountUuid":"acc-1","utilization":)" +
            limits + "}}",
        R"({"oauthAccount":{"accountUuid":"acc-1"},"cachedUsageUtilization":{"fetchedAtMs":1,"accountUuid":"acc-1"}})",
        R"({"oauthAccount":{"accountUuid":"acc-2"},"cachedUsageUtilization":{"fetchedAtMs":1,"accountUuid":"acc-1","utilization":)" +
            limits + "}}",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"accountUuid":"acc-1","utilization":)" +
            limits + "}}",
        R"({"oauthAccount":{"accountUuid":7},"cachedUsageUtilization":{"fetchedAtMs":1,"accountUuid":"acc-1","utilization":)" +
            limits + "}}",
        profile(R"({"limits":[]})"),
        profile(R"({"five_hour":{"resets_at":"2025-01-02T03:04:05Z"}})"),
        profile(R"([1,2])"),
    };
    for (const auto &file : noUsage)
        EXPECT_FALSE(usageOf(file)) << file;
    // Here decoding itself fails, because the text is a list or no JSON.
    EXPECT_FALSE(ClaudeProfile::decode(bytesOf("[]")));
    EXPECT_FALSE(ClaudeProfile::decode(bytesOf("{not json")));
}

TEST(ClaudeProfileTest, PlanNames) {
    // The prefix is taken off once, underscores become spaces and the words are capitalised, so
    // "claude_claude_team" keeps its second "claude". Having no name is a valid answer, as for
    // "claude_", where nothing follows the prefix.
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"claude_pro", "Pro"},
        {"claude_max", "Max"},
        {"some_org_kind", "Some Org Kind"},
        {"claude_MAX", "Max"},
        {"claude_max_5x", std::nullopt},
        {"claude_", std::nullopt},
        {"", std::nullopt},
        {"claude_claude_team", "Claude Team"},
    };
    for (const auto &[type, name] : cases)
        EXPECT_EQ(ClaudeProfile::planName(type), name) << type;
    // A plan without a name must not cost the limits; only the plan stays empty.
    auto usage = usageOf(profile(R"({"seven_day":{"utilization":5}})", "claude_"));
    ASSERT_TRUE(usage);
    EXPECT_FALSE(usage->plan);
}

TEST(ClaudePlanUsageTest, ReadsTheAccountFileOncePerStamp) {
    ClaudeHome home;
    auto provider = home.provider();
    // Asking before the file exists gives nothing, and that answer must not stick once the file
    // has been written.
    EXPECT_FALSE(provider.planUsage());
    auto file = home.folder.write(".claude.json", profile(R"({"seven_day":{"utilization":5}})"));
    auto first = provider.planUsage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->limits[0].usedPercent, 5);

    // Another reading under the same stamp comes from the cache: prove it by changing the file
    // behind the cache's back while keeping size and time.
    auto stamp = home.fileSystem->real.metadata(file);
    // The figure changes from 5 to 6, one digit for another, so the size of the file stays the
    // same.
    std::string same = profile(R"({"seven_day":{"utilization":6}})");
    home.folder.write(".claude.json", same);
    ::timespec times[2] = {};
    auto since = stamp->modifiedAt.time_since_epoch();
    // A timespec wants whole seconds and the nanoseconds left over, so the old time is split to
    // put it back exactly. Access and modification time get the same value.
    times[0].tv_sec = times[1].tv_sec =
        std::chrono::duration_cast<std::chrono::seconds>(since).count();
    times[0].tv_nsec = times[1].tv_nsec =
        (std::chrono::duration_cast<std::chrono::nanoseconds>(since) % std::chrono::seconds(1))
            .count();
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // The file now says 6, but with size and time unchanged the provider must still answer with
    // the 5 it read before.
    EXPECT_EQ(provider.planUsage(), first);

    // A file that no longer parses keeps the last reading.
    home.folder.replace(".claude.json", "{ broken");
    EXPECT_EQ(provider.planUsage(), first);
    // One without usage is remembered as holding nothing.
    home.folder.replace(".claude.json", R"({"numStartups":1})");
    EXPECT_FALSE(provider.planUsage());
    EXPECT_FALSE(provider.planUsage());
}

TEST(ClaudePlanUsageTest, TheAccountFileFollowsTheOverriddenRoot) {
    // With the root overridden, the account file is looked for inside that root, not in the home
    // folder. The leading "~" of the setting stands for the test home.
    ClaudeHome home(std::map<std::string, std::string>{{"CLAUDE_CONFIG_DIR", "~/agent"}});
    auto provider = home.provider();
    EXPECT_EQ(provider.profileURL(), home.folder.path() / "agent/.claude.json");
    home.folder.write("agent/.claude.json", profile(R"({"five_hour":{"utilization":5}})"));
    // A file in the usual place with another figure, 9, shows that it is not the one being read.
    home.folder.write(".claude.json", profile(R"({"five_hour":{"utilization":9}})"));
    ASSERT_TRUE(provider.planUsage());
    EXPECT_EQ(provider.planUsage()->limits[0].usedPercent, 5);
}

CommandResult run(int exitCode, std::string output, std::string error = {}) {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytesOf(output);
    result.standardError = bytesOf(error);
    return result;
}

TEST(ClaudeUsageCheckTest, Outcomes) {
    using O = PlanUsageCheckOutcome;
    // A check that worked: the local command is "usage", it took no turns and cost nothing.
    const std::string local =
        R"({"type":"result","is_error":false,"num_turns":0,"total_cost_usd":0,"local_command":"usage","result":"Current session: 4% used"})";
    // Longer than the 200 characters a message may have, so the expected text is cut. In its case
    // a second line follows, which is left out too.
    const std::string longLine(300, 'x');
    // The output may be a single result object or a list. In a list the result is found even when
    // other entries stand before and after it.
    struct Case {
        CommandResult result;
        O outcome;
    };
    // A result object is judged by its figures before the exit code: without a turn count it is
    // unexpected even with exit code 1. A result without a local command counts as a prompt to the
    // model, even with 0 turns. Another command's name or any turns taken are unexpected too. An
    // error result fails with its own first line, or with the whole output when its text is empty.
    // Good figures with exit code 2 fail with the first filled line of standard error.
    const Case cases[] = {
        {run(0, local), O::checked()},
        {run(0, R"({"type":"result","num_turns":1,"total_cost_usd":0.0123,"result":"hi"})"),
         O::unexpected("the /usage check went to the model as a prompt (1 turn, $0.0123)")},
        {run(0, R"({"type":"result","num_turns":0,"total_cost_usd":0,"local_command":"cost"})"),
         O::unexpected("the /usage check ran /cost instead (0 turns, $0)")},
        {run(0, R"({"type":"result","num_turns":3,"total_cost_usd":2,"local_command":"usage"})"),
         O::unexpected("the /usage check took turns (3 turns, $2.0)")},
        {run(0, R"({"type":"result","num_turns":0,"total_cost_usd":0.00001})"),
         O::unexpected("the /usage check went to the model as a prompt (0 turns, $1e-05)")},
        {run(1, R"({"type":"result","total_cost_usd":0})"),
         O::unexpected("the /usage check\u2019s result no longer says how many turns it took or "
                       "what it cost")},
        {run(0, R"({"type":"result","is_error":true,"num_turns":0,"total_cost_usd":0,"result":")" +
                    longLine + R"(\nsecond"})"),
         O::failed(std::string(200, 'x'))},
        {run(0,
             R"({"type":"result","is_error":true,"num_turns":0,"total_cost_usd":0,"result":""})"),
         O::failed(
             R"({"type":"result","is_error":true,"num_turns":0,"total_cost_usd":0,"result":""})")},
        {run(2, R"({"type":"result","num_turns":0,"total_cost_usd":0,"local_command":"usage"})",
             "\nrate limited\n"),
         O::failed("rate limited")},
        {run(0,
             R"([{"type":"system"},{"type":"result","num_turns":0,"total_cost_usd":0,"local_command":"usage"},{"type":"assistant"}])"),
         O::checked()},
        {run(0, R"([{"type":"system"}])"),
         O::unexpected("the /usage check printed no result Corvane can read: "
                       "\u201c[{\"type\":\"system\"}]\u201d")},
        {run(1, "", "not logged in\n"), O::failed("claude exited with code 1: not logged in")},
        {run(3, "\n\n"), O::failed("claude exited with code 3")},
        {run(0, ""), O::unexpected("the /usage check printed no result Corvane can read")},
        {run(2, "oops"),
         O::unexpected("the /usage check printed no result Corvane can read, and exited with "
                       "code 2: \u201coops\u201d")},
        {run(0, R"({"type":"result","num_turns":"0","total_cost_usd":0,"local_command":"usage"})"),
         O::unexpected("the /usage check printed no result Corvane can read: "
                       "\u201c{\"type\":\"result\",\"num_turns\":\"0\",\"total_cost_usd\":0,"
                       "\"local_command\":\"usage\"}\u201d")},
    };
    ClaudeHome home;
    auto provider = home.provider();
    // Without a result object the exit code and the output decide. Blank output with exit code 1
    // or 3 is a failure, blank output with code 0 is unexpected, and other text is quoted in the
    // message. A turn count given as text makes the result unreadable, while a missing one has a
    // message of its own.
    for (const auto &c : cases)
        EXPECT_EQ(provider.planUsageCheckOutcome(c.result), c.outcome)
            << c.result.outputText() << " / " << c.outcome.text;
}

TEST(ClaudeUsageCheckTest, NumbersAndFirstLines) {
    // The text is the shortest that reads back as the same number, so 0.1 + 0.2 keeps all its
    // digits. Whole numbers end in ".0", and exponents begin below 0.0001 and are in use at 1e16.
    const std::pair<double, const char *> numbers[] = {
        {0.0123, "0.0123"},     {2, "2.0"},
        {0.00001, "1e-05"},     {0.0001, "0.0001"},
        {12.5, "12.5"},         {1e16, "1e+16"},
        {123456.0, "123456.0"}, {1.5e-7, "1.5e-07"},
        {-0.25, "-0.25"},       {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto &[number, text] : numbers)
        EXPECT_EQ(ClaudeUsageCheck::numberText(number), text) << number;

    // Empty lines are skipped, and a carriage return is not left at the end of the text. The
    // Unicode line separator ends a line as well.
    EXPECT_EQ(ClaudeUsageCheck::firstLine("\r\n\nfirst\r\nsecond"), "first");
    EXPECT_EQ(ClaudeUsageCheck::firstLine("one\u2028two"), "one");
    // Text without any filled line gives no value instead of an empty string, so a caller can
    // leave the detail out of its message.
    EXPECT_FALSE(ClaudeUsageCheck::firstLine("\n\r\n"));
    EXPECT_FALSE(ClaudeUsageCheck::firstLine(""));
    // Cut by user-perceived characters, never inside one.
    std::string accented;
    // Each character is an "e" with a combining accent, two code points. Counting code points
    // would keep only 100 of the 201 characters, while the limit is 200 of them.
    for (int i = 0; i < 201; ++i)
        accented += "e\u0301";
    EXPECT_EQ(unicode::graphemeCount(*ClaudeUsageCheck::firstLine(accented)), 200u);
}

TEST(ClaudeStatusLineTest, Reports) {
    ClaudeHome home;
    auto provider = home.provider();
    // The status line text does not tell when it was made, so the caller passes the time and the
    // report carries it.
    Date at = date::fromSecondsSince1970(1000);
    auto report = [&](const std::string &text) {
        return provider.sessionReportFromStatusLine(bytesOf(text), at);
    };
    // An empty object is a valid report with nothing in it, unlike the text at the end of this
    // test, which gives no report.
    auto empty = report("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, SessionReport(ProviderID::claudeCode, std::nullopt, std::nullopt,
                                    std::nullopt, {}, std::nullopt, at));

    auto full =
        report(R"({"session_id":"x","cost":{"total_cost_usd":1.25,"total_api_duration_ms":90500},)"
               R"("context_window":{"used_percentage":37.5},"rate_limits":{)"
               R"("seven_day":{"used_percentage":41,"resets_at":86400},)"
               R"("five_hour":{"resets_at":5}}})");
    ASSERT_TRUE(full);
    // The API time comes in milliseconds and is reported in seconds: 90500 / 1000 = 90.5.
    EXPECT_EQ(full->costUSD, 1.25);
    EXPECT_EQ(full->apiDuration, 90.5);
    EXPECT_EQ(full->contextUsedPercent, 37.5);
    // The five-hour window has a reset time but no percentage, so it is dropped and the weekly one
    // remains. Reset times are seconds since 1970 here, not text as in the account file.
    ASSERT_EQ(full->limits.size(), 1u);
    EXPECT_EQ(full->limits[0], PlanUsage::Limit(Window::weekly(), 41,
                                                date::fromSecondsSince1970(86400), std::nullopt));
    EXPECT_FALSE(full->tokens);
    EXPECT_FALSE(full->planEvidence);

    auto ordered = report(R"({"rate_limits":{"seven_day":{"used_percentage":2},)"
                          R"("five_hour":{"used_percentage":1}}})");
    // The session window comes first although the text names the weekly one first, so the order
    // does not depend on the sender.
    ASSERT_EQ(ordered->limits.size(), 2u);
    EXPECT_EQ(ordered->limits[0].window, Window::session());
    EXPECT_EQ(ordered->limits[1].window, Window::weekly());

    // The fields are read one by one. The cost given as text is lost, while the duration in the
    // same object is kept as 1000 / 1000 = 1.0 seconds.
    auto lenient = report(R"({"cost":{"total_cost_usd":"1.25","total_api_duration_ms":1000},)"
                          R"("context_window":[1],"rate_limits":"none"})");
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->costUSD);
    EXPECT_EQ(lenient->apiDuration, 1.0);
    EXPECT_FALSE(lenient->contextUsedPercent);

    // Text that is no JSON object gives no report at all, and empty input is treated the same way.
    EXPECT_FALSE(report("not json"));
    EXPECT_FALSE(report("[]"));
    EXPECT_FALSE(report(""));
}

} // namespace
} // namespace corvane::providers
