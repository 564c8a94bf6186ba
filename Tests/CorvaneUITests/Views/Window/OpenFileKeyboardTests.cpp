// Where the keyboard goes when Open File opens a file, in the started application over its own
// tmux, with keys sent to the window as the person types them.
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/CoreServices.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"

#include "CorvaneCore/Execution/ProcessManager.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// What has the keyboard, by its type.
std::string keyboardIn() {
    const QWidget *holder = QApplication::focusWidget();
    return holder ? holder->metaObject()->className() : "nothing";
}

// The started application with a session whose agent echoes what it is typed and answers each
// line, in a folder with a file to open.
struct SessionWithAFile {
    StartedApplication app;
    MainWindow *window = nullptr;
    std::string conversation = "0000000e-5555-4555-8555-555555555555";
    SessionKey session = *SessionKey::fromRawValue("claude:" + conversation);
    std::filesystem::path folder = app.root / "work" / "epsilon";

    bool start() {
        ::setenv("HOME", app.home.c_str(), 1);
        testing::useScriptedAgent(app, "echo ready\n"
                                       "while read line; do echo \"agent heard $line\"; done\n");
        app.writeConversation(folder, conversation,
                              std::chrono::system_clock::now() - std::chrono::hours(1));
        std::ofstream(folder / "main.txt") << "int main() { return 0; }\n";
        if (!app.start())
            return false;
        window = app.primaryWindow();
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        if (!app.waitFor([&] { return QApplication::activeWindow() == window; }, 10'000))
            return false;
        AppModel &model = app.primary();
        if (!app.waitFor([&] { return model.browser().rows().size() == 1; }))
            return false;
        model.resuming().resume(model.browser().rows().front(), std::nullopt);
        return app.waitFor([&] {
            return screen().find("ready") != std::string::npos &&
                   QApplication::focusWidget() == window->workspace()->sessionContent();
        });
    }

    std::string screen() const {
        const auto running = app.primary().runnerParts().lookup->running(session);
        if (!running)
            return "";
        return app.startUp().services()->processes()->screen(running->id()).value_or("");
    }
    // The agent's answer to the line that ended with `mark`; empty before it came.
    std::string heard(const std::string &mark) const {
        std::istringstream lines(screen());
        for (std::string line; std::getline(lines, line);) {
            line.erase(line.find_last_not_of(' ') + 1);
            if (line.starts_with("agent heard ") && line.ends_with(mark))
                return line;
        }
        return "";
    }
    EditorTabs &editors() const { return app.primary().files().editorTabs(); }
    // The front file's text page in view, its text read.
    EditorTextView *shownEditor() const {
        EditorPaneView *pane = nullptr;
        for (QWidget *child : window->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<EditorPaneView *>(child))
                pane = found;
        EditorTextView *text = pane ? pane->frontText() : nullptr;
        return text && text->isVisible() ? text : nullptr;
    }

    // Keys as the person types them: to the window, which hands them to what has its keyboard.
    void type(const std::string &text) {
        for (char c : text)
            QTest::keyClick(window->windowHandle(), c);
    }
};

// Ctrl+Shift+P, "mai", Return: the file opens in the editor, and the next word typed lands in
// it, not in the session's agent. The keyboard had gone back to the terminal as the card went,
// and the editor's page, made after the keyboard was asked for, never took it.
TEST(OpenFileKeyboard, TheFileOpenedTakesTheKeyboardAndTheNextWordLandsInIt) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    SessionWithAFile s;
    ASSERT_TRUE(s.start()) << s.screen();

    // Once afresh and once more after the file's tab was closed.
    for (const std::string word : {"zebra", "quagga"}) {
        SCOPED_TRACE(word);
        QTest::keyClick(s.window->windowHandle(), Qt::Key_P,
                        Qt::ControlModifier | Qt::ShiftModifier);
        OpenFileModel &finder = *s.app.primary().files().finders().finder;
        ASSERT_TRUE(
            s.app.waitFor([&] { return s.app.primary().files().finders().isFinderVisible(); }));
        s.type("mai");
        ASSERT_TRUE(s.app.waitFor([&] { return finder.selectedPath() == "main.txt"; }));
        QTest::keyClick(s.window->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(s.app.waitFor([&] { return s.shownEditor() != nullptr; }));

        s.type(word);
        EditorTextView *editor = s.shownEditor();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->toPlainText().startsWith(QString::fromStdString(word)))
            << "the keyboard is in " << keyboardIn();
        // Escape hands the keyboard to the agent, and a line typed there comes back alone:
        // had the word reached the agent, its line would begin with it.
        QTest::keyClick(s.window->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(s.app.waitFor([&] {
            return QApplication::focusWidget() == s.window->workspace()->sessionContent();
        }));
        // (Its first letter only opens the line: after an Escape the agent had, the terminal
        // takes the two for one sequence.)
        const std::string mark = "-mark-" + word;
        s.type("x" + mark);
        QTest::keyClick(s.window->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(s.app.waitFor([&] { return !s.heard(mark).empty(); })) << s.screen();
        EXPECT_EQ(s.heard(mark), "agent heard x" + mark) << s.screen();

        // The tab goes with the word, unsaved.
        const EditorTab *front = s.editors().frontEditor();
        ASSERT_TRUE(front && front->buffer());
        s.editors().closeEditorDiscarding(*front->buffer());
        ASSERT_TRUE(s.app.waitFor([&] { return s.editors().frontEditor() == nullptr; }));
    }
}

} // namespace
} // namespace corvane::ui
