// The terminals of a session shown in a second window come back into the main window once that
// window closes, in the started application over its own tmux. Keys and clicks reach the windows
// as the person gives them, and what the programs heard is read back from their tmux panes.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"
#include "Views/Window/WindowGeometry.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/ShellTabBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Execution/ProcessManager.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::rectIn;
using testing::shownViewIn;
using testing::StartedApplication;

// Two sessions of an agent that answers each line it is given (and ends on "quit"), both
// resumed in the main window, the last in front with a shell beside it.
struct SessionWithAShell {
    StartedApplication app;
    SessionKey staying = *SessionKey::fromRawValue("claude:" + conversation(0));
    SessionKey moving = *SessionKey::fromRawValue("claude:" + conversation(1));

    static std::string conversation(int session) {
        return "0000000" + std::to_string(session) + "-6666-4666-8666-666666666666";
    }

    ::testing::AssertionResult start() {
        // The shells read no start-up file of the machine's with the private home.
        ::setenv("HOME", app.home.c_str(), 1);
        testing::useScriptedAgent(app, "echo ready\n"
                                       "while read line; do\n"
                                       "  [ \"$line\" = quit ] && exit 0\n"
                                       "  echo \"agent heard $line\"\n"
                                       "done\n");
        for (int session = 0; session < 2; ++session)
            app.writeConversation(
                app.root / "work" / ("proj" + std::to_string(session)), conversation(session),
                std::chrono::system_clock::now() - std::chrono::hours(2 - session));
        if (!app.start())
            return ::testing::AssertionFailure() << "the application did not start";
        MainWindow &main = window();
        main.resize(1400, 900);
        main.show();
        if (!activate(main))
            return ::testing::AssertionFailure() << "the main window is not active";
        AppModel &model = app.primary();
        if (!app.waitFor([&] { return model.browser().rows().size() == 2; }))
            return ::testing::AssertionFailure() << "the conversations are not listed";
        for (const SessionKey &session : {staying, moving}) {
            for (const SessionSummary &row : model.browser().rows())
                if (row.key() == session)
                    model.resuming().resume(row, std::nullopt);
            if (!app.waitFor([&] { return screen(session).find("ready") != std::string::npos; }))
                return ::testing::AssertionFailure() << "a session did not start";
        }
        if (!app.waitFor([&] {
                const auto &front = model.tabs().openSession();
                QWidget *terminal = terminalIn(main);
                return front && front->key() == moving && terminal && terminal->isVisible();
            }))
            return ::testing::AssertionFailure() << "the last session is not in front";
        QAction *newShell = main.menus().action("newShell");
        if (!newShell || !app.waitFor([&] { return newShell->isEnabled(); }))
            return ::testing::AssertionFailure() << "no New Terminal";
        newShell->trigger();
        if (!app.waitFor([&] {
                QWidget *view = shellView();
                return view && view->isVisible() && view->window() == &main &&
                       shellScreen().find_first_not_of(" \n") != std::string::npos;
            }))
            return ::testing::AssertionFailure() << "the shell did not start";
        return ::testing::AssertionSuccess();
    }

    MainWindow &window() const { return *app.primaryWindow(); }
    AppModel &model() const { return app.primary(); }
    static QWidget *terminalIn(MainWindow &window) { return window.workspace()->sessionContent(); }
    bool activate(QWidget &window) {
        window.activateWindow();
        return app.waitFor([&] { return QApplication::activeWindow() == &window; }, 10'000);
    }

    std::string screenOf(const ExecutionID &execution) const {
        return app.startUp().services()->processes()->screen(execution).value_or("");
    }
    std::string screen(const SessionKey &session) const {
        const auto running = model().runnerParts().lookup->running(session);
        return running ? screenOf(running->id()) : "";
    }
    SessionShells &shells() const { return app.scenes->runner()->shells(); }
    std::optional<ExecutionID> shell() const {
        const auto list = shells().shells(moving);
        return list.empty() ? std::nullopt : std::optional(list.front().id());
    }
    QWidget *shellView() const {
        const auto id = shell();
        return id ? qobject_cast<QWidget *>(shells().existingView(*id)) : nullptr;
    }
    std::string shellScreen() const {
        const auto id = shell();
        return id ? screenOf(*id) : "";
    }

    // A click in a terminal, then a line typed to its window, as the person does.
    static void clickAndType(QWidget &terminal, const std::string &text) {
        QTest::mouseClick(&terminal, Qt::LeftButton, {}, terminal.rect().center());
        for (char c : text)
            QTest::keyClick(terminal.window()->windowHandle(), c);
        QTest::keyClick(terminal.window()->windowHandle(), Qt::Key_Return);
    }
    bool shows(const std::function<std::string()> &screen, const std::string &text, int times = 1) {
        return app.waitFor(
            [&] {
                const std::string now = screen();
                int found = 0;
                for (auto at = now.find(text); at != std::string::npos; at = now.find(text, at + 1))
                    ++found;
                return found >= times;
            },
            10'000);
    }

    // Open in New Window, as its keys do; the second window once it shows the session.
    MainWindow *openInNewWindow() {
        QTest::keyClick(window().windowHandle(), Qt::Key_O,
                        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        MainWindow *second = nullptr;
        app.waitFor([&] {
            const auto windows = app.scenes->windows();
            second = windows.size() == 2 ? windows.back() : nullptr;
            QWidget *terminal = second ? terminalIn(*second) : nullptr;
            QWidget *shell = shellView();
            return terminal && terminal->isVisible() && shell && shell->isVisible() &&
                   shell->window() == second;
        });
        return second;
    }

    // The moved session's row among the open sessions of the main window's sidebar, clicked.
    bool bringBack() {
        OpenSessionRow *row = nullptr;
        app.waitFor([&] {
            for (QWidget *widget : window().findChildren<QWidget *>())
                if (auto *open = dynamic_cast<OpenSessionRow *>(widget);
                    open && open->isVisible() && open->session().key() == moving)
                    row = open;
            return row != nullptr;
        });
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return app.waitFor([&] {
            const auto &front = model().tabs().openSession();
            return front && front->key() == moving;
        });
    }

    // The terminal stands drawn in the main window, inside the place `inside` gives.
    bool standsInTheMainWindow(QWidget *terminal, QWidget *inside) const {
        return terminal && terminal->isVisible() && terminal->window() == &window() && inside &&
               rectIn(window(), *inside).contains(rectIn(window(), *terminal)) &&
               terminal->width() > 100 && terminal->height() > 50;
    }
};

// The session with a shell beside it opened in a second window (Ctrl+Alt+Shift+O), that window
// closed by Close Window (Ctrl+Alt+Shift+W) or by the window manager, the session brought back
// to the main window's front by a click on its row: its terminal and its shell's stand drawn in
// the main window, and a click in each gives it the keys typed. The shell's terminal stayed with
// the closed window's pane, out of every window: its tab showed over an empty grey pane that no
// click or key reached.
TEST(SecondWindowTerminals, TheSessionsTerminalsComeBackWhenTheSecondWindowCloses) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Way {
        const char *what;
        std::function<void(MainWindow &second)> close;
    };
    const std::vector<Way> ways{
        {"Close Window",
         [](MainWindow &second) {
             QTest::keyClick(second.windowHandle(), Qt::Key_W,
                             Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
         }},
        {"the window manager's close", [](MainWindow &second) { second.windowHandle()->close(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        SessionWithAShell s;
        ASSERT_TRUE(s.start());
        SessionWithAShell::clickAndType(*s.shellView(), "echo shell-before");
        ASSERT_TRUE(s.shows([&] { return s.shellScreen(); }, "shell-before", 2)) << s.shellScreen();

        MainWindow *second = s.openInNewWindow();
        ASSERT_TRUE(second) << "the session and its shell show in a second window";
        way.close(*second);
        ASSERT_TRUE(s.app.waitFor([&] { return s.app.scenes->windows().size() == 1; }));
        ASSERT_TRUE(s.activate(s.window()));
        ASSERT_TRUE(s.bringBack());

        MainWindow &main = s.window();
        ASSERT_TRUE(s.app.waitFor([&] {
            auto *pane = shownViewIn<ShellPaneView>(main);
            return s.standsInTheMainWindow(SessionWithAShell::terminalIn(main), main.workspace()) &&
                   s.standsInTheMainWindow(s.shellView(), pane);
        })) << "the shell's terminal is "
            << (s.shellView() && s.shellView()->window() == &main ? "in the main window"
                                                                  : "out of it");
        SessionWithAShell::clickAndType(*s.shellView(), "echo shell-after");
        EXPECT_TRUE(s.shows([&] { return s.shellScreen(); }, "shell-after", 2)) << s.shellScreen();
        EXPECT_EQ(QApplication::focusWidget(), s.shellView());
        SessionWithAShell::clickAndType(*SessionWithAShell::terminalIn(main), "zebra");
        EXPECT_TRUE(s.shows([&] { return s.screen(s.moving); }, "agent heard zebra"))
            << s.screen(s.moving);
    }
}

// The session's agent ended in the second window before it closed: the shell beside it lives on
// (no window's close hangs it up) and comes back with the ended session, drawn and taking the
// keys; once the shell itself ends, its tab goes and the keyboard goes back to the session's
// terminal, never leaving an empty tab.
TEST(SecondWindowTerminals, AShellBesideAnEndedSessionComesBackAndLeavesAsAnEndedShellDoes) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    SessionWithAShell s;
    ASSERT_TRUE(s.start());
    MainWindow *second = s.openInNewWindow();
    ASSERT_TRUE(second);
    ASSERT_TRUE(s.activate(*second));
    SessionWithAShell::clickAndType(*SessionWithAShell::terminalIn(*second), "quit");
    ASSERT_TRUE(s.app.waitFor([&] { return shownViewIn<EndedBannerView>(*second) != nullptr; }))
        << "the agent ended";
    QTest::keyClick(second->windowHandle(), Qt::Key_W,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(s.app.waitFor([&] { return s.app.scenes->windows().size() == 1; }));
    ASSERT_TRUE(s.activate(s.window()));
    ASSERT_TRUE(s.bringBack());

    MainWindow &main = s.window();
    ASSERT_TRUE(s.shell()) << "the window's close hung the shell up";
    ASSERT_TRUE(s.app.waitFor(
        [&] { return s.standsInTheMainWindow(s.shellView(), shownViewIn<ShellPaneView>(main)); }));
    SessionWithAShell::clickAndType(*s.shellView(), "echo shell-after");
    EXPECT_TRUE(s.shows([&] { return s.shellScreen(); }, "shell-after", 2)) << s.shellScreen();

    SessionWithAShell::clickAndType(*s.shellView(), "exit");
    EXPECT_TRUE(s.app.waitFor([&] {
        return !s.shell() && !shownViewIn<ShellPaneView>(main) &&
               QApplication::focusWidget() == SessionWithAShell::terminalIn(main);
    })) << "the pane closed with its last shell, the keyboard back in the session's terminal";
}

} // namespace
} // namespace corvane::ui
