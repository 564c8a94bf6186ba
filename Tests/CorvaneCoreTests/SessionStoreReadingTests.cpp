/*
 * Checks what the session store gives back when sessions are read: which ones a filter lets
 * through, how segments of a conversation fold into one row, in what order rows come, and what a
 * live list delivers after a commit. Tests write through the store's own calls or through plain
 * SQL, then compare the keys or whole summaries of the list they read. The second fixture builds
 * on the first and holds the kept list table against two references: its source view, row by row,
 * and the collapsing query, summary by summary. Changes pile up within a test, so a later step
 * often depends on what earlier ones left behind.
 */
#include "StoreTestSupport.h"

#include "CorvaneCore/Database/DatabaseSchema.h"
#include "CorvaneCore/Store/SessionRow.h"

#include "model/Json.h"
#include "model/StringWarnings.h"
#include "model/UserProjectID.h"

#include <functional>
#include <map>
#include <random>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

// The next element, or nothing when none came within a generous deadline.
template <typename T> std::optional<T> nextWithin(Stream<T> &stream) {
    // Must be declared before the watchdog, which holds a reference to it: locals go in reverse
    // order, so the thread is joined while this still exists.
    std::stop_source deadline;
    // When the function returns, the jthread's destructor requests a stop and joins. That wakes
    // the wait below at once, so an element that comes early does not cost the full ten seconds.
    std::jthread watchdog([&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // The predicate stays false, so just two things end the wait: the stop request or the
        // timeout. Both lead on to the request below, which does no harm once next has returned.
        never.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        deadline.request_stop();
    });
    // The result is complete before the watchdog is stopped, so the late stop request cannot turn
    // a delivered element into nothing.
    return stream.next(deadline.get_token());
}

// Shared ground for the reading tests: a neutral filter to alter one field at a time, and short
// ways to write user data and conversation segments.
class SessionStoreReadingTests : public StoreTest {
protected:
    // The neutral filter: no providers, project, machine or limit, each flag off, newest activity
    // first. Tests change single fields of a copy, so a difference in the list comes from that
    // field.
    static SessionFilter filter() {
        return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                             SessionFilter::Sort::lastActivity, false, std::nullopt);
    }

    // Columns and values are pasted into the statement, so a text value has to bring its own SQL
    // quotes, as in "'/elsewhere'"; only the key is bound. This is a plain INSERT on a table with
    // one row per session, so use it once for a key.
    void userData(const std::string &id, const std::string &columns, const std::string &values) {
        execute("INSERT INTO session_user (session_key, " + columns + ") VALUES (?, " + values +
                    ")",
                key(id).rawValue());
    }

    // A session with a title and one prompt, in the given conversation (none: a loose session).
    void segment(const std::string &id, Date lastActivity, const std::string &title,
                 const std::optional<std::string> &conversation = "conv") {
        // The prompt matters as much as the title: a session without a first prompt is left out of
        // the default list, as "silent" is further down.
        auto session = discovered(id, lastActivity);
        session.conversationID = conversation;
        session.providerTitle = title;
        ingest({session}, {chunk("claude:transcript:" + id, QuerySource::Kind::transcript,
                                 QueryChunk::Mode::replaceAll, 10,
                                 {{key(id), prompts({"prompt of " + id}, lastActivity)}})});
    }
};

// An empty set and a set with both providers mean the same, no restriction, and so neither puts a
// condition into the SQL. A set of one does, with a placeholder for the provider.
TEST_F(SessionStoreReadingTests, TheProviderConditionAppearsOnlyForAPartialSet) {
    auto all = filter();
    all.providers = {ProviderID::claudeCode, ProviderID::codex};
    EXPECT_EQ(SQLiteSessionStore::query(all).sql.find("s.provider IN"), std::string::npos);
    EXPECT_EQ(SQLiteSessionStore::query(filter()).sql.find("s.provider IN"), std::string::npos);

    auto one = filter();
    one.providers = {ProviderID::codex};
    one.limit = 3;
    auto query = SQLiteSessionStore::query(one);
    EXPECT_NE(query.sql.find("s.provider IN (?)"), std::string::npos);
    // Arguments are bound by position, so their order must follow the placeholders: the provider
    // in the condition first, the limit at the end.
    ASSERT_EQ(query.arguments.size(), 2u);
    EXPECT_EQ(query.arguments[0], DatabaseValue(std::string("codex")));
    EXPECT_EQ(query.arguments[1], DatabaseValue(std::int64_t{3}));

    ingest({discovered("c", at(2026, 3, 1), "/w", ProviderID::codex)}, {}, {},
           ProviderInstance::local(ProviderID::codex));
    // Ingested without prompts, "c" would not be listed, so it gets one by hand. The update has no
    // WHERE and has to run before "a" is added, so that it touches "c" alone.
    execute("UPDATE sessions SET first_query = 'x'");
    listed("a", at(2026, 3, 2));
    EXPECT_EQ(keysOf(store.sessions(one)), (std::vector<std::string>{"c"}));
    // Without the provider condition both come back, newest first: "a" of 2 March before "c" of 1
    // March.
    EXPECT_EQ(keysOf(store.sessions(filter())), (std::vector<std::string>{"a", "c"}));
}

// Builds one session for each reason to be left out (automated, transcript deleted, folder
// missing, no prompt) plus one that is let back in, and reads them under three filters.
TEST_F(SessionStoreReadingTests, TheListingConditionAndItsExceptions) {
    listed("shown", at(2026, 3, 5));
    auto automated = discovered("automated", at(2026, 3, 4));
    automated.origin = SessionOrigin::automated;
    auto deleted = discovered("deleted", at(2026, 3, 3));
    deleted.availability = SessionAvailability::transcriptDeleted;
    auto missing = discovered("missing", at(2026, 3, 2));
    missing.availability = SessionAvailability::folderMissing;
    auto moved = discovered("moved", at(2026, 3, 1));
    moved.availability = SessionAvailability::folderMissing;
    ingest({automated, deleted, missing, moved, discovered("silent", at(2026, 2, 1))});
    // Each session but "silent" gets a prompt. The others are then hidden by their own origin or
    // availability, and "silent" by nothing but its missing prompt.
    execute("UPDATE sessions SET first_query = 'x' WHERE session_key <> ?",
            key("silent").rawValue());
    // "moved" has the same missing folder as "missing", but the user has given it another one, and
    // that is enough to list it again.
    userData("moved", "project_override", "'/elsewhere'");

    EXPECT_EQ(keysOf(store.sessions(filter())), (std::vector<std::string>{"shown", "moved"}));
    auto everything = filter();
    everything.includeUnlisted = true;
    EXPECT_EQ(
        keysOf(store.sessions(everything)),
        (std::vector<std::string>{"shown", "automated", "deleted", "missing", "moved", "silent"}));

    // Inside a user project a missing folder does not hide a member.
    execute("INSERT INTO user_projects (id, name, created_at) VALUES ('up', 'Work', "
            "'2026-01-01 00:00:00.000')");
    for (const char *id : {"missing", "automated"}) {
        execute("INSERT INTO user_project_members (project_id, session_key, member, since) "
                "VALUES ('up', ?, 1, '2026-03-01 00:00:00.000')",
                key(id).rawValue());
    }
    // With both flags on, being a member does not suffice: "missing" and "automated" are both
    // members of the project, yet the automated one still stays out.
    auto members = filter();
    members.userProjectMembers = true;
    members.includeUnlisted = true;
    auto found = store.sessions(members);
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"missing"}));
    ASSERT_EQ(found[0].userProjects().size(), 1u);
    EXPECT_EQ(found[0].userProjects()[0].rawValue(), "up");
}

// Two flags give four combinations. By default archived sessions are hidden, showArchived adds
// them, and archivedOnly leaves just them.
TEST_F(SessionStoreReadingTests, ArchiveFlags) {
    listed("kept", at(2026, 3, 2));
    listed("archived", at(2026, 3, 1));
    userData("archived", "archived", "1");
    struct Case {
        bool showArchived, archivedOnly;
        std::vector<std::string> expected;
    };
    // The last two cases expect the same list: once archivedOnly is set, showArchived makes no
    // difference.
    const Case cases[] = {
        {false, false, {"kept"}},
        {true, false, {"kept", "archived"}},
        {false, true, {"archived"}},
        {true, true, {"archived"}},
    };
    for (const auto &c : cases) {
        auto f = filter();
        f.showArchived = c.showArchived;
        f.archivedOnly = c.archivedOnly;
        EXPECT_EQ(keysOf(store.sessions(f)), c.expected);
    }
}

// Visibility is settled before the thread is folded. A hidden segment neither stands for the
// thread nor counts in it, so the same conversation looks different under another filter.
TEST_F(SessionStoreReadingTests, AThreadIsOneRowOnItsNewestVisibleSegment) {
    segment("first", at(2026, 3, 1), "Start");
    segment("middle", at(2026, 3, 2), "Continue");
    segment("newest", at(2026, 3, 3), "Finish");
    // Archiving the newest of three segments makes "middle" stand for the thread, with a count of
    // two.
    userData("newest", "archived", "1");
    listed("loose", at(2026, 2, 1));

    auto rows = store.sessions(filter());
    ASSERT_EQ(keysOf(rows), (std::vector<std::string>{"middle", "loose"}));
    EXPECT_EQ(rows[0].segmentCount(), 2);
    // Earlier titles run from oldest to newest and leave out the title of the segment that stands
    // for the row.
    EXPECT_EQ(rows[0].earlierTitles(), (std::vector<std::string>{"Start"}));
    EXPECT_EQ(rows[1].segmentCount(), 1);

    auto withArchived = filter();
    withArchived.showArchived = true;
    // Now that archived segments are visible, "newest" takes the row back, the count goes from two
    // to three, and "Continue" moves into the earlier titles.
    rows = store.sessions(withArchived);
    EXPECT_EQ(rows[0].key().identifier(), "newest");
    EXPECT_EQ(rows[0].segmentCount(), 3);
    EXPECT_EQ(rows[0].earlierTitles(), (std::vector<std::string>{"Start", "Continue"}));
}

// Equal moments fall back to the key. "b" is stored before "a" on purpose here: the expected order
// "a", "b" therefore cannot come from the order of insertion.
TEST_F(SessionStoreReadingTests, OrderTiesPinsAndLimits) {
    listed("b", at(2026, 3, 1));
    listed("a", at(2026, 3, 1));
    listed("c", at(2026, 3, 3));
    EXPECT_EQ(keysOf(store.sessions(filter())), (std::vector<std::string>{"c", "a", "b"}));

    // A thread pinned through an older segment comes first.
    segment("old", at(2026, 2, 1), "T");
    segment("new", at(2026, 2, 2), "T");
    // The pin sits on the older segment while the row is shown as "new". The whole thread counts
    // as pinned and comes before "c", though its activity of 2 February is the oldest in the list.
    userData("old", "pinned", "1");
    auto pinned = filter();
    pinned.pinnedFirst = true;
    auto rows = store.sessions(pinned);
    EXPECT_EQ(keysOf(rows), (std::vector<std::string>{"new", "c", "a", "b"}));
    EXPECT_TRUE(rows[0].isPinned());
    // Pinned only works on threads too: "new" is returned although its own user data holds no pin.
    pinned.pinnedOnly = true;
    EXPECT_EQ(keysOf(store.sessions(pinned)), (std::vector<std::string>{"new"}));

    auto byName = filter();
    byName.sort = SessionFilter::Sort::name;
    // The titles run against the keys: "b" becomes 'Alpha' and "a" becomes 'beta'. With "b" in
    // front, it is the name that decides and not the key.
    execute("UPDATE sessions SET provider_title = 'beta' WHERE session_key = ?",
            key("a").rawValue());
    execute("UPDATE sessions SET provider_title = 'Alpha' WHERE session_key = ?",
            key("b").rawValue());
    EXPECT_EQ(keysOf(store.sessions(byName)).front(), "b");
}

CORVANE_STRING_WARNINGS_OFF
TEST_F(SessionStoreReadingTests, ALimitCountsThreads) {
    // Three conversations of four segments each. Later parts have later hours and later threads
    // later days, so part 3 stands for its thread and thread 2 comes first.
    for (int thread = 0; thread < 3; ++thread) {
        for (int part = 0; part < 4; ++part) {
            segment("t" + std::to_string(thread) + "s" + std::to_string(part),
                    at(2026, 3, 1 + thread, 10 + part), "T", "conv" + std::to_string(thread));
        }
    }
    auto limited = filter();
    // The number 5 tells threads from segments. Cut to the five newest of the twelve segments, the
    // list would hold t2s3 down to t2s0 and t1s3, which is two threads; counted in threads, all
    // three fit and each still reports four segments.
    limited.limit = 5;
    auto rows = store.sessions(limited);
    EXPECT_EQ(keysOf(rows), (std::vector<std::string>{"t2s3", "t1s3", "t0s3"}));
    EXPECT_EQ(rows[0].segmentCount(), 4);
}
CORVANE_STRING_WARNINGS_ON

TEST_F(SessionStoreReadingTests, AProjectFilterUsesTheEffectiveFolder) {
    // "inside" and "moved" start in the same folder, so what separates them later is the user's
    // override alone.
    ingest({discovered("inside", at(2026, 3, 2), "/work/app"),
            discovered("moved", at(2026, 3, 1), "/work/app"),
            discovered("other", at(2026, 3, 3), "/work/other")},
           {}, {{"/work/app", project("/work/app")}, {"/work/other", project("/work/other")}});
    execute("UPDATE sessions SET first_query = 'x'");
    // The override ends in a slash and the project key below does not. Both must still name the
    // same folder for "moved" to be found.
    userData("moved", "project_override", "'/work/other/'");
    auto f = filter();
    f.project = ProjectKey::local("/work/other");
    EXPECT_EQ(keysOf(store.sessions(f)), (std::vector<std::string>{"other", "moved"}));
    // The project still matches, but these sessions were not recorded on that machine. The two
    // conditions hold together, so nothing is left.
    f.machine = MachineScope::machine(machine("a1b2c3d4e5f6"));
    EXPECT_TRUE(store.sessions(f).empty());
}

// Three reads beside the list: one session by key, the projects that have sessions, and the
// prompts of a session up to a limit.
TEST_F(SessionStoreReadingTests, OneSessionProjectsAndPrompts) {
    auto automated = discovered("auto", at(2026, 3, 1));
    automated.origin = SessionOrigin::automated;
    ingest({automated});
    // This session is automated, archived and without a prompt, three reasons for the list to hide
    // it. Asking by key applies none of them and returns it as a row of one segment.
    userData("auto", "archived", "1");
    auto found = store.session(key("auto"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isArchived());
    EXPECT_EQ(found->segmentCount(), 1);
    // An unknown key gives an empty optional, not an error.
    EXPECT_FALSE(store.session(key("nobody")));

    // "/x/empty" has a project row but no session and so must not appear. The names differ in case
    // because plain byte order would put "Beta" before "alpha".
    ingest(
        {discovered("b", at(2026, 3, 1), "/x/Beta"), discovered("a", at(2026, 3, 1), "/x/alpha")},
        {},
        {{"/x/Beta", project("/x/Beta")},
         {"/x/alpha", project("/x/alpha")},
         {"/x/empty", project("/x/empty")}});
    std::vector<std::string> names;
    for (const auto &project : store.projects())
        names.push_back(project.folderName());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta"}));

    store.apply(chunk("claude:transcript:a", QuerySource::Kind::transcript,
                      QueryChunk::Mode::append, 10,
                      {{key("a"), prompts({"1", "2", "3", "4", "5"}, at(2026, 3, 1))}}),
                ProviderInstance::local(ProviderID::claudeCode));
    // A limit takes prompts from the start of the session, so two of five gives "1" and "2". The
    // prompts are a minute apart, which is why the second one is stamped one minute after the
    // first.
    auto queries = store.queries(key("a"), 2);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].previewText, "1");
    EXPECT_EQ(queries[1].previewText, "2");
    EXPECT_EQ(queries[1].timestamp, at(2026, 3, 1) + std::chrono::minutes(1));
}

TEST_F(SessionStoreReadingTests, TheLiveListFollowsCommits) {
    listed("first", at(2026, 3, 1));
    // The collector and the stream are declared before the reader thread. On every way out, a
    // failed ASSERT included, the thread is stopped and joined before what it uses is destroyed.
    Collector<SessionListResult> delivered;
    auto stream = store.observeSessions(filter());
    std::jthread reader([&](std::stop_token stop) {
        while (auto next = stream.next(stop))
            delivered.add(std::move(*next));
    });
    // An observation starts by delivering the current list. Later checks go by position in the
    // collector, so each delivery is awaited before the next commit is made.
    ASSERT_TRUE(delivered.waitFor(1));
    // A result is either the list, at index 0, or an error.
    EXPECT_EQ(keysOf(std::get<0>(delivered.values()[0])), (std::vector<std::string>{"first"}));

    // A table the list does not read stays quiet; one it reads delivers the list again, changed
    // or not.
    execute("INSERT INTO ui_state (key, json) VALUES ('window', '{}')");
    // Each row is given the value it already has. The list comes out equal, yet it is delivered,
    // because a write to a table counts and not a difference in the result.
    execute("UPDATE sessions SET inferred_title = inferred_title");
    // This is the second delivery only if the write to ui_state caused none; otherwise the counts
    // from here on would run one ahead.
    ASSERT_TRUE(delivered.waitFor(2));
    EXPECT_EQ(keysOf(std::get<0>(delivered.values()[1])), (std::vector<std::string>{"first"}));
    listed("second", at(2026, 3, 2));
    ASSERT_TRUE(delivered.waitFor(3));
    auto last = delivered.values().back();
    EXPECT_EQ(keysOf(std::get<0>(last)), (std::vector<std::string>{"second", "first"}));
    // Ends the reader while it waits in next; the join follows when the scope closes.
    reader.request_stop();
}

TEST_F(SessionStoreReadingTests, TheLiveListFollowsTheUsersMarksAndStopsWithItsReader) {
    listed("first", at(2026, 3, 1));
    listed("second", at(2026, 3, 2));
    {
        // The inner scope sets the stream's lifetime: it is destroyed at the closing brace, while
        // the store lives on.
        auto pinnedFirst = filter();
        pinnedFirst.pinnedFirst = true;
        auto stream = store.observeSessions(pinnedFirst);
        auto initial = nextWithin(stream);
        ASSERT_TRUE(initial);
        // Nothing is pinned yet, so activity alone decides, and "second" is ahead.
        EXPECT_EQ(keysOf(std::get<0>(*initial)), (std::vector<std::string>{"second", "first"}));

        // A pin is kept in the user's own table, which the list reads too.
        store.setPinned(true, key("first"));
        auto pinned = nextWithin(stream);
        ASSERT_TRUE(pinned);
        // The pin moves "first" to the front against its older activity, so this list was read
        // after the pin was stored.
        EXPECT_EQ(keysOf(std::get<0>(*pinned)), (std::vector<std::string>{"first", "second"}));
    }
    // The reader is gone: later commits neither block nor reach it, and the store goes on.
    store.setPinned(false, key("first"));
    listed("third", at(2026, 3, 3));
    // A new observation begins with the list as it stands now, including the session added while
    // no one was listening.
    auto fresh = store.observeSessions(filter());
    auto now = nextWithin(fresh);
    ASSERT_TRUE(now);
    EXPECT_EQ(keysOf(std::get<0>(*now)), (std::vector<std::string>{"third", "second", "first"}));
}

// An observation that can no longer read its list reports that once, as a value in the stream, and
// then ends.
TEST_F(SessionStoreReadingTests, AFailingObservationDeliversOneErrorAndEnds) {
    auto stream = store.observeSessions(filter());
    // Takes the first good list out of the stream, so that the next element can only come from the
    // commit below.
    ASSERT_TRUE(nextWithin(stream));
    // Dropping the table is itself a commit that concerns the list. It starts the next read, and
    // that read fails because the statement has no table left.
    execute("DROP TABLE session_list");
    auto failure = nextWithin(stream);
    ASSERT_TRUE(failure);
    ASSERT_TRUE(std::holds_alternative<CorvaneError>(*failure));
    EXPECT_EQ(std::get<CorvaneError>(*failure).kind(), CorvaneError::Kind::databaseUnavailable);
    // After the error the stream is over, and next gives nothing more.
    EXPECT_FALSE(nextWithin(stream));
}

// The list table must always hold what the list would be if every thread were worked out from
// the sessions themselves: after every kind of change, whichever statement made it.
class SessionListTableTests : public SessionStoreReadingTests {
protected:
    // The same neutral filter with a chosen order and pins first by default. It leaves every other
    // field unset, which keeps it among the filters the list table can answer.
    static SessionFilter plain(SessionFilter::Sort sort, bool pinnedFirst = true) {
        return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                             sort, pinnedFirst, std::nullopt);
    }

    // Every filter the table answers: each order, pinned first or not, pinned only, limited.
    static std::vector<SessionFilter> tableFilters() {
        std::vector<SessionFilter> filters;
        // Four orders with and without pins first make eight filters; the three added below bring
        // the set to eleven.
        for (auto sort : {SessionFilter::Sort::lastActivity, SessionFilter::Sort::lastOpened,
                          SessionFilter::Sort::created, SessionFilter::Sort::name}) {
            filters.push_back(plain(sort, true));
            filters.push_back(plain(sort, false));
        }
        auto pinnedOnly = plain(SessionFilter::Sort::lastActivity);
        pinnedOnly.pinnedOnly = true;
        filters.push_back(pinnedOnly);
        auto limited = plain(SessionFilter::Sort::created);
        limited.limit = 2;
        filters.push_back(limited);
        // Naming every provider restricts nothing, so the table still answers this one. A set with
        // a single provider is tested further down as one it cannot answer.
        auto everyProvider = plain(SessionFilter::Sort::name);
        everyProvider.providers = {allProviderIDs.begin(), allProviderIDs.end()};
        filters.push_back(everyProvider);
        return filters;
    }

    // The reference answer. It runs the collapsing query directly instead of going through the
    // store's list, so neither the list table nor summaries kept from an earlier list can
    // influence it.
    std::vector<SessionSummary> collapsed(const SessionFilter &filter) {
        auto query = SQLiteSessionStore::collapsingQuery(filter);
        return database.writer.read([&](SQLiteConnection &db) {
            auto statement = db.prepare(query.sql);
            SQLiteSessionStore::bindArguments(statement, query.arguments);
            std::vector<SessionSummary> result;
            std::optional<SessionRow::Columns> columns;
            while (statement.step()) {
                // Column positions belong to the statement, not to the row, so they are looked up
                // once, at the first row.
                if (!columns)
                    columns.emplace(statement);
                if (auto summary = SessionRow::summary(statement, *columns))
                    result.push_back(std::move(*summary));
            }
            return result;
        });
    }

    // Rows of the table that its view does not give, and the other way round; the table's
    // own edition aside.
    std::int64_t rowsOutOfStep() {
        // EXCEPT compares columns by position, and the table has at least its edition beyond what
        // the view gives. The names are therefore taken from the view, in its order, and used to
        // read the table.
        std::string columns;
        for (const auto &name : database.writer.read([](SQLiteConnection &db) {
                 return db.fetchValues<std::string>(
                     "SELECT name FROM pragma_table_info('session_list_source') ORDER BY cid");
             }))
            columns += (columns.empty() ? "" : ", ") + name;
        auto table = "SELECT " + columns + " FROM session_list";
        // Adds up three differences, so zero means equal. EXCEPT works on sets and would miss a
        // doubled row: with A twice in the table and once in the view both EXCEPT parts give 0,
        // but the counts give 2 - 1 = 1. If no value comes back at all, the -1 fails the check
        // instead of passing as equal.
        return value<std::int64_t>("SELECT (SELECT COUNT(*) FROM (" + table +
                                   "\n  EXCEPT SELECT * FROM session_list_source))\n"
                                   "+ (SELECT COUNT(*) FROM (SELECT * FROM session_list_source\n"
                                   "  EXCEPT " +
                                   table +
                                   "))\n"
                                   "+ ABS((SELECT COUNT(*) FROM session_list)\n"
                                   "  - (SELECT COUNT(*) FROM session_list_source))")
            .value_or(-1);
    }

    // Compares on two levels: the stored rows with the view, then for each filter the list the
    // store returns with the collapsed one. The step's name goes into the trace of every failure
    // below it.
    void expectListsAgree(const std::string &step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(rowsOutOfStep(), 0);
        for (const auto &filter : tableFilters()) {
            // Without this the check could prove nothing: a filter the table does not answer would
            // go through the collapsing query on both sides. A failure leaves this helper only;
            // the calling test goes on.
            ASSERT_TRUE(SQLiteSessionStore::listTableQuery(filter));
            SCOPED_TRACE(std::string(rawValue(filter.sort)) +
                         (filter.pinnedFirst ? " pinned" : "") +
                         (filter.pinnedOnly ? " only" : "") + (filter.limit ? " limited" : ""));
            auto fromTable = store.sessions(filter);
            auto expected = collapsed(filter);
            // Keys come first because a missing or misplaced row is easy to read there; the full
            // comparison below then catches wrong titles, counts, pins or folders on the right
            // rows.
            EXPECT_EQ(keysOf(fromTable), keysOf(expected));
            EXPECT_TRUE(fromTable == expected) << "the same rows hold other values";
        }
    }

    // IGNORE is needed because fill runs a second time in some tests after the derived data was
    // rebuilt. User projects survive that, so the row may already be there.
    void userProject(const std::string &id) {
        execute("INSERT OR IGNORE INTO user_projects (id, name, created_at) VALUES (?, ?, ?)", id,
                id, at(2026, 1, 1));
    }

    // Three segments of one conversation, one of another, loose sessions, and sessions the list
    // leaves out (automated, no prompt, missing folder).
    void fill() {
        segment("first", at(2026, 3, 1), "Start", "conv");
        segment("middle", at(2026, 3, 2), "Continue", "conv");
        segment("newest", at(2026, 3, 3), "Finish", "conv");
        segment("other", at(2026, 2, 20), "Elsewhere", "conv-2");
        listed("loose", at(2026, 2, 1));
        listed("late", at(2026, 3, 4));
        auto automated = discovered("automated", at(2026, 3, 4));
        automated.origin = SessionOrigin::automated;
        auto missing = discovered("missing", at(2026, 2, 2));
        missing.availability = SessionAvailability::folderMissing;
        ingest({automated, missing, discovered("silent", at(2026, 2, 3))});
        // "automated" and "missing" get a prompt, so each is hidden for a single reason, and
        // "missing" can enter the list later through a new folder alone. "silent" is left without
        // one.
        execute("UPDATE sessions SET first_query = 'x' WHERE session_key IN (?, ?)",
                key("automated").rawValue(), key("missing").rawValue());
        userProject("p1");
        userProject("p2");
    }
};

// Runs a fixed chain of changes and compares everything after each. The steps build on one
// another, so moving or removing one changes what the later ones test.
TEST_F(SessionListTableTests, EveryChangeKeepsTheTableEqualToTheCollapsedList) {
    fill();
    expectListsAgree("filled");

    struct Step {
        std::string name;
        std::function<void()> change;
    };
    // Some steps use the store's methods and others write SQL directly. The table has to follow
    // both, so keeping it right cannot rest on the methods alone.
    std::vector<Step> steps{
        {"a newer segment joins the thread",
         [&] { segment("fourth", at(2026, 3, 6), "Later", "conv"); }},
        {"an older segment is named", [&] { store.setUserName("Thread name", key("first")); }},
        {"the newest segment is named too", [&] { store.setUserName("Own", key("fourth")); }},
        {"an older segment is pinned", [&] { store.setPinned(true, key("middle")); }},
        {"tags on an older segment",
         [&] {
             store.setTags({"bug", "ui"}, key("first"));
         }},
        {"the newest segment is archived", [&] { store.setArchived(true, key("fourth")); }},
        {"sessions are opened",
         [&] {
             // The later opening goes to a loose session and the earlier one to an older segment,
             // so the order by last opening has to look past the segment that stands for the
             // thread.
             store.recordOpened(key("loose"), at(2026, 3, 5));
             store.recordOpened(key("middle"), at(2026, 3, 4));
         }},
        {"a missing folder's session gets another folder",
         [&] { store.setProjectOverride(std::filesystem::path("/else/where"), key("missing")); }},
        {"members of user projects",
         [&] {
             // The thread enters p1 through "first" and p2 through "middle". The next step takes
             // it out of p1 through a third segment, "newest", with a decision of 5 March that is
             // later than the one of 1 March.
             store.setMembership(true, {key("first"), key("loose")}, UserProjectID("p1"),
                                 at(2026, 3, 1));
             store.setMembership(true, {key("middle")}, UserProjectID("p2"), at(2026, 3, 2));
         }},
        {"a later decision takes a thread out of a project",
         [&] { store.setMembership(false, {key("newest")}, UserProjectID("p1"), at(2026, 3, 5)); }},
        {"a user project is deleted", [&] { store.deleteUserProject(UserProjectID("p2")); }},
        {"the newest segment is unarchived", [&] { store.setArchived(false, key("fourth")); }},
        {"a segment leaves its thread",
         [&] {
             // Without a conversation "newest" becomes a row of its own, and the thread it leaves
             // must lose it from its count and titles.
             execute("UPDATE sessions SET conversation_id = NULL WHERE session_key = ?",
                     key("newest").rawValue());
         }},
        {"a loose session joins a thread",
         [&] {
             // The reverse case: the row of "late" goes away and its session joins "other" in
             // conv-2.
             execute("UPDATE sessions SET conversation_id = 'conv-2' WHERE session_key = ?",
                     key("late").rawValue());
         }},
        {"a segment's thread is on another computer",
         [&] {
             // Now "other" and "late" share a conversation but not a computer.
             execute("UPDATE sessions SET machine = 'elsewhere' WHERE session_key = ?",
                     key("other").rawValue());
         }},
        {"activity moves the newest segment",
         [&] {
             // 9 March is later than the 6 March of "fourth", so the oldest segment becomes the
             // newest, and the thread has to change the segment that stands for it.
             execute("UPDATE sessions SET last_activity_at = ? WHERE session_key = ?",
                     at(2026, 3, 9), key("first").rawValue());
         }},
        {"a title, a prompt and a folder change",
         [&] {
             execute("UPDATE sessions SET provider_title = 'Renamed', last_query = 'again',\n"
                     "  cwd = '/moved' WHERE session_key = ?",
                     key("middle").rawValue());
         }},
        {"a segment loses its prompts and its transcript",
         [&] {
             // Since the activity step "first" is the latest segment of its conversation, so
             // losing its prompt affects the segment the thread was shown by.
             execute("UPDATE sessions SET first_query = NULL WHERE session_key = ?",
                     key("first").rawValue());
             store.markTranscriptsDeleted({key("loose")});
         }},
        {"a session's user data moves to another key",
         [&] { store.rebind(key("middle"), key("late")); }},
        {"user data is changed by hand",
         [&] {
             // Turns every pin over in one statement, so many threads have to be brought up to
             // date at once.
             execute("UPDATE session_user SET pinned = 1 - pinned");
             // Changes the key of a user row in place, so two sessions are concerned: the one that
             // loses the data and the one that gains it. "other" must have no user row of its own
             // at this point, as keys are unique.
             execute("UPDATE session_user SET session_key = ? WHERE session_key = ?",
                     key("other").rawValue(), key("first").rawValue());
         }},
        {"a project row goes", [&] { execute("DELETE FROM projects"); }},
        {"a segment is deleted",
         [&] { execute("DELETE FROM sessions WHERE session_key = ?", key("fourth").rawValue()); }},
        {"user data is deleted", [&] { execute("DELETE FROM session_user"); }},
        {"memberships are deleted", [&] { execute("DELETE FROM user_project_members"); }},
        {"the index is read again from scratch", [&] { store.rebuildDerivedData(); }},
        {"sessions come back after the rebuild", [&] { fill(); }},
    };
    // Comparing after each step, not just at the end, names the change that broke the table and
    // keeps a later one from covering it up.
    for (const auto &step : steps) {
        step.change();
        expectListsAgree(step.name);
    }
}

// Many small changes in a fixed random order over sessions spread across a few threads and two
// computers: whatever the mix, the table stays equal to its view, and the list to the collapsed
// one.
CORVANE_STRING_WARNINGS_OFF
TEST_F(SessionListTableTests, ARandomRunOfChangesKeepsTheTableInStep) {
    // A fixed seed makes a failure repeatable with the same standard library: the round and change
    // numbers in the message lead to the same state again.
    std::mt19937 random(20261218);
    // Gives 0 to count - 1. Used as a condition it is false for 0 alone, so pick(4) holds three
    // times in four and pick(5) four times in five.
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const int sessions = 24;
    auto id = [](int n) { return "s" + std::to_string(n); };
    for (int n = 0; n < sessions; ++n) {
        std::optional<std::string> conversation;
        // Every third session starts loose. The other 16 of the 24 spread evenly over c0 to c3,
        // four segments each; 1, 5, 13 and 17, for example, form c1.
        if (n % 3 != 0)
            conversation = "c" + std::to_string(n % 4);
        // Even numbers get a title that is a single space and odd ones share five titles, so blank
        // and repeated names both occur.
        segment(id(n), at(2026, 1, 1 + n), n % 2 ? "Title " + std::to_string(n % 5) : " ",
                conversation);
    }
    userProject("p1");
    userProject("p2");

    // Few values, and one of them listed twice, make equal moments frequent, so the rules for ties
    // are tested again and again.
    const std::vector<std::string> dates = {"2026-01-03 00:00:00.000", "2026-02-01 00:00:00.000",
                                            "2026-02-01 00:00:00.000", "2026-03-01 12:00:00.000"};
    // Each change takes the raw session key and alters one aspect of that session. Changes may
    // meet any state the earlier rounds left, which is why those that add user rows or memberships
    // are written as upserts.
    const std::vector<std::function<void(const std::string &)>> changes = {
        [&](const std::string &k) {
            // One time in four the session becomes loose; otherwise it goes to one of the four
            // conversations, possibly the one it is in already.
            execute("UPDATE sessions SET conversation_id = ? WHERE session_key = ?",
                    pick(4) ? DatabaseValue("c" + std::to_string(pick(4))) : DatabaseValue(nullptr),
                    k);
        },
        [&](const std::string &k) {
            execute("UPDATE sessions SET machine = ? WHERE session_key = ?",
                    std::string(pick(2) ? "" : "elsewhere"), k);
        },
        [&](const std::string &k) {
            // Both moments change in one statement, and the creation time is cleared one time in
            // three.
            execute(
                "UPDATE sessions SET last_activity_at = ?, created_at = ? WHERE session_key = ?",
                dates[static_cast<std::size_t>(pick(4))],
                pick(3) ? DatabaseValue(dates[static_cast<std::size_t>(pick(4))])
                        : DatabaseValue(nullptr),
                k);
        },
        [&](const std::string &k) {
            // "ok" is listed twice, so half the draws leave the session available and the list
            // does not run empty.
            const char *states[] = {"ok", "ok", "folder_missing", "transcript_deleted"};
            execute("UPDATE sessions SET availability = ?, origin = ? WHERE session_key = ?",
                    std::string(states[pick(4)]),
                    std::string(pick(5) ? "interactive" : "automated"), k);
        },
        [&](const std::string &k) {
            execute("UPDATE sessions SET first_query = ?, provider_title = ? WHERE session_key = ?",
                    pick(4) ? DatabaseValue(std::string("asked")) : DatabaseValue(nullptr),
                    pick(2) ? DatabaseValue("T" + std::to_string(pick(3))) : DatabaseValue(nullptr),
                    k);
        },
        [&](const std::string &k) {
            // A column name cannot be bound, so it is pasted in from these two fixed words. On an
            // existing row the upsert changes this one column and keeps the rest of the user's
            // data.
            std::string column = pick(2) ? "pinned" : "archived";
            execute("INSERT INTO session_user (session_key, " + column + ") VALUES (?, ?)\n" +
                        "ON CONFLICT(session_key) DO UPDATE SET " + column + " = excluded." +
                        column,
                    k, std::int64_t{pick(2)});
        },
        [&](const std::string &k) {
            // Replaces name, tags and folder together and leaves pinned and archived as they were.
            // A NULL here takes an earlier name or folder away again.
            execute("INSERT INTO session_user (session_key, user_name, tags, project_override)\n"
                    "VALUES (?, ?, ?, ?) ON CONFLICT(session_key) DO UPDATE SET\n"
                    "  user_name = excluded.user_name, tags = excluded.tags,\n"
                    "  project_override = excluded.project_override",
                    k,
                    pick(2) ? DatabaseValue("N" + std::to_string(pick(3))) : DatabaseValue(nullptr),
                    std::string(pick(2) ? "[\"t\"]" : "[]"),
                    pick(3) ? DatabaseValue(nullptr) : DatabaseValue(std::string("/else")));
        },
        [&](const std::string &k) { execute("DELETE FROM session_user WHERE session_key = ?", k); },
        [&](const std::string &k) {
            // A member value of 0 is a stored decision against the project, not a missing row.
            // With the random date, either decision may be the later one within a thread.
            execute("INSERT INTO user_project_members (project_id, session_key, member, since)\n"
                    "VALUES (?, ?, ?, ?) ON CONFLICT(project_id, session_key) DO UPDATE SET\n"
                    "  member = excluded.member, since = excluded.since",
                    std::string(pick(2) ? "p1" : "p2"), k, std::int64_t{pick(3) ? 1 : 0},
                    dates[static_cast<std::size_t>(pick(4))]);
        },
        [&](const std::string &k) {
            execute("DELETE FROM user_project_members WHERE session_key = ?", k);
        },
    };
    const auto sidebar = plain(SessionFilter::Sort::lastActivity);
    for (int round = 0; round < 300; ++round) {
        auto k = key(id(pick(sessions))).rawValue();
        auto change = static_cast<std::size_t>(pick(static_cast<int>(changes.size())));
        changes[change](k);
        // Stops at the first difference: later rounds would carry it along, and their messages
        // would point at the wrong change.
        ASSERT_EQ(rowsOutOfStep(), 0) << "round " << round << ", change " << change;
        // The sidebar's list uses again what the round before made of rows it left alone.
        ASSERT_TRUE(store.sessions(sidebar) == collapsed(sidebar))
            << "round " << round << ", change " << change;
        // The full set of filters is compared after rounds 49, 99 and so on up to 299; the two
        // checks above run in every round.
        if (round % 50 == 49)
            expectListsAgree("round " + std::to_string(round));
    }
}
CORVANE_STRING_WARNINGS_ON

// A whole list in order of activity or of creation is sorted after reading: it must come out as
// the ordered statement gives it, on equal moments too and whatever the stored moments look
// like: two spellings of one instant, none at all, a number.
TEST_F(SessionListTableTests, AListSortedAfterReadingKeepsTheStatementsOrder) {
    fill();
    // The column name is pasted in, but the value is bound with its own type, so the cases can
    // write text, an integer, a real number or NULL.
    auto moment = [&](const char *column, const std::string &name, const DatabaseValue &value) {
        execute(std::string("UPDATE sessions SET ") + column + " = ? WHERE session_key = ?", value,
                key(name).rawValue());
    };
    // These four sessions are the ones shown in the list right after fill: one for each
    // conversation and the two loose ones.
    auto everywhere = [&](const char *column, const DatabaseValue &value) {
        for (const auto *name : {"newest", "other", "loose", "late"})
            moment(column, name, value);
    };
    struct Case {
        std::string name;
        std::function<void()> change;
    };
    // The cases add up: a pin or an odd moment from one case is still there in the next.
    std::vector<Case> cases{
        {"equal activity everywhere",
         [&] { everywhere("last_activity_at", std::string("2026-03-01 10:00:00.000")); }},
        {"equal activity, one thread pinned", [&] { store.setPinned(true, key("other")); }},
        // The same instant written otherwise: the statement compares the texts, not the dates.
        {"one instant in two spellings",
         [&] {
             // As text the two differ at the eleventh character, where a space sorts before "T".
             // Newest first, "loose" therefore precedes "late"; taken as equal instants, the key
             // would decide and put "late" first.
             moment("last_activity_at", "loose", std::string("2026-03-01T10:00:00Z"));
             moment("last_activity_at", "late", std::string("2026-03-01 10:00:00.000000000000"));
         }},
        {"equal creation everywhere",
         [&] { everywhere("created_at", std::string("2026-01-01 08:00:00.000")); }},
        {"creation unknown for some",
         [&] {
             // Clears the creation time of two sessions, so the sort must also place rows that
             // have no moment to compare.
             moment("created_at", "newest", nullptr);
             moment("created_at", "loose", nullptr);
         }},
        {"creation as numbers and spellings",
         [&] {
             // SQLite ranks NULL lowest, then numbers, then text, whatever date a text stands for.
             // A sort done after reading must rank mixed values the same way.
             moment("created_at", "other", std::int64_t{12});
             moment("created_at", "late", 12.5);
             moment("created_at", "first", std::string("2026-01-01T08:00:00Z"));
         }},
        {"pins everywhere",
         [&] {
             for (const auto *name : {"newest", "loose", "late"})
                 store.setPinned(true, key(name));
         }},
    };
    for (const auto &step : cases) {
        step.change();
        expectListsAgree(step.name);
        // Only these two orders are sorted after reading, so only they can drift from the
        // statement's own order.
        for (auto sort : {SessionFilter::Sort::lastActivity, SessionFilter::Sort::created}) {
            for (bool pinnedFirst : {true, false}) {
                auto filter = plain(sort, pinnedFirst);
                auto ordered = *SQLiteSessionStore::listTableQuery(filter);
                // Runs the ordered statement itself and keeps the keys as the rows arrive. The
                // comparison in expectListsAgree uses the collapsing query; this one holds the
                // list against the statement it stands in for.
                auto expected = database.writer.read([&](SQLiteConnection &db) {
                    std::vector<std::string> keys;
                    for (const auto &row : db.fetchAll(ordered.sql))
                        keys.push_back(SessionKey::fromRawValue(row.get<std::string>("session_key"))
                                           ->identifier());
                    return keys;
                });
                EXPECT_EQ(keysOf(store.sessions(filter)), expected)
                    << step.name << ", " << rawValue(sort) << (pinnedFirst ? ", pinned" : "");
            }
        }
    }
}

// Rows of one project share their folders by the project's row: each row must still get its
// own working folder, and rows of another project or with the user's folder their own.
TEST_F(SessionListTableTests, RowsShareTheirProjectsFoldersOnlyWhereTheyAreAlike) {
    // Two folders lead to the same project, so "sub" shares a project with "top" while its working
    // folder differs.
    ProjectsByFolder projects;
    projects.emplace("/work/app", project("/work/app"));
    projects.emplace("/work/app/sub", project("/work/app"));
    projects.emplace("/work/other", project("/work/other"));
    struct Row {
        std::string id, cwd;
    };
    std::vector<Row> rows{{"top", "/work/app"},
                          {"sub", "/work/app/sub"},
                          {"again", "/work/app"},
                          {"other", "/work/other"},
                          {"moved", "/work/app"}};
    // Each session gets its own day, from 1 to 5 March, and a prompt, so that all five are listed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &[id, cwd] = rows[i];
        auto session = discovered(id, at(2026, 3, 1 + static_cast<int>(i)), cwd);
        ingest({session},
               {chunk("claude:transcript:" + id, QuerySource::Kind::transcript,
                      QueryChunk::Mode::replaceAll, 10, {{key(id), prompts({"hello"})}})},
               projects);
    }
    // The user's folder is none of the three projects. "moved" must therefore stop sharing with
    // "top" and "again", although it was recorded in the same place.
    store.setProjectOverride(std::filesystem::path("/work/elsewhere"), key("moved"));
    expectListsAgree("projects");

    std::map<std::string, std::pair<std::string, std::string>> folders;
    for (const auto &summary : store.sessions(plain(SessionFilter::Sort::lastActivity)))
        folders[summary.key().identifier()] = {summary.project() ? summary.project()->path : "",
                                               summary.workingDirectory().value_or("")};
    using Folders = std::pair<std::string, std::string>;
    // The first value is the project's folder, the second the session's own. Both come back with a
    // closing slash, though they were given without one.
    EXPECT_EQ(folders["top"], Folders("/work/app/", "/work/app/"));
    EXPECT_EQ(folders["sub"], Folders("/work/app/", "/work/app/sub/"));
    EXPECT_EQ(folders["again"], Folders("/work/app/", "/work/app/"));
    EXPECT_EQ(folders["other"], Folders("/work/other/", "/work/other/"));
    EXPECT_EQ(folders["moved"], Folders("/work/elsewhere/", "/work/elsewhere/"));
}

// A whole list in order of activity reads its projects apart from its rows: each row must still
// show its own project's folders and flags, and its branch only where that project is a git
// work tree, as the joined statement shows them; also once a project row is gone.
TEST_F(SessionListTableTests, ProjectsReadApartShowWhatTheJoinShows) {
    ProjectsByFolder projects;
    // This project's own git directory differs from the common one, so a mix-up of the two would
    // show in the checks below.
    projects.emplace("/work/tree", ProjectRef{"/work/tree", "/work/tree", "/work/tree/.git",
                                              "/work/main/.git", false, std::nullopt});
    projects.emplace("/work/plain", project("/work/plain"));
    projects.emplace("/work/gone", project("/work/gone"));
    // "/tmp" is missing from the map above, so "none" is a session without a project.
    std::vector<std::pair<std::string, std::string>> rows{
        {"tree", "/work/tree"}, {"plain", "/work/plain"}, {"gone", "/work/gone"}, {"none", "/tmp"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &[id, cwd] = rows[i];
        ingest({discovered(id, at(2026, 3, 1 + static_cast<int>(i)), cwd)},
               {chunk("claude:transcript:" + id, QuerySource::Kind::transcript,
                      QueryChunk::Mode::replaceAll, 10, {{key(id), prompts({"hello"})}})},
               projects);
    }
    // Every session has a branch stored, so whether it is shown depends on the project alone.
    execute("UPDATE sessions SET git_branch = 'main'");
    execute("UPDATE projects SET missing = 1 WHERE name = 'gone'");
    expectListsAgree("projects apart");

    auto shown = [&] {
        std::map<std::string, SessionSummary> byID;
        for (const auto &summary : store.sessions(plain(SessionFilter::Sort::lastActivity)))
            byID.emplace(summary.key().identifier(), summary);
        return byID;
    };
    auto list = shown();
    // A session without a project must keep its row when projects are read separately, just as one
    // does in an outer join.
    ASSERT_EQ(list.size(), rows.size());
    EXPECT_EQ(list.at("tree").gitBranch(), "main");
    ASSERT_TRUE(list.at("tree").project());
    EXPECT_EQ(list.at("tree").project()->gitDirectory, std::filesystem::path("/work/tree/.git/"));
    EXPECT_EQ(list.at("tree").project()->commonGitDirectory,
              std::filesystem::path("/work/main/.git/"));
    for (const auto *id : {"plain", "gone", "none"})
        EXPECT_EQ(list.at(id).gitBranch(), std::nullopt) << id;
    ASSERT_TRUE(list.at("gone").project());
    EXPECT_TRUE(list.at("gone").project()->isMissing);
    EXPECT_FALSE(list.at("plain").project()->isMissing);
    EXPECT_FALSE(list.at("none").project());

    // Only "tree" has a git directory, so only its project row goes. The session and its stored
    // branch remain, but with no project to call it a work tree the branch is no longer shown.
    execute("DELETE FROM projects WHERE git_dir IS NOT NULL");
    expectListsAgree("a project row gone");
    list = shown();
    EXPECT_FALSE(list.at("tree").project());
    EXPECT_EQ(list.at("tree").gitBranch(), std::nullopt);
}

// A whole list uses again what the last one made of the rows not written since, in either order
// it sorts after reading: it hands out the very summary it handed out before (its prompts live
// in the summary's own block), and makes again every row that changed, every row when a project
// changed, and every row after the table was rebuilt, though its rows then have the ids and
// editions the old ones had.
TEST_F(SessionListTableTests, AListMakesAgainOnlyTheRowsWrittenSinceTheLastOne) {
    auto sidebar = plain(SessionFilter::Sort::lastActivity);
    auto shown = [&] {
        std::map<std::string, SessionSummary> byID;
        for (const auto &summary : store.sessions(sidebar))
            byID.emplace(summary.key().identifier(), summary);
        return byID;
    };
    // Compares where the prompt lies in memory, not what it says. Several sessions here have the
    // same prompt "hello", so equal text would not tell a kept summary from a new one. Without a
    // prompt on both sides the answer is false.
    auto same = [](const SessionSummary &a, const SessionSummary &b) {
        return a.firstQuery() && b.firstQuery() && a.firstQuery()->data() == b.firstQuery()->data();
    };
    // The row's id and edition as one text, empty when there is no row. Together they show whether
    // a new row could be taken for an old one.
    auto rowOf = [&](const std::string &id) {
        return value<std::string>("SELECT id || '/' || edition FROM session_list\n"
                                  "WHERE session_key = ?",
                                  key(id).rawValue())
            .value_or("");
    };

    listed("early", at(2026, 3, 1), "the early prompt");
    auto early = rowOf("early");
    ASSERT_FALSE(early.empty());
    // This read is needed: it makes the store keep a summary for "early", which the rebuilt table
    // then puts to the test.
    ASSERT_EQ(keysOf(store.sessions(sidebar)), (std::vector<std::string>{"early"}));
    store.rebuildDerivedData();
    listed("later", at(2026, 3, 2), "the later prompt");
    // A precondition of the check that follows. Only if "later" has the id and edition "early" had
    // could the old summary be handed out for it by mistake.
    ASSERT_EQ(rowOf("later"), early) << "the rebuilt table would not repeat the old row";
    auto list = shown();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.begin()->first, "later");
    EXPECT_EQ(list.begin()->second.firstQuery(), "the later prompt");

    ProjectsByFolder projects;
    projects.emplace("/work/app", project("/work/app"));
    for (const auto *id : {"one", "two", "three"}) {
        ingest({discovered(id, at(2026, 3, 3), "/work/app")},
               {chunk(std::string("claude:transcript:") + id, QuerySource::Kind::transcript,
                      QueryChunk::Mode::replaceAll, 10, {{key(id), prompts({"hello"})}})},
               projects);
    }
    // Written before the first of the two reads below, so that nothing is written between them.
    execute("UPDATE sessions SET git_branch = 'main'");
    auto before = shown();
    auto again = shown();
    // Four rows: "later" from above and the three sessions of the project.
    ASSERT_EQ(again.size(), 4u);
    for (const auto &[id, summary] : before)
        EXPECT_TRUE(same(summary, again.at(id))) << id;
    // The window's list, newest created first, hands out the same kept summaries.
    for (const auto &summary : store.sessions(plain(SessionFilter::Sort::created)))
        EXPECT_TRUE(same(summary, again.at(summary.key().identifier())))
            << summary.key().identifier();

    // The name goes into the user's table, not into the sessions, and still must mark this one row
    // as written. The rows beside it keep their summaries.
    store.setUserName("Renamed", key("two"));
    auto renamed = shown();
    EXPECT_EQ(renamed.at("two").displayName(), "Renamed");
    EXPECT_FALSE(same(renamed.at("two"), again.at("two")));
    EXPECT_TRUE(same(renamed.at("one"), again.at("one")));
    EXPECT_TRUE(same(renamed.at("later"), again.at("later")));

    // The branch shows once the project is a git work tree, though no list row changed.
    EXPECT_EQ(renamed.at("one").gitBranch(), std::nullopt);
    // No row of the list table is written here, so ids and editions stay as they were. A list that
    // went by those alone would go on showing no branch.
    execute("UPDATE projects SET git_dir = '/work/app/.git'");
    auto inGit = shown();
    EXPECT_EQ(inGit.at("one").gitBranch(), "main");
    EXPECT_EQ(inGit.at("two").gitBranch(), "main");
    EXPECT_FALSE(same(inGit.at("later"), renamed.at("later")));
    expectListsAgree("in a git work tree");

    execute("DELETE FROM sessions WHERE session_key = ?", key("three").rawValue());
    // "one" and "two" are equal in activity and follow their keys; "later" is a day older.
    EXPECT_EQ(keysOf(store.sessions(sidebar)), (std::vector<std::string>{"one", "two", "later"}));
}

// The table holds rows that are already folded under the default visibility. A filter that lets
// other segments in or keeps some out changes counts, titles and the segment shown, as with the
// archived thread above, and so must start from the sessions.
TEST_F(SessionListTableTests, FiltersTheTableCannotAnswerCollapseAsTheyRead) {
    auto unlisted = plain(SessionFilter::Sort::lastActivity);
    unlisted.includeUnlisted = true;
    auto archived = plain(SessionFilter::Sort::lastActivity);
    archived.showArchived = true;
    auto members = plain(SessionFilter::Sort::lastActivity);
    members.userProjectMembers = true;
    auto oneProvider = plain(SessionFilter::Sort::lastActivity);
    oneProvider.providers = {ProviderID::codex};
    auto thisComputer = plain(SessionFilter::Sort::lastActivity);
    thisComputer.machine = MachineScope::thisMac();
    for (const auto &filter : {unlisted, archived, members, oneProvider, thisComputer}) {
        // An empty result tells the store to fall back, and query must then give exactly the
        // collapsing statement.
        EXPECT_FALSE(SQLiteSessionStore::listTableQuery(filter));
        EXPECT_EQ(SQLiteSessionStore::query(filter).sql,
                  SQLiteSessionStore::collapsingQuery(filter).sql);
    }
    // The other side of the rule: a filter the table can answer does read from it.
    EXPECT_NE(
        SQLiteSessionStore::query(plain(SessionFilter::Sort::created)).sql.find("session_list"),
        std::string::npos);
}

// Both orders must come straight from an index, pins first included, since plain puts them first
// by default.
TEST_F(SessionListTableTests, TheWindowsOrdersNeedNoSort) {
    for (auto sort : {SessionFilter::Sort::lastActivity, SessionFilter::Sort::created}) {
        auto query = *SQLiteSessionStore::listTableQuery(plain(sort));
        // EXPLAIN QUERY PLAN returns SQLite's plan as rows instead of running the query. A plan
        // that has to sort names a temporary B-tree, so that text must be absent.
        auto plan = database.writer.read([&](SQLiteConnection &db) {
            std::string text;
            for (const auto &step : db.fetchAll("EXPLAIN QUERY PLAN " + query.sql))
                text += step.get<std::string>("detail") + "\n";
            return text;
        });
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

TEST_F(SessionListTableTests, TheMigrationFillsTheTableFromAFileThatHadNone) {
    fill();
    // One piece of each kind of user data, a name, a pin and a membership, has to come through
    // both the migration and the rebuild.
    store.setUserName("Kept", key("middle"));
    store.setPinned(true, key("loose"));
    store.setMembership(true, {key("first")}, UserProjectID("p1"), at(2026, 3, 1));
    auto before = store.sessions(plain(SessionFilter::Sort::lastActivity));
    // Folds the user table into one text for comparison. The inner ORDER BY fixes the sequence of
    // rows, and COALESCE is needed because one NULL name would turn that row's whole text into
    // NULL and group_concat would skip it.
    auto userRows = [&] {
        return value<std::string>(
                   "SELECT group_concat(session_key || '|' || COALESCE(user_name, '') || '|' ||\n"
                   "  pinned || '|' || archived || '|' || tags, ';') FROM\n"
                   "  (SELECT * FROM session_user ORDER BY session_key)")
            .value_or("");
    };
    auto memberRows = [&] {
        return value<std::int64_t>("SELECT COUNT(*) FROM user_project_members").value_or(-1);
    };
    auto names = userRows();
    auto members = memberRows();

    // A file from before the table: no table, no view, no triggers, and the migration not run.
    database.writer.writeWithoutTransaction([](SQLiteConnection &db) {
        db.executeScript(schema::sessionListDrop);
        // Takes the migration off the list of applied ones; otherwise migrate would regard it as
        // done and leave the table missing.
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   std::string("v12.derived.sessionListTable"));
    });
    // The other migrations are still recorded as applied, so only the one removed from the record
    // runs and has to fill the table from the sessions already stored.
    CorvaneDatabase::migrator().migrate(database.writer);

    EXPECT_EQ(rowsOutOfStep(), 0);
    EXPECT_EQ(store.sessions(plain(SessionFilter::Sort::lastActivity)), before);
    EXPECT_EQ(userRows(), names);
    EXPECT_EQ(memberRows(), members);
    expectListsAgree("migrated");

    // Rebuilding the derived tables leaves every user row where it was.
    store.rebuildDerivedData();
    // A rebuild empties the list table with the sessions it derives from; rows return only when
    // sessions are ingested again.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM session_list"), 0);
    EXPECT_EQ(userRows(), names);
    EXPECT_EQ(memberRows(), members);
    // User data is tied to the session key, so sessions that come back under the same keys find
    // their name, pin and membership again, and the list equals the one from the start.
    fill();
    EXPECT_EQ(store.sessions(plain(SessionFilter::Sort::lastActivity)), before);
}

} // namespace
