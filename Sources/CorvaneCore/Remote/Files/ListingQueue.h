#pragma once

#include "model/FolderListing.h"
#include "model/WallClock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace corvane::core {

// One folder listing: the same folder with the other hidden setting is another listing.
struct ListingAsk {
    std::string folder;
    bool showingHidden = false;

    auto operator<=>(const ListingAsk &) const = default;
    bool operator==(const ListingAsk &) const = default;
};

// Gathers the folder listings asked for within a short interval and sends them in batches, so
// that one script lists many folders; each caller waits only for its own folder.
//
// Safe to call from any thread. A drain thread sends the batches one after the other; asks that
// arrive while a batch is out leave together right after it, without another gather pause.
class ListingQueue {
public:
    using Result = std::variant<FolderListing, std::exception_ptr>;
    // Lists the distinct asks, answering per ask; it runs on the drain thread.
    using Sender = std::function<std::map<ListingAsk, Result>(const std::vector<ListingAsk> &)>;

    ListingQueue(std::chrono::nanoseconds gather, std::int64_t batch, std::shared_ptr<Clock> clock);
    ~ListingQueue();
    ListingQueue(const ListingQueue &) = delete;
    ListingQueue &operator=(const ListingQueue &) = delete;

    // The ask's listing, or the error the sender gave for it. While a drain runs, its sender
    // serves every batch; the sender of a later call is then not used.
    FolderListing list(const ListingAsk &ask, Sender send);

    // How many callers wait for a batch to take them.
    std::size_t waiting() const;

private:
    struct Waiter {
        ListingAsk ask;
        std::promise<FolderListing> answer;
    };

    void drain(const Sender &send, std::stop_token stop);
    // Takes the next batch's distinct asks and every waiter of them out of `waiting_`.
    std::vector<ListingAsk> takeBatchLocked(std::vector<Waiter> &taken);

    const std::chrono::nanoseconds gather_;
    const std::size_t batch_;
    const std::shared_ptr<Clock> clock_;

    mutable std::mutex lock_;
    std::deque<Waiter> waiting_;
    bool isDraining_ = false;
    std::jthread drainer_;
};

} // namespace corvane::core
