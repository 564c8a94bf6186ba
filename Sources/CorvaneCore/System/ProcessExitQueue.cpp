/*
 * Calls a handler on a worker thread when a watched process exits. Each watch is a pidfd in one
 * epoll set, tagged with a token that finds its handler in a shared map; an event takes the watch
 * out of the map and then runs the handler. The lock orders this against cancelling, adding and
 * shutting down. Watches hold the state weakly, so they may outlive the queue.
 */
#include "CorvaneCore/System/ProcessExitQueue.h"

#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <pthread.h>

namespace corvane::core {

struct ProcessExitWatch::State {
    struct Watch {
        UniqueFd descriptor;
        std::function<void()> handler;
    };

    std::mutex lock;
    UniqueFd epoll;
    UniqueFd wake;
    std::map<std::uint64_t, Watch> watches;
    // Token 0 marks the wake descriptor, so watches start at 1. Tokens are not reused, so a late
    // event cannot reach a newer watch.
    std::uint64_t nextToken = 1;

    // Drops the watch; its descriptor leaves the epoll set as it closes.
    void remove(std::uint64_t token) {
        // A handler the worker has already taken out still runs; removing does not wait for it.
        std::lock_guard guard(lock);
        watches.erase(token);
    }

    // Until a stop is requested on `stop`, which the owner does under `lock`.
    void run(std::stop_token stop) {
        epoll_event events[16];
        for (;;) {
            const int count = ::epoll_wait(epoll.get(), events, 16, -1);
            if (count < 0) {
                // A signal only interrupts the wait; any other failure ends the thread.
                if (errno == EINTR)
                    continue;
                return;
            }
            for (int index = 0; index < count; ++index) {
                const std::uint64_t token = events[index].data.u64;
                // The counter is not read back: it is written once, after the stop request.
                if (token == 0) {
                    std::lock_guard guard(lock);
                    if (stop.stop_requested())
                        return;
                    continue;
                }
                std::function<void()> handler;
                {
                    std::lock_guard guard(lock);
                    if (stop.stop_requested())
                        return;
                    const auto found = watches.find(token);
                    // The watch was cancelled after epoll_wait had reported its event.
                    if (found == watches.end())
                        continue;
                    // Taken out before the call, so the handler runs once and without the lock,
                    // and may itself cancel the watch or add another. Erasing closes the pidfd,
                    // which would otherwise stay readable and be reported again.
                    handler = std::move(found->second.handler);
                    watches.erase(found);
                }
                if (handler)
                    handler();
            }
        }
    }
};

ProcessExitWatch::ProcessExitWatch(std::weak_ptr<State> queue, std::uint64_t token)
    : queue_(std::move(queue)), token_(token) {}

ProcessExitWatch::~ProcessExitWatch() {
    cancel();
}

void ProcessExitWatch::cancel() {
    if (const auto queue = queue_.lock())
        queue->remove(token_);
}

// Also true once the worker has taken the handler to run it, and after the queue is gone.
bool ProcessExitWatch::isCancelled() const {
    const auto queue = queue_.lock();
    if (!queue)
        return true;
    std::lock_guard guard(queue->lock);
    return !queue->watches.contains(token_);
}

// The label is cut to 15 bytes because a Linux thread name holds 16 with its terminator.
ProcessExitQueue::ProcessExitQueue(std::string label)
    : state_(std::make_shared<ProcessExitWatch::State>()) {
    state_->epoll = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!state_->epoll)
        throw SystemError::fromErrno("epoll_create1");
    state_->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state_->wake)
        throw SystemError::fromErrno("eventfd");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0;
    if (::epoll_ctl(state_->epoll.get(), EPOLL_CTL_ADD, state_->wake.get(), &event) != 0)
        throw SystemError::fromErrno("epoll_ctl");
    // The thread keeps the state alive, so it never outlives what it reads.
    worker_ =
        StoppableWorker::start([state = state_, name = label.substr(0, 15)](std::stop_token stop) {
            ::pthread_setname_np(::pthread_self(), name.c_str());
            state->run(stop);
        });
}

ProcessExitQueue::~ProcessExitQueue() {
    {
        // The worker checks for a stop under this same lock before taking a handler, so none is
        // taken once it is released.
        std::lock_guard guard(state_->lock);
        worker_.requestStop();
        state_->watches.clear();
    }
    // The worker waits without a timeout, so without this write it would not notice the stop. An
    // eventfd takes exactly eight bytes.
    const std::uint64_t one = 1;
    (void)!::write(state_->wake.get(), &one, sizeof one);
    worker_.leaveBehind();
}

std::shared_ptr<ProcessExitWatch> ProcessExitQueue::watch(pid_t pid,
                                                          std::function<void()> handler) {
    // A pidfd stays with its process even if the number is reused, and becomes readable when the
    // process exits. One that has exited but is not yet reaped fires at once.
    UniqueFd descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!descriptor)
        throw SystemError::fromErrno("pidfd_open");
    // Held until the watch is in the map, as its event may arrive as soon as epoll knows the
    // descriptor.
    std::lock_guard guard(state_->lock);
    const std::uint64_t token = state_->nextToken++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = token;
    if (::epoll_ctl(state_->epoll.get(), EPOLL_CTL_ADD, descriptor.get(), &event) != 0)
        throw SystemError::fromErrno("epoll_ctl");
    state_->watches.emplace(
        token, ProcessExitWatch::State::Watch{std::move(descriptor), std::move(handler)});
    // The caller must keep this pointer: letting go of the last copy cancels the watch.
    return std::shared_ptr<ProcessExitWatch>(new ProcessExitWatch(state_, token));
}

} // namespace corvane::core
