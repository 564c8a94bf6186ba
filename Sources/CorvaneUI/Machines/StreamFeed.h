#pragma once

#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Kit/Park.h"

#include "model/Stream.h"

#include <functional>
#include <stop_token>
#include <thread>
#include <utility>

namespace corvane::ui {

// Reads a core stream on a thread of its own and hands each element to the main thread through
// a queue, which closes when the stream ends. The stream is opened on that thread too, so the
// main thread never waits on the service. `opened` is woken once the stream is open (for a watch
// of this computer's files, once its watches have landed). Dropping the feed stops the thread
// and the stream.
template <class T> class StreamFeed {
public:
    explicit StreamFeed(std::function<Stream<T>()> open)
        : reader_(&StreamFeed::read, std::move(open), queue_, opened_) {}
    ~StreamFeed() {
        reader_.request_stop();
        reader_.join();
        queue_.close();
    }
    StreamFeed(const StreamFeed &) = delete;
    StreamFeed &operator=(const StreamFeed &) = delete;

    AsyncQueue<T> &queue() { return queue_; }
    const Park &opened() const { return opened_; }

private:
    static void read(std::stop_token stop, std::function<Stream<T>()> open, AsyncQueue<T> queue,
                     Park opened) {
        Stream<T> stream = open();
        opened.wake();
        while (auto element = stream.next(stop))
            queue.push(std::move(*element));
        if (!stop.stop_requested())
            queue.close();
    }

    AsyncQueue<T> queue_;
    Park opened_;
    std::jthread reader_;
};

} // namespace corvane::ui
