#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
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

// Runs the main thread's events until the condition holds; the bound only keeps a fault from
// hanging the run (the work happens on the bridge's threads, not on a clock).
template <class F> bool eventually(F condition) {
    for (int round = 0; round < 5000; ++round) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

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

} // namespace
} // namespace corvane::ui
