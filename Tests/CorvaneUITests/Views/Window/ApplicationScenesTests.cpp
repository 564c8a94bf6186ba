/*
 * Runs the application's window and quit handling in process, against a temporary folder holding
 * its own defaults file, data and home, so nothing of the person running the tests is touched. The
 * tests that quit replace the guard's runner with two callables: one supplies the prompt or none,
 * the other receives the choice. Quits run as coroutines on the event loop, so a test starts one,
 * drains the loop until a result or a message box shows, and only then checks. A box left up has
 * to be rejected before the test can finish its quit.
 */
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Views/Window/ApplicationScenes.h"
#include "CorvaneUI/Views/Window/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// Closing a window while another shows just closes it; closing the last one is quitting, with
// the quit's questions, and the window stays until the quit goes ahead.
TEST(ApplicationScenes, ClosingTheLastWindowRunsTheQuitPath) {
    // Declared first so that it is destroyed last: the scenes and the defaults are gone before the
    // folder they use is removed.
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    DefaultsStore defaults{(root / "defaults.json").string()};
    StartUp::Environment environment;
    environment.dataHome = root / "data";
    environment.home = root / "home";
    int exits = 0;
    // The exit callback only counts, so the test process survives the quit and can tell how often
    // it went through.
    ApplicationScenes scenes(environment, defaults, [&exits] { ++exits; });
    int asked = 0;
    scenes.quitGuard().runner =
        QuitGuard::Runner{[&asked]() -> std::optional<QuitPrompt> {
                              // Counted even though no prompt is returned: the quit can then go
                              // ahead without a box, and the test still sees that the guard was
                              // consulted.
                              ++asked;
                              return std::nullopt;
                          },
                          [](QuitPrompt::Choice) -> QCoro::Task<bool> { co_return true; }};

    MainWindow *first = scenes.openWindow();
    MainWindow *second =
        scenes.openWindow(WindowID::openingFor(*SessionKey::fromRawValue("claude:a")));
    EXPECT_TRUE(first->close());
    // Without this, a quit wrongly queued by the first close would not have run yet, and the two
    // zeros below would prove nothing.
    EventLoop::drain();
    EXPECT_EQ(exits, 0) << "another window still shows";
    EXPECT_EQ(asked, 0);

    // QWidget::close() returns false when the close event is refused; the exit follows later from
    // the event loop, hence the wait.
    EXPECT_FALSE(second->close()) << "the quit decides, not the window";
    (void)QTest::qWaitFor([&] {
        EventLoop::drain();
        return exits > 0;
    });
    EXPECT_EQ(asked, 1) << "the running sessions were asked about";
    EXPECT_EQ(exits, 1);
}

// Asking for a window already open brings that window forward; it never opens a second window
// over the same model.
TEST(ApplicationScenes, AWindowAlreadyOpenIsBroughtForwardNotOpenedTwice) {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    DefaultsStore defaults{(root / "defaults.json").string()};
    StartUp::Environment environment;
    environment.dataHome = root / "data";
    environment.home = root / "home";
    ApplicationScenes scenes(environment, defaults, [] {});
    const WindowID opening = WindowID::openingFor(*SessionKey::fromRawValue("claude:a"));

    MainWindow *first = scenes.openWindow();
    MainWindow *second = scenes.openWindow(opening);
    EXPECT_NE(first, second);
    // Minimised so that the next openWindow has a state to undo; a window already in front would
    // pass the last check without being brought back.
    second->showMinimized();
    EventLoop::drain();
    EXPECT_EQ(scenes.openWindow(opening), second);
    EXPECT_EQ(scenes.openWindow(), first);
    EXPECT_EQ(scenes.windows().size(), 2u);
    EXPECT_FALSE(second->isMinimized()) << "a minimised window comes back";
    // Hidden rather than closed, because closing the last window would start the quit path.
    for (MainWindow *window : scenes.windows())
        window->hide();
}

// The quit right after the update component announced its relaunch asks nothing about sessions
// that outlive the application; the announcement counts for that one quit only.
TEST(ApplicationScenes, AnUpdatesRelaunchQuitsWithoutTheSessionsQuestionOnce) {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    DefaultsStore defaults{(root / "defaults.json").string()};
    StartUp::Environment environment;
    environment.dataHome = root / "data";
    environment.home = root / "home";
    ApplicationScenes scenes(environment, defaults, [] {});
    std::vector<QuitPrompt::Choice> told;
    scenes.quitGuard().runner =
        QuitGuard::Runner{[]() -> std::optional<QuitPrompt> {
                              // A prompt is on offer at every call, so a quit without a box can
                              // only come from the announced relaunch.
                              return QuitPrompt{"Quit Corvane?",
                                                "The session keeps running.",
                                                {{"Quit", QuitPrompt::Choice::quit},
                                                 {"Cancel", QuitPrompt::Choice::cancel}},
                                                true};
                          },
                          [&told](QuitPrompt::Choice choice) -> QCoro::Task<bool> {
                              told.push_back(choice);
                              co_return false;
                          }};
    const auto question = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                return box;
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<QMessageBox *>(nullptr);
    };
    // Runs one quit to its end and tells whether it put up a box: it waits for either the finish
    // or a box, notes which, dismisses the box and waits for the finish.
    const auto quitOnce = [&] {
        bool done = false;
        // The coroutine takes its references as parameters, not captures: the closure is a
        // temporary that is gone after this statement, while parameters live in the coroutine's
        // frame.
        detach(
            [](ApplicationScenes &scenes, bool &done) -> QCoro::Task<> {
                co_await scenes.quitGuard().shouldQuit();
                done = true;
            }(scenes, done),
            "quit");
        (void)QTest::qWaitFor([&] {
            EventLoop::drain();
            return done || question();
        });
        // Noted before the reject, which hides the box and would make the answer false.
        const bool asked = question() != nullptr;
        if (QMessageBox *box = question())
            box->reject();
        (void)QTest::qWaitFor([&] {
            EventLoop::drain();
            // The coroutine writes to this local by reference, so the lambda waits for that write
            // before returning.
            return done;
        });
        return asked;
    };

    scenes.findChild<AppUpdates *>()->willRelaunch();
    EXPECT_FALSE(quitOnce()) << "nothing would end, so the relaunch goes without a question";
    // No box was shown, yet the runner was still told quit, just as if the person had chosen it.
    EXPECT_EQ(told, std::vector{QuitPrompt::Choice::quit});

    EXPECT_TRUE(quitOnce()) << "the next quit is no update's";
    // Still the one entry from the relaunch: rejecting the box does not reach the runner's second
    // callable.
    EXPECT_EQ(told.size(), 1u) << "the dismissed question stops nothing";
}

// A quit on a signal comes while no window of ours is active: its question still goes over a
// window that shows, in front, rather than up on its own where the window manager may leave it
// behind and the program seems not to quit.
TEST(ApplicationScenes, AQuitAskedWhileNoWindowIsActiveAsksOverAWindowThatShows) {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    DefaultsStore defaults{(root / "defaults.json").string()};
    StartUp::Environment environment;
    environment.dataHome = root / "data";
    environment.home = root / "home";
    ApplicationScenes scenes(environment, defaults, [] {});
    scenes.quitGuard().runner =
        QuitGuard::Runner{[]() -> std::optional<QuitPrompt> {
                              return QuitPrompt{"One session is still running.",
                                                "It keeps running.",
                                                {{"Quit", QuitPrompt::Choice::quit},
                                                 {"Cancel", QuitPrompt::Choice::cancel}},
                                                false};
                          },
                          [](QuitPrompt::Choice) -> QCoro::Task<bool> { co_return false; }};
    MainWindow *window = scenes.openWindow();
    EventLoop::drain();
    // Stands in for a quit arriving from outside; with the window active, the question's parent
    // could simply be the active window and the case would go untested.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);

    scenes.requestQuit();
    QMessageBox *box = nullptr;
    (void)QTest::qWaitFor([&] {
        EventLoop::drain();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<QMessageBox *>(widget); shown && shown->isVisible())
                box = shown;
        return box != nullptr;
    });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), window);
    EXPECT_TRUE(box->isActiveWindow());
    // Dismissed and drained so that the pending quit can end while the scenes still exist.
    box->reject();
    EventLoop::drain();
    // Closing this last window instead would ask the question again, since the runner offers its
    // prompt each time.
    window->hide();
}

} // namespace
} // namespace corvane::ui
