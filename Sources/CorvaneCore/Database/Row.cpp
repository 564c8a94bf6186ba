#include "CorvaneCore/Database/Row.h"

#include "CorvaneCore/Database/DatabaseError.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace corvane::core {

namespace {

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DatabaseValue> values)
    : names_(std::move(names)), values_(std::move(values)) {
    if (!names_)
        names_ = std::make_shared<const std::vector<std::string>>(values_.size());
}

const std::string &Row::columnName(int column) const {
    if (column < 0 || column >= size())
        throw DatabaseError(SQLITE_RANGE, fmt::format("column index {} out of range", column));
    return (*names_)[column];
}

std::optional<int> Row::columnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < names_->size(); ++i)
        if (equalIgnoringASCIICase((*names_)[i], name))
            return static_cast<int>(i);
    return std::nullopt;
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
