#pragma once

#include "CorvaneUI/Kit/AsyncQueue.h"

#include "model/Stream.h"

#include <functional>
#include <stop_token>
#include <thread>
#include <utility>

namespace corvane::ui {

// Reads a core stream on a thread of its own and hands each element to the main thread through
// a queue, which closes when the stream ends. The stream is opened on that thread too, so the
// main thread never waits on the service. Dropping the feed stops the thread and the stream.
template <class T> class StreamFeed {
public:
    explicit StreamFeed(std::function<Stream<T>()> open)
        : reader_(&StreamFeed::read, std::move(open), queue_) {}
    ~StreamFeed() {
        reader_.request_stop();
        reader_.join();
        queue_.close();
    }
    StreamFeed(const StreamFeed &) = delete;
    StreamFeed &operator=(const StreamFeed &) = delete;

    AsyncQueue<T> &queue() { return queue_; }

private:
    static void read(std::stop_token stop, std::function<Stream<T>()> open, AsyncQueue<T> queue) {
        Stream<T> stream = open();
        while (auto element = stream.next(stop))
            queue.push(std::move(*element));
        if (!stop.stop_requested())
            queue.close();
    }

    AsyncQueue<T> queue_;
    std::jthread reader_;
};

} // namespace corvane::ui
