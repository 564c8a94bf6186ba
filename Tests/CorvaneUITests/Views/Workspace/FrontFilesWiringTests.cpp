#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Files/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/WorkspaceBinding.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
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
        model.tabs().open(session, false);
        f.settle();
    }
};

TEST(FrontFilesWiring, TheMenusFileCommandsReachTheWindowModelAndTheShortcutMoves) {
    BoundFilesWindow w;
    w.model.tabs().setSwitcherVisible(true);
    w.window.onCommand("openFile");
    EXPECT_FALSE(w.model.tabs().switcherVisible());
    EXPECT_TRUE(w.model.files().finderRequest());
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

} // namespace
} // namespace corvane::ui
