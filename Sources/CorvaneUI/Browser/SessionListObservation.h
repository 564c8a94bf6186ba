#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionRowIndex.h"
#include "CorvaneUI/Kit/AsyncQueue.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/SessionFilter.h"

#include <memory>
#include <thread>
#include <variant>
#include <vector>

namespace corvane::ui {

// One delivery of the session list, already grouped: the rows in the store's order with their
// project groups, or the error that ended the observation. Shared and immutable, so that a list
// equal to the one shown arrives as that same list and the main thread need not compare them.
struct GroupedSessionList {
    std::shared_ptr<const std::vector<SessionSummary>> rows;
    std::shared_ptr<const std::vector<ProjectGroup>> groups;
    // Where each of `rows` stands, made for exactly these rows.
    std::shared_ptr<const SessionRowIndex> index{};

    // Whether `index` was made for `rows`.
    bool hasIndex() const;

    static GroupedSessionList empty();
    // The list to show after `shown`: `shown` itself where the new rows or their groups equal it.
    static GroupedSessionList next(const GroupedSessionList &shown,
                                   std::vector<SessionSummary> rows);
};
using GroupedListResult = std::variant<GroupedSessionList, CorvaneError>;

// The store's live query for one filter, read on a thread of its own so that neither the main
// thread nor the shared pool waits on the database; each list is compared with the one shown
// and grouped there too, and handed to the main thread through the queue. The queue closes when
// the observation ends. Dropping the object stops the thread and the store's observation.
class SessionListObservation {
public:
    // `shown`: what the model shows now, so that an equal first list changes nothing.
    SessionListObservation(const core::SessionStore &store, SessionFilter filter,
                           GroupedSessionList shown);
    ~SessionListObservation();
    SessionListObservation(const SessionListObservation &) = delete;
    SessionListObservation &operator=(const SessionListObservation &) = delete;

    AsyncQueue<GroupedListResult> &queue() { return queue_; }

private:
    static void read(std::stop_token stop, const core::SessionStore &store, SessionFilter filter,
                     GroupedSessionList shown, AsyncQueue<GroupedListResult> queue);

    AsyncQueue<GroupedListResult> queue_;
    std::jthread reader_;
};

} // namespace corvane::ui
