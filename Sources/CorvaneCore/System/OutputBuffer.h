#pragma once

#include "model/Bytes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace corvane::core {

// The output of a terminal on its way to a terminal view: a locked queue of blocks between one
// producer (the terminal's reader) and one consumer (the output stream), with a high water mark
// that pauses the producer and a low one that resumes it.
//
// No action and no waiter is ever called with the lock held.
class OutputBuffer {
public:
    // The producer has ended, or the consumer is gone: nothing more will come.
    struct Ended {
        bool operator==(const Ended &) const = default;
    };
    // Nothing is queued yet.
    struct NothingYet {
        bool operator==(const NothingYet &) const = default;
    };
    using Taken = std::variant<Bytes, Ended, NothingYet>;
    // Resumed once, with a block or with absent at the end.
    using Waiter = std::function<void(std::optional<Bytes>)>;

    // `owner` names whose output it is in the log (an execution's identity).
    OutputBuffer(std::size_t highWaterMark, std::size_t lowWaterMark, std::string owner = {});

    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Queues a block read by the producer; true when the producer must pause. Dropped once the
    // consumer is gone; handed straight to a waiting consumer without being counted.
    bool append(Bytes block);
    // Like `append`, for bytes that must never cause a pause.
    void insert(Bytes block);
    // The producer reached the end; what is queued is still delivered.
    void finish();
    // The consumer is gone for good: everything queued is dropped, a paused producer is resumed
    // and reads on with its output dropped.
    void abandon();
    Taken take();
    // As `take`, but resumes the waiter with the result, now or once something arrives.
    void wait(Waiter waiter);

    // Whether the producer is paused now, and the generation of the latest pause.
    struct PauseState {
        bool readerPaused = false;
        std::uint64_t pauseGeneration = 0;
        bool operator==(const PauseState &) const = default;
    };
    PauseState pauseState();

    // Each replaces its action; set once by the owner, right after making the buffer.
    void setResumeReading(std::function<void()> action);
    // Told the new pause generation each time a pause is asked.
    void setPausing(std::function<void(std::uint64_t)> action);

private:
    // Queues the block, or hands it to a waiting consumer; false when it was dropped or handed
    // over. Releases the lock in every case but a queued block.
    bool queue(Bytes &block, std::unique_lock<std::mutex> &guard);
    // Under the lock, with something queued: the first block, and the action to call once the
    // lock is released when taking it resumes the producer.
    Bytes takeFirst(std::function<void()> &resume);

    std::mutex lock_;
    const std::size_t highWaterMark_;
    const std::size_t lowWaterMark_;
    std::deque<Bytes> chunks_;
    std::size_t bytes_ = 0;
    bool finished_ = false;
    Waiter waiter_;
    bool readerPaused_ = false;
    std::uint64_t pauseGeneration_ = 0;
    bool abandoned_ = false;
    std::function<void()> resumeReading_;
    std::function<void(std::uint64_t)> pausing_;
    const std::string owner_;
};

// The stream of blocks read from an output buffer, in order, by one consumer. It ends when the
// output has ended for good. A consumer that stops waiting, or lets go of the stream before its
// end, abandons the buffer.
class OutputStream {
public:
    explicit OutputStream(std::shared_ptr<OutputBuffer> buffer);
    ~OutputStream();

    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    // The next block, waiting for it; absent once the stream has ended, or when `stop` is
    // requested first, which cancels the stream.
    std::optional<Bytes> next(std::stop_token stop = {});
    // The next block if one is queued already, without waiting; absent otherwise (at the end
    // too, which `next` then reports), so that a consumer can take in what is ready at once.
    std::optional<Bytes> ready();
    // The consumer is gone: abandons the buffer and ends the stream. May be called from any
    // thread, also while `next` waits.
    void cancel();

private:
    std::shared_ptr<OutputBuffer> buffer_;
    std::atomic<bool> ended_ = false;
};

} // namespace corvane::core
