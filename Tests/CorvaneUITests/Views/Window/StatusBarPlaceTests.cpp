#include "Views/Common/Animations.h"
#include "Views/Window/FrontSession.h"
#include "Views/Window/StartedApplication.h"
#include "Views/Window/WindowGeometry.h"

#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Settings/WelcomeView.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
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

std::string toldRect(const QRect &place) {
    std::ostringstream out;
    out << place.width() << "×" << place.height() << " at (" << place.x() << ", " << place.y()
        << ")";
    return out.str();
}

// Where a window's parts stand, in the window's own coordinates.
struct Places {
    bool barShown = false;
    QRect bar;
    // The session's column: its terminal with the editor and the shells shown beside or below.
    QRect column;
    std::vector<QRect> inColumn;
    std::optional<QRect> panel;
    QRect sidebar;
    QRect panes;

    static Places of(MainWindow &window) {
        Places places;
        StatusBarView &bar = *window.statusView();
        places.barShown = bar.isVisible();
        places.bar = rectIn(window, bar);
        WorkspaceView &workspace = *window.workspace();
        std::vector<QWidget *> parts{workspace.sessionContent()};
        parts.push_back(shownViewIn<EditorPaneView>(workspace));
        parts.push_back(shownViewIn<ShellPaneView>(workspace));
        for (QWidget *part : parts)
            if (part && part->isVisible()) {
                places.inColumn.push_back(rectIn(window, *part));
                places.column = places.column.united(places.inColumn.back());
            }
        if (QWidget *panel = workspace.files().filePanel(); panel && panel->isVisible())
            places.panel = rectIn(window, *panel);
        // The sidebar: what holds the session list among the panes.
        QWidget *sidebar = shownViewIn<SessionListView>(window);
        while (sidebar && sidebar->parentWidget() != window.panesPage())
            sidebar = sidebar->parentWidget();
        if (sidebar)
            places.sidebar = rectIn(window, *sidebar);
        places.panes = rectIn(window, *window.panesPage());
        return places;
    }

    // The bar under the whole column and as wide, at the window's foot; what stands beside the
    // column (the sidebar, the file panel) reaching down beside the bar.
    bool barAtTheColumnsFoot() const {
        if (!barShown || column.isEmpty() || sidebar.isEmpty())
            return false;
        const bool underEveryPart =
            std::all_of(inColumn.begin(), inColumn.end(),
                        [&](const QRect &part) { return part.bottom() < bar.top(); });
        const bool panelBeside =
            !panel || (panel->right() < bar.left() && panel->bottom() == bar.bottom());
        return underEveryPart && bar.left() == column.left() && bar.right() == column.right() &&
               bar.bottom() == panes.bottom() && sidebar.right() < bar.left() &&
               sidebar.bottom() == bar.bottom() && panelBeside;
    }

    std::string told() const {
        std::ostringstream out;
        out << "bar " << (barShown ? "" : "hidden ") << toldRect(bar) << ", column "
            << toldRect(column) << " of";
        for (const QRect &part : inColumn)
            out << " " << toldRect(part);
        out << ", panel " << (panel ? toldRect(*panel) : "hidden") << ", sidebar "
            << toldRect(sidebar) << ", panes " << toldRect(panes);
        return out.str();
    }
};

// The window's content reaches its foot: no strip is left under the panes.
bool panesReachTheFoot(MainWindow &window) {
    const QRect panes = rectIn(window, *window.panesPage());
    return panes.bottom() == window.rect().bottom();
}

// The status bar stands at the foot of the session's column, as wide as the column, whatever
// stands in it or beside it; the sidebar and the file panel reach down to the window's foot
// beside it.
TEST(StatusBarPlace, TheBarStandsAtTheFootOfTheSessionsColumn) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    // The shells read no start-up file of the machine's with the private home.
    ::setenv("HOME", app.home.c_str(), 1);
    app.useStandInAgent();
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    model.context().welcome->finish();
    const auto folder = app.root / "work" / "front";
    ASSERT_TRUE(testing::frontSessionTerminal(app, folder));
    MainWindow &window = *app.primaryWindow();
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::optional<SessionSummary> session = model.tabs().openSession();
    ASSERT_TRUE(session);
    WorkspaceFiles &files = model.files();

    struct Step {
        const char *name;
        std::function<void()> take;
        // What the column holds once taken: the terminal and these.
        bool editor;
        bool shells;
    };
    const auto file = folder / "notes.txt";
    std::ofstream(file) << "first\n";
    const std::vector<Step> steps{
        {"the session alone", [] {}, false, false},
        {"with the file panel", [&] { files.setPanelVisible(true); }, false, false},
        {"with the file panel and an editor below",
         [&] {
             files.editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                     false);
         },
         true, false},
        {"with the editor beside", [&] { files.setPlacement(WorkspaceFiles::Placement::beside); },
         true, false},
        {"with shells beside too",
         [&] {
             model.layout().setShellPlacement(WorkspacePlacement::beside);
             model.shellActions().newShell(*session);
         },
         true, true},
        {"with the editor and the shells but no file panel", [&] { files.setPanelVisible(false); },
         true, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.take();
        // The arrangement shows once laid out; the bar stands where it belongs by then.
        const bool arranged = app.waitFor([&] {
            WorkspaceView &workspace = *window.workspace();
            return (shownViewIn<EditorPaneView>(workspace) != nullptr) == step.editor &&
                   (shownViewIn<ShellPaneView>(workspace) != nullptr) == step.shells &&
                   Places::of(window).barAtTheColumnsFoot();
        });
        const Places places = Places::of(window);
        EXPECT_TRUE(arranged) << places.told();
        EXPECT_TRUE(panesReachTheFoot(window)) << places.told();
    }
}

// No bar while the overview, the welcome or "No session open" shows, and nothing left of it at
// the window's foot: the workspace reaches down to it.
TEST(StatusBarPlace, NoBarUnderTheOverviewTheWelcomeOrTheEmptyState) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    app.useStandInAgent();
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    MainWindow &window = *app.primaryWindow();
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WorkspaceView &workspace = *window.workspace();
    const auto noBar = [&] {
        return !window.statusView()->isVisible() && panesReachTheFoot(window) &&
               rectIn(window, workspace).bottom() == window.rect().bottom();
    };

    ASSERT_TRUE(app.waitFor([&] { return shownViewIn<WelcomeView>(workspace) != nullptr; }))
        << "a new installation shows the welcome";
    EXPECT_TRUE(app.waitFor(noBar)) << "under the welcome: " << Places::of(window).told();

    model.context().welcome->finish();
    ASSERT_TRUE(app.waitFor([&] { return shownViewIn<WelcomeView>(workspace) == nullptr; }));
    EXPECT_TRUE(app.waitFor(noBar)) << "under the empty state: " << Places::of(window).told();

    ASSERT_TRUE(testing::frontSessionTerminal(app, app.root / "work" / "front"));
    ASSERT_TRUE(app.waitFor([&] { return Places::of(window).barAtTheColumnsFoot(); }))
        << "with the session: " << Places::of(window).told();
    WindowOverviewCards::toggleOverview(model);
    ASSERT_TRUE(app.waitFor([&] { return shownViewIn<OverviewGridView>(workspace) != nullptr; }));
    testing::finishAnimations(window);
    EXPECT_TRUE(app.waitFor(noBar)) << "under the overview: " << Places::of(window).told();
    const QWidget &grid = *shownViewIn<OverviewGridView>(workspace);
    EXPECT_EQ(rectIn(window, grid).bottom(), window.rect().bottom())
        << "the grid reaches the window's foot";
}

} // namespace
} // namespace corvane::ui
