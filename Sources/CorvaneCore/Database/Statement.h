#pragma once

#include "CorvaneCore/Database/DatabaseValue.h"
#include "CorvaneCore/Database/Row.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::core {

class StatementCache;
struct CachedStatement;

// One prepared SQL statement. Values only ever enter SQL through its parameters ("?"); no text
// is spliced into the statement.
//
//   auto statement = connection.prepare("SELECT name, created_at FROM t WHERE id = ?");
//   statement.bindAll(id);
//   while (statement.step())
//       use(statement.column<std::string>(0), statement.column<std::optional<Date>>(1));
//
// Parameters are numbered from 1 as in SQL; columns from 0. A statement belongs to the
// connection (and the read or write access) that prepared it: use it only inside that access,
// on that thread. Move-only; when destroyed it goes back to its connection's cache (reset, its
// bindings cleared) or is finalised.
class Statement {
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // The SQL text as prepared.
    std::string_view sql() const;
    int parameterCount() const;

    // Binds one parameter. Texts and blobs are copied. A Date is bound as the stored date text
    // (DatabaseDate.h); a bool as 0 or 1; an empty optional, nullptr or std::nullopt as NULL.
    // Other integer types do not convert implicitly on purpose: cast to int or std::int64_t.
    Statement &bind(int position, std::nullptr_t);
    Statement &bind(int position, std::nullopt_t);
    Statement &bind(int position, std::int64_t value);
    Statement &bind(int position, int value);
    Statement &bind(int position, bool value);
    Statement &bind(int position, double value);
    Statement &bind(int position, std::string_view text);
    Statement &bind(int position, const char *text);
    Statement &bind(int position, const std::string &text);
    Statement &bind(int position, const Bytes &blob);
    Statement &bind(int position, Date date);
    Statement &bind(int position, const DatabaseValue &value);
    template <typename T> Statement &bind(int position, const std::optional<T> &value) {
        if (value)
            return bind(position, *value);
        return bind(position, nullptr);
    }

    // Resets the statement and binds every parameter in order; the number of values must equal
    // the number of parameters (else a DatabaseError, SQLITE_RANGE).
    template <typename... Arguments> Statement &bindAll(const Arguments &...arguments) {
        reset();
        checkArgumentCount(static_cast<int>(sizeof...(Arguments)));
        int position = 1;
        (bind(position++, arguments), ...);
        return *this;
    }

    // Makes the statement ready to run again from the start; bindings are kept.
    Statement &reset();

    // Runs to the next row: true when a row is ready for the column reads, false when done.
    bool step();
    // Runs the statement to its end and gives the number of rows it changed.
    int execute();

    int columnCount() const;
    std::string columnName(int column) const;
    // The current row's value, as stored.
    DatabaseValue value(int column) const;
    // The current row's column converted to T (conversions and errors as Row::get).
    template <typename T> T column(int column) const {
        return convertDatabaseValue<T>(value(column), column, columnName(column));
    }
    // The current row's text where SQLite holds it, without a copy: valid until the statement
    // steps, resets or ends. Nothing for NULL and for a value that is not text.
    std::optional<std::string_view> textInPlace(int column) const;
    // The current row's column names, shared by every row of this run.
    std::shared_ptr<const ColumnNames> columnNames() const;
    // The current row, copied.
    Row row() const;

    // Steps through every remaining row, copying each.
    std::vector<Row> fetchAll();
    // Steps once: the first row, or nothing when there is none.
    std::optional<Row> fetchOne();

private:
    friend class SQLiteConnection;
    Statement(sqlite3 *connection, const std::atomic<bool> *brokenOff, sqlite3_stmt *statement,
              std::shared_ptr<StatementCache> cache = nullptr, CachedStatement *cached = nullptr);
    void release();

    void checkArgumentCount(int count) const;
    void checkColumn(int column) const;
    void check(int result) const;

    sqlite3 *connection_ = nullptr;
    // The connection's word that it was broken off (SQLiteConnection::breakOff).
    const std::atomic<bool> *brokenOff_ = nullptr;
    sqlite3_stmt *statement_ = nullptr;
    bool hasRow_ = false;
    // Set when the compiled statement belongs to the connection's cache.
    std::shared_ptr<StatementCache> cache_;
    CachedStatement *cached_ = nullptr;
    // The rows of one run share one list of column names.
    mutable std::shared_ptr<const ColumnNames> names_;
};

} // namespace corvane::core
