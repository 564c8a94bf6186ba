#pragma once

#include "DatabaseTestSupport.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/UserRecordSteps.h"

#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core::testing {

// The first instant of 1970, written the way the database stores dates.
inline constexpr std::string_view epoch = "1970-01-01 00:00:00.000";

// A date written the way the database stores dates.
inline Date at(std::string_view text) {
    auto date = databaseDate::parse(text);
    if (!date)
        throw std::invalid_argument("not a stored date: " + std::string(text));
    return *date;
}

// One row of the derived sessions table, with plain defaults: an interactive, available Claude
// Code session on this computer with a first prompt.
struct SessionSeed {
    std::string key = "";
    std::string machine = "";
    std::optional<std::string> conversation = std::nullopt;
    std::optional<std::string> cwd = "/work/app";
    std::optional<std::string> projectDir = std::nullopt;
    std::optional<std::int64_t> projectID = std::nullopt;
    std::optional<std::string> createdAt = "2024-03-01 10:00:00.000";
    std::string lastActivityAt = "2024-03-01 10:00:00.000";
    std::optional<std::string> firstQuery = "make it faster";
    std::string origin = "interactive";
    std::string availability = "ok";
    std::string provider = "claude";
};

// A store over a real database file in a folder of its own, with a clock the test moves, and
// direct access to the rows underneath.
class UserRecordsStoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    CorvaneDatabase database = CorvaneDatabase::open(folder / "corvane.sqlite");
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(at("2024-06-01 12:00:00.000"));
    SQLiteSessionStore store{database, clock};

    std::int64_t addProject(const std::string &path, const std::string &machine = "",
                            const std::optional<std::string> &commonGitDir = std::nullopt) {
        return database.writer.write([&](SQLiteConnection &db) {
            db.execute("INSERT INTO projects (machine, path, name, common_git_dir) VALUES (?, ?, "
                       "?, ?)",
                       machine, path, path, commonGitDir);
            return db.lastInsertRowID();
        });
    }

    std::int64_t addSession(const SessionSeed &seed) {
        return database.writer.write([&](SQLiteConnection &db) {
            db.execute("INSERT INTO sessions (session_key, machine, provider, project_id, cwd, "
                       "project_dir, created_at, last_activity_at, first_query, origin, "
                       "availability, conversation_id)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       seed.key, seed.machine, seed.provider, seed.projectID, seed.cwd,
                       seed.projectDir, seed.createdAt, seed.lastActivityAt, seed.firstQuery,
                       seed.origin, seed.availability, seed.conversation);
            return db.lastInsertRowID();
        });
    }

    template <typename... Arguments>
    void execute(std::string_view sql, const Arguments &...arguments) {
        database.writer.write([&](SQLiteConnection &db) { db.execute(sql, arguments...); });
    }

    template <typename T, typename... Arguments>
    std::optional<T> value(std::string_view sql, const Arguments &...arguments) const {
        return database.writer.read(
            [&](SQLiteConnection &db) { return db.fetchValue<T>(sql, arguments...); });
    }

    template <typename T, typename... Arguments>
    std::vector<T> values(std::string_view sql, const Arguments &...arguments) const {
        return database.writer.read(
            [&](SQLiteConnection &db) { return db.fetchValues<T>(sql, arguments...); });
    }

    static ProjectFolderRule rule(std::string_view folder, std::string_view includedAt,
                                  std::optional<std::string> commonGitDir = std::nullopt) {
        auto parsed = ProjectKey::fromRawValue(folder);
        if (!parsed)
            throw std::invalid_argument("not a folder key: " + std::string(folder));
        return ProjectFolderRule{*parsed, std::move(commonGitDir), at(includedAt)};
    }

    static UserProject project(std::string id, std::string name,
                               std::vector<ProjectFolderRule> folders = {}) {
        return UserProject(UserProjectID(std::move(id)), std::move(name),
                           at("2024-01-01 00:00:00.000"), std::nullopt, true, std::move(folders),
                           std::nullopt);
    }

    // The membership rows, one text each: project, session, member flag, and "rule" or "hand".
    std::vector<std::string> members() const {
        return values<std::string>(
            "SELECT project_id || ' ' || session_key || ' ' || member || ' ' ||\n"
            "    CASE WHEN rule_included_at IS NULL THEN 'hand' ELSE 'rule' END\n"
            "FROM user_project_members ORDER BY project_id, session_key");
    }

    static SessionKey key(std::string_view text) {
        auto parsed = SessionKey::fromRawValue(text);
        if (!parsed)
            throw std::invalid_argument("not a session key: " + std::string(text));
        return *parsed;
    }
};

} // namespace corvane::core::testing
