/*
 * Checks what the store keeps about a session on the user's behalf: name, pin, archive flag, tags,
 * last opening, project override, theme and project memberships. Tests seed index rows with
 * addSession, call the store, then mostly read the tables with plain SQL, so the assertions see
 * what was written. Names, pins, archive flags and tags given through one key spread to the other
 * segments of its conversation, while an opening stays on its own segment. The rebind tests insert
 * rows directly and check how one key's data merges into another thread; the last test empties the
 * derived tables and expects the user's data to remain.
 */
#include "StoreRowsFixture.h"

#include "model/Bytes.h"
#include "model/Machine.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

// The helpers query session_user by exact key and never expand a key to its thread, so a test that
// expects a write to reach every segment has to ask for each segment itself.
class StoreUserDataTest : public UserRecordsStoreTest {
protected:
    // A conversation of three segments and a session of its own.
    void addThread() {
        // Added as b, a, c so that insertion order differs from key order, which lets the
        // threadKeys test tell a sorted result from one in insertion order.
        addSession({.key = "claude:b", .conversation = "conv"});
        addSession({.key = "claude:a", .conversation = "conv"});
        addSession({.key = "claude:c", .conversation = "conv"});
        addSession({.key = "claude:lone"});
    }

    // Gives nullopt both when the key has no row and when the row's name is NULL; rowKeys tells
    // the two apart.
    std::optional<std::string> userName(std::string_view key) const {
        return value<std::string>("SELECT user_name FROM session_user WHERE session_key = ?", key);
    }
    // A placeholder can bind a value but not an identifier, so the column name is joined into the
    // SQL text and must be a literal from the test. The key is still bound.
    std::optional<std::string> column(std::string_view column, std::string_view key) const {
        return value<std::string>(
            "SELECT " + std::string(column) + " FROM session_user WHERE session_key = ?", key);
    }
    std::vector<std::string> rowKeys() const {
        return values<std::string>("SELECT session_key FROM session_user ORDER BY session_key");
    }
};

TEST_F(StoreUserDataTest, NamesAreTrimmedAndBlankNamesClearTheName) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> stored;
    };
    // Only the ends are trimmed, inner spaces stay. U+3000 is the ideographic space, so trimming
    // has to know more than ASCII whitespace: the second name is blank only if that character
    // counts as a space too.
    const Case cases[] = {
        {"  Fix the parser \n", "Fix the parser"},
        {" \n\t\u3000", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    addSession({.key = "claude:one"});
    for (const auto &c : cases) {
        // Storing a name first makes the nullopt cases prove that an old name is cleared; without
        // it they would also pass if the second call did nothing.
        store.setUserName("previous", key("claude:one"));
        store.setUserName(c.given, key("claude:one"));
        EXPECT_EQ(userName("claude:one"), c.stored) << c.given.value_or("(none)");
    }
}

TEST_F(StoreUserDataTest, ANameIsWrittenOnEverySegmentAndRefreshesTheirSearchRows) {
    addThread();
    store.setUserName("Parser work", key("claude:c"));

    EXPECT_EQ(rowKeys(), (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));
    for (const auto *segment : {"claude:a", "claude:b", "claude:c"}) {
        EXPECT_EQ(userName(segment), "Parser work");
        // A meta_fts row shares its rowid with the id of the sessions row, hence the subquery. The
        // name is indexed in lower case, so "Parser work" is found as "parser work" while
        // session_user keeps the user's spelling.
        auto searched = value<std::string>("SELECT display_name FROM meta_fts WHERE rowid = "
                                           "(SELECT id FROM sessions WHERE session_key = ?)",
                                           segment);
        EXPECT_EQ(searched, "parser work") << segment;
    }
    EXPECT_EQ(userName("claude:lone"), std::nullopt);
}

TEST_F(StoreUserDataTest, AKeyTheIndexDoesNotHaveIsAThreadOfItsOwn) {
    addThread();
    store.setUserName("Pending", key("launch:9f1c"));
    EXPECT_EQ(rowKeys(), std::vector<std::string>{"launch:9f1c"});
    // addSession writes no search rows, so the count stays 0 unless the rename wrongly touched the
    // index for a key that has no sessions row.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM meta_fts"), 0);
    // The name reads back without a row of the index, and goes when cleared.
    EXPECT_EQ(store.session(key("launch:9f1c")), std::nullopt);
    EXPECT_EQ(store.userName(key("launch:9f1c")), "Pending");
    // Pinning creates a session_user row without a name, so this reads a row whose name is NULL,
    // not a key with no row at all.
    store.setPinned(true, key("launch:77aa"));
    EXPECT_EQ(store.userName(key("launch:77aa")), std::nullopt);
    store.setUserName(" ", key("launch:9f1c"));
    EXPECT_EQ(store.userName(key("launch:9f1c")), std::nullopt);
}

TEST_F(StoreUserDataTest, ThreadKeysStartWithTheKeyThenTheOtherSegmentsInOrder) {
    addThread();
    // Same conversation but another machine: this session is not part of the thread, so its key
    // must be absent from the result below.
    addSession({.key = "claude:x@0123456789ab", .machine = "0123456789ab", .conversation = "conv"});
    auto keys = database.writer.read(
        [](SQLiteConnection &db) { return userRecords::threadKeys("claude:c", db); });
    // The key asked for comes first even though it sorts last; the rest follow by key, giving c,
    // a, b.
    EXPECT_EQ(keys, (std::vector<std::string>{"claude:c", "claude:a", "claude:b"}));
}

TEST_F(StoreUserDataTest, TagsAreTrimmedAndKeptOnceRegardlessOfCase) {
    addSession({.key = "claude:one"});
    // The first spelling of a tag wins and the order of first appearance is kept: " alpha" and "ui
    // " fall to "Alpha" and "UI", and the empty tag is dropped. The last two differ only in the
    // case of accented letters and still count as one, so the comparison folds more than ASCII.
    store.setTags({"Alpha", " alpha", "", "UI", "ui ", "\u00C9t\u00E9", "\u00E9T\u00C9"},
                  key("claude:one"));
    EXPECT_EQ(column("tags", "claude:one"), "[\"Alpha\",\"UI\",\"\u00C9t\u00E9\"]");

    // An empty list is stored as the JSON text "[]", not as NULL, and it replaces the earlier tags
    // instead of adding to them.
    store.setTags({}, key("claude:one"));
    EXPECT_EQ(column("tags", "claude:one"), "[]");
}

TEST_F(StoreUserDataTest, PinningAListWritesEachSegmentOnce) {
    addThread();
    // Two of the keys belong to one thread, so expanding each would name a, b and c twice. The
    // result is four rows: three segments and the lone session.
    store.setPinned(true, std::vector{key("claude:a"), key("claude:b"), key("claude:lone")});
    EXPECT_EQ(values<std::string>(
                  "SELECT session_key FROM session_user WHERE pinned = 1 ORDER BY session_key"),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:c", "claude:lone"}));

    store.setArchived(true, key("claude:b"));
    store.setPinned(false, key("claude:lone"));
    EXPECT_EQ(values<std::string>(
                  "SELECT session_key FROM session_user WHERE archived = 1 ORDER BY session_key"),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));
    // Unpinning sets the flag to 0 and leaves the row in place, since the row may hold other data.
    EXPECT_EQ(
        value<std::int64_t>("SELECT pinned FROM session_user WHERE session_key = ?", "claude:lone"),
        0);

    // An empty list must mean no sessions, not all of them: the three archived segments stay
    // archived after the call with false.
    store.setPinned(true, std::vector<SessionKey>{});
    store.setArchived(false, std::vector<SessionKey>{});
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM session_user WHERE archived = 1"), 3);
}

TEST_F(StoreUserDataTest, OpeningIsRecordedForOneSegmentAndTheLastCallWins) {
    addThread();
    EXPECT_FALSE(store.hasOpenedAnySession());

    store.recordOpened(key("claude:a"), at("2024-05-02 09:00:00.000"));
    EXPECT_TRUE(store.hasOpenedAnySession());
    EXPECT_EQ(rowKeys(), std::vector<std::string>{"claude:a"});

    // The second time is earlier than the first and still replaces it: the store keeps the time of
    // the last call, not the latest time.
    store.recordOpened(key("claude:a"), at("2024-05-01 08:00:00.000"));
    EXPECT_EQ(column("last_opened_at", "claude:a"), "2024-05-01 08:00:00.000");
}

TEST_F(StoreUserDataTest, AProjectOverrideIsStoredAsTheFoldersKey) {
    addSession({.key = "claude:here", .availability = "folder_missing"});
    addSession({.key = "claude:there@0123456789ab", .machine = "0123456789ab"});

    // The path is normalised before it is stored: the trailing slash goes, "." disappears and
    // "src/.." cancels out, so the second path ends as /srv/app. The session's machine decides the
    // prefix, which a local session does not get.
    store.setProjectOverride(std::filesystem::path("/home/me/moved/"), key("claude:here"));
    store.setProjectOverride(std::filesystem::path("/srv/app/./src/../"),
                             key("claude:there@0123456789ab"));
    EXPECT_EQ(column("project_override", "claude:here"), "/home/me/moved");
    EXPECT_EQ(column("project_override", "claude:there@0123456789ab"), "0123456789ab:/srv/app");

    // Clearing sets the column to NULL; both rows are still there afterwards.
    store.setProjectOverride(std::nullopt, key("claude:here"));
    EXPECT_EQ(column("project_override", "claude:here"), std::nullopt);
    EXPECT_EQ(rowKeys().size(), 2u);
}

// What one session_user row holds, for comparing whole rows.
struct UserRow {
    // The defaults describe a row in which nothing was entered, so a test names only the fields
    // that differ and still compares all of them. Designated initialisers must follow the
    // declaration order, and row() fills the fields by position, so reordering them affects both.
    std::optional<std::string> userName = std::nullopt;
    std::int64_t pinned = 0;
    std::int64_t archived = 0;
    std::string tags = "[]";
    std::optional<std::string> lastOpenedAt = std::nullopt;
    std::optional<std::string> projectOverride = std::nullopt;
    std::optional<std::string> themeID = std::nullopt;
    bool operator==(const UserRow &) const = default;
};

class StoreRebindTest : public StoreUserDataTest {
protected:
    // Inserts straight into the table: exactly one key gets a row, with no spreading to the thread
    // and no search refresh, which lets a rebind test start from segments that disagree.
    void put(std::string_view key, const UserRow &row) {
        execute("INSERT INTO session_user (session_key, user_name, pinned, archived, tags, "
                "last_opened_at, project_override, theme_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                key, row.userName, row.pinned, row.archived, row.tags, row.lastOpenedAt,
                row.projectOverride, row.themeID);
    }
    // A missing row is nullopt, which differs from a UserRow with default values. The column
    // indexes follow the SELECT list, which in turn follows the order of the fields in UserRow.
    std::optional<UserRow> row(std::string_view key) const {
        return database.writer.read([&](SQLiteConnection &db) -> std::optional<UserRow> {
            auto found = db.fetchOne("SELECT user_name, pinned, archived, tags, last_opened_at, "
                                     "project_override, theme_id FROM session_user WHERE "
                                     "session_key = ?",
                                     key);
            if (!found)
                return std::nullopt;
            return UserRow{found->get<std::optional<std::string>>(0),
                           found->get<std::int64_t>(1),
                           found->get<std::int64_t>(2),
                           found->get<std::string>(3),
                           found->get<std::optional<std::string>>(4),
                           found->get<std::optional<std::string>>(5),
                           found->get<std::optional<std::string>>(6)};
        });
    }
};

TEST_F(StoreRebindTest, MergesTheLaunchRowIntoEverySegmentOfTheNewThread) {
    addThread();
    put("launch:1", {.userName = "Mine",
                     .lastOpenedAt = "2024-05-03 10:00:00.000",
                     .projectOverride = "/moved"});
    // This segment already has data of its own. The launch row is unpinned, has no tags and was
    // opened a day earlier, and none of that may overwrite what stands here; only the missing name
    // and override are filled in.
    put("claude:a", {.pinned = 1,
                     .tags = "[\"keep\"]",
                     .lastOpenedAt = "2024-05-04 10:00:00.000",
                     .themeID = "custom.A"});

    store.rebind(key("launch:1"), key("claude:b"));

    // The launch row carried no theme, so nothing is left to keep under the old key and the row is
    // gone. The next test shows the other outcome.
    EXPECT_EQ(row("launch:1"), std::nullopt);
    EXPECT_EQ(row("claude:a"), (UserRow{.userName = "Mine",
                                        .pinned = 1,
                                        .tags = "[\"keep\"]",
                                        .lastOpenedAt = "2024-05-04 10:00:00.000",
                                        .projectOverride = "/moved",
                                        .themeID = "custom.A"}));
    // Segments without a row receive the launch row as it was.
    EXPECT_EQ(row("claude:b"), (UserRow{.userName = "Mine",
                                        .lastOpenedAt = "2024-05-03 10:00:00.000",
                                        .projectOverride = "/moved"}));
    EXPECT_EQ(row("claude:c"), row("claude:b"));
    // The search row is checked on claude:c, which is neither key passed to rebind, to show that
    // the refresh reaches the whole thread.
    EXPECT_EQ(value<std::string>("SELECT display_name FROM meta_fts WHERE rowid = "
                                 "(SELECT id FROM sessions WHERE session_key = 'claude:c')"),
              "mine");
}

TEST_F(StoreRebindTest, OnlyTheThemeStaysOnTheOldKey) {
    addSession({.key = "claude:new"});
    put("launch:1", {.userName = "Mine",
                     .pinned = 1,
                     .archived = 1,
                     .tags = "[\"t\"]",
                     .lastOpenedAt = "2024-05-03 10:00:00.000",
                     .projectOverride = "/moved",
                     .themeID = "custom.T"});

    store.rebind(key("launch:1"), key("claude:new"));

    // The theme is copied to the new key and also kept here, so the old row survives with every
    // other field back at its default.
    EXPECT_EQ(row("launch:1"), (UserRow{.themeID = "custom.T"}));
    EXPECT_EQ(row("claude:new"), (UserRow{.userName = "Mine",
                                          .pinned = 1,
                                          .archived = 1,
                                          .tags = "[\"t\"]",
                                          .lastOpenedAt = "2024-05-03 10:00:00.000",
                                          .projectOverride = "/moved",
                                          .themeID = "custom.T"}));
}

TEST_F(StoreRebindTest, MovesMembershipsEvenWithoutUserData) {
    addThread();
    // Saved without folders, so the project claims no session by rule and the only memberships are
    // the two set up below.
    auto project = UserProject(UserProjectID("p1"), "One", at("2024-01-01 00:00:00.000"),
                               std::nullopt, true, {}, std::nullopt);
    store.saveUserProject(project);
    store.setMembership(true, {key("launch:1")}, project.id(), at("2024-05-01 00:00:00.000"));
    // A segment of the target thread already says the opposite, with an older time. The moved
    // membership replaces both its flag and its time, so all three segments end up alike.
    execute("INSERT INTO user_project_members (project_id, session_key, member, since) VALUES "
            "('p1', 'claude:a', 0, '2024-04-01 00:00:00.000')");

    store.rebind(key("launch:1"), key("claude:b"));

    EXPECT_EQ(values<std::string>("SELECT session_key || ' ' || member || ' ' || since FROM "
                                  "user_project_members ORDER BY session_key"),
              (std::vector<std::string>{"claude:a 1 2024-05-01 00:00:00.000",
                                        "claude:b 1 2024-05-01 00:00:00.000",
                                        "claude:c 1 2024-05-01 00:00:00.000"}));
    // Moving memberships creates no session_user rows, and the move does not depend on the old key
    // having one.
    EXPECT_EQ(rowKeys(), std::vector<std::string>{});
}

// Merging a row into its own key and then deleting the old key would lose the data, so equal keys
// have to leave the row alone.
TEST_F(StoreRebindTest, RebindingAKeyToItselfChangesNothing) {
    addSession({.key = "claude:a"});
    put("claude:a", {.userName = "Mine"});
    store.rebind(key("claude:a"), key("claude:a"));
    EXPECT_EQ(row("claude:a"), (UserRow{.userName = "Mine"}));
}

TEST_F(StoreUserDataTest, WhatTheUserEnteredSurvivesARebuildOfTheDerivedTables) {
    addThread();
    store.setUserName("Named", key("claude:a"));
    store.setPinned(true, key("claude:a"));
    store.setTags({"tag"}, key("claude:a"));
    store.recordOpened(key("claude:a"), at("2024-05-01 10:00:00.000"));
    store.setTheme(ThemeID("custom.T"), key("claude:a"));
    store.setTheme(ThemeID("custom.T"), ProjectKey::local("/work/app"));
    // The rule on /work covers sessions already in the index, so saving the project claims all
    // four seeded sessions, which gives the rebuild memberships to preserve.
    auto project = UserProject(
        UserProjectID("p1"), "One", at("2024-01-01 00:00:00.000"), std::nullopt, true,
        {{ProjectKey::local("/work"), std::nullopt, ProjectFolderRule::includesExisting}},
        std::nullopt);
    store.saveUserProject(project);
    store.setTheme(ThemeID("custom.T"), project.id());
    store.setUIState(bytes::fromText("{}"), "window");
    store.recordRemoteControlName("Phone name", "conv", std::nullopt, at("2024-05-01 10:00:00.000"),
                                  true);
    store.saveMachine(Machine("host-identity", "Box", "me@box", "desktopcomputer", true, {},
                              at("2024-05-01 10:00:00.000")));
    auto membersBefore = values<std::string>(
        "SELECT session_key || ' ' || member FROM user_project_members ORDER BY session_key");
    // Guards the comparison after the rebuild: two empty lists would also be equal and would prove
    // nothing.
    ASSERT_EQ(membersBefore.size(), 4u);
    auto libraryBefore = store.themeLibrary();

    store.rebuildDerivedData();

    // The index is empty at this point, so what is read below hangs on session keys alone and
    // cannot rely on a sessions row.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_EQ(values<std::string>("SELECT session_key FROM session_user WHERE user_name = "
                                  "'Named' AND pinned = 1 AND tags = '[\"tag\"]' ORDER BY "
                                  "session_key"),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));
    EXPECT_EQ(column("last_opened_at", "claude:a"), "2024-05-01 10:00:00.000");
    EXPECT_EQ(store.userProjects(), std::vector<UserProject>{project});
    EXPECT_EQ(values<std::string>("SELECT session_key || ' ' || member FROM "
                                  "user_project_members ORDER BY session_key"),
              membersBefore);
    EXPECT_EQ(store.themeLibrary(), libraryBefore);
    EXPECT_EQ(store.uiState("window"), bytes::fromText("{}"));
    EXPECT_EQ(store.remoteControlName("conv", std::nullopt), "Phone name");
    EXPECT_EQ(store.machines().size(), 1u);
}

} // namespace
} // namespace corvane::core::testing
