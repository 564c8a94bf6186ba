/*
 * Lends compiled statements by SQL text, each to one user at a time. A user calls take(), offers a
 * newly compiled statement to keep() when that gives null, and ends with giveBack(). Entries in
 * use are passed over by both eviction and close(); after closing, giveBack() finalises them.
 */
#include "CorvaneCore/Database/StatementCache.h"

#include <sqlite3.h>

#include <algorithm>

namespace corvane::core {

StatementCache::~StatementCache() {
    close();
}

CachedStatement *StatementCache::take(std::string_view sql) {
    if (closed_)
        return nullptr;
    auto found = entries_.find(sql);
    if (found == entries_.end() || found->second->inUse)
        return nullptr;
    CachedStatement &entry = *found->second;
    entry.inUse = true;
    // A counter, not a time: each use gets a higher number, so no two entries tie.
    entry.lastUse = ++clock_;
    return &entry;
}

CachedStatement *StatementCache::keep(std::string_view sql, sqlite3_stmt *statement,
                                      TableAccess access) {
    if (closed_ || entries_.find(sql) != entries_.end())
        return nullptr;
    if (entries_.size() >= capacity)
        dropLeastRecentlyUsed();
    // Still full when all 64 entries are in use, since nothing could be dropped.
    if (entries_.size() >= capacity)
        return nullptr;
    auto entry = std::make_unique<CachedStatement>();
    entry->statement = statement;
    entry->inUse = true;
    entry->lastUse = ++clock_;
    entry->access = std::move(access);
    // The map may rehash, but the entry stays at this address.
    auto *kept = entry.get();
    entries_.emplace(std::string(sql), std::move(entry));
    return kept;
}

void StatementCache::giveBack(CachedStatement *entry) {
    if (closed_) {
        sqlite3_finalize(entry->statement);
        // Erasing frees the entry, so its statement is finalised first and the caller's pointer is
        // dead afterwards.
        std::erase_if(entries_, [entry](const auto &item) { return item.second.get() == entry; });
        return;
    }
    // A failed step leaves its error in reset's result; the step reported it already.
    sqlite3_reset(entry->statement);
    // A reset keeps the bindings, which the next user would inherit.
    sqlite3_clear_bindings(entry->statement);
    entry->inUse = false;
}

void StatementCache::dropLeastRecentlyUsed() {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Of an entry in use last used at 5 and idle ones at 7 and 9, the one at 7 goes.
        if (!it->second->inUse &&
            (oldest == entries_.end() || it->second->lastUse < oldest->second->lastUse))
            oldest = it;
    }
    if (oldest == entries_.end())
        return;
    sqlite3_finalize(oldest->second->statement);
    entries_.erase(oldest);
}

void StatementCache::close() {
    closed_ = true;
    std::erase_if(entries_, [](const auto &item) {
        if (item.second->inUse)
            return false;
        sqlite3_finalize(item.second->statement);
        return true;
    });
}

} // namespace corvane::core
