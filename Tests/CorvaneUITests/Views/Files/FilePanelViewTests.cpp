#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/FileTreeModel.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// The tree of the fixture's folder, hidden entries left out.
std::shared_ptr<FileTreeModel> treeOf(FileServicesFixture &f) {
    const FileLocation root{std::nullopt, f.root.string()};
    return std::make_shared<FileTreeModel>(root, false, f.local,
                                           FileTreeModel::canonicalRoot(root, *f.local),
                                           f.background, f.sleeper);
}

// The outline's rows over a real folder: listed when first asked for, named, renamed through
// the panel's side, and dragged out as file URLs.
TEST(FileTreeItemModel, ShowsTheListedRowsAndHandsRenamesToThePanel) {
    FileServicesFixture f;
    f.write("src/main.c", "");
    f.write("notes.md", "");
    auto tree = treeOf(f);
    FileTreeItemModel items;
    int reloads = 0;
    items.onReload = [&] { ++reloads; };
    items.setTree(tree);
    EXPECT_EQ(items.rowCount({}), 0); // asking starts the listing
    ASSERT_TRUE(f.until([&] { return items.rowCount({}) == 2; }));
    EXPECT_GE(reloads, 2);
    const QModelIndex src = items.index(0, 0, {});
    const QModelIndex notes = items.index(1, 0, {});
    EXPECT_EQ(items.data(src, Qt::DisplayRole).toString(), "src");
    EXPECT_EQ(items.data(notes, Qt::DisplayRole).toString(), "notes.md");
    EXPECT_TRUE(items.hasChildren(src));
    EXPECT_FALSE(items.hasChildren(notes));
    EXPECT_EQ(items.parent(notes), QModelIndex());
    EXPECT_TRUE(items.flags(notes) & Qt::ItemIsEditable);
    EXPECT_FALSE(items.flags(notes) & Qt::ItemIsDropEnabled);

    FileNode *renamed = nullptr;
    QString name;
    items.onRename = [&](FileNode *node, const QString &text) {
        renamed = node;
        name = text;
    };
    EXPECT_TRUE(items.setData(notes, QStringLiteral("todo.md"), Qt::EditRole));
    EXPECT_EQ(renamed, items.node(notes));
    EXPECT_EQ(name, "todo.md");

    // Rows of this computer are dragged out as their file URLs.
    const std::unique_ptr<QMimeData> data(items.mimeData({notes, src}));
    EXPECT_EQ(
        data->urls(),
        (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((f.root / "notes.md").string())),
                     QUrl::fromLocalFile(QString::fromStdString((f.root / "src").string()))}));

    // A folder's rows come when it is expanded, under it.
    EXPECT_EQ(items.rowCount(src), 0);
    ASSERT_TRUE(f.until([&] {
        const QModelIndex again = items.index(0, 0, {});
        return items.rowCount(again) == 1;
    }));
    const QModelIndex folder = items.index(0, 0, {});
    const QModelIndex main = items.index(0, 0, folder);
    EXPECT_EQ(items.data(main, Qt::DisplayRole).toString(), "main.c");
    EXPECT_EQ(items.parent(main), folder);
    items.setTree(nullptr);
    f.settle();
}

// A re-listing changes only the rows that came and went: the outline keeps the selection and
// the expanded folder among the rows that stay, and what it held of a row that left (or of a
// row under a folder that left) no longer points anywhere.
TEST(FileTreeItemModel, AReListingKeepsTheRowsThatStayWithTheirSelectionAndExpansion) {
    FileServicesFixture f;
    f.write("a/inner.txt", "");
    f.write("b.txt", "");
    f.write("c.txt", "");
    auto tree = treeOf(f);
    FileTreeItemModel items;
    QTreeView view;
    view.setModel(&items);
    items.setTree(tree);
    const auto names = [&](const QModelIndex &parent) {
        std::vector<std::string> shown;
        for (int row = 0; row < items.rowCount(parent); ++row)
            shown.push_back(
                items.data(items.index(row, 0, parent), Qt::DisplayRole).toString().toStdString());
        return shown;
    };
    ASSERT_TRUE(f.until([&] { return items.rowCount({}) == 3; }));
    view.expand(items.index(0, 0, {}));
    ASSERT_TRUE(f.until([&] { return items.rowCount(items.index(0, 0, {})) == 1; }));
    const QPersistentModelIndex inner = items.index(0, 0, items.index(0, 0, {}));
    const QPersistentModelIndex b = items.index(1, 0, {});
    const QPersistentModelIndex c = items.index(2, 0, {});
    view.selectionModel()->setCurrentIndex(c, QItemSelectionModel::ClearAndSelect);

    std::filesystem::remove(f.root / "b.txt");
    f.write("aa.txt", "");
    f.write("d.txt", "");
    FileServicesFixture::run(tree->refresh(tree->rootNode()));
    EXPECT_EQ(names({}), (std::vector<std::string>{"a", "aa.txt", "c.txt", "d.txt"}));
    EXPECT_FALSE(b.isValid());
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{QModelIndex(c)});
    EXPECT_EQ(view.currentIndex(), QModelIndex(c));
    EXPECT_TRUE(view.isExpanded(items.index(0, 0, {})));
    EXPECT_EQ(names(items.index(0, 0, {})), std::vector<std::string>{"inner.txt"});
    EXPECT_TRUE(inner.isValid());

    std::filesystem::remove_all(f.root / "a");
    FileServicesFixture::run(tree->refresh(tree->rootNode()));
    EXPECT_EQ(names({}), (std::vector<std::string>{"aa.txt", "c.txt", "d.txt"}));
    EXPECT_FALSE(inner.isValid());
    EXPECT_EQ(view.currentIndex(), QModelIndex(c));
    EXPECT_EQ(c.row(), 1);
    items.setTree(nullptr);
    f.settle();
}

} // namespace
} // namespace corvane::ui::testing
