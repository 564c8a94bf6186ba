/*
 * Gives a test a workspace on a real folder, where trashing an entry is a rename the test can look
 * at afterwards. The constructor returns once the root's children are listed, so a test starts
 * with a loaded tree. The destructor clears the alert and forgets the open buffers while the
 * members still exist. Members are built in the order they are declared, and the later ones use
 * the earlier.
 */
#pragma once

#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A workspace over the folder "project" of a temporary folder, with the panel shown, whose file
// system puts removed entries in a trash folder of the test instead of the user's Trash.
struct TrashingWorkspaceFixture : FileServicesFixture {
    std::filesystem::path trash = root / ".trash-of-test";
    // The hook keeps this to reach trash, so it must not be called once the fixture is gone.
    std::shared_ptr<core::LocalProjectFileSystem> trashing =
        std::make_shared<core::LocalProjectFileSystem>(
            nullptr, nullptr, std::vector<std::filesystem::path>{root / "agent"}, root, true,
            [this](const std::filesystem::path &item) {
                std::filesystem::create_directories(trash);
                // Only the last part of the path is kept: project/a.txt ends up as
                // .trash-of-test/a.txt.
                std::filesystem::rename(item, trash / item.filename());
            });
    // withTrash reads trashing, so this has to stay declared below it.
    FileServices trashingServices{withTrash(), nullptr, 12};
    WorkspaceFiles files{nullptr, &background, nullptr, &trashingServices};

    // Swaps only the local file system; the rest stays as the base fixture makes it.
    FileSystems withTrash() {
        FileSystems systems = makeFileSystems();
        systems.local = trashing;
        return systems;
    }
    TrashingWorkspaceFixture() {
        std::filesystem::create_directories(root / "project");
        files.root().follow(root / "project", std::nullopt);
        files.setPanelVisible(true);
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a tree that never loads
        // is recorded as a failure and the test body still runs.
        EXPECT_TRUE(until([&] { return files.tree() && files.tree()->rootNode()->children; }));
    }
    ~TrashingWorkspaceFixture() {
        files.setAlert(std::nullopt);
        // The buffers are copied out first, because forget works on the store whose map this loop
        // walks.
        std::vector<BufferStore::Buffer> open;
        for (const auto &[key, buffer] : trashingServices.buffers().buffers())
            open.push_back(buffer);
        for (const auto &buffer : open)
            trashingServices.buffers().forget(buffer);
        settle();
    }
    // The failure shown: its message and its detail.
    std::string failure() const {
        // Empty text means that no alert is shown. A failure without a detail still ends in the
        // joining space.
        if (!files.alert())
            return "";
        const auto &value = files.alert()->value;
        if (const auto *failed = std::get_if<WorkspaceFiles::Alert::Failed>(&value))
            return failed->error.userMessage() + " " +
                   failed->error.underlyingDescription().value_or("");
        if (const auto *failed = std::get_if<WorkspaceFiles::Alert::FailedOnMachine>(&value))
            return failed->error.userMessage() + " " +
                   failed->error.underlyingDescription().value_or("");
        // A fixed text for other kinds keeps an unexpected question from passing for no alert.
        return "another alert";
    }
};

} // namespace corvane::ui::testing
