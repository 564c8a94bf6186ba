/*
 * Checks the wording of the editor's cues, the titles of unsaved files, and the status bar items
 * that show both for live buffers. CueWindow joins an AppModel to file services on a temporary
 * folder; its open writes a file and waits until that file is in front with its buffer. The item
 * tests then type, save or rewrite the file on disk, let the event loop drain, and read what the
 * item shows. Without that drain they could read the state from before the change.
 */
#include "Files/FileServicesFixture.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Files/Buffers/UnsavedFileRows.h"
#include "CorvaneUI/Files/Editor/EditorCueWording.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Views/Files/EditorCueItems.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/WindowModel/AppModel.h"

#include <QMenu>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// A window over real file services in a temporary folder, its announcements recorded.
struct CueWindow {
    // The services and the fixture are declared before the window made from them, so they are
    // built first and destroyed last.
    FileServicesFixture files;
    WindowFixture fixture;
    std::vector<std::string> said;
    std::unique_ptr<AppModel> window;

    CueWindow() {
        WindowContext context = fixture.context();
        context.fileServices = &files.services;
        // The callback holds this, so a CueWindow must stay where it was built; a copy or a move
        // would leave it writing to the old object.
        context.announce = [this](const std::string &text) { said.push_back(text); };
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&fixture.peers);
        workspace().root().follow(files.root, std::nullopt);
    }
    ~CueWindow() {
        // The window goes first, while the services it was given still stand; settle then runs
        // with no window left.
        window.reset();
        fixture.settle();
    }
    WorkspaceFiles &workspace() { return window->files(); }
    EditorBuffer &open(const std::string &name, const std::string &text) {
        workspace().editorTabs().open(FileLocation{std::nullopt, files.write(name, text).string()},
                                      std::nullopt, true);
        // Opening finishes later, on the event loop. The name is compared as well as the buffer,
        // because the file opened before may still be in front with a buffer of its own.
        EXPECT_TRUE(FileServicesFixture::until([&] {
            const auto *front = workspace().editorTabs().frontEditor();
            return front && front->buffer() && front->url.filename() == name;
        }));
        return *workspace().editorTabs().frontEditor()->buffer();
    }
};

TEST(EditorCueWording, UnsavedHelpAndNamesFollowTheCountAndTheFolder) {
    const struct {
        int count;
        bool canOpen;
        std::string help;
    } cases[] = {
        {1, true, "1 file has unsaved changes. Click to open it in the editor."},
        {3, true, "3 files have unsaved changes. Click to choose one to open in the editor."},
        {3, false,
         "3 files have unsaved changes. A session with a folder in front can open them in its "
         "editor."},
        {1, false,
         "1 file has unsaved changes. A session with a folder in front can open them in its "
         "editor."},
    };
    // The count chooses between "1 file has" and "3 files have"; canOpen chooses the second
    // sentence, and only when it is true does the count alter that one too.
    for (const auto &c : cases)
        EXPECT_EQ(EditorCueWording::unsavedHelp(c.count, c.canOpen), c.help) << c.count;
    EXPECT_EQ(EditorCueWording::unsavedLabel(3), "3 unsaved");
    EXPECT_EQ(EditorCueWording::unsavedAccessibleName(1), "1 unsaved file");
    EXPECT_EQ(EditorCueWording::unsavedAccessibleName(2), "2 unsaved files");
}

TEST(EditorCueWording, ASaveCueIsOnlyForAFileOnAnotherComputer) {
    using Kind = EditorBuffer::SaveCue::Kind;
    // The second argument is the computer's name. Without one the file is local and even a
    // finished save gives no cue; with the unknown computer's wording the cue reads "another
    // computer".
    const EditorBuffer::SaveCue saved{Kind::saved, {}, std::nullopt};
    EXPECT_FALSE(EditorCueWording::saveCue(saved, std::nullopt, std::nullopt));
    EXPECT_EQ(EditorCueWording::saveCue(saved, std::string(EditorCueWording::unknownComputer),
                                        std::nullopt),
              "Saved on another computer");
    EXPECT_EQ(EditorCueWording::saveCueSymbol(Kind::saved), "checkmark.circle");
    EXPECT_EQ(EditorCueWording::saveCueSymbol(Kind::checking), "hourglass");
    for (Kind kind : {Kind::notSaved, Kind::didNotLand, Kind::changedSince})
        EXPECT_EQ(EditorCueWording::saveCueSymbol(kind), "exclamationmark.triangle");
}

TEST(UnsavedFileRows, TitlesNameTheProjectOrTheWholePathAndSortProjectsLast) {
    FileServicesFixture f;
    const struct {
        std::string name;
        bool inProject;
    } files[] = {{"proj/src/b.c", true}, {"zeta.txt", false}, {"proj/a.c", true}};
    // Each file is typed into after opening, since the list under test is of buffers with unsaved
    // changes.
    for (const auto &file : files) {
        BufferStore::Buffer buffer = f.open(f.write(file.name, "x\n"));
        if (file.inProject)
            buffer->noteProject(FileLocation{std::nullopt, (f.root / "proj").string()});
        FileServicesFixture::typeAtEnd(*buffer, "edit");
    }
    std::vector<std::string> titles;
    // The temporary root is passed as the home folder, which is why zeta.txt, outside any project,
    // is titled from "~".
    for (const UnsavedFile &row : UnsavedFile::list(f.store(), nullptr, f.root.string()))
        titles.push_back(row.title());
    // The files were opened as b.c, zeta.txt, a.c, so this order comes from sorting: the file
    // without a project, then the project's files by their path within it.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"~/zeta.txt", "proj \u00B7 a.c", "proj \u00B7 src/b.c"}));
    EXPECT_EQ((UnsavedFile{nullptr, std::nullopt, "/srv/app/config.yml", "build-box"}.title()),
              "/srv/app/config.yml on build-box");
}

TEST(EditorCueItems, TheOutsideReloadCueShowsForTheFrontBufferAndFitsItsWidth) {
    CueWindow w;
    // Declared after w, the item is destroyed before the window whose files and machines it was
    // given.
    OutsideReloadItem item(w.window->context().announce, w.window->files(), w.window->machines());
    EditorBuffer &notes = w.open("notes.md", "one\n");
    ASSERT_TRUE(item.reloadCue());
    EXPECT_FALSE(item.saveCue()) << "a file on this computer has no save cue";
    EXPECT_FALSE(item.reloadCue()->isShowing());

    w.files.write("notes.md", "two\n");
    // A delay of zero asks for the check of the disk at once; the result still comes through the
    // event loop, hence the wait.
    notes.scheduleCheck(Duration::zero());
    ASSERT_TRUE(FileServicesFixture::until([&] { return notes.showsOutsideReload(); }));
    EventLoop::drain();
    OutsideReloadCue *cue = item.reloadCue();
    EXPECT_TRUE(cue->isShowing());
    EXPECT_EQ(w.said.back(), "notes.md was updated from disk. Ctrl+Z brings back what was here.");
    EXPECT_EQ(cue->accessibleName().toStdString(), "notes.md updated from disk");

    const auto labels = EditorCueWording::reloadLabels("notes.md");
    // The widths are measured in the label's own font, so the cases hold whatever font the
    // platform gives. The 40 and 20 leave room around the text, while 14 is too narrow for
    // "Updated" and must give an empty label, not a cut one.
    const QFontMetrics metrics = cue->label()->fontMetrics();
    const struct {
        int width;
        std::string shown;
    } widths[] = {
        {metrics.horizontalAdvance(QString::fromStdString(labels[0])) + 40, labels[0]},
        {metrics.horizontalAdvance(QString::fromStdString(labels[1])) + 20, labels[1]},
        {metrics.horizontalAdvance("Updated") + 20, "Updated"},
        {14, ""},
    };
    for (const auto &c : widths)
        EXPECT_EQ(cue->labelFor(c.width).toStdString(), c.shown) << c.width;

    // Another file in front gets cues of its own; the old cue does not follow it. A cue made
    // anew may take the freed one's address, so the old one is asked whether it still stands.
    const QPointer<OutsideReloadCue> old(cue);
    w.open("other.md", "x\n");
    EventLoop::drain();
    ASSERT_TRUE(item.reloadCue());
    // Either the old cue is gone, which empties the QPointer, or it still stands and the item must
    // hold a different one.
    EXPECT_TRUE(!old || item.reloadCue() != old.data());
    EXPECT_FALSE(item.reloadCue()->isShowing());
    w.fixture.settle();
}

TEST(EditorCueItems, TheUnsavedFilesMenuOpensAFileAndNeedsAFolder) {
    CueWindow w;
    UnsavedFilesItem item(w.window->files(), w.window->machines());
    EditorBuffer &a = w.open("a.txt", "a\n");
    EventLoop::drain();
    EXPECT_TRUE(item.isHidden()) << "nothing unsaved, nothing shown";

    FileServicesFixture::typeAtEnd(a, "edit");
    // With b.txt in front, the item has to count a file that is behind another, and choosing it
    // later has a visible effect.
    w.open("b.txt", "b\n");
    EventLoop::drain();
    EXPECT_FALSE(item.isHidden());
    EXPECT_EQ(item.text().toStdString(), "1 unsaved");
    EXPECT_EQ(item.accessibleName().toStdString(), "1 unsaved file");
    EXPECT_EQ(item.toolTip().toStdString(),
              "1 file has unsaved changes. Click to open it in the editor.");
    // One entry, for a.txt: the clean b.txt is open too but not listed.
    ASSERT_EQ(item.menu()->actions().size(), 1);
    EXPECT_EQ(item.menu()->actions()[0]->text().toStdString(),
              w.files.root.filename().string() + " \u00B7 a.txt")
        << "opened from the window's folder, the file is named within it";
    item.menu()->actions()[0]->trigger();
    ASSERT_TRUE(FileServicesFixture::until([&] {
        const auto *front = w.workspace().editorTabs().frontEditor();
        return front && front->url.filename() == "a.txt";
    })) << "choosing the file brings it to the front";

    // With no folder to follow, the item is disabled but keeps its count, as a.txt is still
    // unsaved.
    w.workspace().root().follow(std::nullopt, std::nullopt);
    EventLoop::drain();
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.toolTip().toStdString(), "1 file has unsaved changes. A session with a folder "
                                            "in front can open them in its editor.");
    w.fixture.settle();
}

// The status bar stands 4 pt around its line and keeps one height while a file becomes unsaved
// and is saved again: the window's content above it never moves at an edit or a save.
TEST(EditorCueItems, TheStatusBarKeepsItsHeightWhileAFileIsUnsaved) {
    CueWindow w;
    // Declared after w, this widget and the bar and item it comes to own are destroyed before the
    // model they were built on.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *bar = new StatusBarView;
    column->addWidget(bar);
    auto *unsaved = new UnsavedFilesItem(w.window->files(), w.window->machines());
    bar->placeNote(StatusBarView::Note::unsavedFiles, unsaved);
    StatusBarItems items;
    items.agent = "Claude Code";
    items.run = StatusRunState{"Running", "circle.fill", IndicatorColor::green, ""};
    bar->present(items);
    window.resize(900, 400);
    window.show();
    EditorBuffer &a = w.open("a.txt", "a\n");
    EventLoop::drain();
    ASSERT_TRUE(unsaved->isHidden());
    const int height = bar->height();
    const QRect line = bar->runStateLabel()->geometry();
    EXPECT_EQ(line.top(), 4);
    // QRect::bottom() is the last row inside, hence the 1: in a bar 24 high, a line from row 4 to
    // row 19 leaves 24 - 1 - 19 = 4 rows below it.
    EXPECT_EQ(height - 1 - line.bottom(), 4);

    FileServicesFixture::typeAtEnd(a, "edit");
    EventLoop::drain();
    ASSERT_FALSE(unsaved->isHidden());
    EXPECT_EQ(bar->height(), height) << "an edit";
    // The label's place is compared as well as the bar's height, since the line could shift inside
    // a bar that keeps its size.
    EXPECT_EQ(bar->runStateLabel()->geometry(), line);

    EXPECT_TRUE(FileServicesFixture::run(w.workspace().editorTabs().save()));
    EventLoop::drain();
    ASSERT_TRUE(unsaved->isHidden());
    EXPECT_EQ(bar->height(), height) << "the save";
    w.fixture.settle();
}

} // namespace
} // namespace corvane::ui::testing
