#pragma once

#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/PseudoTerminalIO.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core {

// One program on a pseudo-terminal outside the process manager, served to a terminal view. It
// records how the program ended, lets callers wait for that, and ends the program on request:
// a hang-up (a SIGTERM for a program that ignores hang-ups), a bounded wait, a kill and a second
// bounded wait, after which the child is collected in the background when its end was not seen.
class StandaloneTerminal : public ExecutionIO {
public:
    using Ending = PseudoTerminal::Ending;

    static constexpr std::size_t highWaterMark = 4 * 1024 * 1024;
    static constexpr std::size_t lowWaterMark = 1024 * 1024;

    // Starts `executable` with `arguments` (after the program's name) and exactly `environment`
    // in `directory`; with `ignoresHangUp` as `PseudoTerminal` has it. Throws
    // `PseudoTerminal::Failure`; nothing is left running then.
    StandaloneTerminal(const std::filesystem::path &executable,
                       const std::vector<std::string> &arguments,
                       const std::map<std::string, std::string> &environment,
                       const std::filesystem::path &directory, int columns, int rows,
                       std::chrono::nanoseconds endGrace, bool ignoresHangUp = false);
    // Stops a background collection still running; the terminal then kills and collects the
    // child itself.
    ~StandaloneTerminal() override;

    StandaloneTerminal(const StandaloneTerminal &) = delete;
    StandaloneTerminal &operator=(const StandaloneTerminal &) = delete;

    OutputStream &output() override { return io_->output(); }
    void send(Bytes bytes) override { io_->send(std::move(bytes)); }
    void resize(int columns, int rows) override { io_->resize(columns, rows); }

    pid_t pid() const { return pid_; }
    bool hasEnded() const;
    std::optional<Ending> ending() const;
    // Returns once the ending is recorded; at once when it already is.
    void waitForEnd();
    // Ends the program; may be called more than once.
    void end();

private:
    // The recorded ending, shared with the terminal's callback so that it outlives neither.
    struct Record {
        mutable std::mutex lock;
        std::condition_variable_any changed;
        std::optional<Ending> ending;

        void ended(Ending ending);
    };

    bool endsWithin(std::chrono::nanoseconds span);
    void keepReaping(std::stop_token stop);

    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::chrono::nanoseconds endGrace_;
    int endSignal_;
    std::shared_ptr<PseudoTerminal> terminal_;
    pid_t pid_;
    std::unique_ptr<PseudoTerminalIO> io_;
    std::mutex reaperLock_;
    std::jthread reaper_;
};

} // namespace corvane::core
