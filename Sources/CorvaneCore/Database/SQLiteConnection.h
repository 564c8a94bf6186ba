#pragma once

#include "CorvaneCore/Database/DatabaseValue.h"
#include "CorvaneCore/Database/Row.h"
#include "CorvaneCore/Database/Statement.h"
#include "CorvaneCore/Database/StatementCache.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace corvane::core {

// One connection to an SQLite database. The connection itself is not thread-safe: the pool
// (DatabasePool.h) hands it to one thread at a time, inside a read or a write access, and that
// is the only way the rest of the core meets it.
//
// Every SQL text passed here is fixed text of the program: values go in as bound parameters,
// never spliced into the text.
class SQLiteConnection {
public:
    using TableAccess = core::TableAccess;

    enum class OpenMode {
        // Reads and writes; the file is created when missing (its folder is not).
        readWriteCreate,
        // Reads only: any write fails with SQLITE_READONLY.
        readOnly,
    };

    // Opens the file at `path` (":memory:" for a private in-memory database). Throws a
    // DatabaseError when SQLite cannot open it. A file that is not a database opens here and
    // fails with SQLITE_NOTADB on its first statement.
    static std::unique_ptr<SQLiteConnection> open(const std::string &path, OpenMode mode);

    SQLiteConnection(const SQLiteConnection &) = delete;
    SQLiteConnection &operator=(const SQLiteConnection &) = delete;
    ~SQLiteConnection();

    // Prepares exactly one statement; text beyond it other than white space and comments is an
    // error, so a second statement can never ride along unnoticed. The compiled statement is
    // kept for the next prepare of the same text once the Statement is gone (StatementCache.h).
    Statement prepare(std::string_view sql);

    // Prepares, binds the arguments in order and runs one statement to its end; gives the number
    // of rows it changed.
    template <typename... Arguments>
    int execute(std::string_view sql, const Arguments &...arguments) {
        auto statement = prepare(sql);
        statement.bindAll(arguments...);
        return statement.execute();
    }

    // Runs a fixed script of several statements without parameters (schema definitions).
    void executeScript(std::string_view sql);

    // Every row of one statement.
    template <typename... Arguments>
    std::vector<Row> fetchAll(std::string_view sql, const Arguments &...arguments) {
        auto statement = prepare(sql);
        statement.bindAll(arguments...);
        return statement.fetchAll();
    }

    // The first row of one statement, or nothing.
    template <typename... Arguments>
    std::optional<Row> fetchOne(std::string_view sql, const Arguments &...arguments) {
        auto statement = prepare(sql);
        statement.bindAll(arguments...);
        return statement.fetchOne();
    }

    // The first column of the first row as T; nothing when there is no row or the value is
    // NULL. A value of the wrong kind throws (see DatabaseValue.h).
    template <typename T, typename... Arguments>
    std::optional<T> fetchValue(std::string_view sql, const Arguments &...arguments) {
        auto statement = prepare(sql);
        statement.bindAll(arguments...);
        if (!statement.step())
            return std::nullopt;
        return statement.column<std::optional<T>>(0);
    }

    // The first column of every row as T (std::optional<U> to accept NULL).
    template <typename T, typename... Arguments>
    std::vector<T> fetchValues(std::string_view sql, const Arguments &...arguments) {
        auto statement = prepare(sql);
        statement.bindAll(arguments...);
        std::vector<T> values;
        while (statement.step())
            values.push_back(statement.column<T>(0));
        return values;
    }

    std::int64_t lastInsertRowID() const;
    // Whether a transaction is open (SQLite is not in autocommit mode).
    bool isInTransaction() const;
    // Whether the main database can only be read: asked to, or, asked for reading and writing,
    // SQLite found the file not writable and opened it for reading alone.
    bool isReadOnly() const;

    // How long a statement waits for a lock held by another connection; zero fails at once.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // A scalar SQL function implemented in C++. It receives the argument values as stored and
    // gives its result the same way. An exception it throws becomes the statement's error.
    using Function = std::function<DatabaseValue(std::span<const DatabaseValue>)>;
    void registerFunction(const std::string &name, int argumentCount, bool deterministic,
                          Function function);

    // Records which tables the statements prepared from now on read and change, until
    // endTrackingTables(). Recorded as SQLite compiles each statement, including what its
    // triggers and foreign-key actions do; a change that is compiled but touches no row still
    // counts, so the record errs on the side of too much. A statement taken from the cache
    // counts with what it recorded when it was compiled.
    void beginTrackingTables();
    TableAccess endTrackingTables();

    // Breaks off what runs on the connection, from any thread while it is open: the statement
    // under way fails as interrupted (SQLITE_INTERRUPT), and so does every statement run on it
    // afterwards, for a connection that is not to be used again.
    void breakOff();

    sqlite3 *handle() const { return connection_; }

private:
    explicit SQLiteConnection(sqlite3 *connection);
    static int authorize(void *context, int action, const char *first, const char *second,
                         const char *database, const char *trigger);
    [[noreturn]] void fail(std::optional<std::string> sql = std::nullopt) const;

    sqlite3 *connection_;
    std::atomic<bool> brokenOff_ = false;
    bool tracking_ = false;
    TableAccess access_;
    std::shared_ptr<StatementCache> cache_ = std::make_shared<StatementCache>();
};

} // namespace corvane::core
