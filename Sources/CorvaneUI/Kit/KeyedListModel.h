#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::ui {

// A list model that follows a list of items with stable keys. setItems() reports the change as
// removals, moves, insertions and changed rows, never as a reset, so that scrolling, hover and
// selection in the views survive every update. Items are shared and never changed once handed
// over: an item handed over again is the same row at no cost, and other items compare with == to
// tell a changed row.
template <class Item> class KeyedListModel : public QAbstractListModel {
public:
    using Items = std::vector<std::shared_ptr<const Item>>;

    // Reads the key where the item holds it: a list of thousands is compared on every update
    // without copying a key.
    using KeyOf = std::function<const std::string &(const Item &)>;
    using DataOf = std::function<QVariant(const Item &, int role)>;

    template <class KeyFunction>
    KeyedListModel(KeyFunction keyOf, DataOf dataOf, QObject *parent = nullptr)
        : QAbstractListModel(parent), keyOf_(std::move(keyOf)), dataOf_(std::move(dataOf)) {
        static_assert(std::is_lvalue_reference_v<std::invoke_result_t<KeyFunction, const Item &>>,
                      "the key function must return a reference to the key inside the item");
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(count());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        return dataOf_(*at(static_cast<std::size_t>(index.row())).item, role);
    }

    const Item &item(int row) const {
        if (row < 0 || static_cast<std::size_t>(row) >= count())
            throw std::out_of_range("no such row in the list");
        return *at(static_cast<std::size_t>(row)).item;
    }

    int rowOf(const std::string &key) const {
        NextKey wanted{key, std::nullopt};
        return rowOf(wanted, 0);
    }

    void setItems(std::vector<Item> next) {
        Items shared;
        shared.reserve(next.size());
        for (Item &item : next)
            shared.push_back(std::make_shared<const Item>(std::move(item)));
        setItems(std::move(shared));
    }

    void setItems(Items next) {
        // Views of the keys inside the items: they last as long as the items, which never change.
        std::vector<std::string_view> nextKeys;
        nextKeys.reserve(next.size());
        for (const auto &item : next)
            nextKeys.push_back(keyOf_(*item));
        // The usual change leaves every row where it was: only the changed rows need a word.
        if (sameKeys(next, nextKeys)) {
            replaceChanged(next);
            owned_ = std::move(next);
            return;
        }
        std::vector<NextKey> wanted;
        wanted.reserve(nextKeys.size());
        for (std::string_view key : nextKeys)
            wanted.push_back(NextKey{key, std::nullopt});
        // Rows before the first and after the last differing key stay as they are: only the
        // rows between are looked up, so one row moving in a long list costs no key sets.
        const Window window = differingWindow(nextKeys);
        const std::vector<bool> shown = shownAlready(wanted, window);
        removeMissing(wanted, window);
        // The rows not placed yet wait in a tail after the placed ones: placing a row, or a run
        // of new rows, then moves none of the rows after it.
        tail_.swap(rows_);
        tailStart_ = 0;
        rows_.clear();
        rows_.reserve(next.size());
        ChangedRun changed(*this);
        std::size_t target = 0;
        while (target < next.size()) {
            const int row = shown[target] ? rowOf(wanted[target], target) : -1;
            if (row < 0) {
                changed.flush();
                target = insertRun(next, wanted, target, shown);
                continue;
            }
            const int to = static_cast<int>(target);
            if (row != to) {
                changed.flush();
                moveRow(row, to);
            } else {
                rows_.push_back(tail_[tailStart_++]);
            }
            if (replace(target, next[target]))
                changed.add(to);
            ++target;
        }
        changed.flush();
        // A key the list held twice and the next list gives once leaves a row after the last.
        if (count() > next.size()) {
            beginRemoveRows(QModelIndex(), static_cast<int>(next.size()),
                            static_cast<int>(count()) - 1);
            tail_.clear();
            tailStart_ = 0;
            endRemoveRows();
        }
        tail_.clear();
        tailStart_ = 0;
        // Every row now shows an item of `next`, in its order.
        owned_ = std::move(next);
    }

private:
    // A shown row: its item, and its key (a view into the item) with the key's hash beside it,
    // so that a row is looked for without reading the keys it passes. Plain values, so that
    // rows arriving in a long list move by one block copy.
    struct Row {
        const Item *item = nullptr;
        std::string_view key;
        std::size_t hash = 0;
    };
    // A key of the next list, hashed when first needed: most keys are found in place.
    struct NextKey {
        std::string_view key;
        mutable std::optional<std::size_t> hashed;
        std::size_t hash() const {
            if (!hashed)
                hashed = std::hash<std::string_view>()(key);
            return *hashed;
        }
    };

    // Changed rows that follow one another are told in one dataChanged, so that a list whose
    // every row changed costs the views one signal, not one per row. A run is told before any
    // row moves or arrives, while its rows are still where it says.
    class ChangedRun {
    public:
        explicit ChangedRun(KeyedListModel &model) : model_(model) {}
        ~ChangedRun() { flush(); }
        void add(int row) {
            if (first_ >= 0 && row != last_ + 1)
                flush();
            if (first_ < 0)
                first_ = row;
            last_ = row;
        }
        void flush() {
            if (first_ < 0)
                return;
            Q_EMIT model_.dataChanged(model_.index(first_), model_.index(last_));
            first_ = last_ = -1;
        }

    private:
        KeyedListModel &model_;
        int first_ = -1;
        int last_ = -1;
    };

    bool sameKeys(const Items &next, const std::vector<std::string_view> &nextKeys) const {
        if (next.size() != rows_.size())
            return false;
        for (std::size_t row = 0; row < next.size(); ++row)
            if (next[row].get() != rows_[row].item && !sameKey(nextKeys[row], rows_[row].key))
                return false;
        return true;
    }

    // An item handed over again holds its key where it did: most keys are told equal by place.
    static bool sameKey(std::string_view a, std::string_view b) {
        return (a.data() == b.data() && a.size() == b.size()) || a == b;
    }

    // Takes the row's next item; true when it differs from the shown one. An equal item is
    // taken too, silently: the caller hands the same item again next time, and it then costs a
    // pointer compare.
    bool replace(std::size_t row, const std::shared_ptr<const Item> &next) {
        Row &shown = rows_[row];
        if (next.get() == shown.item)
            return false;
        const bool changed = !(*next == *shown.item);
        shown.item = next.get();
        shown.key = keyOf_(*next); // the same key text: its hash stays
        return changed;
    }

    void replaceChanged(Items &next) {
        ChangedRun changed(*this);
        for (std::size_t row = 0; row < next.size(); ++row)
            if (replace(row, next[row]))
                changed.add(static_cast<int>(row));
    }

    // The keys both lists share in the same order at their start and at their end: those rows
    // stay as they are. Only keys between them are looked up, in sets of the rows between; the
    // keys outside are looked at only for a key that would arrive or leave, as a list may give
    // a key twice.
    struct Window {
        std::size_t head = 0;
        std::size_t tail = 0;
    };
    Window differingWindow(const std::vector<std::string_view> &nextKeys) const {
        Window window;
        const std::size_t shorter = std::min(rows_.size(), nextKeys.size());
        while (window.head < shorter && sameKey(rows_[window.head].key, nextKeys[window.head]))
            ++window.head;
        while (window.tail < shorter - window.head &&
               sameKey(rows_[rows_.size() - 1 - window.tail].key,
                       nextKeys[nextKeys.size() - 1 - window.tail]))
            ++window.tail;
        return window;
    }

    // A set of keys by the hashes already worked out for them: an open-addressing table of
    // places, so that the keys of thousands of rows are gathered without a node per key or
    // hashing a key twice.
    class KeyTable {
    public:
        void add(std::string_view key, std::size_t hash) {
            if ((count_ + 1) * 2 > slots_.size())
                grow();
            place(key, hash);
            ++count_;
        }
        bool contains(std::string_view key, std::size_t hash) const {
            if (slots_.empty())
                return false;
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                const Slot &slot = slots_[at];
                if (!slot.key.data())
                    return false;
                if (slot.hash == hash && sameKey(slot.key, key))
                    return true;
            }
        }

    private:
        struct Slot {
            std::string_view key;
            std::size_t hash = 0;
        };
        void place(std::string_view key, std::size_t hash) {
            const std::size_t mask = slots_.size() - 1;
            std::size_t at = hash & mask;
            while (slots_[at].key.data())
                at = (at + 1) & mask;
            slots_[at] = Slot{key, hash};
        }
        void grow() {
            std::vector<Slot> old = std::move(slots_);
            slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
            for (const Slot &slot : old)
                if (slot.key.data())
                    place(slot.key, slot.hash);
        }
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
    };
    // An empty key still needs a place to point at, so that it tells from an empty slot.
    static std::string_view placed(std::string_view key) {
        return key.data() ? key : std::string_view("", 0);
    }

    // The next keys between the window's edges, and those outside it.
    static KeyTable between(const std::vector<NextKey> &keys, const Window &window) {
        KeyTable table;
        for (std::size_t index = window.head; index < keys.size() - window.tail; ++index)
            table.add(placed(keys[index].key), keys[index].hash());
        return table;
    }
    static KeyTable outside(const std::vector<NextKey> &keys, const Window &window) {
        KeyTable table;
        for (std::size_t index = 0; index < keys.size(); ++index)
            if (index < window.head || index >= keys.size() - window.tail)
                table.add(placed(keys[index].key), keys[index].hash());
        return table;
    }
    // The shown keys between the window's edges, and those outside it.
    KeyTable between(const Window &window) const {
        KeyTable table;
        for (std::size_t row = window.head; row < rows_.size() - window.tail; ++row)
            table.add(placed(rows_[row].key), rows_[row].hash);
        return table;
    }
    KeyTable outside(const Window &window) const {
        KeyTable table;
        for (std::size_t row = 0; row < rows_.size(); ++row)
            if (row < window.head || row >= rows_.size() - window.tail)
                table.add(placed(rows_[row].key), rows_[row].hash);
        return table;
    }

    // Which of the next keys the list holds now. Asked before any row changes place: views
    // of the held keys last only until then.
    std::vector<bool> shownAlready(const std::vector<NextKey> &wanted, const Window &window) const {
        const KeyTable held = between(window);
        std::optional<KeyTable> heldOutside;
        std::vector<bool> shown(wanted.size(), true);
        for (std::size_t index = window.head; index < wanted.size() - window.tail; ++index) {
            const std::string_view key = placed(wanted[index].key);
            if (held.contains(key, wanted[index].hash()))
                continue;
            if (!heldOutside)
                heldOutside = outside(window);
            shown[index] = heldOutside->contains(key, wanted[index].hash());
        }
        return shown;
    }

    // The first row from `from` on that holds the key. Most rows stand where they are looked
    // for; past that the hashes are compared first, so that a row far away is found without
    // reading every key on the way.
    int rowOf(const NextKey &wanted, std::size_t from) const {
        const std::size_t rows = count();
        if (from >= rows)
            return -1;
        if (sameKey(at(from).key, wanted.key))
            return static_cast<int>(from);
        const std::size_t hash = wanted.hash();
        for (std::size_t row = from + 1; row < rows; ++row)
            if (const Row &shown = at(row); shown.hash == hash && sameKey(shown.key, wanted.key))
                return static_cast<int>(row);
        return -1;
    }

    // The rows as shown: the placed ones, then those of the tail not placed yet (none outside
    // an update).
    std::size_t count() const { return rows_.size() + (tail_.size() - tailStart_); }
    const Row &at(std::size_t row) const {
        return row < rows_.size() ? rows_[row] : tail_[tailStart_ + (row - rows_.size())];
    }

    // Inserts the new rows that follow one another from `from` at once, so that the rows after
    // them move once per run rather than once per row; returns the index after the run.
    std::size_t insertRun(const Items &next, const std::vector<NextKey> &wanted,
                          std::size_t from, const std::vector<bool> &shown) {
        std::size_t end = from + 1;
        while (end < next.size() && !shown[end])
            ++end;
        std::vector<Row> arriving;
        arriving.reserve(end - from);
        for (std::size_t index = from; index < end; ++index)
            arriving.push_back({next[index].get(), wanted[index].key, wanted[index].hash()});
        beginInsertRows(QModelIndex(), static_cast<int>(from), static_cast<int>(end - 1));
        rows_.insert(rows_.end(), arriving.begin(), arriving.end());
        endInsertRows();
        return end;
    }

    // Places a row of the tail at `to`, the end of the placed rows; the tail's rows before it
    // close up behind.
    void moveRow(int row, int to) {
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), to);
        const auto first = tail_.begin() + static_cast<std::ptrdiff_t>(tailStart_);
        const auto moved = first + (row - to);
        const Row placed = *moved;
        std::copy_backward(first, moved, moved + 1);
        ++tailStart_;
        rows_.push_back(placed);
        endMoveRows();
    }

    void removeMissing(const std::vector<NextKey> &wanted, const Window &window) {
        const KeyTable keptBetween = between(wanted, window);
        std::optional<KeyTable> keptOutside;
        auto isKept = [&](int row) {
            const Row &shown = rows_[static_cast<std::size_t>(row)];
            const std::string_view key = placed(shown.key);
            if (keptBetween.contains(key, shown.hash))
                return true;
            if (!keptOutside)
                keptOutside = outside(wanted, window);
            return keptOutside->contains(key, shown.hash);
        };
        const int head = static_cast<int>(window.head);
        for (int row = rowCount() - 1 - static_cast<int>(window.tail); row >= head; --row) {
            if (isKept(row))
                continue;
            int first = row;
            while (first > head && !isKept(first - 1))
                --first;
            beginRemoveRows(QModelIndex(), first, row);
            rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
            endRemoveRows();
            row = first;
        }
    }

    KeyOf keyOf_;
    DataOf dataOf_;
    // Rows are held by plain pointer, so that inserting rows into a long list copies a block
    // of pointers, not items; and the key of each row is kept beside it, a view into its item,
    // rather than worked out at every lookup. The items shown are kept alive by `owned_`, the
    // last list handed over (removed rows' items live until the next is).
    std::vector<Row> rows_;
    std::vector<Row> tail_;
    std::size_t tailStart_ = 0;
    Items owned_;
};

} // namespace corvane::ui
