/*
 * Runs whole quits against scripted answers and compares what the guard asked, what it did and
 * whether the quit went ahead. QuitWorld gives the guard a lambda in place of real alerts; it logs
 * each question and hands back the next scripted answer, while the with... helpers fill the
 * guard's slots with callbacks that write to one shared event list. A test fills the slots and
 * answers first, then calls quit(), which starts the guard's coroutine and drains the event loop.
 * The callbacks point into the world, so it is used where it was built, without copying or moving
 * it.
 */
#include "CorvaneUI/App/QuitGuard.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "Kit/SampleObservable.h"

#include <gtest/gtest.h>

#include <deque>

namespace corvane::ui {
namespace {

using QuitChoice = QuitPrompt::Choice;

// A quit with scripted answers: the world records each question and what was done.
struct QuitWorld {
    // Button indexes, one for each question in order; nullopt stands for a question that goes away
    // without a button.
    std::deque<std::optional<int>> answers;
    std::vector<std::string> asked;
    // The button of each question that Return presses.
    std::vector<std::string> byReturn;
    // Steps in the order they happened; tests compare the whole list, so an extra step or a wrong
    // order fails them.
    std::vector<std::string> events;
    bool relaunchAnnounced = false;
    bool saveSucceeds = true;
    bool stopSucceeds = true;
    // Stays empty until the guard reports a value. An empty optional equals neither true nor
    // false, so comparing it with a bool also proves that a report came.
    std::optional<bool> heldForQuit;
    // Runs while the first question is up, before it is answered.
    std::function<void()> whileFirstAsked;
    // Declared last: the members its lambda uses are constructed before it and destroyed after it.
    QuitGuard guard{[this](AlertSpec spec, QObject *) {
        // An empty body still leaves the separator, so a title alone reads "1 running / ".
        asked.push_back(spec.title + " / " + spec.body);
        byReturn.push_back(spec.buttons.at(spec.defaultButton()));
        // The question was logged just above, so a size of 1 means this is the first one and the
        // hook runs once in a world.
        if (asked.size() == 1 && whileFirstAsked) {
            whileFirstAsked();
            // Delivers whatever the hook's change queued before the answer is handed over, so that
            // the answer meets a question that is already out of date.
            EventLoop::drain();
        }
        // A script that has run out counts as a dismissed question; front() on an empty deque
        // would be undefined.
        const auto next = answers.empty() ? std::optional<int>() : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer(next);
    }};

    // The value is a by-value parameter, so the coroutine keeps its own copy after the presenter's
    // local has gone.
    static QCoro::Task<std::optional<int>> answer(std::optional<int> value) { co_return value; }
    static QCoro::Task<bool> done(bool value) { co_return value; }
    static QCoro::Task<QuitGuard::SaveResult> saved(bool ok) {
        co_return QuitGuard::SaveResult{ok, ok ? std::nullopt
                                               : std::optional<std::string>("notes.md is locked.")};
    }

    void withUnsavedFiles() {
        // With one file named, the button Return presses reads "Save", which the test on Return
        // relies on.
        guard.buffers = QuitGuard::Buffers{
            [] { return UnsavedFilesPrompt::make(std::vector<std::string>{"notes.md"}); },
            [this] {
                // Logged before the outcome is known, so a failed save leaves this event too.
                events.push_back("save all");
                return saved(saveSucceeds);
            }};
    }
    void withRunningSessions(bool quitEndsNothing) {
        guard.runner = QuitGuard::Runner{
            [quitEndsNothing] {
                // Answers pick by position: 0 quits, 1 stops all, 2 cancels. Only quitEndsNothing
                // varies; the wording stays the same for either value.
                return std::optional(
                    QuitPrompt{"Quit with sessions running?",
                               "They keep running.",
                               {{"Quit", QuitChoice::quit},
                                {"Stop All and Quit", QuitChoice::stopAllAndQuit},
                                {"Cancel", QuitChoice::cancel}},
                               quitEndsNothing});
            },
            [this](QuitChoice choice) {
                // Whatever is not a plain quit is logged as "stop all", so a cancel that reached
                // this callback would show up as an event.
                events.push_back(choice == QuitChoice::quit ? "quit sessions" : "stop all");
                return done(stopSucceeds);
            }};
    }
    // Sessions whose number the test changes, as runs end and start.
    void withSessionsCountedBy(const testing::SampleObservable &running) {
        // The count is held by reference, so the observable must outlive the guard.
        guard.runner = QuitGuard::Runner{
            [&running]() -> std::optional<QuitPrompt> {
                // Read afresh on each call, so a repeated question carries the new number; nullopt
                // means there is nothing to ask.
                if (running.count() == 0)
                    return std::nullopt;
                return QuitPrompt{std::to_string(running.count()) + " running",
                                  "",
                                  {{"Quit", QuitChoice::quit},
                                   {"Stop All and Quit", QuitChoice::stopAllAndQuit},
                                   {"Cancel", QuitChoice::cancel}},
                                  false};
            },
            [this](QuitChoice choice) {
                events.push_back(choice == QuitChoice::quit ? "quit sessions" : "stop all");
                return done(stopSucceeds);
            }};
    }
    void withUpdatesAndUsage() {
        // The exchange reads the flag and clears it in one step, so one announcement covers one
        // quit.
        guard.updates =
            QuitGuard::Updates{[this](auto) { return std::exchange(relaunchAnnounced, false); },
                               [this] { events.push_back("counted quit"); }};
        guard.usageQuestion = QuitGuard::UsageQuestion{[this](bool held) { heldForQuit = held; }};
    }

    // Gives back nullopt when the guard has not finished by the end of the drain, which fails the
    // comparison instead of blocking the test. The task writes through a pointer to the local
    // result, so it has to finish within that drain.
    std::optional<bool> quit() {
        std::optional<bool> result;
        detach(record(guard.shouldQuit(), &result), "quit");
        EventLoop::drain();
        return result;
    }
    // Takes the task by value so that this coroutine's frame owns it while it is awaited.
    static QCoro::Task<> record(QCoro::Task<bool> task, std::optional<bool> *result) {
        *result = co_await std::move(task);
    }
};

TEST(QuitGuard, EmptySlotsQuitAtOnceWithoutQuestions) {
    // No slot is filled and no answer scripted. A question would count as dismissed, so a result
    // of true shows that nothing was asked.
    QuitWorld world;
    EXPECT_EQ(world.quit(), true);
    EXPECT_TRUE(world.asked.empty());
    world.guard.willTerminate();
    EXPECT_TRUE(world.events.empty());
}

TEST(QuitGuard, AnswersLeadToTheirSteps) {
    const auto unsaved = [](QuitWorld &w) { w.withUnsavedFiles(); };
    struct Case {
        const char *name;
        std::function<void(QuitWorld &)> setUp;
        std::deque<std::optional<int>> answers;
        bool quits;
        std::vector<std::string> events;
        // Counts every alert, the notice of a failed save included.
        std::size_t questions;
    };
    // The unsaved-files prompt's buttons: Save All, Discard, Cancel.
    const Case cases[] = {
        {"discard, nothing running", unsaved, {1}, true, {}, 1},
        {"cancel the files question", unsaved, {2}, false, {}, 1},
        {"files question dismissed", unsaved, {std::nullopt}, false, {}, 1},
        {"save all succeeds, nothing running", unsaved, {0}, true, {"save all"}, 1},
        {"save all fails",
         [](QuitWorld &w) {
             // Sessions are set up as well to show that they are not reached: the two questions
             // are the files question and the failure notice.
             w.withUnsavedFiles();
             w.withRunningSessions(false);
             w.saveSucceeds = false;
         },
         {0, 0},
         false,
         {"save all"},
         2},
        {"saved, then the sessions question is cancelled",
         [](QuitWorld &w) {
             // Cancelling the second question does not undo the save, so its event remains.
             w.withUnsavedFiles();
             w.withRunningSessions(false);
         },
         {0, 2},
         false,
         {"save all"},
         2},
        {"sessions: quit",
         [](QuitWorld &w) { w.withRunningSessions(false); },
         {0},
         true,
         {"quit sessions"},
         1},
        {"sessions: stop all, which fails",
         [](QuitWorld &w) {
             w.withRunningSessions(false);
             // The choice is passed on and logged, but a stop that reports false keeps the
             // application open.
             w.stopSucceeds = false;
         },
         {1},
         false,
         {"stop all"},
         1},
        {"update relaunch with sessions that outlive the application",
         [](QuitWorld &w) {
             // Nothing would end and a relaunch is announced, so the guard takes the quit choice
             // without asking.
             w.withRunningSessions(true);
             w.relaunchAnnounced = true;
         },
         {},
         true,
         {"quit sessions"},
         0},
        {"update relaunch while a terminal would end",
         [](QuitWorld &w) {
             // The announcement alone is not enough: here quitting would end something, so the
             // question still comes, and answer 1 stops all.
             w.withRunningSessions(false);
             w.relaunchAnnounced = true;
         },
         {1},
         true,
         {"stop all"},
         1},
        {"no relaunch: an ordinary quit asks",
         [](QuitWorld &w) { w.withRunningSessions(true); },
         {0},
         true,
         {"quit sessions"},
         1},
    };
    for (const auto &c : cases) {
        QuitWorld world;
        world.withUpdatesAndUsage();
        c.setUp(world);
        world.answers = c.answers;
        EXPECT_EQ(world.quit(), c.quits) << c.name;
        EXPECT_EQ(world.events, c.events) << c.name;
        EXPECT_EQ(world.asked.size(), c.questions) << c.name;
        // A quit that goes ahead keeps the usage question held until the end.
        EXPECT_EQ(world.heldForQuit, c.quits) << c.name;
    }
}

// Sessions that end or start while the sessions question is up make it ask again about what runs
// then; once nothing runs the quit goes ahead. An answer to the question as it stood is acted on
// only when it cancels.
TEST(QuitGuard, TheSessionsQuestionFollowsWhatRunsWhileItIsUp) {
    struct Case {
        const char *name;
        int before;
        int after;
        std::deque<std::optional<int>> answers;
        bool quits;
        std::vector<std::string> events;
        std::vector<std::string> asked;
    };
    // The buttons: Quit, Stop All and Quit, Cancel.
    const Case cases[] = {
        {"the one running ends", 1, 0, {std::nullopt}, true, {}, {"1 running / "}},
        {"one of two ends",
         2,
         1,
         {std::nullopt, 0},
         true,
         {"quit sessions"},
         {"2 running / ", "1 running / "}},
        {"another starts",
         1,
         2,
         {std::nullopt, 1},
         true,
         {"stop all"},
         {"1 running / ", "2 running / "}},
        {"Stop All pressed as the question went",
         2,
         1,
         {1, 2},
         false,
         {},
         {"2 running / ", "1 running / "}},
        {"Cancel pressed as the question went", 2, 1, {2}, false, {}, {"2 running / "}},
        {"nothing changed", 2, 2, {0}, true, {"quit sessions"}, {"2 running / "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the world, so it is destroyed after the guard that refers to it.
        testing::SampleObservable running;
        running.setCount(c.before);
        QuitWorld world;
        world.withSessionsCountedBy(running);
        // For "one of two ends" the count drops from 2 to 1 here while "2 running" is up. That
        // question gets nullopt, the guard asks "1 running", and answer 0 then quits. For the Stop
        // All case, the late answer 1 is dropped and the second question is cancelled, so the
        // event list must stay empty.
        world.whileFirstAsked = [&running, after = c.after] { running.setCount(after); };
        world.answers = c.answers;
        EXPECT_EQ(world.quit(), c.quits);
        EXPECT_EQ(world.events, c.events);
        EXPECT_EQ(world.asked, c.asked);
    }
}

// The quit's questions may come up while a key is typed for something else (a quit the system
// asks for): Return never presses a button that ends a session or a terminal's program, nor one
// that drops unsaved edits.
TEST(QuitGuard, ReturnNeverPressesAButtonThatEndsWhatRunsOrDropsEdits) {
    // The third field says whether the session keeps running after a quit; it is the only one
    // besides the name that differs between these two.
    const QuitPrompt::Session outliving{"api", false, true, std::nullopt, false};
    const QuitPrompt::Session ending{"web", false, false, std::nullopt, false};
    const struct {
        const char *what;
        std::optional<QuitPrompt> prompt;
        std::string pressedByReturn;
    } cases[] = {
        {"sessions that all keep running", QuitPrompt::make({outliving}, std::nullopt, 0, {}),
         "Quit"},
        {"a session that keeps running and one that ends",
         QuitPrompt::make({outliving, ending}, std::nullopt, 0, {}), "Cancel"},
        {"a session that keeps running beside a busy terminal",
         QuitPrompt::make({outliving}, std::nullopt, 1, {"vim"}), "Cancel"},
        {"only sessions that end", QuitPrompt::make({ending}, std::nullopt, 0, {}), "Cancel"},
        {"only a busy terminal", QuitPrompt::make({}, std::nullopt, 1, {"vim"}), "Cancel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty prompt would let the quit through with no question, leaving no button to
        // compare.
        ASSERT_TRUE(c.prompt);
        QuitWorld world;
        world.guard.runner = QuitGuard::Runner{[prompt = c.prompt] { return prompt; },
                                               [](QuitChoice) { return QuitWorld::done(true); }};
        // The question is dismissed, so the quit is refused whichever button is the default; the
        // test reads only the recorded button.
        world.answers = {std::nullopt};
        EXPECT_EQ(world.quit(), false);
        // Comparing the whole list also proves that exactly one question came up.
        EXPECT_EQ(world.byReturn, std::vector<std::string>{c.pressedByReturn});
    }

    // Unsaved edits: Return saves them, never drops them.
    QuitWorld world;
    world.withUnsavedFiles();
    world.answers = {std::nullopt};
    EXPECT_EQ(world.quit(), false);
    EXPECT_EQ(world.byReturn, std::vector<std::string>{"Save"});
}

TEST(QuitGuard, AFailedSaveSaysWhyAndNeverAsksAboutSessions) {
    QuitWorld world;
    world.withUnsavedFiles();
    world.withRunningSessions(false);
    world.saveSucceeds = false;
    // The first 0 chooses to save, the second closes the failure notice.
    world.answers = {0, 0};
    EXPECT_EQ(world.quit(), false);
    ASSERT_EQ(world.asked.size(), 2u);
    // The body is the reason returned by saved(), passed on word for word.
    EXPECT_EQ(world.asked[1], "Corvane didn’t quit. / notes.md is locked.");
}

TEST(QuitGuard, TheRelaunchCountsForOneQuitAndTerminationIsCounted) {
    QuitWorld world;
    world.withUpdatesAndUsage();
    world.withRunningSessions(true);
    world.relaunchAnnounced = true;
    EXPECT_EQ(world.quit(), true);
    EXPECT_TRUE(world.asked.empty());
    // The same world now asks, because the first quit used up the announcement; 2 cancels.
    world.answers = {2};
    EXPECT_EQ(world.quit(), false);
    EXPECT_EQ(world.asked.size(), 1u);
    // Termination is counted on its own call, even after a refused quit. The first quit already
    // logged "quit sessions", hence the look at the last event.
    world.guard.willTerminate();
    EXPECT_EQ(world.events.back(), "counted quit");
}

} // namespace
} // namespace corvane::ui
