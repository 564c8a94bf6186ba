/*
 * Checks how published pages are stored per session and read back for threads, folders and the
 * whole store. Rows get in by two routes: place() runs the store's own write path, while publish()
 * inserts straight into session_artifacts, so a test can hold text that is not a usable link.
 * Reads go through store.artifacts and store.artifactHits, and the results are flattened to
 * strings so that one comparison covers both content and order. Sessions that share a conversation
 * count as one thread, which most expectations rely on.
 */
#include "StoreRowsFixture.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

constexpr std::string_view remoteMachine = "0123456789ab";

// Throws on a bad literal, so GoogleTest reports a failed test instead of the code dereferencing
// an empty optional.
Url link(std::string_view text) {
    auto url = Url::parse(text);
    if (!url)
        throw std::invalid_argument("not a link");
    return *url;
}

std::string page(std::string_view name) {
    return "https://claude.ai/public/artifacts/" + std::string(name);
}

class StoreArtifactsTest : public UserRecordsStoreTest {
protected:
    // Runs inside the store's writer. The mode decides what an empty list means: append leaves the
    // session's rows alone, replaceAll clears them.
    void place(std::int64_t session, std::vector<PublishedArtifact> artifacts,
               QueryChunk::Mode mode = QueryChunk::Mode::append) {
        database.writer.write([&](SQLiteConnection &db) {
            SQLiteSessionStore::placeArtifacts(artifacts, session, mode, db);
        });
    }
    // Takes the link as plain text, not as Url, because some tests store text that does not parse.
    // Without a time the row counts as undated.
    void publish(std::int64_t session, const std::string &url, const std::string &title,
                 std::optional<std::string> publishedAt = std::nullopt) {
        execute("INSERT INTO session_artifacts (session_id, url, title, published_at) VALUES (?, "
                "?, ?, ?)",
                session, url, title, publishedAt);
    }
    // COALESCE is needed because joining NULL with || makes the whole text NULL. Rows come by
    // session id first, so the order in which a test adds its sessions matters.
    std::vector<std::string> stored() const {
        return values<std::string>(
            "SELECT url || ' ' || title || ' ' || COALESCE(published_at, '-') FROM "
            "session_artifacts ORDER BY session_id, url");
    }
    // Gives the same "link title time" form as stored(), with "-" for a missing time.
    static std::vector<std::string> described(const std::vector<SessionArtifact> &pages) {
        std::vector<std::string> texts;
        for (const auto &each : pages) {
            texts.push_back(each.url.absoluteString() + " " + each.title + " " +
                            (each.publishedAt ? databaseDate::text(*each.publishedAt) : "-"));
        }
        return texts;
    }
    // Pairs each link with the key of the session the hit leads to, leaving out title and time.
    static std::vector<std::string> described(const std::vector<ArtifactHit> &hits) {
        std::vector<std::string> texts;
        for (const auto &hit : hits)
            texts.push_back(hit.artifact.url.absoluteString() + " " + hit.session.key().rawValue());
        return texts;
    }
};

TEST_F(StoreArtifactsTest, PlacingPagesAppendsOrReplacesAndKeepsAKnownTime) {
    auto session = addSession({.key = "claude:s"});
    auto other = addSession({.key = "claude:o"});
    place(other, {{link(page("o")), "Other", std::nullopt}});
    place(session, {{link(page("a")), "First", at("2024-05-01 10:00:00.000")},
                    {link(page("b")), "B", std::nullopt}});

    // The second placing of page a has a new title but no time: the title is replaced, and the
    // stored 10:00 stays. The empty append after it changes nothing.
    place(session, {{link(page("a")), "Renamed", std::nullopt}});
    place(session, {});
    EXPECT_EQ(stored(), (std::vector<std::string>{page("a") + " Renamed 2024-05-01 10:00:00.000",
                                                  page("b") + " B -", page("o") + " Other -"}));

    // Page a is missing from this list, so its row goes, while b gains a time. The other session's
    // row must survive, as replacing covers one session only.
    place(session, {{link(page("b")), "B", at("2024-05-02 10:00:00.000")}},
          QueryChunk::Mode::replaceAll);
    EXPECT_EQ(stored(), (std::vector<std::string>{page("b") + " B 2024-05-02 10:00:00.000",
                                                  page("o") + " Other -"}));
    place(session, {}, QueryChunk::Mode::replaceAll);
    EXPECT_EQ(stored(), std::vector<std::string>{page("o") + " Other -"});
}

TEST_F(StoreArtifactsTest, PagesOfThreadsComeOncePerLinkNewestFirst) {
    auto s1 = addSession({.key = "claude:s1", .conversation = "c"});
    auto s2 = addSession({.key = "claude:s2", .conversation = "c"});
    auto s3 = addSession({.key = "claude:s3", .conversation = "c"});
    auto elsewhere = addSession({.key = "claude:x"});
    // The same link sits in two segments. The row from 11:00 wins over the one from 10:00, so the
    // page appears once, as "New title".
    publish(s1, page("same"), "Old title", "2024-05-01 10:00:00.000");
    publish(s2, page("same"), "New title", "2024-05-01 11:00:00.000");
    // Inserted b before a, so the expected a, b order shows that undated pages sort by link, after
    // the dated ones.
    publish(s3, page("undated-b"), "B");
    publish(s3, page("undated-a"), "A");
    publish(s1, page("early"), "Early", "2024-04-01 10:00:00.000");
    publish(elsewhere, page("not-this-thread"), "X", "2024-06-01 10:00:00.000");
    // Links that are never offered.
    publish(s1, "http://claude.ai/public/artifacts/plain", "Plain", "2024-06-01 10:00:00.000");
    // These differ from an accepted link in host, user part or port, and the last does not parse.
    // Their June date would put them at the front if one got through.
    publish(s1, "https://evil.example/public/artifacts/1", "Host", "2024-06-01 10:00:00.000");
    publish(s1, "https://me@claude.ai/public/artifacts/1", "User", "2024-06-01 10:00:00.000");
    publish(s1, "https://claude.ai:8443/public/artifacts/1", "Port", "2024-06-01 10:00:00.000");
    publish(s2, "not a link at all", "Broken", "2024-06-01 10:00:00.000");

    EXPECT_EQ(store.artifacts({}), std::vector<SessionArtifact>{});
    // Asking for s2 alone also brings the pages of s1 and s3, since the lookup widens a key to its
    // conversation.
    auto pages = store.artifacts({key("claude:s2")});
    EXPECT_EQ(described(pages),
              (std::vector<std::string>{page("same") + " New title 2024-05-01 11:00:00.000",
                                        page("early") + " Early 2024-04-01 10:00:00.000",
                                        page("undated-a") + " A -", page("undated-b") + " B -"}));
    // Two keys of one thread plus an unknown key must give the identical list, without repeats.
    EXPECT_EQ(store.artifacts({key("claude:s1"), key("claude:s3"), key("claude:unknown")}), pages);
}

TEST_F(StoreArtifactsTest, ListsLongerThanSQLitesVariableLimitAreOneStatement) {
    // This build's SQLite takes at most 250,000 bound variables in a statement.
    constexpr int many = 250'001;
    // Texts that JSON escapes, and bytes that are not UTF-8, stand for themselves.
    const std::string odd = "claude:quote\"back\\slash\x01\xff";
    auto s1 = addSession({.key = "claude:s1", .conversation = "c"});
    // The page belongs to s1, so it is found through this key only if the odd bytes match the
    // stored key exactly.
    addSession({.key = odd, .conversation = "c"});
    publish(s1, page("kept"), "Kept", "2024-05-01 10:00:00.000");

    std::vector<SessionKey> keys;
    keys.reserve(many + 1);
    for (int i = 0; i < many; ++i)
        keys.push_back(key("claude:unknown-" + std::to_string(i)));
    // Added last, after 250,001 unknown keys, so a list cut short at the limit would miss the only
    // match.
    keys.push_back(key(odd));
    EXPECT_EQ(described(store.artifacts(keys)),
              std::vector<std::string>{page("kept") + " Kept 2024-05-01 10:00:00.000"});

    // 250,001 / 2 + 1 gives 125,001 unknown threads. At two bound values each that would be
    // 250,002, just over the limit.
    std::set<SessionThread> threads;
    for (int i = 0; i < many / 2 + 1; ++i)
        threads.insert(SessionThread{std::nullopt, "unknown-" + std::to_string(i)});
    threads.insert(SessionThread{std::nullopt, "c"});
    auto newest = store.newestSegments(threads, std::nullopt);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest.begin()->first.conversationID, "c");
}

TEST_F(StoreArtifactsTest, AHitLeadsToTheSegmentTheListShowsForItsConversation) {
    auto older = addSession(
        {.key = "claude:older", .conversation = "c", .lastActivityAt = "2024-05-01 10:00:00.000"});
    addSession(
        {.key = "claude:newest", .conversation = "c", .lastActivityAt = "2024-05-03 10:00:00.000"});
    // Has the latest activity, yet its archive mark takes it out of the running, so hits for
    // conversation c lead to claude:newest.
    auto archivedNewer = addSession({.key = "claude:archived",
                                     .conversation = "c",
                                     .lastActivityAt = "2024-05-04 10:00:00.000"});
    // Archive marks are read per segment.
    execute("INSERT INTO session_user (session_key, archived) VALUES ('claude:archived', 1)");
    // An automated session and one without a first query yield no hits, although their pages are
    // dated later than the expected ones.
    auto automated = addSession({.key = "claude:auto", .origin = "automated"});
    auto unlistedThread =
        addSession({.key = "claude:unlisted", .conversation = "u", .firstQuery = std::nullopt});
    auto listed = addSession({.key = "claude:plain"});
    publish(older, page("from-older"), "Older", "2024-05-01 10:00:00.000");
    publish(archivedNewer, page("from-archived"), "Archived", "2024-05-04 10:00:00.000");
    publish(automated, page("from-automated"), "Automated", "2024-05-05 10:00:00.000");
    publish(unlistedThread, page("from-unlisted"), "Unlisted", "2024-05-05 10:00:00.000");
    publish(listed, page("from-plain"), "Plain", "2024-05-02 10:00:00.000");
    publish(listed, "https://elsewhere.example/x", "Skipped", "2024-05-06 10:00:00.000");

    EXPECT_EQ(described(store.artifactHits(std::nullopt)),
              (std::vector<std::string>{page("from-archived") + " claude:newest",
                                        page("from-plain") + " claude:plain",
                                        page("from-older") + " claude:newest"}));
}

TEST_F(StoreArtifactsTest, HitsInsideAFolderStayInsideIt) {
    // A std::string copy, so that it can be joined to the literals with +.
    const std::string m(remoteMachine);
    auto app = addProject("/work/app");
    auto lib = addProject("/work/lib");
    // Same path as the local app folder but on another machine, so it must count as a separate
    // project.
    auto remoteApp = addProject("/work/app", m);
    // One conversation whose newest segment is in another folder.
    auto inApp = addSession({.key = "claude:in-app",
                             .conversation = "c",
                             .projectID = app,
                             .lastActivityAt = "2024-05-01 10:00:00.000"});
    addSession({.key = "claude:in-lib",
                .conversation = "c",
                .projectID = lib,
                .lastActivityAt = "2024-05-02 10:00:00.000"});
    auto libOnly = addSession({.key = "claude:lib-only", .projectID = lib});
    auto onRemote = addSession({.key = "claude:r@" + m, .machine = m, .projectID = remoteApp});
    publish(inApp, page("app"), "App", "2024-05-01 10:00:00.000");
    publish(libOnly, page("lib"), "Lib", "2024-05-01 10:00:00.000");
    publish(onRemote, page("remote"), "Remote", "2024-05-01 10:00:00.000");

    // Inside the folder the hit leads to claude:in-app, although claude:in-lib is the newer
    // segment. With no folder given, the same page leads to claude:in-lib.
    EXPECT_EQ(described(store.artifactHits(ProjectKey::local("/work/app"))),
              std::vector<std::string>{page("app") + " claude:in-app"});
    EXPECT_EQ(described(store.artifactHits(*ProjectKey::fromRawValue(m + ":/work/app"))),
              std::vector<std::string>{page("remote") + " claude:r@" + m});
    EXPECT_EQ(
        described(store.artifactHits(std::nullopt)),
        (std::vector<std::string>{page("app") + " claude:in-lib", page("lib") + " claude:lib-only",
                                  page("remote") + " claude:r@" + m}));
}

} // namespace
} // namespace corvane::core::testing
