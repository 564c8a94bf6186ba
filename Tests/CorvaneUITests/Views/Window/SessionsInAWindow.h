#pragma once

// The started application over its own tmux with conversations of a scripted agent that answers
// each line it is given, and the ways a person reaches its windows: keys typed to a window, its
// menus; what the agent heard is read back from its tmux pane.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Execution/ProcessManager.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// The widget with the keyboard and the views it stands in, named for a failure.
inline std::string keyboardPlace(const QWidget *widget) {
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
inline std::string commandOutput(const std::string &command) {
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
    // The prompts and answers of each conversation.
    int exchanges = 1;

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
        useScriptedAgent(app, "echo ready\n"
                              "while read line; do echo \"agent heard $line\"; done\n");
        const int conversations = static_cast<int>(sessions.size()) + idle;
        for (int session = 0; session < conversations; ++session)
            app.writeConversation(folder(session), conversation(session),
                                  std::chrono::system_clock::now() -
                                      std::chrono::hours(1 + session),
                                  "done", exchanges);
        if (!app.start())
            return false;
        MainWindow *main = window();
        main->resize(1400, 900);
        main->show();
        if (!activate(*main))
            return false;
        AppModel &model = app.primary();
        if (!app.waitFor([&] { return model.browser().rows().size() == sessions.size() + idle; }))
            return false;
        for (const SessionKey &session : sessions) {
            for (const SessionSummary &row : model.browser().rows())
                if (row.key() == session)
                    model.resuming().resume(row, std::nullopt);
            if (!app.waitFor([&] { return screen(session).find("ready") != std::string::npos; }))
                return false;
        }
        return sessions.empty() ||
               app.waitFor([&] { return terminalIn(*main) && terminalIn(*main)->isVisible(); });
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
        return execution ? app.startUp().services()->processes()->screen(*execution).value_or("")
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

} // namespace corvane::ui::testing
