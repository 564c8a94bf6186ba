#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/SuspendCountingSleeper.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::ui {
namespace {

QCoro::Task<> sleepOnBootClock(Sleeper &sleeper, Duration duration, Token token,
                               std::vector<std::string> *log, std::string name) {
    const bool completed = co_await sleeper.sleep(duration, token);
    log->push_back(name + (completed ? ":woke" : ":cancelled"));
}

TEST(SuspendCountingSleeper, WakesWhenItsTimePassedAndAtOnceWhenItsTokenEnds) {
    SuspendCountingSleeper sleeper;
    QObject owner;
    TaskSlot shortSlot(&owner);
    TaskSlot longSlot(&owner);
    std::vector<std::string> log;
    detach(
        sleepOnBootClock(sleeper, std::chrono::milliseconds(5), shortSlot.begin(), &log, "short"),
        "sleep");
    detach(sleepOnBootClock(sleeper, std::chrono::hours(1), longSlot.begin(), &log, "long"),
           "sleep");
    detach(sleepOnBootClock(sleeper, std::chrono::hours(1), Token(), &log, "dead"), "sleep");
    // A dead token ends its wait before anything else runs; the short sleep's time may pass
    // in the drain on a loaded machine, so only the order is asked.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "dead:cancelled");
    EventLoop::drain();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"dead:cancelled", "short:woke"}));
    longSlot.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 3; }));
    EXPECT_EQ(log.back(), "long:cancelled");
}

} // namespace
} // namespace corvane::ui
