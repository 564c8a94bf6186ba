#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <string>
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
        return dataOf_(items_[static_cast<std::size_t>(index.row())], role);
    }

    const std::vector<Item> &items() const { return items_; }
    const Item &item(int row) const { return items_.at(static_cast<std::size_t>(row)); }

    int rowOf(const std::string &key) const {
        for (std::size_t row = 0; row < items_.size(); ++row)
            if (keyOf_(items_[row]) == key)
                return static_cast<int>(row);
        return -1;
    }

    void setItems(std::vector<Item> next) {
        removeMissing(next);
        for (std::size_t target = 0; target < next.size(); ++target) {
            const std::string key = keyOf_(next[target]);
            const int row = rowOf(key, target);
            const int to = static_cast<int>(target);
            if (row < 0) {
                beginInsertRows(QModelIndex(), to, to);
                items_.insert(items_.begin() + to, std::move(next[target]));
                endInsertRows();
                continue;
            }
            if (row != to) {
                beginMoveRows(QModelIndex(), row, row, QModelIndex(), to);
                auto moved = std::move(items_[static_cast<std::size_t>(row)]);
                items_.erase(items_.begin() + row);
                items_.insert(items_.begin() + to, std::move(moved));
                endMoveRows();
            }
            if (!(items_[target] == next[target])) {
                items_[target] = std::move(next[target]);
                const QModelIndex changed = index(to);
                Q_EMIT dataChanged(changed, changed);
            }
        }
    }

private:
    int rowOf(const std::string &key, std::size_t from) const {
        for (std::size_t row = from; row < items_.size(); ++row)
            if (keyOf_(items_[row]) == key)
                return static_cast<int>(row);
        return -1;
    }

    void removeMissing(const std::vector<Item> &next) {
        std::vector<std::string> kept;
        kept.reserve(next.size());
        for (const Item &item : next)
            kept.push_back(keyOf_(item));
        std::sort(kept.begin(), kept.end());
        for (int row = rowCount() - 1; row >= 0; --row) {
            if (std::binary_search(kept.begin(), kept.end(),
                                   keyOf_(items_[static_cast<std::size_t>(row)])))
                continue;
            int first = row;
            while (first > 0 &&
                   !std::binary_search(kept.begin(), kept.end(),
                                       keyOf_(items_[static_cast<std::size_t>(first - 1)])))
                --first;
            beginRemoveRows(QModelIndex(), first, row);
            items_.erase(items_.begin() + first, items_.begin() + row + 1);
            endRemoveRows();
            row = first;
        }
    }

    KeyOf keyOf_;
    DataOf dataOf_;
    std::vector<Item> items_;
};

} // namespace corvane::ui
