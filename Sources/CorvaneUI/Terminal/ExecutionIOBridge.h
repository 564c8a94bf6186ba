#pragma once

#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneUI/Terminal/HostedHistory.h"
#include "CorvaneUI/Terminal/TerminalExecution.h"

#include <QObject>
#include <QPointer>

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
// on the main thread. The output is read on a second thread that hands each block to the main
// thread and waits until it was fed before reading on, so that back-pressure stays in the core's
// output buffer.
class ExecutionIOBridge : public TerminalExecution, public HostedHistory {
public:
    explicit ExecutionIOBridge(std::shared_ptr<core::ExecutionIO> io);
    ~ExecutionIOBridge() override;

    core::ExecutionIO &io() { return *io_; }

    void send(std::string bytes, std::function<void()> done) override;
    void resize(int columns, int rows, std::function<void()> done) override;
    void leaveHistory(std::function<void()> done) override;
    void programTracksMouse(std::function<void(std::optional<bool>)> answer) override;
    void scrollHistory(int lines, std::function<void()> done) override;

    // Starts reading the output: `chunk` runs on the main thread for each block, in order, and
    // calls its continuation once the block is fed; `ended` runs once when the output ended.
    // `context` guards both: once it is gone nothing more is delivered.
    void startOutput(QObject *context,
                     std::function<void(std::string, std::function<void()> fed)> chunk,
                     std::function<void()> ended);

private:
    void enqueue(std::function<void()> work);
    void workLoop(std::stop_token stop);
    void readLoop(std::stop_token stop, QPointer<QObject> context,
                  std::function<void(std::string, std::function<void()>)> chunk,
                  std::function<void()> ended);

    std::shared_ptr<core::ExecutionIO> io_;
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> work_;
    std::jthread worker_;
    std::jthread reader_;
};

} // namespace corvane::ui
