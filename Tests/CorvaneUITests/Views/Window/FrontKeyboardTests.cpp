// Where the keyboard goes in a window that shows a running session in front while nobody put it
// anywhere, in the started application over its own tmux: after a quit and a new start, and once
// a second window closes. Keys reach the window as the person types them, and what the agent
// heard is read back from its tmux pane.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Execution/ProcessManager.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// The widget with the keyboard and the views it stands in, named for a failure.
std::string keyboardPlace(const QWidget *widget) {
    if (!widget)
        return "nothing";
    std::string told = widget->metaObject()->className();
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (std::string name = up->metaObject()->className(); name.rfind("QWidget", 0) != 0)
            told += " in " + name;
    return told;
}

template <class View> View *visibleView(QWidget &window) {
    for (QWidget *child : window.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child); view && view->isVisible())
            return view;
    return nullptr;
}

// What a command prints, whole.
std::string commandOutput(const std::string &command) {
    std::string told;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> chunk{};
        while (std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe))
            told.append(chunk.data(), read);
        ::pclose(pipe);
    }
    return told;
}

// The started application with sessions of an agent that answers each line it is given, the
// last one resumed in front of the main window, and `idle` conversations of the same agent not
// resumed, listed in the sidebar; and the ways the person reaches its windows: keys to a window,
// its menus.
struct SessionsInAWindow {
    StartedApplication app;
    std::vector<SessionKey> sessions;
    int idle;

    explicit SessionsInAWindow(int count, int idle = 0) : idle(idle) {
        for (int session = 0; session < count; ++session)
            sessions.push_back(*SessionKey::fromRawValue("claude:" + conversation(session)));
    }
    static std::string conversation(int session) {
        return "0000000" + std::to_string(session) + "-5555-4555-8555-555555555555";
    }
    std::filesystem::path folder(int session) const {
        return app.root / "work" / ("proj" + std::to_string(session));
    }

    bool start() {
        // The shells read no start-up file of the machine's with the private home.
        ::setenv("HOME", app.home.c_str(), 1);
        testing::useScriptedAgent(app, "echo ready\n"
                                       "while read line; do echo \"agent heard $line\"; done\n");
        const int conversations = static_cast<int>(sessions.size()) + idle;
        for (int session = 0; session < conversations; ++session)
            app.writeConversation(folder(session), conversation(session),
                                  std::chrono::system_clock::now() -
                                      std::chrono::hours(1 + session));
        if (!app.start())
            return false;
        MainWindow *main = window();
        main->resize(1400, 900);
        main->show();
        if (!activate(*main))
            return false;
        AppModel &model = app.primary();
        if (!app.waitFor([&] {
                return model.browser().rows().size() == sessions.size() + idle;
            }))
            return false;
        for (const SessionKey &session : sessions) {
            for (const SessionSummary &row : model.browser().rows())
                if (row.key() == session)
                    model.resuming().resume(row, std::nullopt);
            if (!app.waitFor([&] { return screen(session).find("ready") != std::string::npos; }))
                return false;
        }
        return app.waitFor([&] { return terminalIn(*main) && terminalIn(*main)->isVisible(); });
    }

    MainWindow *window() const { return app.primaryWindow(); }
    AppModel &model() const { return app.primary(); }
    static QWidget *terminalIn(MainWindow &window) { return window.workspace()->sessionContent(); }

    // What the desktop does as a window comes forward.
    bool activate(QWidget &window) {
        window.activateWindow();
        return app.waitFor([&] { return QApplication::activeWindow() == &window; }, 10'000);
    }

    std::optional<ExecutionID> run(const SessionKey &session) const {
        const auto running = model().runnerParts().lookup->running(session);
        return running ? std::optional(running->id()) : std::nullopt;
    }
    std::string screen(const SessionKey &session) const {
        const auto execution = run(session);
        return execution
                   ? app.startUp().services()->processes()->screen(*execution).value_or("")
                   : "";
    }

    // A line as the person types it: to the window, which hands it to what has its keyboard.
    static void type(QWidget &window, const std::string &text) {
        for (char c : text)
            QTest::keyClick(window.windowHandle(), c);
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    }
    bool heard(const SessionKey &session, const std::string &word) {
        return app.waitFor(
            [&] { return screen(session).find("agent heard " + word) != std::string::npos; },
            10'000);
    }

    bool choose(MainWindow &in, const std::string &id) {
        QAction *action = in.menus().action(id);
        if (!action || !app.waitFor([&] { return action->isEnabled(); }, 10'000))
            return false;
        action->trigger();
        return true;
    }
    // The menu's New Terminal beside the front session, once its prompt shows.
    bool openShell() {
        const SessionKey &front = sessions.back();
        SessionShells &shells = app.scenes->runner()->shells();
        if (!choose(*window(), "newShell"))
            return false;
        return app.waitFor([&] {
            const auto list = shells.shells(front);
            if (list.empty())
                return false;
            auto *view = qobject_cast<QWidget *>(shells.existingView(list.back().id()));
            return view && view->isVisible() &&
                   app.startUp()
                           .services()
                           ->processes()
                           ->screen(list.back().id())
                           .value_or("")
                           .find_first_not_of(" \n") != std::string::npos;
        });
    }
    // A file of the front session's folder in the editor beside its terminal.
    bool openEditor() {
        const auto file = folder(static_cast<int>(sessions.size()) - 1) / "notes.txt";
        std::ofstream(file) << "first\n";
        EditorTabs &editors = model().files().editorTabs();
        editors.open(FileLocation{std::nullopt, file.string()}, std::nullopt, false);
        return app.waitFor([&] { return visibleView<EditorTextView>(*window()) != nullptr; });
    }

    // Quits once the window's state is saved, as a quit that keeps the sessions does, and
    // starts again; the window is shown. The window `activeAtOnce` names, if any, is made active
    // at once, while the new window shows its progress.
    bool restart(const std::function<QWidget *()> &activeAtOnce = {}) {
        if (!app.waitFor([&] { return !model().saving().pendingState(); }))
            return false;
        app.stop();
        app.begin();
        if (activeAtOnce && !activate(*activeAtOnce()))
            return false;
        return app.waitFor([this] { return app.primaryModel() != nullptr; });
    }
    bool restoredWithTerminal() {
        return app.waitFor([&] {
            QWidget *terminal = terminalIn(*window());
            return model().saving().hasRestored() && terminal && terminal->isVisible();
        });
    }

    // The flags of the tmux clients the application's terminals attached, one line each.
    std::string tmuxClients() const {
        const auto socket = app.root / "data" / "Corvane" / "tmux.sock";
        return commandOutput("tmux -S '" + socket.string() +
                      "' list-clients -F '#{client_flags}' 2>/dev/null");
    }
};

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
        ASSERT_TRUE(s.app.waitFor([&] {
            return QApplication::focusWidget() == SessionsInAWindow::terminalIn(second);
        }));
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
        ASSERT_TRUE(s.app.waitFor([&] { return (widget = place.widget()) && widget->isVisible(); }));
        // Low in the widget, below the list's rows and the tree's.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2,
                                                             widget->height() - 8));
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
    EXPECT_TRUE(clientFocused(false))
        << "another program's window is active: " << s.tmuxClients();
    MainWindow &window = *s.window();
    ASSERT_TRUE(s.activate(window));
    EXPECT_TRUE(clientFocused(true)) << s.tmuxClients();
    ASSERT_TRUE(s.activate(elsewhere));
    EXPECT_TRUE(clientFocused(false)) << s.tmuxClients();
}

} // namespace
} // namespace corvane::ui
