#include "Views/Common/WaitMarks.h"
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/ThemeColors.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/MenuCommands.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/Views/Workspace/SessionWorkspace.h"
#include "CorvaneUI/Views/Workspace/ShellClosingDialog.h"
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/ShellTabBarView.h"
#include "CorvaneUI/Views/Workspace/ShellTabView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGridLayout>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;
namespace ShellPresentation = ShellPanePresentation;

TEST(ShellPanePresentation, TitlesNumberTheShellsOnlyWhenThereAreSeveral) {
    EXPECT_EQ(ShellPresentation::tabTitle("zsh", 0, 1), "zsh");
    EXPECT_EQ(ShellPresentation::tabTitle("zsh", 0, 2), "zsh 1");
    EXPECT_EQ(ShellPresentation::tabTitle("zsh", 2, 3), "zsh 3");
    EXPECT_EQ(
        ShellPresentation::placementButton(WorkspacePlacement::below),
        (ShellPresentation::Button{"rectangle.split.2x1", "Move the terminal beside the session",
                                   "Move terminal beside session"}));
    EXPECT_EQ(
        ShellPresentation::placementButton(WorkspacePlacement::beside),
        (ShellPresentation::Button{"rectangle.split.1x2", "Move the terminal below the session",
                                   "Move terminal below session"}));
    EXPECT_EQ(ShellPresentation::newShellButton().tooltip,
              "New terminal in this session's folder (Ctrl+Shift+T)");
    EXPECT_EQ(ShellPresentation::hideButton().tooltip,
              "Hide the terminal; it keeps running (Ctrl+Alt+Shift+T)");
}

TEST(ShellPanePresentation, TheClosingQuestionNamesItsScopeAndWhatRuns) {
    const SessionSummary session = SessionRow{.name = "Fix the parser"}.summary();
    struct Case {
        std::optional<ShellClosing> question;
        AlertSpec asked;
    } cases[] = {
        {std::nullopt,
         {"Close this terminal?",
          "Something is running in it, and closing ends it.",
          {"Close", "Cancel"},
          {0}}},
        {ShellClosing{Uuid::random(), ExecutionID(), {"vim"}},
         {"Close this terminal?",
          "\u201cvim\u201d is running in it, and closing ends it.",
          {"Close", "Cancel"},
          {0}}},
        {ShellClosing{Uuid::random(), session, {"make", "top"}},
         {"Close Fix the parser and its terminals?",
          "\u201cmake\u201d and \u201ctop\u201d are running in it, and closing ends it.",
          {"Close All", "Cancel"},
          {0}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShellPresentation::closingQuestion(c.question), c.asked) << c.asked.title;
}

// A window with its workspace bound, over the fixture's runner with shells that start at once.
struct ShellWindow {
    ActionsFixture f;
    AppModel &model = f.window();
    MainWindow window;
    WorkspaceBinding *binding;
    SessionSummary session =
        SessionRow{.key = "claude:a", .workingDirectory = f.fixture.folder.path().toStdString()}
            .summary();
    // Commands the workspace leaves to the window's own handler.
    std::vector<std::string> passedOn;

    ShellWindow() {
        window.showPanes();
        window.resize(1200, 800);
        window.onCommand = [this](const std::string &id) { passedOn.push_back(id); };
        binding = WorkspaceBinding::attach(window, model);
        model.opening().open(session, false);
        f.settle();
    }

    std::vector<SessionShells::Shell> shells() {
        return f.runner.runner->shells().shells(session.key());
    }
    ShellPaneView &pane() { return *binding->shellPane(); }
    std::vector<std::string> titles() {
        std::vector<std::string> shown;
        for (ShellTabView *tab : pane().tabBar()->tabs())
            shown.push_back(tab->selectButton()->text().toStdString());
        return shown;
    }
};

TEST(ShellPane, StandsBesideTheSessionOnceItHasShellsAndFollowsTheBarsButtons) {
    ShellWindow w;
    WorkspaceView &workspace = *w.window.workspace();
    EXPECT_FALSE(workspace.session().showsShellPane()) << "no shells: no pane";

    w.model.shellActions().newShell(std::nullopt);
    w.f.settle();
    ASSERT_TRUE(workspace.session().showsShellPane());
    const std::string name = w.f.runner.runner->shells().shellName(w.session.key());
    EXPECT_EQ(w.titles(), std::vector<std::string>{name});
    EXPECT_TRUE(w.pane().showsPlaceholder()) << "its terminal is not connected yet";
    EXPECT_EQ(w.pane().placeholder()->accessibleName().toStdString(), "Starting a terminal");
    EXPECT_EQ(workspace.session().split()->orientation(), Qt::Vertical) << "below by default";

    // The new-terminal button opens a second shell in front; both tabs are numbered now.
    w.pane().tabBar()->newButton()->click();
    w.f.settle();
    ASSERT_EQ(w.shells().size(), 2u);
    EXPECT_EQ(w.titles(), (std::vector<std::string>{name + " 1", name + " 2"}));
    auto tabs = w.pane().tabBar()->tabs();
    EXPECT_FALSE(tabs[0]->isFront());
    EXPECT_TRUE(tabs[1]->isFront());
    EXPECT_FALSE(tabs[0]->closeButton()->isVisibleTo(tabs[0])) << "only under the pointer";
    EXPECT_TRUE(tabs[1]->closeButton()->isVisibleTo(tabs[1])) << "always on the front tab";
    EXPECT_EQ(tabs[0]->toolTip().toStdString(), w.shells()[0].folder().string());

    // Selecting a tab brings its shell to the front and asks for the keyboard.
    tabs[0]->selectButton()->click();
    w.f.settle();
    EXPECT_EQ(w.f.runner.runner->shells().frontShell(w.session.key())->id(), w.shells()[0].id());
    EXPECT_TRUE(w.pane().tabBar()->tabs()[0]->isFront());

    // The placement toggle moves the pane beside the session, and back.
    QToolButton *placement = w.pane().tabBar()->placementButton();
    EXPECT_EQ(placement->accessibleName().toStdString(), "Move terminal beside session");
    placement->click();
    w.f.settle();
    EXPECT_EQ(w.model.layout().shellPlacement(), WorkspacePlacement::beside);
    EXPECT_EQ(workspace.session().split()->orientation(), Qt::Horizontal);
    EXPECT_EQ(placement->accessibleName().toStdString(), "Move terminal below session");

    // Hiding keeps the shells running and takes the pane away.
    w.pane().tabBar()->hideButton()->click();
    w.f.settle();
    EXPECT_FALSE(workspace.session().showsShellPane());
    EXPECT_EQ(w.shells().size(), 2u);
    EXPECT_TRUE(w.f.runner.shells->stopped.empty());
}

// Assistive technology reads a tab as a button, selected in front, whose "Close" action closes
// its shell; the button itself shows no menu arrow and opens no menu.
// Until the shell's terminal connects, the pane shows the round spinner in the text colour of
// the shell to come, on its ground: not the toolkit's busy bar in the desktop's colours.
TEST(ShellPane, UntilItsTerminalConnectsTheRoundSpinnerStandsOnTheShellsColours) {
    ShellWindow w;
    w.model.shellActions().newShell(std::nullopt);
    w.f.settle();
    ASSERT_TRUE(w.pane().showsPlaceholder());
    const auto marks = testing::waitMarks(w.pane());
    EXPECT_EQ(marks.spinners, std::vector<std::string>{"Starting a terminal"});
    EXPECT_EQ(marks.busyBars, 0);
    const TerminalTheme shade = w.f.runner.runner->shells().shellShade(w.session.key());
    const auto spinners = testing::shownSpinners(w.pane());
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_EQ(spinners.front()->palette().color(QPalette::WindowText), colorOf(shade.foreground));
    EXPECT_EQ(w.pane().placeholder()->palette().color(QPalette::Window), colorOf(shade.background));
}

TEST(ShellPane, ATabsCloseActionIsForAssistiveTechnologyOnly) {
    ShellWindow w;
    w.model.shellActions().newShell(std::nullopt);
    w.model.shellActions().newShell(std::nullopt);
    w.f.settle();
    auto tabs = w.pane().tabBar()->tabs();
    ASSERT_EQ(tabs.size(), 2u);
    QToolButton *front = tabs[1]->selectButton();
    EXPECT_TRUE(front->actions().isEmpty()) << "an action on the button makes it a menu button";
    EXPECT_EQ(front->menu(), nullptr);

    QAccessibleInterface *seen = QAccessible::queryAccessibleInterface(front);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->role(), QAccessible::Button);
    EXPECT_EQ(seen->text(QAccessible::Name), front->accessibleName());
    EXPECT_TRUE(seen->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(tabs[0]->selectButton())->state().selected);
    QAccessibleActionInterface *acting = seen->actionInterface();
    ASSERT_NE(acting, nullptr);
    EXPECT_TRUE(acting->actionNames().contains(QStringLiteral("Close")));

    const ExecutionID closing = w.shells()[1].id();
    acting->doAction(QStringLiteral("Close"));
    w.f.settle();
    EXPECT_EQ(w.f.runner.shells->stopped, std::vector<ExecutionID>{closing});

    // Its press selects, as a click does.
    QAccessible::queryAccessibleInterface(tabs[0]->selectButton())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    w.f.settle();
    EXPECT_EQ(w.f.runner.runner->shells().frontShell(w.session.key())->id(), w.shells()[0].id());
}

TEST(ShellPane, TheMenusTerminalCommandsReachTheWindowModel) {
    ShellWindow w;
    w.window.onCommand("newShell");
    w.f.settle();
    EXPECT_EQ(w.shells().size(), 1u);
    EXPECT_TRUE(w.window.workspace()->session().showsShellPane());
    // With the keyboard in the shell the command hides the pane (without it, it would focus the
    // shell first; the offscreen platform gives no window the keyboard).
    w.model.shellActions().shellHasKeyboard = [](const SessionKey &) { return true; };
    w.window.onCommand("toggleShells");
    w.f.settle();
    EXPECT_FALSE(w.window.workspace()->session().showsShellPane());
    w.window.onCommand("toggleSidebar");
    EXPECT_EQ(w.passedOn, std::vector<std::string>{"toggleSidebar"}) << "others pass through";
}

// The shell whose terminal has the keyboard ends: the keyboard goes to the shell that comes to
// the front in its place, and once the last one ends and the pane closes, to the session's own
// terminal. Left to the toolkit, it went to no terminal and typing reached nothing. The ends come
// as the process manager tells them, through the runner's events.
TEST(ShellPane, TheKeyboardOfAShellThatEndsGoesToWhatTakesItsPlace) {
    ShellWindow w;
    w.f.runner.runner->start();
    w.f.runner.shells->givesIO = true;
    w.f.runner.shellTerminals->makesViews = true;
    CorvaneTerminalView sessionTerminal;
    w.window.workspace()->showSession(&sessionTerminal);
    w.window.show();
    QApplication::setActiveWindow(&w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.model.shellActions().newShell(std::nullopt);
    w.model.shellActions().newShell(std::nullopt);
    w.f.settle();
    ASSERT_EQ(w.shells().size(), 2u);
    SessionShells &store = w.f.runner.runner->shells();
    auto viewOf = [&](const SessionShells::Shell &shell) {
        return qobject_cast<QWidget *>(store.existingView(shell.id()));
    };
    QWidget *front = viewOf(*store.frontShell(w.session.key()));
    ASSERT_TRUE(front && front->isVisible());
    front->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(w.pane().hasKeyboard());

    const SessionShells::Shell ending = *store.frontShell(w.session.key());
    w.f.runner.post(
        core::ExecutionEvent::shellEnded(ending.execution.ended(ExitStatus::exited(0))));
    w.f.settle();
    ASSERT_EQ(w.shells().size(), 1u);
    ASSERT_TRUE(w.window.workspace()->session().showsShellPane());
    QWidget *next = viewOf(w.shells().front());
    ASSERT_TRUE(next);
    EXPECT_EQ(QApplication::focusWidget(), next) << "the shell now in front has it";

    next->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(w.pane().hasKeyboard());
    w.f.runner.post(core::ExecutionEvent::shellEnded(
        w.shells().front().execution.ended(ExitStatus::signalled(9))));
    w.f.settle();
    ASSERT_FALSE(w.window.workspace()->session().showsShellPane());
    EXPECT_EQ(QApplication::focusWidget(), &sessionTerminal)
        << "the pane closed; the keyboard is in "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    w.window.workspace()->showSession(nullptr);
}

// The menu's placement item chosen while the terminals are hidden says where they stand once
// they show again.
TEST(ShellPane, APlacementChosenWhileHiddenTakesEffectWhenTheTerminalsShow) {
    ShellWindow w;
    WorkspaceView &workspace = *w.window.workspace();
    w.model.shellActions().newShell(std::nullopt);
    w.f.settle();
    w.model.shellActions().shellHasKeyboard = [](const SessionKey &) { return true; };
    w.window.onCommand("toggleShells");
    w.f.settle();
    ASSERT_FALSE(workspace.session().showsShellPane());

    ASSERT_TRUE(MenuCommands::run(w.model, "toggleShellPlacement", {}));
    w.f.settle();
    EXPECT_FALSE(workspace.session().showsShellPane()) << "choosing the placement shows nothing";
    w.model.shellActions().shellHasKeyboard = [](const SessionKey &) { return false; };
    w.window.onCommand("toggleShells");
    w.f.settle();
    ASSERT_TRUE(workspace.session().showsShellPane());
    EXPECT_EQ(workspace.session().split()->orientation(), Qt::Horizontal) << "beside the session";
    EXPECT_EQ(w.pane().tabBar()->placementButton()->accessibleName().toStdString(),
              "Move terminal below session");
}

// A double-click on the split's handle gives the shells half the width beside the session and
// their default 0.4 below it.
TEST(ShellPane, DraggingTheSplitKeepsTheShareAndADoubleClickResetsIt) {
    ShellWindow w;
    w.model.shellActions().newShell(std::nullopt);
    w.f.settle();
    WorkspaceView &workspace = *w.window.workspace();
    ASSERT_TRUE(workspace.session().split()->onFraction);
    workspace.session().split()->onFraction(0.7);
    EXPECT_DOUBLE_EQ(w.model.layout().shellFraction(), 0.7);
    workspace.session().split()->onFraction(0.95);
    EXPECT_DOUBLE_EQ(w.model.layout().shellFraction(), 0.85);

    for (const auto &[placement, reset] :
         {std::pair(WorkspacePlacement::beside, 0.5), std::pair(WorkspacePlacement::below, 0.4)}) {
        SCOPED_TRACE(placement == WorkspacePlacement::beside ? "beside" : "below");
        w.model.layout().setShellPlacement(placement);
        workspace.session().split()->onFraction(0.7);
        w.f.settle();
        ASSERT_TRUE(workspace.session().showsShellPane());
        QSplitter &split = *workspace.session().split();
        ASSERT_EQ(split.orientation(),
                  placement == WorkspacePlacement::beside ? Qt::Horizontal : Qt::Vertical);
        ASSERT_EQ(split.count(), 2);
        QTest::mouseDClick(split.handle(1), Qt::LeftButton);
        w.f.settle();
        EXPECT_DOUBLE_EQ(w.model.layout().shellFraction(), reset);
    }
}

// The question is asked once; its first button closes, anything else leaves the shell running.
// Switching to a session without terminals hides the shell pane; switching back shows it again
// at zero width before the split gives it its share. Its terminal took that for a one-column
// screen, which cut every row to its first character for good (a shell does not redraw what it
// printed), so `seq 1 300` came back as a column of first digits.
TEST(ShellPane, AShellKeepsItsScreenAcrossSessionSwitches) {
    WorkspaceView workspace;
    workspace.resize(1200, 800);
    auto *pane = new QWidget;
    auto *area = new QGridLayout(pane);
    area->setContentsMargins(0, 0, 0, 0);
    workspace.session().setShellPane(pane);
    CorvaneTerminalView session, other;
    auto *shell = new CorvaneTerminalView;
    std::vector<std::pair<int, int>> sizes;
    shell->onSizeChanged = [&](int columns, int rows) { sizes.emplace_back(columns, rows); };
    area->addWidget(shell, 0, 0);
    for (const WorkspacePlacement placement :
         {WorkspacePlacement::beside, WorkspacePlacement::below}) {
        workspace.showSession(&session);
        workspace.session().showShellPane(true, placement, 0.4);
        workspace.show();
        EventLoop::drain();
        std::string printed = "$ seq 1 300\r\n";
        for (int n = 1; n <= 300; ++n)
            printed += std::to_string(n) + "\r\n";
        shell->feedNow(printed + "$ ");
        const auto before = shell->visibleRows();
        ASSERT_GT(before.size(), 3u);
        sizes.clear();

        workspace.showSession(&other);
        workspace.session().showShellPane(false, placement, 0.4);
        EventLoop::drain();
        workspace.showSession(&session);
        workspace.session().showShellPane(true, placement, 0.4);
        EventLoop::drain();

        for (const auto &[columns, rows] : sizes)
            EXPECT_GE(columns, 20) << "the terminal was told " << columns << "x" << rows;
        const auto after = shell->visibleRows();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back().text, "$");
        EXPECT_EQ(after[after.size() - 2].text, "300");
        EXPECT_EQ(after[after.size() - 3].text, "299");
    }
    workspace.showSession(nullptr);
}

TEST(ShellClosingDialog, AsksOnceAndClosesOnlyOnTheDestructiveAnswer) {
    struct Case {
        const char *what;
        std::optional<int> answer;
        bool closes;
    } cases[] = {
        {"Close", 0, true},
        {"Cancel", 1, false},
        {"Escape", std::nullopt, false},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        std::vector<AlertSpec> asked;
        WindowContext context = f.context();
        context.ask = [&asked,
                       answer = c.answer](AlertSpec spec) -> QCoro::Task<std::optional<int>> {
            asked.push_back(std::move(spec));
            co_return answer;
        };
        AppModel model(WindowID::primary(), std::move(context));
        model.setWindows(&f.fixture.peers);
        ShellClosingDialog dialog(model.context().ask, model.shellActions(), nullptr);
        const SessionSummary session =
            SessionRow{.key = "claude:a", .workingDirectory = f.fixture.folder.path().toStdString()}
                .summary();
        model.shellActions().newShell(session);
        f.settle();
        const ExecutionID id = f.runner.runner->shells().shells(session.key()).front().id();
        f.runner.shells->program = "vim";
        model.shellActions().closeShell(id);
        f.settle();
        ASSERT_EQ(asked.size(), 1u) << c.what;
        EXPECT_EQ(asked.front().title, "Close this terminal?") << c.what;
        EXPECT_EQ(asked.front().buttons, (std::vector<std::string>{"Close", "Cancel"})) << c.what;
        EXPECT_FALSE(model.shellActions().closingShells()) << c.what << ": the question is gone";
        EXPECT_EQ(f.runner.shells->stopped.size(), c.closes ? 1u : 0u) << c.what;
        EXPECT_FALSE(dialog.isAsking()) << c.what;
    }
}

} // namespace
} // namespace corvane::ui
