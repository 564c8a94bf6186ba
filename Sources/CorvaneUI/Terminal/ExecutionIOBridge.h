#pragma once

#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneUI/Terminal/HostedHistory.h"
#include "CorvaneUI/Terminal/TerminalEmulation.h"
#include "CorvaneUI/Terminal/TerminalExecution.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::ui {

// Puts a core `ExecutionIO` behind the terminal host's ports. Its calls may block (tmux answers
// history questions), so they run one after another on a thread of the bridge's own and answer
// on the main thread. The output is read on a second thread, the terminal's strand, that feeds
// each block to the terminal's emulation itself before reading on: the main thread takes no part
// in the feed, and back-pressure stays in the core's output buffer.
class ExecutionIOBridge : public TerminalExecution, public HostedHistory {
public:
    // How long the bridge's end waits for its reader to stop.
    static constexpr std::chrono::milliseconds readerStopBudget{1000};
    // The most output the reader joins into one feed from blocks that are ready.
    static constexpr std::size_t batchBytes = 256 * 1024;

    explicit ExecutionIOBridge(std::shared_ptr<core::ExecutionIO> io);
    ~ExecutionIOBridge() override;

    void send(std::string bytes, std::function<void()> done) override;
    void resize(int columns, int rows, std::function<void()> done) override;
    void leaveHistory(std::function<void()> done) override;
    void programTracksMouse(std::function<void(std::optional<bool>)> answer) override;
    void scrollHistory(int lines, std::function<void()> done) override;

    // Starts reading the output into `emulation`, block by block, in order; `ended` runs on the
    // main thread once when the output ended, unless `context` is gone by then. Main thread.
    void startOutput(QObject *context, std::shared_ptr<TerminalEmulation> emulation,
                     std::function<void()> ended);

private:
    void enqueue(std::function<void()> work);
    void workLoop(std::stop_token stop);
    static void readLoop(std::stop_token stop, const std::shared_ptr<core::ExecutionIO> &io,
                         const std::shared_ptr<TerminalEmulation> &emulation,
                         const std::function<void()> &ended);

    std::shared_ptr<core::ExecutionIO> io_;
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> work_;
    std::jthread worker_;
    core::StoppableWorker reader_;
};

} // namespace corvane::ui
