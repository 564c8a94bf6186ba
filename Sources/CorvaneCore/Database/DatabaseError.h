#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace corvane::core {

// A failure reported by SQLite or by the access layer around it: the result code (primary and
// extended), SQLite's own message and, when a statement was involved, its text.
//
// what(): "SQLite error 19: UNIQUE constraint failed: t.x - while executing `INSERT ...`".
// The statement text is the SQL as written in code; bound values never appear in it.
class DatabaseError : public std::exception {
public:
    DatabaseError(int extendedCode, std::string message, std::optional<std::string> sql = {});

    // The primary result code (SQLITE_CONSTRAINT, SQLITE_NOTADB, ...).
    int code() const { return extendedCode_ & 0xff; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    int extendedCode_;
    std::string description_;
};

} // namespace corvane::core
