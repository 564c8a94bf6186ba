/*
 * Checks that panel settings, tabs, previews and expanded folders survive being saved, coded as
 * JSON and restored. A state is taken with savedState() or built by hand, then given to restore(),
 * which opens nothing yet. Tabs and folders wait under their root until root().follow() shows it,
 * and meanwhile can be read through savedState() or WorkspaceFilesTesting. Files and trees load in
 * the background, so the tests wait with until() or run() before reading them.
 */
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceFilesTesting.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Files/Workspace/WorkspaceSavedState.h"

#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

struct RestoreWorkspace : FileServicesFixture {
    // The tests that need an earlier window make a second workspace over the same background and
    // services.
    WorkspaceFiles files{nullptr, &background, nullptr, &services};
    void open(const std::filesystem::path &path) {
        files.editorTabs().open(FileLocation{std::nullopt, path.string()}, std::nullopt, true);
        until([&] {
            return files.editorTabs().frontEditor() &&
                   !files.editorTabs().frontEditor()->isLoading();
        });
    }
    std::vector<std::string> tabNames() const {
        std::vector<std::string> names;
        for (const auto &tab : files.editorTabs().tabList())
            names.push_back(tab.url.filename().string());
        return names;
    }
};

const MachineID box = *MachineID::fromRawValue("0123456789ab");

// Given to restore() to decide which computers' roots are kept; any machine but box counts as
// unknown.
bool knowsBox(const MachineID &machine) {
    return machine == box;
}

TEST(WorkspaceSavedStateTest, CodesEveryFieldAndRefusesWhatIsNotItsType) {
    WorkspaceSavedState state;
    state.panelVisible = true;
    state.panelWidth = 300.5;
    state.placement = WorkspacePlacement::beside;
    state.editorFraction = 0.3;
    state.openFiles = std::map<std::string, std::string>{{"/p", "/p/a.md"}};
    state.openTabs = std::map<std::string, WorkspaceSavedState::Texts>{{"/p", {"/p/a.md"}}};
    state.previewTabs = state.openTabs;
    state.expandedFolders = std::map<std::string, WorkspaceSavedState::Texts>{{"/p", {"/p/docs"}}};
    state.remoteRoots = std::vector<WorkspaceRemoteRootState>{
        {box, "/srv", std::vector<std::string>{"/srv/x"}, std::nullopt, std::nullopt, "/srv/x"}};
    const Json coded = state.toJson();
    // Going through dump and parse tests the written text, including the fractions 300.5 and 0.3,
    // and not just the Json object in memory.
    EXPECT_EQ(WorkspaceSavedState::fromJson(json::parse(json::dump(coded))), state);
    EXPECT_FALSE(coded["remoteRoots"][0].contains("previewTabs")) << "absent is left out";
    // Unknown keys are ignored, and a state without known keys equals a default one.
    EXPECT_EQ(WorkspaceSavedState::fromJson(json::parse(R"({"unknown": 1})")),
              WorkspaceSavedState{});

    // An unknown placement word, text in place of a number, text in place of a list, a remote root
    // without a machine and an unreadable machine id must each throw, not fall back to a default.
    for (const char *bad :
         {R"({"placement": "above"})", R"({"panelWidth": "wide"})",
          R"({"openTabs": {"/p": "a.md"}})", R"({"remoteRoots": [{"root": "/srv"}]})",
          R"({"remoteRoots": [{"machine": "nothex", "root": "/srv"}]})"})
        EXPECT_THROW(WorkspaceSavedState::fromJson(json::parse(bad)), DecodingError) << bad;
}

TEST(WorkspaceFilesRestoreTest, TabsAndPreviewsComeBackAfterARestart) {
    RestoreWorkspace w;
    std::optional<WorkspaceSavedState> saved;
    {
        // The window before the quit.
        WorkspaceFiles before{nullptr, &w.background, nullptr, &w.services};
        before.root().follow(w.root, std::nullopt);
        for (const char *name : {"a.md", "b.txt", "c.md"}) {
            before.editorTabs().open(FileLocation{std::nullopt, w.write(name, "# x\n").string()},
                                     std::nullopt, true);
            w.until([&] {
                return before.editorTabs().frontEditor() &&
                       !before.editorTabs().frontEditor()->isLoading();
            });
        }
        // c.md was opened last and is in front, so it gets the preview. Selecting index 1
        // afterwards makes b.txt the front tab, which lets the test tell the front tab from the
        // previewed one.
        before.editorTabs().togglePreview();
        before.editorTabs().selectTab(before.editorTabs().tabList()[1].id, false);
        before.setPanelVisible(true);
        before.setPanelWidth(333);
        // The state is taken while the tabs are still open; after the loop below there would be
        // none to save.
        saved =
            WorkspaceSavedState::fromJson(json::parse(json::dump(before.savedState().toJson())));
        for (const auto &tab : before.editorTabs().tabList())
            before.editorTabs().closeTab(tab.id);
    }
    w.files.restore(saved, knowsBox);
    EXPECT_TRUE(w.files.isPanelVisible());
    EXPECT_EQ(w.files.panelWidth(), 333);
    EXPECT_TRUE(w.files.editorTabs().editors().empty()) << "nothing opens before the root is shown";
    // Saved again before the root shows, the pending tabs are kept as they were.
    EXPECT_EQ(w.files.savedState().openTabs, saved->openTabs);
    EXPECT_EQ(w.files.savedState().previewTabs, saved->previewTabs);

    w.files.root().follow(w.root, std::nullopt);
    EXPECT_EQ(w.tabNames(), (std::vector<std::string>{"a.md", "b.txt", "c.md"}));
    ASSERT_TRUE(w.files.editorTabs().frontEditor());
    EXPECT_EQ(w.files.editorTabs().frontEditor()->url, w.root / "b.txt");
    // Only the front tab, b.txt, is read when the root shows. The others load when selected, as
    // c.md does below.
    w.until([&] { return !w.files.editorTabs().frontEditor()->isLoading(); });
    EXPECT_TRUE(w.files.editorTabs().tabList()[0].isLoading())
        << "tabs behind the front one stay unread";
    EXPECT_TRUE(w.files.editorTabs().tabList()[2].showsPreview);
    w.files.editorTabs().selectTab(w.files.editorTabs().tabList()[2].id, false);
    w.until([&] { return !w.files.editorTabs().frontEditor()->isLoading(); });
    EXPECT_TRUE(w.files.editorTabs().showsPreview());
    EXPECT_EQ(w.files.savedState().openTabs, saved->openTabs) << "the live tabs save the same";
}

TEST(WorkspaceFilesRestoreTest, RestoreClampsAndDropsWhatItMust) {
    RestoreWorkspace w;
    // With no saved state the panel stays hidden.
    w.files.restore(std::nullopt, knowsBox);
    EXPECT_FALSE(w.files.isPanelVisible());

    WorkspaceSavedState state;
    // Both values lie outside their limits: the width 100 is raised to 160 and the fraction 0.95
    // is lowered to 0.85.
    state.panelWidth = 100;
    state.editorFraction = 0.95;
    const std::string r = w.root.string();
    // The root has a front file but no tab list, so that file becomes its one tab. /empty has
    // both, and its empty list means that nothing is restored.
    state.openFiles = std::map<std::string, std::string>{{r, r + "/only.md"}, {"/empty", "/e/x"}};
    state.openTabs = std::map<std::string, WorkspaceSavedState::Texts>{
        {"/empty", {}}, {"/other", {"/elsewhere/x.md", "/other/y.md"}}};
    // The first root is on a computer that knowsBox refuses. The second is written /srv/ but must
    // be found under /srv, so the trailing slash is dropped from the key.
    state.remoteRoots = std::vector<WorkspaceRemoteRootState>{
        {*MachineID::fromRawValue("ffffffffffff"), "/srv", std::vector<std::string>{"/srv/x"},
         std::nullopt, std::nullopt, std::nullopt},
        {box, "/srv/", std::vector<std::string>{"/srv/y"}, std::nullopt, std::nullopt,
         std::nullopt}};
    w.files.restore(state, knowsBox);
    EXPECT_EQ(w.files.panelWidth(), 160);
    EXPECT_EQ(w.files.editorFraction(), 0.85);
    EXPECT_FALSE(
        WorkspaceFilesTesting::restoredFiles(w.files).contains(FileKey{std::nullopt, "/empty"}))
        << "an empty tab list wins over the front file";
    EXPECT_TRUE(WorkspaceFilesTesting::restoredFiles(w.files).contains(FileKey{box, "/srv"}));
    // The three are the root with only.md, /other, and /srv on box.
    EXPECT_EQ(WorkspaceFilesTesting::restoredFiles(w.files).size(), 3u)
        << "an unknown computer is left out";

    w.files.root().follow(w.root, std::nullopt);
    EXPECT_EQ(w.tabNames(), (std::vector<std::string>{"only.md"}))
        << "a front file alone comes back as the one tab";
    // /other/y.md is never written by this test; the tab's name is enough, as tabNames() does not
    // need the file to load.
    w.files.root().follow(std::filesystem::path("/other"), std::nullopt);
    EXPECT_EQ(w.tabNames(), (std::vector<std::string>{"y.md"}))
        << "a path outside the root is dropped";
    w.settle();
}

TEST(WorkspaceFilesRestoreTest, ExpandedFoldersComeBackWithTheTree) {
    RestoreWorkspace w;
    w.write("docs/guide/a.md", "a");
    w.write("src/b.cpp", "b");
    std::optional<WorkspaceSavedState> saved;
    int stateChanges = 0;
    {
        WorkspaceFiles before{nullptr, &w.background, nullptr, &w.services};
        QObject::connect(&before, &WorkspaceFiles::savedStateChanged, [&] { ++stateChanges; });
        before.root().follow(w.root, std::nullopt);
        before.setPanelVisible(true);
        // The root's children must be listed before folders below it can be expanded.
        ASSERT_TRUE(w.until([&] { return before.tree() && before.tree()->rootNode()->children; }));
        before.tree()->expand({"docs", "docs/guide"});
        w.run(before.tree()->expansionFinished());
        // Counted after the expansion has finished, so that only the call below can raise the
        // number before the check.
        const int changesBefore = stateChanges;
        // The outline tells the tree when the person folds a folder open or shut.
        before.tree()->shownFoldersChanged();
        EXPECT_GT(stateChanges, changesBefore) << "an expansion change saves the window";
        saved =
            WorkspaceSavedState::fromJson(json::parse(json::dump(before.savedState().toJson())));
    }
    ASSERT_TRUE(saved->expandedFolders);
    // Folders are saved relative to the root that keys them, and src is missing because it was
    // never expanded.
    EXPECT_EQ(saved->expandedFolders->at(w.root.string()),
              (std::vector<std::string>{"docs", "docs/guide"}));

    w.files.restore(saved, knowsBox);
    EXPECT_EQ(w.files.savedState().expandedFolders, saved->expandedFolders)
        << "pending folders are written back before their tree is made";
    w.files.root().follow(w.root, std::nullopt);
    // The saved state had the panel visible, so following the root is enough to get a tree.
    ASSERT_TRUE(w.until([&] { return w.files.tree() != nullptr; }));
    EXPECT_EQ(w.files.savedState().expandedFolders, saved->expandedFolders)
        << "a tree still expanding saves the folders it has not reached yet";
    w.run(w.files.tree()->expansionFinished());
    // loadedNode() is given a full path here, while expand() took paths relative to the root.
    const auto guide = w.files.tree()->loadedNode((w.root / "docs/guide").string());
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->isExpanded);
    // src is listed beside docs but stays shut: only the saved folders are opened.
    EXPECT_FALSE(w.files.tree()->loadedNode((w.root / "src").string())->isExpanded);
    EXPECT_TRUE(WorkspaceFilesTesting::restoredExpansion(w.files).empty())
        << "the tree took the pending folders";
    EXPECT_EQ(w.files.savedState().expandedFolders, saved->expandedFolders);
    w.settle();
}

TEST(WorkspaceFilesRestoreTest, AHiddenPanelLetsGoOfItsTreeAndSelectionAndGetsTheSameTreeBack) {
    RestoreWorkspace w;
    w.write("docs/guide/a.md", "a");
    w.files.root().follow(w.root, std::nullopt);
    w.files.setPanelVisible(true);
    ASSERT_TRUE(w.until([&] { return w.files.tree() && w.files.tree()->rootNode()->children; }));
    // Holding the tree keeps it alive while hidden, so the later comparison cannot match a new
    // tree at a reused address.
    const std::shared_ptr<FileTreeModel> shown = w.files.tree();
    shown->expand({"docs"});
    w.run(shown->expansionFinished());
    w.files.setPanelSelectionFolder(w.root / "docs");
    w.files.setPanelSelectedFiles({w.root / "docs" / "guide" / "a.md"});

    w.files.setPanelVisible(false);
    EXPECT_EQ(w.files.tree(), nullptr);
    EXPECT_TRUE(w.files.panelSelectedFiles().empty());
    // tree() is already null here, so the folders must be saved from what the workspace keeps for
    // the hidden panel.
    EXPECT_EQ(w.files.savedState().expandedFolders,
              (std::map<std::string, std::vector<std::string>>{{w.root.string(), {"docs"}}}))
        << "the hidden tree's folders are still saved with the window";

    w.files.setPanelVisible(true);
    ASSERT_TRUE(w.until([&] { return w.files.tree() != nullptr; }));
    EXPECT_EQ(w.files.tree(), shown) << "the same tree comes back";
    // docs is still open without another expand(), because the tree kept its state while hidden.
    EXPECT_TRUE(shown->loadedNode((w.root / "docs").string())->isExpanded);
    EXPECT_TRUE(w.files.panelSelectedFiles().empty()) << "the selection is not brought back";
    w.settle();
}

} // namespace
} // namespace corvane::ui::testing
