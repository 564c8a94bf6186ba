#pragma once

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::ui {

// Where each session stands in one delivered list, made on the observation's thread together
// with the list: the main thread then finds the few rows it looks for (the front, the open tabs)
// among thousands without hashing every key, and tells from two numbers whether a delivery lists
// other sessions than an earlier one.
//
// Keys compare as session keys do. A key listed twice stands for its last row. The index holds
// the list it was made for and reads the keys there, so it never outlives them.
class SessionRowIndex {
public:
    using Rows = std::shared_ptr<const std::vector<SessionSummary>>;

    // Indexes `rows`, listed after the list `before` indexes (if any). Rows listing the same
    // keys at the same places share `before`'s table; rows listing the same keys in another
    // order keep its key-set number.
    static std::shared_ptr<const SessionRowIndex> make(Rows rows, const SessionRowIndex *before) {
        auto index = std::shared_ptr<SessionRowIndex>(new SessionRowIndex(std::move(rows)));
        if (before && index->sameKeysInPlace(*before)) {
            index->table_ = before->table_;
            index->keySet_ = before->keySet_;
            index->keySetBefore_ = before->keySet_;
            return index;
        }
        index->table_ = std::make_shared<const Table>(Table::of(*index->rows_));
        index->keySetBefore_ = before ? before->keySet_ : 0;
        index->addsKeys_ = index->compareKeys(before);
        return index;
    }

    const std::vector<SessionSummary> &rows() const { return *rows_; }
    const Rows &sharedRows() const { return rows_; }

    // The place of the last row listing the key.
    std::optional<std::size_t> find(const SessionKey &key) const {
        return table_->find(*rows_, key);
    }
    bool contains(const SessionKey &key) const { return find(key).has_value(); }
    // How many different keys the rows list.
    std::size_t keyCount() const { return table_->keyCount; }
    std::unordered_set<SessionKey> keys() const {
        std::unordered_set<SessionKey> keys;
        for (const SessionSummary &row : *rows_)
            keys.insert(row.key());
        return keys;
    }

    // Lists of the same keys (each any number of times) carry the same number, handed down from
    // list to list; lists of other keys never do. `keySetBefore`: the number of the list this
    // one followed (0 for none), and `addsKeys` whether it lists a key that list did not.
    std::uint64_t keySet() const { return keySet_; }
    std::uint64_t keySetBefore() const { return keySetBefore_; }
    bool addsKeys() const { return addsKeys_; }

    // Whether the rows list a key `other` does not list, and whether the two list the same keys.
    struct Comparison {
        bool addsKeys = false;
        bool sameKeys = false;
    };
    Comparison compare(const SessionRowIndex &other) const {
        for (const SessionSummary &row : *rows_)
            if (!other.contains(row.key()))
                return {true, false};
        // Every key of these rows is one of the other's: as many keys is the same keys.
        return {false, keyCount() == other.keyCount()};
    }

private:
    // Open addressing over the rows' places; a slot holds part of the key's hash, to pass most
    // other keys by without reading them, and the place plus one (0: empty).
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t place = 0;
    };
    struct Table {
        std::vector<Slot> slots;
        std::size_t keyCount = 0;

        static Table of(const std::vector<SessionSummary> &rows) {
            Table table;
            std::size_t size = 16;
            while (size < rows.size() * 2)
                size *= 2;
            table.slots.resize(size);
            for (std::size_t row = 0; row < rows.size(); ++row) {
                Slot &slot = table.slots[table.slotOf(rows, rows[row].key())];
                if (slot.place == 0)
                    ++table.keyCount;
                slot.hash = hashOf(rows[row].key());
                slot.place = static_cast<std::uint32_t>(row + 1);
            }
            return table;
        }

        std::optional<std::size_t> find(const std::vector<SessionSummary> &rows,
                                         const SessionKey &key) const {
            const Slot &slot = slots[slotOf(rows, key)];
            if (slot.place == 0)
                return std::nullopt;
            return slot.place - 1;
        }

        // The key's slot, or the empty slot where it would go. The table is never full.
        std::size_t slotOf(const std::vector<SessionSummary> &rows, const SessionKey &key) const {
            const std::uint32_t hash = hashOf(key);
            const std::size_t mask = slots.size() - 1;
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                const Slot &slot = slots[at];
                if (slot.place == 0 || (slot.hash == hash && rows[slot.place - 1].key() == key))
                    return at;
            }
        }
    };

    static std::uint32_t hashOf(const SessionKey &key) {
        const std::size_t hash = std::hash<SessionKey>()(key);
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }

    static std::uint64_t newKeySet() {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }

    explicit SessionRowIndex(Rows rows) : rows_(std::move(rows)) {}

    bool sameKeysInPlace(const SessionRowIndex &before) const {
        const std::vector<SessionSummary> &old = *before.rows_;
        if (old.size() != rows_->size())
            return false;
        for (std::size_t row = 0; row < old.size(); ++row) {
            const SessionKey &a = (*rows_)[row].key();
            const SessionKey &b = old[row].key();
            if (&a != &b && a.rawValue() != b.rawValue())
                return false;
        }
        return true;
    }

    // Takes `before`'s key-set number when the rows list the same keys; true when they list a
    // key `before` did not (always, without `before`, when they list any).
    bool compareKeys(const SessionRowIndex *before) {
        if (!before) {
            keySet_ = newKeySet();
            return !rows_->empty();
        }
        const Comparison comparison = compare(*before);
        keySet_ = comparison.sameKeys ? before->keySet_ : newKeySet();
        return comparison.addsKeys;
    }

    Rows rows_;
    std::shared_ptr<const Table> table_;
    std::uint64_t keySet_ = 0;
    std::uint64_t keySetBefore_ = 0;
    bool addsKeys_ = false;
};

} // namespace corvane::ui
