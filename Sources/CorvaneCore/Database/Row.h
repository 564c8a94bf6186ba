#pragma once

#include "CorvaneCore/Database/ColumnNames.h"
#include "CorvaneCore/Database/DatabaseValue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One fetched row, copied out of its statement: it stays valid after the statement moves on
// and after the read that fetched it ends. Columns are numbered from 0.
class Row {
public:
    // A statement's rows share its names.
    Row(std::shared_ptr<const ColumnNames> names, std::vector<DatabaseValue> values);
    // A row of its own, for rows made outside a statement.
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DatabaseValue> values);

    int size() const { return static_cast<int>(values_.size()); }
    const std::vector<DatabaseValue> &values() const { return values_; }
    const std::string &columnName(int column) const;

    // The first column of that name, compared without regard to ASCII case as SQLite does.
    std::optional<int> columnIndex(std::string_view name) const;

    // The stored value; a DatabaseError (SQLITE_RANGE) for a column that does not exist.
    const DatabaseValue &value(int column) const;
    const DatabaseValue &value(std::string_view name) const;

    // The column converted to T (the conversions of DatabaseValue.h). NULL reads as an empty
    // std::optional; NULL for any other T, and a value of the wrong kind, throw a DatabaseError
    // (SQLITE_MISMATCH), as does a missing column (SQLITE_RANGE).
    template <typename T> T get(int column) const {
        return convertDatabaseValue<T>(value(column), column, columnName(column));
    }
    template <typename T> T get(std::string_view name) const {
        int column = requireColumn(name);
        return convertDatabaseValue<T>(values_[column], column, (*names_)[column]);
    }

    bool operator==(const Row &other) const;

private:
    int requireColumn(std::string_view name) const;

    std::shared_ptr<const ColumnNames> names_;
    std::vector<DatabaseValue> values_;
};

} // namespace corvane::core
