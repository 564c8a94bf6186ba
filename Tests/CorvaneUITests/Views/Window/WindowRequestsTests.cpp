#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Terminal/TerminalFocus.h"
#include "CorvaneUI/Views/Window/DesktopActions.h"
#include "CorvaneUI/Views/Window/WindowRaising.h"
#include "CorvaneUI/WindowModel/WindowContext.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

// A request to raise another window raises it once and is then cleared; clearing it raises
// nothing.
TEST(WindowRaising, RaisesTheAskedWindowOnceAndClearsTheRequest) {
    WindowFixture fixture;
    auto model = fixture.makeWindow();
    QObject owner;
    std::vector<WindowID> raised;
    WindowRaising::follow(&owner, model->tabs(),
                          [&raised](const WindowID &identity) { raised.push_back(identity); });
    fixture.settle();
    EXPECT_TRUE(raised.empty());

    const WindowID other = WindowID::openingFor(*SessionKey::fromRawValue("claude:b"));
    model->tabs().setWindowToRaise(other);
    fixture.settle();
    EventLoop::drain();
    EXPECT_EQ(raised, std::vector<WindowID>{other});
    EXPECT_FALSE(model->tabs().windowToRaise());

    // A request withdrawn before it was carried out raises nothing.
    model->tabs().setWindowToRaise(other);
    model->tabs().setWindowToRaise(std::nullopt);
    fixture.settle();
    EventLoop::drain();
    EXPECT_EQ(raised.size(), 1u);
}

// The keyboard goes to the terminal after the current update; the request counts as handled
// also when the terminal went away or is not shown.
TEST(TerminalFocus, TheTerminalTakesTheKeyboardLaterAndTheRequestIsAlwaysHandled) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *elsewhere = new QLineEdit;
    auto *terminal = new QLineEdit;
    column->addWidget(elsewhere);
    column->addWidget(terminal);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();

    int handled = 0;
    TerminalFocus::request(terminal, [&handled] { ++handled; });
    EXPECT_FALSE(terminal->hasFocus()) << "not during the update that asked";
    EXPECT_EQ(handled, 0);
    EventLoop::drain();
    EXPECT_TRUE(terminal->hasFocus());
    EXPECT_EQ(handled, 1);

    auto *hidden = new QLineEdit;
    column->addWidget(hidden);
    hidden->hide();
    TerminalFocus::request(hidden, [&handled] { ++handled; });
    EventLoop::drain();
    EXPECT_TRUE(terminal->hasFocus()) << "a terminal not shown takes nothing";
    EXPECT_EQ(handled, 2);

    auto *gone = new QLineEdit;
    TerminalFocus::request(gone, [&handled] { ++handled; });
    delete gone;
    EventLoop::drain();
    EXPECT_EQ(handled, 3);
}

// Every "Copy …" of the window model lands on the clipboard, web pages have a way out, and a
// link naming a file to edit, as a URL or a path, reaches the editor it was given.
TEST(DesktopActions, CopiesReachTheClipboardAndLinksHaveAnOpener) {
    QTemporaryDir folder;
    const std::filesystem::path notes = folder.filePath("notes.txt").toStdString();
    std::ofstream(notes) << "notes\n";
    std::vector<std::filesystem::path> edited;
    WindowContext context;
    DesktopActions::give(context,
                         [&edited](const std::filesystem::path &file) { edited.push_back(file); });
    ASSERT_TRUE(context.copyText);
    context.copyText("tmux attach -t cv-1");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "tmux attach -t cv-1");
    ASSERT_TRUE(context.openLink);
    context.openLink("file://" + notes.string());
    context.openLink(notes.string());
    EXPECT_EQ(edited, (std::vector<std::filesystem::path>{notes, notes}));
}

} // namespace
} // namespace corvane::ui
