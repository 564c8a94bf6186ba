#include "StoreTestSupport.h"

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

// The next element, or nothing when none came within a generous deadline.
template <typename T> std::optional<T> nextWithin(Stream<T> &stream) {
    std::stop_source deadline;
    std::jthread watchdog([&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        deadline.request_stop();
    });
    return stream.next(deadline.get_token());
}

class SessionStoreReadingTests : public StoreTest {
protected:
    static SessionFilter filter() {
        return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                             SessionFilter::Sort::lastActivity, false, std::nullopt);
    }

    void userData(const std::string &id, const std::string &columns, const std::string &values) {
        execute("INSERT INTO session_user (session_key, " + columns + ") VALUES (?, " + values +
                    ")",
                key(id).rawValue());
    }

    void segment(const std::string &id, Date lastActivity, const std::string &title,
                 const std::string &conversation = "conv") {
        auto session = discovered(id, lastActivity);
        session.conversationID = conversation;
        session.providerTitle = title;
        ingest({session}, {chunk("claude:transcript:" + id, QuerySource::Kind::transcript,
                                 QueryChunk::Mode::replaceAll, 10,
                                 {{key(id), prompts({"prompt of " + id}, lastActivity)}})});
    }
};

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
    ASSERT_EQ(query.arguments.size(), 2u);
    EXPECT_EQ(query.arguments[0], DatabaseValue(std::string("codex")));
    EXPECT_EQ(query.arguments[1], DatabaseValue(std::int64_t{3}));

    ingest({discovered("c", at(2026, 3, 1), "/w", ProviderID::codex)}, {}, {},
           ProviderInstance::local(ProviderID::codex));
    execute("UPDATE sessions SET first_query = 'x'");
    listed("a", at(2026, 3, 2));
    EXPECT_EQ(keysOf(store.sessions(one)), (std::vector<std::string>{"c"}));
    EXPECT_EQ(keysOf(store.sessions(filter())), (std::vector<std::string>{"a", "c"}));
}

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
    execute("UPDATE sessions SET first_query = 'x' WHERE session_key <> ?",
            key("silent").rawValue());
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
    auto members = filter();
    members.userProjectMembers = true;
    members.includeUnlisted = true;
    auto found = store.sessions(members);
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"missing"}));
    ASSERT_EQ(found[0].userProjects().size(), 1u);
    EXPECT_EQ(found[0].userProjects()[0].rawValue(), "up");
}

TEST_F(SessionStoreReadingTests, ArchiveFlags) {
    listed("kept", at(2026, 3, 2));
    listed("archived", at(2026, 3, 1));
    userData("archived", "archived", "1");
    struct Case {
        bool showArchived, archivedOnly;
        std::vector<std::string> expected;
    };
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

TEST_F(SessionStoreReadingTests, AThreadIsOneRowOnItsNewestVisibleSegment) {
    segment("first", at(2026, 3, 1), "Start");
    segment("middle", at(2026, 3, 2), "Continue");
    segment("newest", at(2026, 3, 3), "Finish");
    userData("newest", "archived", "1");
    listed("loose", at(2026, 2, 1));

    auto rows = store.sessions(filter());
    ASSERT_EQ(keysOf(rows), (std::vector<std::string>{"middle", "loose"}));
    EXPECT_EQ(rows[0].segmentCount(), 2);
    EXPECT_EQ(rows[0].earlierTitles(), (std::vector<std::string>{"Start"}));
    EXPECT_EQ(rows[1].segmentCount(), 1);

    auto withArchived = filter();
    withArchived.showArchived = true;
    rows = store.sessions(withArchived);
    EXPECT_EQ(rows[0].key().identifier(), "newest");
    EXPECT_EQ(rows[0].segmentCount(), 3);
    EXPECT_EQ(rows[0].earlierTitles(), (std::vector<std::string>{"Start", "Continue"}));
}

TEST_F(SessionStoreReadingTests, OrderTiesPinsAndLimits) {
    listed("b", at(2026, 3, 1));
    listed("a", at(2026, 3, 1));
    listed("c", at(2026, 3, 3));
    EXPECT_EQ(keysOf(store.sessions(filter())), (std::vector<std::string>{"c", "a", "b"}));

    // A thread pinned through an older segment comes first.
    segment("old", at(2026, 2, 1), "T");
    segment("new", at(2026, 2, 2), "T");
    userData("old", "pinned", "1");
    auto pinned = filter();
    pinned.pinnedFirst = true;
    auto rows = store.sessions(pinned);
    EXPECT_EQ(keysOf(rows), (std::vector<std::string>{"new", "c", "a", "b"}));
    EXPECT_TRUE(rows[0].isPinned());
    pinned.pinnedOnly = true;
    EXPECT_EQ(keysOf(store.sessions(pinned)), (std::vector<std::string>{"new"}));

    auto byName = filter();
    byName.sort = SessionFilter::Sort::name;
    execute("UPDATE sessions SET provider_title = 'beta' WHERE session_key = ?",
            key("a").rawValue());
    execute("UPDATE sessions SET provider_title = 'Alpha' WHERE session_key = ?",
            key("b").rawValue());
    EXPECT_EQ(keysOf(store.sessions(byName)).front(), "b");
}

TEST_F(SessionStoreReadingTests, ALimitCountsThreads) {
    for (int thread = 0; thread < 3; ++thread) {
        for (int part = 0; part < 4; ++part) {
            segment("t" + std::to_string(thread) + "s" + std::to_string(part),
                    at(2026, 3, 1 + thread, 10 + part), "T", "conv" + std::to_string(thread));
        }
    }
    auto limited = filter();
    limited.limit = 5;
    auto rows = store.sessions(limited);
    EXPECT_EQ(keysOf(rows), (std::vector<std::string>{"t2s3", "t1s3", "t0s3"}));
    EXPECT_EQ(rows[0].segmentCount(), 4);
}

TEST_F(SessionStoreReadingTests, AProjectFilterUsesTheEffectiveFolder) {
    ingest({discovered("inside", at(2026, 3, 2), "/work/app"),
            discovered("moved", at(2026, 3, 1), "/work/app"),
            discovered("other", at(2026, 3, 3), "/work/other")},
           {}, {{"/work/app", project("/work/app")}, {"/work/other", project("/work/other")}});
    execute("UPDATE sessions SET first_query = 'x'");
    userData("moved", "project_override", "'/work/other/'");
    auto f = filter();
    f.project = ProjectKey::local("/work/other");
    EXPECT_EQ(keysOf(store.sessions(f)), (std::vector<std::string>{"other", "moved"}));
    f.machine = MachineScope::machine(machine("a1b2c3d4e5f6"));
    EXPECT_TRUE(store.sessions(f).empty());
}

TEST_F(SessionStoreReadingTests, OneSessionProjectsAndPrompts) {
    auto automated = discovered("auto", at(2026, 3, 1));
    automated.origin = SessionOrigin::automated;
    ingest({automated});
    userData("auto", "archived", "1");
    auto found = store.session(key("auto"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isArchived());
    EXPECT_EQ(found->segmentCount(), 1);
    EXPECT_FALSE(store.session(key("nobody")));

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
    auto queries = store.queries(key("a"), 2);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].previewText, "1");
    EXPECT_EQ(queries[1].previewText, "2");
    EXPECT_EQ(queries[1].timestamp, at(2026, 3, 1) + std::chrono::minutes(1));
}

TEST_F(SessionStoreReadingTests, TheLiveListFollowsCommits) {
    listed("first", at(2026, 3, 1));
    Collector<SessionListResult> delivered;
    auto stream = store.observeSessions(filter());
    std::jthread reader([&](std::stop_token stop) {
        while (auto next = stream.next(stop))
            delivered.add(std::move(*next));
    });
    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(keysOf(std::get<0>(delivered.values()[0])), (std::vector<std::string>{"first"}));

    // A table the list does not read stays quiet; one it reads delivers the list again, changed
    // or not.
    execute("INSERT INTO ui_state (key, json) VALUES ('window', '{}')");
    execute("UPDATE sessions SET inferred_title = inferred_title");
    ASSERT_TRUE(delivered.waitFor(2));
    EXPECT_EQ(keysOf(std::get<0>(delivered.values()[1])), (std::vector<std::string>{"first"}));
    listed("second", at(2026, 3, 2));
    ASSERT_TRUE(delivered.waitFor(3));
    auto last = delivered.values().back();
    EXPECT_EQ(keysOf(std::get<0>(last)), (std::vector<std::string>{"second", "first"}));
    reader.request_stop();
}

TEST_F(SessionStoreReadingTests, TheLiveListFollowsTheUsersMarksAndStopsWithItsReader) {
    listed("first", at(2026, 3, 1));
    listed("second", at(2026, 3, 2));
    {
        auto pinnedFirst = filter();
        pinnedFirst.pinnedFirst = true;
        auto stream = store.observeSessions(pinnedFirst);
        auto initial = nextWithin(stream);
        ASSERT_TRUE(initial);
        EXPECT_EQ(keysOf(std::get<0>(*initial)), (std::vector<std::string>{"second", "first"}));

        // A pin is kept in the user's own table, which the list reads too.
        store.setPinned(true, key("first"));
        auto pinned = nextWithin(stream);
        ASSERT_TRUE(pinned);
        EXPECT_EQ(keysOf(std::get<0>(*pinned)), (std::vector<std::string>{"first", "second"}));
    }
    // The reader is gone: later commits neither block nor reach it, and the store goes on.
    store.setPinned(false, key("first"));
    listed("third", at(2026, 3, 3));
    auto fresh = store.observeSessions(filter());
    auto now = nextWithin(fresh);
    ASSERT_TRUE(now);
    EXPECT_EQ(keysOf(std::get<0>(*now)), (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(SessionStoreReadingTests, AFailingObservationDeliversOneErrorAndEnds) {
    auto stream = store.observeSessions(filter());
    ASSERT_TRUE(nextWithin(stream));
    execute("DROP TABLE user_project_members");
    auto failure = nextWithin(stream);
    ASSERT_TRUE(failure);
    ASSERT_TRUE(std::holds_alternative<CorvaneError>(*failure));
    EXPECT_EQ(std::get<CorvaneError>(*failure).kind(), CorvaneError::Kind::databaseUnavailable);
    EXPECT_FALSE(nextWithin(stream));
}

} // namespace
