#include "CorvaneCore/Database/DatabaseError.h"

#include <fmt/format.h>

namespace corvane::core {

DatabaseError::DatabaseError(int extendedCode, std::string message, std::optional<std::string> sql)
    : extendedCode_(extendedCode), message_(std::move(message)), sql_(std::move(sql)) {
    description_ = fmt::format("SQLite error {}: {}", code(), message_);
    if (sql_)
        description_ += fmt::format(" - while executing `{}`", *sql_);
}

} // namespace corvane::core
