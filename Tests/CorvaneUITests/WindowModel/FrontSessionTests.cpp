/*
 * Checks what a window does with the session in front: following it to a new key, copying its
 * attach command and clearing the right terminal. The tests list sessions and record runs in a
 * shared fixture, act through the window's parts, and then read the result from the tabs, the
 * copied text or the terminals' record of what was cleared. A run has to be recorded before an
 * action that depends on a live session.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

using testing::row;

TEST(FrontSession, TheFrontFollowsItsTabToANewKey) {
    ActionsFixture f;
    f.fixture.openSessions.list({row("claude:old")});
    AppModel &window = f.window();
    window.navigation().open(key("claude:old"), false);
    ASSERT_TRUE(window.tabs().holds(key("claude:old")));

    // The conversation now runs under a new key; the tab was carried over to it.
    f.fixture.openSessions.replace(key("claude:old"), row("claude:new"));
    // The list already holds the new row when the window is told to follow. The open session, the
    // selection and the order of use must all move together, as a leftover old key would point at
    // a session that is no longer listed.
    window.front().follow(key("claude:old"), row("claude:new"));
    EXPECT_EQ(window.tabs().openSession()->key(), key("claude:new"));
    EXPECT_EQ(window.tabs().listSelection(), WindowTabs::KeySet{key("claude:new")});
    EXPECT_TRUE(std::find(window.tabs().useOrder().begin(), window.tabs().useOrder().end(),
                          key("claude:old")) == window.tabs().useOrder().end());

    // Following a key this window does not hold changes nothing.
    window.front().follow(key("claude:other"), row("claude:x"));
    EXPECT_EQ(window.tabs().openSession()->key(), key("claude:new"));
}

TEST(FrontSession, CopiesTheAttachCommandOfALiveSessionOnly) {
    ActionsFixture f;
    std::vector<std::string> copied;
    WindowContext context = f.context();
    // The copy function is set before the window is built from this context, which is why the test
    // makes its own window. The list is declared earlier so that it outlives the function that
    // refers to it.
    context.copyText = [&copied](const std::string &text) { copied.push_back(text); };
    AppModel window(WindowID::primary(), context);
    window.front().copyAttachCommand(row("claude:none"));
    EXPECT_TRUE(copied.empty());
    f.recordRun("claude:live", 1);
    // The expected text comes from the same views, so this checks that the command is copied
    // unchanged and not how it is worded.
    const auto expected = f.runner.parts().views->attachCommand(key("claude:live"));
    ASSERT_TRUE(expected) << "a run held in tmux can be attached to";
    window.front().copyAttachCommand(row("claude:live"));
    EXPECT_EQ(copied, std::vector<std::string>{*expected});
}

// The terminal that holds the keyboard is the one cleared: the shell beside the session while
// it has it, else the agent's.
TEST(FrontSession, ClearsTheShellThatHasTheKeyboardElseTheAgentsTerminal) {
    ActionsFixture f;
    const std::string here = f.fixture.folder.path().toStdString();
    SessionSummary session = SessionRow{.key = "claude:a", .workingDirectory = here}.summary();
    f.fixture.openSessions.list({session});
    f.recordRun("claude:a", 1);
    AppModel &window = f.window();
    window.opening().open(session, false);
    window.shellActions().newShell(session);
    f.settle();
    const auto shells = f.runner.parts().shells->shells(key("claude:a"));
    // Stops the test here if no shell started, since the first one is read below.
    ASSERT_EQ(shells.size(), 1u);
    const ExecutionID agent = f.runner.parts().lookup->running(key("claude:a"))->id();
    bool shellHasKeyboard = true;
    // The flag is captured by reference, so changing it later moves the keyboard without setting
    // the function again.
    window.shellActions().shellHasKeyboard = [&](const SessionKey &) { return shellHasKeyboard; };

    window.front().clearScrollback();
    EXPECT_EQ(f.runner.terminals->cleared, std::vector<ExecutionID>{shells.front().id()});
    shellHasKeyboard = false;
    window.front().clearScrollback();
    // The record adds up over both calls: the shell from the first, then the agent's own terminal.
    EXPECT_EQ(f.runner.terminals->cleared, (std::vector<ExecutionID>{shells.front().id(), agent}));
}

} // namespace
} // namespace corvane::ui
