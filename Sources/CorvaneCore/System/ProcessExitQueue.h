#pragma once

#include "CorvaneCore/System/StoppableWorker.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane::core {

class ProcessExitQueue;

// The watch on one process's exit. Cancelling it, or releasing the last reference to it,
// stops the watch; a handler already running is not waited for.
class ProcessExitWatch {
public:
    ~ProcessExitWatch();

    ProcessExitWatch(const ProcessExitWatch &) = delete;
    ProcessExitWatch &operator=(const ProcessExitWatch &) = delete;

    void cancel();
    bool isCancelled() const;

private:
    friend class ProcessExitQueue;
    struct State;
    ProcessExitWatch(std::weak_ptr<State> queue, std::uint64_t token);

    std::weak_ptr<State> queue_;
    std::uint64_t token_;
};

// One thread that watches the exits of many processes through process descriptors
// (pidfd), so that a watch can only ever see the end of the very process it was armed on,
// and runs each watch's handler once, one at a time, on that thread. Handlers must not block.
class ProcessExitQueue {
public:
    // `label` names the thread.
    explicit ProcessExitQueue(std::string label);
    // Stops the thread and drops every watch without running its handler; a handler already
    // running is not waited for, so the thread is let go and ends by itself.
    ~ProcessExitQueue();

    ProcessExitQueue(const ProcessExitQueue &) = delete;
    ProcessExitQueue &operator=(const ProcessExitQueue &) = delete;

    // Watches the process; `handler` runs once on the queue's thread when it has exited.
    // Throws SystemError ("pidfd_open") when the process cannot be opened, for example because
    // it does not exist any more.
    std::shared_ptr<ProcessExitWatch> watch(pid_t pid, std::function<void()> handler);

private:
    std::shared_ptr<ProcessExitWatch::State> state_;
    StoppableWorker worker_;
};

} // namespace corvane::core
