/*
 * Loads a keyed list model with one list and then another, and checks which signals the second
 * load sends. Listeners are attached between the two setItems calls, so the first load is not
 * counted. One test counts the signals and follows persistent indexes by key; the other records
 * which rows are named as changed and what they hold at that moment. Both also compare the final
 * rows with the wanted list, so that a right signal count cannot hide wrong content.
 */
#include "CorvaneUI/Kit/KeyedListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace corvane::ui {
namespace {

// The key says which row this is and the title is what can change about it. Equality covers both,
// so comparing lists also catches a row that kept an old title.
struct ListedRow {
    std::string key;
    std::string title;
    bool operator==(const ListedRow &) const = default;
};

// The model is a QObject and cannot be copied or moved; returning it works because the returned
// expression builds it directly in the caller's variable. The key function spells out its
// reference return type, since a lambda without one would return a copy of the key.
KeyedListModel<ListedRow> makeModel() {
    return KeyedListModel<ListedRow>(
        [](const ListedRow &row) -> const std::string & { return row.key; },
        [](const ListedRow &row, int role) -> QVariant {
            if (role != Qt::DisplayRole)
                return {};
            return QString::fromStdString(row.title);
        });
}

std::vector<ListedRow> itemsOf(const KeyedListModel<ListedRow> &model) {
    std::vector<ListedRow> items;
    for (int row = 0; row < model.rowCount(); ++row)
        items.push_back(model.item(row));
    return items;
}

std::vector<ListedRow> listedRows(std::initializer_list<const char *> keys) {
    std::vector<ListedRow> result;
    for (const char *key : keys)
        result.push_back({key, key});
    return result;
}

TEST(KeyedListModel, FollowsTheListWithoutResettingAndKeepsPersistentIndexes) {
    struct Case {
        const char *name;
        std::vector<ListedRow> from;
        std::vector<ListedRow> to;
        int removes, inserts, moves, changes;
    };
    std::vector<ListedRow> retitled = listedRows({"a", "b", "c"});
    retitled[1].title = "B!";
    // A long list gains a row after every third and loses the one after that, all through it.
    std::vector<ListedRow> longList, grown;
    // For i = 0, 1, 2 the long list holds k0, k1, k2 and the grown one k0, n0, k2. Sixty rows make
    // twenty such groups, each losing one row and gaining one, hence 20 removes and 20 inserts.
    for (int i = 0; i < 60; ++i) {
        const std::string k = "k" + std::to_string(i);
        longList.push_back({k, k});
        if (i % 3 != 1)
            grown.push_back({k, k});
        if (i % 3 == 0)
            grown.push_back({"n" + std::to_string(i), "new"});
    }
    // The four numbers count signals, not rows. In "everything at once", a and c leave from
    // separate places (2 removes), e arrives (1 insert) and d passes b (1 move).
    const Case cases[] = {
        {"same list", listedRows({"a", "b", "c"}), listedRows({"a", "b", "c"}), 0, 0, 0, 0},
        {"append", listedRows({"a", "b"}), listedRows({"a", "b", "c"}), 0, 1, 0, 0},
        {"remove a run in the middle", listedRows({"a", "b", "c", "d"}), listedRows({"a", "d"}), 1,
         0, 0, 0},
        {"move last to front", listedRows({"a", "b", "c"}), listedRows({"c", "a", "b"}), 0, 0, 1,
         0},
        {"changed title only", listedRows({"a", "b", "c"}), retitled, 0, 0, 0, 1},
        {"everything at once", listedRows({"a", "b", "c", "d"}), listedRows({"d", "e", "b"}), 2, 1,
         1, 0},
        // New rows that follow one another arrive as one insertion per run.
        {"a run of new rows", listedRows({"a", "d"}), listedRows({"a", "b", "c", "d"}), 0, 1, 0, 0},
        {"runs between kept rows", listedRows({"b", "d"}),
         listedRows({"a", "b", "c", "c2", "d", "e"}), 0, 3, 0, 0},
        {"a new list", listedRows({}), listedRows({"a", "b", "c"}), 0, 1, 0, 0},
        {"a key given twice", listedRows({"a"}), listedRows({"a", "x", "a"}), 0, 2, 0, 0},
        {"rows move past new ones and leaving ones", listedRows({"a", "b", "c", "d", "e", "f"}),
         listedRows({"f", "x", "d", "a", "y", "c"}), 2, 2, 2, 0},
        {"a key given twice, then once", listedRows({"a", "x", "a"}), listedRows({"a"}), 2, 0,
         0, 0},
        // Only the rows between the unchanged start and end are looked up.
        {"one row moves inside a longer list", listedRows({"a", "b", "c", "d", "e", "f"}),
         listedRows({"a", "b", "e", "c", "d", "f"}), 0, 0, 1, 0},
        {"a kept key given again between", listedRows({"a", "b", "c"}),
         listedRows({"a", "b", "a", "c"}), 0, 1, 0, 0},
        {"rows leave between kept ends", listedRows({"a", "b", "c", "d", "e"}),
         listedRows({"a", "c", "e"}), 2, 0, 0, 0},
        {"a long list gains and loses rows all through it", longList, grown, 20, 20, 0, 0},
    };
    for (const Case &c : cases) {
        auto model = makeModel();
        model.setItems(c.from);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // Taken before the second load, so that entry i belongs to row i of the old list, whose
        // key is read from there afterwards.
        std::vector<QPersistentModelIndex> held;
        for (int row = 0; row < model.rowCount(); ++row)
            held.emplace_back(model.index(row));

        model.setItems(c.to);
        EXPECT_EQ(itemsOf(model), c.to) << c.name;
        EXPECT_EQ(removes.count(), c.removes) << c.name;
        EXPECT_EQ(inserts.count(), c.inserts) << c.name;
        EXPECT_EQ(moves.count(), c.moves) << c.name;
        EXPECT_EQ(changes.count(), c.changes) << c.name;
        EXPECT_EQ(resets.count(), 0) << c.name;
        // A view's held index still points at the row with the same key (the first, for a key
        // listed twice: its later row may leave).
        for (std::size_t i = 0; i < held.size(); ++i) {
            const std::string key = c.from[i].key;
            if (std::any_of(c.from.begin(), c.from.begin() + static_cast<std::ptrdiff_t>(i),
                            [&](const ListedRow &row) { return row.key == key; }))
                continue;
            // An index whose row left is invalid and counts as -1, which must agree with what
            // rowOf answers for a key no longer listed.
            EXPECT_EQ(held[i].isValid() ? held[i].row() : -1, model.rowOf(key))
                << c.name << " " << key;
        }
    }
}

// Works on its own copy of the list and marks the rows with the given keys, so "b" becomes "b!"
// while its key stays the same.
std::vector<ListedRow> retitled(std::vector<ListedRow> list,
                                std::initializer_list<const char *> keys) {
    for (ListedRow &row : list)
        for (const char *key : keys)
            if (row.key == key)
                row.title += "!";
    return list;
}

// Changed rows side by side are told in one signal, and every run is told while its rows stand
// where it says: before a row moves or arrives in front of them.
TEST(KeyedListModel, TellsChangedRowsInRunsWhereTheyStand) {
    using Range = std::pair<int, int>;
    struct Case {
        const char *name;
        std::vector<ListedRow> from;
        std::vector<ListedRow> to;
        std::vector<Range> told;
    };
    // Row numbers are those of the new list. In "two runs" the unchanged c at row 2 splits a, b
    // from d, giving {0, 1} and {3, 3}. When x arrives between a and b, b goes from row 1 to row 2
    // and is told as {2, 2}.
    const Case cases[] = {
        {"every row changed",
         listedRows({"a", "b", "c"}),
         retitled(listedRows({"a", "b", "c"}), {"a", "b", "c"}),
         {{0, 2}}},
        {"two runs",
         listedRows({"a", "b", "c", "d", "e"}),
         retitled(listedRows({"a", "b", "c", "d", "e"}), {"a", "b", "d"}),
         {{0, 1}, {3, 3}}},
        {"a new row between changed ones",
         listedRows({"a", "b"}),
         retitled(listedRows({"a", "x", "b"}), {"a", "b"}),
         {{0, 0}, {2, 2}}},
        {"a row moving between changed ones",
         listedRows({"a", "b", "c"}),
         retitled(listedRows({"a", "c", "b"}), {"a", "b"}),
         {{0, 0}, {2, 2}}},
    };
    for (const Case &c : cases) {
        auto model = makeModel();
        model.setItems(c.from);
        std::vector<Range> told;
        std::vector<std::string> titlesTold;
        // Without a context object the lambda runs directly inside the emission, so it reads the
        // titles as a view would at that moment. Reading them after setItems returned would miss a
        // signal sent before the data was replaced.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex &top, const QModelIndex &bottom) {
                             told.emplace_back(top.row(), bottom.row());
                             for (int row = top.row(); row <= bottom.row(); ++row)
                                 titlesTold.push_back(model.item(row).title);
                         });
        model.setItems(c.to);
        EXPECT_EQ(itemsOf(model), c.to) << c.name;
        EXPECT_EQ(told, c.told) << c.name;
        // The rows a signal names hold their new titles when it is heard.
        for (const std::string &title : titlesTold)
            EXPECT_TRUE(title.ends_with("!")) << c.name << " " << title;
    }
}

} // namespace
} // namespace corvane::ui
