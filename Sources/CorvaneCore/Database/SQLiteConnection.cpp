#include "CorvaneCore/Database/SQLiteConnection.h"

#include "CorvaneCore/Database/DatabaseError.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace corvane::core {

namespace {

std::string lowercasedASCII(const char *name) {
    std::string result(name);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

DatabaseValue argumentValue(sqlite3_value *value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        int size = sqlite3_value_bytes(value);
        return std::string(text ? text : "", text ? static_cast<std::size_t>(size) : 0);
    }
    case SQLITE_BLOB: {
        auto data = static_cast<const std::uint8_t *>(sqlite3_value_blob(value));
        int size = sqlite3_value_bytes(value);
        return data ? Bytes(data, data + size) : Bytes();
    }
    default:
        return nullptr;
    }
}

void setResult(sqlite3_context *context, const DatabaseValue &result) {
    std::visit(
        [context](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                sqlite3_result_null(context);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                sqlite3_result_int64(context, value);
            else if constexpr (std::is_same_v<T, double>)
                sqlite3_result_double(context, value);
            else if constexpr (std::is_same_v<T, std::string>)
                sqlite3_result_text64(context, value.data(), value.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8);
            else
                sqlite3_result_blob64(context, value.data(), value.size(), SQLITE_TRANSIENT);
        },
        result);
}

void callFunction(sqlite3_context *context, int count, sqlite3_value **arguments) {
    auto &function = *static_cast<SQLiteConnection::Function *>(sqlite3_user_data(context));
    try {
        std::vector<DatabaseValue> values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.push_back(argumentValue(arguments[i]));
        setResult(context, function(values));
    } catch (const std::exception &error) {
        sqlite3_result_error(context, error.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "unknown error in SQL function", -1);
    }
}

void destroyFunction(void *function) {
    delete static_cast<SQLiteConnection::Function *>(function);
}

// SQLite counts every allocation under one process-wide lock unless told not to: connections
// that load pages on several threads at once (a window opening reads four lists while the indexer
// writes) then queue on that lock. Nothing here reads the counts. Only possible before SQLite's
// first use; a later call is refused and changes nothing.
void stopCountingAllocations() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

std::unique_ptr<SQLiteConnection> SQLiteConnection::open(const std::string &path, OpenMode mode) {
    stopCountingAllocations();
    // NOMUTEX: the pool already gives a connection to one thread at a time.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == OpenMode::readOnly ? SQLITE_OPEN_READONLY
                                        : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3 *connection = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
    if (result != SQLITE_OK) {
        // Even a failed open usually hands back a connection, which carries the message.
        int code = connection ? sqlite3_extended_errcode(connection) : result;
        std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
        sqlite3_close_v2(connection);
        throw DatabaseError(code, message);
    }
    sqlite3_extended_result_codes(connection, 1);
    return std::unique_ptr<SQLiteConnection>(new SQLiteConnection(connection));
}

SQLiteConnection::SQLiteConnection(sqlite3 *connection) : connection_(connection) {
    sqlite3_set_authorizer(connection_, &SQLiteConnection::authorize, this);
}

SQLiteConnection::~SQLiteConnection() {
    cache_->close();
    // close_v2 lets a statement that outlives the connection finalise later without harm.
    sqlite3_close_v2(connection_);
}

void SQLiteConnection::fail(std::optional<std::string> sql) const {
    throw DatabaseError(sqlite3_extended_errcode(connection_), sqlite3_errmsg(connection_),
                        std::move(sql));
}

Statement SQLiteConnection::prepare(std::string_view sql) {
    if (CachedStatement *cached = cache_->take(sql)) {
        if (tracking_) {
            access_.read.insert(cached->access.read.begin(), cached->access.read.end());
            access_.written.insert(cached->access.written.begin(), cached->access.written.end());
        }
        return Statement(connection_, &brokenOff_, cached->statement, cache_, cached);
    }

    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    TableAccess compiled;
    cache_->recording = &compiled;
    int result = sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()),
                                    &statement, &tail);
    cache_->recording = nullptr;
    if (result != SQLITE_OK)
        fail(std::string(sql));
    Statement prepared(connection_, &brokenOff_, statement);
    if (!statement)
        throw DatabaseError(SQLITE_MISUSE, "no statement in the SQL text", std::string(sql));

    // Preparing the rest yields no statement exactly when the rest holds only white space and
    // comments.
    std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    if (!rest.empty()) {
        sqlite3_stmt *extra = nullptr;
        int restResult = sqlite3_prepare_v2(connection_, rest.data(), static_cast<int>(rest.size()),
                                            &extra, nullptr);
        sqlite3_finalize(extra);
        if (restResult != SQLITE_OK || extra)
            throw DatabaseError(SQLITE_MISUSE, "more than one statement in the SQL text",
                                std::string(sql));
    }
    if (CachedStatement *kept = cache_->keep(sql, statement, std::move(compiled))) {
        prepared.statement_ = nullptr;
        return Statement(connection_, &brokenOff_, statement, cache_, kept);
    }
    return prepared;
}

void SQLiteConnection::breakOff() {
    brokenOff_.store(true, std::memory_order_relaxed);
    sqlite3_interrupt(connection_);
}

void SQLiteConnection::executeScript(std::string_view sql) {
    std::string text(sql);
    if (brokenOff_.load(std::memory_order_relaxed))
        throw DatabaseError(SQLITE_INTERRUPT, "the connection was broken off", std::move(text));
    char *message = nullptr;
    int result = sqlite3_exec(connection_, text.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        std::string description = message ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw DatabaseError(sqlite3_extended_errcode(connection_), description, std::move(text));
    }
}

std::int64_t SQLiteConnection::lastInsertRowID() const {
    return sqlite3_last_insert_rowid(connection_);
}

bool SQLiteConnection::isInTransaction() const {
    return sqlite3_get_autocommit(connection_) == 0;
}

bool SQLiteConnection::isReadOnly() const {
    return sqlite3_db_readonly(connection_, "main") == 1;
}

void SQLiteConnection::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(connection_, static_cast<int>(timeout.count()));
}

void SQLiteConnection::registerFunction(const std::string &name, int argumentCount,
                                        bool deterministic, Function function) {
    int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    auto owned = new Function(std::move(function));
    // SQLite calls destroyFunction on failure too, so `owned` is never leaked.
    if (sqlite3_create_function_v2(connection_, name.c_str(), argumentCount, flags, owned,
                                   &callFunction, nullptr, nullptr, &destroyFunction) != SQLITE_OK)
        fail();
}

void SQLiteConnection::beginTrackingTables() {
    access_ = {};
    tracking_ = true;
}

SQLiteConnection::TableAccess SQLiteConnection::endTrackingTables() {
    tracking_ = false;
    return std::exchange(access_, {});
}

int SQLiteConnection::authorize(void *context, int action, const char *first, const char *second,
                                const char *, const char *) {
    auto &connection = *static_cast<SQLiteConnection *>(context);
    TableAccess *recording = connection.cache_->recording;
    if (!connection.tracking_ && !recording)
        return SQLITE_OK;
    const char *table = nullptr;
    bool written = true;
    switch (action) {
    case SQLITE_READ:
        table = first;
        written = false;
        break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        table = first;
        break;
    case SQLITE_ALTER_TABLE:
        table = second;
        break;
    default:
        break;
    }
    if (table && *table) {
        try {
            std::string name = lowercasedASCII(table);
            if (recording)
                (written ? recording->written : recording->read).insert(name);
            if (connection.tracking_)
                (written ? connection.access_.written : connection.access_.read)
                    .insert(std::move(name));
        } catch (...) {
            // Out of memory: refusing the statement is better than missing a change.
            return SQLITE_DENY;
        }
    }
    return SQLITE_OK;
}

} // namespace corvane::core
