/*
 * Brings a database up to date by running the registered bodies whose identifiers it does not list
 * yet. A run creates the table of identifiers if needed, reads it once into a set, then walks the
 * registrations in order, giving each pending body a write transaction shared with the row that
 * records it. Foreign-key enforcement is connection state that outlives those transactions, so it
 * is read and switched off before each one and, if it was on, restored after both success and
 * failure.
 */
#include "CorvaneCore/Database/Migrator.h"

#include "CorvaneCore/Database/DatabaseError.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace corvane::core {

namespace {

// The applied table's name is a constant of ours, so composing these once is not splicing.
const std::string createAppliedTable = fmt::format(
    "CREATE TABLE IF NOT EXISTS {} (identifier TEXT NOT NULL PRIMARY KEY)", Migrator::appliedTable);
// Rows are only added here, so rowid order is the order of application; without the ORDER BY,
// SQLite could walk the primary key's index and return them alphabetically.
const std::string selectApplied =
    fmt::format("SELECT identifier FROM {} ORDER BY rowid", Migrator::appliedTable);
const std::string insertApplied =
    fmt::format("INSERT INTO {} (identifier) VALUES (?)", Migrator::appliedTable);

// One violation is enough to fail a migration, so just the first row is fetched; no row means that
// all keys hold.
void checkForeignKeys(SQLiteConnection &connection) {
    // Columns: table, rowid, parent table, foreign-key index.
    auto violation = connection.fetchOne("PRAGMA foreign_key_check");
    if (!violation)
        return;
    auto table = violation->get<std::string>(0);
    // NULL for a row of a WITHOUT ROWID table, in which case the message says "from child to
    // parent" instead of "from child(7) to parent".
    auto rowid = violation->get<std::optional<std::int64_t>>(1);
    auto parent = violation->get<std::string>(2);
    throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                        fmt::format("FOREIGN KEY constraint violation - from {}{} to {}", table,
                                    rowid ? fmt::format("({})", *rowid) : std::string(), parent));
}

} // namespace

Migrator &Migrator::registerMigration(std::string identifier, Body body) {
    bool taken = std::any_of(migrations_.begin(), migrations_.end(),
                             [&](const Migration &m) { return m.identifier == identifier; });
    // Thrown before the list is touched, so the earlier registration stays as it was.
    if (taken)
        throw std::invalid_argument("migration registered twice: " + identifier);
    migrations_.push_back({std::move(identifier), std::move(body)});
    return *this;
}

std::vector<std::string> Migrator::identifiers() const {
    std::vector<std::string> result;
    for (const auto &migration : migrations_)
        result.push_back(migration.identifier);
    return result;
}

std::vector<std::string> Migrator::appliedIdentifiers(SQLiteConnection &connection) {
    // Lets a file that was never migrated give an empty list, where selecting from the absent
    // table would be an error.
    bool exists =
        connection
            .fetchValue<std::int64_t>(
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", appliedTable)
            .has_value();
    if (!exists)
        return {};
    return connection.fetchValues<std::string>(selectApplied);
}

namespace {

// Inside a transaction the pragma is silently ignored, so only reading it back tells.
bool restoreForeignKeys(SQLiteConnection &connection) {
    // An exception counts as not restored, because `migrate` also calls this while handling a
    // migration's error, which a throw from here would replace.
    try {
        connection.execute("PRAGMA foreign_keys = ON");
        return connection.fetchValue<bool>("PRAGMA foreign_keys").value_or(false);
    } catch (...) {
        return false;
    }
}

} // namespace

void Migrator::migrate(SQLiteConnection &connection) const {
    if (connection.isInTransaction())
        throw DatabaseError(SQLITE_MISUSE, "migrations cannot run inside a transaction");
    connection.execute(createAppliedTable);
    auto recorded = appliedIdentifiers(connection);
    // Not updated during the run: registration refuses duplicates, so no identifier comes up
    // twice.
    std::unordered_set<std::string> applied(recorded.begin(), recorded.end());

    for (const auto &migration : migrations_) {
        if (applied.contains(migration.identifier))
            continue;
        // Foreign-key enforcement can only change outside a transaction; the check before the
        // commit stands in for it.
        bool enforced = connection.fetchValue<bool>("PRAGMA foreign_keys").value_or(false);
        connection.execute("PRAGMA foreign_keys = OFF");
        try {
            // IMMEDIATE takes the write lock at once, so a locked database fails here, before the
            // body has done any work.
            connection.execute("BEGIN IMMEDIATE");
            migration.body(connection);
            // The primary key makes this fail if another connection has recorded the identifier
            // since the list was read, and the body's changes are then rolled back.
            connection.execute(insertApplied, migration.identifier);
            // Checked after the body, which may break keys for a while as it rebuilds tables, and
            // before COMMIT, while a violation can still be undone.
            checkForeignKeys(connection);
            connection.execute("COMMIT");
        } catch (...) {
            if (connection.isInTransaction()) {
                try {
                    connection.execute("ROLLBACK");
                } catch (...) {
                }
            }
            // The migration's own error is the one to report, unless the connection is left
            // without enforcement: then everything written on it later could break the keys.
            if (enforced && !restoreForeignKeys(connection))
                throw DatabaseError(SQLITE_ERROR, "foreign keys could not be turned back on after "
                                                  "the migration \"" +
                                                      migration.identifier + "\" failed");
            throw;
        }
        // By now the migration is committed and recorded, so this error stops the run without
        // undoing it, and the next run starts with the one after.
        if (enforced && !restoreForeignKeys(connection))
            throw DatabaseError(SQLITE_ERROR, "foreign keys could not be turned back on after "
                                              "the migration \"" +
                                                  migration.identifier + "\"");
    }
}

void Migrator::migrate(const DatabasePool &pool) const {
    pool.writeWithoutTransaction([this](SQLiteConnection &connection) { migrate(connection); });
}

} // namespace corvane::core
