/*
 * Carries blocks from a producer to one consumer and holds the producer back when the consumer
 * falls behind. Blocks enter through append or insert and leave through take or wait; both ways in
 * go through queue, both ways out through takeFirst, which keep the byte count that decides
 * pausing and resuming. Callbacks are copied or moved out under the lock and called after it is
 * released. OutputStream turns this into a blocking read that can be stopped, and abandons the
 * buffer when its reader leaves early.
 */
#include "CorvaneCore/System/OutputBuffer.h"

#include "model/Log.h"

#include <condition_variable>
#include <utility>

namespace corvane::core {

// The low mark belongs below the high one. With 100 and 40, reading pauses once 100 bytes are
// queued and resumes at 40 or fewer, so it does not flip with every block.
OutputBuffer::OutputBuffer(std::size_t highWaterMark, std::size_t lowWaterMark, std::string owner)
    : highWaterMark_(highWaterMark), lowWaterMark_(lowWaterMark), owner_(std::move(owner)) {}

bool OutputBuffer::queue(Bytes &block, std::unique_lock<std::mutex> &guard) {
    if (abandoned_) {
        guard.unlock();
        return false;
    }
    // A waiter is stored only while the queue is empty, so handing the block over directly cannot
    // overtake an older one. The exchange clears it, so it is called once.
    if (waiter_) {
        Waiter waiter = std::exchange(waiter_, nullptr);
        guard.unlock();
        waiter(std::move(block));
        return false;
    }
    bytes_ += block.size();
    chunks_.push_back(std::move(block));
    return true;
}

// True only for the call that starts a pause. With a high mark of 100, blocks of 60 and 60 make
// the second return true; a third is still queued but returns false.
bool OutputBuffer::append(Bytes block) {
    std::unique_lock guard(lock_);
    if (!queue(block, guard))
        return false;
    if (bytes_ < highWaterMark_ || readerPaused_)
        return false;
    readerPaused_ = true;
    // The consumer may drain the queue before `pausing` runs below; the number lets its receiver
    // compare this pause with pauseState().
    std::uint64_t generation = ++pauseGeneration_;
    auto pausing = pausing_;
    guard.unlock();
    Log::process().notice("output buffer full; pausing the read until the terminal catches up");
    if (pausing)
        pausing(generation);
    return true;
}

void OutputBuffer::insert(Bytes block) {
    std::unique_lock guard(lock_);
    // These bytes still count towards bytes_, so they can bring a later append to the high mark.
    queue(block, guard);
}

void OutputBuffer::finish() {
    Waiter waiter;
    {
        std::lock_guard guard(lock_);
        finished_ = true;
        // A stored waiter means nothing is queued, so it can be told of the end without losing a
        // block.
        waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter)
        waiter(std::nullopt);
}

void OutputBuffer::abandon() {
    bool wasPaused;
    std::function<void()> resume;
    Waiter waiter;
    {
        std::lock_guard guard(lock_);
        // A second call must not resume or log again.
        if (abandoned_)
            return;
        abandoned_ = true;
        chunks_.clear();
        bytes_ = 0;
        wasPaused = std::exchange(readerPaused_, false);
        resume = std::exchange(resumeReading_, nullptr);
        waiter = std::exchange(waiter_, nullptr);
    }
    if (wasPaused && resume)
        resume();
    if (waiter)
        waiter(std::nullopt);
    // Named, as several executions' outputs may be let go of in the same moment.
    if (owner_.empty())
        Log::process().notice("terminal output abandoned: its consumer is gone");
    else
        Log::process().notice("terminal output of {} abandoned: its consumer is gone",
                              Log::pub(owner_));
}

Bytes OutputBuffer::takeFirst(std::function<void()> &resume) {
    Bytes block = std::move(chunks_.front());
    chunks_.pop_front();
    bytes_ -= block.size();
    // Clearing the flag gives one resume per pause. With 120 bytes queued and a low mark of 40,
    // taking 60 leaves 60 and changes nothing; taking 60 more resumes. Otherwise `resume` stays
    // empty, which callers test.
    if (readerPaused_ && bytes_ <= lowWaterMark_) {
        readerPaused_ = false;
        resume = resumeReading_;
    }
    return block;
}

OutputBuffer::Taken OutputBuffer::take() {
    std::function<void()> resume;
    Bytes block;
    {
        std::lock_guard guard(lock_);
        // The end is reported only once the queue is empty, so blocks queued before finish() still
        // come out.
        if (chunks_.empty()) {
            if (finished_ || abandoned_)
                return Ended{};
            return NothingYet{};
        }
        block = takeFirst(resume);
    }
    if (resume)
        resume();
    return block;
}

void OutputBuffer::wait(Waiter waiter) {
    std::function<void()> resume;
    std::optional<Bytes> result;
    {
        std::lock_guard guard(lock_);
        if (chunks_.empty()) {
            // Checked and stored under one lock, so no block or end can slip in between and leave
            // the waiter asleep.
            if (!finished_ && !abandoned_) {
                // One consumer, so at most one waiter.
                waiter_ = std::move(waiter);
                return;
            }
        } else {
            result = takeFirst(resume);
        }
    }
    if (resume)
        resume();
    waiter(std::move(result));
}

OutputBuffer::PauseState OutputBuffer::pauseState() {
    std::lock_guard guard(lock_);
    return {readerPaused_, pauseGeneration_};
}

void OutputBuffer::setResumeReading(std::function<void()> action) {
    std::lock_guard guard(lock_);
    resumeReading_ = std::move(action);
}

void OutputBuffer::setPausing(std::function<void(std::uint64_t)> action) {
    std::lock_guard guard(lock_);
    pausing_ = std::move(action);
}

OutputStream::OutputStream(std::shared_ptr<OutputBuffer> buffer) : buffer_(std::move(buffer)) {}

OutputStream::~OutputStream() {
    // A consumer that lets go before the end is gone: the producer must not stay paused for it.
    cancel();
}

std::optional<Bytes> OutputStream::next(std::stop_token stop) {
    if (ended_)
        return std::nullopt;
    if (stop.stop_requested()) {
        cancel();
        return std::nullopt;
    }
    OutputBuffer::Taken taken = buffer_->take();
    if (auto *block = std::get_if<Bytes>(&taken))
        return std::move(*block);
    if (std::holds_alternative<OutputBuffer::Ended>(taken)) {
        ended_ = true;
        return std::nullopt;
    }

    // Shared with the waiter, which may still be held or running in the buffer after a stop has
    // made this call return.
    struct Slot {
        std::mutex lock;
        std::condition_variable_any resumed;
        // The outer optional says whether the waiter was called; the inner one is absent at the
        // end of the output.
        std::optional<std::optional<Bytes>> result;
    };
    auto slot = std::make_shared<Slot>();
    buffer_->wait([slot](std::optional<Bytes> result) {
        {
            std::lock_guard guard(slot->lock);
            slot->result = std::move(result);
        }
        slot->resumed.notify_all();
    });
    std::unique_lock guard(slot->lock);
    slot->resumed.wait(guard, stop, [&] { return slot->result.has_value(); });
    if (!slot->result) {
        // cancel() makes the buffer call the waiter on this very thread, and the waiter takes the
        // slot's lock: holding it here would deadlock.
        guard.unlock();
        cancel();
        return std::nullopt;
    }
    std::optional<Bytes> result = std::move(*slot->result);
    if (!result)
        ended_ = true;
    return result;
}

std::optional<Bytes> OutputStream::ready() {
    if (ended_)
        return std::nullopt;
    OutputBuffer::Taken taken = buffer_->take();
    if (auto *block = std::get_if<Bytes>(&taken))
        return std::move(*block);
    if (std::holds_alternative<OutputBuffer::Ended>(taken))
        ended_ = true;
    return std::nullopt;
}

void OutputStream::cancel() {
    // The exchange lets one caller through, and a stream that reached its end is not abandoned by
    // its destructor.
    if (!ended_.exchange(true))
        buffer_->abandon();
}

} // namespace corvane::core
