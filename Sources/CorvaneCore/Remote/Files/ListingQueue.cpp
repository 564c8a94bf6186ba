/*
 * Turns many blocking calls into few batches. Each caller queues a promise and waits on its
 * future; a caller that finds no drain running starts one, which pauses once and then sends batch
 * after batch until the queue is empty. The queue, the draining flag and the thread handle are
 * guarded by one lock, which is released while a batch is sent so that new asks can still queue.
 */
#include "CorvaneCore/Remote/Files/ListingQueue.h"

#include "model/ProjectFileError.h"

#include <algorithm>
#include <set>

namespace corvane::core {

namespace {

std::exception_ptr notBack() {
    return std::make_exception_ptr(
        ProjectFileError::failed("the folder's listing did not come back"));
}

} // namespace

// A batch of 0 would take no waiter, and the drain would loop without end, so the least is 1.
ListingQueue::ListingQueue(std::chrono::nanoseconds gather, std::int64_t batch,
                           std::shared_ptr<Clock> clock)
    : gather_(gather), batch_(static_cast<std::size_t>(std::max<std::int64_t>(batch, 1))),
      clock_(std::move(clock)) {}

ListingQueue::~ListingQueue() {
    // The drain sends what waits without its pause, then ends.
    std::jthread drainer;
    {
        // Only the move happens under the lock: the drain needs the same lock to finish, so
        // joining while holding it would hang.
        std::lock_guard guard(lock_);
        drainer = std::move(drainer_);
    }
    // jthread's own end requests the stop and joins.
}

std::size_t ListingQueue::waiting() const {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

FolderListing ListingQueue::list(const ListingAsk &ask, Sender send) {
    std::future<FolderListing> answer;
    std::jthread finished;
    {
        std::lock_guard guard(lock_);
        Waiter waiter{ask, {}};
        answer = waiter.answer.get_future();
        waiting_.push_back(std::move(waiter));
        if (!isDraining_) {
            isDraining_ = true;
            // The drain before this one has stopped taking work; it is joined outside the lock.
            finished = std::move(drainer_);
            drainer_ = std::jthread(
                [this, send = std::move(send)](std::stop_token stop) { drain(send, stop); });
        }
    }
    if (finished.joinable())
        finished.join();
    // Blocks until the drain settles this waiter's promise, and rethrows the error if it was given
    // one.
    return answer.get();
}

// The caller holds the lock. With a batch of 2 and a, b, a, c waiting, the asks are a and b, all
// three of their waiters are taken, and c stays in its place.
std::vector<ListingAsk> ListingQueue::takeBatchLocked(std::vector<Waiter> &taken) {
    std::vector<ListingAsk> asks;
    std::set<ListingAsk> chosen;
    for (const auto &waiter : waiting_) {
        if (chosen.size() == batch_)
            break;
        if (chosen.insert(waiter.ask).second)
            asks.push_back(waiter.ask);
    }
    std::deque<Waiter> rest;
    for (auto &waiter : waiting_) {
        if (chosen.contains(waiter.ask))
            taken.push_back(std::move(waiter));
        else
            rest.push_back(std::move(waiter));
    }
    waiting_ = std::move(rest);
    return asks;
}

void ListingQueue::drain(const Sender &send, std::stop_token stop) {
    // A stop cuts the pause short; what waits is still sent.
    if (clock_ && gather_ > std::chrono::nanoseconds::zero())
        clock_->sleep(gather_, stop);
    while (true) {
        std::vector<Waiter> taken;
        std::vector<ListingAsk> asks;
        {
            std::lock_guard guard(lock_);
            // The empty test and the cleared flag share one lock, so a new ask is either seen by
            // this drain or starts the next.
            if (waiting_.empty()) {
                isDraining_ = false;
                return;
            }
            asks = takeBatchLocked(taken);
        }
        std::map<ListingAsk, Result> results;
        try {
            results = send(asks);
        } catch (...) {
            // A sender answers per ask; one that throws fails its whole batch alike.
            const auto error = std::current_exception();
            for (const auto &ask : asks)
                results.insert_or_assign(ask, error);
        }
        for (auto &waiter : taken) {
            // An ask the sender left out gets an error, so its caller does not wait forever.
            const auto found = results.find(waiter.ask);
            if (found == results.end())
                waiter.answer.set_exception(notBack());
            else if (const auto *listing = std::get_if<FolderListing>(&found->second))
                waiter.answer.set_value(*listing);
            else
                waiter.answer.set_exception(std::get<std::exception_ptr>(found->second));
        }
    }
}

} // namespace corvane::core
