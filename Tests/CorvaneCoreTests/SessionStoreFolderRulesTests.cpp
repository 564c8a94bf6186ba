/*
 * Exercises how the folder rules of user projects become rows in user_project_members: which
 * sessions a rule claims, from what time on, and which rows a later cleanup takes back. The tests
 * seed sessions, then either save a project through the store or run a pass directly on the writer
 * connection, and read the rows back with SQL. A row with rule_included_at set belongs to a rule,
 * and one without it is a decision made by hand. The two kinds meet in several tests, because a
 * hand row has to outlast the passes that run after it.
 */
#include "StoreRowsFixture.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

constexpr std::string_view remote = "0123456789ab";

// Lets a test decide by itself when rules are stored, when they are stamped and when rows are
// pruned, where the store's public calls combine such steps.
class StoreFolderRulesTest : public UserRecordsStoreTest {
protected:
    // The two filters narrow the pass. Keys of nullopt mean no limit by session, while an empty
    // list means no session at all, and a machine of nullopt means no limit by machine.
    void stamp(std::optional<std::vector<std::string>> keys,
               std::optional<MachineID> machine = std::nullopt) {
        database.writer.write([&](SQLiteConnection &db) {
            SQLiteSessionStore::stampFolderRules(db, clock->now(), keys, machine);
        });
    }
    // The cleanup takes nothing but the connection, so unlike stamping it can't be narrowed to
    // some sessions or to a machine.
    void prune() {
        database.writer.write(
            [](SQLiteConnection &db) { SQLiteSessionStore::pruneRuleMembers(db); });
    }
    // Writes the project's row and rules without the pass a save runs.
    void putProject(const UserProject &project) {
        database.writer.write(
            [&](SQLiteConnection &db) { userRecords::writeUserProject(project, db); });
    }
    // Hand decisions have no inclusion time and are left out. The query covers the rows of every
    // project, so a session claimed by two projects would be listed twice. Sorting by key lets the
    // results be compared as whole vectors.
    std::vector<std::string> claimed() const {
        return values<std::string>("SELECT session_key FROM user_project_members WHERE "
                                   "rule_included_at IS NOT NULL ORDER BY session_key");
    }
};

TEST_F(StoreFolderRulesTest, ARuleClaimsItsFolderTheFoldersBelowAndItsRepository) {
    // An empty machine is this computer. A rule names another one by putting its identifier and a
    // colon before the path. The session's git directory is stored with its project row, not with
    // the session.
    struct Case {
        const char *rule;
        std::optional<std::string> ruleGitDir;
        std::string machine;
        std::string folder;
        std::optional<std::string> sessionGitDir;
        bool claimed;
    };
    const std::string m(remote);
    // Matching goes by whole path components: /a/b takes /a/b/c but not /a/bc, nor its parent /a.
    // Letter case counts, while a dot component and a trailing slash don't. A rule without a
    // prefix never reaches another machine, nor a prefixed one this computer. Equal git
    // directories claim /trees/feature although it lies outside /a/b, but only if the rule has one
    // too.
    const Case cases[] = {
        {"/a/b", {}, "", "/a/b", {}, true},
        {"/a/b", {}, "", "/a/b/c", {}, true},
        {"/a/b", {}, "", "/a/b/./c/", {}, true},
        {"/a/b", {}, "", "/a/bc", {}, false},
        {"/a/b", {}, "", "/A/b", {}, false},
        {"/a/b", {}, "", "/a", {}, false},
        {"/", {}, "", "/x/y", {}, true},
        {"/a/b", {}, m, "/a/b", {}, false},
        {"0123456789ab:/a/b", {}, m, "/a/b/c", {}, true},
        {"0123456789ab:/a/b", {}, "", "/a/b", {}, false},
        {"0123456789ab:/", {}, m, "/srv", {}, true},
        {"/a/b", "/repo/.git", "", "/trees/feature", "/repo/.git", true},
        {"/a/b", "/repo/.git", "", "/trees/feature", "/other/.git", false},
        {"/a/b", {}, "", "/trees/feature", "/repo/.git", false},
    };
    for (const auto &c : cases) {
        // Rows that refer to others go before the rows they refer to. The user project p1 is left
        // in place, and putProject writes it again with the rule of the next case.
        execute("DELETE FROM user_project_members");
        execute("DELETE FROM sessions");
        execute("DELETE FROM projects");
        auto projectID = addProject(c.folder, c.machine, c.sessionGitDir);
        // The key of a session on another machine ends in an at sign and the machine, as in
        // claude:s@0123456789ab.
        std::string sessionKey = c.machine.empty() ? "claude:s" : "claude:s@" + c.machine;
        addSession({.key = sessionKey,
                    .machine = c.machine,
                    .projectDir = c.folder,
                    .projectID = projectID});
        putProject(project("p1", "One", {rule(c.rule, epoch, c.ruleGitDir)}));
        stamp(std::nullopt);
        EXPECT_EQ(claimed().size(), c.claimed ? 1u : 0u)
            << c.rule << " on " << (c.machine.empty() ? "here" : c.machine) << " " << c.folder;
    }
}

TEST_F(StoreFolderRulesTest, TheUsersChosenFolderCountsBeforeTheRecordedOne) {
    // The recorded folder lies outside /work, so the claim can come only from the override to
    // /work/app. That the recorded folder is missing doesn't prevent it.
    addSession({.key = "claude:moved", .cwd = "/gone/app", .availability = "folder_missing"});
    store.setProjectOverride(std::filesystem::path("/work/app"), key("claude:moved"));
    store.saveUserProject(project("p1", "One", {rule("/work", epoch)}));
    EXPECT_EQ(claimed(), std::vector<std::string>{"claude:moved"});
}

TEST_F(StoreFolderRulesTest, ARuleClaimsThreadsThatBeganAtOrAfterItsInclusion) {
    // The limit is inclusive: this session begins exactly at the rule's inclusion and is claimed,
    // while claude:before begins one second too early and is not.
    addSession({.key = "claude:at", .conversation = "c1", .createdAt = "2024-05-01 10:00:00.000"});
    addSession(
        {.key = "claude:later", .conversation = "c1", .createdAt = "2024-05-02 10:00:00.000"});
    addSession({.key = "claude:before", .createdAt = "2024-05-01 09:59:59.000"});
    store.saveUserProject(project("p1", "One", {rule("/work", "2024-05-01 10:00:00.000")}));
    EXPECT_EQ(claimed(), (std::vector<std::string>{"claude:at", "claude:later"}));

    // The inclusion at epoch precedes the three sessions, so p2 claims them all. Rows in p1 don't
    // keep a session out of another project.
    store.saveUserProject(project("p2", "Two", {rule("/work", epoch)}));
    EXPECT_EQ(values<std::string>("SELECT session_key FROM user_project_members WHERE "
                                  "project_id = 'p2' ORDER BY session_key"),
              (std::vector<std::string>{"claude:at", "claude:before", "claude:later"}));
}

// What keeps a session out is an automated origin or a deleted transcript. An unknown origin, a
// missing folder and the lack of a first prompt do not.
TEST_F(StoreFolderRulesTest, OnlyInteractiveSessionsWithATranscriptAreClaimed) {
    addSession({.key = "claude:ok"});
    addSession({.key = "claude:missing", .availability = "folder_missing"});
    addSession({.key = "claude:deleted", .availability = "transcript_deleted"});
    addSession({.key = "claude:automated", .origin = "automated"});
    addSession({.key = "claude:unknown", .origin = "unknown"});
    addSession({.key = "claude:unprompted", .firstQuery = std::nullopt});
    store.saveUserProject(project("p1", "One", {rule("/work", epoch)}));
    EXPECT_EQ(claimed(), (std::vector<std::string>{"claude:missing", "claude:ok", "claude:unknown",
                                                   "claude:unprompted"}));
}

TEST_F(StoreFolderRulesTest, SeveralRulesOfAProjectMakeOneRowWithTheEarliestInclusion) {
    addSession({.key = "claude:s", .cwd = "/work/app/src"});
    // Both rules cover /work/app/src. The single row takes January 1 from the second rule, so the
    // earliest time counts and not the first rule in the list.
    store.saveUserProject(project(
        "p1", "One",
        {rule("/work", "2024-02-01 00:00:00.000"), rule("/work/app", "2024-01-01 00:00:00.000")}));
    EXPECT_EQ(values<std::string>("SELECT rule_included_at FROM user_project_members"),
              std::vector<std::string>{"2024-01-01 00:00:00.000"});
}

TEST_F(StoreFolderRulesTest, ArchivedProjectsClaimNothingAndRowsAreNeverOverwritten) {
    addSession({.key = "claude:s"});
    auto archived = project("p1", "One", {rule("/work", epoch)});
    archived.archivedAt = at("2024-02-01 00:00:00.000");
    store.saveUserProject(archived);
    EXPECT_EQ(members(), std::vector<std::string>{});

    store.saveUserProject(project("p2", "Two", {rule("/work", epoch)}));
    // Saving p2 has claimed the session, and this turns the claim into a refusal by hand. If the
    // next pass wrote over the row, the user's removal would be undone.
    store.setMembership(false, {key("claude:s")}, UserProjectID("p2"),
                        at("2024-01-01 00:00:00.000"));
    store.applyFolderRules();
    // A member reads as project, session key, member flag, and whether the row came by hand or by
    // a rule.
    EXPECT_EQ(members(), std::vector<std::string>{"p2 claude:s 0 hand"});
}

TEST_F(StoreFolderRulesTest, AThreadWithAnyRowInTheProjectIsNotClaimedAgain) {
    addSession({.key = "claude:old", .conversation = "c1"});
    store.saveUserProject(project("p1", "One"));
    store.setMembership(false, {key("claude:old")}, UserProjectID("p1"),
                        at("2024-01-01 00:00:00.000"));
    // This is another segment of conversation c1, where the user has already refused claude:old.
    // The refusal holds for the whole thread, so the rule added below gives the new segment no
    // row.
    addSession({.key = "claude:new", .conversation = "c1", .createdAt = "2024-03-02 10:00:00.000"});
    store.updateUserProject(UserProjectID("p1"), [](UserProject &project) {
        project.folders.push_back(rule("/work", epoch));
    });
    EXPECT_EQ(members(), std::vector<std::string>{"p1 claude:old 0 hand"});
}

TEST_F(StoreFolderRulesTest, TheCleanupDropsRuleRowsOfThreadsTheUserDecidedOrThatBeganEarlier) {
    addSession({.key = "claude:a1", .conversation = "a", .createdAt = "2024-05-02 00:00:00.000"});
    addSession({.key = "claude:b1", .conversation = "b", .createdAt = "2024-05-02 00:00:00.000"});
    addSession({.key = "claude:c1", .conversation = "c", .createdAt = "2024-05-02 00:00:00.000"});
    addSession({.key = "claude:lone", .createdAt = "2024-05-02 00:00:00.000"});
    // The four sessions begin a day after this inclusion, so each starts out with a rule row for
    // the cleanup to judge.
    store.saveUserProject(project("p1", "One", {rule("/work", "2024-05-01 00:00:00.000")}));
    ASSERT_EQ(claimed().size(), 4u);

    // A hand row on another segment of thread a; an older segment of thread b found later;
    // the session without a conversation is never let go by the cleanup.
    addSession({.key = "claude:a2", .conversation = "a", .createdAt = "2024-05-03 00:00:00.000"});
    // Leaving out rule_included_at makes this a hand row.
    execute("INSERT INTO user_project_members (project_id, session_key, member, since) VALUES "
            "('p1', 'claude:a2', 1, '2024-05-03 00:00:00.000')");
    addSession({.key = "claude:b0", .conversation = "b", .createdAt = "2024-04-30 00:00:00.000"});
    execute("UPDATE sessions SET created_at = '2024-04-01 00:00:00.000' WHERE session_key = "
            "'claude:lone'");
    prune();

    // Thread a keeps only its hand row, so a1 goes. Thread b now begins on April 30, before the
    // inclusion on May 1, so b1 goes. Thread c is unchanged, and the lone session stays although
    // its start was moved to April.
    EXPECT_EQ(members(), (std::vector<std::string>{"p1 claude:a2 1 hand", "p1 claude:c1 1 rule",
                                                   "p1 claude:lone 1 rule"}));
}

TEST_F(StoreFolderRulesTest, APassNarrowedToKeysOrAMachineStampsOnlyThose) {
    const std::string m(remote);
    addSession({.key = "claude:here"});
    addSession({.key = "claude:there@" + m, .machine = m});
    addSession({.key = "claude:other"});
    putProject(project("p1", "One", {rule("/work", epoch), rule(m + ":/work", epoch)}));

    stamp(std::vector<std::string>{});
    EXPECT_EQ(claimed(), std::vector<std::string>{});
    stamp(std::vector<std::string>{"claude:here"});
    EXPECT_EQ(claimed(), std::vector<std::string>{"claude:here"});
    // The row of claude:here is left from the pass before, so passes add up. Neither filter ever
    // reaches claude:other, which the rule would otherwise claim.
    stamp(std::nullopt, MachineID::fromRawValue(m));
    EXPECT_EQ(claimed(), (std::vector<std::string>{"claude:here", "claude:there@" + m}));
}

TEST_F(StoreFolderRulesTest, APassOverTooManyKeysConsidersEverySessionOfTheMachine) {
    const std::string m(remote);
    addSession({.key = "claude:here"});
    addSession({.key = "claude:there@" + m, .machine = m});
    putProject(project("p1", "One", {rule("/work", epoch), rule(m + ":/work", epoch)}));

    // None of these keys is a stored session, so a pass that kept to the list would claim nothing.
    // With 600 keys the list is no longer used as a filter and only the machine still narrows the
    // pass.
    std::vector<std::string> keys;
    for (int index = 0; index < 600; ++index)
        keys.push_back("claude:unrelated-" + std::to_string(index));
    stamp(keys, MachineID::fromRawValue(m));
    EXPECT_EQ(claimed(), std::vector<std::string>{"claude:there@" + m});
    stamp(keys);
    EXPECT_EQ(claimed(), (std::vector<std::string>{"claude:here", "claude:there@" + m}));
}

TEST_F(StoreFolderRulesTest, TheCountIsOfPromptedThreadsNotInTheProject) {
    addSession({.key = "claude:a1", .conversation = "a"});
    addSession({.key = "claude:a2", .conversation = "a", .cwd = "/work/lib"});
    addSession({.key = "claude:b1", .conversation = "b"});
    addSession({.key = "claude:lone"});
    addSession({.key = "claude:unprompted", .firstQuery = std::nullopt});
    addSession({.key = "claude:elsewhere", .cwd = "/elsewhere"});
    auto rules = std::vector{rule("/work/app", epoch), rule("/work/lib", epoch)};

    // An empty list of rules matches nothing, not everything.
    EXPECT_EQ(store.folderMatchCount({}, std::nullopt), 0);
    // Thread a counts once for its two segments, though each lies under a different rule. With
    // thread b and the lone session that makes 3; the unprompted session and the one in /elsewhere
    // don't count.
    EXPECT_EQ(store.folderMatchCount(rules, std::nullopt), 3);

    store.saveUserProject(project("p1", "One"));
    store.setMembership(false, {key("claude:b1")}, UserProjectID("p1"),
                        at("2024-01-01 00:00:00.000"));
    execute("INSERT INTO user_project_members (project_id, session_key, member, since, "
            "rule_included_at) VALUES ('p1', 'claude:a2', 1, '2024-01-01 00:00:00.000', ?)",
            std::string(epoch));
    // Any row takes its whole thread out of the count, be it the refusal of b1 or the rule row of
    // a2. Only the lone session is left.
    EXPECT_EQ(store.folderMatchCount(rules, UserProjectID("p1")), 1);
    // Nothing is stored for p2 yet, so no thread is taken out.
    EXPECT_EQ(store.folderMatchCount(rules, UserProjectID("p2")), 3);

    store.saveUserProject(project("p2", "Two", {rule("/work", epoch)}));
    // The count is narrower than the claim: the unprompted session was not counted, yet the saved
    // rule gives it a row.
    EXPECT_EQ(values<std::string>("SELECT session_key FROM user_project_members WHERE "
                                  "project_id = 'p2' AND session_key = 'claude:unprompted'"),
              std::vector<std::string>{"claude:unprompted"});
}

TEST_F(StoreFolderRulesTest, FolderTextIsBoundAndNeverReadAsSQL) {
    // The quote in this path would end a string literal if it were pasted into the statement, and
    // the condition after it would hold for every row. The session in /elsewhere would then be
    // matched too, and the count would be 2.
    addSession({.key = "claude:s", .cwd = "/work/x' OR '1'='1"});
    addSession({.key = "claude:t", .cwd = "/elsewhere"});
    auto rules = std::vector{rule("/work/x' OR '1'='1", epoch)};
    EXPECT_EQ(store.folderMatchCount(rules, std::nullopt), 1);
    store.saveUserProject(project("p1", "One", rules));
    EXPECT_EQ(claimed(), std::vector<std::string>{"claude:s"});
}

} // namespace
} // namespace corvane::core::testing
