#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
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
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        return dataOf_(*items_[static_cast<std::size_t>(index.row())], role);
    }

    const Item &item(int row) const { return *items_.at(static_cast<std::size_t>(row)); }

    int rowOf(const std::string &key) const { return rowOf(key, 0); }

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
            return;
        }
        // Rows before the first and after the last differing key stay as they are: only the
        // rows between are looked up, so one row moving in a long list costs no key sets.
        const Window window = differingWindow(nextKeys);
        const std::vector<bool> shown = shownAlready(nextKeys, window);
        removeMissing(nextKeys, window);
        ChangedRun changed(*this);
        std::size_t target = 0;
        while (target < next.size()) {
            const int row = shown[target] ? rowOf(nextKeys[target], target) : -1;
            if (row < 0) {
                changed.flush();
                target = insertRun(next, nextKeys, target, shown);
                continue;
            }
            const int to = static_cast<int>(target);
            if (row != to) {
                changed.flush();
                moveRow(row, to);
            }
            if (replace(target, next[target]))
                changed.add(to);
            ++target;
        }
    }

private:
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
        if (next.size() != items_.size())
            return false;
        for (std::size_t row = 0; row < next.size(); ++row)
            if (next[row] != items_[row] && !sameKey(nextKeys[row], keys_[row]))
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
    bool replace(std::size_t row, std::shared_ptr<const Item> &next) {
        if (next == items_[row])
            return false;
        const bool changed = !(*next == *items_[row]);
        items_[row] = std::move(next);
        keys_[row] = keyOf_(*items_[row]);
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
        const std::size_t shorter = std::min(keys_.size(), nextKeys.size());
        while (window.head < shorter && sameKey(keys_[window.head], nextKeys[window.head]))
            ++window.head;
        while (window.tail < shorter - window.head &&
               sameKey(keys_[keys_.size() - 1 - window.tail],
                       nextKeys[nextKeys.size() - 1 - window.tail]))
            ++window.tail;
        return window;
    }

    using KeySet = std::unordered_set<std::string_view>;
    template <class Keys> static KeySet between(const Keys &keys, const Window &window) {
        return KeySet(keys.begin() + static_cast<std::ptrdiff_t>(window.head),
                      keys.end() - static_cast<std::ptrdiff_t>(window.tail));
    }
    template <class Keys> static KeySet outside(const Keys &keys, const Window &window) {
        KeySet set(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(window.head));
        set.insert(keys.end() - static_cast<std::ptrdiff_t>(window.tail), keys.end());
        return set;
    }

    // Which of the next keys the list holds now. Asked before any row changes place: views
    // of the held keys last only until then.
    std::vector<bool> shownAlready(const std::vector<std::string_view> &nextKeys,
                                   const Window &window) const {
        const KeySet held = between(keys_, window);
        std::optional<KeySet> heldOutside;
        std::vector<bool> shown(nextKeys.size(), true);
        for (std::size_t index = window.head; index < nextKeys.size() - window.tail; ++index) {
            if (held.count(nextKeys[index]))
                continue;
            if (!heldOutside)
                heldOutside = outside(keys_, window);
            shown[index] = heldOutside->count(nextKeys[index]) > 0;
        }
        return shown;
    }

    int rowOf(std::string_view key, std::size_t from) const {
        for (std::size_t row = from; row < keys_.size(); ++row)
            if (sameKey(keys_[row], key))
                return static_cast<int>(row);
        return -1;
    }

    // Inserts the new rows that follow one another from `from` at once, so that the rows after
    // them move once per run rather than once per row; returns the index after the run.
    std::size_t insertRun(Items &next, const std::vector<std::string_view> &nextKeys,
                          std::size_t from, const std::vector<bool> &shown) {
        std::size_t end = from + 1;
        while (end < next.size() && !shown[end])
            ++end;
        const auto at = static_cast<std::ptrdiff_t>(from);
        const auto count = static_cast<std::ptrdiff_t>(end - from);
        beginInsertRows(QModelIndex(), static_cast<int>(from), static_cast<int>(end - 1));
        items_.insert(items_.begin() + at, std::make_move_iterator(next.begin() + at),
                      std::make_move_iterator(next.begin() + at + count));
        keys_.insert(keys_.begin() + at, nextKeys.begin() + at, nextKeys.begin() + at + count);
        endInsertRows();
        return end;
    }

    void moveRow(int row, int to) {
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), to);
        auto moved = std::move(items_[static_cast<std::size_t>(row)]);
        auto movedKey = std::move(keys_[static_cast<std::size_t>(row)]);
        items_.erase(items_.begin() + row);
        keys_.erase(keys_.begin() + row);
        items_.insert(items_.begin() + to, std::move(moved));
        keys_.insert(keys_.begin() + to, std::move(movedKey));
        endMoveRows();
    }

    void removeMissing(const std::vector<std::string_view> &nextKeys, const Window &window) {
        const KeySet keptBetween = between(nextKeys, window);
        std::optional<KeySet> keptOutside;
        auto isKept = [&](int row) {
            const std::string_view key = keys_[static_cast<std::size_t>(row)];
            if (keptBetween.count(key))
                return true;
            if (!keptOutside)
                keptOutside = outside(nextKeys, window);
            return keptOutside->count(key) > 0;
        };
        const int head = static_cast<int>(window.head);
        for (int row = rowCount() - 1 - static_cast<int>(window.tail); row >= head; --row) {
            if (isKept(row))
                continue;
            int first = row;
            while (first > head && !isKept(first - 1))
                --first;
            beginRemoveRows(QModelIndex(), first, row);
            items_.erase(items_.begin() + first, items_.begin() + row + 1);
            keys_.erase(keys_.begin() + first, keys_.begin() + row + 1);
            endRemoveRows();
            row = first;
        }
    }

    KeyOf keyOf_;
    DataOf dataOf_;
    // Rows are held by pointer, so that inserting rows into a long list moves pointers, not
    // items; and the key of each row is kept beside it, a view into its item, rather than worked
    // out at every lookup. Both were most of the time an update of a list of thousands took.
    Items items_;
    std::vector<std::string_view> keys_;
};

} // namespace corvane::ui
