/*
 * Follows a Markdown tab between its source and its preview, and the Go to Line field that works
 * on the source. The place in the text is handed over at each switch: the source's top line
 * becomes the preview's start, and a line scrolled to in the preview becomes the source's place.
 * That place goes to a live page when one takes it and is otherwise kept for the tab. The last
 * test covers who gets the keyboard when the field closes, and how a pending line request is told
 * from an older one.
 */
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceRecorder.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

struct PreviewWorkspace : FileServicesFixture, WorkspaceRecorder {
    // Base classes are built before members, so the fixture's services and the recorder's hooks
    // exist by the time the workspace takes them.
    WorkspaceFiles files{nullptr, &background, nullptr, &services, hooks()};
    PreviewWorkspace() {
        files.root().follow(root, std::nullopt);
        hear(files);
    }
    void open(const std::filesystem::path &path) {
        files.editorTabs().open(FileLocation{std::nullopt, path.string()}, std::nullopt, true);
        // Waits for a front tab that has stopped loading, which a failed open satisfies too; a
        // test that needs text has to check for failure itself.
        until([&] {
            return files.editorTabs().frontEditor() &&
                   !files.editorTabs().frontEditor()->isLoading();
        });
    }
    // Needs a tab in front, since the pointer is followed without a check.
    const EditorTab &front() const { return *files.editorTabs().frontEditor(); }
    // The document offset where a 1-based line begins.
    int lineStart(int line) const {
        return front().buffer()->document().findBlockByNumber(line - 1).position();
    }
};

std::string numberedLines(int count, const std::string &eol) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + eol;
    return text;
}

TEST(EditorTabsPreviewTest, OnlyMarkdownTextOrAMarkdownFileStillLoadingCanBePreviewed) {
    PreviewWorkspace w;
    EXPECT_FALSE(w.files.editorTabs().canPreview());
    w.files.editorTabs().togglePreview(); // no front tab: nothing happens
    w.open(w.write("plain.txt", "text\n"));
    EXPECT_FALSE(w.files.editorTabs().canPreview());
    w.files.editorTabs().togglePreview();
    EXPECT_FALSE(w.front().showsPreview);
    w.open(w.root / "gone.md");
    ASSERT_TRUE(w.front().hasFailed());
    EXPECT_FALSE(w.files.editorTabs().canPreview())
        << "a failed open cannot be previewed, whatever its name";

    // While it loads, the name decides, in any letter case.
    w.files.editorTabs().open(FileLocation{std::nullopt, w.write("NOTES.MD", "# A\n").string()},
                              std::nullopt, true);
    // No wait may stand between the open and this check: once the load has finished, the name
    // would no longer be what decides.
    ASSERT_TRUE(w.front().isLoading());
    EXPECT_TRUE(w.files.editorTabs().canPreview());
    w.until([&] { return !w.front().isLoading(); });
    EXPECT_TRUE(w.files.editorTabs().canPreview());

    w.files.root().follow(std::nullopt, std::nullopt);
    w.files.editorTabs().togglePreview(); // no root: nothing happens
    EXPECT_FALSE(w.files.editorTabs().showsPreview());
}

TEST(EditorTabsPreviewTest, ThePreviewOpensAtTheSourceTopAndTheSourceComesBackAtItsLine) {
    // Expected offsets are read from the loaded document and not counted in the file's bytes, so
    // the same expectations hold for both line endings.
    for (const std::string eol : {"\n", "\r\n"}) {
        PreviewWorkspace w;
        w.open(w.write("doc.md", numberedLines(40, eol)));
        const Uuid tab = w.front().id;
        // The source page is not live: its kept place decides.
        w.files.editorTabs().remember(tab, EditorPlace{{0, 0}, w.lineStart(12) + 2});
        const int changes = w.stateChanges;
        w.files.editorTabs().togglePreview();
        EXPECT_TRUE(w.files.editorTabs().showsPreview());
        EXPECT_EQ(w.files.editorTabs().previewStart(tab), 12);
        EXPECT_GT(w.stateChanges, changes) << "which tabs preview is saved state";

        w.files.editorTabs().previewScrolled(30, tab);
        EXPECT_EQ(w.files.editorTabs().previewStart(tab), 30);
        w.files.editorTabs().togglePreview();
        EXPECT_FALSE(w.files.editorTabs().showsPreview());
        const std::int64_t start = w.lineStart(30);
        EXPECT_EQ(w.files.editorTabs().place(tab), (EditorPlace{{start, 0}, start})) << eol.size();

        // Never scrolled: the source stays where it was, and a line past the end is the last.
        w.files.editorTabs().togglePreview();
        EXPECT_EQ(w.files.editorTabs().previewStart(tab), 30);
        w.files.editorTabs().togglePreview();
        EXPECT_EQ(w.files.editorTabs().place(tab), (EditorPlace{{start, 0}, start}));
        w.files.editorTabs().togglePreview();
        w.files.editorTabs().previewScrolled(500, tab);
        w.files.editorTabs().togglePreview();
        EXPECT_EQ(w.files.editorTabs().place(tab)->top, w.lineStart(41)) << "the empty last line";
    }
}

TEST(EditorTabsPreviewTest, ALivePageGivesAndTakesThePlace) {
    PreviewWorkspace w;
    w.open(w.write("doc.md", numberedLines(20, "\n")));
    const Uuid tab = w.front().id;
    std::optional<EditorPlace> placed;
    w.files.editorTabs().pageTop = [&](const Uuid &) {
        return std::optional<std::int64_t>(w.lineStart(7));
    };
    w.files.editorTabs().placePage = [&](const Uuid &, const EditorPlace &place) {
        placed = place;
        return true;
    };
    w.files.editorTabs().togglePreview();
    EXPECT_EQ(w.files.editorTabs().previewStart(tab), 7);
    w.files.editorTabs().previewScrolled(3, tab);
    w.files.editorTabs().togglePreview();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->top, w.lineStart(3));
    // Because the callback answered true, nothing is kept for the tab; a place kept as well could
    // later pull the page back to an old position.
    EXPECT_FALSE(w.files.editorTabs().place(tab)) << "the live page took the place";

    // A closed tab records no scroll.
    w.files.editorTabs().closeTab(tab);
    w.files.editorTabs().previewScrolled(5, tab);
    EXPECT_FALSE(w.files.editorTabs().previewStart(tab));
}

TEST(WorkspaceFilesGoToLineTest, ShowingGoingAndCancelling) {
    PreviewWorkspace w;
    w.files.finders().showGoToLine();
    EXPECT_FALSE(w.files.finders().isGoToLineVisible()) << "no text tab in front";
    w.open(w.write("doc.md", numberedLines(20, "\n")));
    const Uuid tab = w.front().id;
    w.files.editorTabs().togglePreview();
    w.files.editorTabs().previewScrolled(9, tab);

    w.files.finders().showGoToLine();
    EXPECT_TRUE(w.files.finders().isGoToLineVisible());
    EXPECT_FALSE(w.front().showsPreview) << "the field works on the source";
    EXPECT_FALSE(w.files.editorTabs().place(tab))
        << "the source is not moved to the preview's line";
    // Asking again while the field is open raises the count by one, which tells the view to focus
    // the field again although its visibility has not changed.
    const int focus = w.files.finders().goToLineFocusRequest();
    w.files.finders().showGoToLine();
    EXPECT_TRUE(w.files.finders().isGoToLineVisible());
    EXPECT_EQ(w.files.finders().goToLineFocusRequest(), focus + 1);

    // The terminal held the keyboard when the field opened: Escape gives it back there.
    w.files.finders().cancelGoToLine();
    EXPECT_FALSE(w.files.finders().isGoToLineVisible());
    EXPECT_EQ(w.terminalFocused, 1);
    w.files.finders().cancelGoToLine();
    EXPECT_EQ(w.terminalFocused, 1) << "nothing to cancel";

    w.files.finders().showGoToLine();
    w.files.finders().goTo(core::TextLocation(12, 3));
    EXPECT_FALSE(w.files.finders().isGoToLineVisible());
    EXPECT_TRUE(w.files.wantsEditorFocus());
    ASSERT_TRUE(w.files.finders().lineRequest());
    // Both requests name the same location, so only the serial tells them apart. A report for the
    // first must not clear the second, or the second jump would be lost.
    const int first = w.files.finders().lineRequest()->serial;
    EXPECT_EQ(w.files.finders().lineRequest()->location, core::TextLocation(12, 3));
    EXPECT_EQ(w.files.finders().lineRequest()->editor, tab);
    w.files.finders().goTo(core::TextLocation(12, 3));
    const int second = w.files.finders().lineRequest()->serial;
    EXPECT_GT(second, first);
    w.files.finders().lineShown(first);
    EXPECT_TRUE(w.files.finders().lineRequest()) << "a late report leaves the newer request";
    w.files.finders().lineShown(second);
    EXPECT_FALSE(w.files.finders().lineRequest());

    w.files.finders().showGoToLine();
    // Unlike cancelling, dismissing does not hand the keyboard to the terminal, so the count stays
    // at the 1 left by the earlier cancel.
    w.files.finders().dismissGoToLine();
    EXPECT_FALSE(w.files.finders().isGoToLineVisible());
    EXPECT_EQ(w.terminalFocused, 1) << "dismissing leaves the keyboard alone";
}

} // namespace
} // namespace corvane::ui::testing
