/*
 * Carries one compiled statement from binding through stepping to column reads, and turns SQLite's
 * result codes into DatabaseError. The bind overloads narrow down to a few sqlite3_bind calls,
 * whose results go through check(). step() sets hasRow_, which the reads of single values test
 * through checkColumn(), and reset() clears it. The compiled statement belongs either to the
 * connection's cache or to this object; cached_ tells which, and release() acts on it.
 */
#include "CorvaneCore/Database/Statement.h"

#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/StatementCache.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <limits>
#include <utility>

namespace corvane::core {

// The cache is held only along with an entry of it, so cache_ is set whenever cached_ is, and a
// statement outside the cache does not keep it alive.
Statement::Statement(sqlite3 *connection, const std::atomic<bool> *brokenOff,
                     sqlite3_stmt *statement, std::shared_ptr<StatementCache> cache,
                     CachedStatement *cached)
    : connection_(connection), brokenOff_(brokenOff), statement_(statement),
      cache_(cached ? std::move(cache) : nullptr), cached_(cached) {}

// The source is left with null pointers, so its destructor finalises a null statement, which
// SQLite ignores.
Statement::Statement(Statement &&other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      brokenOff_(std::exchange(other.brokenOff_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      hasRow_(std::exchange(other.hasRow_, false)), cache_(std::move(other.cache_)),
      cached_(std::exchange(other.cached_, nullptr)), names_(std::move(other.names_)) {}

Statement &Statement::operator=(Statement &&other) noexcept {
    // Moving onto itself would otherwise release the very statement it is about to keep.
    if (this != &other) {
        release();
        connection_ = std::exchange(other.connection_, nullptr);
        brokenOff_ = std::exchange(other.brokenOff_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        hasRow_ = std::exchange(other.hasRow_, false);
        cache_ = std::move(other.cache_);
        cached_ = std::exchange(other.cached_, nullptr);
        names_ = std::move(other.names_);
    }
    return *this;
}

Statement::~Statement() {
    release();
}

void Statement::release() {
    // The entry goes back before cache_ is dropped below, as this may be the last reference to the
    // cache.
    if (cached_)
        cache_->giveBack(cached_);
    else
        sqlite3_finalize(statement_);
    cached_ = nullptr;
    cache_.reset();
    statement_ = nullptr;
}

// The view points into memory owned by the compiled statement and ends with it, which is why the
// errors thrown here copy it into a string.
std::string_view Statement::sql() const {
    const char *text = statement_ ? sqlite3_sql(statement_) : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

int Statement::parameterCount() const {
    return sqlite3_bind_parameter_count(statement_);
}

// The code and message are read from the connection, not from `result`, so this must run directly
// after the failed call, before another one replaces them.
void Statement::check(int result) const {
    if (result != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(connection_), sqlite3_errmsg(connection_),
                            std::string(sql()));
}

// SQLite counts up to the highest parameter number: a statement using only ?1 and ?3 has three
// parameters and needs three values.
void Statement::checkArgumentCount(int count) const {
    if (count != parameterCount())
        throw DatabaseError(
            SQLITE_RANGE, fmt::format("{} values given for {} parameters", count, parameterCount()),
            std::string(sql()));
}

Statement &Statement::bind(int position, std::nullptr_t) {
    check(sqlite3_bind_null(statement_, position));
    return *this;
}

Statement &Statement::bind(int position, std::nullopt_t) {
    return bind(position, nullptr);
}

Statement &Statement::bind(int position, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, position, value));
    return *this;
}

Statement &Statement::bind(int position, int value) {
    // The cast picks the 64-bit overload; without it this function would call itself.
    return bind(position, static_cast<std::int64_t>(value));
}

Statement &Statement::bind(int position, bool value) {
    return bind(position, static_cast<std::int64_t>(value ? 1 : 0));
}

Statement &Statement::bind(int position, double value) {
    check(sqlite3_bind_double(statement_, position, value));
    return *this;
}

Statement &Statement::bind(int position, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite copy the text before the call returns, so the view may end right
    // after. The size is passed along, so no terminating zero is needed.
    check(sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind(int position, const char *text) {
    // A string_view cannot be built from a null pointer, so null is turned into NULL first.
    if (!text)
        return bind(position, nullptr);
    return bind(position, std::string_view(text));
}

Statement &Statement::bind(int position, const std::string &text) {
    return bind(position, std::string_view(text));
}

Statement &Statement::bind(int position, const Bytes &blob) {
    // A zero-length blob is still a blob, not NULL: SQLite takes a null pointer as NULL.
    static const std::uint8_t empty = 0;
    const void *data = blob.empty() ? &empty : blob.data();
    check(sqlite3_bind_blob64(statement_, position, data, blob.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int position, Date date) {
    // The date's text may be a temporary: it lasts until this full expression ends, and by then
    // SQLite has its copy.
    return bind(position, std::string_view(databaseDate::text(date)));
}

Statement &Statement::bind(int position, const DatabaseValue &value) {
    // Each alternative goes to the overload for its own type. One added without a matching
    // overload could convert back to DatabaseValue and come round here again.
    return std::visit(
        [&](const auto &alternative) -> Statement & {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, std::string>)
                return bind(position, std::string_view(alternative));
            else
                return bind(position, alternative);
        },
        value);
}

Statement &Statement::reset() {
    // A failed step leaves its error behind in reset's result; it was reported by the step.
    sqlite3_reset(statement_);
    // Column reads throw from here on until step() gives a row again.
    hasRow_ = false;
    // A schema change may prepare the statement again with other columns.
    names_.reset();
    return *this;
}

bool Statement::step() {
    // SQLite's own interrupt reaches only the statements running when it comes.
    if (brokenOff_ && brokenOff_->load(std::memory_order_relaxed))
        throw DatabaseError(SQLITE_INTERRUPT, "the connection was broken off", std::string(sql()));
    int result = SQLITE_OK;
    if (cached_) {
        // SQLite compiles the statement anew when the schema changed since: what it reads and
        // changes then is recorded for the cache too.
        TableAccess *outer = std::exchange(cache_->recording, &cached_->access);
        result = sqlite3_step(statement_);
        // Put back before the result is looked at, so that the throw below cannot leave the cache
        // recording into this entry.
        cache_->recording = outer;
    } else {
        result = sqlite3_step(statement_);
    }
    if (result == SQLITE_ROW) {
        hasRow_ = true;
        return true;
    }
    hasRow_ = false;
    if (result == SQLITE_DONE)
        return false;
    // The connection's extended code and message describe this failure (prepare_v2 semantics).
    throw DatabaseError(sqlite3_extended_errcode(connection_), sqlite3_errmsg(connection_),
                        std::string(sql()));
}

int Statement::execute() {
    while (step()) {
    }
    // The count is the connection's, for its latest finished change, so it is read before anything
    // else can run there. Rows the statement yields on the way are discarded.
    return sqlite3_changes(connection_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(statement_);
}

std::string Statement::columnName(int column) const {
    // Needs a current row, unlike columnCount() and columnNames().
    checkColumn(column);
    const char *name = sqlite3_column_name(statement_, column);
    return name ? std::string(name) : std::string();
}

void Statement::checkColumn(int column) const {
    if (!hasRow_)
        throw DatabaseError(SQLITE_MISUSE, "no row to read: step() has not given one",
                            std::string(sql()));
    // With three columns, 0 to 2 pass; -1 and 3 throw.
    if (column < 0 || column >= columnCount())
        throw DatabaseError(SQLITE_RANGE, fmt::format("column index {} out of range", column),
                            std::string(sql()));
}

DatabaseValue Statement::value(int column) const {
    checkColumn(column);
    // The type is asked first, since reading a value as another type may convert it in place and
    // leave its type undefined.
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement_, column);
    case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
        // The size is taken after the text, so it measures the form just returned; text with zero
        // bytes inside is kept whole.
        int size = sqlite3_column_bytes(statement_, column);
        return std::string(text ? text : "", text ? static_cast<std::size_t>(size) : 0);
    }
    case SQLITE_BLOB: {
        auto data = static_cast<const std::uint8_t *>(sqlite3_column_blob(statement_, column));
        int size = sqlite3_column_bytes(statement_, column);
        // SQLite gives a null pointer for a zero-length blob; it becomes empty Bytes and stays
        // distinct from NULL.
        return data ? Bytes(data, data + size) : Bytes();
    }
    default:
        return nullptr;
    }
}

std::optional<std::string_view> Statement::textInPlace(int column) const {
    checkColumn(column);
    // Numbers are turned away before sqlite3_column_text could convert them to text.
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT)
        return std::nullopt;
    auto text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    if (!text)
        return std::string_view();
    return std::string_view(text,
                            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// Built on first use and kept until reset(). Rows share ownership of the list, so those already
// fetched keep their names after that.
std::shared_ptr<const ColumnNames> Statement::columnNames() const {
    if (names_)
        return names_;
    std::vector<std::string> names;
    int count = columnCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const char *name = sqlite3_column_name(statement_, i);
        names.emplace_back(name ? name : "");
    }
    names_ = std::make_shared<const ColumnNames>(std::move(names));
    return names_;
}

Row Statement::row() const {
    std::vector<DatabaseValue> values;
    int count = columnCount();
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.push_back(value(i));
    return Row(columnNames(), std::move(values));
}

// Goes on from where the statement stands, without a reset: rows stepped past before are not
// included.
std::vector<Row> Statement::fetchAll() {
    std::vector<Row> rows;
    while (step())
        rows.push_back(row());
    return rows;
}

// Leaves the statement on its row, so a query with more rows stays unfinished until it is stepped
// on, reset or released.
std::optional<Row> Statement::fetchOne() {
    if (!step())
        return std::nullopt;
    return row();
}

} // namespace corvane::core
