/*
 * Tests the finder that opens project files, along with find requests, revealing in the panel and
 * the search by path suffix. The fixture joins a real temporary folder, from which tabs load, to a
 * fake file system that supplies the project listing, so a listed path need not exist on disk. A
 * test fills the listing, shows the finder, and then reads its model or the open request that a
 * pick leaves behind. Lists and tabs are filled later than the call, so show and open wait before
 * they return.
 */
#include "Files/FileServicesFixture.h"
#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Editor/EditorTabPresentation.h"
#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using corvane::testing::FakeProjectFileSystem;

// Keeps the order of the results, since the tests check ranking as well as content.
std::vector<std::string> finderPaths(const std::vector<OpenFileModel::Result> &results) {
    std::vector<std::string> shown;
    for (const auto &result : results)
        shown.push_back(result.path);
    return shown;
}

struct FinderWorkspace : FileServicesFixture {
    WorkspaceFiles files{nullptr, &background, nullptr, &services};
    std::shared_ptr<FakeProjectFileSystem> listed = std::make_shared<FakeProjectFileSystem>();

    FinderWorkspace() {
        // follow names the root, and found then hands it the fake as its file system; from there
        // on the project listing is whatever setProjectFiles was given.
        files.root().follow(root, std::nullopt);
        files.root().found(listed, FileLocation{std::nullopt, root.string()});
    }
    // Returns when the front tab is no longer loading, which includes a tab that failed. The
    // result of the wait is dropped, so running out of time shows only in the checks of the
    // caller.
    void open(const std::filesystem::path &path) {
        files.editorTabs().open(FileLocation{std::nullopt, path.string()}, std::nullopt, true);
        until([&] {
            return files.editorTabs().frontEditor() &&
                   !files.editorTabs().frontEditor()->isLoading();
        });
    }
    void show() {
        files.finders().showFinder();
        settle();
    }
    // Dereferences without a check, so a finder must have been shown first. Hiding does not remove
    // it: the query is still read afterwards.
    OpenFileModel &finder() { return *files.finders().finder; }
};

TEST(WorkspaceFilesFinderTest, OffersUnsavedFilesUnderTheRootFirstAndNeverTheFrontTab) {
    FinderWorkspace w;
    const auto edited = w.write("src/edited.txt", "e\n");
    const auto older = w.write("older.txt", "o\n");
    const auto front = w.write("front.txt", "f\n");
    // This file is never written; it is only noted as opened, which is enough to make it a
    // candidate for the recent list.
    const auto outside = w.root.parent_path() / "outside-finder-root.txt";
    w.open(older);
    w.open(edited);
    // The edit goes through the front tab, so it has to come before front.txt is opened.
    QTextCursor(&w.files.editorTabs().frontEditor()->buffer()->document()).insertText("x");
    w.open(front);
    w.services.noteOpened(FileLocation{std::nullopt, outside.string()});
    w.listed->setProjectFiles({"zzz/listed.txt"});
    w.show();
    ASSERT_TRUE(w.files.finders().isFinderVisible());
    EXPECT_EQ(w.finder().unsaved(), std::vector<std::string>{"src/edited.txt"});
    EXPECT_EQ(w.finder().recent(), (std::vector<std::string>{"src/edited.txt", "older.txt"}))
        << "newest first, without the front tab's file or one outside the root";
    // src/edited.txt is both unsaved and recent but appears once. The other recent file follows,
    // and files known only from the listing come last.
    EXPECT_EQ(finderPaths(w.finder().results()),
              (std::vector<std::string>{"src/edited.txt", "older.txt", "zzz/listed.txt"}));
    EXPECT_EQ(w.listed->listedProjects, std::vector<std::string>{w.root.string()});
}

TEST(WorkspaceFilesFinderTest, ARecentFileReachedThroughALinkIsOfferedUnderTheRealFolder) {
    FinderWorkspace w;
    const auto file = w.write("lib/real.txt", "r\n");
    // The link lies beside the root, so its path is not under the root as text; only resolving it
    // leads to lib/real.txt. The root's own name is part of the link's name, which keeps tests
    // with different roots apart.
    const auto link = w.root.parent_path() / ("finder-link-" + w.root.filename().string());
    std::filesystem::create_directory_symlink(w.root / "lib", link);
    w.services.noteOpened(FileLocation{std::nullopt, (link / "real.txt").string()});
    w.show();
    EXPECT_EQ(w.finder().recent(), std::vector<std::string>{"lib/real.txt"});
    // The link is outside the root folder, so the test removes it itself. The check above is an
    // EXPECT, so this line runs even when it fails.
    std::filesystem::remove(link);
}

// The front tab's file is not offered as recent when it was opened again through a link to it.
TEST(WorkspaceFilesFinderTest, TheFrontTabsFileOpenedThroughALinkIsNotOfferedAsRecent) {
    FinderWorkspace w;
    const auto real = w.write("real.txt", "r\n");
    std::filesystem::create_symlink(real, w.root / "link.txt");
    w.open(real);
    w.open(w.root / "link.txt");
    // Opening through the link comes back to the tab that already shows the real file, so there is
    // one tab with two names for its file.
    ASSERT_EQ(w.files.editorTabs().tabList().size(), 1u);
    w.show();
    EXPECT_TRUE(w.finder().recent().empty());
}

TEST(WorkspaceFilesFinderTest, ShowingAgainKeepsTheQueryWhileShownAndEmptiesItOnceHidden) {
    FinderWorkspace w;
    w.listed->setProjectFiles({"a.txt", "b.txt"});
    w.show();
    w.finder().setQuery("b");
    // The counter is read just before the second showing, so only that showing is measured.
    const int focus = w.files.finders().finderFocusRequest();
    w.show();
    EXPECT_EQ(w.finder().query(), "b");
    EXPECT_EQ(w.files.finders().finderFocusRequest(), focus + 1)
        << "the field takes the keyboard again";
    w.files.finders().hideFinder();
    EXPECT_FALSE(w.files.finders().isFinderVisible());
    EXPECT_EQ(w.finder().query(), "b") << "hiding keeps what was typed";
    // The query is emptied by the next showing, not by hiding, which is why it was still there a
    // moment ago.
    w.show();
    EXPECT_EQ(w.finder().query(), "");
}

// The finder opens with the query "util.h" and the place (4, 2). With the query untouched, the
// pick carries that place; after it is changed to "util" the same file, a/util.h, is picked
// without one.
TEST(WorkspaceFilesFinderTest, APickedFileLandsAtTheLinksPlaceOnlyWhileItsQueryStands) {
    struct Case {
        const char *name;
        std::optional<std::string> editedQuery;
        std::optional<core::TextLocation> landing;
    };
    for (const Case &c : {Case{"query kept", std::nullopt, core::TextLocation(4, 2)},
                          Case{"query edited", "util", std::nullopt}}) {
        // Each case gets a workspace of its own, so no request or counter carries over.
        FinderWorkspace w;
        w.write("a/util.h", "");
        w.write("b/util.h", "");
        w.listed->setProjectFiles({"a/util.h", "b/util.h"});
        w.files.finders().showFinder("util.h", core::TextLocation(4, 2));
        w.settle();
        EXPECT_EQ(w.finder().query(), "util.h") << c.name;
        if (c.editedQuery)
            w.finder().setQuery(*c.editedQuery);
        // The results must have caught up with the query before the selection is opened.
        w.settle();
        const int reveals = w.files.revealRequest();
        w.files.finders().openFinderSelection();
        EXPECT_FALSE(w.files.finders().isFinderVisible()) << c.name;
        // The pick sets the request during the call itself, so nothing is waited for here.
        ASSERT_TRUE(w.files.editorTabs().openRequest()) << c.name;
        EXPECT_EQ(w.files.editorTabs().openRequest()->file.path, (w.root / "a/util.h").string())
            << c.name;
        EXPECT_EQ(w.files.editorTabs().openRequest()->location, c.landing) << c.name;
        EXPECT_TRUE(w.files.editorTabs().openRequest()->focus) << c.name;
        EXPECT_EQ(w.files.revealRequest(), reveals + 1) << c.name;
        EXPECT_FALSE(w.files.finders().finderLocation) << c.name;
    }
}

// A file listed and then removed before it is picked opens a tab that says why as any failed
// open does.
TEST(WorkspaceFilesFinderTest, AFileGoneSinceTheListingSaysSoAsAnyFailedOpen) {
    FinderWorkspace w;
    const auto gone = w.write("gone.txt", "g\n");
    w.listed->setProjectFiles({"gone.txt"});
    w.show();
    w.finder().setQuery("gone");
    w.settle();
    // The file has to be selected while it still exists; the fake listing goes on naming it after
    // the removal.
    ASSERT_EQ(w.finder().selectedPath(), "gone.txt");
    std::filesystem::remove(gone);
    w.files.finders().openFinderSelection();
    ASSERT_TRUE(w.until([&] {
        const EditorTab *front = w.files.editorTabs().frontEditor();
        return front && !front->isLoading();
    }));
    const EditorTab *front = w.files.editorTabs().frontEditor();
    // The content holds an error only for a failed tab; std::get would throw on anything else, so
    // this is asserted first.
    ASSERT_TRUE(front->hasFailed());
    EXPECT_EQ(EditorTabPresentation::failure(std::get<CorvaneError>(front->content)),
              (EditorTabPresentation::Failure{"\u201cgone.txt\u201d could not be opened.",
                                              "it does not exist"}));
}

TEST(WorkspaceFilesFinderTest, ARootOnAnotherComputerOpensItsFilesThereAndNamesItsComputer) {
    FinderWorkspace w;
    // The workspace was built without a machines model, so there is no name for this computer, and
    // "The computer" in the error becomes "its computer" in the notice.
    const MachineID machine = MachineID::fromRawValue("0123456789ab").value();
    auto remote = std::make_shared<FakeProjectFileSystem>(machine);
    remote->failProjectListing("The computer didn't answer.");
    w.files.root().follow(FileLocation{machine, "/"});
    w.files.root().found(remote, FileLocation{machine, "/"});
    w.show();
    EXPECT_EQ(w.finder().notice(), "its computer didn't answer.");
    // The root is "/", so joining must not double the slash: the result is "/etc/hosts".
    w.files.finders().openFinderResult("etc/hosts");
    ASSERT_TRUE(w.files.editorTabs().openRequest());
    EXPECT_EQ(w.files.editorTabs().openRequest()->file, (FileLocation{machine, "/etc/hosts"}));
}

// Only src/one/link.h is on disk. Searching for "link.h" still returns both listed matches, so one
// that exists is enough to trust the listing; "one/link.h" narrows it to the first.
TEST(WorkspaceFilesFinderTest, TheSuffixSearchTrustsTheFindersListingOnlyWhileItsMatchExists) {
    FinderWorkspace w;
    w.write("src/one/link.h", "");
    w.listed->setProjectFiles({"src/one/link.h", "src/two/link.h", "src/only.h"});
    w.show();
    EXPECT_EQ(w.run(w.files.projectFiles("link.h", w.root)),
              (std::vector<std::string>{"src/one/link.h", "src/two/link.h"}));
    EXPECT_EQ(w.run(w.files.projectFiles("one/link.h", w.root)),
              std::vector<std::string>{"src/one/link.h"});
    // Deleted since the listing: the project is listed afresh (here by nobody, so nothing).
    EXPECT_TRUE(w.run(w.files.projectFiles("only.h", w.root)).empty());
    EXPECT_TRUE(w.run(w.files.projectFiles("link.h", w.root / "src")).empty())
        << "another root's listing is not used";
}

TEST(WorkspaceFilesFinderTest, FindGoesOnlyToATextTabAndEachRequestIsNew) {
    FinderWorkspace w;
    w.files.finders().performFind(WorkspaceFinders::FindAction::nextMatch);
    EXPECT_FALSE(w.files.finders().findRequest()) << "no front tab";
    w.open(w.write("a.txt", "a\n"));
    w.files.finders().performFind(WorkspaceFinders::FindAction::nextMatch);
    w.files.finders().performFind(WorkspaceFinders::FindAction::nextMatch);
    ASSERT_TRUE(w.files.finders().findRequest());
    EXPECT_EQ(w.files.finders().findRequest()->serial, 2);
    // The file was never written, so its tab fails and becomes the front one; the request from
    // before stays as it was.
    w.open(w.root / "missing.txt");
    w.files.finders().performFind(WorkspaceFinders::FindAction::nextMatch);
    EXPECT_EQ(w.files.finders().findRequest()->serial, 2) << "a failed tab has no find bar";
}

// Without a front file, revealing leaves the panel hidden. With one, it shows the panel, asks for
// the keyboard and raises the reveal counter by one.
TEST(WorkspaceFilesFinderTest, RevealShowsThePanelOnlyForAFrontFile) {
    FinderWorkspace w;
    w.files.revealInPanel();
    EXPECT_FALSE(w.files.isPanelVisible());
    w.open(w.write("a.txt", "a\n"));
    // Read after the file is opened, so that only the reveal itself is counted.
    const int reveals = w.files.revealRequest();
    w.files.revealInPanel();
    EXPECT_TRUE(w.files.isPanelVisible());
    EXPECT_TRUE(w.files.wantsPanelFocus());
    EXPECT_EQ(w.files.revealRequest(), reveals + 1);
}

} // namespace
} // namespace corvane::ui::testing
