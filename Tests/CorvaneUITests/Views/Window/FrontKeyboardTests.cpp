// Where the keyboard goes in a window that shows a running session in front while nobody put it
// anywhere, in the started application over its own tmux: after a quit and a new start, and once
// a second window closes. Keys reach the window as the person types them, and what the agent
// heard is read back from its tmux pane.
#include "Views/Window/SessionsInAWindow.h"

#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"

#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::ui {
namespace {

using testing::keyboardPlace;
using testing::SessionsInAWindow;
using testing::StartedApplication;
using testing::visibleView;

// A session's agent running in front, quit, started again: typed keys reach the agent, whatever
// stood beside its terminal and whether the desktop made the window active before its panes came
// or after. The window gave the keyboard to the first widget of its focus chain as it became
// active with nowhere to put it (the list's fold button), and nothing moved it to the terminal;
// made active at once, it lost its activation to the editor pane's header, shown for a moment
// as a window of its own while the pane was put together.
TEST(FrontKeyboard, TheFrontSessionsAgentHasTheKeyboardAfterARestart) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Case {
        const char *what;
        bool shell;
        bool editor;
        bool filePanel;
        bool activeBeforeItsPanes;
    };
    for (const Case &c : {
             Case{"the session alone, active at once", false, false, false, true},
             Case{"the session alone, active once it shows", false, false, false, false},
             Case{"a shell and an editor beside it", true, true, false, true},
             Case{"an editor beside it", false, true, false, false},
             Case{"the file panel beside it", false, false, true, true},
         }) {
        SCOPED_TRACE(c.what);
        SessionsInAWindow s(1);
        ASSERT_TRUE(s.start()) << s.screen(s.sessions.back());
        if (c.shell) {
            ASSERT_TRUE(s.openShell());
        }
        if (c.editor) {
            ASSERT_TRUE(s.openEditor());
        }
        if (c.filePanel)
            s.model().files().setPanelVisible(true);

        if (c.activeBeforeItsPanes) {
            ASSERT_TRUE(s.restart([&] { return s.window(); }));
        } else {
            ASSERT_TRUE(s.restart());
        }
        MainWindow &window = *s.window();
        ASSERT_TRUE(s.restoredWithTerminal());
        if (!c.activeBeforeItsPanes) {
            ASSERT_TRUE(s.activate(window));
        }
        QWidget *terminal = SessionsInAWindow::terminalIn(window);
        EXPECT_TRUE(s.app.waitFor([&] { return QApplication::focusWidget() == terminal; }, 5'000))
            << "the keyboard is in " << keyboardPlace(QApplication::focusWidget());
        SessionsInAWindow::type(window, "zebra");
        EXPECT_TRUE(s.heard(s.sessions.back(), "zebra")) << s.screen(s.sessions.back());
    }
}

// The application's login shell, held until the test lets it answer: a start-up stays on its
// progress page while it waits for it.
struct HeldLoginShell {
    const StartedApplication &app;

    explicit HeldLoginShell(const StartedApplication &app) : app(app) {
        std::ofstream(app.loginShell) << "#!/bin/sh\n"
                                         ": > '"
                                      << asked().string()
                                      << "'\n"
                                         "while [ ! -e '"
                                      << released().string()
                                      << "' ]; do sleep 0.02; done\n"
                                         "shift\n"
                                         "exec /bin/sh -c \"$1\"\n";
    }
    ~HeldLoginShell() { release(); }
    bool wasAsked() const { return std::filesystem::exists(asked()); }
    void release() const { std::ofstream{released()}; }
    std::filesystem::path asked() const { return app.root / "login-asked"; }
    std::filesystem::path released() const { return app.root / "login-released"; }
};

// Quits, holds the next start-up on the progress page, where `typed` is typed to the window
// (made active at once, as the desktop does) as the person types it the moment it appears, and
// lets the start go on. False unless everything was typed while the progress page showed.
bool restartTyping(SessionsInAWindow &s, const std::string &typed) {
    if (!s.app.waitFor([&] { return !s.model().saving().pendingState(); }))
        return false;
    s.app.stop();
    const HeldLoginShell shell(s.app);
    s.app.begin();
    MainWindow *window = nullptr;
    if (!s.app.waitFor([&] {
            window = s.app.scenes->windows().empty() ? nullptr : s.app.scenes->windows().front();
            return window && window->isVisible() && shell.wasAsked();
        }) ||
        !s.activate(*window) || window->currentPage() != window->progressPage())
        return false;
    SessionsInAWindow::type(*window, typed);
    const bool typedOnTheProgressPage = window->currentPage() == window->progressPage();
    shell.release();
    return typedOnTheProgressPage && s.app.waitFor([&] { return s.app.primaryModel() != nullptr; });
}

// Keys typed while a restarted window shows its progress page are the front session's: they
// reach its agent, in order, once its terminal takes the keyboard, whatever stands beside it (a
// shell below, an editor). They reached nothing: the window took them with nothing to give them
// to.
TEST(FrontKeyboard, KeysTypedBeforeTheRestartedWindowCanTakeThemReachTheFrontAgent) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Case {
        const char *what;
        bool shell;
        bool editor;
    };
    for (const Case &c : {
             Case{"the session alone", false, false},
             Case{"a shell below it", true, false},
             Case{"an editor beside it", false, true},
         }) {
        SCOPED_TRACE(c.what);
        SessionsInAWindow s(1);
        ASSERT_TRUE(s.start());
        if (c.shell) {
            ASSERT_TRUE(s.openShell());
        }
        if (c.editor) {
            ASSERT_TRUE(s.openEditor());
        }
        ASSERT_TRUE(restartTyping(s, "zebra"));
        ASSERT_TRUE(s.restoredWithTerminal());
        EXPECT_TRUE(s.heard(s.sessions.back(), "zebra")) << s.screen(s.sessions.back());
        // Typed on, the person's next keys follow the first.
        SessionsInAWindow::type(*s.window(), "lion");
        EXPECT_TRUE(s.heard(s.sessions.back(), "lion")) << s.screen(s.sessions.back());
    }
}

// Keys typed on the progress page with no terminal to come for them are let go of: under the
// overview, and before a session shown by its preview, where a held Return would have resumed
// it. Nothing that comes later takes them: the session opened from its card hears only what is
// typed to it.
TEST(FrontKeyboard, KeysTypedBeforeTheRestartedWindowGoWhenNoTerminalComes) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    {
        SCOPED_TRACE("the overview");
        SessionsInAWindow s(1);
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.choose(*s.window(), "overview"));
        ASSERT_TRUE(s.app.waitFor([&] { return s.model().overview().isShowingOverview(); }));
        ASSERT_TRUE(restartTyping(s, "zebra"));
        AppModel &model = s.model();
        ASSERT_TRUE(s.app.waitFor(
            [&] { return model.saving().hasRestored() && model.overview().isShowingOverview(); }));
        WindowOverviewCards::openFromOverview(model, *model.tabs().session(s.sessions.back()));
        ASSERT_TRUE(s.restoredWithTerminal());
        SessionsInAWindow::type(*s.window(), "lion");
        ASSERT_TRUE(s.heard(s.sessions.back(), "lion")) << s.screen(s.sessions.back());
        EXPECT_EQ(s.screen(s.sessions.back()).find("zebra"), std::string::npos)
            << s.screen(s.sessions.back());
    }
    {
        SCOPED_TRACE("a session's preview");
        SessionsInAWindow s(0, 1);
        ASSERT_TRUE(s.start());
        AppModel &model = s.model();
        const SessionKey idle =
            *SessionKey::fromRawValue("claude:" + SessionsInAWindow::conversation(0));
        model.opening().open(model.browser().rows().front(), false);
        ASSERT_TRUE(s.app.waitFor([&] { return visibleView<ResumeBarView>(*s.window()); }));
        ASSERT_TRUE(restartTyping(s, "x"));
        ASSERT_TRUE(s.app.waitFor([&] { return visibleView<ResumeBarView>(*s.window()); }));
        s.app.waitFor([&] { return s.run(idle).has_value(); }, 1'000);
        EXPECT_FALSE(s.run(idle)) << "the Return typed before resumed the session";
    }
}

// Open in New Window on the front session, then that window closed, by its close button (the
// desktop's close request) or Close Window: the main window, active again with its other running
// session in front, gives that session's agent the keys typed. The terminal that left with the
// keyboard had the toolkit hand it on to the list's fold button, where it stayed.
TEST(FrontKeyboard, TheFrontSessionsAgentHasTheKeyboardOnceASecondWindowCloses) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Way {
        const char *what;
        std::function<void(MainWindow &second)> close;
    };
    const std::vector<Way> ways{
        {"its close button", [](MainWindow &second) { second.windowHandle()->close(); }},
        {"Close Window",
         [](MainWindow &second) {
             QTest::keyClick(second.windowHandle(), Qt::Key_W,
                             Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        SessionsInAWindow s(2);
        ASSERT_TRUE(s.start());
        MainWindow &main = *s.window();
        const SessionKey moved = s.sessions.back();
        const SessionKey staying = s.sessions.front();
        ASSERT_TRUE(s.choose(main, "openInNewWindow"));
        ASSERT_TRUE(s.app.waitFor([&] { return s.app.scenes->windows().size() == 2; }));
        MainWindow &second = *s.app.scenes->windows().back();
        ASSERT_TRUE(s.app.waitFor([&] {
            QWidget *terminal = SessionsInAWindow::terminalIn(second);
            return terminal && terminal->isVisible();
        }));
        ASSERT_TRUE(s.activate(second));
        ASSERT_TRUE(s.app.waitFor(
            [&] { return QApplication::focusWidget() == SessionsInAWindow::terminalIn(second); }));
        SessionsInAWindow::type(second, "giraffe");
        ASSERT_TRUE(s.heard(moved, "giraffe")) << s.screen(moved);

        way.close(second);
        ASSERT_TRUE(s.app.waitFor([&] { return s.app.scenes->windows().size() == 1; }));
        ASSERT_TRUE(s.activate(main));
        ASSERT_TRUE(s.model().tabs().openSession());
        ASSERT_EQ(s.model().tabs().openSession()->key(), staying);
        QWidget *terminal = SessionsInAWindow::terminalIn(main);
        EXPECT_TRUE(s.app.waitFor([&] { return QApplication::focusWidget() == terminal; }, 5'000))
            << "the keyboard is in " << keyboardPlace(QApplication::focusWidget());
        SessionsInAWindow::type(main, "zebra");
        EXPECT_TRUE(s.heard(staying, "zebra")) << s.screen(staying);
    }
}

// Where the person put the keyboard with a click it stays while another program's window is
// active and once the window is active again: the list, the file panel, an editor, a shell.
TEST(FrontKeyboard, TheKeyboardStaysWhereThePersonPutIt) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    SessionsInAWindow s(1, 1);
    ASSERT_TRUE(s.start());
    MainWindow &window = *s.window();
    s.model().files().setPanelVisible(true);
    ASSERT_TRUE(s.openEditor());
    ASSERT_TRUE(s.openShell());
    // The conversation without a run is folded under the open sessions until the person
    // unfolds it.
    auto *sidebar = visibleView<SessionListView>(window);
    ASSERT_TRUE(sidebar);
    QTest::mouseClick(sidebar->foldToggle(), Qt::LeftButton);
    ASSERT_TRUE(s.app.waitFor([&] { return sidebar->list()->isVisible(); }));
    SessionShells &shells = s.app.scenes->runner()->shells();
    struct Place {
        const char *what;
        std::function<QWidget *()> widget;
    };
    const std::vector<Place> places{
        {"the list",
         [&]() -> QWidget * {
             auto *sidebar = visibleView<SessionListView>(window);
             return sidebar ? sidebar->list()->viewport() : nullptr;
         }},
        {"the file panel",
         [&]() -> QWidget * {
             auto *panel = visibleView<FilePanelView>(window);
             return panel ? panel->outline()->viewport() : nullptr;
         }},
        {"an editor",
         [&]() -> QWidget * {
             auto *editor = visibleView<EditorTextView>(window);
             return editor ? editor->viewport() : nullptr;
         }},
        {"a shell",
         [&]() -> QWidget * {
             const auto list = shells.shells(s.sessions.back());
             return list.empty() ? nullptr
                                 : qobject_cast<QWidget *>(shells.existingView(list.back().id()));
         }},
    };
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    for (const Place &place : places) {
        SCOPED_TRACE(place.what);
        QWidget *widget = nullptr;
        ASSERT_TRUE(
            s.app.waitFor([&] { return (widget = place.widget()) && widget->isVisible(); }));
        // Low in the widget, below the list's rows and the tree's.
        QTest::mouseClick(widget, Qt::LeftButton, {},
                          QPoint(widget->width() / 2, widget->height() - 8));
        QWidget *holder = QApplication::focusWidget();
        ASSERT_TRUE(holder && (holder == widget || holder->isAncestorOf(widget) ||
                               widget->isAncestorOf(holder)))
            << "the click put the keyboard in " << keyboardPlace(holder);
        elsewhere.show();
        ASSERT_TRUE(s.activate(elsewhere));
        ASSERT_TRUE(s.activate(window));
        EXPECT_TRUE(s.app.waitFor([&] { return QApplication::focusWidget() == holder; }, 2'000));
        EXPECT_EQ(QApplication::focusWidget(), holder)
            << "the keyboard is in " << keyboardPlace(QApplication::focusWidget());
        elsewhere.hide();
    }
}

// The session's agent is told the window's keyboard is elsewhere whenever its terminal does not
// have it, so that it draws no cursor of its own as if typed keys reached it: after a restart
// made while another program's window is active, its tmux client is not taken for focused; once
// the terminal has the keyboard it is, and not again while the other window is active. tmux
// takes a client that attaches for focused until told otherwise, and the terminal told only
// changes.
TEST(FrontKeyboard, TheAgentIsToldTheTerminalHasTheKeyboardOnlyWhileItHasIt) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    SessionsInAWindow s(1);
    ASSERT_TRUE(s.start());
    auto clientFocused = [&](bool focused) {
        return s.app.waitFor(
            [&] {
                const std::string clients = s.tmuxClients();
                return !clients.empty() &&
                       (clients.find("focused") != std::string::npos) == focused;
            },
            5'000);
    };
    EXPECT_TRUE(clientFocused(true)) << s.tmuxClients();

    QWidget elsewhere;
    elsewhere.resize(200, 100);
    ASSERT_TRUE(s.restart([&] {
        elsewhere.show();
        return &elsewhere;
    }));
    ASSERT_TRUE(s.restoredWithTerminal());
    EXPECT_TRUE(clientFocused(false)) << "another program's window is active: " << s.tmuxClients();
    MainWindow &window = *s.window();
    ASSERT_TRUE(s.activate(window));
    EXPECT_TRUE(clientFocused(true)) << s.tmuxClients();
    ASSERT_TRUE(s.activate(elsewhere));
    EXPECT_TRUE(clientFocused(false)) << s.tmuxClients();
}

} // namespace
} // namespace corvane::ui
