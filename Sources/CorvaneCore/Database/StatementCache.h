#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace corvane::core {

// Names of tables, in lower case.
using TableSet = std::set<std::string>;

// The tables statements read and change.
struct TableAccess {
    TableSet read;
    TableSet written;
};

// One compiled statement a connection keeps for the next use of the same SQL text.
struct CachedStatement {
    sqlite3_stmt *statement = nullptr;
    bool inUse = false;
    std::uint64_t lastUse = 0;
    // What the statement reads and changes, recorded as SQLite compiled it (and again whenever
    // SQLite compiles it anew after a schema change), so that a reuse can report it as a fresh
    // compile would.
    TableAccess access;
};

// The compiled statements of one connection, by SQL text. Most of the store's statements run
// many times, and compiling one often costs more than running it. A statement is handed out to
// one user at a time; the least recently used idle ones are dropped beyond `capacity`.
class StatementCache {
public:
    static constexpr std::size_t capacity = 64;

    StatementCache() = default;
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;
    ~StatementCache();

    // The idle statement compiled from this text, now in use; null when there is none.
    CachedStatement *take(std::string_view sql);
    // Keeps a statement just compiled from `sql`, now in use. Null when it cannot be kept (a
    // statement of this text is in use already, or every place holds one in use): the caller
    // then owns it.
    CachedStatement *keep(std::string_view sql, sqlite3_stmt *statement, TableAccess access);
    // A statement its user is done with: reset and unbound for its next use, or finalised once
    // the connection has closed.
    void giveBack(CachedStatement *entry);
    // The connection closes: idle statements are finalised now, those in use when given back.
    void close();

    // Where the connection records the tables of a statement being compiled; null when none.
    TableAccess *recording = nullptr;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    void dropLeastRecentlyUsed();

    std::unordered_map<std::string, std::unique_ptr<CachedStatement>, Hash, std::equal_to<>>
        entries_;
    std::uint64_t clock_ = 0;
    bool closed_ = false;
};

} // namespace corvane::core
