#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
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
        removeMissing(nextKeys);
        const std::unordered_set<std::string> present(keys_.begin(), keys_.end());
        std::size_t target = 0;
        while (target < next.size()) {
            const int row = present.count(nextKeys[target]) ? rowOf(nextKeys[target], target) : -1;
            if (row < 0) {
                target = insertRun(next, nextKeys, target, present);
                continue;
            }
            const int to = static_cast<int>(target);
            if (row != to)
                moveRow(row, to);
            if (!(*items_[target] == next[target])) {
                *items_[target] = std::move(next[target]);
                const QModelIndex changed = index(to);
                Q_EMIT dataChanged(changed, changed);
            }
            ++target;
        }
    }

private:
    int rowOf(const std::string &key, std::size_t from) const {
        for (std::size_t row = from; row < keys_.size(); ++row)
            if (keys_[row] == key)
                return static_cast<int>(row);
        return -1;
    }

    // Inserts the new rows that follow one another from `from` at once, so that the rows after
    // them move once per run rather than once per row; returns the index after the run.
    std::size_t insertRun(std::vector<Item> &next, const std::vector<std::string> &nextKeys,
                          std::size_t from, const std::unordered_set<std::string> &present) {
        std::size_t end = from + 1;
        while (end < next.size() && !present.count(nextKeys[end]))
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
        const std::unordered_set<std::string> kept(nextKeys.begin(), nextKeys.end());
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
