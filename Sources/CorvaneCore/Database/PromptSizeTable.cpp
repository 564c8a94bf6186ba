#include "CorvaneCore/Database/PromptSizeTable.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/SQLiteVarint.h"

#include "model/Bytes.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace corvane::core::promptSizeTable {

namespace {

constexpr std::size_t bytesPerSlot = 4;
constexpr std::size_t rowBytes = static_cast<std::size_t>(slotsPerRow) * bytesPerSlot;

// The row of an id and its slot in it, floored so that negative ids have rows of their own; the
// triggers say the same in SQL ("id >> 10", "id & 1023").
std::int64_t rowOf(std::int64_t id) {
    return id >> 10;
}

std::size_t slotOf(std::int64_t id) {
    return static_cast<std::size_t>(id & (slotsPerRow - 1));
}

static_assert(slotsPerRow == 1024, "the shifts above and the triggers' SQL assume 1024 slots");

void putSize(Bytes &row, std::size_t slot, std::uint32_t size) {
    for (std::size_t byte = 0; byte < bytesPerSlot; ++byte)
        row[slot * bytesPerSlot + byte] = static_cast<std::uint8_t>(size >> (8 * byte));
}

// Writes the sizes of one row's prompts over what the row held.
void writeRow(SQLiteConnection &db, std::int64_t row,
              const std::vector<std::pair<std::size_t, std::uint32_t>> &sizes) {
    Bytes blob =
        db.fetchValue<Bytes>("SELECT sizes FROM prompt_sizes WHERE block = ?", row).value_or(Bytes{});
    blob.resize(rowBytes, 0);
    for (const auto &[slot, size] : sizes)
        putSize(blob, slot, size);
    db.execute("INSERT OR REPLACE INTO prompt_sizes (block, sizes) VALUES (?, ?)", row, blob);
}

// Records the sizes of the trigram index's records a statement gives, in order of ids.
void recordFrom(SQLiteConnection &db, Statement &records) {
    std::int64_t row = 0;
    std::vector<std::pair<std::size_t, std::uint32_t>> sizes;
    while (records.step()) {
        const auto id = records.column<std::int64_t>(0);
        const Bytes record = records.column<Bytes>(1);
        if (!sizes.empty() && rowOf(id) != row) {
            writeRow(db, row, sizes);
            sizes.clear();
        }
        row = rowOf(id);
        const int size =
            sizeOfDocsizeRecord(record.data(), static_cast<int>(record.size()));
        sizes.emplace_back(slotOf(id), static_cast<std::uint32_t>(size));
    }
    if (!sizes.empty())
        writeRow(db, row, sizes);
}

// corvane_prompt_size_forgotten(sizes, id): the row's blob with the id's size forgotten.
DatabaseValue forgotten(std::span<const DatabaseValue> arguments) {
    const auto *blob = std::get_if<Bytes>(&arguments[0]);
    const auto *id = std::get_if<std::int64_t>(&arguments[1]);
    if (!blob)
        return arguments[0];
    Bytes row = *blob;
    if (id && (slotOf(*id) + 1) * bytesPerSlot <= row.size())
        putSize(row, slotOf(*id), 0);
    return row;
}

} // namespace

int sizeOfDocsizeRecord(const unsigned char *bytes, int length) {
    std::int64_t total = 0;
    for (int at = 0; at < length;) {
        std::uint64_t value = 0;
        if (!readSQLiteVarint(bytes, length, at, value))
            throw DatabaseError(SQLITE_CORRUPT_VTAB, "a prompt's size does not read");
        total += static_cast<std::int64_t>(value);
    }
    return static_cast<int>(total);
}

void registerFunctions(SQLiteConnection &connection) {
    connection.registerFunction("corvane_prompt_size_forgotten", 2, true, forgotten);
}

void record(SQLiteConnection &db, const std::string &ids) {
    auto records = db.prepare("SELECT id, sz FROM queries_fts_docsize\n"
                              "WHERE id IN (SELECT value FROM json_each(?))\nORDER BY id");
    records.bindAll(ids);
    recordFrom(db, records);
}

void recordAll(SQLiteConnection &db) {
    auto records = db.prepare("SELECT id, sz FROM queries_fts_docsize ORDER BY id");
    recordFrom(db, records);
}

Reader::~Reader() {
    sqlite3_blob_close(blob_);
}

std::uint32_t Reader::of(std::int64_t id) {
    if (!loaded_ || rowOf(id) != row_)
        load(rowOf(id));
    return sizes_[slotOf(id)];
}

void Reader::load(std::int64_t row) {
    row_ = row;
    loaded_ = true;
    sizes_.fill(0);
    int code = blob_ ? sqlite3_blob_reopen(blob_, row)
                     : sqlite3_blob_open(handle_, "main", "prompt_sizes", "sizes", row, 0, &blob_);
    if (code != SQLITE_OK) {
        // No row for these ids: none of their sizes is known. A handle that failed to move is
        // of no further use.
        sqlite3_blob_close(blob_);
        blob_ = nullptr;
        return;
    }
    std::array<unsigned char, rowBytes> bytes{};
    const int length = std::min(sqlite3_blob_bytes(blob_), static_cast<int>(rowBytes));
    if (length > 0 && sqlite3_blob_read(blob_, bytes.data(), length, 0) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(handle_), sqlite3_errmsg(handle_));
    for (std::size_t slot = 0; slot * bytesPerSlot + bytesPerSlot <= static_cast<std::size_t>(length);
         ++slot) {
        std::uint32_t size = 0;
        for (std::size_t byte = 0; byte < bytesPerSlot; ++byte)
            size |= static_cast<std::uint32_t>(bytes[slot * bytesPerSlot + byte]) << (8 * byte);
        sizes_[slot] = size;
    }
}

} // namespace corvane::core::promptSizeTable
