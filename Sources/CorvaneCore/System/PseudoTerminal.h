#pragma once

#include "CorvaneCore/System/StoppableWorker.h"
#include "model/Bytes.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// One child process on a pseudo-terminal of its own, served by one I/O thread of the terminal's
// own: it reads what the child writes, writes what the user types, changes the window size,
// sends signals, notices the child's end and reports it once, and at the end releases every
// descriptor it opened.
//
// Every operation may be called from any thread. Apart from the constructor, `settle()` and
// `collectEnding()` they only queue work for the terminal's thread and return at once; the work
// runs later, in call order. The three callbacks given to `start` run on that thread and must
// not block it.
//
// The child is known by a process handle taken right after the fork, so a signal can only ever
// reach this very child, never a process that later got its id. A terminal that is destroyed
// hangs up as `close()` does and never kills: a child that outlives the hang-up is collected in
// the background once it ends, so that no zombie is left behind and the destructor does not wait
// for the child.
class PseudoTerminal {
public:
    // How the child ended.
    class Ending {
    public:
        enum class Kind { exited, signalled };

        static Ending exited(std::int32_t code) { return Ending(Kind::exited, code); }
        static Ending signalled(std::int32_t signal) { return Ending(Kind::signalled, signal); }

        Kind kind() const { return kind_; }
        // The exit status (0 to 255) of an `exited` ending.
        std::optional<std::int32_t> code() const {
            return kind_ == Kind::exited ? std::optional(value_) : std::nullopt;
        }
        // The number of the signal that ended a `signalled` child.
        std::optional<std::int32_t> signal() const {
            return kind_ == Kind::signalled ? std::optional(value_) : std::nullopt;
        }

        bool operator==(const Ending &) const = default;

    private:
        Ending(Kind kind, std::int32_t value) : kind_(kind), value_(value) {}

        Kind kind_;
        std::int32_t value_;
    };

    // Spawning failed; nothing was left running and every descriptor made was closed.
    class Failure : public std::exception {
    public:
        static Failure spawnFailed(std::string text) { return Failure(std::move(text)); }

        const char *what() const noexcept override { return text_.c_str(); }

    private:
        explicit Failure(std::string text) : text_(std::move(text)) {}

        std::string text_;
    };

    // Receives each piece read (1 to 65,536 bytes); true asks to pause reading until
    // `resumeReading()`.
    using OnOutput = std::function<bool(Bytes)>;
    // Called once, when every output descriptor has reached its end.
    using OnEnd = std::function<void()>;
    // Called at most once, with how the child ended.
    using OnEnding = std::function<void(Ending)>;

    static constexpr std::chrono::milliseconds reapPollInterval{50};

    // Spawns `executable` with exactly `arguments` (the first being the program's own name) and
    // exactly `environment` ("NAME=value" texts) in `directory`, on a terminal of the given size
    // (each clamped to 0...65,535). With `outputThroughPipes` the child's standard output and
    // standard error go through two pipes read apart from the terminal; with `startsRaw` the
    // terminal starts in raw mode. A child that cannot enter `directory` exits with status 125,
    // one whose program cannot be started with 127. With `ignoresHangUp` the program starts with
    // SIGHUP ignored, so that what it puts in the background outlives it and its terminal (a
    // hang-up then no longer ends it either). Throws `Failure`.
    PseudoTerminal(const std::filesystem::path &executable,
                   const std::vector<std::string> &arguments,
                   const std::vector<std::string> &environment,
                   const std::filesystem::path &directory, int columns, int rows,
                   bool outputThroughPipes, bool startsRaw, bool ignoresHangUp = false);
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    pid_t pid() const { return pid_; }

    // Starts reading, input writing and watching for the child's exit.
    void start(OnOutput onOutput, OnEnd onEnd, OnEnding onEnding);
    // Queues the bytes for the child's input; ignored once closed.
    void write(Bytes bytes);
    // Sets the window size, each clamped to 0...65,535; ignored once closed.
    void resize(int columns, int rows);
    // Sends the signal to the child unless its ending was reported.
    void signal(int number);
    // Undoes a pause asked for by `onOutput`.
    void resumeReading();
    // Hangs up and releases everything; no ending is reported afterwards (unless `start` comes
    // later). Acts once.
    void close();
    // Kills and releases; the ending is still reported. Acts once.
    void drop();
    // Whether the child has ended, collected or not; never waits.
    bool hasEnded() const;
    // Returns once everything queued before the call has run. Called from one of the terminal's
    // own callbacks it returns at once, as the terminal's thread cannot wait for itself.
    void settle();

    // Collects the child's ending without waiting, through the handle of this very child, so a
    // reused process id can never be collected by mistake. Absent while the child runs; throws
    // `SystemError` ("waitid") when there is nothing left to collect or the call was interrupted.
    // Only one party may collect at a time: the terminal's own reaping until `close()` is
    // settled, the caller afterwards.
    std::optional<Ending> collectEnding() const;

private:
    class Loop;

    pid_t pid_;
    std::shared_ptr<Loop> loop_;
    StoppableWorker worker_;
};

} // namespace corvane::core
