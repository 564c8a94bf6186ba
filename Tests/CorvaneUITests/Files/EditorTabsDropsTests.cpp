/*
 * Drops files onto the editor tabs of a workspace and checks the order of the strip, the front
 * tab, the request for the keyboard and the answer whether anything was taken. The fixture opens
 * three real files in turn and waits for each to load, so a test starts from the strip a, b, c
 * with c in front.
 */
#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// A workspace whose root is a folder of this computer, with three tabs open in it.
struct DropFixture : FileServicesFixture {
    WorkspaceFiles files{nullptr, &background, nullptr, &services};

    DropFixture() {
        fs::create_directories(root / "project");
        files.root().follow(root / "project", std::nullopt);
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            openTab(write(std::string("project/") + name, name));
    }
    void openTab(const fs::path &path) {
        files.editorTabs().open(FileLocation{std::nullopt, path.string()}, std::nullopt, false);
        EXPECT_TRUE(until([&] { return !files.editorTabs().frontEditor()->isLoading(); }));
    }
    // Tabs are told apart by file name alone, so a test must not open two files of the same name;
    // a name with no tab gives a default Uuid.
    Uuid tabOf(const std::string &name) const {
        for (const auto &tab : files.editorTabs().tabList())
            if (tab.url.filename() == name)
                return tab.id;
        return Uuid();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const auto &tab : files.editorTabs().tabList())
            shown.push_back(tab.url.filename().string());
        return shown;
    }
};

TEST(EditorTabsDrops, DroppedFilesOpenBesideTheTabAndTheLastComesInFront) {
    DropFixture f;
    const fs::path fresh = f.write("elsewhere/new.md", "n");
    fs::create_directories(f.root / "elsewhere/folder");
    // The result is as if each file were put in b's place in turn: new.md gives a, new, b, c, and
    // then the open c moves there and gives a, new, c, b.
    const bool taken = f.run(f.files.editorTabs().dropFiles(
        {fresh, f.root / "elsewhere/folder", f.root / "project/c.txt"}, f.tabOf("b.txt")));
    EXPECT_TRUE(taken);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"a.txt", "new.md", "c.txt", "b.txt"}))
        << "the folder is left out; an open file moves rather than opening twice";
    ASSERT_TRUE(f.files.editorTabs().frontEditor());
    EXPECT_EQ(f.files.editorTabs().frontEditor()->url.filename(), "c.txt");
    EXPECT_TRUE(f.files.wantsEditorFocus());

    EXPECT_FALSE(
        f.run(f.files.editorTabs().dropFiles({f.root / "elsewhere/folder"}, f.tabOf("a.txt"))))
        << "nothing to open";
    EXPECT_EQ(f.names().size(), 4u);
}

TEST(EditorTabsDrops, NothingIsTakenWhileTheRootIsOnAnotherComputer) {
    DropFixture f;
    f.files.root().follow(FileLocation{*MachineID::fromRawValue("0123456789ab"), "/srv/app"});
    EXPECT_FALSE(f.files.editorTabs().takesDroppedFiles());
    // The dropped file exists on this computer, so a missing file is not what makes the answer
    // false.
    EXPECT_FALSE(f.run(f.files.editorTabs().dropFiles({f.root / "project/a.txt"}, Uuid::random())));
}

} // namespace
} // namespace corvane::ui::testing
