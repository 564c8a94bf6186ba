#pragma once

#include "CorvaneCore/Database/DatabasePool.h"
#include "CorvaneCore/Database/Migrator.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane::core {

// The application's one database ("corvane.sqlite" in the support folder), opened and brought
// up to date. Durable tables keep what only the user makes; derived tables keep the index of
// what the agents wrote to disk and can always be thrown away and rebuilt from their files.
//
// A plain value: copies share the connections, which close when the last copy goes. Every
// connection has the SQL function corvane_project_key(text): the canonical text of a stored
// folder key ("/a/b/" gives "/a/b"; "<machine id>:/x/./y/../z" gives "<machine id>:/x/z"),
// NULL for anything that is not a key.
struct CorvaneDatabase {
    // Every store operation reaches the database through it: write() for one transaction on the
    // single writer, read() for a snapshot on a reader, observe() for a live query.
    DatabasePool writer;

    // Opens the file at `location` (creating it when missing; its folder must exist) and runs the
    // migrations it lacks. Any failure is a CorvaneError databaseUnavailable that names the file
    // and what is wrong with it (not a database, damaged, no space, not permitted), with the
    // access layer's description as its underlying text; no value is returned half made. With
    // `upkeep` held, the upkeep in the pauses between writes waits for `writer.allowUpkeep()`
    // (start-up keeps it off the first window's list and the first index pass).
    static CorvaneDatabase
    open(const std::filesystem::path &location,
         WalCheckpointer::UpkeepStart upkeep = WalCheckpointer::UpkeepStart::atOnce);
    // The same schema on a private in-memory database with one connection. Errors are thrown as
    // the access layer raised them.
    static CorvaneDatabase inMemory();

    // The migrations, in order.
    static const Migrator &migrator();
    // The access layer's settings plus the registration of corvane_project_key and of the
    // prompt search's ranking (PromptRanking.h).
    static DatabaseConfiguration configuration();
    // Registers corvane_project_key on one connection.
    static void registerProjectKeyFunction(SQLiteConnection &connection);

    // What verify() throws when its stop was requested: nothing is known about the file.
    struct CheckStopped : std::runtime_error {
        CheckStopped() : std::runtime_error("the index check was stopped") {}
    };

    // Reads every page of the file and checks its structure (SQLite's quick check): a file whose
    // header is sound opens and mostly reads even with damage inside. Throws the CorvaneError
    // of a damaged index file when the check finds any, or that of the failure that stopped it.
    // A stop requested on `stop` (from any thread) breaks the check off within milliseconds,
    // however large the file: it then throws CheckStopped.
    void verify(std::stop_token stop = {}) const;

    // Why nothing can be written: the file or one of its logs may only be read.
    struct ReadOnly {
        // EACCES, EPERM for an immutable file, EROFS.
        std::error_code cause;
        // The files that must be made writable: the index, its "-wal", "-shm" or "-journal".
        std::vector<std::filesystem::path> files;
    };
    // Why the file, or a log beside it, can only be read. SQLite opens a file it may not write
    // for reading alone without a word; with the file writable and a log left read-only (by a
    // start over the read-only file, which makes the logs with its mode) it opens for writing
    // and every write fails. Its index is shown, but nothing new can be recorded in it. Nothing
    // when everything can be written.
    std::optional<ReadOnly> readOnlyCause() const;

    // In one write transaction, drops every derived table and makes it again, empty, at its
    // newest shape; durable tables are untouched. Errors are the access layer's.
    void rebuildDerivedTables() const;

    // The ui_state key under which turning favourite folders into user projects recorded how
    // many projects it made.
    static constexpr std::string_view favoritesBecameProjectsKey = "projects.fromFavorites";

    // The body of the migration that introduces user projects: creates their tables, then makes
    // every favourite folder a user project of its own holding that folder. Runs inside the
    // migration's transaction on `connection`; any failing statement throws.
    static void addUserProjects(SQLiteConnection &connection);
};

} // namespace corvane::core
