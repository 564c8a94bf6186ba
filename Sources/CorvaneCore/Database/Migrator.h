#pragma once

#include "CorvaneCore/Database/DatabasePool.h"
#include "CorvaneCore/Database/SQLiteConnection.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Named schema migrations, applied in the order they were registered, each at most once per
// database file.
//
// A migration that has not run yet runs in a transaction of its own, with foreign-key
// enforcement off; its identifier is recorded in the same transaction, and before it commits a
// foreign-key check of the whole database runs: any violation fails it. A failed migration is
// rolled back as a whole and stops the run, so the file stays as the last committed migration
// left it and the next run tries the same migration again. Identifiers recorded in the file that
// are not registered here (written by a newer program) are left alone.
class Migrator {
public:
    // The table of applied identifiers: one column, identifier TEXT NOT NULL PRIMARY KEY.
    static constexpr std::string_view appliedTable = "applied_migrations";

    using Body = std::function<void(SQLiteConnection &)>;

    // Adds a migration after the ones already registered. An identifier registered twice is a
    // programming error (std::invalid_argument).
    Migrator &registerMigration(std::string identifier, Body body);

    std::vector<std::string> identifiers() const;

    // Applies every registered migration the file lacks, in order, on `connection`, which must
    // not be inside a transaction. Errors are rethrown as they come (a DatabaseError, or
    // whatever a body throws).
    void migrate(SQLiteConnection &connection) const;
    // The same on the pool's writer.
    void migrate(const DatabasePool &pool) const;

    // The identifiers recorded in the file, in the order they were applied; none when the file
    // has no table of them yet.
    static std::vector<std::string> appliedIdentifiers(SQLiteConnection &connection);

private:
    struct Migration {
        std::string identifier;
        Body body;
    };
    std::vector<Migration> migrations_;
};

} // namespace corvane::core
