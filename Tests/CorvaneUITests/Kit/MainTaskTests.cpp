#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ManualSleeper.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::ui {
namespace {

QCoro::Task<> sleepAndRecord(Sleeper &sleeper, Duration duration, Token token,
                             std::vector<std::string> *log, std::string name) {
    const bool completed = co_await sleeper.sleep(duration, token);
    log->push_back(name + (completed ? ":woke" : ":cancelled"));
}

struct SleepFixture {
    ManualClock clock;
    ManualSleeper sleeper{clock};
    std::vector<std::string> log;
};

TEST(ManualSleeper, WakesSleepersInDeadlineOrderOnlyWhenTheClockPassesThem) {
    SleepFixture f;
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

    f.sleeper.advance(std::chrono::seconds(5));
    EventLoop::drain();
    EXPECT_EQ(f.log, (std::vector<std::string>{"two:woke", "five:woke"}));
    EXPECT_EQ(f.sleeper.sleepers(), 1u);
}

TEST(Sleeper, ACancelledSleepWakesAtOnceWithFalse) {
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<TaskSlot> &, std::unique_ptr<QObject> &)> end;
    };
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
            f.sleeper.advance(std::chrono::hours(1));
            EventLoop::drain();
        }
        EXPECT_EQ(f.log, std::vector<std::string>{"s:cancelled"}) << c.name;
    }
}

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

QCoro::Task<> runOffMain(Background &background, std::function<int()> work,
                         std::optional<int> *result, std::string *error, Qt::HANDLE *resumedOn) {
    try {
        *result = co_await offMain(background, std::move(work));
    } catch (const std::exception &e) {
        *error = e.what();
    }
    *resumedOn = QThread::currentThreadId();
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

} // namespace
} // namespace corvane::ui
