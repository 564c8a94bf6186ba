#include "CorvaneCore/Database/CorvaneDatabase.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/DatabaseSchema.h"
#include "CorvaneCore/Database/PromptIndexMerging.h"
#include "CorvaneCore/Database/PromptRanking.h"
#include "CorvaneCore/Database/PromptSizeTable.h"
#include "model/CorvaneError.h"
#include "model/ProjectKey.h"

#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvane::core {

namespace {

bool hasTable(SQLiteConnection &connection, const std::string &name) {
    return connection
        .fetchValue<std::int64_t>("SELECT 1 FROM sqlite_master\n"
                                  "WHERE type = 'table' AND name = ?",
                                  name)
        .has_value();
}

// Drops the session list's table and makes it again, filled from what the database holds now;
// it only reads the tables it copies.
void rebuildSessionList(SQLiteConnection &connection) {
    connection.executeScript(schema::sessionListDrop);
    connection.executeScript(schema::sessionListCreate());
    connection.execute(schema::sessionListFill);
}

// The session list's table goes with the tables it copies and comes back filled from them. The
// early migrations ran before the user tables its triggers watch existed: where it was never
// made, its own migration makes it.
void rebuildDerived(SQLiteConnection &connection) {
    bool hadSessionList = hasTable(connection, "session_list");
    connection.executeScript(schema::derivedDrop);
    connection.executeScript(schema::derivedCreate());
    if (hadSessionList)
        rebuildSessionList(connection);
}

// The name search once indexed the branch the agents write for folders outside git ("HEAD");
// sessions show a branch only in a git work tree now, and their search rows follow.
void clearBranchesOutsideGit(SQLiteConnection &connection) {
    connection.execute("UPDATE meta_fts SET branch = '' WHERE branch != '' AND rowid IN (\n"
                       "  SELECT s.id FROM sessions s LEFT JOIN projects p ON p.id = s.project_id\n"
                       "  WHERE p.git_dir IS NULL)");
}

// The store writes a new prompt's search row itself, in the same transaction: the trigger did it
// inside a savepoint per statement, at each of which the full-text table wrote out what it held.
// Files made before keep every row, search rows included; only the trigger goes.
void dropPromptInsertTrigger(SQLiteConnection &connection) {
    connection.execute("DROP TRIGGER IF EXISTS session_queries_after_insert");
}

// Files made before the prompts' suffix index get it filled from the prompts they hold, in the
// migration's one transaction, so they search as before without reading the agents' files
// again; the triggers then carry changes to both search tables. A file whose derived tables
// were just made has the index already.
void addPromptSuffixIndex(SQLiteConnection &connection) {
    if (!hasTable(connection, "queries_suffix_fts")) {
        connection.executeScript(schema::promptSuffixTable);
        connection.execute(
            "INSERT INTO queries_suffix_fts (queries_suffix_fts) VALUES ('rebuild')");
    }
    connection.executeScript(schema::promptSearchTriggers);
}

// Files made before the prompts' size table get it filled from the trigram index they hold, in
// the migration's one transaction, so that their searches rank as before from the first one; the
// triggers then forget the sizes of prompts that change. A file whose derived tables were just
// made has the table already.
void addPromptSizeTable(SQLiteConnection &connection) {
    if (!hasTable(connection, "prompt_sizes")) {
        connection.executeScript(schema::promptSizesTable);
        promptSizeTable::recordAll(connection);
    }
    connection.executeScript(schema::promptSizesTriggers);
}

// Files made before the sessions' search table indexed longer prefixes get it made again with
// its rows, in the migration's one transaction, so that they search as before.
void indexLongerMetadataPrefixes(SQLiteConnection &connection) {
    constexpr std::string_view columns = "display_name, project_name, project_path, repo_name, "
                                         "branch, cwd";
    connection.execute("ALTER TABLE meta_fts RENAME TO meta_fts_before");
    connection.executeScript(schema::metadataSearchTable);
    connection.execute("INSERT INTO meta_fts (rowid, " + std::string(columns) + ") SELECT rowid, " +
                       std::string(columns) + " FROM meta_fts_before");
    connection.execute("DROP TABLE meta_fts_before");
}

Migrator makeMigrator() {
    auto script = [](std::string_view sql) {
        return [sql](SQLiteConnection &connection) { connection.executeScript(sql); };
    };
    Migrator migrator;
    migrator.registerMigration("v1.durable", script(schema::durableV1))
        .registerMigration("v1.derived", rebuildDerived)
        .registerMigration("v2.derived", rebuildDerived)
        .registerMigration("v3.derived", rebuildDerived)
        .registerMigration("v4.derived", rebuildDerived)
        .registerMigration("v5.derived", rebuildDerived)
        .registerMigration("v2.durable", script(schema::durableV2))
        .registerMigration("v6.derived", rebuildDerived)
        .registerMigration("v7.derived", rebuildDerived)
        .registerMigration("v3.durable", script(schema::durableV3))
        .registerMigration("v8.derived", rebuildDerived)
        .registerMigration("v4.durable", &CorvaneDatabase::addUserProjects)
        .registerMigration("v5.durable", script(schema::durableV5))
        .registerMigration("v9.derived", rebuildDerived)
        .registerMigration("v10.derived.branchesOutsideGit", clearBranchesOutsideGit)
        .registerMigration("v11.derived.promptSearchRowsByStore", dropPromptInsertTrigger)
        .registerMigration("v12.derived.sessionListTable", rebuildSessionList)
        .registerMigration("v13.derived.sessionListEditions", rebuildSessionList)
        .registerMigration("v14.derived.promptSuffixIndex", addPromptSuffixIndex)
        .registerMigration("v15.derived.promptSizeTable", addPromptSizeTable)
        .registerMigration("v16.derived.promptIndexMerging", script(schema::promptIndexMerging))
        .registerMigration("v17.derived.metadataPrefixes", indexLongerMetadataPrefixes)
        .registerMigration("v18.derived.promptMergingBetweenWrites",
                           script(schema::promptIndexMerging));
    return migrator;
}

DatabaseValue projectKey(std::span<const DatabaseValue> arguments) {
    std::optional<std::string> key;
    if (auto text = std::get_if<std::string>(&arguments[0]))
        key = ProjectKey::canonicalKeyText(*text);
    else if (auto blob = std::get_if<Bytes>(&arguments[0]))
        key = ProjectKey::canonicalKeyTextOfBlob(
            std::string_view(reinterpret_cast<const char *>(blob->data()), blob->size()));
    if (!key)
        return nullptr;
    return std::move(*key);
}

using Fault = CorvaneError::DatabaseUnavailable::Fault;

// What the file system says of a file that SQLite could not use for a reason of its own words
// ("unable to open database file", "disk I/O error"): a full disk, or a file or folder that may
// not be read and written.
Fault faultOnDisk(const std::filesystem::path &location) {
    const std::filesystem::path folder = location.parent_path();
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0)
        return Fault::noSpace;
    for (const auto &path : {location, folder}) {
        if (::access(path.c_str(), R_OK | W_OK) != 0 &&
            (errno == EACCES || errno == EPERM || errno == EROFS))
            return Fault::notPermitted;
    }
    return Fault::unknown;
}

// SQLite says "full" on a full disk, and when the file would grow past the most pages a file may
// have, which one whose header was changed can claim it needs. A disk with room for the file
// twice over (and some) has not stopped a write of it: the file's own numbers did.
Fault faultOfFull(const std::filesystem::path &location) {
    struct statvfs disk {};
    std::error_code error;
    const auto size = std::filesystem::file_size(location, error);
    if (error || ::statvfs(location.parent_path().c_str(), &disk) != 0)
        return Fault::noSpace;
    constexpr std::uintmax_t margin = 64u << 20;
    const std::uintmax_t free = std::uintmax_t(disk.f_bavail) * disk.f_frsize;
    return free > 2 * size + margin ? Fault::damaged : Fault::noSpace;
}

Fault faultOf(const DatabaseError &error, const std::filesystem::path &location) {
    switch (error.code()) {
    case SQLITE_NOTADB:
        return Fault::notADatabase;
    case SQLITE_CORRUPT:
        return Fault::damaged;
    case SQLITE_FULL:
        return faultOfFull(location);
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return Fault::notPermitted;
    default:
        return faultOnDisk(location);
    }
}

// Whether the file records migrations applied to it already: one that does is no new file, and
// its own records say which migrations it lacks.
bool recordsMigrations(const DatabasePool &pool) {
    return pool.writeWithoutTransaction([](SQLiteConnection &connection) {
        return hasTable(connection, std::string(Migrator::appliedTable)) &&
               connection
                       .fetchValue<std::int64_t>("SELECT count(*) FROM " +
                                                 std::string(Migrator::appliedTable))
                       .value_or(0) > 0;
    });
}

// A failure that comes of what the file holds rather than of the disk: a table a migration makes
// is there already, a row it adds collides, a value is of another type than its records say. On
// a file that records its migrations, that is a file whose records were changed under it, and it
// fails so at every start.
bool failsOnContents(const DatabaseError &error) {
    switch (error.code()) {
    case SQLITE_ERROR:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        return true;
    default:
        return false;
    }
}

CorvaneError unusable(const std::filesystem::path &location, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        return CorvaneError::indexFileUnusable(location, faultOf(error, location), error.what());
    } catch (const CorvaneError &error) {
        return error;
    } catch (const std::exception &error) {
        return CorvaneError::indexFileUnusable(location, faultOnDisk(location), error.what());
    }
}

// While it lives, a stop requested on the token breaks off what runs on the connection. The
// quick check's page walk heeds only SQLite's interrupt, which a stop before the statement began
// would miss; the progress handler sees that one at the statement's first steps.
class StopBreaksOff {
public:
    StopBreaksOff(sqlite3 *connection, const std::stop_token &stop)
        : connection_(connection), stop_(stop),
          interrupt_(stop, [connection] { sqlite3_interrupt(connection); }) {
        sqlite3_progress_handler(connection_, 1000, &StopBreaksOff::stopped, &stop_);
    }
    ~StopBreaksOff() { sqlite3_progress_handler(connection_, 0, nullptr, nullptr); }
    StopBreaksOff(const StopBreaksOff &) = delete;
    StopBreaksOff &operator=(const StopBreaksOff &) = delete;

private:
    static int stopped(void *stop) {
        return static_cast<const std::stop_token *>(stop)->stop_requested() ? 1 : 0;
    }

    sqlite3 *connection_;
    std::stop_token stop_;
    std::stop_callback<std::function<void()>> interrupt_;
};

} // namespace

const Migrator &CorvaneDatabase::migrator() {
    static const Migrator migrator = makeMigrator();
    return migrator;
}

void CorvaneDatabase::registerProjectKeyFunction(SQLiteConnection &connection) {
    // Not deterministic, so SQLite never lets an index or a constraint depend on its result.
    connection.registerFunction("corvane_project_key", 1, false, projectKey);
}

DatabaseConfiguration CorvaneDatabase::configuration() {
    DatabaseConfiguration configuration;
    configuration.prepareConnection = [](SQLiteConnection &connection) {
        registerProjectKeyFunction(connection);
        promptRanking::registerFunctions(connection);
        promptSizeTable::registerFunctions(connection);
    };
    configuration.upkeepStep = [](SQLiteConnection &db, WalCheckpointer::Pause pause) {
        return promptIndexMerging::mergeStep(db, pause);
    };
    configuration.upkeepOwed = promptIndexMerging::stepsOwed;
    return configuration;
}

CorvaneDatabase CorvaneDatabase::open(const std::filesystem::path &location,
                                      WalCheckpointer::UpkeepStart upkeep) {
    try {
        std::optional<DatabasePool> opened;
        bool recorded = false;
        try {
            auto settings = configuration();
            settings.upkeepStart = upkeep;
            opened = DatabasePool::open(location, std::move(settings));
            recorded = recordsMigrations(*opened);
        } catch (const DatabaseError &error) {
            // The opening's own statements hold on any sound file: one that fails on them
            // ("unsupported file format") is the file's fault, at every start.
            if (error.code() == SQLITE_ERROR)
                throw CorvaneError::indexFileUnusable(location, Fault::damaged, error.what());
            throw;
        }
        DatabasePool pool = std::move(*opened);
        try {
            migrator().migrate(pool);
        } catch (const DatabaseError &error) {
            if (recorded && failsOnContents(error))
                throw CorvaneError::indexFileUnusable(location, Fault::damaged, error.what());
            throw;
        }
        return CorvaneDatabase{std::move(pool)};
    } catch (const std::exception &) {
        throw unusable(location, std::current_exception());
    }
}

CorvaneDatabase CorvaneDatabase::inMemory() {
    auto pool = DatabasePool::inMemory(configuration());
    migrator().migrate(pool);
    return CorvaneDatabase{std::move(pool)};
}

void CorvaneDatabase::verify(std::stop_token stop) const {
    const std::filesystem::path location = writer.path();
    std::vector<std::string> found;
    try {
        // The first few findings say enough; a badly damaged file has thousands.
        found = writer.read([&stop](SQLiteConnection &db) {
            const StopBreaksOff breaksOff(db.handle(), stop);
            return db.fetchValues<std::string>("PRAGMA quick_check(8)");
        });
    } catch (const std::exception &) {
        if (stop.stop_requested())
            throw CheckStopped();
        throw unusable(location, std::current_exception());
    }
    if (found.size() == 1 && found.front() == "ok")
        return;
    std::string findings = "integrity check failed:";
    for (const auto &line : found)
        findings += " " + line + ";";
    throw CorvaneError::indexFileUnusable(location, Fault::damaged, std::move(findings));
}

std::optional<CorvaneDatabase::ReadOnly> CorvaneDatabase::readOnlyCause() const {
    ReadOnly readOnly;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::filesystem::path file = writer.path() + suffix;
        if (::access(file.c_str(), W_OK) == 0 || errno == ENOENT)
            continue;
        if (!readOnly.cause)
            readOnly.cause = std::error_code(errno, std::generic_category());
        readOnly.files.push_back(file);
    }
    if (!readOnly.files.empty())
        return readOnly;
    if (!writer.writeWithoutTransaction([](SQLiteConnection &db) { return db.isReadOnly(); }))
        return std::nullopt;
    // Every file may be written, yet SQLite would not: its folder, most likely.
    readOnly.cause = std::error_code(EACCES, std::generic_category());
    readOnly.files.push_back(writer.path());
    return readOnly;
}

void CorvaneDatabase::rebuildDerivedTables() const {
    writer.write(rebuildDerived);
}

} // namespace corvane::core
