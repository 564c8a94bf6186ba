#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/SidebarResizer.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include "Views/Common/Animations.h"
#include "Views/FixtureSession.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace corvane::ui {
namespace {

void collect(const QList<QAction *> &actions, std::vector<QAction *> &out) {
    for (QAction *action : actions) {
        if (action->menu())
            collect(action->menu()->actions(), out);
        else if (!action->isSeparator())
            out.push_back(action);
    }
}

// Every flag that enables something, so that every command of the window is live.
MenuState everythingOn(bool editorHasKeyboard) {
    MenuState s;
    s.hasRunner = true;
    s.canGrowTerminalFont = s.canShrinkTerminalFont = true;
    s.isDefaultTerminalFontSize = false;
    s.recentNames = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    s.openSession = fixtures::session();
    s.openSessionIsLive = s.canStopOpenSession = s.canRestartOpenSession = true;
    s.canCopyAttachCommand = s.hasSessionWaitingForPerson = true;
    s.gridTargetCount = 2;
    s.files = {.hasFolder = true,
               .panelVisible = true,
               .showsHiddenFiles = true,
               .placement = WorkspacePlacement::below,
               .hasEditor = true,
               .hasText = true,
               .canPreview = true,
               .showsPreview = false,
               .canSave = true,
               .isDirty = true,
               .editorHasKeyboard = editorHasKeyboard,
               .sessionTakesMentions = true,
               .canMention = true};
    s.shells = {.canOpen = true,
                .canToggle = true,
                .showing = true,
                .placement = WorkspacePlacement::below};
    s.overview = {
        .canShow = true, .showing = false, .asked = false, .canGoBack = false, .canLeave = false};
    return s;
}

TEST(MainWindow, NoTwoActionsOfAWindowShareAKeySequence) {
    for (bool editorHasKeyboard : {false, true}) {
        MainWindow window;
        const MenuState state = everythingOn(editorHasKeyboard);
        window.applyMenus({&state, true, true});
        std::vector<QAction *> actions;
        collect(window.menuBar()->actions(), actions);
        std::map<QString, QString> owners;
        for (QAction *action : actions) {
            if (action->shortcut().isEmpty())
                continue;
            const QString keys = action->shortcut().toString();
            const auto [at, fresh] = owners.emplace(keys, action->text());
            EXPECT_TRUE(fresh) << keys.toStdString() << " is held by " << at->second.toStdString()
                               << " and " << action->text().toStdString();
        }
        EXPECT_GT(owners.size(), 30u);
    }
}

// A shown window with a terminal that has the keyboard, recording what reaches the program and
// the window's commands.
struct WindowWithTerminal {
    MainWindow window;
    CorvaneTerminalView *terminal = new CorvaneTerminalView;
    std::vector<std::string> commands;
    std::string typed;

    explicit WindowWithTerminal(const MenuState &state) {
        window.onCommand = [this](const std::string &id) { commands.push_back(id); };
        window.applyMenus({&state, true, false});
        window.showPanes();
        terminal->onTyped = [this](std::string bytes) { typed += bytes; };
        window.workspace()->showSession(terminal);
        window.show();
        QApplication::setActiveWindow(&window);
        terminal->setFocus();
        EventLoop::drain();
    }
    ~WindowWithTerminal() {
        window.workspace()->showSession(nullptr);
        delete terminal;
    }
};

TEST(MainWindow, TheTerminalKeepsCtrlWWhileCtrlShiftWReachesTheMenu) {
    const MenuState state = everythingOn(false);
    WindowWithTerminal w(state);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));

    QTest::keyClick(w.terminal, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.typed, "\x17");
    EXPECT_TRUE(w.commands.empty());

    QTest::keyClick(w.terminal, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.commands, std::vector<std::string>{"closeSessionView"});
    EXPECT_EQ(w.typed, "\x17");
}

// Ctrl+Shift+P, Ctrl+Shift+L, Ctrl+Shift+S and Ctrl+, recalled the shell's last command, cleared
// its screen, froze it with XOFF and typed "," while their items were disabled.
TEST(MainWindow, AShortcutWhoseItemIsDisabledNeverReachesTheTerminal) {
    const MenuState state; // nothing in front: the window's items are disabled
    WindowWithTerminal w(state);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));

    const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
    for (Qt::Key key : {Qt::Key_P, Qt::Key_L, Qt::Key_S, Qt::Key_J, Qt::Key_Equal})
        QTest::keyClick(w.terminal, key, cs);
    QTest::keyClick(w.terminal, Qt::Key_Comma, Qt::ControlModifier);
    // Ctrl+Shift+= as a US keyboard reports it: "+" on the "=" key.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, cs, 21, 0, 0, QStringLiteral("+"));
    QApplication::sendEvent(w.terminal, &plus);
    EXPECT_EQ(w.typed, "");
    EXPECT_TRUE(w.commands.empty());
    // Keys outside the table still reach the program, Ctrl+Shift ones included.
    QTest::keyClick(w.terminal, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(w.terminal, Qt::Key_Up, cs);
    EXPECT_EQ(w.typed, "\x12\x1b[1;6A");
}

// A key pressed as X reports it: the key the layout makes with the modifiers held, the key's
// place (its X key code) and its text. The widget with the keyboard is asked first whether it
// keeps the key from the window's shortcuts, as the toolkit asks it; no item's shortcut names
// the reported key, so the press follows.
void pressAsReported(QWidget *to, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 place,
                     const QString &text) {
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, place, 0, 0, text);
    override.ignore();
    QApplication::sendEvent(to, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, place, 0, 0, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, place, 0, 0, text);
    QApplication::sendEvent(to, &release);
}

// Ctrl+Shift with ], [, \ and . on a US keyboard: X reports "}", "{", "|" and ">", and the
// terminal had typed them as control characters (Ctrl+Shift+] reached the program as 0x1D).
TEST(MainWindow, TheShiftedSymbolKeysReachTheirItemsNotTheTerminal) {
    const MenuState state = everythingOn(false);
    WindowWithTerminal w(state);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    MenuBarContext context{&state, true, false};
    context.parts.fileWorkspace = true;
    w.window.applyMenus(context);
    const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        Qt::Key reported;
        quint32 place;
        const char *text;
        const char *command;
        const char *shown;
    };
    const Case cases[] = {
        {Qt::Key_BraceRight, 35, "\x1d", "nextSession", "Ctrl+Shift+]"},
        {Qt::Key_BraceLeft, 34, "\x1b", "previousSession", "Ctrl+Shift+["},
        {Qt::Key_Bar, 51, "\x1c", "overview", "Ctrl+Shift+\\"},
        {Qt::Key_Greater, 60, ">", "toggleHiddenFiles", "Ctrl+Shift+."},
    };
    for (const Case &c : cases) {
        w.commands.clear();
        pressAsReported(w.terminal, c.reported, cs, c.place, QString::fromLatin1(c.text));
        EXPECT_EQ(w.commands, std::vector<std::string>{c.command}) << c.shown;
        EXPECT_EQ(w.window.menus().action(c.command)->shortcut().toString().toStdString(), c.shown)
            << "the menu shows the key that acts";
    }
    // Where the toolkit reports the key itself, the item's own shortcut takes it.
    w.commands.clear();
    QTest::keyClick(w.window.windowHandle(), Qt::Key_BracketRight, cs);
    EXPECT_EQ(w.commands, std::vector<std::string>{"nextSession"});
    EXPECT_EQ(w.typed, "") << "no shortcut of the table reaches the program";
    // Ctrl+] without Shift stays the program's (telnet's escape, and others').
    pressAsReported(w.terminal, Qt::Key_BracketRight, Qt::ControlModifier, 35,
                    QStringLiteral("\x1d"));
    EXPECT_EQ(w.typed, "\x1d");
}

// The status bar, which tells of the panes' session, stands in them at the foot of the session's
// column: never under the progress or the failure, nor under the panes' empty state.
TEST(MainWindow, ShowsProgressThenFailureOrPanesAndAsksBeforeClosing) {
    MainWindow window;
    EXPECT_EQ(window.currentPage(), window.progressPage());
    EXPECT_FALSE(window.statusView()->isVisibleTo(&window)) << "under the progress";
    window.showFailure("The database could not be opened.", "Quit and open Corvane again.");
    EXPECT_EQ(window.currentPage(), window.failureView());
    EXPECT_EQ(window.failureView()->titleText(), "The database could not be opened.");
    EXPECT_FALSE(window.statusView()->isVisibleTo(&window)) << "under the failure";
    window.showPanes();
    EXPECT_EQ(window.currentPage(), window.panesPage());
    EXPECT_FALSE(window.statusView()->isVisibleTo(&window)) << "under the empty state";
    QWidget terminal;
    window.workspace()->showSession(&terminal);
    EXPECT_TRUE(window.statusView()->isVisibleTo(&window)) << "under the session";
    window.workspace()->showEmpty("");
    EXPECT_FALSE(window.statusView()->isVisibleTo(&window)) << "under the empty state again";

    int asked = 0;
    window.onCloseRequested = [&] { return ++asked > 1; };
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
    EXPECT_EQ(asked, 2);
}

// The owner draws the model's state into the toolbar at every render of the window: the same
// state again repaints none of its buttons, a changed one repaints the button it changed.
TEST(MainWindow, TheSameToolbarStateAgainRepaintsNoButton) {
    MainWindow window;
    window.showPanes();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolBar *toolbar = window.findChild<QToolBar *>();
    ASSERT_NE(toolbar, nullptr);
    struct ButtonPaints : QObject {
        std::map<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && qobject_cast<QToolButton *>(watched))
                ++paints[watched];
            return false;
        }
    } counted;
    const ToolbarState session{.hasOpenSession = true, .hasOpenSessions = true, .hasRunner = true};
    window.applyToolbar(session);
    EventLoop::drain();
    qApp->installEventFilter(&counted);
    window.applyToolbar(session);
    EventLoop::drain();
    EXPECT_TRUE(counted.paints.empty()) << counted.paints.size() << " buttons repainted";

    ToolbarState overview = session;
    overview.hasOpenSession = false;
    overview.isShowingOverview = overview.overviewAsked = true;
    window.applyToolbar(overview);
    EventLoop::drain();
    qApp->removeEventFilter(&counted);
    EXPECT_TRUE(counted.paints.contains(toolbar->widgetForAction(window.toolbarAction("overview"))))
        << "the overview button drawn pressed";
}

// Hiding and showing the session list eases out over 0.15 s, its width and its opacity going
// together between its width and nothing; turned back midway, it goes back from where it had got
// to; at rest it paints without a fade, out of the window or at its whole width.
TEST(MainWindow, TheSessionListEasesOutOfSightAndBack) {
    MainWindow window;
    window.resize(1400, 800);
    window.showPanes();
    auto *list = new QWidget;
    window.setSidebar(list);
    window.setSidebarWidth(300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget *slot = list->parentWidget();
    const auto opacity = [slot] {
        const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(slot->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    const auto motion = [&window]() -> QPropertyAnimation * {
        const auto running = testing::runningAnimations(window);
        return running.size() == 1 ? running.front() : nullptr;
    };

    window.setSidebarVisible(false);
    QPropertyAnimation *hiding = motion();
    ASSERT_NE(hiding, nullptr);
    EXPECT_EQ(hiding->duration(), 150);
    EXPECT_GT(hiding->easingCurve().valueForProgress(0.25), 0.25) << "an ease-out";
    EXPECT_TRUE(window.sidebarResizer()->isHidden()) << "no handle over a list on its way out";
    hiding->setCurrentTime(75);
    const double share = 1.0 - hiding->easingCurve().valueForProgress(0.5);
    EXPECT_EQ(slot->maximumWidth(), qRound(300 * share));
    EXPECT_NEAR(opacity(), share, 0.01);
    EXPECT_TRUE(slot->isVisible());

    window.setSidebarVisible(true);
    QPropertyAnimation *showing = motion();
    ASSERT_NE(showing, nullptr) << "one motion at a time";
    EXPECT_NEAR(showing->startValue().toDouble(), share, 0.01) << "from where it had got to";
    testing::finishAnimations(window);
    EXPECT_EQ(slot->maximumWidth(), 300);
    EXPECT_EQ(slot->graphicsEffect(), nullptr);
    EXPECT_FALSE(window.sidebarResizer()->isHidden());

    window.setSidebarVisible(false);
    testing::finishAnimations(window);
    EXPECT_TRUE(slot->isHidden()) << "out of the window, its state kept";
    EXPECT_EQ(list->parentWidget(), slot);
    window.setSidebarWidth(340);
    window.setSidebarVisible(true);
    testing::finishAnimations(window);
    EXPECT_EQ(slot->maximumWidth(), 340) << "back at the width set while it was away";
    window.setSidebarVisible(true);
    EXPECT_EQ(motion(), nullptr) << "no change, no motion";
}

// A window not yet shown takes the list's visibility at once: its first frame has no motion.
TEST(MainWindow, AWindowNotYetShownHidesTheSessionListAtOnce) {
    MainWindow window;
    window.showPanes();
    auto *list = new QWidget;
    window.setSidebar(list);
    window.setSidebarVisible(false);
    EXPECT_TRUE(testing::runningAnimations(window).empty());
    EXPECT_TRUE(list->parentWidget()->isHidden());
}

TEST(MainWindow, MenusFollowTheMenuStateAndChosenItemsSayTheirCommand) {
    MainWindow window;
    std::vector<std::string> commands;
    window.onCommand = [&](const std::string &id) { commands.push_back(id); };
    QAction *sidebar = window.menus().action("toggleSidebar");
    ASSERT_NE(sidebar, nullptr);
    EXPECT_FALSE(sidebar->isEnabled());

    MenuState state;
    state.sidebarVisible = false;
    window.applyMenus({&state, true, false});
    EXPECT_TRUE(sidebar->isEnabled());
    EXPECT_EQ(sidebar->text(), "Show Session List");
    sidebar->trigger();
    window.toolbarAction("toggleSidebar")->trigger();
    EXPECT_EQ(commands, (std::vector<std::string>{"toggleSidebar", "toggleSidebar"}));
}

// The Session menu holds its nine recent items whatever the sessions: past them the items read
// "Recent Session N" and are disabled. "Close Window" stands after "Close Session View".
TEST(MainWindow, TheSessionMenuShowsNineRecentItemsAndClosesTheWindow) {
    MainWindow window;
    QMenu *session = nullptr;
    for (QAction *each : window.menuBar()->actions())
        if (each->text() == "Session")
            session = each->menu();
    ASSERT_NE(session, nullptr);
    const auto shown = [session] {
        // After "Session Switcher" and its divider come the nine recent items.
        std::vector<std::string> titles;
        for (int n = 1; n <= 9; ++n)
            if (const QAction *recent = session->actions().value(1 + n); recent->isVisible())
                titles.push_back(recent->text().toStdString() +
                                 (recent->isEnabled() ? "" : " (disabled)"));
        return titles;
    };
    const std::vector<std::string> placeholders{
        "Recent Session 1 (disabled)", "Recent Session 2 (disabled)",
        "Recent Session 3 (disabled)", "Recent Session 4 (disabled)",
        "Recent Session 5 (disabled)", "Recent Session 6 (disabled)",
        "Recent Session 7 (disabled)", "Recent Session 8 (disabled)",
        "Recent Session 9 (disabled)"};
    MenuState state;
    state.recentNames = {"Fix the build", "Codex session"};
    window.applyMenus({&state, true, false});
    std::vector<std::string> two = placeholders;
    two[0] = "Fix the build";
    two[1] = "Codex session";
    EXPECT_EQ(shown(), two);
    state.recentNames.clear();
    window.applyMenus({&state, true, false});
    EXPECT_EQ(shown(), placeholders);
    window.applyMenus({nullptr, false, false});
    EXPECT_EQ(shown(), placeholders);

    std::vector<std::string> closing;
    for (const QAction *action : session->actions())
        if (action->text().startsWith("Close"))
            closing.push_back(action->text().toStdString() + " " +
                              action->shortcut().toString().toStdString());
    EXPECT_EQ(closing, (std::vector<std::string>{"Close Session View Ctrl+Shift+W",
                                                 "Close Window Ctrl+Alt+Shift+W"}));
    EXPECT_TRUE(window.menus().action("closeWindow")->isEnabled()) << "with no window model too";
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

TEST(MainWindow, CtrlShiftDigitsAndSymbolsAreMatchedByKeyPosition) {
    MainWindow window;
    std::vector<std::string> commands;
    window.onCommand = [&](const std::string &id) { commands.push_back(id); };
    MenuState state;
    state.recentNames = {"One", "Two"};
    window.applyMenus({&state, true, false});
    window.show();
    // Shift+2 is "@" on one layout and a quote on another; the key position says 2.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, 11, 0, 0,
                    QStringLiteral("@"));
    QApplication::sendEvent(window.workspace(), &press);
    EXPECT_EQ(commands, std::vector<std::string>{"recent2"});
    // Past the recent list the item is disabled, and the key does nothing.
    QKeyEvent third(QEvent::KeyPress, Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier,
                    12, 0, 0, QStringLiteral("#"));
    QApplication::sendEvent(window.workspace(), &third);
    EXPECT_EQ(commands.size(), 1u);
    // Ctrl+Shift+= on a US keyboard: Qt reports "+", the key is "=".
    state.canGrowTerminalFont = true;
    window.applyMenus({&state, true, false});
    QKeyEvent bigger(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 21, 0,
                     0, QStringLiteral("+"));
    QApplication::sendEvent(window.workspace(), &bigger);
    EXPECT_EQ(commands, (std::vector<std::string>{"recent2", "biggerText"}));
    EXPECT_EQ(window.menus().action("biggerText")->shortcut().toString(), "Ctrl+Shift+=");
}

} // namespace
} // namespace corvane::ui
