/*
 * Builds the text once, so what() only returns it; code() can be used there because extendedCode_
 * is initialised first.
 */
#include "CorvaneCore/Database/DatabaseError.h"

#include <fmt/format.h>

namespace corvane::core {

DatabaseError::DatabaseError(int extendedCode, std::string message, std::optional<std::string> sql)
    : extendedCode_(extendedCode),
      description_(fmt::format("SQLite error {}: {}", code(), message)) {
    if (sql)
        description_ += fmt::format(" - while executing `{}`", *sql);
}

} // namespace corvane::core
