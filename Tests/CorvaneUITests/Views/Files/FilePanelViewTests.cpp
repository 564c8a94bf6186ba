#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/FileTreeModel.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// The outline's rows over a real folder: listed when first asked for, named, renamed through
// the panel's side, and dragged out as file URLs.
TEST(FileTreeItemModel, ShowsTheListedRowsAndHandsRenamesToThePanel) {
    FileServicesFixture f;
    f.write("src/main.c", "");
    f.write("notes.md", "");
    const FileLocation root{std::nullopt, f.root.string()};
    auto tree = std::make_shared<FileTreeModel>(root, false, f.local,
                                                FileTreeModel::canonicalRoot(root, *f.local),
                                                f.background, f.sleeper);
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

} // namespace
} // namespace corvane::ui::testing
