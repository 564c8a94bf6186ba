#pragma once

#include "CorvaneCore/Database/DatabaseError.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::core {

// The layout of SQLite's full-text index tables that the readers of an index's own tables
// (CorvaneCore/Database/SuffixIndexTerms.h, CorvaneCore/Database/TermDoclist.h) rely on.
namespace fullTextIndex {

// Terms of the main index begin with this byte in the segments (prefix indexes use others).
inline constexpr char mainIndexByte = '0';

// Where a segment's leaf is kept in the "_data" table: the segment id above the page number's
// bits and the doclist-index bits, all zero for a leaf.
inline std::int64_t leafRowID(std::int64_t segment, std::int64_t page) {
    return (segment << 37) + page;
}

// Past the largest page number a leaf's row id holds.
inline constexpr std::int64_t pagesPerSegment = std::int64_t(1) << 31;

} // namespace fullTextIndex

// One statement on a bare connection, for the readers of a full-text index's own tables
// (CorvaneCore/Database/SuffixIndexTerms.h, CorvaneCore/Database/TermDoclist.h), which work on
// the handles the prompt ranking hands them. Finalised however the read ends; errors are the
// database's, thrown as DatabaseError.
class IndexTableQuery {
public:
    IndexTableQuery(sqlite3 *handle, const std::string &sql) : handle_(handle) {
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            fail();
    }
    ~IndexTableQuery() { sqlite3_finalize(statement_); }
    IndexTableQuery(const IndexTableQuery &) = delete;
    IndexTableQuery &operator=(const IndexTableQuery &) = delete;

    IndexTableQuery &reset() {
        sqlite3_reset(statement_);
        return *this;
    }
    IndexTableQuery &bind(int at, std::int64_t value) {
        check(sqlite3_bind_int64(statement_, at, value));
        return *this;
    }
    // As a blob: the segments' terms are blobs, which sort after any text.
    IndexTableQuery &bind(int at, const std::string &bytes) {
        check(sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // Steps once: true on a row, false at the end.
    bool step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            fail();
        return false;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    // The column's bytes, valid until the next step.
    std::string_view bytes(int column) const {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement_, column));
        const int length = sqlite3_column_bytes(statement_, column);
        return data ? std::string_view(data, static_cast<std::size_t>(length)) : std::string_view();
    }

private:
    void check(int code) const {
        if (code != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() const {
        throw DatabaseError(sqlite3_extended_errcode(handle_), sqlite3_errmsg(handle_));
    }

    sqlite3 *handle_;
    sqlite3_stmt *statement_ = nullptr;
};

} // namespace corvane::core
