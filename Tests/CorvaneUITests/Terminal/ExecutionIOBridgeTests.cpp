#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "Terminal/Eventually.h"
#include "Terminal/ManualTimers.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace corvane::ui {
namespace {

// A core execution whose output the test writes and whose input it records.
class FakeIO : public core::ExecutionIO {
public:
    FakeIO() : buffer(std::make_shared<core::OutputBuffer>(1 << 20, 1 << 16)), stream(buffer) {}
    core::OutputStream &output() override { return stream; }
    void send(Bytes bytes) override {
        std::lock_guard guard(lock);
        calls.push_back("send " + std::string(bytes.begin(), bytes.end()));
    }
    void resize(int columns, int rows) override {
        std::lock_guard guard(lock);
        calls.push_back("resize " + std::to_string(columns) + "x" + std::to_string(rows));
    }
    std::vector<std::string> recorded() {
        std::lock_guard guard(lock);
        return calls;
    }

    std::shared_ptr<core::OutputBuffer> buffer;
    core::OutputStream stream;
    std::mutex lock;
    std::vector<std::string> calls;
};

using testing::eventually;

TEST(ExecutionIOBridge, CarriesOutputIntoTheViewAndInputToTheExecutionInOrder) {
    testing::ManualTimers time;
    TerminalViewRegistry registry(time.timers, [](const std::string &) {});
    auto io = std::make_shared<FakeIO>();
    const ExecutionID id;
    CorvaneTerminalView *view = registry.view(id, io, std::nullopt, false);
    io->buffer->append(Bytes{'h', 'e', 'l', 'l', 'o'});
    io->buffer->append(Bytes{' ', 'y', 'o', 'u'});
    ASSERT_TRUE(eventually([&] {
        const auto rows = view->visibleRows();
        return !rows.empty() && rows[0].text == "hello you";
    }));

    view->paste("ls\n");
    view->paste("pwd\n");
    ASSERT_TRUE(eventually([&] { return io->recorded().size() == 3; }));
    const auto calls = io->recorded();
    EXPECT_EQ(calls[0].rfind("resize ", 0), 0u) << "the size comes before the first input";
    EXPECT_EQ(calls[1], "send ls\r");
    EXPECT_EQ(calls[2], "send pwd\r");

    io->buffer->finish();
    registry.discard(id);
    EXPECT_EQ(registry.liveViewCount(), 0u);
}

// A window that closes while it shows a live run's terminal must leave the terminal to the
// registry: deleted with the window, the next window's view of the run would be a second reader
// of the run's one output stream, and the first reader's end would abandon that stream for good.
TEST(ExecutionIOBridge, AClosingWindowLeavesTheRunsTerminalWithItsOutputFlowing) {
    testing::ManualTimers time;
    TerminalViewRegistry registry(time.timers, [](const std::string &) {});
    auto io = std::make_shared<FakeIO>();
    const ExecutionID id;
    auto closing = std::make_unique<WorkspaceView>();
    CorvaneTerminalView *view = registry.view(id, io, std::nullopt, false);
    closing->showSession(view);
    closing.reset();
    EXPECT_EQ(registry.existingView(id), view);

    WorkspaceView next;
    CorvaneTerminalView *shown = registry.view(id, io, std::nullopt, false);
    next.showSession(shown);
    io->buffer->append(Bytes{'s', 't', 'i', 'l', 'l'});
    EXPECT_TRUE(eventually([&] {
        const auto rows = shown->visibleRows();
        return !rows.empty() && rows[0].text == "still";
    }));
    io->buffer->finish();
    registry.discard(id);
}

// The view hears that its execution's output ended for good, as a held session's does when the
// session ends on another computer, and from then on the view's size no longer cuts its screen:
// a shell opening beside it left the last rows of tmux's alternate screen off for good.
TEST(ExecutionIOBridge, TheViewHearsTheOutputEndedAndAShrinkNoLongerCutsItsLastRows) {
    testing::ManualTimers time;
    TerminalViewRegistry registry(time.timers, [](const std::string &) {});
    auto io = std::make_shared<FakeIO>();
    const ExecutionID id;
    CorvaneTerminalView *view = registry.view(id, io, std::nullopt, false);
    view->resize(640, 400);
    view->show();
    // The screen takes the view's grid as the size settles.
    time.advance(TerminalConnection::settleDelay);
    EventLoop::drain();
    const int rows = view->rows();
    ASSERT_GT(rows, 12);
    const std::string last = "\x1b[?1049h\x1b[" + std::to_string(rows - 1) + ";1HUnable to connect";
    io->buffer->append(Bytes(last.begin(), last.end()));
    const auto lastRow = [&] {
        const auto shown = view->visibleRows();
        return shown.size() < static_cast<std::size_t>(rows - 1) ? std::string()
                                                                 : shown[rows - 2].text;
    };
    ASSERT_TRUE(eventually([&] { return lastRow() == "Unable to connect"; }));
    EXPECT_FALSE(view->outputEnded());
    io->buffer->finish();
    ASSERT_TRUE(eventually([&] { return view->outputEnded(); }));

    view->resize(640, 100);
    EventLoop::drain();
    view->resize(640, 400);
    EventLoop::drain();
    EXPECT_EQ(view->rows(), rows);
    EXPECT_EQ(lastRow(), "Unable to connect");
    registry.discard(id);
}

// A smaller size the view asked for just before the output ended settles after it: the ended
// screen keeps its rows all the same.
TEST(ExecutionIOBridge, ASizeThatSettlesAfterTheOutputEndedCutsNoRows) {
    testing::ManualTimers time;
    TerminalViewRegistry registry(time.timers, [](const std::string &) {});
    auto io = std::make_shared<FakeIO>();
    const ExecutionID id;
    CorvaneTerminalView *view = registry.view(id, io, std::nullopt, false);
    view->resize(640, 400);
    view->show();
    time.advance(TerminalConnection::settleDelay);
    EventLoop::drain();
    const int rows = view->rows();
    ASSERT_GT(rows, 12);
    const std::string last = "\x1b[?1049h\x1b[" + std::to_string(rows) + ";1HUnable to connect";
    io->buffer->append(Bytes(last.begin(), last.end()));
    const auto lastRow = [&] {
        const auto shown = view->visibleRows();
        return shown.size() < static_cast<std::size_t>(rows) ? std::string() : shown.back().text;
    };
    ASSERT_TRUE(eventually([&] { return lastRow() == "Unable to connect"; }));

    view->resize(640, 100);
    EventLoop::drain();
    io->buffer->finish();
    ASSERT_TRUE(eventually([&] { return view->outputEnded(); }));
    time.advance(TerminalConnection::settleDelay);
    EventLoop::drain();
    EXPECT_EQ(view->rows(), rows);
    view->resize(640, 400);
    EventLoop::drain();
    EXPECT_EQ(lastRow(), "Unable to connect");
    registry.discard(id);
}

} // namespace
} // namespace corvane::ui
