#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::ui {

// A list model that follows a list of items with stable keys. setItems() reports the change as
// removals, moves, insertions and changed rows, never as a reset, so that scrolling, hover and
// selection in the views survive every update. Items compare with == to tell a changed row.
template <class Item> class KeyedListModel : public QAbstractListModel {
public:
    using KeyOf = std::function<std::string(const Item &)>;
    using DataOf = std::function<QVariant(const Item &, int role)>;

    KeyedListModel(KeyOf keyOf, DataOf dataOf, QObject *parent = nullptr)
        : QAbstractListModel(parent), keyOf_(std::move(keyOf)), dataOf_(std::move(dataOf)) {}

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
        std::vector<std::string> nextKeys;
        nextKeys.reserve(next.size());
        for (const Item &item : next)
            nextKeys.push_back(keyOf_(item));
        // The usual change leaves every row where it was: only the changed rows need a word.
        if (nextKeys == keys_) {
            replaceChanged(next);
            return;
        }
        const std::vector<bool> shown = shownAlready(nextKeys);
        removeMissing(nextKeys);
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
            if (!(*items_[target] == next[target])) {
                *items_[target] = std::move(next[target]);
                changed.add(to);
            }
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

    void replaceChanged(std::vector<Item> &next) {
        ChangedRun changed(*this);
        for (std::size_t row = 0; row < next.size(); ++row)
            if (!(*items_[row] == next[row])) {
                *items_[row] = std::move(next[row]);
                changed.add(static_cast<int>(row));
            }
    }

    // Which of the next keys the list holds now. Asked before any row changes place: views
    // of the held keys last only until then.
    std::vector<bool> shownAlready(const std::vector<std::string> &nextKeys) const {
        const std::unordered_set<std::string_view> held(keys_.begin(), keys_.end());
        std::vector<bool> shown(nextKeys.size());
        for (std::size_t index = 0; index < nextKeys.size(); ++index)
            shown[index] = held.count(nextKeys[index]) > 0;
        return shown;
    }

    int rowOf(const std::string &key, std::size_t from) const {
        for (std::size_t row = from; row < keys_.size(); ++row)
            if (keys_[row] == key)
                return static_cast<int>(row);
        return -1;
    }

    // Inserts the new rows that follow one another from `from` at once, so that the rows after
    // them move once per run rather than once per row; returns the index after the run.
    std::size_t insertRun(std::vector<Item> &next, const std::vector<std::string> &nextKeys,
                          std::size_t from, const std::vector<bool> &shown) {
        std::size_t end = from + 1;
        while (end < next.size() && !shown[end])
            ++end;
        const auto at = static_cast<std::ptrdiff_t>(from);
        const auto count = static_cast<std::ptrdiff_t>(end - from);
        beginInsertRows(QModelIndex(), static_cast<int>(from), static_cast<int>(end - 1));
        std::vector<std::unique_ptr<Item>> run;
        run.reserve(static_cast<std::size_t>(count));
        for (std::size_t index = from; index < end; ++index)
            run.push_back(std::make_unique<Item>(std::move(next[index])));
        items_.insert(items_.begin() + at, std::make_move_iterator(run.begin()),
                      std::make_move_iterator(run.end()));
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

    void removeMissing(const std::vector<std::string> &nextKeys) {
        const std::unordered_set<std::string_view> kept(nextKeys.begin(), nextKeys.end());
        for (int row = rowCount() - 1; row >= 0; --row) {
            if (kept.count(keys_[static_cast<std::size_t>(row)]))
                continue;
            int first = row;
            while (first > 0 && !kept.count(keys_[static_cast<std::size_t>(first - 1)]))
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
    // items; and the key of each row is kept beside it rather than worked out at every lookup.
    // Both were most of the time an update of a list of thousands of sessions took.
    std::vector<std::unique_ptr<Item>> items_;
    std::vector<std::string> keys_;
};

} // namespace corvane::ui
