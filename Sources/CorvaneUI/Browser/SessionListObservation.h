#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Kit/AsyncQueue.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/SessionFilter.h"

#include <memory>
#include <thread>
#include <variant>
#include <vector>

namespace corvane::ui {

// One delivery of the session list, already grouped: the rows in the store's order with their
// project groups, or the error that ended the observation.
struct GroupedSessionList {
    std::vector<SessionSummary> rows;
    std::vector<ProjectGroup> groups;
};
using GroupedListResult = std::variant<GroupedSessionList, CorvaneError>;

// The store's live query for one filter, read on a thread of its own so that neither the main
// thread nor the shared pool waits on the database; each list is grouped there too and handed
// to the main thread through the queue. The queue closes when the observation ends. Dropping
// the object stops the thread and the store's observation with it.
class SessionListObservation {
public:
    SessionListObservation(const core::SessionStore &store, SessionFilter filter);
    ~SessionListObservation();
    SessionListObservation(const SessionListObservation &) = delete;
    SessionListObservation &operator=(const SessionListObservation &) = delete;

    AsyncQueue<GroupedListResult> &queue() { return queue_; }

private:
    static void read(std::stop_token stop, const core::SessionStore &store, SessionFilter filter,
                     AsyncQueue<GroupedListResult> queue);

    AsyncQueue<GroupedListResult> queue_;
    std::jthread reader_;
};

} // namespace corvane::ui
