// A program's own clipboard write (OSC 52) from a shell of the window, through the
// application's tmux and the terminal view, as start-up wires them.
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/CoreServices.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Terminal/VtScreen.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/SessionLauncher.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

std::string clipboardText() {
    return QGuiApplication::clipboard()->text().toStdString();
}

// Whether a terminal view of the window has taken in the text, whether it shows or not.
bool aViewShows(QWidget &window, const std::string &text) {
    for (CorvaneTerminalView *view : window.findChildren<CorvaneTerminalView *>()) {
        auto screen = view->emulation()->access(std::chrono::milliseconds(1000));
        if (screen && screen->text().find(text) != std::string::npos)
            return true;
    }
    return false;
}

// A bare OSC 52, as `printf` in a shell writes it, then "written-" and `mark` times 7: a line
// that tells it was written and that the typed command does not show.
std::string copyCommand(const std::string &base64, int mark) {
    return "printf '\\033]52;c;" + base64 + "\\007'; echo written-$((" + std::to_string(mark) +
           "*7))";
}

// With "programs may copy" on, a program's plain OSC 52 in a shell reaches the clipboard; once
// it is off, no program's copy does.
TEST(ProgramCopy, AShellsProgramCopiesWhileTheSettingAllowsItAndNeverOnceItIsOff) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    // The shell is the person's login shell with the application's own environment: given the
    // private home, it reads none of the machine's start-up files, one of which may hold it back
    // from its prompt for longer than the test waits. Each test runs in a process of its own.
    ::setenv("HOME", app.home.c_str(), 1);
    app.useStandInAgent();
    const auto folder = app.root / "work" / "proj";
    const std::string conversation = "0000000c-3333-4333-8333-333333333333";
    app.writeConversation(folder, conversation,
                          std::chrono::system_clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(app.start());
    MainWindow &window = *app.primaryWindow();
    window.show();
    ASSERT_TRUE(app.settings().programsMayCopy()) << "on unless the person turned it off";

    const CoreServices &services = *app.startUp().services();
    const SessionKey key = *SessionKey::fromRawValue("claude:" + conversation);
    std::optional<SessionSummary> summary;
    ASSERT_TRUE(app.waitFor([&] {
        summary = services.launcher()->session(key);
        return summary.has_value();
    })) << "the conversation is indexed";
    app.primary().shellActions().newShell(*summary);
    SessionShells &shells = app.scenes->runner()->shells();
    std::optional<ExecutionID> shell;
    ASSERT_TRUE(app.waitFor([&] {
        const auto found = shells.shells(key);
        if (found.empty())
            return false;
        shell = found.front().id();
        return true;
    })) << "a shell opens beside the session";
    auto screen = [&] { return services.processes()->screen(*shell).value_or(""); };
    ASSERT_TRUE(app.waitFor([&] { return screen().find_first_not_of(" \n") != std::string::npos; }))
        << "the shell shows its prompt";

    QGuiApplication::clipboard()->clear();
    // "copied by a program" in base64.
    ASSERT_TRUE(services.processes()->typeLiterally(copyCommand("Y29waWVkIGJ5IGEgcHJvZ3JhbQ==", 1),
                                                    *shell));
    ASSERT_TRUE(services.processes()->press({core::TerminalKey::enter}, *shell));
    EXPECT_TRUE(app.waitFor([&] { return clipboardText() == "copied by a program"; }, 20'000))
        << "clipboard: \"" << clipboardText() << "\"\n"
        << screen();

    app.settings().setProgramsMayCopy(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("the person's own"));
    // "not copied" in base64.
    ASSERT_TRUE(services.processes()->typeLiterally(copyCommand("bm90IGNvcGllZA==", 6), *shell));
    ASSERT_TRUE(services.processes()->press({core::TerminalKey::enter}, *shell));
    ASSERT_TRUE(app.waitFor([&] { return screen().find("written-42") != std::string::npos; }))
        << screen();
    // The view takes in what tmux sent it a moment after the shell printed it, the copy before
    // the line that follows it.
    EXPECT_TRUE(app.waitFor([&] { return aViewShows(window, "written-42"); })) << screen();
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboardText(), "the person's own");
}

} // namespace
} // namespace corvane::ui
