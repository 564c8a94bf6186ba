/*
 * Drives a QuitCoordinator through a scripted quit sequence whose one-second wait runs on a manual
 * clock, so each test decides when the sequence may finish. Two requests made during that wait
 * must share one run and one answer, and SIGTERM or SIGINT must start a run as well. Draining the
 * event loop moves queued tasks forward; advancing the sleeper is what lets the sequence answer.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/QuitCoordinator.h"
#include "Support/ManualSleeper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace corvane::ui {
namespace {

// A quit sequence that asks its question for a while (on a manual clock) and then answers.
struct SlowSequence {
    ManualClock clock;
    ManualSleeper sleeper{clock};
    TaskSlot slot;
    bool answer = true;
    int runs = 0;

    QuitCoordinator::Sequence sequence() {
        // The callable holds a bare pointer, so the SlowSequence has to outlive the coordinator;
        // both tests declare it first.
        return [this] { return run(this); };
    }

    static QCoro::Task<bool> run(SlowSequence *self) {
        ++self->runs;
        co_await self->sleeper.sleep(std::chrono::seconds(1), self->slot.begin());
        co_return self->answer;
    }
};

QCoro::Task<> ask(QuitCoordinator *quit, std::vector<bool> *answers) {
    answers->push_back(co_await quit->requestQuit());
}

TEST(QuitCoordinator, RequestsWhileTheSequenceRunsJoinIt) {
    // A refused quit answers false to both callers, runs no exit and still ends the quitting
    // state.
    for (const bool goesAhead : {true, false}) {
        SlowSequence slow;
        slow.answer = goesAhead;
        int exits = 0;
        QuitCoordinator quit(slow.sequence(), [&] { ++exits; });
        std::vector<bool> answers;
        detach(ask(&quit, &answers), "quit");
        detach(ask(&quit, &answers), "quit again");
        EventLoop::drain();
        EXPECT_TRUE(quit.isQuitting());
        EXPECT_TRUE(answers.empty());
        slow.sleeper.advance(std::chrono::seconds(1));
        EventLoop::drain();
        EXPECT_EQ(slow.runs, 1);
        EXPECT_EQ(answers, (std::vector<bool>{goesAhead, goesAhead}));
        EXPECT_EQ(exits, goesAhead ? 1 : 0);
        EXPECT_FALSE(quit.isQuitting());
    }
}

TEST(QuitCoordinator, TerminationSignalsRunTheSameSequence) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SlowSequence slow;
        int exits = 0;
        QuitCoordinator quit(slow.sequence(), [&] { ++exits; });
        quit.handleTerminationSignals();
        std::raise(signal);
        // Gives up after 10 seconds, so a signal that starts nothing fails the assertion below
        // instead of hanging.
        const QDeadlineTimer cap(10000);
        while (slow.runs == 0 && !cap.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(slow.runs, 1);
        slow.sleeper.advance(std::chrono::seconds(1));
        EventLoop::drain();
        EXPECT_EQ(exits, 1);
    }
}

} // namespace
} // namespace corvane::ui
