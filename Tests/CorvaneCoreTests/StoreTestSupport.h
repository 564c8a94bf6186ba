#pragma once

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "DatabaseTestSupport.h"

#include "Support/ManualClock.h"
#include "model/Calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::core::testing {

// A real store over a real database file in a temporary folder, with a clock the test sets.
class StoreTest : public ::testing::Test {
protected:
    static Date at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
        return *Calendar::utc().date({year, month, day, hour, minute, second, 0});
    }

    static SessionKey key(const std::string &id, ProviderID provider = ProviderID::claudeCode,
                          const std::optional<MachineID> &machine = std::nullopt) {
        return SessionKey::session(ProviderInstance{machine, provider}, ProviderSessionID(id));
    }

    static MachineID machine(const char *text) { return *MachineID::fromRawValue(text); }

    // A session as a full read of its transcript reports it.
    static DiscoveredSession discovered(const std::string &id, Date lastActivity,
                                        const std::string &cwd = "/work/app",
                                        ProviderID provider = ProviderID::claudeCode,
                                        const std::optional<MachineID> &on = std::nullopt) {
        return DiscoveredSession{key(id, provider, on),
                                 provider,
                                 ProviderSessionID(id),
                                 std::filesystem::path(cwd),
                                 std::nullopt,
                                 std::filesystem::path("/logs/" + id + ".jsonl"),
                                 std::nullopt,
                                 std::nullopt,
                                 lastActivity - std::chrono::hours(1),
                                 lastActivity,
                                 SessionOrigin::interactive,
                                 SessionAvailability::ok,
                                 std::nullopt};
    }

    static ProjectRef project(const std::string &path, const std::optional<MachineID> &on = {}) {
        return ProjectRef{
            std::filesystem::path(path), std::nullopt, std::nullopt, std::nullopt, false, on};
    }

    static QueryChunk chunk(const std::string &sourceKey, QuerySource::Kind kind,
                            QueryChunk::Mode mode, std::uint64_t offset,
                            std::vector<std::pair<SessionKey, std::vector<UserQuery>>> queries) {
        QueryChunk result;
        result.source = QuerySource{sourceKey, ProviderID::claudeCode, kind,
                                    std::filesystem::path("/logs/" + sourceKey)};
        for (auto &[sessionKey, list] : queries)
            result.queries.emplace(sessionKey, std::move(list));
        result.mode = mode;
        result.cursor.inode = 7;
        result.cursor.size = offset;
        result.cursor.byteOffset = offset;
        return result;
    }

    static std::vector<UserQuery> prompts(std::vector<std::string> texts,
                                          std::optional<Date> first = std::nullopt) {
        std::vector<UserQuery> result;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::optional<Date> time;
            if (first)
                time = *first + std::chrono::minutes(i);
            result.emplace_back(static_cast<std::int64_t>(i), texts[i], std::nullopt, time);
        }
        return result;
    }

    void ingest(std::vector<DiscoveredSession> sessions, std::vector<QueryChunk> chunks = {},
                ProjectsByFolder projects = {},
                ProviderInstance instance = ProviderInstance::local(ProviderID::claudeCode),
                std::optional<IndexCursor> cursor = std::nullopt) {
        DiscoveryBatch batch(std::move(sessions), std::move(chunks), IndexCursor{}, false, {});
        store.apply(batch, instance, projects, cursor);
    }

    // Adds a session with one prompt, which makes it listed.
    void listed(const std::string &id, Date lastActivity, std::string prompt = "hello there",
                std::optional<std::string> conversation = std::nullopt,
                const std::string &cwd = "/work/app") {
        auto session = discovered(id, lastActivity, cwd);
        session.conversationID = std::move(conversation);
        ingest({session}, {chunk("claude:transcript:" + id, QuerySource::Kind::transcript,
                                 QueryChunk::Mode::replaceAll, 10,
                                 {{key(id), prompts({prompt}, lastActivity)}})});
    }

    // Writes straight to the database, for rows that other operations own (user data).
    template <typename... Arguments>
    void execute(const std::string &sql, const Arguments &...args) {
        database.writer.write([&](SQLiteConnection &db) { db.execute(sql, args...); });
    }

    template <typename T, typename... Arguments>
    std::optional<T> value(const std::string &sql, const Arguments &...args) {
        return database.writer.read(
            [&](SQLiteConnection &db) { return db.fetchValue<T>(sql, args...); });
    }

    std::vector<std::string> keysOf(const std::vector<SessionSummary> &summaries) {
        std::vector<std::string> keys;
        for (const auto &summary : summaries)
            keys.push_back(summary.key().identifier());
        return keys;
    }

    TemporaryFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(2026, 3, 5));
    CorvaneDatabase database = CorvaneDatabase::open(folder / "corvane.sqlite");
    SQLiteSessionStore store{database, clock};
};

} // namespace corvane::core::testing
