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

// A view of an execution that shows a line on the next-to-last row of its alternate screen, as
// a tmux client's last screen does, at the grid the view settled on.
class ScreenWithALastLine {
public:
    // Shows the view and the line; false when the line did not show.
    bool show() {
        view->resize(640, 400);
        view->show();
        // The screen takes the view's grid as the size settles.
        settle();
        rows = view->rows();
        const std::string last =
            "\x1b[?1049h\x1b[" + std::to_string(rows - 1) + ";1HUnable to connect";
        io->buffer->append(Bytes(last.begin(), last.end()));
        return rows > 12 && eventually([&] { return lastRow() == "Unable to connect"; });
    }
    ~ScreenWithALastLine() { registry.discard(id); }

    std::string lastRow() const {
        const auto shown = view->visibleRows();
        return shown.size() < static_cast<std::size_t>(rows - 1) ? std::string()
                                                                 : shown[rows - 2].text;
    }
    void settle() {
        time.advance(TerminalConnection::settleDelay);
        EventLoop::drain();
    }
    // The output ends for good; false when the view did not hear it.
    bool end() {
        io->buffer->finish();
        return eventually([&] { return view->outputEnded(); });
    }
    void resize(int height) {
        view->resize(640, height);
        EventLoop::drain();
    }

    testing::ManualTimers time;
    TerminalViewRegistry registry{time.timers, [](const std::string &) {}};
    std::shared_ptr<FakeIO> io = std::make_shared<FakeIO>();
    const ExecutionID id;
    CorvaneTerminalView *view = registry.view(id, io, std::nullopt, false);
    int rows = 0;
};

// The view hears that its execution's output ended for good, as a held session's does when the
// session ends on another computer, and from then on the view's size no longer cuts its screen:
// a shell opening beside it left the last rows of tmux's alternate screen off for good. Also a
// smaller size the view asked for just before the output ended, which settles after it, cuts
// none.
TEST(ExecutionIOBridge, TheViewHearsTheOutputEndedAndAShrinkNoLongerCutsItsLastRows) {
    ScreenWithALastLine screen;
    ASSERT_TRUE(screen.show());
    EXPECT_FALSE(screen.view->outputEnded());
    ASSERT_TRUE(screen.end());
    screen.resize(100);
    screen.resize(400);
    EXPECT_EQ(screen.view->rows(), screen.rows);
    EXPECT_EQ(screen.lastRow(), "Unable to connect");

    ScreenWithALastLine settledAfter;
    ASSERT_TRUE(settledAfter.show());
    settledAfter.resize(100);
    ASSERT_TRUE(settledAfter.end());
    settledAfter.settle();
    EXPECT_EQ(settledAfter.view->rows(), settledAfter.rows);
    settledAfter.resize(400);
    EXPECT_EQ(settledAfter.lastRow(), "Unable to connect");
}

} // namespace
} // namespace corvane::ui
