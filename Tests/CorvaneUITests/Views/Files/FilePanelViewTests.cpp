#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Views/Files/FileCellDelegate.h"
#include "CorvaneUI/Views/Files/FileIcons.h"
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

// A link on this computer says where it points, in its tooltip and spoken name, and carries its
// own badged icon; a file with unsaved edits is marked, a folder never is.
TEST(FileTreeItemModel, LinksSayWhereTheyPointAndUnsavedFilesAreMarked) {
    FileServicesFixture f;
    f.write("src/a.txt", "");
    f.write("notes.md", "");
    fs::create_symlink(f.root / "src" / "a.txt", f.root / "toA");
    fs::create_symlink(f.root / "src", f.root / "code");
    fs::create_symlink("/etc", f.root / "etc");
    fs::create_symlink(f.root / "notes.md", f.root / "<b>x");
    auto tree = treeOf(f);
    FileTreeItemModel items;
    items.setTree(tree);
    items.rowCount({});
    ASSERT_TRUE(f.until([&] { return items.rowCount({}) == 6; }));
    auto row = [&](const QString &name) {
        for (int i = 0; i < items.rowCount({}); ++i)
            if (items.data(items.index(i, 0, {}), Qt::DisplayRole).toString() == name)
                return items.index(i, 0, {});
        return QModelIndex();
    };
    const QModelIndex toA = row("toA"), code = row("code"), etc = row("etc");
    const QModelIndex notes = row("notes.md"), src = row("src");
    EXPECT_EQ(items.data(toA, Qt::ToolTipRole).toString().toStdString(),
              "\u201CtoA\u201D is a link to src/a.txt. Edits are saved to src/a.txt.");
    EXPECT_EQ(items.data(etc, Qt::AccessibleTextRole).toString(), "etc, a link to /etc");
    EXPECT_EQ(items.data(code, Qt::AccessibleTextRole).toString(), "code, a link to src");
    // A name that looks like markup is shown as written.
    const QString marked = items.data(row("<b>x"), Qt::ToolTipRole).toString();
    EXPECT_TRUE(!Qt::mightBeRichText(marked) || marked.contains("&lt;b&gt;x"))
        << marked.toStdString();
    // Nothing to say of a plain file: no tooltip at all.
    EXPECT_FALSE(items.data(notes, Qt::ToolTipRole).isValid());

    const auto icon = [&](const QModelIndex &index) {
        return qvariant_cast<QIcon>(items.data(index, Qt::DecorationRole)).cacheKey();
    };
    EXPECT_EQ(icon(src), FileIcons::icon(true, "").cacheKey());
    EXPECT_NE(icon(code), icon(src)) << "a linked folder carries the badge";
    EXPECT_NE(icon(toA), FileIcons::icon(false, "").cacheKey());

    const auto key = [&](const std::string &name) {
        return FileKey{std::nullopt, fs::canonical(f.root / name).string()};
    };
    EXPECT_TRUE(items.setUnsaved({key("notes.md"), key("src")}));
    EXPECT_FALSE(items.setUnsaved({key("notes.md"), key("src")})) << "the same set changes nothing";
    EXPECT_TRUE(items.data(notes, FileCellDelegate::UnsavedRole).toBool());
    EXPECT_EQ(items.data(notes, Qt::AccessibleTextRole).toString(), "notes.md, unsaved changes");
    EXPECT_FALSE(items.data(src, FileCellDelegate::UnsavedRole).toBool());
    // The link's file is the one with the edits, under its resolved key.
    EXPECT_TRUE(items.setUnsaved({key("src/a.txt")}));
    EXPECT_TRUE(items.data(toA, FileCellDelegate::UnsavedRole).toBool());
    EXPECT_FALSE(items.data(notes, FileCellDelegate::UnsavedRole).toBool());
    EXPECT_FALSE(items.data(src, FileCellDelegate::ReadingRole).toBool());
    items.setTree(nullptr);
    f.settle();
}

TEST(FileIcons, OneIconPerKindWhateverTheCaseOrName) {
    EXPECT_EQ(FileIcons::forFile("README.MD").cacheKey(),
              FileIcons::forFile("notes.md").cacheKey());
    EXPECT_EQ(FileIcons::forFile("Makefile").cacheKey(), FileIcons::forFile("LICENSE").cacheKey());
    EXPECT_EQ(FileIcons::extensionOf(".bashrc"), "");
    EXPECT_EQ(FileIcons::extensionOf("a/b.tar.gz"), "gz");
    EXPECT_EQ(FileIcons::extensionOf("trailing."), "");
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

// A notice standing where a folder's listing would be gets a taller row, which the outline sees
// through the delegate's size; a notice after a listing's rows and the file rows stay ordinary.
// Once a listing replaces the notice no taller row is left.
TEST(FileTreeItemModel, ANoticeInPlaceOfAListingGetsATallerRow) {
    FileServicesFixture f;
    f.write("gone/a.txt", "");
    f.write("notes.md", "");
    const FileLocation root{MachineID::fromIdentity("build-box"), f.root.string()};
    auto tree = std::make_shared<FileTreeModel>(root, false, f.local,
                                                FileTreeModel::canonicalRoot(root, *f.local),
                                                f.background, f.sleeper);
    FileTreeItemModel items;
    QTreeView view;
    auto *delegate = new FileCellDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&items);
    items.setTree(tree);
    ASSERT_TRUE(f.until([&] { return items.rowCount({}) == 2; }));
    EXPECT_FALSE(items.hasTallRows());

    std::filesystem::remove_all(f.root / "gone");
    EXPECT_EQ(items.rowCount(items.index(0, 0, {})), 0); // asking starts the failing listing
    ASSERT_TRUE(f.until([&] { return items.rowCount(items.index(0, 0, {})) == 1; }));
    EXPECT_TRUE(items.hasTallRows());
    const QModelIndex notice = items.index(0, 0, items.index(0, 0, {}));
    const QModelIndex file = items.index(1, 0, {});
    EXPECT_EQ(items.node(notice), nullptr);
    EXPECT_TRUE(notice.data(FileCellDelegate::NoticeInPlaceRole).toBool());
    EXPECT_FALSE(file.data(FileCellDelegate::NoticeInPlaceRole).toBool());
    QStyleOptionViewItem option;
    option.initFrom(&view);
    EXPECT_EQ(delegate->sizeHint(option, notice).height(), FileCellDelegate::noticeInPlaceHeight);
    EXPECT_LT(delegate->sizeHint(option, file).height(), FileCellDelegate::noticeInPlaceHeight);

    f.write("gone/b.txt", "");
    const FileTreeModel::Node gone = tree->rootNode()->children->front();
    FileServicesFixture::run(tree->refresh(gone));
    EXPECT_TRUE(tree->notices(*gone).empty());
    EXPECT_FALSE(items.hasTallRows());
    EXPECT_EQ(items.data(items.index(0, 0, items.index(0, 0, {})), Qt::DisplayRole).toString(),
              "b.txt");
    items.setTree(nullptr);
    f.settle();
}

} // namespace
} // namespace corvane::ui::testing
