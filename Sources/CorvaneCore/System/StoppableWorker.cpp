/*
 * Pauses on a lock and condition variable local to each call, so only the stop token or the
 * timeout ends it.
 */
#include "CorvaneCore/System/StoppableWorker.h"

#include <condition_variable>
#include <mutex>

namespace corvane::core {

bool waitFor(std::stop_token stop, std::chrono::nanoseconds duration) {
    std::mutex lock;
    std::condition_variable_any stopped;
    std::unique_lock guard(lock);
    stopped.wait_for(guard, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace corvane::core
