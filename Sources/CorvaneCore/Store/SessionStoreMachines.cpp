/*
 * Stores the machine list and counts or clears the rows indexed for one machine. Loading turns
 * each row into a Machine through machineFrom, which checks the id against the identity and
 * decodes the executables text; saving encodes that text with executablesText and upserts by id.
 * Removing a machine and forgetting its derived rows are separate transactions, so a caller that
 * wants both must make both calls.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"

#include "model/Json.h"

#include <exception>
#include <string>
#include <utility>

namespace corvane::core {

namespace {

// The agent programs chosen for a machine, from a JSON object of texts keyed by the agents' raw
// values. Text that is not such an object reads as no choice; unknown agents are dropped.
std::map<ProviderID, std::string> executablesFrom(const std::optional<std::string> &text) {
    std::map<ProviderID, std::string> executables;
    if (!text)
        return executables;
    Json object;
    try {
        object = json::parse(*text);
    } catch (const std::exception &) {
        return executables;
    }
    if (!object.is_object())
        return executables;
    for (const auto &[name, path] : object.items()) {
        // One value that is not text voids the whole object, including entries already collected:
        // a text path followed by a number gives an empty map, not a map of one.
        if (!path.is_string())
            return {};
        if (auto provider = fromRawValue<ProviderID>(name))
            executables.insert_or_assign(*provider, path.get<std::string>());
    }
    return executables;
}

// An empty map is stored as NULL rather than as "{}"; executablesFrom reads NULL back as an empty
// map, so the round trip holds.
std::optional<std::string> executablesText(const std::map<ProviderID, std::string> &executables) {
    if (executables.empty())
        return std::nullopt;
    Json object = Json::object();
    for (const auto &[provider, path] : executables)
        object[std::string(rawValue(provider))] = path;
    return json::dump(object);
}

// A row becomes a machine only when every required column is there and its id is the one its
// identity gives; anything else is passed over and stays in the table.
std::optional<Machine> machineFrom(const Row &row) {
    auto identity = row.get<std::optional<std::string>>("identity");
    auto id = row.get<std::optional<std::string>>("id");
    if (!identity || !id)
        return std::nullopt;
    auto machineID = MachineID::fromRawValue(*id);
    // The id is derived from the identity, so it is computed again here and a row where the two
    // disagree is not loaded.
    if (!machineID || *machineID != MachineID::fromIdentity(*identity))
        return std::nullopt;
    auto name = row.get<std::optional<std::string>>("name");
    auto destination = row.get<std::optional<std::string>>("destination");
    auto icon = row.get<std::optional<std::string>>("icon");
    auto addedAt = row.get<std::optional<double>>("added_at");
    if (!name || !destination || !icon || !addedAt)
        return std::nullopt;
    auto executables = executablesFrom(row.get<std::optional<std::string>>("executables"));
    // NULL counts as true, so this column, like executables, may be empty without the row being
    // passed over.
    bool autoConnect = row.get<std::optional<bool>>("auto_connect").value_or(true);
    return Machine(std::move(*identity), std::move(*name), std::move(*destination),
                   std::move(*icon), autoConnect, std::move(executables),
                   date::fromSecondsSince1970(*addedAt));
}

} // namespace

std::vector<Machine> SQLiteSessionStore::machines() const {
    return database_.writer.read([](SQLiteConnection &db) {
        std::vector<Machine> machines;
        for (const auto &row : db.fetchAll("SELECT * FROM machines ORDER BY added_at, id")) {
            // The try sits inside the loop so that a DatabaseError from one row skips that row
            // alone; an error from fetchAll itself still reaches the caller.
            try {
                if (auto machine = machineFrom(row))
                    machines.push_back(std::move(*machine));
            } catch (const DatabaseError &) {
                // A value of another storage type than the table's; never written by us.
            }
        }
        return machines;
    });
}

// Inserts the machine or updates the row with the same id. On conflict identity and added_at are
// left alone: the id already follows from the identity, and keeping the first added_at keeps the
// machine's place in the order machines() returns.
void SQLiteSessionStore::saveMachine(const Machine &machine) const {
    const auto executables = executablesText(machine.executables);
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO machines (id, identity, name, destination, icon, auto_connect, "
                   "executables, added_at)\n"
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
                   "ON CONFLICT(id) DO UPDATE SET name = excluded.name, destination = "
                   "excluded.destination,\n"
                   "    icon = excluded.icon, auto_connect = excluded.auto_connect, executables = "
                   "excluded.executables",
                   machine.id().rawValue(), machine.identity(), machine.name, machine.destination,
                   machine.icon, machine.autoConnect, executables,
                   date::secondsSince1970(machine.addedAt()));
    });
}

// Deletes the machines row only; sessions and other derived rows stay until forgetDerivedRows is
// called. An id that is not stored changes nothing.
void SQLiteSessionStore::removeMachine(const MachineID &id) const {
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("DELETE FROM machines WHERE id = ?", id.rawValue());
    });
}

int SQLiteSessionStore::listedSessionCount(const MachineID &id) const {
    // The join and the aliases s and u match those in listedThreads, because both statements
    // append the same listedCondition() text.
    const auto sql = "SELECT COUNT(*) FROM sessions s\n"
                     "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
                     "WHERE s.machine = ? AND " +
                     listedCondition();
    return database_.writer.read([&](SQLiteConnection &db) {
        return static_cast<int>(db.fetchValue<std::int64_t>(sql, id.rawValue()).value_or(0));
    });
}

void SQLiteSessionStore::forgetDerivedRows(const MachineID &id) const {
    // A machine id is twelve hexadecimal digits, so neither pattern holds a LIKE wildcard of
    // its own.
    const auto &machine = id.rawValue();
    // For the id 0123456789ab the patterns are "%@0123456789ab", matching values that end in the
    // machine, and "0123456789ab/%", matching source keys that begin with it.
    const auto instancePattern = "%@" + machine;
    const auto sourcePattern = machine + "/%";
    database_.writer.write([&](SQLiteConnection &db) {
        // This must run before the sessions are deleted: its subquery finds the rowids through
        // sessions, and afterwards it would match nothing and leave the meta_fts rows behind.
        db.execute(
            "DELETE FROM meta_fts WHERE rowid IN (SELECT id FROM sessions WHERE machine = ?)",
            machine);
        db.execute("DELETE FROM sessions WHERE machine = ?", machine);
        db.execute("DELETE FROM projects WHERE machine = ?", machine);
        db.execute("DELETE FROM provider_state WHERE instance LIKE ?", instancePattern);
        db.execute("DELETE FROM ingest_sources WHERE instance LIKE ? OR source_key LIKE ?",
                   instancePattern, sourcePattern);
        db.execute("DELETE FROM deferred_queries WHERE session_key LIKE ? OR source_key LIKE ?",
                   instancePattern, sourcePattern);
    });
}

} // namespace corvane::core
