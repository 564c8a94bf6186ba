/*
 * Removes folders and links through WorkspaceFiles::remove and checks which tabs, buffers and
 * remembered tabs are left. RemovedFixture gives the workspace file services whose local file
 * system moves removed items into a trash folder under root. The tests open files, edit a buffer,
 * remove something, then compare editors(), restoredFiles and the unsaved buffers. Edits go when
 * the file itself was removed, but stay listed when only a link to it went.
 */
#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/FileTreeModel.h"
#include "CorvaneUI/Files/WorkspaceFiles.h"

#include <QTextCursor>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// A workspace over a temporary folder whose removals go to a trash folder of the test.
struct RemovedFixture : FileServicesFixture {
    fs::path trash = root / ".trash-of-test";
    std::shared_ptr<core::LocalProjectFileSystem> trashing =
        std::make_shared<core::LocalProjectFileSystem>(
            nullptr, nullptr, std::vector<fs::path>{}, root, true, [this](const fs::path &item) {
                // Removing project/sub moves it to .trash-of-test/sub: only the last part of the
                // path is kept.
                fs::create_directories(trash);
                fs::rename(item, trash / item.filename());
            });
    // withTrash() reads trashing, so trashing must be declared above this member. The workspace
    // below takes this member's address and is destroyed before it.
    FileServices trashingServices{withTrash(), nullptr, 12};
    WorkspaceFiles files{nullptr, &background, nullptr, &trashingServices};
    MachineID far = *MachineID::fromRawValue("0123456789ab");

    FileSystems withTrash() {
        FileSystems systems = makeFileSystems();
        systems.local = trashing;
        return systems;
    }
    RemovedFixture() { show("project"); }
    ~RemovedFixture() {
        files.setAlert(std::nullopt);
        std::vector<BufferStore::Buffer> open;
        // The buffers are copied out first, so forget() is not called while the store's map is
        // being walked.
        for (const auto &[key, buffer] : trashingServices.buffers().buffers())
            open.push_back(buffer);
        for (const auto &buffer : open)
            trashingServices.buffers().forget(buffer);
        settle();
    }
    void show(const std::string &folder) {
        fs::create_directories(root / folder);
        files.follow(root / folder, std::nullopt);
    }
    FileLocation at(const std::string &relative) const {
        return FileLocation{std::nullopt, (root / relative).string()};
    }
    // Opens a file into a tab of the shown root and waits until it has loaded.
    const WorkspaceFiles::Editor &open(const FileLocation &file) {
        files.open(file, std::nullopt, false);
        EXPECT_TRUE(until([&] {
            // A failed load ends the wait too, as with gone.txt: the front editor only has to be
            // this file and no longer loading.
            const WorkspaceFiles::Editor *front = files.frontEditor();
            return front && front->location == file && !front->isLoading();
        }));
        // This refers to the workspace's own editor, so the tests take the shared buffer from it
        // before they remove anything.
        return *files.frontEditor();
    }
    std::vector<std::string> paths(const std::string &root) const {
        std::vector<std::string> found;
        // The parameter hides the fixture's root, hence this->root. A root without a group gives
        // an empty list, just like a group without tabs.
        auto group = files.editors().find(FileKey{std::nullopt, (this->root / root).string()});
        if (group != files.editors().end())
            for (const auto &tab : group->second.files)
                found.push_back(fs::relative(tab.location.path, this->root).string());
        return found;
    }
};

TEST(WorkspaceRemovedEntries, RemovingAFolderClosesEveryTabOfItAndForgetsItsRestoredTabs) {
    RemovedFixture f;
    f.write("project/sub/a.txt", "a");
    // The length is passed because the first byte is zero; read as a C string, the text would be
    // empty.
    f.write("project/sub/pic.bin", std::string("\0\1\2\3", 4));
    f.write("project/keep.txt", "k");
    std::shared_ptr<EditorBuffer> edited =
        f.open(f.at("project/sub/a.txt")).buffer()->shared_from_this();
    QTextCursor(&edited->document()).insertText("unsaved ");
    EXPECT_FALSE(f.open(f.at("project/sub/pic.bin")).buffer()) << "a card";
    EXPECT_TRUE(f.open(f.at("project/sub/gone.txt")).isFailure()) << "a failure";
    f.open(f.at("project/keep.txt"));
    // The same path on another computer is another file.
    f.open(FileLocation{f.far, (f.root / "project/sub/a.txt").string()});
    // This makes a second group with a tab on the same file, and leaves the project group in the
    // background when the removal runs.
    f.show("other");
    f.open(f.at("project/sub/a.txt"));

    const FileLocation other{f.far, "/elsewhere"};
    // One entry has only a removed path, one mixes a kept and a removed path, and one belongs to
    // the other computer. No b.md is ever written, so its entry has to be matched by path.
    f.files.restoredFiles = {
        {FileKey{std::nullopt, "/r1"},
         {FileLocation{std::nullopt, "/r1"}, {f.at("project/sub/a.txt").path}, std::nullopt, {}}},
        {FileKey{std::nullopt, "/r2"},
         {FileLocation{std::nullopt, "/r2"},
          {f.at("project/keep.txt").path, f.at("project/sub/b.md").path},
          f.at("project/sub/b.md").path,
          {f.at("project/sub/b.md").path}}},
        {FileKey{f.far, "/elsewhere"}, {other, {f.at("project/sub/a.txt").path}, std::nullopt, {}}},
    };

    f.run(f.files.remove({f.at("project/sub")}));
    EXPECT_FALSE(fs::exists(f.root / "project/sub"));
    EXPECT_EQ(f.paths("project"),
              (std::vector<std::string>{"project/keep.txt", "project/sub/a.txt"}))
        << "the card, the failure and the text tab went; the other computer's tab stayed";
    // paths() drops the machine, so the remaining project/sub/a.txt is checked here to be the far
    // one.
    ASSERT_EQ(f.files.editors()
                  .at(FileKey{std::nullopt, (f.root / "project").string()})
                  .files.back()
                  .machine(),
              f.far);
    EXPECT_TRUE(f.paths("other").empty()) << "every group, not only the shown one";
    EXPECT_TRUE(f.trashingServices.buffers().unsavedBuffers().empty())
        << "the edits went with the file, as the removal asked";

    EXPECT_FALSE(f.files.restoredFiles.contains(FileKey{std::nullopt, "/r1"}));
    // /r2 keeps keep.txt, while the two later fields that named b.md are emptied. /r1 had nothing
    // else and is gone as a whole.
    const WorkspaceFiles::RestoredTabs kept{
        FileLocation{std::nullopt, "/r2"}, {f.at("project/keep.txt").path}, std::nullopt, {}};
    EXPECT_EQ(f.files.restoredFiles.at(FileKey{std::nullopt, "/r2"}), kept);
    EXPECT_EQ(f.files.restoredFiles.at(FileKey{f.far, "/elsewhere"}).files.size(), 1u);
}

TEST(WorkspaceRemovedEntries, ATabReachedThroughARemovedLinkClosesButKeepsItsEdits) {
    RemovedFixture f;
    f.write("elsewhere/notes.txt", "n");
    fs::create_symlink(f.root / "elsewhere", f.root / "project/link");
    const WorkspaceFiles::Editor &tab = f.open(f.at("project/link/notes.txt"));
    std::shared_ptr<EditorBuffer> buffer = tab.buffer()->shared_from_this();
    QTextCursor(&buffer->document()).insertText("mine ");

    // Renaming a symbolic link moves the link and not its target, so notes.txt stays on disk and
    // its edits still have a file to belong to.
    f.run(f.files.remove({f.at("project/link")}));
    EXPECT_TRUE(fs::exists(f.root / "elsewhere/notes.txt")) << "only the link went";
    EXPECT_TRUE(f.paths("project").empty());
    EXPECT_EQ(f.trashingServices.buffers().unsavedBuffers(),
              (std::vector<BufferStore::Buffer>{buffer}))
        << "still listed with the unsaved files";
    EXPECT_EQ(buffer->text(), "mine n");
}

} // namespace
} // namespace corvane::ui::testing
