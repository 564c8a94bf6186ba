#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Files/FileCellDelegate.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"

#include "model/ProjectFileError.h"

#include "BenchmarkApplication.h"
#include "Painting.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::PaintCounter;
using corvane::benchmarks::paintedBy;

namespace {

namespace fs = std::filesystem;

struct Folder {
    QTemporaryDir temporary;
    fs::path root{temporary.path().toStdString()};
    Background background{2};
    TimerSleeper sleeper;
    std::shared_ptr<core::LocalProjectFileSystem> files =
        std::make_shared<core::LocalProjectFileSystem>(nullptr, nullptr, std::vector<fs::path>{},
                                                       "/nonexistent", true);

    explicit Folder(int entries) {
        for (int i = 0; i < entries; ++i)
            std::ofstream(root / ("file" + std::to_string(i) + ".txt")) << "x";
    }
    std::unique_ptr<FileTreeModel> tree() {
        const FileLocation location{std::nullopt, root.string()};
        return std::make_unique<FileTreeModel>(location, false, files,
                                               FileTreeModel::canonicalRoot(location, *files),
                                               background, sleeper);
    }
    void waitFor(const std::function<bool()> &done) {
        while (!done()) {
            background.pool().waitForDone(1);
            EventLoop::drain();
        }
    }
};

// An outline set up as the file panel sets up its own.
void likeThePanel(QTreeView &view) {
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.resize(300, 800);
}

// Draws the outline as the panel would show it, into an image (no window is shown); false (the
// benchmark failed) when its rows got no paint event.
bool drawn(benchmark::State &state, QTreeView &view, const PaintCounter &rows) {
    return paintedBy(state, rows, [&] { view.grab(); });
}

// From asking for a folder of 10,000 entries to its first rows painted in the panel's outline.
// The processor time is the main thread's; the wall time includes the listing.
void BM_FileTreeFirstRows(benchmark::State &state) {
    application();
    Folder folder(10000);
    for (auto _ : state) {
        auto tree = folder.tree();
        FileTreeItemModel items;
        QTreeView view;
        likeThePanel(view);
        PaintCounter rows(view.viewport());
        view.setModel(&items);
        items.setTree(std::shared_ptr<FileTreeModel>(tree.release()));
        // Asking for the root's rows starts its listing, as the outline's first paint does.
        benchmark::DoNotOptimize(items.rowCount({}));
        folder.waitFor([&] { return items.tree()->rootNode()->children.has_value(); });
        if (!drawn(state, view, rows))
            break;
        benchmark::DoNotOptimize(items.rowCount({}));
    }
}
BENCHMARK(BM_FileTreeFirstRows)->Unit(benchmark::kMillisecond);

// The main thread's share of a refresh after 1,000 of 10,000 files changed: merging the new
// listing into the tree (the listing itself and its sorting run in the background).
void BM_FileTreeRefreshMerge(benchmark::State &state) {
    application();
    Folder folder(10000);
    auto tree = folder.tree();
    tree->read(tree->rootNode(), false);
    folder.waitFor([&] { return tree->rootNode()->children.has_value(); });
    for (int i = 0; i < 1000; ++i)
        fs::rename(folder.root / ("file" + std::to_string(i) + ".txt"),
                   folder.root / ("new" + std::to_string(i) + ".txt"));
    const FileTreeModel::Sorting sorting = tree->sorting(tree->rootNode());
    FolderListing back = folder.files->list(folder.root.string(), false);
    const FileTreeModel::SortedListing changed = FileTreeModel::sorted(sorting, back);
    // Back to the first names, so that every round merges 1,000 changes.
    for (auto &entry : back.entries)
        if (entry.name.starts_with("new"))
            entry.name = "file" + entry.name.substr(3);
    const FileTreeModel::SortedListing first = FileTreeModel::sorted(sorting, std::move(back));
    std::uint64_t serial = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        FileTreeModel::SortedListing answer = changed;
        state.ResumeTiming();
        benchmark::DoNotOptimize(tree->finish(tree->rootNode(), ++serial, std::move(answer)));
        state.PauseTiming();
        tree->finish(tree->rootNode(), ++serial, first);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FileTreeRefreshMerge)->Unit(benchmark::kMillisecond);

// Times the main thread's whole share of a refresh of the root after 1,000 of its 10,000 shown
// files changed: the merge, the outline's update and its next paint. Every tenth file is renamed,
// so that the rows that leave lie apart.
void refreshShown(benchmark::State &state, Folder &folder, FileTreeModel &tree, QTreeView &view,
                  const PaintCounter &rows) {
    const FileTreeModel::Sorting sorting = tree.sorting(tree.rootNode());
    const FileTreeModel::SortedListing first =
        FileTreeModel::sorted(sorting, folder.files->list(folder.root.string(), false));
    for (int i = 0; i < 10000; i += 10)
        fs::rename(folder.root / ("file" + std::to_string(i) + ".txt"),
                   folder.root / ("new" + std::to_string(i) + ".txt"));
    const FileTreeModel::SortedListing changed =
        FileTreeModel::sorted(sorting, folder.files->list(folder.root.string(), false));
    std::uint64_t serial = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        FileTreeModel::SortedListing answer = changed;
        state.ResumeTiming();
        tree.finish(tree.rootNode(), ++serial, std::move(answer));
        if (!drawn(state, view, rows))
            break;
        state.PauseTiming();
        tree.finish(tree.rootNode(), ++serial, first);
        const bool back = drawn(state, view, rows);
        state.ResumeTiming();
        if (!back)
            break;
    }
}

void BM_FileTreeRefreshShown(benchmark::State &state) {
    application();
    Folder folder(10000);
    std::shared_ptr<FileTreeModel> tree(folder.tree().release());
    FileTreeItemModel items;
    QTreeView view;
    likeThePanel(view);
    PaintCounter rows(view.viewport());
    view.setModel(&items);
    items.setTree(tree);
    benchmark::DoNotOptimize(items.rowCount({}));
    folder.waitFor([&] { return tree->rootNode()->children.has_value(); });
    if (drawn(state, view, rows))
        refreshShown(state, folder, *tree, view, rows);
}
BENCHMARK(BM_FileTreeRefreshShown)->Unit(benchmark::kMillisecond);

// The same refresh in an outline drawn by the panel's delegate, on a remote root whose first
// folder, above the files, could not be read: its notice stands in place of the listing in a
// taller row. Argument 0 keeps uniform row heights (the notice as tall as a file row); 1 gives
// them up, as the panel does while such a notice shows.
void BM_FileTreeRefreshShownWithNotice(benchmark::State &state) {
    application();
    Folder folder(10000);
    fs::create_directory(folder.root / "gone");
    const FileLocation location{MachineID::fromIdentity("bench-box"), folder.root.string()};
    auto tree = std::make_shared<FileTreeModel>(
        location, false, folder.files, FileTreeModel::canonicalRoot(location, *folder.files),
        folder.background, folder.sleeper);
    FileTreeItemModel items;
    QTreeView view;
    likeThePanel(view);
    PaintCounter rows(view.viewport());
    view.setItemDelegate(new FileCellDelegate(&view));
    view.setModel(&items);
    items.setTree(tree);
    benchmark::DoNotOptimize(items.rowCount({}));
    folder.waitFor([&] { return tree->rootNode()->children.has_value(); });
    const FileTreeModel::Node gone = tree->rootNode()->children->front();
    tree->finish(gone, 0, std::make_exception_ptr(ProjectFileError::denied("Permission denied")));
    view.expand(items.indexOf(gone.get()));
    view.setUniformRowHeights(state.range(0) == 0 || !items.hasTallRows());
    view.doItemsLayout();
    if (drawn(state, view, rows))
        refreshShown(state, folder, *tree, view, rows);
}
BENCHMARK(BM_FileTreeRefreshShownWithNotice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
