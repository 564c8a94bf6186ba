/*
 * Checks the rules that decide where a drop on the file tree goes and whether it copies or moves.
 * Drags within the tree go through folder, which turns a row into a folder, and dropFolder, which
 * also refuses drops that would change nothing or put a folder inside itself. Drops from elsewhere
 * go through outsideDrop, which returns the files or rows to take, or nothing when the drop is
 * refused.
 */
#include "CorvaneUI/Files/Tree/FileDropRule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;
using Rule = FileDropRule;

// /p with src/ (holding lib/ and main.c) and notes.md.
struct SmallTree {
    // Members are initialised in the order they are declared, so each parent has to stand above
    // the nodes made with it.
    FileTreeModel::Node root = node("/p", true, nullptr);
    FileTreeModel::Node src = node("/p/src", true, root);
    FileTreeModel::Node lib = node("/p/src/lib", true, src);
    FileTreeModel::Node main = node("/p/src/main.c", false, src);
    FileTreeModel::Node notes = node("/p/notes.md", false, root);

    static FileTreeModel::Node node(const std::string &path, bool folder,
                                    const FileTreeModel::Node &parent) {
        auto made = std::make_shared<FileNode>();
        made->entry = FileEntry{fs::path(path), fs::path(path).filename().string(), folder};
        if (parent) {
            made->parent = parent;
            // The list of children stays unset until the first child arrives, so lib is a folder
            // without a list.
            if (!parent->children)
                parent->children.emplace();
            parent->children->push_back(made);
        }
        return made;
    }
};

TEST(FileDropRule, RowsDropOntoTheirFolderAndNeverIntoThemselves) {
    SmallTree t;
    // A file stands for the folder that holds it, and empty space for the root.
    EXPECT_EQ(Rule::folder(t.main.get(), t.root), t.src.get());
    EXPECT_EQ(Rule::folder(nullptr, t.root), t.root.get());
    EXPECT_EQ(Rule::folder(t.lib.get(), t.root), t.lib.get());
    // Without a root there is no folder to drop on, even when the row is one.
    EXPECT_EQ(Rule::folder(t.lib.get(), nullptr), nullptr);

    const struct {
        const char *what;
        FileNode *proposed;
        std::vector<FileNode *> dragged;
        // Null means the drop is refused. A file row is resolved first: src dropped on main.c
        // becomes src dropped on src, and is refused for that.
        FileNode *expected;
    } cases[] = {
        {"a file into a sibling folder", t.lib.get(), {t.main.get()}, t.lib.get()},
        {"a file onto a file of another folder", t.notes.get(), {t.main.get()}, t.root.get()},
        {"a file into empty space", nullptr, {t.main.get()}, t.root.get()},
        {"rows onto the folder they are in", t.src.get(), {t.main.get(), t.lib.get()}, nullptr},
        {"a file onto its own folder's file", t.main.get(), {t.main.get()}, nullptr},
        {"a folder onto itself", t.src.get(), {t.src.get()}, nullptr},
        {"a folder into its subfolder", t.lib.get(), {t.src.get()}, nullptr},
        {"a folder onto a file inside it", t.main.get(), {t.src.get()}, nullptr},
        {"nothing dragged", t.lib.get(), {}, nullptr},
    };
    for (const auto &one : cases)
        EXPECT_EQ(Rule::dropFolder(one.proposed, t.root, one.dragged), one.expected) << one.what;
}

TEST(FileDropRule, FilesFromOutsideMoveOnTheirVolumeAndCopyElsewhere) {
    const MachineID box = MachineID::fromIdentity("box");
    const MachineID other = MachineID::fromIdentity("other");
    // The trailing slash is deliberate input: y.txt has the parent /p/in, and the two must still
    // count as the same folder.
    const FileLocation here{std::nullopt, "/p/in/"};
    const FileLocation there{box, "/srv/in"};
    // Only x.txt lies elsewhere, yet the whole list is expected back; a move is refused only when,
    // as with inFolder, nothing would change place.
    const std::vector<fs::path> files = {"/home/a/x.txt", "/p/in/y.txt"};
    const std::vector<fs::path> inFolder = {"/p/in/y.txt"};
    // The first flag allows a copy, the second a move. With both allowed, the volume decides.
    const Rule::Allowed all{true, true}, copy{true, false}, move{false, true}, none{};
    using Drop = Rule::OutsideDrop;
    const auto copied = [](std::vector<fs::path> f) { return Drop{std::move(f), true, {}}; };
    const auto moved = [](std::vector<fs::path> f) { return Drop{std::move(f), false, {}}; };

    const struct {
        const char *what;
        std::vector<fs::path> files;
        // Rows are entries of another computer. They can only move within that computer, so one
        // row from elsewhere, or a target on this computer, refuses the whole drop.
        std::vector<std::pair<MachineID, std::string>> rows;
        Rule::Allowed allowed;
        FileLocation target;
        bool anotherVolume;
        std::optional<Drop> expected;
    } cases[] = {
        {"same volume moves", files, {}, all, here, false, moved(files)},
        {"Ctrl leaves copy", files, {}, copy, here, false, copied(files)},
        {"another volume copies", files, {}, all, here, true, copied(files)},
        {"Shift from another volume moves", files, {}, move, here, true, moved(files)},
        {"already in the folder: no move", inFolder, {}, all, here, false, std::nullopt},
        {"already in the folder, Ctrl: a copy", inFolder, {}, copy, here, false,
         copied(inFolder)},
        {"nothing allowed", files, {}, none, here, false, std::nullopt},
        {"to another computer: always a copy", files, {}, move, there, false, copied(files)},
        {"to another computer, nothing allowed", files, {}, none, there, false, std::nullopt},
        {"nothing dropped", {}, {}, all, here, false, std::nullopt},
        {"its own computer's rows move", {}, {{box, "/srv/a/"}}, all, there, false,
         Drop{{}, false, {FileLocation{box, "/srv/a"}}}},
        {"rows already in the folder", {}, {{box, "/srv/in/a"}}, all, there, false,
         std::nullopt},
        {"rows of another computer", {}, {{box, "/srv/a"}, {other, "/b"}}, all, there, false,
         std::nullopt},
        {"rows onto this computer", files, {{box, "/srv/a"}}, all, here, false, std::nullopt},
        {"rows that may not move", {}, {{box, "/srv/a"}}, copy, there, false, std::nullopt},
    };
    for (const auto &one : cases)
        EXPECT_EQ(Rule::outsideDrop(one.files, one.rows, one.allowed, one.target,
                                    one.anotherVolume),
                  one.expected)
            << one.what;
}

} // namespace
} // namespace corvane::ui::testing
