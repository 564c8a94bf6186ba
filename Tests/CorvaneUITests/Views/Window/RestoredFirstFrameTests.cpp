#include "Views/Window/FrontSession.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// What the first frame of a window's panes showed, taken at the first paint of anything in
// them: the layout that paint finds is the one the frame draws.
class FirstPanesFrame : public QObject {
public:
    struct Row {
        bool shown = false;
        int height = 0;
        int wanted = 0;
    };
    bool taken = false;
    bool sectionShown = false;
    int headerHeight = 0;
    int headerWanted = 0;
    bool rowsScroll = false;
    std::vector<Row> rows;
    bool statusShown = false;
    // The status bar's texts shown whole, left to right.
    std::vector<std::string> statusTexts;
    bool sidebarShown = false;
    bool gridShownWhole = false;
    bool overviewButtonPressed = false;
    int editorTabsShown = 0;

    // Where a check failed, told in full.
    std::string told() const {
        std::ostringstream out;
        out << "section " << (sectionShown ? "shown" : "hidden") << ", header " << headerHeight
            << " of " << headerWanted << " px, rows";
        for (const Row &row : rows)
            out << " [" << (row.shown ? "" : "hidden ") << row.height << " of " << row.wanted
                << " px]";
        out << (rowsScroll ? " with" : " without") << " a scroll bar; status bar "
            << (statusShown ? "shown:" : "hidden");
        for (const std::string &text : statusTexts)
            out << " \"" << text << "\"";
        out << "; sidebar " << (sidebarShown ? "shown" : "hidden") << "; grid "
            << (gridShownWhole ? "shown whole" : "not shown whole") << ", overview button "
            << (overviewButtonPressed ? "pressed" : "not pressed") << "; " << editorTabsShown
            << " editor tabs drawn";
        return out.str();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!taken && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            auto *window = dynamic_cast<MainWindow *>(widget->window());
            QWidget *panes = window ? window->panesPage() : nullptr;
            if (panes && window->currentPage() == panes &&
                (widget == panes || panes->isAncestorOf(widget)))
                take(*window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    template <typename View> static std::vector<View *> viewsIn(QWidget &root) {
        std::vector<View *> found;
        for (QWidget *widget : root.findChildren<QWidget *>())
            if (auto *view = dynamic_cast<View *>(widget))
                found.push_back(view);
        return found;
    }

    void take(MainWindow &window) {
        taken = true;
        for (OpenSessionsSection *section : viewsIn<OpenSessionsSection>(window)) {
            sectionShown = section->isVisible();
            headerHeight = section->header()->height();
            headerWanted = section->header()->sizeHint().height();
            rowsScroll = section->scrollArea()->verticalScrollBar()->isVisible();
            for (OpenSessionRow *row : section->rows())
                rows.push_back({row->isVisible(), row->height(), row->sizeHint().height()});
        }
        statusShown = window.statusView()->isVisible();
        StatusBarView &status = *window.statusView();
        std::vector<QLabel *> labels;
        for (QLabel *label : status.findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty() &&
                status.rect().contains(QRect(label->mapTo(&status, QPoint()), label->size())) &&
                label->width() >= label->sizeHint().width())
                labels.push_back(label);
        std::sort(labels.begin(), labels.end(), [&](QLabel *a, QLabel *b) {
            return a->mapTo(&status, QPoint()).x() < b->mapTo(&status, QPoint()).x();
        });
        for (QLabel *label : labels)
            statusTexts.push_back(label->text().toStdString());
        for (SessionListView *list : viewsIn<SessionListView>(window))
            sidebarShown = list->isVisible() && list->width() > 0;
        for (OverviewGridView *grid : viewsIn<OverviewGridView>(*window.workspace()))
            gridShownWhole = gridShownWhole || (grid->isVisible() && Fade::opacity(*grid) == 1.0);
        // The button tells the overview shown by its filled grid.
        if (QAction *button = window.toolbarAction("overview"))
            overviewButtonPressed = button->icon().pixmap(18).toImage() ==
                                    Icons::named("square.grid.2x2.fill").pixmap(18).toImage();
        for (EditorTabBar *bar : viewsIn<EditorTabBar>(window))
            for (int tab = 0; bar->isVisible() && tab < bar->count(); ++tab)
                editorTabsShown += bar->tabRect(tab).intersects(bar->rect()) ? 1 : 0;
    }
};

// Whether `shown` holds each of `wanted`, in that order, among others.
bool showsInOrder(const std::vector<std::string> &shown, const std::vector<std::string> &wanted) {
    auto at = shown.begin();
    for (const std::string &text : wanted) {
        at = std::find(at, shown.end(), text);
        if (at == shown.end())
            return false;
        ++at;
    }
    return true;
}

// How the window stood when it was quit, before the restart.
enum class Front { session, overview, sessionWithoutSidebar, filesAndEditor };

// A window left with two running sessions and one of them in front, the way `front` says, then
// quit and started again over the same store and tmux.
struct RestartedWindow {
    StartedApplication app;
    std::vector<SessionKey> sessions;
    // In the home, the bar shows the folder short, with room for every item beside the sidebar
    // and the file panel on the test's small screen.
    std::filesystem::path frontFolder = app.home / "work" / "second";

    bool leave(Front front) {
        app.useStandInAgent();
        if (!app.start())
            return false;
        AppModel &model = app.primary();
        model.context().welcome->finish();
        for (const char *name : {"first", "second"}) {
            const auto folder = app.home / "work" / name;
            std::filesystem::create_directories(folder);
            auto outcome = std::make_shared<std::optional<StartOutcome>>();
            detach(testing::startSessionLikeThePhone(app.scenes->runner(), folder, outcome),
                   "start");
            if (!app.waitFor([&] { return outcome->has_value(); }))
                return false;
            const auto *launched = std::get_if<StartOutcome::Launched>(&(*outcome)->value);
            if (!launched)
                return false;
            sessions.push_back(launched->key);
        }
        const OpenSessions &open = *model.context().openSessions;
        if (!app.waitFor([&] { return open.sessions().size() == 2; }))
            return false;
        model.navigation().open(sessions.back(), false);
        if (!app.waitFor([&] { return model.tabs().openSession().has_value(); }))
            return false;
        switch (front) {
        case Front::session:
            break;
        case Front::overview:
            WindowOverviewCards::toggleOverview(model);
            if (!app.waitFor([&] { return model.overview().isShowingOverview(); }))
                return false;
            break;
        case Front::sessionWithoutSidebar:
            model.layout().setSidebarVisible(false);
            break;
        case Front::filesAndEditor: {
            model.files().setPanelVisible(true);
            const auto notes = frontFolder / "notes.md";
            std::ofstream(notes) << "# Notes\n";
            model.context().openLink("file://" + notes.string());
            if (!app.waitFor([&] { return model.files().editorTabs().frontEditor() != nullptr; }))
                return false;
            break;
        }
        }
        model.saving().saveWindowState();
        if (!app.waitFor([&] { return !model.saving().pendingState(); }))
            return false;
        app.stop();
        return true;
    }

    // Starts again and takes the first frame of the panes.
    bool restart(FirstPanesFrame &frame) {
        qApp->installEventFilter(&frame);
        app.begin();
        const bool taken = app.waitFor([&] { return frame.taken; });
        qApp->removeEventFilter(&frame);
        return taken;
    }
};

// A window restarted onto its saved state shows its panes complete from their first frame,
// whatever was in front: the open sessions' header and every row at their full size without a
// scroll bar, the status bar with the session's folder, its git part and its agent (none under
// the overview), the sidebar as it was left (a hidden one not on its way out), the grid of the
// overview standing whole with the overview button pressed, a file's tab over the editor.
// Nothing of it is laid out a frame later.
TEST(StartUpWiring, ARestartsFirstFrameShowsTheWholeLayoutWhateverWasInFront) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Case {
        const char *name;
        Front front;
        bool sidebar;
        bool overview;
        int editorTabs;
    };
    for (const Case &c :
         {Case{"a session", Front::session, true, false, 0},
          Case{"the overview", Front::overview, true, true, 0},
          Case{"a session without the sidebar", Front::sessionWithoutSidebar, false, false, 0},
          Case{"the file panel and an editor", Front::filesAndEditor, true, false, 1}}) {
        SCOPED_TRACE(c.name);
        RestartedWindow w;
        ASSERT_TRUE(w.leave(c.front));
        FirstPanesFrame frame;
        ASSERT_TRUE(w.restart(frame));
        SCOPED_TRACE(frame.told());
        EXPECT_EQ(frame.sidebarShown, c.sidebar);
        if (c.sidebar) {
            EXPECT_TRUE(frame.sectionShown);
            EXPECT_EQ(frame.headerHeight, frame.headerWanted) << "the header at its full height";
            ASSERT_EQ(frame.rows.size(), 2u);
            for (const FirstPanesFrame::Row &row : frame.rows) {
                EXPECT_TRUE(row.shown);
                EXPECT_GE(row.height, row.wanted) << "a row at its full height";
            }
            EXPECT_FALSE(frame.rowsScroll) << "a scroll bar over rows that fit";
        }
        EXPECT_EQ(frame.gridShownWhole, c.overview);
        EXPECT_EQ(frame.overviewButtonPressed, c.overview) << "the button tells the page shown";
        // The bar stands at the foot of the session's column, under no overview.
        EXPECT_EQ(frame.statusShown, !c.overview);
        if (!c.overview) {
            EXPECT_TRUE(showsInOrder(frame.statusTexts, {"~/work/second", "No Git repository",
                                                         "Running", "Claude Code"}));
        }
        EXPECT_EQ(frame.editorTabsShown, c.editorTabs);
    }
}

// What the first frame of a window's panes drew of its editor, taken at the first paint of
// anything in them: the pane as it is drawn then, and the page it shows.
class FirstEditorFrame : public QObject {
public:
    bool taken = false;
    QImage pane;
    // Where the front text or preview stands in the pane, and its scroll bar when it shows one.
    QRect content;
    QRect scrollBar;
    std::string shownText;
    bool showsPreview = false;
    bool showsText = false;
    // The page that waits for a file to be read, drawn apart.
    QImage waiting;
    // Whether a frame of the progress page drew the file panel's button pressed: the toolbar
    // telling of panes not in view.
    bool progressTellsOfPanes = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!taken && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *window = dynamic_cast<MainWindow *>(static_cast<QWidget *>(watched)->window());
            if (window && window->currentPage() == window->progressPage())
                if (QAction *button = window->toolbarAction("toggleFilePanel"))
                    progressTellsOfPanes = progressTellsOfPanes || button->isChecked();
            QWidget *panes = window ? window->panesPage() : nullptr;
            if (panes && window->currentPage() == panes &&
                (watched == panes || panes->isAncestorOf(static_cast<QWidget *>(watched))))
                take(*window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // By their C++ type: most views declare no meta-object of their own.
    template <typename View> static std::vector<View *> all(QWidget &root) {
        std::vector<View *> found;
        for (QWidget *widget : root.findChildren<QWidget *>())
            if (auto *view = dynamic_cast<View *>(widget))
                found.push_back(view);
        return found;
    }
    template <typename View> static View *first(QWidget &root) {
        const std::vector<View *> found = all<View>(root);
        return found.empty() ? nullptr : found.front();
    }

    void take(MainWindow &window) {
        taken = true;
        EditorPaneView *editor = first<EditorPaneView>(window);
        if (!editor)
            return;
        pane = editor->grab().toImage();
        QAbstractScrollArea *shown = nullptr;
        for (MarkdownPreviewView *preview : all<MarkdownPreviewView>(*editor))
            if (preview->isVisible()) {
                showsPreview = true;
                shownText = preview->document()->toPlainText().toStdString();
                shown = preview;
            }
        for (EditorTextView *text : all<EditorTextView>(*editor))
            if (text->isVisible()) {
                showsText = true;
                shownText = text->document()->toPlainText().toStdString();
                shown = text;
            }
        if (shown) {
            content = QRect(shown->mapTo(editor, QPoint()), shown->size());
            if (QScrollBar *bar = shown->verticalScrollBar(); bar->isVisible())
                scrollBar = QRect(bar->mapTo(editor, QPoint()), bar->size());
        }
        if (BusySpinner *spinner = first<BusySpinner>(*editor))
            waiting = spinner->parentWidget()->grab().toImage();
    }
};

double lightness(QRgb pixel) {
    return QColor(pixel).lightnessF();
}

// A window left with a Markdown file open in its editor, as text or previewed, and a dark theme
// chosen in the settings, then quit and started again: the first frame after the progress page
// shows the file's text (or its preview), drawn in the editor's colours to its edges, its scroll
// bar dark on the dark ground; the page that waits for a slower file stands on that ground too.
TEST(StartUpWiring, ARestartsEditorShowsItsFileInTheEditorsColoursFromTheFirstFrame) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    const TerminalTheme &dark = TerminalTheme::dracula();
    const QColor ground(dark.background.red, dark.background.green, dark.background.blue);
    for (const bool previewing : {false, true}) {
        SCOPED_TRACE(previewing ? "previewed" : "as text");
        StartedApplication app;
        app.useStandInAgent();
        ASSERT_TRUE(app.start());
        AppModel &model = app.primary();
        model.context().welcome->finish();
        ThemeModel *themes = app.scenes->runner()->views().themes();
        ASSERT_NE(themes, nullptr);
        themes->setAppChoice(ThemeChoice::fixed(dark.id));
        const auto folder = app.root / "work" / "notes";
        std::filesystem::create_directories(folder);
        auto outcome = std::make_shared<std::optional<StartOutcome>>();
        detach(testing::startSessionLikeThePhone(app.scenes->runner(), folder, outcome), "start");
        ASSERT_TRUE(app.waitFor([&] { return outcome->has_value(); }));
        const auto *launched = std::get_if<StartOutcome::Launched>(&(*outcome)->value);
        ASSERT_NE(launched, nullptr);
        model.navigation().open(launched->key, false);
        ASSERT_TRUE(app.waitFor([&] { return model.tabs().openSession().has_value(); }));
        // Long enough to scroll in the editor.
        const auto notes = folder / "README.md";
        {
            std::ofstream file(notes);
            file << "# Notes\n\nRead me first.\n";
            for (int section = 1; section <= 60; ++section)
                file << "\n## Section " << section << "\n\nParagraph " << section
                     << " with *emphasis* and `code`.\n";
        }
        model.files().setPanelVisible(true);
        model.context().openLink("file://" + notes.string());
        EditorTabs &tabs = model.files().editorTabs();
        ASSERT_TRUE(
            app.waitFor([&] { return tabs.frontEditor() && tabs.frontEditor()->buffer(); }));
        if (previewing) {
            tabs.togglePreview();
            ASSERT_TRUE(app.waitFor([&] { return tabs.frontEditor()->showsPreview; }));
        }
        model.saving().saveWindowState();
        ASSERT_TRUE(app.waitFor([&] { return !model.saving().pendingState(); }));
        app.stop();

        FirstEditorFrame frame;
        qApp->installEventFilter(&frame);
        app.begin();
        const bool taken = app.waitFor([&] { return frame.taken; });
        qApp->removeEventFilter(&frame);
        ASSERT_TRUE(taken);
        ASSERT_FALSE(frame.pane.isNull());
        ASSERT_FALSE(frame.waiting.isNull());
        EXPECT_EQ(QColor(frame.waiting.pixel(2, 2)), ground) << "the waiting page's ground";
        EXPECT_FALSE(frame.progressTellsOfPanes) << "the progress page's toolbar tells of no panes";
        EXPECT_EQ(frame.showsPreview, previewing) << "the preview stands in the first frame";
        EXPECT_EQ(frame.showsText, !previewing) << "the text stands in the first frame";
        // Its top: a preview fills the rest of a long file over the next frames.
        EXPECT_NE(frame.shownText.find("Read me first."), std::string::npos)
            << "with the file's text";
        if (frame.content.isEmpty())
            continue;
        // The edges of the text's area: the preview's margins, the strips of the text view.
        const QRect inside = frame.content.adjusted(0, 0, -frame.scrollBar.width() - 1, -1);
        for (const QPoint &at :
             {inside.topLeft(), inside.bottomLeft(), inside.topRight(), inside.bottomRight(),
              QPoint(inside.left() + 3, inside.center().y())})
            EXPECT_EQ(QColor(frame.pane.pixel(at)), ground)
                << "the editor's ground at " << at.x() << "," << at.y();
        ASSERT_FALSE(frame.scrollBar.isEmpty()) << "the file scrolls";
        // The groove, below the handle at the top, and the handle.
        EXPECT_LT(lightness(frame.pane.pixel(frame.scrollBar.center().x(),
                                             frame.scrollBar.bottom() - 20)),
                  0.5)
            << "a dark groove";
        EXPECT_LT(
            lightness(frame.pane.pixel(frame.scrollBar.center().x(), frame.scrollBar.top() + 20)),
            0.6)
            << "a dark handle";
    }
}

// A git that holds every call until it is released, then hands it to the real one. Released at
// the latest when it goes, so that no call of it outlives the test.
class HeldGit {
public:
    static constexpr const char *realGit = "/usr/bin/git";

    explicit HeldGit(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        const auto program = folder_ / "git";
        std::ofstream(program) << "#!/bin/sh\n"
                                  ": > '"
                               << asked().string()
                               << "'\n"
                                  "while [ ! -e '"
                               << released().string()
                               << "' ]; do sleep 0.02; done\n"
                                  "exec "
                               << realGit << " \"$@\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    ~HeldGit() { release(); }
    HeldGit(const HeldGit &) = delete;
    HeldGit &operator=(const HeldGit &) = delete;

    const std::filesystem::path &folder() const { return folder_; }
    bool wasAsked() const { return std::filesystem::exists(asked()); }
    void release() const { std::ofstream{released()}; }

private:
    std::filesystem::path asked() const { return folder_ / "asked"; }
    std::filesystem::path released() const { return folder_ / "released"; }
    std::filesystem::path folder_;
};

// The status bar's texts that show, in no order.
std::vector<std::string> barTexts(MainWindow &window) {
    std::vector<std::string> texts;
    for (QLabel *label : window.statusView()->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            texts.push_back(label->text().toStdString());
    return texts;
}

// When git does not answer for the front folder, the restarted window's panes do not wait for it
// past the bound: they come with the bar's folder, run state and agent and no git part, git
// still asked. Once git answers, later, the bar's git part fills in.
TEST(StartUpWiring, ThePanesComeWithoutGitsAnswerOnceTheWaitIsUpAndTheBarFillsInLater) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    if (::access(HeldGit::realGit, X_OK) != 0)
        GTEST_SKIP() << "git is not installed";
    RestartedWindow w;
    ASSERT_TRUE(w.leave(Front::session));
    // Declared after the window, so that it is released before the application stops.
    const HeldGit git(w.app.root / "held-git");
    // Git is found on the login shell's PATH.
    std::ofstream(w.app.loginShell) << "#!/bin/sh\n"
                                    << "PATH='" << git.folder().string() << "':\"$PATH\"\n"
                                    << "export PATH\n"
                                       "shift\n"
                                       "exec /bin/sh -c \"$1\"\n";
    FirstPanesFrame frame;
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(w.restart(frame));
    const auto held = std::chrono::milliseconds(started.elapsed());
    SCOPED_TRACE(frame.told());
    AppModel &model = w.app.primary();
    EXPECT_TRUE(git.wasAsked()) << "git was asked for the front folder";
    EXPECT_FALSE(model.frontGit().gitObservation()) << "the panes came once git had answered";
    // The wait's timer may fire a little early, never much.
    EXPECT_GE(held, std::chrono::milliseconds(MainWindow::panesFillWaitMilliseconds * 9 / 10))
        << "the panes were held for the wait";
    EXPECT_TRUE(showsInOrder(frame.statusTexts, {"~/work/second", "Running", "Claude Code"}));
    EXPECT_FALSE(showsInOrder(frame.statusTexts, {"No Git repository"}));

    git.release();
    MainWindow &window = *w.app.primaryWindow();
    EXPECT_TRUE(w.app.waitFor([&] {
        return showsInOrder(barTexts(window), {"No Git repository"});
    })) << "the bar's git part once git answered";
}

// What the first frame of a window other than the main one showed: its panes, or the page it
// shows while start-up runs.
// What the first frame on screen of a window other than the main one showed: its panes, or the
// page it shows while start-up runs.
class SecondWindowFirstFrame : public QObject {
public:
    explicit SecondWindowFirstFrame(const MainWindow &main) : main_(main) {}
    bool taken = false;
    bool showedPanes = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!taken && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *window = dynamic_cast<MainWindow *>(static_cast<QWidget *>(watched)->window());
            // A window out of sight is painted only for a picture of it.
            if (window && window != &main_ && window->isVisible()) {
                taken = true;
                showedPanes = window->currentPage() == window->panesPage();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const MainWindow &main_;
};

// A window opened once start-up is over goes straight to its panes, though git has not answered
// for its front folder: the panes' first frames wait for git only in the windows of a start. It
// showed "Opening your sessions…" for as long as git took (up to the wait's bound).
TEST(StartUpWiring, AWindowOpenedAfterTheStartShowsItsPanesFromItsFirstFrame) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    if (::access(HeldGit::realGit, X_OK) != 0)
        GTEST_SKIP() << "git is not installed";
    RestartedWindow w;
    ASSERT_TRUE(w.leave(Front::session));
    const HeldGit git(w.app.root / "held-git");
    std::ofstream(w.app.loginShell) << "#!/bin/sh\n"
                                    << "PATH='" << git.folder().string() << "':\"$PATH\"\n"
                                    << "export PATH\n"
                                       "shift\n"
                                       "exec /bin/sh -c \"$1\"\n";
    FirstPanesFrame first;
    ASSERT_TRUE(w.restart(first));
    MainWindow &main = *w.app.primaryWindow();
    ASSERT_TRUE(w.app.waitFor([&] { return w.app.primary().saving().hasRestored(); }));

    SecondWindowFirstFrame frame(main);
    qApp->installEventFilter(&frame);
    QAction *open = main.menus().action("openInNewWindow");
    ASSERT_TRUE(open && w.app.waitFor([&] { return open->isEnabled(); }));
    open->trigger();
    const bool painted = w.app.waitFor([&] { return frame.taken; });
    qApp->removeEventFilter(&frame);
    ASSERT_TRUE(painted);
    EXPECT_TRUE(frame.showedPanes) << "its first frame showed the progress page";
}

} // namespace
} // namespace corvane::ui
