/*
 * Exercises creating, renaming, moving and removing entries in a workspace, on real files below a
 * fixture's root, and checks what the tree, the editor tabs, the buffers and the alerts make of
 * each change. The typical path is to write files, open them in tabs, run an operation to its end,
 * then compare the disk, the failure text and the tab state. Much of the work finishes off the
 * main thread, so results are awaited through run, until or settle before they are read. An alert
 * stays in the workspace once set, which is why tests with several refusals clear it between
 * steps. The helpers near the removal tests reduce tabs to paths relative to the test's folder,
 * which leaves out the computer a tab belongs to.
 */
#include "Files/TrashingWorkspaceFixture.h"
#include "Files/WorkspaceFilesTesting.h"

#include "CorvaneUI/Files/Editor/EditorTabPresentation.h"
#include "CorvaneUI/Files/NameOrder.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <QSemaphore>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// The trashing workspace with the ways these tests name its entries.
struct EntriesFixture : TrashingWorkspaceFixture {
    // Locations made here carry no machine, which marks a file of this computer. An empty name
    // gives the project folder itself, written with a trailing separator, because appending an
    // empty path adds one: at("") ends in "project/".
    FileLocation at(const std::string &relative) const {
        return FileLocation{std::nullopt, (root / "project" / relative).string()};
    }
    // Waits for the running refresh first, so the names reflect the disk after the preceding
    // operation and not the listing before it. The order is the tree's own, which lets callers
    // check sorting too.
    std::vector<std::string> rootNames() {
        run(files.tree()->refreshFinished());
        std::vector<std::string> names;
        // Children that have not been read count as an empty list. value_or returns a vector of
        // its own, which the range-for keeps alive for the whole loop.
        for (const auto &node :
             files.tree()->rootNode()->children.value_or(std::vector<FileTreeModel::Node>{}))
            names.push_back(node->name());
        return names;
    }
};

// The number goes before the last extension only, so "archive.tar.gz" splits into "archive.tar"
// and ".gz". A leading dot starts no extension: ".bashrc" gets its number at the end, while
// ".config.json" still splits at its second dot. A folder's dot is part of its name, hence
// "Photos.app 2".
TEST(WorkspaceEntries, NumberedNamesKeepTheExtensionOfFilesOnly) {
    const struct {
        std::string name;
        bool folder;
        std::string expected;
    } cases[] = {
        {"report.txt", false, "report 2.txt"},
        {"archive.tar.gz", false, "archive.tar 2.gz"},
        {"Makefile", false, "Makefile 2"},
        {".bashrc", false, ".bashrc 2"},
        {".config.json", false, ".config 2.json"},
        {"Photos.app", true, "Photos.app 2"},
        {"notes", true, "notes 2"},
        {"a.b", true, "a.b 2"},
    };
    for (const auto &one : cases)
        EXPECT_EQ(FileOperations::numberedName(one.name, 2, one.folder), one.expected) << one.name;
}

TEST(WorkspaceEntries, OutermostDropsWhatLiesInsideAnotherEntryOfTheSameComputer) {
    const MachineID box = MachineID::fromIdentity("box");
    const FileLocation a{std::nullopt, "/p/a"}, inA{std::nullopt, "/p/a/b"},
        ab{std::nullopt, "/p/ab"}, onBox{box, "/p/a/b"}, slash{std::nullopt, "/p/a/"};
    // Only inA goes, since it lies below a on the same computer. "/p/ab" shares the text "/p/a"
    // but is a sibling, so the comparison has to respect path components; onBox has no ancestor on
    // its own machine. An entry does not count as inside itself, so the repeated a stays, as does
    // the spelling with a trailing slash, and the input order is kept.
    EXPECT_EQ(FileOperations::outermost({a, inA, ab, onBox, slash, a}),
              (std::vector<FileLocation>{a, ab, onBox, slash, a}));
    // The result is a tail to append to a failure message: it brings its own full stop and is
    // empty when nothing was done before the failure. One entry is named, three are only counted.
    EXPECT_EQ(FileOperations::before({}, "moved"), "");
    EXPECT_EQ(FileOperations::before({"a"}, "moved"), ". \u201ca\u201d was moved before it");
    EXPECT_EQ(FileOperations::before({"a", "b", "c"}, "deleted"),
              ". 3 items were deleted before it");
}

TEST(WorkspaceEntries, FreeNamesSkipTakenNumbersAndStopAtAHundred) {
    FileServicesFixture f;
    f.write("in/report.txt", "");
    f.write("in/report 2.txt", "");
    const fs::path dropped = f.write("out/report.txt", "");
    const FileLocation folder{std::nullopt, (f.root / "in").string()};
    // The name comes from the dropped file and is tried in the target folder. "report.txt" and
    // "report 2.txt" are taken there, so the first free one is number 3.
    EXPECT_EQ(f.run(FileOperations::freeName(dropped, folder, f.local, f.background)),
              (f.root / "in/report 3.txt").string());
    for (int n = 3; n <= 100; ++n)
        f.write("in/report " + std::to_string(n) + ".txt", "");
    // With the plain name and the numbers 2 to 100 all taken, the search gives up with no value,
    // so a caller has to handle a missing name.
    EXPECT_EQ(f.run(FileOperations::freeName(dropped, folder, f.local, f.background)),
              std::nullopt);
}

TEST(WorkspaceEntries, NewFilesAndFoldersAppearInTheTree) {
    EntriesFixture f;
    // Whitespace around the name, including the line break, is trimmed, while inner spaces, quotes
    // and "$(x)" must reach the disk literally. A new file also asks for a tab, which the open
    // request below shows.
    f.run(f.files.operations().createFile("  notes 'a' $(x).md \n", f.at("")));
    EXPECT_TRUE(fs::exists(f.root / "project/notes 'a' $(x).md"));
    EXPECT_EQ(f.failure(), "");
    ASSERT_TRUE(f.files.editorTabs().openRequest().has_value());
    EXPECT_EQ(f.files.editorTabs().openRequest()->file.path, f.at("notes 'a' $(x).md").path);
    // A name that starts with a dash must be taken as a name and never as an option.
    f.run(f.files.operations().createFolder("-rf", f.at("")));
    EXPECT_TRUE(fs::is_directory(f.root / "project/-rf"));
    EXPECT_EQ(f.rootNames(), (std::vector<std::string>{"-rf", "notes 'a' $(x).md"}));
    EXPECT_TRUE(f.files.folderToReveal().has_value());
}

// The panel's selection gives the folder only while the panel shows the root's tree and the
// selection lies in that root; a folder asked for always wins.
TEST(WorkspaceEntries, NewEntriesGoToTheSelectedFolderOnlyWhileThePanelShowsItInTheRoot) {
    struct Case {
        const char *what;
        bool panelShown;
        std::optional<std::string> selected, asked;
        std::string expected;
    };
    // Paths are relative to the fixture's root. The trailing slashes in "project/sub/" and
    // "project/other/" are deliberate: the expected folders have none, so the operation has to
    // normalise what it is given before it goes into the alert.
    const Case cases[] = {
        {"the selection's folder", true, "project/sub/", std::nullopt, "project/sub"},
        {"a selection outside the root", true, "elsewhere", std::nullopt, "project"},
        {"no selection", true, std::nullopt, std::nullopt, "project"},
        {"a hidden panel", false, "project/sub", std::nullopt, "project"},
        {"a folder asked for", true, "project/sub", "project/other/", "project/other"},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each case keeps an earlier selection, panel state or alert from
        // deciding this one.
        EntriesFixture f;
        f.files.setPanelVisible(c.panelShown);
        if (c.selected)
            f.files.setPanelSelectionFolder(f.root / *c.selected);
        std::optional<fs::path> asked;
        if (c.asked)
            asked = f.root / *c.asked;
        const std::string expected = (f.root / c.expected).string();

        f.files.operations().askForNewFile(asked);
        // The pointer refers into the alert now set, so it is checked before askForNewFolder puts
        // up another one. get_if yields null when a different kind of alert is showing, which the
        // assertion turns into a readable failure.
        const auto *file = std::get_if<WorkspaceFiles::Alert::NewFile>(&f.files.alert()->value);
        ASSERT_NE(file, nullptr) << c.what;
        EXPECT_EQ(file->folder, (FileLocation{std::nullopt, expected})) << c.what;

        f.files.operations().askForNewFolder(asked);
        const auto *folder = std::get_if<WorkspaceFiles::Alert::NewFolder>(&f.files.alert()->value);
        ASSERT_NE(folder, nullptr) << c.what;
        EXPECT_EQ(folder->folder, (FileLocation{std::nullopt, expected})) << c.what;
    }
}

TEST(WorkspaceEntries, NamesThatCannotBeUsedAreRefusedWithoutTouchingTheDisk) {
    EntriesFixture f;
    // Each name would miss the folder in its own way: the empty one names nothing, the absolute
    // one would replace the base when appended to a path, and "a/../../b" normalises to "../b",
    // one level above.
    for (const std::string name : {"", "/etc/x", "a/../../b"}) {
        // Clears the failure of the previous round; otherwise its text would satisfy the next
        // check even if the next name were accepted.
        f.files.setAlert(std::nullopt);
        f.run(f.files.operations().createFile(name, f.at("")));
        EXPECT_NE(f.failure().find("that name cannot be used"), std::string::npos) << name;
    }
    f.files.setAlert(std::nullopt);
    // "a/.." stays within the folder but normalises to the folder itself, so it names no new entry
    // and is refused as well.
    f.run(f.files.operations().createFolder("a/..", f.at("")));
    EXPECT_NE(f.failure().find("that name cannot be used"), std::string::npos);
    f.files.setAlert(std::nullopt);
    f.write("project/taken", "");
    f.run(f.files.operations().createFile("taken", f.at("")));
    EXPECT_NE(f.failure(), "");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/taken"), "");
}

TEST(WorkspaceEntries, RenamingAndMovingKeepTheTreeAndRefuseWhatWouldReplace) {
    EntriesFixture f;
    f.write("project/docs/img/raw/a.png", "png");
    f.write("project/assets/keep", "");
    f.write("project/b.txt", "b");
    f.write("project/c.txt", "c");
    f.files.tree()->refreshEverything();
    f.run(f.files.tree()->refreshFinished());
    // Both levels are opened so that the later move of docs/img has an expanded state to carry
    // along.
    f.files.tree()->expand({"docs", "docs/img"});
    f.run(f.files.tree()->expansionFinished());

    // A new name that is taken is refused and both files stay.
    EXPECT_FALSE(f.run(f.files.operations().rename(f.at("b.txt"), "c.txt")));
    EXPECT_NE(f.failure().find("there is already an item called \u201cc.txt\u201d there"),
              std::string::npos)
        << f.failure();
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/c.txt"), "c");
    f.files.setAlert(std::nullopt);
    // Renaming takes a single name, so a separator is refused here instead of moving the file to
    // another folder. The message is shared with the refusal of an empty name.
    EXPECT_FALSE(f.run(f.files.operations().rename(f.at("b.txt"), "x/y")));
    EXPECT_NE(f.failure().find("can\u2019t be empty"), std::string::npos);
    f.files.setAlert(std::nullopt);

    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("b.txt"), "$(rm) \"b\".txt")));
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/$(rm) \"b\".txt"), "b");
    // Renaming to the name it already has succeeds: the file must not count as its own obstacle,
    // though "c.txt" is taken in the literal sense.
    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("c.txt"), "c.txt")));

    f.run(f.files.operations().move({f.at("docs/img")}, f.at("assets")));
    EXPECT_EQ(f.failure(), "");
    EXPECT_TRUE(fs::exists(f.root / "project/assets/img/raw/a.png"));
    // The refresh has to finish before the expansion, because the moved folder must be listed at
    // its new place before it can be shown open there. The expanded path changes from "docs/img"
    // to "assets/img".
    f.run(f.files.tree()->refreshFinished());
    f.run(f.files.tree()->expansionFinished());
    const auto expanded = f.files.tree()->expandedPaths();
    EXPECT_NE(std::find(expanded.begin(), expanded.end(), "assets/img"), expanded.end());
}

// An open file whose folder gets a new name goes on in the same tab and buffer, edits and all,
// and its next save lands at the new place.
TEST(WorkspaceEntries, OpenFilesFollowTheirFolderToItsNewName) {
    EntriesFixture f;
    f.write("project/src/main.c", "int main;\n");
    f.files.editorTabs().open(f.at("src/main.c"), std::nullopt, true);
    // The tab exists before its text has loaded, so both the editor and its buffer are awaited.
    ASSERT_TRUE(f.until([&] {
        return f.files.editorTabs().frontEditor() && f.files.editorTabs().frontEditor()->buffer();
    }));
    const Uuid tab = f.files.editorTabs().frontEditor()->id;
    // Holding a share of the buffer keeps it alive over the rename. That also makes the later
    // pointer comparison meaningful, since its address cannot be reused by a newly loaded buffer.
    std::shared_ptr<EditorBuffer> buffer =
        f.files.editorTabs().frontEditor()->buffer()->shared_from_this();
    // A new cursor stands at the start of the document, so the inserted line comes before "int
    // main;" in the saved text.
    QTextCursor(&buffer->document()).insertText("// edited\n");

    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("src"), "lib")));
    const fs::path moved = f.root / "project/lib/main.c";
    ASSERT_TRUE(f.files.editorTabs().frontEditor());
    EXPECT_EQ(f.files.editorTabs().frontEditor()->id, tab);
    EXPECT_EQ(f.files.editorTabs().frontEditor()->location.path, moved.string());
    EXPECT_EQ(f.files.editorTabs().frontEditor()->buffer(), buffer.get());
    EXPECT_TRUE(buffer->isDirty());
    // The store must find the same buffer under the new path. Were it still filed under the old
    // one, opening lib/main.c again could load a second buffer without the edits.
    EXPECT_EQ(f.trashingServices.buffers().buffer(moved), buffer);

    EXPECT_TRUE(f.run(f.files.editorTabs().save()));
    EXPECT_EQ(FileServicesFixture::contents(moved), "// edited\nint main;\n");
    EXPECT_FALSE(fs::exists(f.root / "project/src"));
}

// A tab that shows no text reads its file again at its new place: a card describes the file
// under its new name (which its buttons act on), and a failure opens what is there now. A
// Markdown tab whose new name is no Markdown name shows its text.
TEST(WorkspaceEntries, TabsThatShowNoTextReadTheirFileAgainAtItsNewPlace) {
    EntriesFixture f;
    // The length is given because the data starts with a zero byte; built from the bare literal,
    // the string would end there and be empty.
    f.write("project/pic.bin", std::string("\0\1\2\3", 4));
    f.write("project/notes.md", "# Notes\n");
    EditorTabs &tabs = f.files.editorTabs();
    // Looks the tab up anew on each call instead of keeping a pointer, since an operation may
    // change the list or the tab's name. It needs a shown group, as tabs() is dereferenced
    // unchecked.
    const auto tabOf = [&](const std::string &name) -> const EditorTab * {
        for (const EditorTab &tab : tabs.tabs()->files)
            if (tab.url.filename() == name)
                return &tab;
        return nullptr;
    };
    // Null means either that no tab has this name or that the tab shows something other than a
    // card, so waiting on it covers both the rename and the reading that follows.
    const auto cardOf = [&](const std::string &name) -> const FileCard * {
        const EditorTab *tab = tabOf(name);
        return tab ? std::get_if<FileCard>(&tab->content) : nullptr;
    };

    // The file is opened before it exists, which is what makes the tab fail. Writing it only
    // afterwards leaves a failed tab over a readable file, and the folder's rename below has to
    // trigger the new attempt.
    tabs.open(f.at("src/later.txt"), std::nullopt, false);
    ASSERT_TRUE(f.until([&] { return tabOf("later.txt") && tabOf("later.txt")->hasFailed(); }));
    f.write("project/src/later.txt", "here now\n");
    tabs.open(f.at("pic.bin"), std::nullopt, false);
    ASSERT_TRUE(f.until([&] { return cardOf("pic.bin"); }));
    tabs.open(f.at("notes.md"), std::nullopt, true);
    ASSERT_TRUE(f.until([&] { return tabOf("notes.md") && tabOf("notes.md")->buffer(); }));
    tabs.togglePreview();
    ASSERT_TRUE(tabOf("notes.md")->showsPreview);

    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("pic.bin"), "pic.dat")));
    EXPECT_TRUE(f.until([&] { return cardOf("pic.dat"); }))
        << "the card still describes " << (cardOf("pic.bin") ? "pic.bin" : "nothing");
    EXPECT_EQ(cardOf("pic.dat")->url, f.root / "project/pic.dat");

    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("notes.md"), "notes.txt")));
    // No waiting is needed here: by the time the rename has finished, the tab must have its new
    // name and have left the preview.
    ASSERT_TRUE(tabOf("notes.txt"));
    EXPECT_FALSE(tabOf("notes.txt")->showsPreview);
    EXPECT_FALSE(tabs.showsPreview());

    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("src"), "lib")));
    EXPECT_TRUE(f.until([&] {
        const EditorTab *tab = tabOf("later.txt");
        return tab && tab->buffer() && tab->buffer()->text() == "here now\n";
    })) << (tabOf("later.txt") && tabOf("later.txt")->hasFailed() ? "still failed" : "");
    EXPECT_EQ(tabOf("later.txt")->location.path, (f.root / "project/lib/later.txt").string());
}

// A tab learns off the main thread whether its file is itself a link and where it leads, and
// looks again when its file moves.
TEST(WorkspaceEntries, ATabOfALinkKnowsWhereItLeadsAndLooksAgainWhenMoved) {
    EntriesFixture f;
    f.write("project/releases/2.txt", "two\n");
    f.write("project/plain.txt", "plain\n");
    fs::create_directories(f.root / "project/old");
    // The link's text is relative, so it is read from the folder that holds the link, here the
    // project.
    fs::create_symlink("releases/2.txt", f.root / "project/current.txt");
    // A missing tab gives the text "no tab" and not an empty optional, so it cannot be mistaken
    // for a file that is no link.
    const auto linkOf = [&](const std::string &name) -> std::optional<std::string> {
        for (const EditorTab &tab : f.files.editorTabs().tabList())
            if (tab.url.filename() == name)
                return tab.linkTarget;
        return "no tab";
    };

    f.files.editorTabs().open(f.at("current.txt"), std::nullopt, true);
    EXPECT_TRUE(f.until([&] { return linkOf("current.txt") == "releases/2.txt"; }))
        << linkOf("current.txt").value_or("none");
    f.files.editorTabs().open(f.at("plain.txt"), std::nullopt, true);
    ASSERT_TRUE(f.until([&] {
        return f.files.editorTabs().frontEditor() && f.files.editorTabs().frontEditor()->buffer();
    }));
    // An absent target is also what a tab has before its lookup has answered, so pending work must
    // settle first or the check would pass without proving anything.
    f.settle();
    EXPECT_EQ(linkOf("plain.txt"), std::nullopt);

    // Moved, the link keeps its relative text and so leads somewhere else.
    f.run(f.files.operations().move({f.at("current.txt")}, f.at("old")));
    // The same text "releases/2.txt" now counts from "old", giving "old/releases/2.txt". Nothing
    // exists there, so the target must be derived from the link's text and place without requiring
    // that it resolves.
    EXPECT_TRUE(f.until([&] { return linkOf("current.txt") == "old/releases/2.txt"; }))
        << linkOf("current.txt").value_or("none");
}

// A tab opened through a link to the root lies in the root once its paths were resolved off the
// main thread; until the pool answers, the paths' texts alone decide. A file truly outside stays
// outside, and a move looks again.
TEST(WorkspaceEntries, ATabReachedThroughALinkToTheRootLiesInItOnceLookedUp) {
    EntriesFixture f;
    f.write("project/src/a.c", "a\n");
    f.write("shared/b.c", "b\n");
    fs::create_directory_symlink(f.root / "project", f.root / "project-link");
    const std::optional<FileLocation> root = f.files.root().location();
    ASSERT_TRUE(root);
    const auto tabAt = [&](const fs::path &path) -> const EditorTab * {
        for (const EditorTab &tab : f.files.editorTabs().tabs()->files)
            if (tab.location.path == path.string())
                return &tab;
        return nullptr;
    };
    // Membership is read from the tab's help text, so the check covers what a user is told: a tab
    // lies in the root when the "not in project" note is absent.
    const auto inRoot = [&](const EditorTab &tab) {
        return EditorTabPresentation::help(tab, root, std::nullopt, false, std::nullopt,
                                           std::nullopt)
                   .find(EditorTabPresentation::notInProject) == std::string::npos;
    };

    // Every pool thread held: the tab is made, but nothing is resolved on the main thread.
    QSemaphore hold, held;
    const int threads = f.background.pool().maxThreadCount();
    // Each task reports through held that it is running and then blocks on hold. Once held has
    // been acquired as many times as there are threads, no pool thread is left for a lookup. Both
    // semaphores are captured by reference, so the tasks must be released while these are still in
    // scope.
    for (int thread = 0; thread < threads; ++thread)
        f.background.pool().start([&] {
            held.release();
            hold.acquire();
        });
    held.acquire(threads);
    const fs::path through = f.root / "project-link/src/a.c";
    f.files.editorTabs().open(FileLocation{std::nullopt, through.string()}, std::nullopt, true);
    // Delivers what is already queued on the main thread, so that a still unresolved path is due
    // to the blocked pool and not to an event waiting its turn.
    EventLoop::drain();
    ASSERT_TRUE(tabAt(through));
    EXPECT_FALSE(tabAt(through)->resolved.has_value());
    // By text alone, "project-link/src" does not lie below "project", so until the lookup answers
    // the tab counts as outside.
    EXPECT_FALSE(inRoot(*tabAt(through)));
    hold.release(threads);

    ASSERT_TRUE(f.until([&] { return tabAt(through) && tabAt(through)->resolved; }));
    // The expected path is canonical too, because the test's own folder may itself be reached
    // through a link.
    EXPECT_EQ(tabAt(through)->resolved->file, fs::canonical(f.root / "project/src/a.c").string());
    EXPECT_TRUE(inRoot(*tabAt(through)));
    EXPECT_EQ(EditorTabPresentation::folderText(*tabAt(through), root, "/home/ada"), "src/");

    const fs::path outside = f.root / "shared/b.c";
    f.files.editorTabs().open(FileLocation{std::nullopt, outside.string()}, std::nullopt, true);
    ASSERT_TRUE(f.until([&] { return tabAt(outside) && tabAt(outside)->resolved; }));
    // Being resolved is not enough to be inside: this file's real path is below "shared", so its
    // folder is shown in full instead of relative to the root.
    EXPECT_FALSE(inRoot(*tabAt(outside)));
    EXPECT_EQ(EditorTabPresentation::folderText(*tabAt(outside), root, "/home/ada"),
              (f.root / "shared").string() + "/");

    // Moved into the root through the link, the file is resolved at its new place.
    f.run(f.files.operations().move(
        {FileLocation{std::nullopt, outside.string()}},
        FileLocation{std::nullopt, (f.root / "project-link/src").string()}));
    EXPECT_EQ(f.failure(), "");
    // Finds the tab by file name, since its location may be spelled through the link or through
    // the real folder after the move.
    const auto movedTab = [&]() -> const EditorTab * {
        for (const EditorTab &tab : f.files.editorTabs().tabs()->files)
            if (tab.url.filename() == "b.c")
                return &tab;
        return nullptr;
    };
    const std::string movedTo = fs::canonical(f.root / "project/src/b.c").string();
    // Compares the resolved path and does not merely ask for one, because the tab already had an
    // answer from before the move.
    EXPECT_TRUE(f.until([&] {
        return movedTab() && movedTab()->resolved && movedTab()->resolved->file == movedTo;
    })) << (movedTab() ? movedTab()->location.path : "no tab");
    EXPECT_TRUE(inRoot(*movedTab()));
    EXPECT_EQ(EditorTabPresentation::folderText(*movedTab(), root, "/home/ada"), "src/");
}

TEST(WorkspaceEntries, RemovalGoesToTheTrashAndStopsAtTheFirstFailure) {
    EntriesFixture f;
    f.write("project/a", "a");
    f.write("project/sub/b", "b");
    f.write("agent/data", "x");
    // "sub/b" lies inside "sub", so it travels with its folder and must not be tried again on its
    // own, where it would no longer be found. That is why it is expected in the trash below "sub".
    f.files.operations().askToRemove({f.at("a"), f.at("sub"), f.at("sub/b")});
    EXPECT_TRUE(f.until([&] { return !fs::exists(f.root / "project/sub"); }));
    EXPECT_FALSE(f.files.alert().has_value()); // nothing unsaved: no question here
    EXPECT_TRUE(fs::exists(f.trash / "a"));
    EXPECT_TRUE(fs::exists(f.trash / "sub/b"));
    // The folder leaves the disk before the removal ends and the tree reads it again.
    EXPECT_TRUE(f.until([&] { return f.rootNames().empty(); }));

    // What the agents keep is never removed, and the failure says what went before it.
    f.write("project/c", "c");
    // The order matters: "c" goes first and succeeds, then the refused entry stops the run, so the
    // message has something to report as done.
    f.run(f.files.operations().remove(
        {f.at("c"), FileLocation{std::nullopt, (f.root / "agent/data").string()}}));
    EXPECT_TRUE(fs::exists(f.root / "agent/data"));
    EXPECT_NE(f.failure().find("was moved to the Trash before it"), std::string::npos);
}

// Stands for some other computer. Combined with a path that also exists here, it gives a location
// that must be treated as a different file.
const MachineID farComputer = *MachineID::fromRawValue("0123456789ab");

// Opens a file into a tab of the shown root and waits until it has loaded.
const EditorTab &openTab(EntriesFixture &f, const FileLocation &file) {
    f.files.editorTabs().open(file, std::nullopt, false);
    // Waits only for loading to end, whatever the outcome. A text, a card and a failure all
    // satisfy it, so callers check for themselves which one they got.
    EXPECT_TRUE(f.until([&] {
        const EditorTab *front = f.files.editorTabs().frontEditor();
        return front && front->location == file && !front->isLoading();
    }));
    return *f.files.editorTabs().frontEditor();
}

// The paths of a root's tabs, relative to the test's folder.
std::vector<std::string> tabPaths(const EntriesFixture &f, const std::string &root) {
    std::vector<std::string> found;
    // Groups are keyed by their root, and a root without a group gives an empty list. The result
    // holds paths alone, so tabs of two computers can look the same in it.
    auto group =
        f.files.editorTabs().editors().find(FileKey{std::nullopt, (f.root / root).string()});
    if (group != f.files.editorTabs().editors().end())
        for (const auto &tab : group->second.files)
            found.push_back(fs::relative(tab.location.path, f.root).string());
    return found;
}

TEST(WorkspaceRemovedEntries, RemovingAFolderClosesEveryTabOfItAndForgetsItsRestoredTabs) {
    EntriesFixture f;
    f.write("project/sub/a.txt", "a");
    f.write("project/sub/pic.bin", std::string("\0\1\2\3", 4));
    f.write("project/keep.txt", "k");
    std::shared_ptr<EditorBuffer> edited =
        openTab(f, f.at("sub/a.txt")).buffer()->shared_from_this();
    QTextCursor(&edited->document()).insertText("unsaved ");
    EXPECT_FALSE(openTab(f, f.at("sub/pic.bin")).buffer()) << "a card";
    EXPECT_TRUE(openTab(f, f.at("sub/gone.txt")).hasFailed()) << "a failure";
    openTab(f, f.at("keep.txt"));
    // The same path on another computer is another file.
    openTab(f, FileLocation{farComputer, (f.root / "project/sub/a.txt").string()});
    fs::create_directories(f.root / "other");
    // Shows another root, which puts the next tab in a second group. f.at still points into the
    // project, so both groups hold the same file.
    f.files.root().follow(f.root / "other", std::nullopt);
    openTab(f, f.at("sub/a.txt"));

    const FileLocation other{farComputer, "/elsewhere"};
    // Three remembered roots cover the outcomes: "/r1" holds nothing but a removed file and must
    // vanish, "/r2" mixes a kept file with a removed one that is also its selected file, and
    // "/elsewhere" names the same path on another computer and must stay untouched.
    WorkspaceFilesTesting::restoredFiles(f.files) = {
        {FileKey{std::nullopt, "/r1"},
         {FileLocation{std::nullopt, "/r1"}, {f.at("sub/a.txt").path}, std::nullopt, {}}},
        {FileKey{std::nullopt, "/r2"},
         {FileLocation{std::nullopt, "/r2"},
          {f.at("keep.txt").path, f.at("sub/b.md").path},
          f.at("sub/b.md").path,
          {f.at("sub/b.md").path}}},
        {FileKey{farComputer, "/elsewhere"}, {other, {f.at("sub/a.txt").path}, std::nullopt, {}}},
    };

    // Calls remove directly and not askToRemove, so no question about the unsaved text comes up
    // and the edits are given up.
    f.run(f.files.operations().remove({f.at("sub")}));
    EXPECT_FALSE(fs::exists(f.root / "project/sub"));
    EXPECT_EQ(tabPaths(f, "project"),
              (std::vector<std::string>{"project/keep.txt", "project/sub/a.txt"}))
        << "the card, the failure and the text tab went; the other computer's tab stayed";
    // The remaining "project/sub/a.txt" has the same path as the removed file, so the machine is
    // checked to prove which tab survived. It was opened last in this group and is therefore at
    // the back.
    ASSERT_EQ(f.files.editorTabs()
                  .editors()
                  .at(FileKey{std::nullopt, (f.root / "project").string()})
                  .files.back()
                  .machine(),
              farComputer);
    EXPECT_TRUE(tabPaths(f, "other").empty()) << "every group, not only the shown one";
    EXPECT_TRUE(f.trashingServices.buffers().unsavedBuffers().empty())
        << "the edits went with the file, as the removal asked";

    EXPECT_FALSE(
        WorkspaceFilesTesting::restoredFiles(f.files).contains(FileKey{std::nullopt, "/r1"}));
    // The removed file has to disappear from every field: the list keeps "keep.txt", the selected
    // file becomes empty, and so does the last list, which named only "sub/b.md".
    const WorkspaceFiles::RestoredTabs kept{
        FileLocation{std::nullopt, "/r2"}, {f.at("keep.txt").path}, std::nullopt, {}};
    EXPECT_EQ(WorkspaceFilesTesting::restoredFiles(f.files).at(FileKey{std::nullopt, "/r2"}), kept);
    EXPECT_EQ(WorkspaceFilesTesting::restoredFiles(f.files)
                  .at(FileKey{farComputer, "/elsewhere"})
                  .files.size(),
              1u);
}

TEST(WorkspaceEntries, NamesAreListedAsTheFileBrowserListsThem) {
    std::vector<std::string> names{"file10", "Banana.md", "file2", "apple.md", "File1",
                                   "b",      "a10b",      "a9b",   "B"};
    NameOrder::sort(names);
    // "a9b" precedes "a10b" because 9 is less than 10, and "file2" precedes "file10" likewise. "b"
    // stands before "B" only because the input had it first, so the sort must be stable.
    EXPECT_EQ(names, (std::vector<std::string>{"a9b", "a10b", "apple.md", "b", "B", "Banana.md",
                                               "File1", "file2", "file10"}))
        << "case aside, digit runs by value; names equal but for case keep their order";
    // Neither precedes the other, which makes them equivalent to the sort. Answering true in both
    // directions would break the strict ordering that standard sorting relies on.
    EXPECT_FALSE(NameOrder::before("B", "b"));
    EXPECT_FALSE(NameOrder::before("b", "B"));
}

// The question lists the unsaved files as the file panel lists names: case aside, numbers by
// value, not by the bytes of the names.
TEST(WorkspaceRemovedEntries, TheQuestionNamesUnsavedFilesInThePanelsOrder) {
    EntriesFixture f;
    // The files are opened in an order that differs from the expected one. Byte order would differ
    // as well, with "Banana.md" first and "file10" before "file2".
    for (const char *name : {"file10", "Banana.md", "file2", "apple.md"}) {
        f.write(std::string("project/sub/") + name, "x");
        const EditorTab &tab = openTab(f, f.at(std::string("sub/") + name));
        QTextCursor(&tab.buffer()->document()).insertText("unsaved ");
    }
    f.files.operations().askToRemove({f.at("sub")});
    ASSERT_TRUE(f.until([&] { return f.files.alert().has_value(); }));
    const auto *question = std::get_if<WorkspaceAlert::Remove>(&f.files.alert()->value);
    ASSERT_NE(question, nullptr) << f.files.alert()->id();
    EXPECT_EQ(question->removal.unsaved,
              (std::vector<std::string>{"apple.md", "Banana.md", "file2", "file10"}));
}

// Another window over the same services hears what this one did: its tabs follow a renamed
// folder and close with a removed one, and its tree shows an entry made here.
TEST(WorkspaceRemovedEntries, AnotherWindowHearsTheRemovalsMovesAndNewEntriesOfThisOne) {
    EntriesFixture f;
    f.write("project/src/main.c", "int main;\n");
    f.write("project/gone/x.txt", "x");
    // Shares the background and the services with the first workspace, which is how news can reach
    // it. Declared after the fixture, it is destroyed before the things it points to.
    WorkspaceFiles other{nullptr, &f.background, nullptr, &f.trashingServices};
    other.root().follow(f.root / "project", std::nullopt);
    other.setPanelVisible(true);
    // The other tree must have read its children once, so that the folder made later has to arrive
    // as an update and not with the first listing.
    ASSERT_TRUE(f.until([&] { return other.tree() && other.tree()->rootNode()->children; }));
    const auto otherTabs = [&] {
        std::vector<std::string> found;
        for (const auto &[key, group] : other.editorTabs().editors())
            for (const auto &tab : group.files)
                found.push_back(fs::relative(tab.location.path, f.root).string());
        return found;
    };
    for (const char *file : {"src/main.c", "gone/x.txt"}) {
        other.editorTabs().open(f.at(file), std::nullopt, false);
        ASSERT_TRUE(f.until([&] {
            const EditorTab *front = other.editorTabs().frontEditor();
            return front && front->location == f.at(file) && !front->isLoading();
        }));
    }

    EXPECT_TRUE(f.run(f.files.operations().rename(f.at("src"), "lib")));
    // Read without waiting: the other window's tabs must already have followed when the operation
    // ends. Its tree, by contrast, is awaited further down because it reads the disk again.
    EXPECT_EQ(otherTabs(), (std::vector<std::string>{"project/lib/main.c", "project/gone/x.txt"}));
    f.run(f.files.operations().remove({f.at("gone")}));
    EXPECT_EQ(otherTabs(), (std::vector<std::string>{"project/lib/main.c"}));

    f.run(f.files.operations().createFolder("made", f.at("")));
    ASSERT_TRUE(f.until([&] {
        const auto &children = other.tree()->rootNode()->children;
        return children && std::any_of(children->begin(), children->end(),
                                       [](const auto &node) { return node->name() == "made"; });
    }));
    // Lets go of the root and settles what is pending while the second workspace and the shared
    // services still exist.
    other.root().follow(std::nullopt, std::nullopt);
    f.settle();
}

TEST(WorkspaceRemovedEntries, ATabReachedThroughARemovedLinkClosesButKeepsItsEdits) {
    EntriesFixture f;
    f.write("elsewhere/notes.txt", "n");
    fs::create_symlink(f.root / "elsewhere", f.root / "project/link");
    const EditorTab &tab = openTab(f, f.at("link/notes.txt"));
    std::shared_ptr<EditorBuffer> buffer = tab.buffer()->shared_from_this();
    QTextCursor(&buffer->document()).insertText("mine ");

    f.run(f.files.operations().remove({f.at("link")}));
    EXPECT_TRUE(fs::exists(f.root / "elsewhere/notes.txt")) << "only the link went";
    // The tab's path led through the link and no longer exists, so the tab closes although the
    // file behind it is still on disk.
    EXPECT_TRUE(tabPaths(f, "project").empty());
    // The text behind the link was not removed, so its edits must not be dropped as they are when
    // the file itself goes. The store keeps listing the very same buffer even without a tab.
    EXPECT_EQ(f.trashingServices.buffers().unsavedBuffers(),
              (std::vector<BufferStore::Buffer>{buffer}))
        << "still listed with the unsaved files";
    EXPECT_EQ(buffer->text(), "mine n");
}

} // namespace
} // namespace corvane::ui::testing
