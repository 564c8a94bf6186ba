/*
 * Decodes session rows into summaries and checks each rule for columns that are missing, blank,
 * malformed or overridden. Most tests start from the smallest row that decodes, change or add
 * columns, and look at the summary or call one decoding helper directly. The last tests read rows
 * straight from a SQLite statement, and rows of differing shapes in turn, because column positions
 * found for one row must not be used for another shape.
 */
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::core;

namespace {

using Source = SessionSummary::DisplayNameSource;

// A result row as a statement over the session columns gives it; unnamed columns are absent.
Row row(std::vector<std::pair<std::string, DatabaseValue>> columns) {
    // Names and values are parallel lists: the value at a position belongs to the name at the same
    // position. The row takes the names through a shared pointer.
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<DatabaseValue> values;
    for (auto &[name, value] : columns) {
        names->push_back(name);
        // The columns were passed by value, so moving out of them leaves the caller's list alone.
        values.push_back(std::move(value));
    }
    return Row(names, std::move(values));
}

// The three columns a row needs to decode at all; taking one away or making it unreadable gives no
// summary.
std::vector<std::pair<std::string, DatabaseValue>> minimal() {
    return {{"session_key", std::string("claude:abc")},
            {"provider", std::string("claude")},
            {"last_activity_at", std::string("2026-03-05 12:00:00.000")}};
}

Row with(std::vector<std::pair<std::string, DatabaseValue>> extra) {
    auto columns = minimal();
    for (auto &[name, value] : extra) {
        // A column that is already there gets the new value in place, so overriding the provider
        // does not leave two columns of that name. Names are compared exactly here, case included.
        auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const auto &column) { return column.first == name; });
        if (found != columns.end())
            found->second = value;
        else
            columns.emplace_back(name, value);
    }
    return row(std::move(columns));
}

TEST(SessionRowTests, ARowWithoutKeyProviderOrActivityDecodesToNothing) {
    EXPECT_TRUE(SessionRow::summary(row(minimal())));
    EXPECT_FALSE(SessionRow::summary(with({{"session_key", std::string("not a key")}})));
    EXPECT_FALSE(SessionRow::summary(with({{"provider", std::string("gemini")}})));
    // A NULL date counts as no date, so the row is dropped instead of getting a made-up time.
    EXPECT_FALSE(SessionRow::summary(with({{"last_activity_at", nullptr}})));
    // The provider is the column's, not the key prefix's.
    EXPECT_EQ(SessionRow::summary(with({{"provider", std::string("codex")}}))->provider(),
              ProviderID::codex);
}

TEST(SessionRowTests, UnknownTextsAndMissingColumnsReadAsDefaults) {
    // The tags hold valid JSON that is an object, not a list, and pinned is NULL; neither stops
    // the row from decoding.
    auto summary = *SessionRow::summary(with({{"origin", std::string("scripted")},
                                              {"availability", std::string("weird")},
                                              {"pinned", nullptr},
                                              {"tags", std::string("{\"not\":\"a list\"}")}}));
    EXPECT_EQ(summary.origin(), SessionOrigin::unknown);
    EXPECT_EQ(summary.availability(), SessionAvailability::ok);
    EXPECT_FALSE(summary.isPinned());
    EXPECT_TRUE(summary.tags().empty());
    // A missing count reads as 1, not 0, since a session is at least one segment itself.
    EXPECT_EQ(summary.segmentCount(), 1);
    EXPECT_TRUE(summary.earlierTitles().empty());

    auto tagged = *SessionRow::summary(with({{"tags", std::string("[\"a\",\"b\"]")},
                                             {"segment_count", std::int64_t{3}},
                                             {"origin", std::string("automated")}}));
    EXPECT_EQ(tagged.tags(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tagged.segmentCount(), 3);
    EXPECT_EQ(tagged.origin(), SessionOrigin::automated);
    // One element that is not a string empties the whole list; the "a" before it is not kept.
    EXPECT_TRUE(SessionRow::tags(std::string("[\"a\",1]")).empty());
}

TEST(SessionRowTests, TheDisplayNameComesFromTheFirstSourceThatIsNotBlank) {
    // Ten characters over the limit of 80 for a name made from the first prompt.
    std::string longLine(90, 'x');
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, DatabaseValue>> columns;
        std::string expected;
        Source source;
    };
    // A user name wins over a provider title unless it is blank, and ideographic or no-break
    // spaces count as blank too. The codex case has no created_at, so its Mar 5 comes from the
    // last activity in the minimal row.
    const Case cases[] = {
        {"user name",
         {{"user_name", std::string("Mine")}, {"provider_title", std::string("T")}},
         "Mine",
         Source::userEntered},
        {"blank user name",
         {{"user_name", std::string(" \n ")}, {"provider_title", std::string("Title")}},
         "Title",
         Source::providerTitle},
        {"user name of spaces beyond ASCII",
         {{"user_name", std::string("\u3000\u00a0")}, {"provider_title", std::string("Title")}},
         "Title",
         Source::providerTitle},
        {"inferred", {{"inferred_title", std::string("Guess")}}, "Guess", Source::inferred},
        {"first prompt, first non-empty line trimmed",
         {{"first_query", std::string("\n\n  fix it\t\nmore")}},
         "fix it",
         Source::firstQuery},
        {"long first prompt",
         {{"first_query", longLine}},
         std::string(80, 'x') + "\u2026",
         Source::firstQuery},
        {"project and date",
         {{"project_name", std::string("api")},
          {"created_at", std::string("2026-03-05 12:00:00.000")}},
         "api \u2014 Mar 5",
         Source::projectAndDate},
        {"codex without a project",
         {{"provider", std::string("codex")}},
         "Codex session \u2014 Mar 5",
         Source::projectAndDate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto summary = *SessionRow::summary(with(c.columns));
        EXPECT_EQ(summary.displayName(), c.expected);
        EXPECT_EQ(summary.displayNameSource(), c.source);
    }
    // The name helper is called directly because a row without key and activity gives no summary.
    // With no date to show, the dash goes as well and the provider's name stands alone.
    auto noDate = row({{"provider", std::string("claude")}});
    EXPECT_EQ(SessionRow::displayName(noDate, {}).first, "Claude Code session");
}

TEST(SessionRowTests, SummariesCutAtCharactersNotBytes) {
    // The é takes two bytes in UTF-8, so cutting at five bytes would give "héll" and lose a
    // letter.
    EXPECT_EQ(SessionRow::summarise("héllo wörld", 5), "héllo\u2026");
    // The fourth character kept is a space, which is trimmed before the ellipsis is added: "abc "
    // becomes "abc".
    EXPECT_EQ(SessionRow::summarise("abc  def", 4), "abc\u2026");
    EXPECT_EQ(SessionRow::summarise("short", 80), "short");
    // Nothing is left after trimming, so there is no ellipsis either.
    EXPECT_EQ(SessionRow::summarise("\n\n", 80), "");
    // A mark that follows plain letters belongs to the last one kept.
    EXPECT_EQ(SessionRow::summarise("abcde\u0301fg", 5), "abcde\u0301\u2026");
    // With no mark after the fifth letter the cut falls right behind it, and the f is not pulled
    // in.
    EXPECT_EQ(SessionRow::summarise("abcdefgh", 5), "abcde\u2026");
}

TEST(SessionRowTests, AProjectOverrideReplacesProjectAndFolders) {
    // Each folder column in this row names the old place, and the row says that place is missing.
    // The override has to win over all of them, or parts of the summary would point to different
    // folders.
    auto local = *SessionRow::summary(with({{"project_override", std::string("/elsewhere")},
                                            {"project_path", std::string("/work/app")},
                                            {"repo_root", std::string("/work/app")},
                                            {"project_missing", std::int64_t{1}},
                                            {"cwd", std::string("/work/app/sub")},
                                            {"project_dir", std::string("/work/app")}}));
    ASSERT_TRUE(local.project());
    EXPECT_EQ(local.project()->path, "/elsewhere/");
    // The repository root and the missing mark describe the replaced folder, so they are not
    // carried over to the new one.
    EXPECT_FALSE(local.project()->repositoryRoot);
    EXPECT_FALSE(local.project()->isMissing);
    EXPECT_EQ(local.workingDirectory(), std::filesystem::path("/elsewhere/"));
    EXPECT_EQ(local.projectDirectory(), std::filesystem::path("/elsewhere/"));

    // Another machine's project key gives its path; the machine stays the key's.
    auto remote =
        *SessionRow::summary(with({{"session_key", std::string("claude:abc@a1b2c3d4e5f6")},
                                   {"project_override", std::string("0123456789ab:/srv/other")}}));
    // The override is split at its colon: 0123456789ab is left aside and /srv/other becomes the
    // path, while the machine is read from the part of the session key after the @ sign.
    EXPECT_EQ(remote.project()->path, "/srv/other/");
    EXPECT_EQ(remote.project()->machine, MachineID::fromRawValue("a1b2c3d4e5f6"));

    // The counterpart without an override: here the git folder and the missing mark do reach the
    // project. Folder paths come out with a trailing slash, which the comparisons have to include.
    auto plain = *SessionRow::summary(with({{"project_path", std::string("/work/app")},
                                            {"git_dir", std::string("/work/app/.git")},
                                            {"project_missing", std::int64_t{1}}}));
    EXPECT_EQ(plain.project()->path, "/work/app/");
    EXPECT_EQ(plain.project()->gitDirectory, std::filesystem::path("/work/app/.git/"));
    EXPECT_TRUE(plain.project()->isMissing);
    // Without project columns there is no project at all, rather than one with an empty path.
    EXPECT_FALSE(SessionRow::summary(row(minimal()))->project());
}

// The folder the user located stands in for the one that went, on this computer or another:
// nothing reads the session as missing its folder, though the index still marks the old one
// gone. Without a located folder the mark stands, and a gone transcript is never undone.
TEST(SessionRowTests, ALocatedFolderMakesASessionWhoseFolderWentAvailable) {
    struct Case {
        const char *what;
        const char *key;
        DatabaseValue override;
        const char *stored;
        SessionAvailability expected;
    } cases[] = {
        {"located here", "claude:abc", std::string("/elsewhere"), "folder_missing",
         SessionAvailability::ok},
        {"located on a computer", "claude:abc@a1b2c3d4e5f6", std::string("a1b2c3d4e5f6:/srv/other"),
         "folder_missing", SessionAvailability::ok},
        {"not located", "claude:abc", nullptr, "folder_missing",
         SessionAvailability::folderMissing},
        {"transcript gone", "claude:abc", std::string("/elsewhere"), "transcript_deleted",
         SessionAvailability::transcriptDeleted},
        {"folder there", "claude:abc", std::string("/elsewhere"), "ok", SessionAvailability::ok},
    };
    // The missing mark and the old folder are the same in each case, so a differing result can
    // come only from the key, the stored availability or the override.
    for (const Case &c : cases) {
        auto summary = SessionRow::summary(with({{"session_key", std::string(c.key)},
                                                 {"project_path", std::string("/work/app")},
                                                 {"project_missing", std::int64_t{1}},
                                                 {"cwd", std::string("/work/app")},
                                                 {"availability", std::string(c.stored)},
                                                 {"project_override", c.override}}));
        // Stops before the summary is read, since an empty optional must not be dereferenced.
        ASSERT_TRUE(summary) << c.what;
        EXPECT_EQ(summary->availability(), c.expected) << c.what;
    }
}

TEST(SessionRowTests, UserProjectsComeOldestFirstOnceEach) {
    // Entries are separated by 0x1f, and inside an entry 0x1e stands between the date and the
    // project. The pieces are joined at run time because a hex escape takes in the hex digits that
    // follow it: "\x1eb" in one literal would be a single escape, not a separator and a b.
    std::string packed = std::string("2026-03-02\x1e") + "b" + "\x1f" + "2026-03-01\x1e" + "a" +
                         "\x1f" + "no separator" + "\x1f" + "2026-03-03\x1e" + "" + "\x1f" +
                         "2026-03-04\x1e" + "a";
    auto ids = SessionRow::userProjects(packed);
    // Five entries go in. The one without a separator and the one with an empty project are
    // dropped, and the a of March 4 repeats the a of March 1. Sorted by date that leaves a, then b
    // of March 2.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].rawValue(), "a");
    EXPECT_EQ(ids[1].rawValue(), "b");
    EXPECT_TRUE(SessionRow::userProjects(std::string()).empty());
}

TEST(SessionRowTests, EarlierTitlesLeaveOutTheNameBlanksAndRepeats) {
    // Titles are packed with the same 0x1f separator. " First " is trimmed before it is compared,
    // so the later "First" counts as its repeat and the trimmed form is what remains.
    std::string packed = std::string("Current") + "\x1f" + " First " + "\x1f" + "  " + "\x1f" +
                         "First" + "\x1f" + "Second";
    EXPECT_EQ(SessionRow::earlierTitles(packed, "Current", {}),
              (std::vector<std::string>{"First", "Second"}));
    // A NULL list reads as no earlier titles, not as an error.
    EXPECT_TRUE(SessionRow::earlierTitles(std::nullopt, "x", {}).empty());
}

TEST(SessionRowTests, RemoteControlTitlesLoseTheirPlace) {
    // The part after the middle dot equals the project's name, so it is cut from both the current
    // title and the earlier one.
    auto summary =
        *SessionRow::summary(with({{"provider_title", std::string("Fix login \u00b7 app")},
                                   {"project_path", std::string("/work/app")},
                                   {"project_name", std::string("app")},
                                   {"segment_count", std::int64_t{2}},
                                   {"earlier_titles", std::string("Old work \u00b7 app")}}));
    EXPECT_EQ(summary.displayName(), "Fix login");
    EXPECT_EQ(summary.earlierTitles(), (std::vector<std::string>{"Old work"}));
}

} // namespace

namespace {

TEST(SessionRowTests, AStatementsRowDecodesAsItsCopyDoes) {
    // A database in memory with no tables is enough, since the rows are built from literals in the
    // query.
    auto db = SQLiteConnection::open(":memory:", SQLiteConnection::OpenMode::readWriteCreate);
    // Each row reads something another way: a name, a whole number stored as a real, a blob
    // where a text belongs, NULLs, a packed list, a key that does not decode.
    auto statement = db->prepare(
        "SELECT 'claude:abc' AS session_key, 'claude' AS provider,\n"
        "  '2026-03-05 12:00:00.000' AS last_activity_at, 'Named' AS user_name, 1.0 AS pinned,\n"
        "  '/work/app' AS project_path, '[\"a\"]' AS tags, 2 AS segment_count,\n"
        "  x'6869' AS provider_title, '/work/app/sub' AS cwd, 'first prompt' AS first_query,\n"
        "  '2026-03-01 09:00:00.000' AS created_at, 'Old' || char(31) || 'Older' AS "
        "earlier_titles\n"
        "UNION ALL SELECT 'codex:def', 'codex', '2026-03-06 12:00:00.000', NULL, NULL, NULL,\n"
        "  '[]', NULL, 'Title', NULL, NULL, NULL, NULL\n"
        "UNION ALL SELECT 'claude:ghi', 'claude', '2026-03-07 12:00:00.000', '  ', 0, '/p',\n"
        "  NULL, 1, NULL, '/p/q', '\n  Second line first  \nmore', 'not a date', ''\n"
        "UNION ALL SELECT 'not a key', 'claude', '2026-03-06 12:00:00.000', NULL, 0, NULL, NULL,\n"
        "  NULL, NULL, NULL, NULL, NULL, NULL");
    // The column positions are looked up once, on the first row, and then serve the later rows as
    // well as the copies made of them.
    std::optional<SessionRow::Columns> columns;
    std::vector<SessionSummary> read;
    while (statement.step()) {
        if (!columns)
            columns.emplace(statement);
        auto inPlace = SessionRow::summary(statement, *columns);
        auto copied = SessionRow::summary(statement.row(), *columns);
        // Both ways must agree on whether the row decodes before either result is read.
        ASSERT_EQ(inPlace.has_value(), copied.has_value());
        // The row whose key does not decode ends here, after both ways turned it down, which is
        // why three of the four rows are collected.
        if (!inPlace)
            continue;
        EXPECT_EQ(*inPlace, *copied) << inPlace->key().rawValue();
        EXPECT_EQ(inPlace->displayName(), copied->displayName());
        // Moving the summary out comes last, because the comparisons above still read it.
        read.push_back(std::move(*inPlace));
    }
    ASSERT_EQ(read.size(), 3u);
    // The real 1.0 counts as set, as a whole 1 would.
    EXPECT_TRUE(read[0].isPinned());
    EXPECT_EQ(read[0].displayName(), "Named");
    EXPECT_EQ(read[0].tags(), (std::vector<std::string>{"a"}));
    // The query writes the separator as char(31), which is 0x1f, so the text splits into two
    // titles.
    EXPECT_EQ(read[0].earlierTitles(), (std::vector<std::string>{"Old", "Older"}));
    EXPECT_EQ(read[1].displayName(), "Title");
    // The user name of two spaces is blank and there is no provider title, so the name comes from
    // the first prompt: its leading empty line is skipped and the next line trimmed.
    EXPECT_EQ(read[2].displayName(), "Second line first");
    EXPECT_EQ(read[2].workingDirectory(), std::filesystem::path("/p/q/"));
}

TEST(SessionRowTests, RowsOfDifferentShapesDecodeInTurn) {
    auto first = row(minimal());
    // The columns stand in the reverse order of the minimal row, with a user name in front.
    // Positions kept from the first row would read a name where the key should be.
    auto second = row({{"user_name", std::string("Named")},
                       {"last_activity_at", std::string("2026-03-06 12:00:00.000")},
                       {"provider", std::string("codex")},
                       {"session_key", std::string("codex:def")}});
    // The second round matters because by then each shape has followed the other, so positions
    // kept from either would show.
    for (int round = 0; round < 2; ++round) {
        auto a = *SessionRow::summary(first);
        auto b = *SessionRow::summary(second);
        EXPECT_EQ(a.key().rawValue(), "claude:abc");
        EXPECT_EQ(a.displayNameSource(), Source::projectAndDate);
        EXPECT_EQ(b.key().rawValue(), "codex:def");
        EXPECT_EQ(b.provider(), ProviderID::codex);
        EXPECT_EQ(b.displayName(), "Named");
    }
}

TEST(SessionRowTests, AColumnIsTheFirstOfItsNameWhateverRowsCameBefore) {
    // One name text read through rows of several shapes, one of them with a name twice.
    constexpr std::string_view title = "provider_title";
    auto earlier = row({{"other", std::string("x")}, {"provider_title", std::string("a")}});
    // The title is at position 1 in the row before and twice in this one, at 0 with other capitals
    // and at 1 spelled exactly.
    auto twice =
        row({{"Provider_Title", std::string("first")}, {"provider_title", std::string("second")}});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(SessionRow::text(earlier, title), "a");
        // Names are compared without regard to case, and the first match wins over a later exact
        // one: position 0 gives "first".
        EXPECT_EQ(SessionRow::text(twice, title), "first");
        // The helper has to agree with the row's own lookup by name.
        EXPECT_EQ(SessionRow::text(twice, title), twice.get<std::string>(title));
    }
    // A name held in a buffer that is then rewritten names another column.
    std::string name = "other";
    EXPECT_EQ(SessionRow::text(earlier, name), "x");
    // The string may keep its storage on assignment, so a position remembered by the name's
    // address alone would still answer "x".
    name = "PROVIDER_TITLE";
    EXPECT_EQ(SessionRow::text(earlier, name), "a");
}

} // namespace
