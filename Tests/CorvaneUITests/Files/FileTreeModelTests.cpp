#include "Files/FileServicesFixture.h"
#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "CorvaneCore/Files/FilePathText.h"

#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

using corvane::testing::FakeProjectFileSystem;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Folders as the test lays them out, each a listing or the error its listing throws; a folder
// never laid out fails, and watches stay open so that the test can report changes.
std::shared_ptr<FakeProjectFileSystem> treeListing(std::optional<MachineID> machine,
                                                   bool caseSensitive) {
    auto files = std::make_shared<FakeProjectFileSystem>(std::move(machine));
    files->caseSensitive = caseSensitive;
    files->unlaidFoldersFail = true;
    files->keepsWatches = true;
    return files;
}

struct TreeFixture : FileServicesFixture {
    std::shared_ptr<FakeProjectFileSystem> files;
    std::unique_ptr<FileTreeModel> tree;
    int rootChanges = 0;

    explicit TreeFixture(std::optional<MachineID> machine = std::nullopt, bool caseSensitive = true,
                         bool showsHidden = false)
        : files(treeListing(machine, caseSensitive)) {
        const FileLocation location{machine, "/p/root"};
        tree = std::make_unique<FileTreeModel>(location, showsHidden, files,
                                               caseSensitive ? "/p/root" : "/p/root", background,
                                               sleeper);
        tree->onChange = [this](FileNode *folder) {
            if (!folder)
                ++rootChanges;
        };
    }
    ~TreeFixture() {
        tree.reset();
        settle();
    }

    FileTreeModel::Node root() { return tree->rootNode(); }
    bool list(const FileTreeModel::Node &node) {
        return run(SharedRead<bool>::valueOf(tree->read(node, true))).value_or(false);
    }
    static std::vector<std::string> names(const std::vector<FileTreeModel::Node> &nodes) {
        std::vector<std::string> result;
        for (const auto &node : nodes)
            result.push_back(node->name());
        return result;
    }
    std::vector<std::string> childNames(const FileTreeModel::Node &node) {
        return names(node->children.value_or(std::vector<FileTreeModel::Node>{}));
    }
    FileTreeModel::Node child(const FileTreeModel::Node &node, const std::string &name) {
        for (const auto &one : *node->children)
            if (one->name() == name)
                return one;
        return nullptr;
    }
    // Lets the debounce pass and the listings it starts finish.
    void flush() {
        settle();
        sleeper.advance(FileTreeModel::flushDelay);
        settle();
    }
};

TEST(FileTreeModel, ListsFoldersFirstInNameOrderAndLeavesOutWhatIsNeverShown) {
    TreeFixture f;
    f.files->lay("/p/root", {{"file10", false},
                             {"b", false},
                             {".git", true},
                             {".DS_Store", false},
                             {".env", false},
                             {"notes.md.tmp.123.0123456789ab", false},
                             {"file9", false},
                             {"z", true}});
    EXPECT_TRUE(f.tree->rows(f.root()).empty()); // the first ask starts the listing
    EXPECT_TRUE(f.until([&] { return f.root()->children.has_value(); }));
    EXPECT_EQ(f.childNames(f.root()), (std::vector<std::string>{"z", "b", "file9", "file10"}));
    EXPECT_EQ(f.child(f.root(), "z")->key, "z");
    EXPECT_EQ(f.child(f.root(), "file9")->path(), "/p/root/file9");
    EXPECT_EQ(f.rootChanges, 1);

    f.tree->setShowsHidden(true);
    f.run(f.tree->refreshFinished());
    EXPECT_EQ(f.childNames(f.root()),
              (std::vector<std::string>{"z", ".env", "b", "file9", "file10"}));
}

TEST(FileTreeModel, ReListingKeepsNodesAndTellsWhetherRowsChanged) {
    TreeFixture f;
    f.files->lay("/p/root", {{"src", true}, {"x", false}, {"empty", true}});
    f.files->lay("/p/root/src", {{"a.c", false}});
    f.files->lay("/p/root/empty", {});
    EXPECT_TRUE(f.list(f.root()));
    const auto src = f.child(f.root(), "src");
    const auto empty = f.child(f.root(), "empty");
    EXPECT_TRUE(f.list(src));
    src->isExpanded = true;

    // An empty folder: true the first time, false on re-reading, and no notice either way.
    EXPECT_TRUE(f.list(empty));
    EXPECT_FALSE(f.list(empty));
    EXPECT_TRUE(empty->children->empty());
    EXPECT_TRUE(f.tree->notices(*empty).empty());

    // Unchanged names keep their node, expansion and children.
    EXPECT_FALSE(f.list(f.root()));
    EXPECT_EQ(f.child(f.root(), "src"), src);
    EXPECT_TRUE(src->isExpanded);
    EXPECT_EQ(f.childNames(src), std::vector<std::string>{"a.c"});

    // A file that became a folder under the same name is a new node, and the rows changed.
    const auto x = f.child(f.root(), "x");
    f.files->lay("/p/root", {{"src", true}, {"x", true}, {"empty", true}});
    EXPECT_TRUE(f.list(f.root()));
    EXPECT_NE(f.child(f.root(), "x"), x);
    EXPECT_TRUE(f.child(f.root(), "x")->isDirectory());
    EXPECT_TRUE(f.tree->folders().contains("x"));

    // A folder that went takes its subtree out of the folder table.
    f.files->lay("/p/root", {{"x", true}});
    EXPECT_TRUE(f.list(f.root()));
    EXPECT_FALSE(f.tree->folders().contains("src"));
}

TEST(FileTreeModel, KeysFoldLetterCaseOnlyWhereTheFileSystemDoes) {
    for (const bool caseSensitive : {true, false}) {
        TreeFixture f(std::nullopt, caseSensitive);
        f.files->lay("/p/root", {{"Src", true}});
        f.files->lay("/p/root/Src", {{"Main.c", false}});
        f.list(f.root());
        const auto src = f.child(f.root(), "Src");
        f.list(src);
        EXPECT_EQ(src->key, caseSensitive ? "Src" : "src");
        EXPECT_EQ(src->children->front()->key, caseSensitive ? "Src/Main.c" : "src/main.c");
        // Lookups follow the same rule.
        EXPECT_EQ(f.tree->loadedNode("/p/root/SRC/main.C") != nullptr, !caseSensitive);
        EXPECT_EQ(f.tree->loadedNode("/p/root/Src/Main.c"), src->children->front());
    }
}

TEST(FileTreeModel, TwoReadsOfOneFolderListInTurnAndTheLaterOneKeepsItsEntry) {
    TreeFixture f;
    f.files->lay("/p/root", {{"a", false}});
    auto first = f.tree->read(f.root(), true);
    auto second = f.tree->read(f.root(), true);
    EXPECT_EQ(f.tree->read(f.root(), false), second); // joining, not a third listing
    f.run(SharedRead<bool>::valueOf(first));
    f.run(SharedRead<bool>::valueOf(second));
    EXPECT_EQ(f.files->takeListedFolders(), (std::vector<std::string>{"/p/root", "/p/root"}));
}

TEST(FileTreeModel, ASlowReadIsMarkedAndUnmarkedWithoutAReloadWhenNothingChanged) {
    TreeFixture f;
    f.files->lay("/p/root", {{"a", false}});
    f.list(f.root());
    int progress = 0;
    f.tree->onProgressChange = [&](FileNode *) { ++progress; };
    // The pool is held back so that the listing is still out when the delay passes.
    QThreadPool &pool = f.background.pool();
    pool.setMaxThreadCount(1);
    std::mutex gate;
    gate.lock();
    pool.start([&] { std::lock_guard hold(gate); });
    auto read = f.tree->read(f.root(), true);
    EventLoop::drain();
    f.sleeper.advance(FileTreeModel::slowReadDelay);
    EventLoop::drain();
    EXPECT_TRUE(f.tree->isReadingSlowly(*f.root()));
    EXPECT_EQ(progress, 1);
    gate.unlock();
    f.run(SharedRead<bool>::valueOf(read));
    EXPECT_FALSE(f.tree->isReadingSlowly(*f.root()));
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(f.rootChanges, 1);
}

TEST(FileTreeModel, RemoteNoticesExplainWhatAFolderLacks) {
    const MachineID machine = MachineID::fromIdentity("build-box");
    TreeFixture f(machine);
    f.files->lay("/p/root", {{"one", true}, {"three", true}, {"gone", true}}, 0);
    f.files->lay("/p/root/one", {{"a", false}}, 1, "1 name can't be shown");
    f.files->lay("/p/root/three", {{"a", false}}, 3, "The listing stopped early.");
    f.files->lay("/p/root/gone", {{"sub", true}});
    f.list(f.root());
    const auto one = f.child(f.root(), "one");
    const auto three = f.child(f.root(), "three");
    const auto gone = f.child(f.root(), "gone");
    f.list(one);
    f.list(three);
    f.list(gone);

    ASSERT_EQ(f.tree->notices(*one).size(), 1u);
    EXPECT_EQ(f.tree->notices(*one)[0]->kind, FileNotice::Kind(FileNotice::NamesCantBeShown{1}));
    ASSERT_EQ(f.tree->notices(*three).size(), 2u);
    EXPECT_EQ(f.tree->notices(*three)[0]->kind, FileNotice::Kind(FileNotice::NamesCantBeShown{3}));
    EXPECT_EQ(f.tree->notices(*three)[1]->kind,
              FileNotice::Kind(FileNotice::ListingNotice{"The listing stopped early."}));
    // A re-listing with the same notices keeps their rows.
    const auto row = f.tree->notices(*one)[0];
    EXPECT_FALSE(f.list(one));
    EXPECT_EQ(f.tree->notices(*one)[0], row);

    // A folder that fails shows why instead of its rows, and its subfolders leave the tree.
    EXPECT_TRUE(f.tree->folders().contains("gone/sub"));
    f.files->fail("/p/root/gone", ProjectFileError::denied("Permission denied"));
    EXPECT_TRUE(f.list(gone));
    EXPECT_TRUE(gone->children->empty());
    EXPECT_FALSE(f.tree->folders().contains("gone/sub"));
    ASSERT_EQ(f.tree->notices(*gone).size(), 1u);
    EXPECT_TRUE(f.tree->notices(*gone)[0]->isInPlace());
    f.files->lay("/p/root/gone", {});
    f.list(gone);
    EXPECT_TRUE(f.tree->notices(*gone).empty());
}

TEST(FileTreeModel, AFolderUnreadWhileItsComputerIsAwayWaitsForTheAnswer) {
    const MachineID machine = MachineID::fromIdentity("build-box");
    TreeFixture f(machine);
    f.files->lay("/p/root", {{"kept", true}, {"new", true}});
    f.files->lay("/p/root/kept", {{"a", false}});
    f.list(f.root());
    const auto kept = f.child(f.root(), "kept");
    const auto fresh = f.child(f.root(), "new");
    f.list(kept);
    f.tree->startWatching();
    f.settle();

    f.files->fail("/p/root/kept", ProjectFileError::machineNotConnected(machine));
    f.files->fail("/p/root/new", ProjectFileError::machineNotConnected(machine));
    // A folder with a listing keeps it; one never listed shows only the notice.
    EXPECT_FALSE(f.list(kept));
    EXPECT_EQ(f.childNames(kept), std::vector<std::string>{"a"});
    EXPECT_TRUE(f.tree->notices(*kept).empty());
    EXPECT_FALSE(f.list(fresh));
    EXPECT_FALSE(fresh->children.has_value());
    ASSERT_EQ(f.tree->notices(*fresh).size(), 1u);
    EXPECT_EQ(f.tree->notices(*fresh)[0]->kind, FileNotice::Kind(FileNotice::UnreadWhileAway{}));
    f.files->takeListedFolders();
    EXPECT_EQ(f.tree->rows(fresh).size(), 1u);
    f.settle();
    EXPECT_TRUE(f.files->takeListedFolders().empty()); // asking again starts no read

    f.files->lay("/p/root/new", {{"b", false}});
    f.files->lay("/p/root/kept", {{"a", false}, {"c", false}});
    f.tree->answered(f.files);
    f.run(f.tree->refreshFinished());
    EXPECT_EQ(f.childNames(fresh), std::vector<std::string>{"b"});
    EXPECT_EQ(f.childNames(kept), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(f.tree->notices(*fresh).empty());
    EXPECT_TRUE(f.tree->isWatching());
}

TEST(FileTreeModel, ChangeReportsNameTheFolderHoldingTheChange) {
    using Hint = FileTreeModel::Hint;
    const auto changes = [](std::string path, FileChangeFlags flags = {}) {
        return ProjectFileEvent::changes({ProjectFileChange{std::move(path), Date(), flags}});
    };
    const struct {
        ProjectFileEvent event;
        bool folding;
        std::optional<Hint> expected;
    } cases[] = {
        {changes("/p/root/a/b.txt"), false, Hint{false, {"a"}}},
        {changes("/p/root/c.txt"), false, Hint{false, {""}}},
        {changes("/p/rootx/c.txt"), false, std::nullopt},
        {changes("/q/d"), false, std::nullopt},
        {changes("/p/root"), false, Hint{true, {}}},
        {changes("/p/root/x", FileChangeFlags::mustRescan), false, Hint{true, {}}},
        {changes("/elsewhere", FileChangeFlags::rootChanged), false, Hint{true, {}}},
        {changes("/p/root/A/B.txt"), true, Hint{false, {"a"}}},
        {changes("/p/root/A/B.txt"), false, Hint{false, {"A"}}},
        {ProjectFileEvent::startFailed("limit"), false, std::nullopt},
    };
    for (const auto &one : cases)
        EXPECT_EQ(FileTreeModel::hint(one.event, "/p/root", one.folding), one.expected)
            << std::get<ProjectFileEvent::Changes>(one.event.value).changes.size();
}

TEST(FileTreeModel, ABurstOfChangesListsEachLoadedFolderOnceParentsFirst) {
    TreeFixture f;
    f.files->lay("/p/root", {{"a", true}, {"never", true}});
    f.files->lay("/p/root/a", {{"b", true}});
    f.files->lay("/p/root/a/b", {});
    f.list(f.root());
    const auto a = f.child(f.root(), "a");
    f.list(a);
    f.list(f.child(a, "b"));
    f.tree->startWatching();
    EXPECT_TRUE(f.until([&] { return !f.files->feeds.empty(); }));
    f.files->takeListedFolders();
    // The loaded folders are listed once when the watch is in place.
    std::vector<std::string> relisted;
    ASSERT_TRUE(f.until([&] {
        f.flush();
        for (std::string &folder : f.files->takeListedFolders())
            relisted.push_back(std::move(folder));
        return relisted.size() >= 3;
    }));
    EXPECT_EQ(relisted, (std::vector<std::string>{"/p/root", "/p/root/a", "/p/root/a/b"}));

    ASSERT_TRUE(f.files->report("/p/root", {"/p/root/a/b/x", "/p/root/a/b/y", "/p/root/a/z",
                                            "/p/root/q", "/p/root/never/n"}));
    f.settle();
    EXPECT_TRUE(f.files->takeListedFolders().empty()); // nothing before the delay
    // The report crosses a thread of its own, so the delay is let pass until it has come.
    std::vector<std::string> listed;
    ASSERT_TRUE(f.until([&] {
        f.flush();
        listed = f.files->takeListedFolders();
        return !listed.empty();
    }));
    EXPECT_EQ(listed, (std::vector<std::string>{"/p/root", "/p/root/a", "/p/root/a/b"}));

    // A report naming only a folder never listed costs nothing.
    ASSERT_TRUE(f.files->report("/p/root", {"/p/root/never/m"}));
    f.flush();
    EXPECT_TRUE(f.files->takeListedFolders().empty());

    f.tree->stopWatching();
    EXPECT_FALSE(f.tree->isWatching());
}

TEST(FileTreeModel, WhatChangedBeforeTheWatchLandedIsListedOnceItHas) {
    TreeFixture f;
    f.files->lay("/p/root", {{"a", true}});
    f.files->lay("/p/root/a", {});
    f.list(f.root());
    f.list(f.child(f.root(), "a"));
    // Made after the listings and before the watch: no event will ever tell of them.
    f.files->lay("/p/root", {{"a", true}, {"new.txt", false}});
    f.files->lay("/p/root/a", {{"inner.txt", false}});
    f.tree->startWatching();
    EXPECT_TRUE(f.until([&] {
        f.flush();
        return f.childNames(f.root()) == std::vector<std::string>{"a", "new.txt"} &&
               f.childNames(f.child(f.root(), "a")) == std::vector<std::string>{"inner.txt"};
    }));
}

TEST(FileTreeModel, TheHomeFolderIsNeverWatched) {
    TreeFixture f;
    auto home = std::make_unique<FileTreeModel>(FileLocation{std::nullopt, "/home"}, false, f.files,
                                                "/home", f.background, f.sleeper);
    home->startWatching();
    EXPECT_FALSE(home->isWatching());
    f.tree->startWatching();
    EXPECT_TRUE(f.tree->isWatching());
}

TEST(FileTreeModel, AMovedFolderIsListedAtItsNewPlaceAndStaysExpanded) {
    TreeFixture f;
    f.files->lay("/p/root", {{"docs", true}, {"assets", true}});
    f.files->lay("/p/root/docs", {{"img", true}, {"imgx", true}});
    f.files->lay("/p/root/docs/img", {{"raw", true}});
    f.files->lay("/p/root/docs/img/raw", {});
    f.files->lay("/p/root/docs/imgx", {});
    f.files->lay("/p/root/assets", {});
    f.tree->expand({"docs/img/raw", "docs/imgx", "assets", "docs", "docs/img"});
    f.run(f.tree->expansionFinished());
    EXPECT_EQ(f.tree->expandedPaths(), (std::vector<std::string>{"assets", "docs", "docs/img",
                                                                 "docs/img/raw", "docs/imgx"}));
    f.files->takeListedFolders();

    f.files->lay("/p/root/docs", {{"imgx", true}});
    f.files->lay("/p/root/assets", {{"img", true}});
    f.files->lay("/p/root/assets/img", {{"raw", true}});
    f.files->lay("/p/root/assets/img/raw", {});
    f.tree->entryMoved("/p/root/docs/img", "/p/root/assets/img");
    f.run(f.tree->refreshFinished());
    const auto listed = f.files->takeListedFolders();
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 2),
              (std::vector<std::string>{"/p/root/docs", "/p/root/assets"}));
    EXPECT_EQ(
        f.tree->expandedPaths(),
        (std::vector<std::string>{"assets", "assets/img", "assets/img/raw", "docs", "docs/imgx"}));

    // A new name inside one folder lists it once; changes outside the tree list nothing.
    f.tree->entryMoved("/p/root/docs/imgx", "/p/root/docs/imgy");
    f.tree->entryChanged("/p/other/a.txt");
    f.tree->entryChanged("/p/root/docs/never/a.txt");
    f.run(f.tree->refreshFinished());
    EXPECT_EQ(f.files->takeListedFolders(), std::vector<std::string>{"/p/root/docs"});
}

// Paths outside the root, also beside it under a longer name, have no relative path; an entry is
// found by its parent, so the root itself is no entry of its tree.
TEST(FileTreeModel, RelativePathsAreSeparatorAware) {
    TreeFixture f;
    const struct {
        std::string path;
        std::optional<std::string> relative;
        std::optional<std::string> entry;
    } cases[] = {
        {"/p/root", "", std::nullopt},
        {"/p/root/", "", std::nullopt},
        {"/p/rootx", std::nullopt, std::nullopt},
        {"/p/rootx/a.txt", std::nullopt, std::nullopt},
        {"/p/root/old.txt", "old.txt", "old.txt"},
        {"/p/root/b/c.txt", "b/c.txt", "b/c.txt"},
        {"/p/root/a/../b.txt", "b.txt", "b.txt"},
        {"/p/other.txt", std::nullopt, std::nullopt},
    };
    for (const auto &one : cases) {
        EXPECT_EQ(f.tree->relativePath(one.path), one.relative) << one.path;
        EXPECT_EQ(f.tree->relativeEntry(one.path), one.entry) << one.path;
    }
}

// A restore lists each saved folder's way from the root and opens only the saved folders; one
// that no longer exists is skipped, and until the walk ends the saved list counts as expanded.
TEST(FileTreeModel, ExpandingSkipsFoldersThatNoLongerExist) {
    TreeFixture f;
    f.files->lay("/p/root", {{"a", true}, {"c", true}, {"f.txt", false}});
    f.files->lay("/p/root/a", {{"b", true}});
    f.files->lay("/p/root/a/b", {});
    f.files->lay("/p/root/c", {});
    EXPECT_TRUE(f.tree->expandedPaths().empty());
    f.tree->expand({"gone/x", "a/b", "f.txt", "c"});
    EXPECT_EQ(f.tree->expandedPaths(), (std::vector<std::string>{"a/b", "c", "f.txt", "gone/x"}));
    f.run(f.tree->expansionFinished());
    EXPECT_EQ(f.tree->expandedPaths(), (std::vector<std::string>{"a/b", "c"}));
    EXPECT_FALSE(f.child(f.root(), "a")->isExpanded);
    EXPECT_FALSE(f.child(f.root(), "f.txt")->isExpanded);
    const auto listed = f.files->takeListedFolders();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "/p/root"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "/p/root/a"), 1);
    EXPECT_EQ(f.rootChanges, 2); // the root's first listing, then the expansion once
}

// A remote root behind a link is listed through the resolved path, which is asked for once and
// reused; a resolution that fails lists the given path and is tried again at the next read.
// Entries keep paths under the root as it was named, also below a folder listed through its own
// resolved path.
TEST(FileTreeModel, ARemoteRootBehindALinkIsResolvedOnceAndKeepsItsPaths) {
    TreeFixture f(MachineID::fromIdentity("build-box"));
    f.files->lay("/p/root", {{"a.txt", false}});
    f.files->lay("/p/real", {{"src", true}, {"a.txt", false}});
    f.files->lay("/p/real/src", {{"main.c", false}});
    f.files->links["/p/root"] = "/p/real/";
    f.files->resolveFails = true;
    f.list(f.root());
    f.files->resolveFails = false;
    EXPECT_TRUE(f.list(f.root()));
    EXPECT_FALSE(f.list(f.root()));
    EXPECT_EQ(f.files->takeListedFolders(),
              (std::vector<std::string>{"/p/root", "/p/real", "/p/real"}));
    EXPECT_EQ(f.files->resolves, 2);
    EXPECT_EQ(f.child(f.root(), "a.txt")->path(), "/p/root/a.txt");
    const auto src = f.child(f.root(), "src");
    EXPECT_EQ(src->path(), "/p/root/src");
    f.list(src);
    EXPECT_EQ(f.files->takeListedFolders(), std::vector<std::string>{"/p/real/src"});
    EXPECT_EQ(src->children->front()->path(), "/p/root/src/main.c");
    EXPECT_EQ(src->children->front()->resolvedKey().path, "/p/real/src/main.c");
}

// A read of a remote root asked for while another is still out waits for it and lists the
// resolved root again, as a save's change and the watch's report of it both ask.
TEST(FileTreeModel, AReadOfARemoteRootAskedWhileOneIsOutListsTheResolvedRoot) {
    TreeFixture f(MachineID::fromIdentity("build-box"));
    f.files->lay("/p/real", {{"notes.txt", false}});
    f.files->links["/p/root"] = "/p/real";
    f.list(f.root());
    const auto first = f.tree->read(f.root(), true);
    const auto second = f.tree->read(f.root(), true);
    // Both reads settle, neither fails.
    EXPECT_TRUE(f.run(SharedRead<bool>::valueOf(second)).has_value());
    EXPECT_TRUE(f.run(SharedRead<bool>::valueOf(first)).has_value());
    EXPECT_EQ(f.files->takeListedFolders(),
              (std::vector<std::string>{"/p/real", "/p/real", "/p/real"}));
    EXPECT_EQ(f.childNames(f.root()), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(f.tree->notices(*f.root()).empty());
}

std::size_t watchedCount(FakeProjectFileSystem &files) {
    std::lock_guard guard(files.lock);
    return files.watches.size();
}

// A remote root watches the root and the folders shown through expanded folders, nothing below a
// collapsed one. A report from a watched folder lists it again, and one saying the folder itself
// went lists its parent too.
TEST(FileTreeModel, ARemoteRootWatchesItsShownFolders) {
    TreeFixture f(MachineID::fromIdentity("build-box"));
    f.files->lay("/p/root", {{"a", true}, {"b", true}});
    f.files->lay("/p/root/a", {{"inner", true}});
    f.files->lay("/p/root/a/inner", {});
    f.files->lay("/p/root/b", {});
    f.list(f.root());
    const auto a = f.child(f.root(), "a");
    f.list(a);
    f.list(f.child(a, "inner"));
    f.list(f.child(f.root(), "b"));
    f.child(a, "inner")->isExpanded = true;
    f.tree->startWatching();
    ASSERT_TRUE(f.until([&] { return watchedCount(*f.files) == 1; }));
    a->isExpanded = true;
    f.tree->shownFoldersChanged();
    ASSERT_TRUE(f.until([&] { return watchedCount(*f.files) == 3; }));
    // Each stream is asked for on a thread of its own, so they may come in any order.
    const auto watched = [&](std::size_t from) {
        std::lock_guard guard(f.files->lock);
        // Each watch is of one folder: the first it was asked for.
        std::vector<std::string> paths;
        for (std::size_t at = from; at < f.files->watches.size(); ++at)
            paths.push_back(f.files->watches[at].front());
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(watched(0), (std::vector<std::string>{"/p/root", "/p/root/a", "/p/root/a/inner"}));
    f.files->takeListedFolders();

    ASSERT_TRUE(
        f.files->report("/p/root/a/inner", {"/p/root/a/inner"}, FileChangeFlags::rootChanged));
    std::vector<std::string> listed;
    ASSERT_TRUE(f.until([&] {
        f.flush();
        listed = f.files->takeListedFolders();
        return !listed.empty();
    }));
    EXPECT_EQ(listed, (std::vector<std::string>{"/p/root/a", "/p/root/a/inner"}));

    // Collapsing a stops the watches below it; expanding it again starts new ones.
    a->isExpanded = false;
    f.tree->shownFoldersChanged();
    a->isExpanded = true;
    f.tree->shownFoldersChanged();
    ASSERT_TRUE(f.until([&] { return watchedCount(*f.files) == 5; }));
    EXPECT_EQ(watched(3), (std::vector<std::string>{"/p/root/a", "/p/root/a/inner"}));
}

TEST(FileTreeModel, ListsARealFolderOfThisComputer) {
    FileServicesFixture f;
    f.write("src/main.c", "int main;");
    f.write("a file 'q' $(x)", "x");
    f.write("-dash", "x");
    FileTreeModel tree(FileLocation{std::nullopt, f.root.string()}, false, f.local,
                       FileTreeModel::canonicalRoot({std::nullopt, f.root.string()}, *f.local),
                       f.background, f.sleeper);
    f.run(SharedRead<bool>::valueOf(tree.read(tree.rootNode(), false)));
    std::vector<std::string> names;
    for (const auto &node : *tree.rootNode()->children)
        names.push_back(node->name());
    EXPECT_EQ(names, (std::vector<std::string>{"src", "-dash", "a file 'q' $(x)"}));
    const auto src = tree.rootNode()->children->front();
    EXPECT_EQ(f.run(tree.node("src/main.c", true))->path(), (f.root / "src/main.c").string());
    EXPECT_TRUE(src->children.has_value());
    EXPECT_EQ(tree.relativeEntry((f.root / "src/main.c").string()), "src/main.c");
    EXPECT_EQ(tree.relativePath(f.root.string() + "x/a"), std::nullopt);
    f.settle();
}

} // namespace
} // namespace corvane::ui::testing
