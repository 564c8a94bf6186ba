#include "Files/FileServicesFixture.h"
#include "Views/Common/Animations.h"
#include "Views/Common/WaitMarks.h"
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorPalette.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Kit/ThemeColors.h"
#include "CorvaneUI/Views/Files/EditorBannerView.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"
#include "CorvaneUI/Views/Files/EditorTabStrip.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>
#include <QImage>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::FileServicesFixture;
using testing::SessionRow;

// A window with a session in front and its workspace bound.
struct BoundFilesWindow {
    ActionsFixture f;
    AppModel &model = f.window();
    MainWindow window;
    SessionSummary session =
        SessionRow{.key = "claude:a", .workingDirectory = f.fixture.folder.path().toStdString()}
            .summary();
    std::vector<std::string> passedOn;

    BoundFilesWindow() {
        window.showPanes();
        window.onCommand = [this](const std::string &id) { passedOn.push_back(id); };
        WorkspaceBinding::attach(window, model);
        model.opening().open(session, false);
        f.settle();
    }
};

TEST(FrontFilesWiring, TheMenusFileCommandsReachTheWindowModelAndTheShortcutMoves) {
    BoundFilesWindow w;
    w.model.tabs().setSwitcherVisible(true);
    w.window.onCommand("openFile");
    EXPECT_FALSE(w.model.tabs().switcherVisible());
    EXPECT_TRUE(w.model.files().finders().finderRequest());
    w.window.onCommand("switchEditorAndTerminal");
    w.window.onCommand("toggleSidebar");
    EXPECT_EQ(w.passedOn, std::vector<std::string>{"toggleSidebar"}) << "others pass through";

    w.window.applyMenus({&w.model.menuState(), true, false});
    QAction *closeFile = w.window.menus().action("closeFile");
    QAction *closeView = w.window.menus().action("closeSessionView");
    ASSERT_TRUE(closeFile && closeView);
    const QKeySequence keys = *Shortcuts::sequence("closeSessionView");
    EXPECT_EQ(closeView->shortcut(), keys);
    w.model.frontFiles().claimCloseShortcut(true);
    EXPECT_EQ(closeFile->shortcut(), keys);
    EXPECT_TRUE(closeView->shortcut().isEmpty());
    w.model.frontFiles().claimCloseShortcut(false);
    EXPECT_EQ(closeView->shortcut(), keys);
    EXPECT_TRUE(closeFile->shortcut().isEmpty());
}

void typeAtStart(EditorBuffer &buffer, const std::string &text) {
    QTextCursor(&buffer.document()).insertText(QString::fromStdString(text));
}

std::string contents(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pane's own key of an editor action, as Qt would hand it on when the editor holds the
// keyboard.
bool pressInPane(QWidget &pane, std::string_view action) {
    const QKeySequence keys = *Shortcuts::sequence(action, Shortcuts::Context::editor);
    for (QShortcut *shortcut : pane.findChildren<QShortcut *>())
        if (shortcut->key() == keys && shortcut->context() == Qt::WidgetWithChildrenShortcut) {
            Q_EMIT shortcut->activated();
            return true;
        }
    return false;
}

// A window whose file services work on a temporary folder, with a session in that folder in
// front and the workspace bound. A window given a size is shown, for what is measured on screen.
struct WiredFilesWindow {
    ActionsFixture f;
    FileServicesFixture files;
    AppModel model{WindowID::primary(), withFiles(f.context(), files)};
    MainWindow window;
    WorkspaceBinding *binding = nullptr;

    explicit WiredFilesWindow(std::optional<QSize> shownAt = std::nullopt) {
        model.setWindows(&f.fixture.peers);
        if (shownAt)
            window.resize(*shownAt);
        window.showPanes();
        binding = WorkspaceBinding::attach(window, model);
        if (shownAt)
            window.show();
        model.opening().open(
            SessionRow{.key = "claude:a", .workingDirectory = files.root.string()}.summary(),
            false);
        f.settle();
    }

    static WindowContext withFiles(WindowContext context, FileServicesFixture &files) {
        context.fileServices = &files.services;
        context.background = &files.background;
        return context;
    }
};

// Ctrl+S and Ctrl+F belong to the terminal everywhere else; in the editor they save and find.
TEST(FrontFilesWiring, TheEditorTakesATextEditorsSaveAndFindKeys) {
    WiredFilesWindow w;

    const std::filesystem::path file = w.files.write("notes.txt", "first\n");
    w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                      true);
    ASSERT_TRUE(w.files.until([&] {
        const auto *front = w.model.files().editorTabs().frontEditor();
        return front && front->buffer();
    }));
    typeAtStart(*w.model.files().editorTabs().frontEditor()->buffer(), "more ");
    ASSERT_TRUE(pressInPane(*w.binding->editorPane(), "save"));
    EXPECT_TRUE(w.files.until([&] { return contents(file) == "more first\n"; })) << contents(file);

    ASSERT_TRUE(pressInPane(*w.binding->editorPane(), "find"));
    EXPECT_TRUE(w.files.until([&] { return w.model.files().finders().findRequest().has_value(); }));
    w.files.settle();
}

// While a file's text is still being read, its tab shows the round spinner in the middle of
// the pane, not the toolkit's busy bar; the text takes its place once read.
TEST(FrontFilesWiring, AFileStillBeingReadShowsTheRoundSpinner) {
    WiredFilesWindow w;
    const std::filesystem::path file = w.files.write("notes.txt", "first\n");

    // The pool's threads are held, so the read waits its turn.
    std::mutex gate;
    gate.lock();
    const int threads = w.files.background.pool().maxThreadCount();
    for (int thread = 0; thread < threads; ++thread)
        w.files.background.pool().start([&gate] { std::lock_guard held(gate); });
    w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                      true);
    EventLoop::drain();
    const EditorTab *front = w.model.files().editorTabs().frontEditor();
    ASSERT_TRUE(front && front->isLoading());
    const auto marks = testing::waitMarks(*w.binding->editorPane());
    EXPECT_EQ(marks.spinners, std::vector<std::string>{"Loading"});
    EXPECT_EQ(marks.busyBars, 0);

    gate.unlock();
    ASSERT_TRUE(w.files.until([&] { return w.binding->editorPane()->frontText() != nullptr; }));
    EXPECT_TRUE(testing::waitMarks(*w.binding->editorPane()).spinners.empty());
    w.files.settle();
}

// A file that could not be opened shows the error's message and under it, in a smaller
// secondary line, why as the open words it; a name that looks like markup shows as it is.
TEST(FrontFilesWiring, AFailedOpenShowsItsReasonInASmallerSecondaryLine) {
    WiredFilesWindow w(QSize(1200, 800));
    std::filesystem::create_directory(w.files.root / "folder.md");

    const struct {
        const char *name;
        const char *message;
        const char *reason;
    } cases[] = {
        {"gone.txt", "\u201cgone.txt\u201d could not be opened.", "it does not exist"},
        {"folder.md", "\u201cfolder.md\u201d could not be opened.", "it is a folder"},
        {"<b>bold.txt", "\u201c<b>bold.txt\u201d could not be opened.", "it does not exist"},
    };
    EditorPaneView &pane = *w.binding->editorPane();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w.model.files().editorTabs().open(
            FileLocation{std::nullopt, (w.files.root / c.name).string()}, std::nullopt, true);
        ASSERT_TRUE(w.files.until([&] {
            const EditorTab *front = w.model.files().editorTabs().frontEditor();
            return front && front->hasFailed() && front->url.filename() == c.name;
        }));
        EventLoop::drain();
        const QLabel *message = nullptr;
        const QLabel *reason = nullptr;
        for (const QLabel *label : pane.findChildren<QLabel *>()) {
            if (!label->isVisibleTo(&pane))
                continue;
            if (label->text() == QString::fromUtf8(c.message))
                message = label;
            if (label->text() == QString::fromUtf8(c.reason))
                reason = label;
        }
        ASSERT_TRUE(message) << "the message on a line of its own";
        ASSERT_TRUE(reason) << "the reason on a line of its own, as the open words it";
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(reason->textFormat(), Qt::PlainText);
        EXPECT_LT(reason->font().pointSizeF(), message->font().pointSizeF());
        EXPECT_EQ(reason->foregroundRole(), QPalette::PlaceholderText);
        EXPECT_NE(message->foregroundRole(), QPalette::PlaceholderText);
        EXPECT_GT(reason->y(), message->y()) << "under the message";
        // It stands where the file's text would, on the editor's ground in its colours.
        const EditorPalette colours = EditorPalette::make(w.model.frontFiles().editorTheme());
        const QImage page = message->parentWidget()->grab().toImage();
        EXPECT_EQ(QColor(page.pixel(2, 2)), colorOf(colours.background)) << "the page's ground";
        EXPECT_EQ(message->palette().color(message->foregroundRole()), colorOf(colours.foreground));
    }
    w.files.settle();
}

// The pane keeps the pages of the six tabs shown last; the seventh lets the oldest go, which
// hands its place to the workspace for when the tab comes back.
TEST(FrontFilesWiring, ThePaneKeepsSixPagesAndTheOldestHandsOverItsPlace) {
    WiredFilesWindow w;

    std::vector<Uuid> tabs;
    const auto openFront = [&](int index) {
        const std::filesystem::path file =
            w.files.write("file" + std::to_string(index) + ".txt", "text\n");
        w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                          true);
        EXPECT_TRUE(w.files.until([&] {
            const auto *front = w.model.files().editorTabs().frontEditor();
            return front && front->buffer() && w.binding->editorPane()->frontText() &&
                   std::find(tabs.begin(), tabs.end(), front->id) == tabs.end();
        }));
        tabs.push_back(w.model.files().editorTabs().frontEditor()->id);
    };
    for (int index = 1; index <= 6; ++index)
        openFront(index);
    EXPECT_FALSE(w.model.files().editorTabs().place(tabs.front()).has_value())
        << "six pages are kept";
    openFront(7);
    EXPECT_TRUE(w.model.files().editorTabs().place(tabs.front()).has_value())
        << "the oldest was let go";
    EXPECT_FALSE(w.model.files().editorTabs().place(tabs[1]).has_value());
    w.files.settle();
}

// Each file opened comes to the front at the end of the editor's strip of tabs, and the strip
// glides there in 0.1 s until the new tab shows whole; before, it jumped there.
TEST(FrontFilesWiring, TheStripGlidesToANewFrontTab) {
    testing::HeldAnimations held;
    WiredFilesWindow w(QSize(1000, 700));
    EditorTabBar &bar = *w.binding->editorPane()->tabBar();
    auto *strip = w.binding->editorPane()->findChild<EditorTabStrip *>();
    ASSERT_NE(strip, nullptr);
    QScrollBar &scroll = *strip->horizontalScrollBar();
    for (int index = 1; index <= 8; ++index) {
        const std::filesystem::path file =
            w.files.write("a-longer-name-" + std::to_string(index) + ".txt", "text\n");
        w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                          true);
        ASSERT_TRUE(
            w.files.until([&] { return bar.count() == index && bar.currentIndex() == index - 1; }));
    }
    EventLoop::drain();
    ASSERT_GT(bar.width(), strip->viewport()->width()) << "more tabs than the strip shows";
    const auto glides = testing::runningAnimations(scroll);
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 100);
    const int target = glides.front()->endValue().toInt();
    glides.front()->setCurrentTime(50);
    EXPECT_GT(scroll.value(), 0);
    EXPECT_LT(scroll.value(), target);
    glides.front()->setCurrentTime(100);
    const QRect front = bar.tabRect(7).translated(bar.pos());
    EXPECT_TRUE(strip->viewport()->rect().contains(front)) << "the new front tab shows whole";
    w.files.settle();
}

// A file opened while the panes are out of sight (a window on its progress page, its tabs being
// put back) has its tab drawn from the panes' first frame: the bar comes into view at its full
// height, not at the height of the empty bar it had before.
TEST(FrontFilesWiring, ATabOpenedOutOfSightStandsInThePanesFirstFrame) {
    WiredFilesWindow w(QSize(1200, 800));
    w.window.showProgress();
    const std::filesystem::path file = w.files.write("notes.txt", "first\n");
    w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                      true);
    ASSERT_TRUE(w.files.until([&] { return w.binding->editorPane()->frontText() != nullptr; }));
    // Coming into view lays the panes out at once: what they show now is their first frame.
    w.window.showPanes();
    const EditorTabBar &bar = *w.binding->editorPane()->tabBar();
    ASSERT_EQ(bar.count(), 1);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_GE(bar.height(), bar.sizeHint().height());
    EXPECT_TRUE(bar.rect().contains(bar.tabRect(0)))
        << "the bar " << bar.width() << "x" << bar.height() << ", its tab "
        << bar.tabRect(0).width() << "x" << bar.tabRect(0).height();
    w.files.settle();
}

// The read-only notice of a file with a long line wraps at the width the pane gives it, not
// in a narrow column with room to spare.
TEST(FrontFilesWiring, TheEditorsNoticeTakesThePanesWidth) {
    WiredFilesWindow w(QSize(1400, 900));

    const std::filesystem::path file =
        w.files.write("wide.txt", std::string(EditorBuffer::longestEditableLine + 10, 'x') + "\n");
    w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                      true);
    QWidget *banner = w.binding->editorPane()->banner();
    ASSERT_TRUE(w.files.until([&] {
        EventLoop::drain();
        return banner->isVisible();
    }));
    EventLoop::drain();
    const QLabel *said = nullptr;
    for (const QLabel *label : banner->findChildren<QLabel *>())
        if (label->wordWrap())
            said = label;
    ASSERT_TRUE(said);
    EXPECT_GT(said->width(), banner->width() * 3 / 4) << said->width() << " of " << banner->width();
    EXPECT_GE(said->height(), said->heightForWidth(said->width()));
    w.files.settle();
}

// A file changed on disk while edited: the conflict banner's "Compare…" is the way into the
// comparison, which the menus do not offer.
TEST(FrontFilesWiring, TheConflictBannersCompareOpensTheComparison) {
    WiredFilesWindow w(QSize(1400, 900));
    const std::filesystem::path file = w.files.write("notes.txt", "first\n");
    w.model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                      true);
    ASSERT_TRUE(w.files.until([&] {
        const auto *front = w.model.files().editorTabs().frontEditor();
        return front && front->buffer();
    }));
    EditorBuffer &buffer = *w.model.files().editorTabs().frontEditor()->buffer();
    typeAtStart(buffer, "mine ");
    w.files.write("notes.txt", "theirs\n");
    buffer.scheduleCheck(Duration::zero());
    QWidget *banner = w.binding->editorPane()->banner();
    QPushButton *compare = nullptr;
    ASSERT_TRUE(w.files.until([&] {
        EventLoop::drain();
        for (QPushButton *button : banner->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Compare\u2026") && button->isVisible())
                compare = button;
        return compare != nullptr;
    }));
    QTest::mouseClick(compare, Qt::LeftButton);
    EXPECT_EQ(w.model.files().editorTabs().comparing().get(), &buffer);

    std::vector<QAction *> items;
    for (QMenu *menu : w.window.menuBar()->findChildren<QMenu *>())
        for (QAction *action : menu->actions())
            if (action->text().startsWith(QStringLiteral("Compare")))
                items.push_back(action);
    EXPECT_TRUE(items.empty()) << "a menu item compares too";
    w.model.files().editorTabs().setComparing(nullptr);
    w.files.settle();
}

} // namespace
} // namespace corvane::ui
