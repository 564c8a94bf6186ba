/*
 * Shares one VtScreen between a feeding thread and the main thread through the held_ flag, which
 * gate_ guards. feed takes the flag anew for each slice, while access takes it for the main thread
 * until the last nested Access goes. The flag, not the mutex, stays taken while the screen is in
 * use, so a waiting access can give up after its budget.
 */
#include "CorvaneUI/Terminal/TerminalEmulation.h"

#include <algorithm>

namespace corvane::ui {

namespace {

std::int64_t nowTicks() {
    // Never 0, which stands for "no slice running".
    return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
}

} // namespace

TerminalEmulation::Access::Access(Access &&other) noexcept : owner_(other.owner_) {
    other.owner_ = nullptr;
}

TerminalEmulation::Access::~Access() {
    if (owner_)
        owner_->release();
}

TerminalEmulation::TerminalEmulation(int rows, int columns) : screen_(rows, columns) {}

TerminalEmulation::Access TerminalEmulation::access(std::chrono::milliseconds budget) {
    if (mainDepth_ > 0) {
        ++mainDepth_;
        return Access(this);
    }
    std::unique_lock guard(gate_);
    ++mainWaiting_;
    const bool free = gateChanged_.wait_for(guard, budget, [this] { return !held_; });
    --mainWaiting_;
    if (!free) {
        guard.unlock();
        // The feeder may be waiting for mainWaiting_ to reach 0; without this wake it could sleep
        // on with the screen free.
        gateChanged_.notify_all();
        return Access();
    }
    held_ = true;
    mainDepth_ = 1;
    return Access(this);
}

void TerminalEmulation::release() {
    if (--mainDepth_ > 0)
        return;
    {
        std::lock_guard guard(gate_);
        held_ = false;
    }
    gateChanged_.notify_all();
}

void TerminalEmulation::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        // Slices are cut by size alone, so 150 KiB goes as 64, 64 and 22, and an escape sequence
        // may span two of them.
        const std::string_view slice = bytes.substr(0, feedSlice);
        bytes.remove_prefix(slice.size());
        {
            std::unique_lock guard(gate_);
            gateChanged_.wait(guard, [this] { return !held_ && mainWaiting_ == 0; });
            held_ = true;
        }
        sliceStarted_ = nowTicks();
        screen_.feed(slice);
        sliceStarted_ = 0;
        {
            std::lock_guard guard(gate_);
            held_ = false;
        }
        gateChanged_.notify_all();
    }
    if (fedPending_.exchange(true))
        return;
    std::lock_guard guard(sink_);
    if (post_ && fed_)
        post_(fed_);
}

bool TerminalEmulation::stuck() const {
    // Read once, since the feeder may set it back to 0 between the test and the subtraction.
    const std::int64_t started = sliceStarted_;
    return started != 0 && nowTicks() - started > stuckAfter.count();
}

void TerminalEmulation::attach(std::function<void(std::function<void()>)> post,
                               std::function<void()> fed) {
    std::lock_guard guard(sink_);
    post_ = std::move(post);
    fed_ = std::move(fed);
}

void TerminalEmulation::detach() {
    std::lock_guard guard(sink_);
    post_ = nullptr;
    fed_ = nullptr;
}

void TerminalEmulation::toMain(std::function<void()> task) {
    // sink_ stays locked while post_ runs, and post_ may run the task at once; being recursive, it
    // lets that task call back in on the same thread.
    std::lock_guard guard(sink_);
    if (post_)
        post_(std::move(task));
}

} // namespace corvane::ui
