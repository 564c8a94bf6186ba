// Where the views of a session's page stand in the started window, measured on the real widgets
// in every arrangement of the file panel, the shells and the editor.
#include "Views/Common/Animations.h"
#include "Views/Window/FrontSession.h"
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"
#include "Views/Window/WindowGeometry.h"

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/StopNoticeView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::rectIn;
using testing::shownViewIn;
using testing::StartedApplication;

std::string told(const char *name, const std::optional<QRect> &place) {
    std::ostringstream out;
    out << name << " ";
    if (!place)
        out << "none";
    else
        out << place->width() << "x" << place->height() << " at (" << place->x() << ", "
            << place->y() << ")";
    return out.str();
}

// A divider line whose top is at `top`.
std::optional<QRect> dividerAt(QWidget &window, int top) {
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (dynamic_cast<Divider *>(widget) && widget->isVisible() &&
            rectIn(window, *widget).top() == top)
            return rectIn(window, *widget);
    return std::nullopt;
}

// Where the session's page stands, in the window's coordinates.
struct Page {
    QRect terminal;
    std::optional<QRect> banner;
    // The line under the banner.
    std::optional<QRect> bannerLine;
    QRect shells;
    QRect editor;
    std::optional<QRect> panel;
    QRect bar;

    static std::optional<Page> of(MainWindow &window) {
        WorkspaceView &workspace = *window.workspace();
        QWidget *terminal = workspace.sessionContent();
        auto *shells = shownViewIn<ShellPaneView>(workspace);
        auto *editor = shownViewIn<EditorPaneView>(workspace);
        if (!terminal || !terminal->isVisible() || !shells || !editor)
            return std::nullopt;
        Page page;
        page.terminal = rectIn(window, *terminal);
        page.shells = rectIn(window, *shells);
        page.editor = rectIn(window, *editor);
        page.bar = rectIn(window, *window.statusView());
        if (auto *banner = shownViewIn<EndedBannerView>(workspace)) {
            page.banner = rectIn(window, *banner);
            page.bannerLine = dividerAt(window, page.banner->bottom() + 1);
        }
        if (auto *panel = shownViewIn<FilePanelView>(workspace))
            page.panel = rectIn(window, *panel);
        return page;
    }

    // The session's content: the terminal, under its banner and the banner's line.
    QRect content() const { return banner ? terminal.united(*banner) : terminal; }
    // The session with its shells.
    QRect session() const { return content().united(shells); }
    QRect column() const { return session().united(editor); }

    std::string told() const {
        return ::corvane::ui::told("terminal", terminal) + ", " +
               ::corvane::ui::told("banner", banner) + ", " +
               ::corvane::ui::told("its line", bannerLine) + ", " +
               ::corvane::ui::told("shells", shells) + ", " +
               ::corvane::ui::told("editor", editor) + ", " +
               ::corvane::ui::told("file panel", panel) + ", " + ::corvane::ui::told("bar", bar);
    }
};

struct Arrangement {
    bool panel;
    WorkspacePlacement shells;
    WorkspacePlacement editor;
    double shellFraction;
    double editorFraction;

    std::string told() const {
        const auto where = [](WorkspacePlacement placement) {
            return placement == WorkspacePlacement::beside ? "beside" : "below";
        };
        return std::string(panel ? "file panel shown" : "no file panel") + ", shells " +
               where(shells) + ", editor " + where(editor);
    }
};

// Second stands below or beside first, as wide or as high, with the split's handle between.
bool standsBy(const QRect &first, const QRect &second, WorkspacePlacement placement) {
    if (placement == WorkspacePlacement::beside)
        return second.top() == first.top() && second.bottom() == first.bottom() &&
               second.left() > first.right() && second.left() - first.right() <= 8;
    return second.left() == first.left() && second.right() == first.right() &&
           second.top() > first.bottom() && second.top() - first.bottom() <= 8;
}

// The length of the split from the first side's start to the second's end, and the second's.
std::pair<int, int> lengths(const QRect &first, const QRect &second, WorkspacePlacement placement) {
    if (placement == WorkspacePlacement::beside)
        return {second.right() - first.left() + 1, second.width()};
    return {second.bottom() - first.top() + 1, second.height()};
}

// What does not hold in the page for the arrangement; empty when everything does.
std::string misplaced(const Page &page, const Arrangement &arranged) {
    std::string wrong;
    const auto check = [&wrong](bool holds, const std::string &what) {
        if (!holds)
            wrong += what + "; ";
    };
    check(standsBy(page.content(), page.shells, arranged.shells),
          "the shells stand by the session's content");
    check(standsBy(page.session(), page.editor, arranged.editor),
          "the editor stands by the session and its shells together");
    const auto [shellSplit, shells] = lengths(page.content(), page.shells, arranged.shells);
    check(shells == EditorSplit::secondaryLength(shellSplit, arranged.shells,
                                                 arranged.shellFraction, 280),
          "the shells take their share of their own split (" + std::to_string(shells) + " of " +
              std::to_string(shellSplit) + ")");
    const auto [editorSplit, editor] = lengths(page.session(), page.editor, arranged.editor);
    check(editor == EditorSplit::secondaryLength(editorSplit, arranged.editor,
                                                 arranged.editorFraction, 280),
          "the editor takes its share of its own split (" + std::to_string(editor) + " of " +
              std::to_string(editorSplit) + ")");
    const QRect column = page.column();
    check(page.bar.left() == column.left() && page.bar.right() == column.right() &&
              page.bar.top() > column.bottom(),
          "the bar stands under the whole column");
    check(arranged.panel == page.panel.has_value(), "the file panel shows as asked");
    if (page.panel)
        check(page.panel->right() < column.left() && page.panel->top() == column.top() &&
                  page.panel->bottom() == page.bar.bottom(),
              "the file panel stands beside the column, down to the bar's foot");
    if (page.banner)
        check(page.banner->top() == page.session().top() &&
                  page.banner->left() == page.terminal.left() &&
                  page.banner->right() == page.terminal.right() && page.bannerLine &&
                  page.bannerLine->left() == page.terminal.left() &&
                  page.bannerLine->right() == page.terminal.right() &&
                  page.bannerLine->bottom() + 1 == page.terminal.top(),
              "the ended banner stands over its terminal alone, a line between them");
    return wrong;
}

// The session's page in every arrangement: the editor below or beside the session and its
// shells together, the shells below or beside the session's content, each split giving its
// second side its share of its own length, the bar under the whole column and the file panel
// beside it; once the agent ended, its banner over its terminal alone, with a line under it.
TEST(WorkspaceNesting, EachViewStandsWhereItsArrangementPutsIt) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    ::setenv("HOME", app.home.c_str(), 1);
    const auto release = app.root / "release";
    testing::useScriptedAgent(app, "echo 'the agent runs'\n"
                                   "while [ ! -e '" +
                                       release.string() +
                                       "' ]; do sleep 0.1; done\n"
                                       "exit 0\n");
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    model.context().welcome->finish();
    const auto folder = app.root / "work" / "front";
    ASSERT_TRUE(testing::frontSessionTerminal(app, folder));
    MainWindow &window = *app.primaryWindow();
    window.resize(1600, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::optional<SessionSummary> session = model.tabs().openSession();
    ASSERT_TRUE(session);
    WorkspaceFiles &files = model.files();
    const auto file = folder / "notes.txt";
    std::ofstream(file) << "first\n";
    files.editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt, false);
    model.shellActions().newShell(*session);
    model.layout().setShellFraction(0.3);
    files.setEditorFraction(0.4);

    using enum WorkspacePlacement;
    const std::vector<Arrangement> arrangements{
        {false, below, below, 0.3, 0.4},  {false, below, beside, 0.3, 0.4},
        {false, beside, below, 0.3, 0.4}, {false, beside, beside, 0.3, 0.4},
        {true, below, below, 0.3, 0.4},   {true, below, beside, 0.3, 0.4},
        {true, beside, below, 0.3, 0.4},  {true, beside, beside, 0.3, 0.4},
    };
    const auto everyArrangement = [&](bool ended) {
        for (const Arrangement &arranged : arrangements) {
            SCOPED_TRACE(arranged.told() + (ended ? ", the agent ended" : ", the agent runs"));
            files.setPanelVisible(arranged.panel);
            model.layout().setShellPlacement(arranged.shells);
            files.setPlacement(arranged.editor);
            std::optional<Page> page;
            const bool placed = app.waitFor([&] {
                page = Page::of(window);
                return page && page->banner.has_value() == ended &&
                       misplaced(*page, arranged).empty();
            });
            EXPECT_TRUE(placed) << (page ? misplaced(*page, arranged) + page->told()
                                         : std::string("the page does not show"));
        }
    };
    everyArrangement(false);
    std::ofstream(release) << "\n";
    everyArrangement(true);
}

// The stop notice lies at the top of what the window shows under the tab strip row (the
// session, the overview or the empty state) and is centred on it, never over the strip.
TEST(WorkspaceNesting, TheStopNoticeLiesUnderTheTabStripCentredOnWhatItCovers) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    ::setenv("HOME", app.home.c_str(), 1);
    app.useStandInAgent();
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    model.context().welcome->finish();
    MainWindow &window = *app.primaryWindow();
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WorkspaceView &workspace = *window.workspace();
    StopNotices &notices = model.tabClosing().stopNotices();
    int posted = 0;
    // Where the notice stands against what it covers: its top and how far its centre is off.
    const auto placeOver = [&](const QRect &covered) -> std::optional<std::pair<int, int>> {
        auto *notice = shownViewIn<StopNoticeView>(window);
        if (!notice)
            return std::nullopt;
        const QRect capsule = rectIn(window, *notice->capsule());
        return std::pair(capsule.top() - covered.top(),
                         capsule.center().x() - covered.center().x());
    };
    const auto noticeOver = [&](const char *what, const std::function<QRect()> &covered) {
        SCOPED_TRACE(what);
        notices.post("Stopped “First”. It is listed under Earlier.", std::nullopt);
        ++posted;
        // Where it stood last while it showed.
        std::optional<std::pair<int, int>> place;
        const bool placed = app.waitFor([&] {
            testing::finishAnimations(window);
            if (const auto now = placeOver(covered()))
                place = now;
            return place && place->first == 10 && std::abs(place->second) <= 1;
        });
        EXPECT_TRUE(placed) << told("covered", covered()) << ", "
                            << (place ? "notice " + std::to_string(place->first) +
                                            " under its top, centre " +
                                            std::to_string(place->second) + " off"
                                      : std::string("no notice"));
        notices.dismiss();
        app.waitFor([&] { return !shownViewIn<StopNoticeView>(window); });
    };
    // The workspace under the tab strip row and its line, while the row shows.
    const auto under = [&](QRect area) {
        if (auto *strip = shownViewIn<TabStripView>(workspace)) {
            const int stripFoot = rectIn(window, *strip).bottom();
            const auto line = dividerAt(window, stripFoot + 1);
            area.setTop(line ? line->bottom() + 1 : stripFoot + 1);
        }
        return area;
    };

    noticeOver("the empty state", [&] { return under(rectIn(window, workspace)); });
    const auto folder = app.root / "work" / "front";
    ASSERT_TRUE(testing::frontSessionTerminal(app, app.root / "work" / "second"));
    ASSERT_TRUE(testing::frontSessionTerminal(app, folder));
    model.layout().setSidebarVisible(false);
    model.files().setPanelVisible(true);
    ASSERT_TRUE(app.waitFor([&] {
        return shownViewIn<TabStripView>(workspace) && shownViewIn<FilePanelView>(workspace);
    }));
    // Over the session beside the file panel: centred on the session, not the whole page.
    noticeOver("the session", [&] {
        QWidget *terminal = workspace.sessionContent();
        return terminal ? rectIn(window, *terminal) : QRect();
    });
    WindowOverviewCards::toggleOverview(model);
    ASSERT_TRUE(app.waitFor([&] { return shownViewIn<OverviewGridView>(workspace) != nullptr; }));
    noticeOver("the overview", [&] { return under(rectIn(window, workspace)); });
    EXPECT_EQ(posted, 3);
}

} // namespace
} // namespace corvane::ui
