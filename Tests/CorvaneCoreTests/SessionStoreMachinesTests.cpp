/*
 * Tests how the store keeps remote machines: saving, reading, counting their listed sessions,
 * forgetting what was derived from them, and removing them. A machine's id is computed from its
 * identity, and reading checks that the two still agree, so the tests write rows both through
 * saveMachine and directly with putRow to reach rows that saveMachine would not produce.
 * Forgetting and removing are separate steps: forgetDerivedRows clears sessions and ingest state,
 * while removeMachine deletes the machine's own record.
 */
#include "StoreRowsFixture.h"

#include "model/Json.h"
#include "model/Machine.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

class StoreMachinesTest : public UserRecordsStoreTest {
protected:
    static Machine machine(std::string identity, Date addedAt,
                           std::map<ProviderID, std::string> executables = {}) {
        return Machine(std::move(identity), "Build box", "me@build", "server.rack", false,
                       std::move(executables), addedAt);
    }
    // Takes the id and the identity separately, so a test can store a pair that does not belong
    // together. The default time lies before the explicit times used below.
    void putRow(std::string_view identity, std::string_view id, std::string_view executables,
                double addedAt = 1.0e9) {
        execute("INSERT INTO machines (id, identity, name, destination, icon, executables, "
                "added_at) VALUES (?, ?, 'n', 'd', 'i', ?, ?)",
                id, identity, executables, addedAt);
    }
};

TEST_F(StoreMachinesTest, AMachineIsSavedAndReadBack) {
    // The quarter second checks that the addition time keeps its fraction. It is exact in binary,
    // so the equality below needs no tolerance.
    auto saved = machine("identity-1", date::fromSecondsSince1970(1'700'000'000.25),
                         {{ProviderID::claudeCode, "/opt/tools/claude"},
                          {ProviderID::codex, "/usr/local/bin/codex"}});
    store.saveMachine(saved);
    EXPECT_EQ(store.machines(), std::vector<Machine>{saved});
    // Parsing before comparing leaves the key order and spacing of the stored JSON free.
    auto executables = json::parse(*value<std::string>("SELECT executables FROM machines"));
    EXPECT_EQ(executables,
              (Json{{"claude", "/opt/tools/claude"}, {"codex", "/usr/local/bin/codex"}}));

    auto none = machine("identity-2", date::fromSecondsSince1970(1'700'000'001));
    store.saveMachine(none);
    // An empty map is stored as NULL, not as "{}", and is read back as an empty map.
    EXPECT_EQ(
        value<std::string>("SELECT executables FROM machines WHERE id = ?", none.id().rawValue()),
        std::nullopt);
    // Index 1 relies on the order by addition time: this machine was added after the first one.
    EXPECT_EQ(store.machines().at(1).executables, (std::map<ProviderID, std::string>{}));
}

TEST_F(StoreMachinesTest, SavingAgainKeepsTheIdentityAndTheAdditionTime) {
    auto first = machine("identity-1", date::fromSecondsSince1970(1'700'000'000));
    store.saveMachine(first);
    // The same identity gives the same id, so this save edits the existing row. Its later addition
    // time must be ignored while the other fields are taken over.
    auto edited =
        Machine("identity-1", "Renamed", "other@host", "laptopcomputer", true,
                {{ProviderID::codex, "/bin/codex"}}, date::fromSecondsSince1970(1'800'000'000));
    store.saveMachine(edited);

    auto stored = store.machines();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].addedAt(), first.addedAt());
    EXPECT_EQ(stored[0].name, "Renamed");
    EXPECT_EQ(stored[0].destination, "other@host");
    EXPECT_EQ(stored[0].icon, "laptopcomputer");
    EXPECT_TRUE(stored[0].autoConnect);
    EXPECT_EQ(stored[0].executables,
              (std::map<ProviderID, std::string>{{ProviderID::codex, "/bin/codex"}}));

    // A stored identity is not replaced by a save under the same id.
    execute("UPDATE machines SET identity = 'identity-9'");
    store.saveMachine(edited);
    EXPECT_EQ(value<std::string>("SELECT identity FROM machines"), "identity-9");
    // The row is still in the table, but its id no longer follows from "identity-9", so reading
    // leaves it out.
    EXPECT_EQ(store.machines(), std::vector<Machine>{});
}

TEST_F(StoreMachinesTest, RowsAreReadByTheirChecks) {
    // A null executables pointer stands for SQL NULL, which the loop sets in a second statement.
    struct Case {
        const char *identity;
        const char *executables;
        std::optional<std::map<ProviderID, std::string>> expected;
    };
    // Damage in the executables column costs only the entries it touches, never the machine. An
    // unknown provider is dropped beside a good "claude" entry, a value that is not text is
    // dropped, and text that is no JSON object gives an empty map.
    const Case cases[] = {
        {"plain", nullptr, std::map<ProviderID, std::string>{}},
        {"unknown-agent", R"({"claude":"/c","gemini":"/g"})",
         std::map<ProviderID, std::string>{{ProviderID::claudeCode, "/c"}}},
        {"escaped", R"({"codex":"\/usr\/bin\/codex"})",
         std::map<ProviderID, std::string>{{ProviderID::codex, "/usr/bin/codex"}}},
        {"not-texts", R"({"claude":1})", std::map<ProviderID, std::string>{}},
        {"not-an-object", R"(["/c"])", std::map<ProviderID, std::string>{}},
        {"not-json", "{", std::map<ProviderID, std::string>{}},
    };
    for (const auto &c : cases) {
        execute("DELETE FROM machines");
        putRow(c.identity, MachineID::fromIdentity(c.identity).rawValue(),
               c.executables ? c.executables : "");
        // putRow takes a string_view, which cannot be made from a null pointer, so the row is
        // first written with empty text and then set to NULL.
        if (!c.executables)
            execute("UPDATE machines SET executables = NULL");
        auto machines = store.machines();
        ASSERT_EQ(machines.size(), 1u) << c.identity;
        EXPECT_EQ(machines[0].executables, *c.expected) << c.identity;
        // putRow gives no value for this field, so a row without one connects automatically.
        EXPECT_TRUE(machines[0].autoConnect);
    }
}

TEST_F(StoreMachinesTest, RowsThatDoNotMakeAMachineAreLeftOutAndTheRestComeInOrder) {
    auto id = [](std::string_view identity) {
        return MachineID::fromIdentity(identity).rawValue();
    };
    // Inserted out of order on purpose: the latest comes first, and the two with equal times must
    // be ordered by id.
    putRow("late", id("late"), "{}", 3.0e9);
    putRow("tie-b", id("tie-b"), "{}", 2.0e9);
    putRow("tie-a", id("tie-a"), "{}", 2.0e9);
    // This id is well formed but belongs to another identity. The next row's id is not valid at
    // all, and the one after it has text where its addition time should be a number.
    putRow("mismatch", id("other"), "{}");
    putRow("invalid", "NOT-AN-ID", "{}");
    execute("INSERT INTO machines (id, identity, name, destination, icon, added_at) VALUES "
            "(?, 'typed', 'n', 'd', 'i', 'yesterday')",
            id("typed"));

    std::vector<std::string> identities;
    for (const auto &machine : store.machines())
        identities.push_back(machine.identity());
    // Ids are computed from identities, so their order is not the order of the names. The expected
    // order of the tie is therefore taken from the ids themselves.
    auto ties = id("tie-a") < id("tie-b") ? std::vector<std::string>{"tie-a", "tie-b"}
                                          : std::vector<std::string>{"tie-b", "tie-a"};
    EXPECT_EQ(identities, (std::vector<std::string>{ties[0], ties[1], "late"}));
    // Reading skips the three bad rows but does not delete them.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM machines"), 6);
}

TEST_F(StoreMachinesTest, CountsTheListedSessionsOfTheMachine) {
    const std::string m = "0123456789ab";
    // The machine stands both in the key, as in "claude:listed@0123456789ab", and in its own
    // column.
    auto seed = [&](std::string name) -> SessionSeed {
        return {.key = "claude:" + name + "@" + m, .machine = m};
    };
    auto listed = seed("listed");
    auto automated = seed("automated");
    automated.origin = "automated";
    auto unprompted = seed("unprompted");
    unprompted.firstQuery = std::nullopt;
    auto deleted = seed("deleted");
    deleted.availability = "transcript_deleted";
    auto missing = seed("missing");
    missing.availability = "folder_missing";
    auto relocated = seed("relocated");
    relocated.availability = "folder_missing";
    for (const auto &each : {listed, automated, unprompted, deleted, missing, relocated})
        addSession(each);
    addSession({.key = "claude:here"});
    // The override gives "relocated" a project although its folder is missing, so it is listed
    // again. "missing" has the same availability but no override and stays out.
    store.setProjectOverride(std::filesystem::path("/srv/app"), key(relocated.key));

    // The two are "listed" and "relocated". The session without a machine belongs to this computer
    // and is not counted here.
    EXPECT_EQ(store.listedSessionCount(*MachineID::fromRawValue(m)), 2);
    EXPECT_EQ(store.listedSessionCount(*MachineID::fromRawValue("ba9876543210")), 0);
}

TEST_F(StoreMachinesTest, ForgettingAMachineRemovesOnlyItsDerivedRows) {
    const std::string m = "0123456789ab";
    const std::string other = "ba9876543210";
    // Writes one row into each derived table for one machine, where an empty string means this
    // computer. The rows differ by machine only in their keys, so a deletion that is too wide or
    // too narrow changes the counts.
    auto fill = [&](const std::string &machine) {
        const std::string suffix = machine.empty() ? "" : "@" + machine;
        auto project = addProject("/srv/app", machine);
        auto session =
            addSession({.key = "claude:s" + suffix, .machine = machine, .projectID = project});
        database.writer.write([&](SQLiteConnection &db) {
            SQLiteSessionStore::refreshMetaSearchRow(session, db);
            db.execute("INSERT INTO session_queries (session_id, seq, text, text_folded) VALUES "
                       "(?, 0, 'hello', 'hello')",
                       session);
            // Both search tables use the prompt's id as their rowid, so it has to be read before
            // another insert changes the last rowid.
            auto prompt = db.lastInsertRowID();
            db.execute("INSERT INTO queries_fts (rowid, text_folded) VALUES (?, 'hello')", prompt);
            db.execute("INSERT INTO queries_suffix_fts (rowid, text_folded) VALUES (?, 'hello')",
                       prompt);
            db.execute("INSERT INTO session_artifacts (session_id, url, title) VALUES (?, "
                       "'https://claude.ai/public/artifacts/1', 'Page')",
                       session);
            db.execute("INSERT INTO provider_state (instance, updated_at) VALUES (?, "
                       "'2024-01-01 00:00:00.000')",
                       "claude" + suffix);
            // This instance is of another provider than the one in provider_state, so the
            // forgetting must cover every provider of the machine.
            db.execute("INSERT INTO ingest_sources (source_key, instance, kind, path, "
                       "updated_at) VALUES (?, ?, 'transcript', '/x', '2024-01-01 00:00:00.000')",
                       (machine.empty() ? std::string("/local") : machine + "/") + "source",
                       "codex" + suffix);
            // The source key is the same for all machines here. Only the suffix of the session key
            // tells whose parked prompt this is.
            db.execute("INSERT INTO deferred_queries (source_key, source_kind, session_key, mode, "
                       "seq, text, text_folded, deferred_at) VALUES (?, 'transcript', ?, "
                       "'append', 0, 't', 't', '2024-01-01 00:00:00.000')",
                       "/some/file", "claude:later" + suffix);
        });
    };
    fill("");
    fill(m);
    fill(other);
    store.saveMachine(machine("identity-1", date::fromSecondsSince1970(1)));
    // Names given by the user are tied to the forgotten machine's session and conversation, yet
    // must outlive the derived rows.
    store.setUserName("Kept", key("claude:s@" + m));
    store.recordRemoteControlName("Phone", "conv", MachineID::fromRawValue(m),
                                  date::fromSecondsSince1970(1), true);

    store.forgetDerivedRows(*MachineID::fromRawValue(m));

    const char *tables[] = {"meta_fts",        "sessions",          "projects",
                            "session_queries", "session_artifacts", "provider_state",
                            "ingest_sources",  "deferred_queries"};
    // Each table had three rows, one per fill(), so two must remain. A count of 3 means a table
    // was missed, and a smaller one that another machine lost rows.
    for (const auto *table : tables) {
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM " + std::string(table)), 2) << table;
    }
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM queries_fts WHERE queries_fts MATCH "
                                  "'hello'"),
              2);
    // The counts do not say whose rows are left, so the machines are compared by name too.
    EXPECT_EQ(values<std::string>("SELECT machine FROM sessions ORDER BY machine"),
              (std::vector<std::string>{"", other}));
    EXPECT_EQ(store.machines().size(), 1u);
    EXPECT_EQ(value<std::string>("SELECT user_name FROM session_user"), "Kept");
    EXPECT_EQ(store.remoteControlName("conv", MachineID::fromRawValue(m)), "Phone");

    store.removeMachine(MachineID::fromIdentity("identity-1"));
    EXPECT_EQ(store.machines(), std::vector<Machine>{});
}

} // namespace
} // namespace corvane::core::testing
