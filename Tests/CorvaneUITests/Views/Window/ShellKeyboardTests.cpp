// Where the keyboard goes when a shell beside a session ends, in the started application over its
// own tmux: the shell's end comes back from the process manager through the runner's events, as
// it does for the person.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/CoreServices.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/SessionWorkspace.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/ShellTabBarView.h"
#include "CorvaneUI/Views/Workspace/ShellTabView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"

#include "CorvaneCore/Execution/ProcessManager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

std::string keyboardHolder(const QWidget *widget) {
    return widget ? widget->metaObject()->className() : "nothing";
}

// A view of the window by its type, which declares no meta-object of its own.
template <class View> View *viewIn(QWidget &window) {
    for (QWidget *child : window.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child))
            return view;
    return nullptr;
}

QMessageBox *askedQuestion() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The started application with a session whose agent answers each line it is given, and the
// ways to reach its window as the person does: the menu, clicks and keys through the toolkit.
struct ShellBesideASession {
    StartedApplication app;
    MainWindow *window = nullptr;
    std::string conversation = "0000000d-4444-4444-8444-444444444444";
    SessionKey session = *SessionKey::fromRawValue("claude:" + conversation);
    std::filesystem::path folder = app.root / "work" / "proj";

    bool start() {
        // The shells read no start-up file of the machine's with the private home.
        ::setenv("HOME", app.home.c_str(), 1);
        testing::useScriptedAgent(app, "echo ready\n"
                                       "while read line; do echo \"agent heard $line\"; done\n");
        app.writeConversation(folder, conversation,
                              std::chrono::system_clock::now() - std::chrono::hours(1));
        if (!app.start())
            return false;
        window = app.primaryWindow();
        window->resize(1400, 900);
        window->show();
        if (!activate())
            return false;
        AppModel &model = app.primary();
        if (!app.waitFor([&] { return model.browser().rows().size() == 1; }))
            return false;
        model.resuming().resume(model.browser().rows().front(), std::nullopt);
        return app.waitFor([&] { return screen(sessionRun()).find("ready") != std::string::npos; });
    }

    bool activate() {
        window->activateWindow();
        return app.waitFor([&] { return QApplication::activeWindow() == window; }, 10'000);
    }

    SessionShells &shells() const { return app.scenes->runner()->shells(); }
    core::ProcessManager &processes() const { return *app.startUp().services()->processes(); }
    std::optional<ExecutionID> sessionRun() const {
        const auto running = app.primary().runnerParts().lookup->running(session);
        return running ? std::optional(running->id()) : std::nullopt;
    }
    std::string screen(const std::optional<ExecutionID> &execution) const {
        return execution ? processes().screen(*execution).value_or("") : "";
    }
    QWidget *sessionTerminal() const { return window->workspace()->sessionContent(); }
    ShellPaneView &pane() const { return *viewIn<ShellPaneView>(*window); }
    QWidget *viewOf(const ExecutionID &shell) const {
        return qobject_cast<QWidget *>(shells().existingView(shell));
    }
    std::vector<SessionShells::Shell> shellList() const { return shells().shells(session); }

    // The menu's New Terminal; answers the new shell once its terminal has the keyboard and
    // its prompt shows.
    std::optional<ExecutionID> openShell() {
        const std::size_t before = shellList().size();
        QAction *action = window->menus().action("newShell");
        if (!action || !app.waitFor([&] { return action->isEnabled(); }, 10'000))
            return std::nullopt;
        action->trigger();
        std::optional<ExecutionID> shell;
        const bool opened = app.waitFor([&] {
            const auto list = shellList();
            if (list.size() != before + 1)
                return false;
            shell = list.back().id();
            QWidget *view = viewOf(*shell);
            return view && view->isVisible() && QApplication::focusWidget() == view &&
                   screen(shell).find_first_not_of(" \n") != std::string::npos;
        });
        return opened ? shell : std::nullopt;
    }

    // Keys as the person types them: to the window, which hands them to what has its keyboard.
    void type(const std::string &text) {
        for (char c : text)
            QTest::keyClick(window->windowHandle(), c);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    }

    // A file of the session's folder in the editor beside the session's terminal, the keyboard
    // left where it was.
    bool openEditor() {
        const auto file = folder / "notes.txt";
        std::ofstream(file) << "first\n";
        EditorTabs &editors = app.primary().files().editorTabs();
        editors.open(FileLocation{std::nullopt, file.string()}, std::nullopt, false);
        return app.waitFor([&] {
            auto *pane = viewIn<EditorPaneView>(*window);
            return editors.frontEditor() && pane && pane->isVisible();
        });
    }

    ShellTabView *frontTab() const {
        for (ShellTabView *tab : pane().tabBar()->tabs())
            if (tab->isFront())
                return tab;
        return nullptr;
    }
};

// The ways a shell ends, with and without an editor beside the session: each time the session's
// agent has the keyboard once the pane closes. A click on the tab's close button took the keyboard
// into the tab bar, and the closing pane handed it on to whatever came next in the window (the
// editor's tab bar), where typed keys reached no program.
TEST(ShellKeyboard, TheSessionsAgentHasTheKeyboardHoweverItsShellEnds) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    ShellBesideASession s;
    ASSERT_TRUE(s.start()) << s.screen(s.sessionRun());

    struct Way {
        const char *what;
        std::function<void(const ExecutionID &)> end;
    };
    const std::vector<Way> ways{
        {"its tab's close button clicked",
         [&](const ExecutionID &) {
             QTest::mouseClick(s.frontTab()->closeButton(), Qt::LeftButton);
         }},
        {"exit typed in it", [&](const ExecutionID &) { s.type("exit"); }},
        {"its process killed from outside",
         [&](const ExecutionID &shell) {
             const auto pid = s.shells().shell(shell)->execution.pid();
             ASSERT_TRUE(pid && pid->localPID());
             ASSERT_EQ(::kill(*pid->localPID(), SIGKILL), 0);
         }},
        {"its tab's Close action",
         [&](const ExecutionID &) {
             QAccessibleInterface *tab =
                 QAccessible::queryAccessibleInterface(s.frontTab()->selectButton());
             ASSERT_TRUE(tab && tab->actionInterface());
             tab->actionInterface()->doAction(QStringLiteral("Close"));
         }},
        {"Close in the question while a program runs in it",
         [&](const ExecutionID &shell) {
             s.type("sleep 600");
             ASSERT_TRUE(s.app.waitFor([&] { return s.shells().busyProgram(shell).has_value(); }));
             QTest::mouseClick(s.frontTab()->closeButton(), Qt::LeftButton);
             ASSERT_TRUE(s.app.waitFor([] { return askedQuestion() != nullptr; }));
             QAbstractButton *close = nullptr;
             for (QAbstractButton *button : askedQuestion()->buttons())
                 if (button->text() == QStringLiteral("Close"))
                     close = button;
             ASSERT_TRUE(close);
             QTest::mouseClick(close, Qt::LeftButton);
             // The desktop gives the window back its keyboard once the question goes.
             ASSERT_TRUE(s.app.waitFor([] { return askedQuestion() == nullptr; }));
             ASSERT_TRUE(s.activate());
         }},
    };
    int round = 0;
    for (const bool withEditor : {false, true}) {
        SCOPED_TRACE(withEditor ? "with an editor beside the session" : "without an editor");
        if (withEditor) {
            ASSERT_TRUE(s.openEditor());
        }
        for (const Way &way : ways) {
            SCOPED_TRACE(way.what);
            const std::optional<ExecutionID> shell = s.openShell();
            ASSERT_TRUE(shell) << "the shell opens with the keyboard; it is in "
                               << keyboardHolder(QApplication::focusWidget());
            way.end(*shell);
            ASSERT_TRUE(s.app.waitFor([&] { return s.shellList().empty(); })) << s.screen(shell);
            ASSERT_TRUE(
                s.app.waitFor([&] { return !s.window->workspace()->session().showsShellPane(); }));
            EXPECT_TRUE(s.app.waitFor(
                [&] { return QApplication::focusWidget() == s.sessionTerminal(); }, 5'000))
                << "the keyboard is in " << keyboardHolder(QApplication::focusWidget())
                << "; the window's is in " << keyboardHolder(s.window->focusWidget());

            const std::string word = "zebra" + std::to_string(++round);
            s.type(word);
            EXPECT_TRUE(s.app.waitFor(
                [&] {
                    return s.screen(s.sessionRun()).find("agent heard " + word) !=
                           std::string::npos;
                },
                10'000))
                << s.screen(s.sessionRun());
        }
    }
}

// Of two shells, the one in front ends: the other comes to the front and has the keyboard; once
// it ends too, the session's agent has it. With an editor beside the session as well.
TEST(ShellKeyboard, TheShellInFrontAfterAnEndTakesTheKeyboardThenTheSessionsAgent) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    ShellBesideASession s;
    ASSERT_TRUE(s.start()) << s.screen(s.sessionRun());
    ASSERT_TRUE(s.openEditor());

    const auto first = s.openShell();
    ASSERT_TRUE(first);
    const auto second = s.openShell();
    ASSERT_TRUE(second);
    QTest::mouseClick(s.frontTab()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(s.app.waitFor([&] { return s.shellList().size() == 1; }));
    ASSERT_TRUE(s.app.waitFor([&] { return s.viewOf(*first) && s.viewOf(*first)->isVisible(); }));
    EXPECT_TRUE(
        s.app.waitFor([&] { return QApplication::focusWidget() == s.viewOf(*first); }, 5'000))
        << "the keyboard is in " << keyboardHolder(QApplication::focusWidget());
    s.type("echo shell-heard-$((6*7))");
    EXPECT_TRUE(s.app.waitFor(
        [&] { return s.screen(first).find("shell-heard-42") != std::string::npos; }, 10'000))
        << s.screen(first);

    s.type("exit");
    ASSERT_TRUE(s.app.waitFor([&] { return s.shellList().empty(); }));
    EXPECT_TRUE(
        s.app.waitFor([&] { return QApplication::focusWidget() == s.sessionTerminal(); }, 5'000))
        << "the keyboard is in " << keyboardHolder(QApplication::focusWidget());
    s.type("zebra");
    EXPECT_TRUE(s.app.waitFor(
        [&] { return s.screen(s.sessionRun()).find("agent heard zebra") != std::string::npos; },
        10'000))
        << s.screen(s.sessionRun());
}

} // namespace
} // namespace corvane::ui
