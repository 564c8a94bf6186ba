/*
 * Runs coroutines as detached tasks and checks how they sleep, are cancelled, move work to a pool
 * thread and end at quit. A task slot hands out a token for each task, and the sleepers answer
 * whether the sleep ran its course or its token died. Wake-ups and results come back through the
 * main event loop, so most tests cause something, drain the loop and only then look. Tasks write
 * through pointers to locals of the test, so they must finish before those locals go.
 */
#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/SharedRead.h"
#include "Support/ManualSleeper.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::ui {
namespace {

// The token and name are copied into the coroutine's frame, but the sleeper and log are only
// referred to and must outlive the task. The suffix records what sleep answered: "five:woke" when
// it completed, "five:cancelled" when it did not.
QCoro::Task<> sleepAndRecord(Sleeper &sleeper, Duration duration, Token token,
                             std::vector<std::string> *log, std::string name) {
    const bool completed = co_await sleeper.sleep(duration, token);
    log->push_back(name + (completed ? ":woke" : ":cancelled"));
}

// The clock is declared before the sleeper because members are initialized in declaration order
// and the sleeper is built from it.
struct SleepFixture {
    ManualClock clock;
    ManualSleeper sleeper{clock};
    std::vector<std::string> log;
};

TEST(ManualSleeper, WakesSleepersInDeadlineOrderOnlyWhenTheClockPassesThem) {
    SleepFixture f;
    // One slot per sleep: a slot that begins another task ends the token it gave before, so
    // sharing one would cancel the earlier sleeps.
    TaskSlot first, second, third;
    detach(sleepAndRecord(f.sleeper, std::chrono::seconds(5), first.begin(), &f.log, "five"),
           "sleep");
    detach(sleepAndRecord(f.sleeper, std::chrono::seconds(2), second.begin(), &f.log, "two"),
           "sleep");
    detach(sleepAndRecord(f.sleeper, std::chrono::seconds(9), third.begin(), &f.log, "nine"),
           "sleep");

    f.sleeper.advance(std::chrono::seconds(1));
    EventLoop::drain();
    EXPECT_TRUE(f.log.empty());

    // The clock now stands at 1 + 5 = 6 seconds, past the deadlines at 2 and 5 but not the one at
    // 9. The log follows the deadlines although "five" went to sleep first.
    f.sleeper.advance(std::chrono::seconds(5));
    EventLoop::drain();
    EXPECT_EQ(f.log, (std::vector<std::string>{"two:woke", "five:woke"}));
    EXPECT_EQ(f.sleeper.sleepers(), 1u);

    // The last one too, before the log it writes to goes.
    f.sleeper.advance(std::chrono::seconds(3));
    EventLoop::drain();
    EXPECT_EQ(f.log.back(), "nine:woke");
    EXPECT_EQ(f.sleeper.sleepers(), 0u);
}

TEST(Sleeper, ACancelledSleepWakesAtOnceWithFalse) {
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<TaskSlot> &, std::unique_ptr<QObject> &)> end;
    };
    // Each entry ends the sleep's token in a different way while the sleep still has an hour to
    // go.
    const Case cases[] = {
        {"slot cancelled", [](auto &slot, auto &) { slot->cancel(); }},
        {"slot began another task", [](auto &slot, auto &) { slot->begin(); }},
        {"slot destroyed", [](auto &slot, auto &) { slot.reset(); }},
        {"owner destroyed", [](auto &, auto &owner) { owner.reset(); }},
    };
    for (const Case &c : cases) {
        SleepFixture f;
        auto owner = std::make_unique<QObject>();
        auto slot = std::make_unique<TaskSlot>(owner.get());
        detach(sleepAndRecord(f.sleeper, std::chrono::hours(1), slot->begin(), &f.log, "s"),
               "sleep");
        c.end(slot, owner);
        EventLoop::drain();
        // The owner case has no slot event to wake it; its deadline tells it.
        if (f.log.empty()) {
            // Although the full hour has passed, the expected answer is still "cancelled": a dead
            // token counts for more than a reached deadline.
            f.sleeper.advance(std::chrono::hours(1));
            EventLoop::drain();
        }
        EXPECT_EQ(f.log, std::vector<std::string>{"s:cancelled"}) << c.name;
    }
}

// A default token is dead from the start. Had the sleeper set its one-hour timer anyway, the log
// would still be empty after the drain.
TEST(Sleeper, TimerSleeperAnswersFalseAtOnceForADeadToken) {
    TimerSleeper sleeper;
    std::vector<std::string> log;
    detach(sleepAndRecord(sleeper, std::chrono::hours(1), Token(), &log, "dead"), "sleep");
    EventLoop::drain();
    EXPECT_EQ(log, std::vector<std::string>{"dead:cancelled"});
}

TEST(TaskSlot, BeginningATaskEndsTheTokenBeforeIt) {
    QObject owner;
    TaskSlot slot(&owner);
    const Token first = slot.begin();
    EXPECT_TRUE(first.alive());
    const Token second = slot.begin();
    EXPECT_FALSE(first.alive());
    EXPECT_TRUE(second.alive());
    slot.cancel();
    EXPECT_FALSE(second.alive());
    EXPECT_FALSE(Token().alive());
}

// Exactly one of result and error is filled, depending on whether the work returns or throws. The
// thread is noted after the try block, so it is recorded on both paths.
QCoro::Task<> runOffMain(Background &background, std::function<int()> work,
                         std::optional<int> *result, std::string *error, Qt::HANDLE *resumedOn) {
    try {
        *result = co_await offMain(background, std::move(work));
    } catch (const std::exception &e) {
        *error = e.what();
    }
    *resumedOn = QThread::currentThreadId();
}

// The shared pointer is taken by value, so the coroutine's frame keeps the read alive while it
// waits.
QCoro::Task<> readInto(std::shared_ptr<SharedRead<std::string>> read,
                       std::vector<std::optional<std::string>> *answers) {
    answers->push_back(co_await SharedRead<std::string>::valueOf(read));
}

// Each reader of a settled read gets the whole value: the first one takes nothing from the next.
TEST(SharedRead, EveryReaderOfASettledReadGetsItsValue) {
    // The read is settled before a reader starts, and no loop is drained before the check, so each
    // reader must finish within its detach call.
    auto read = std::make_shared<SharedRead<std::string>>();
    read->settle(std::string("/home/someone/project"));
    std::vector<std::optional<std::string>> answers;
    for (int reader = 0; reader < 3; ++reader)
        detach(readInto(read, &answers), "reading a settled read");
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>(3, "/home/someone/project")));
}

TEST(OffMain, RunsOnThePoolAndBringsResultsAndExceptionsBackToTheMainThread) {
    struct Case {
        const char *name;
        bool throws;
    };
    for (const Case c : {Case{"result", false}, Case{"exception", true}}) {
        Background background(1);
        Qt::HANDLE workedOn = nullptr;
        Qt::HANDLE resumedOn = nullptr;
        std::optional<int> result;
        std::string error;
        const bool throws = c.throws;
        detach(runOffMain(
                   background,
                   [&workedOn, throws]() -> int {
                       workedOn = QThread::currentThreadId();
                       if (throws)
                           throw std::runtime_error("disk gone");
                       return 42;
                   },
                   &result, &error, &resumedOn),
               "off main");
        // The order matters: waiting first makes sure the work has run and written workedOn, and
        // the drain then lets the coroutine resume on this thread. Draining first could find
        // nothing to resume yet.
        background.pool().waitForDone();
        EventLoop::drain();
        EXPECT_NE(workedOn, nullptr) << c.name;
        EXPECT_NE(workedOn, QThread::currentThreadId()) << c.name;
        EXPECT_EQ(resumedOn, QThread::currentThreadId()) << c.name;
        if (c.throws) {
            EXPECT_EQ(error, "disk gone");
            EXPECT_FALSE(result);
        } else {
            EXPECT_EQ(result, 42);
            EXPECT_TRUE(error.empty());
        }
    }
}

// The flag is set just before the throw, so the test can tell a task that threw from one that did
// not wake.
QCoro::Task<> throwAfterSleep(Sleeper &sleeper, Token token, bool *reached) {
    co_await sleeper.sleep(std::chrono::seconds(1), token);
    *reached = true;
    throw std::runtime_error("escaped");
}

TEST(Detach, AnEscapedExceptionEndsTheTaskWithoutTakingTheLoopDown) {
    SleepFixture f;
    TaskSlot slot;
    bool reached = false;
    detach(throwAfterSleep(f.sleeper, slot.begin(), &reached), "failing task");
    f.sleeper.advance(std::chrono::seconds(1));
    EventLoop::drain();
    EXPECT_TRUE(reached);
}

// Tells whether the frame that holds it was destroyed.
class Witness {
public:
    // The flag belongs to the test and must outlive the coroutine frame. Copying is disabled so
    // that no temporary copy can set it while the frame still lives.
    explicit Witness(bool *destroyed) : destroyed_(destroyed) {}
    Witness(const Witness &) = delete;
    Witness &operator=(const Witness &) = delete;
    ~Witness() { *destroyed_ = true; }

private:
    bool *destroyed_;
};

QCoro::Task<> sleepForAnHour(Sleeper &sleeper, Token token, bool *destroyed) {
    const Witness witness(destroyed);
    // A sleep that merely completes starts another one; the loop ends only once the token is dead.
    while (token.alive())
        co_await sleeper.sleep(std::chrono::hours(1), token);
}

// The queue is taken by value, yet closing the caller's copy must end this loop, so copies have to
// share one state.
QCoro::Task<> readUntilClosed(AsyncQueue<int> queue, bool *destroyed) {
    const Witness witness(destroyed);
    while (co_await queue.next()) {
    }
}

// A shared future can be copied into the work, where a plain future would make the lambda
// move-only.
QCoro::Task<> awaitWork(Background &background, std::shared_future<void> finish, bool *destroyed) {
    const Witness witness(destroyed);
    // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice.
    auto work = [finish] { finish.wait(); };
    co_await offMain(background, std::move(work));
}

TEST(Detach, EndingTheDetachedTasksAtQuitEndsEveryParkedTaskAndDestroysItsFrame) {
    struct Case {
        const char *name;
        // Starts a task that stays parked; answers what the program does on its way out.
        std::function<std::function<void()>(bool *destroyed)> park;
    };
    TimerSleeper timers;
    const Case cases[] = {
        // The slot's owner outlives the quit: only ending every slot wakes the sleep.
        {"asleep on a timer",
         [&timers](bool *destroyed) -> std::function<void()> {
             // Both are captured by the otherwise empty function that is returned. This keeps them
             // alive through the quit, so the sleep cannot end merely because its slot or owner
             // was destroyed.
             auto owner = std::make_shared<QObject>();
             auto slot = std::make_shared<TaskSlot>(owner.get());
             detach(sleepForAnHour(timers, slot->begin(), destroyed), "sleeping");
             return [owner, slot] {};
         }},
        // The owner closes its queue on the way out; the close arrives as a queued call.
        {"waiting on a queue",
         [](bool *destroyed) -> std::function<void()> {
             AsyncQueue<int> queue;
             detach(readUntilClosed(queue, destroyed), "reading");
             return [queue]() mutable { queue.close(); };
         }},
        // Work on another thread finishes only after the quit began.
        {"awaiting background work",
         [](bool *destroyed) -> std::function<void()> {
             // A promise cannot be copied but a std::function needs a copyable callable, so it is
             // held by shared pointer. Capturing the pool as well keeps it alive after this
             // function returns.
             auto background = std::make_shared<Background>(1);
             auto finish = std::make_shared<std::promise<void>>();
             detach(awaitWork(*background, finish->get_future().share(), destroyed), "working");
             return [background, finish] { finish->set_value(); };
         }},
    };
    for (const Case &c : cases) {
        // Counts are compared with this starting value, so tasks left from elsewhere do not
        // disturb the result.
        const std::size_t before = detachedTasksRunning();
        bool destroyed = false;
        auto quitting = c.park(&destroyed);
        // Draining before the check shows that the task is really parked and does not end by
        // itself once the loop runs.
        EventLoop::drain();
        ASSERT_FALSE(destroyed) << c.name;
        EXPECT_EQ(detachedTasksRunning(), before + 1) << c.name;

        quitting();
        endDetachedTasks(std::chrono::seconds(20));
        EXPECT_TRUE(destroyed) << c.name;
        EXPECT_EQ(detachedTasksRunning(), before) << c.name;
    }
}

// A task whose work was under way when the quit closed the pool: its answer still comes back,
// but what it asks for next is refused, as the core that work would reach is gone by then.
QCoro::Task<> workTwice(Background &background, std::shared_future<void> finish, bool *secondRan,
                        std::string *refused) {
    // Blocks the pool's only thread until the test sets the promise.
    auto first = [finish] { finish.wait(); };
    co_await offMain(background, std::move(first));
    auto second = [secondRan] { *secondRan = true; };
    try {
        co_await offMain(background, std::move(second));
    } catch (const Background::Closed &closed) {
        *refused = closed.what();
    }
}

TEST(Background, WorkAskedForAfterTheCloseIsRefusedWhileWorkUnderWayHandsBack) {
    const std::size_t before = detachedTasksRunning();
    Background background(1);
    std::promise<void> finish;
    bool secondRan = false;
    std::string refused;
    detach(workTwice(background, finish.get_future().share(), &secondRan, &refused),
           "working twice");
    // The pool closes while the first work still waits for the promise. Only then is that work
    // released, so its coroutine resumes and asks for the second work when the pool is already
    // closed.
    background.close();
    finish.set_value();
    endDetachedTasks(std::chrono::seconds(20));
    // If the second work had been accepted after all, it would have run by now, so secondRan can
    // be relied on below.
    background.pool().waitForDone();
    EXPECT_EQ(detachedTasksRunning(), before);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(refused, "the application is quitting");
}

} // namespace
} // namespace corvane::ui
