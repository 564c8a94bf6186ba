/*
 * Reads and writes one text value per key in ui_state, converting between the caller's bytes and
 * the column's text. The bytes are copied unchanged both ways; the write checks that they are
 * valid UTF-8, but not that they are well-formed JSON.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "CorvaneCore/Database/SQLiteConnection.h"

#include "model/Unicode.h"

#include <string>

namespace corvane::core {

std::optional<Bytes> SQLiteSessionStore::uiState(std::string_view key) const {
    return database_.writer.read([&](SQLiteConnection &db) -> std::optional<Bytes> {
        auto text = db.fetchValue<std::string>("SELECT json FROM ui_state WHERE key = ?", key);
        if (!text)
            return std::nullopt;
        return Bytes(text->begin(), text->end());
    });
}

void SQLiteSessionStore::setUIState(const std::optional<Bytes> &value, std::string_view key) const {
    // Only an absent value deletes the row; a present value of zero bytes goes on to the insert.
    if (!value) {
        database_.writer.write(
            [&](SQLiteConnection &db) { db.execute("DELETE FROM ui_state WHERE key = ?", key); });
        return;
    }
    std::string text(value->begin(), value->end());
    // Checked before the write begins, so a refused value leaves the stored one as it was.
    if (!unicode::isValidUtf8(text)) {
        throw CorvaneError::databaseUnavailable("UI state for " + std::string(key) +
                                                " is not UTF-8 text");
    }
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO ui_state (key, json) VALUES (?, ?)\n"
                   "ON CONFLICT(key) DO UPDATE SET json = excluded.json",
                   key, text);
    });
}

} // namespace corvane::core
