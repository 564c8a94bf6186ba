#include "CorvaneCore/Database/Row.h"

#include "CorvaneCore/Database/DatabaseError.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace corvane::core {

Row::Row(std::shared_ptr<const ColumnNames> names, std::vector<DatabaseValue> values)
    : names_(std::move(names)), values_(std::move(values)) {
    if (!names_)
        names_ = std::make_shared<const ColumnNames>(std::vector<std::string>(values_.size()));
}

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DatabaseValue> values)
    : Row(names ? std::make_shared<const ColumnNames>(*names) : nullptr, std::move(values)) {}

const std::string &Row::columnName(int column) const {
    if (column < 0 || column >= size())
        throw DatabaseError(SQLITE_RANGE, fmt::format("column index {} out of range", column));
    return (*names_)[column];
}

std::optional<int> Row::columnIndex(std::string_view name) const {
    return names_->index(name);
}

int Row::requireColumn(std::string_view name) const {
    if (auto index = columnIndex(name))
        return *index;
    throw DatabaseError(SQLITE_RANGE, fmt::format("no column named {}", name));
}

const DatabaseValue &Row::value(int column) const {
    if (column < 0 || column >= size())
        throw DatabaseError(SQLITE_RANGE, fmt::format("column index {} out of range", column));
    return values_[column];
}

const DatabaseValue &Row::value(std::string_view name) const {
    return values_[requireColumn(name)];
}

bool Row::operator==(const Row &other) const {
    return *names_ == *other.names_ && values_ == other.values_;
}

} // namespace corvane::core
