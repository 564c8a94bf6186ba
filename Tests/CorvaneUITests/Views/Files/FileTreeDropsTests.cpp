#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Terminal/MachineFileDrag.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Files/FileTreeDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// An outline over a project with a folder src/, dropped on as the file manager would.
struct OutlineFixture : FileServicesFixture {
    WorkspaceFiles files{nullptr, &background, nullptr, &services};
    FileTreeItemModel items;
    QTreeView outline;
    FileTreeDrops drops{outline, items, files};
    std::vector<std::string> landed;

    OutlineFixture() {
        drops.onLanded = [this](const std::string &path) { landed.push_back(path); };
        fs::create_directories(root / "project/src");
        files.root().follow(root / "project", std::nullopt);
        files.setPanelVisible(true);
        EXPECT_TRUE(until([&] { return files.tree() && files.tree()->rootNode()->children; }));
        items.setTree(files.tree());
        outline.setModel(&items);
        outline.resize(300, 300);
        items.rowCount({});
        EXPECT_TRUE(until([&] { return items.rowCount({}) == 1; }));
    }
    ~OutlineFixture() {
        files.setAlert(std::nullopt);
        items.setTree(nullptr);
        settle();
    }
    QPoint onSrc() const { return outline.visualRect(items.index(0, 0, {})).center(); }
    QPoint below() const { return QPoint(20, 280); }
    static QMimeData *filesOf(const std::vector<fs::path> &paths) {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const fs::path &path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data->setUrls(urls);
        return data;
    }
    // Hovers until the volumes are known, then drops; the action the drop was taken with, or
    // IgnoreAction when it was refused.
    Qt::DropAction drop(QMimeData *data, QPoint at, Qt::KeyboardModifiers keys = {}) {
        const std::unique_ptr<QMimeData> owned(data);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        for (bool entering : {true, false}) {
            QDragMoveEvent hover(at, offered, data, Qt::LeftButton, keys);
            drops.hover(hover, entering);
            settle();
        }
        QDropEvent event(at, offered, data, Qt::LeftButton, keys);
        drops.drop(event);
        settle();
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
};

TEST(FileTreeDrops, FilesFromTheFileManagerMoveOnTheirVolumeAndCopyWithCtrl) {
    OutlineFixture f;
    const fs::path a = f.write("downloads/a b.txt", "a");
    const fs::path c = f.write("downloads/-c", "c");

    EXPECT_EQ(f.drop(OutlineFixture::filesOf({a}), f.onSrc(), Qt::ControlModifier), Qt::CopyAction);
    EXPECT_TRUE(f.until([&] { return fs::exists(f.root / "project/src/a b.txt"); }));
    EXPECT_TRUE(fs::exists(a));
    // The one arrived item is to be selected once the tree shows it.
    EXPECT_TRUE(f.until([&] { return !f.landed.empty(); }));
    EXPECT_EQ(f.landed, std::vector<std::string>{(f.root / "project/src/a b.txt").string()});

    // Empty space is the root folder; a plain drag from the same volume moves.
    EXPECT_EQ(f.drop(OutlineFixture::filesOf({c}), f.below()), Qt::MoveAction);
    EXPECT_TRUE(f.until([&] { return fs::exists(f.root / "project/-c"); }));
    EXPECT_FALSE(fs::exists(c));

    // Moving what already lies in the folder is refused; Ctrl copies it beside itself.
    const fs::path here = f.root / "project/-c";
    EXPECT_EQ(f.drop(OutlineFixture::filesOf({here}), f.below()), Qt::IgnoreAction);
    EXPECT_EQ(f.drop(OutlineFixture::filesOf({here}), f.below(), Qt::ControlModifier),
              Qt::CopyAction);
    EXPECT_TRUE(f.until([&] { return fs::exists(f.root / "project/-c 2"); }));
}

TEST(FileTreeDrops, DragsWithNothingUsableAreRefused) {
    OutlineFixture f;
    auto *web = new QMimeData;
    web->setUrls({QUrl("https://example.com/a.txt")});
    EXPECT_EQ(f.drop(web, f.onSrc()), Qt::IgnoreAction);

    // Files of another computer never land in a tree of this one.
    auto *remote = new QMimeData;
    remote->setData(QString::fromUtf8(MachineFileDrag::mimeType.data(),
                                      static_cast<qsizetype>(MachineFileDrag::mimeType.size())),
                    QByteArray::fromStdString(MachineFileDrag::encode(
                        {{MachineID::fromIdentity("box").rawValue(), "/srv/a.txt"}})));
    EXPECT_EQ(f.drop(remote, f.onSrc()), Qt::IgnoreAction);
    EXPECT_FALSE(fs::exists(f.root / "project/src/a.txt"));
}

// Rows of another computer are dragged as its record, with their paths as text.
TEST(FileTreeDrops, RemoteRowsCarryTheirComputerAndPath) {
    FileNode node;
    node.entry = FileEntry{fs::path("/srv/it's here.txt"), "it's here.txt", false};
    node.machine = MachineID::fromIdentity("box");
    const std::unique_ptr<QMimeData> data(FileTreeDrops::mimeData({&node}));
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_EQ(data->text(), "/srv/it's here.txt");
    const QByteArray payload = data->data(QString::fromUtf8(MachineFileDrag::mimeType.data()));
    EXPECT_EQ(MachineFileDrag::decode(std::string_view(payload.data(), payload.size())),
              (std::vector<MachineFileDrag::File>{
                  {MachineID::fromIdentity("box").rawValue(), "/srv/it's here.txt"}}));
}

} // namespace
} // namespace corvane::ui::testing
