#pragma once

#include "CorvaneUI/Terminal/VtScreen.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

namespace corvane::ui {

// One terminal's emulator, shared by the thread that feeds it the program's output (the
// terminal's reader) and the main thread that shows it and gives it input: one of them uses the
// screen at a time.
//
// The feeding thread takes the screen for one slice of output at a time and lets a waiting main
// thread go first, so the main thread waits at most for one slice. A slice that never ends (a
// loop in libvterm that the guards in front of it missed) cannot hang the window: the main
// thread waits no longer than its budget, and `stuck` tells it to show a notice instead.
class TerminalEmulation {
public:
    static constexpr std::size_t feedSlice = 64 * 1024;
    // A slice still running after this long is taken for one that will not end.
    static constexpr std::chrono::milliseconds stuckAfter{2000};

    // The screen, held until this is destroyed. Main thread; holds nest.
    class Access {
    public:
        Access() = default;
        Access(Access &&other) noexcept;
        Access &operator=(Access &&) = delete;
        ~Access();
        explicit operator bool() const { return owner_ != nullptr; }
        VtScreen &operator*() const { return owner_->screen_; }
        VtScreen *operator->() const { return &owner_->screen_; }

    private:
        friend class TerminalEmulation;
        explicit Access(TerminalEmulation *owner) : owner_(owner) {}
        TerminalEmulation *owner_ = nullptr;
    };

    TerminalEmulation(int rows, int columns);
    TerminalEmulation(const TerminalEmulation &) = delete;
    TerminalEmulation &operator=(const TerminalEmulation &) = delete;

    // The screen once no slice is being fed; empty when that takes longer than `budget`.
    Access access(std::chrono::milliseconds budget);

    // Feeds program output slice by slice, then tells the main thread that it was fed.
    void feed(std::string_view bytes);

    // Whether a slice has been running for longer than `stuckAfter`.
    bool stuck() const;

    // How the emulation reaches the main thread: `post` runs a task there (at once when called
    // there), `fed` runs there after output was fed, once for any number of feeds until
    // `takeFed`. Until `detach`, which waits for a post under way; afterwards nothing is posted.
    void attach(std::function<void(std::function<void()>)> post, std::function<void()> fed);
    void detach();
    void toMain(std::function<void()> task);
    // Main thread: the notice of feeding was seen, the next feed gives another.
    void takeFed() { fedPending_ = false; }

private:
    void release();

    VtScreen screen_;

    std::mutex gate_;
    std::condition_variable gateChanged_;
    bool held_ = false;
    int mainWaiting_ = 0;
    int mainDepth_ = 0; // main thread only
    std::atomic<std::int64_t> sliceStarted_{0};

    std::recursive_mutex sink_;
    std::function<void(std::function<void()>)> post_;
    std::function<void()> fed_;
    std::atomic<bool> fedPending_ = false;
};

} // namespace corvane::ui
