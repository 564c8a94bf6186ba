/*
 * Runs a whole workspace against real files: opening, failing, saving and closing tabs, cards for
 * files too large to edit, a change of root, mentions typed into the terminal, and the widths of
 * the panel and the split. Work in the background finishes only while a test waits for it, so each
 * test waits before it reads a result that depends on loading or saving. A question to the user
 * appears as an alert on the workspace, and a test answers it by calling save again with the
 * answers filled in. The last tests check only the wording of alerts and banners.
 */
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceRecorder.h"

#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/FileAlertsPresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <limits>

namespace corvane::ui::testing {
namespace {

struct Workspace : FileServicesFixture, WorkspaceRecorder {
    WorkspaceFiles files{nullptr, &background, nullptr, &services, hooks()};
    Workspace() {
        hear(files);
        files.root().follow(root, std::nullopt);
    }
    void open(const std::filesystem::path &path,
              std::optional<core::TextLocation> location = std::nullopt) {
        files.editorTabs().open(FileLocation{std::nullopt, path.string()}, location, true);
        // The wait ends for text, for a card and for a failed open alike, so a test that needs
        // text also checks that front() is not null.
        until([&] {
            return files.editorTabs().frontEditor() &&
                   !files.editorTabs().frontEditor()->isLoading();
        });
    }
    // Null when no tab is in front or the front tab has no buffer, as with a card or a failed
    // open. The shared pointer keeps the buffer alive even after its tab has closed.
    std::shared_ptr<EditorBuffer> front() {
        const EditorTab *editor = files.editorTabs().frontEditor();
        return editor && editor->buffer() ? editor->buffer()->shared_from_this() : nullptr;
    }
};

TEST(EditorTabsTest, OpeningAFileAddsOneTabAndOpeningItAgainBringsItForward) {
    Workspace w;
    const auto a = w.write("a.txt", "a\n");
    const auto b = w.write("b.txt", "b\n");
    w.open(a);
    ASSERT_TRUE(w.front());
    EXPECT_EQ(w.front()->text(), "a\n");
    w.open(b);
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 2u);
    w.open(a, core::TextLocation(3, 2));
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 2u) << "no second tab for a file shown";
    EXPECT_EQ(w.front()->text(), "a\n");
    ASSERT_TRUE(w.files.finders().lineRequest());
    EXPECT_EQ(w.files.finders().lineRequest()->location, core::TextLocation(3, 2));
    EXPECT_EQ(w.files.finders().lineRequest()->editor, w.files.editorTabs().frontEditor()->id);
    EXPECT_EQ(w.services.recent().front().url, a);
}

// A file of this computer reached through a symbolic link is the file it leads to: opened by the
// link and then by its own path before either has loaded, it has one tab, counts one use and one
// recent entry, which keeps the path first opened and the resolved key.
TEST(EditorTabsTest, AFileReachedThroughALinkHasOneTabAndOneRecentEntry) {
    Workspace w;
    const auto real = w.write("real.txt", "r\n");
    std::filesystem::create_symlink(real, w.root / "link.txt");
    int uses = 0;
    // The signal carries other events too, so only a use of the editor is counted.
    QObject::connect(&w.files, &WorkspaceFiles::featureUsed, [&](UsageWeek::Event event) {
        if (event == UsageWeek::Event{UsageWeek::Used{UsageWeek::Feature::editor}})
            ++uses;
    });
    w.files.editorTabs().open(FileLocation{std::nullopt, (w.root / "link.txt").string()},
                              std::nullopt, true);
    // There is no wait after the first open, so the second must find the tab by the resolved key
    // alone, before any content has loaded.
    w.files.editorTabs().open(FileLocation{std::nullopt, real.string()}, std::nullopt, true);
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 1u);
    EXPECT_EQ(uses, 1);
    const FileKey key{std::nullopt, core::FilePaths::key(core::FilePaths::resolved(real))};
    EXPECT_EQ(w.files.editorTabs().frontEditor()->fileKey, key);
    ASSERT_EQ(w.services.recent().size(), 1u);
    EXPECT_EQ(w.services.recent().front().url, real);
    EXPECT_EQ(w.services.recent().front().key, key);
    // The count of tabs is checked again after the load, since a key that changed when the content
    // arrived could split the tab in two.
    ASSERT_TRUE(w.until([&] { return w.front() != nullptr; }));
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 1u);
}

TEST(EditorTabsTest, AMissingFileShowsTheFailureAndOpensAgainInANewTab) {
    Workspace w;
    const auto path = w.root / "missing.txt";
    w.open(path);
    ASSERT_TRUE(w.files.editorTabs().frontEditor());
    ASSERT_TRUE(w.files.editorTabs().frontEditor()->hasFailed());
    // The id is kept to show that a failed tab is not reused: opening the path again puts a tab
    // with a new id in its place, and the count stays at one.
    const Uuid failed = w.files.editorTabs().frontEditor()->id;
    EXPECT_EQ(
        std::get<CorvaneError>(w.files.editorTabs().frontEditor()->content).underlyingDescription(),
        "it does not exist");
    w.write("missing.txt", "now\n");
    w.open(path);
    EXPECT_NE(w.files.editorTabs().frontEditor()->id, failed);
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 1u);
    ASSERT_TRUE(w.front());
}

// A card follows its file as a text tab does: when its folder's watch tells of a change, the
// card takes the file's new size, and once the file fits the editor it opens as text in the
// same tab.
TEST(EditorTabsTest, ACardFollowsItsFileAndOpensAsTextOnceItFits) {
    Workspace w;
    const std::int64_t limit = BufferStore::openLimit;
    // 27 bytes over the limit is enough to get a card instead of text.
    const auto path = w.write("logs/big.log", std::string(limit + 27, 'x'));
    w.open(path);
    // Looks the card up afresh on each call, because the tab's content is replaced when the file
    // changes and a pointer kept from before would dangle.
    const auto card = [&]() -> const FileCard * {
        const EditorTab *tab = w.files.editorTabs().frontEditor();
        return tab ? std::get_if<FileCard>(&tab->content) : nullptr;
    };
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->kind, core::FileContentKind::tooLarge);
    const Uuid id = w.files.editorTabs().frontEditor()->id;
    // The hint has to name the folder by its resolved path, in the same form as the file's key, or
    // it would not match the card's folder.
    const std::string folder =
        core::FilePathText::parent(core::FilePaths::key(core::FilePaths::resolved(path)));
    // Plays the part of the folder's watch: let pending work finish, deliver the hint, then move
    // the fake clock past the debounce, so that the file is looked at again without real waiting.
    const auto watchTells = [&] {
        w.settle();
        w.store().receive(BufferStore::FolderHint{true, {}},
                          FileKey{std::nullopt, w.local->matchKey(folder)});
        w.sleeper.advance(BufferStore::watchDebounce);
    };

    // Still too large, but with a different size, so the card's new number proves that the file
    // was read again.
    w.write("logs/big.log", std::string(limit + 500, 'y'));
    watchTells();
    EXPECT_TRUE(w.until([&] { return card() && card()->size == limit + 500; }))
        << (card() ? std::to_string(card()->size) : "no card");

    // Well below the limit, with a newline at every hundredth character, so the text is many lines
    // of 99 letters and not a single huge one.
    std::string fits(static_cast<std::size_t>(limit - 400'000), 'z');
    for (std::size_t end = 99; end < fits.size(); end += 100)
        fits[end] = '\n';
    w.write("logs/big.log", fits);
    watchTells();
    ASSERT_TRUE(w.until([&] { return w.front() != nullptr; }))
        << (card() ? "still a card of " + std::to_string(card()->size) + " bytes" : "no card");
    ASSERT_TRUE(w.files.editorTabs().frontEditor());
    // The same id shows that the card turned into text in place, without a new tab being opened.
    EXPECT_EQ(w.files.editorTabs().frontEditor()->id, id);
    // Compared inside EXPECT_TRUE so that a failure does not print both texts in full.
    EXPECT_TRUE(w.front()->text() == fits) << "the whole new text";
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 1u);
}

TEST(EditorTabsTest, ClosingUnsavedEditsAsksAndSaveThenCloseWritesAndCloses) {
    Workspace w;
    const auto path = w.write("a.txt", "a\n");
    w.open(path);
    // A new cursor stands at the start of the document, so the text becomes "edited a" and the
    // buffer has unsaved edits.
    QTextCursor(&w.front()->document()).insertText("edited ");
    const Uuid tab = w.files.editorTabs().frontEditor()->id;
    w.files.editorTabs().closeTab(tab);
    ASSERT_TRUE(w.files.alert());
    const auto &alert = *w.files.alert();
    ASSERT_TRUE(std::holds_alternative<WorkspaceFiles::Alert::CloseUnsaved>(alert.value));
    EXPECT_EQ(FileAlertsPresentation::title(alert, nullptr),
              "Do you want to save the changes you made to \u201Ca.txt\u201D?");
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 1u) << "the tab stays until answered";

    // Saving with the last argument true closes the tab once the file is written. The pointer held
    // here outlives that tab, so the empty store below shows that the store let the buffer go, not
    // that nobody held it.
    std::shared_ptr<EditorBuffer> buffer = w.front();
    EXPECT_TRUE(w.run(w.files.editorTabs().save(buffer, {}, true)));
    EXPECT_EQ(FileServicesFixture::contents(path), "edited a\n");
    EXPECT_TRUE(w.files.editorTabs().tabList().empty());
    EXPECT_TRUE(w.store().buffers().empty()) << "no tab holds the clean buffer any more";
}

TEST(EditorTabsTest, ASaveOverAnOutsideChangeAsksWithItsAnswersCarried) {
    Workspace w;
    const auto path = w.write("a.txt", "a\n");
    w.open(path);
    QTextCursor(&w.front()->document()).insertText("mine ");
    // Changes the file behind the open buffer, so that the save finds other content on disk than
    // the buffer was loaded from.
    w.write("a.txt", "theirs\n");
    // False means that nothing was written: the save stops and leaves its question as an alert.
    EXPECT_FALSE(w.run(w.files.editorTabs().save()));
    ASSERT_TRUE(w.files.alert());
    const auto *overwrite = std::get_if<WorkspaceFiles::Alert::Overwrite>(&w.files.alert()->value);
    ASSERT_TRUE(overwrite);
    EXPECT_EQ(FileAlertsPresentation::title(*w.files.alert(), nullptr),
              "\u201Ca.txt\u201D changed on disk.");
    // Starts from the answers in the alert and adds only this one, so that whatever was answered
    // before is not asked again.
    SaveAnswers answers = overwrite->answers;
    answers.overwriting = true;
    // The buffer and the wish to close afterwards come from the alert too, so the second save
    // continues the first one.
    EXPECT_TRUE(w.run(w.files.editorTabs().save(overwrite->buffer, answers, overwrite->thenClose)));
    EXPECT_EQ(FileServicesFixture::contents(path), "mine a\n");
}

TEST(EditorTabsTest, ClosingTheFrontTabBringsTheLastUsedOneForward) {
    Workspace w;
    const auto a = w.write("a.txt", "a");
    const auto b = w.write("b.txt", "b");
    const auto c = w.write("c.txt", "c");
    w.open(a);
    w.open(b);
    w.open(c);
    // Opening a again only brings it forward, so the order of use is a, c, b while the strip stays
    // a, b, c. Closing a must then show c, although b stands next to it.
    w.open(a);
    ASSERT_EQ(w.files.editorTabs().tabList().size(), 3u);
    EXPECT_EQ(w.files.editorTabs().frontEditor()->url.filename(), "a.txt");
    w.files.editorTabs().closeEditor();
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 2u);
    ASSERT_TRUE(w.files.editorTabs().frontEditor());
    EXPECT_EQ(w.files.editorTabs().frontEditor()->url.filename(), "c.txt");
    // Two more closes take c and then b, which leaves no front tab and no editors.
    w.files.editorTabs().closeEditor();
    w.files.editorTabs().closeEditor();
    EXPECT_FALSE(w.files.editorTabs().frontEditor());
    EXPECT_TRUE(w.files.editorTabs().editors().empty());
}

// The same folder written with a trailing "/" is the same root: only the problem text changes,
// and the tree and what the editor was asked stay. Another root drops those asks: the keyboard,
// the pending line, Go to Line and the comparison.
TEST(WorkspaceFilesTest, AnotherRootDropsTheEditorsAsksWhileTheSameRootKeepsThem) {
    Workspace w;
    // The tree exists only after the panel has been shown, and it arrives later, hence the wait.
    w.files.setPanelVisible(true);
    ASSERT_TRUE(w.until([&] { return w.files.tree() != nullptr; }));
    // Holding the old tree keeps its address from being used again, so the comparison at the end
    // cannot mistake a new tree for it.
    const std::shared_ptr<FileTreeModel> tree = w.files.tree();
    // Opening with a location sets two of the four asks at once, the keyboard and the pending
    // line; the next calls set Go to Line and the comparison.
    w.open(w.write("a.txt", "a\n"), core::TextLocation(1, std::nullopt));
    ASSERT_TRUE(w.front());
    w.files.finders().setGoToLineVisible(true);
    w.files.editorTabs().setComparing(w.front());
    // Reads all four asks in a fixed order, so that one comparison covers them and a failure shows
    // which one differs.
    const auto asked = [&w] {
        return std::vector<bool>{
            w.files.wantsEditorFocus(), w.files.finders().lineRequest().has_value(),
            w.files.finders().isGoToLineVisible(), w.files.editorTabs().comparing() != nullptr};
    };
    ASSERT_EQ(asked(), std::vector<bool>(4, true));

    w.files.root().follow(w.root.string() + "/", std::string("The project folder has moved."));
    EXPECT_EQ(w.files.root().problem(), "The project folder has moved.");
    EXPECT_EQ(w.files.root().location()->path, w.root.string()) << "the root as first followed";
    EXPECT_EQ(w.files.tree(), tree);
    EXPECT_EQ(asked(), std::vector<bool>(4, true));
    EXPECT_EQ(w.files.editorTabs().tabList().size(), 1u);

    std::filesystem::create_directories(w.root / "other");
    // A folder inside the old root is still another root, so being nested does not keep the asks.
    w.files.root().follow(w.root / "other", std::nullopt);
    EXPECT_EQ(asked(), std::vector<bool>(4, false));
    EXPECT_NE(w.files.tree(), tree);
}

TEST(WorkspaceFilesTest, AMentionOfANameWithAControlCharacterTypesNothing) {
    Workspace w;
    w.frontSession = WorkspaceRecorder::FrontSession{ProviderID::claudeCode, w.root, std::nullopt};
    const std::vector<std::string> &typed = w.typed;
    // Covers a newline, a tab, DEL, a C1 control written as the two UTF-8 bytes C2 85, and an
    // escape sequence. Typed into a terminal, such characters could act as keys or commands
    // instead of text. None of these files is created, so the name alone decides.
    for (const char *name : {"a\nb.txt", "tab\there", "del\x7f", "c1\xC2\x85", "esc\x1b[2J"})
        EXPECT_FALSE(w.run(w.files.mention({w.root / name}))) << name;
    EXPECT_TRUE(typed.empty());
    // Both paths go out as one piece of typed text, relative to the session's folder and each
    // followed by a space. The space in the second name calls for quotes; its accented letter is
    // no control character and passes.
    EXPECT_TRUE(w.run(w.files.mention({w.root / "src" / "main.c", w.root / "caf\u00E9 menu.md"})));
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed.front(), "@src/main.c @\"caf\u00E9 menu.md\" ");
}

// The panel leaves the rest of the workspace its room: 480, or 760 while an editor stands
// beside the terminal; the setters store what changed only, and say so only then.
TEST(WorkspaceFilesTest, ThePanelAndTheSplitKeepTheirRoomAndSaveOnlyRealChanges) {
    Workspace w;
    int saved = 0;
    QObject::connect(&w.files, &WorkspaceFiles::savedStateChanged, [&] { ++saved; });
    // The room alone would allow 1200 - 480 = 720, so the 480 stored here comes from a further
    // upper bound.
    w.files.setPanelWidth(1000, 1200);
    EXPECT_EQ(w.files.panelWidth(), 480);
    // The room leaves 600 - 480 = 120, which is below the minimum, so 160 is stored.
    w.files.setPanelWidth(300, 600);
    EXPECT_EQ(w.files.panelWidth(), 160) << "a narrow window's cap is raised to the minimum";
    EXPECT_EQ(saved, 2);
    w.files.setPanelWidth(100, 1200);
    EXPECT_EQ(saved, 2) << "160 again is no change";
    // An infinite width means that the window sets no cap, so the default is stored unchanged.
    w.files.setPanelWidth(WorkspaceFiles::defaultPanelWidth,
                          std::numeric_limits<double>::infinity());
    EXPECT_EQ(w.files.panelWidth(), 240);
    w.files.setPanelWidth(400, 1200);
    EXPECT_EQ(saved, 4);

    EXPECT_EQ(w.files.panelWidth(1000), 400) << "no editor: 1000 - 480 is more";
    EXPECT_EQ(w.files.panelWidth(std::numeric_limits<double>::infinity()), 400);
    w.open(w.write("a.txt", "a\n"));
    w.files.setPlacement(WorkspacePlacement::below);
    EXPECT_EQ(w.files.panelWidth(1000), 400);
    // With the editor beside the terminal, 1000 - 760 leaves 240, and 800 - 760 = 40 is raised to
    // 160. Only the width handed out shrinks; the stored 400 comes back when there is room again.
    w.files.setPlacement(WorkspacePlacement::beside);
    EXPECT_EQ(w.files.panelWidth(1000), 240);
    EXPECT_EQ(w.files.panelWidth(800), 160);
    EXPECT_EQ(w.files.panelWidth(), 400) << "the stored width stays";
    // The setter applies the same room, so 470 is cut to 1200 - 760 = 440 before it is stored.
    w.files.setPanelWidth(470, 1200);
    EXPECT_EQ(w.files.panelWidth(), 440);

    saved = 0;
    // The fraction is rounded before it is compared, so 0.4505 becomes the 0.45 already held and
    // nothing is saved. Without that, tiny movements of the divider would each count as a change.
    w.files.setEditorFraction(0.4505);
    EXPECT_EQ(w.files.editorFraction(), 0.45);
    EXPECT_EQ(saved, 0);
    w.files.setEditorFraction(0.95);
    EXPECT_EQ(w.files.editorFraction(), 0.85);
    EXPECT_EQ(saved, 1);
    // Both 0.95 and 0.9 are cut to 0.85, so the second call changes nothing and the count stays at
    // 1.
    w.files.setEditorFraction(0.9);
    EXPECT_EQ(saved, 1);
    w.files.setEditorFraction(0.2);
    EXPECT_EQ(w.files.editorFraction(), 0.2);
    EXPECT_EQ(saved, 2);
}

TEST(FileAlertsPresentationTest, WordsTheSaveQuestions) {
    FileServicesFixture f;
    auto buffer = f.open(f.write("notes.md", "x"));
    using Alert = WorkspaceFiles::Alert;
    struct Case {
        Alert alert;
        std::string title;
        std::string message;
    };
    // The counts 2 and 3 differ in more than the number: one other name "keeps" the old contents,
    // two others "keep" them. In the failure cases the message is the reason, a blank line and
    // then the advice, which for a failure on another computer is the text given in the alert and
    // not the error's own.
    const std::vector<Case> cases = {
        {Alert{Alert::SplitHardLink{buffer, 2, false, {}}},
         "\u201Cnotes.md\u201D has other hard links.",
         "It is one of 2 names for the same file. Saving gives this name a "
         "file of its own; the "
         "other name keeps the old contents."},
        {Alert{Alert::SplitHardLink{buffer, 3, false, {}}},
         "\u201Cnotes.md\u201D has other hard links.",
         "It is one of 3 names for the same file. Saving gives this name a "
         "file of its own; the "
         "other names keep the old contents."},
        {Alert{Alert::Failed{CorvaneError::fileNotSaved("/p/notes.md", "the disk is full")}},
         CorvaneError::fileNotSaved("/p/notes.md", "the disk is full").userMessage(),
         "the disk is full\n\n" + CorvaneError::fileNotSaved("/p/notes.md", "the disk is full")
                                      .recoverySuggestion()
                                      .value_or("")},
        {Alert{Alert::FailedOnMachine{CorvaneError::fileNotSaved("/p/notes.md", "no room"),
                                      MachineWording::saveRefusedRecovery()}},
         CorvaneError::fileNotSaved("/p/notes.md", "no room").userMessage(),
         "no room\n\nYour changes are still in the editor."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FileAlertsPresentation::title(c.alert, nullptr), c.title);
        EXPECT_EQ(FileAlertsPresentation::message(c.alert, std::nullopt, std::nullopt), c.message);
    }
    EXPECT_EQ(
        FileAlertsPresentation::unsavedParagraph({"a.md", "b.md"}),
        "2 files have unsaved changes, which will be lost: \u201Ca.md\u201D, \u201Cb.md\u201D.");
}

// A conflict comes before a read-only reason: with both present the banner speaks of the change on
// disk, and "locked" shows only when there is no conflict. Given a computer's name, the banner
// names it instead of speaking of the disk.
TEST(EditorBannerPresentationTest, ChoosesTheBannerByConflictThenReadOnlyReason) {
    using Banner = EditorBannerPresentation::Banner;
    const EditorBuffer::Conflict changed{bytes::fromText("new")};
    // Turns a missing banner into "(none)", so that having no banner can be compared like any
    // other text.
    auto text = [](const std::optional<Banner> &banner) {
        return banner ? banner->text : std::string("(none)");
    };
    EXPECT_EQ(text(EditorBannerPresentation::make(changed, false, "a.md", "locked", std::nullopt)),
              "Changed on disk while you were editing.");
    EXPECT_EQ(
        text(EditorBannerPresentation::make(changed, true, "a.md", std::nullopt, std::nullopt)),
        "Keeping your version. Saving will ask before replacing the file on disk.");
    EXPECT_EQ(
        text(EditorBannerPresentation::make(changed, false, "a.md", std::nullopt, "build-box")),
        "This file changed on build-box.");
    EXPECT_EQ(text(EditorBannerPresentation::make(EditorBuffer::Conflict::deleted(), false,
                                                  "notes.md", std::nullopt, std::nullopt)),
              "\u201Cnotes.md\u201D was deleted. Saving writes it again.");
    EXPECT_EQ(
        text(EditorBannerPresentation::make(std::nullopt, false, "a.md", "locked", std::nullopt)),
        "locked");
    EXPECT_EQ(text(EditorBannerPresentation::make(std::nullopt, false, "a.md", std::nullopt,
                                                  std::nullopt)),
              "(none)");
    // The banner is followed without a check, which holds because a conflict always gives one in
    // the cases above.
    const auto buttons =
        EditorBannerPresentation::make(changed, false, "a.md", std::nullopt, "build-box")->buttons;
    ASSERT_EQ(buttons.size(), 3u);
    // Buttons are found by position, so changing their order breaks this check; the second is the
    // one that drops the user's edits, and its help says how to get them back.
    EXPECT_EQ(buttons[1].help,
              "Replace your edits with the version on build-box. Ctrl+Z brings them back.");
}

} // namespace
} // namespace corvane::ui::testing
