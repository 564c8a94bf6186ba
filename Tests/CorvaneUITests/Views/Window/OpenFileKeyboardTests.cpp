// Where the keyboard goes when Open File opens a file, in the started application over its own
// tmux, with keys sent to the window as the person types them.
#include "Views/Window/SessionsInAWindow.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::keyboardPlace;
using testing::SessionsInAWindow;
using testing::StartedApplication;

// The started application with a session whose agent echoes what it is typed and answers each
// line, in a folder with a file to open, its terminal holding the keyboard.
struct SessionWithAFile {
    SessionsInAWindow started{1};
    StartedApplication &app = started.app;
    MainWindow *window = nullptr;

    bool start() {
        std::filesystem::create_directories(started.folder(0));
        std::ofstream(started.folder(0) / "main.txt") << "int main() { return 0; }\n";
        if (!started.start())
            return false;
        window = started.window();
        return app.waitFor(
            [&] { return QApplication::focusWidget() == window->workspace()->sessionContent(); });
    }

    std::string screen() const { return started.screen(started.sessions.front()); }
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
            << "the keyboard is in " << keyboardPlace(QApplication::focusWidget());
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
