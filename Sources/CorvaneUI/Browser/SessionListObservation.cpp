#include "CorvaneUI/Browser/SessionListObservation.h"

namespace corvane::ui {

SessionListObservation::SessionListObservation(const core::SessionStore &store,
                                               SessionFilter filter)
    : reader_(&SessionListObservation::read, std::cref(store), std::move(filter), queue_) {}

SessionListObservation::~SessionListObservation() {
    reader_.request_stop();
    reader_.join();
    // A reader parked on the queue wakes to find it closed.
    queue_.close();
}

void SessionListObservation::read(std::stop_token stop, const core::SessionStore &store,
                                  SessionFilter filter, AsyncQueue<GroupedListResult> queue) {
    Stream<core::SessionListResult> lists = [&] {
        try {
            return store.observeSessions(filter);
        } catch (const std::exception &error) {
            auto [failed, continuation] = Stream<core::SessionListResult>::make();
            continuation.yield(CorvaneError::databaseUnavailable(error.what()));
            continuation.finish();
            return std::move(failed);
        }
    }();
    while (auto result = lists.next(stop)) {
        if (auto *rows = std::get_if<std::vector<SessionSummary>>(&*result)) {
            std::vector<ProjectGroup> groups = ProjectGroup::group(*rows);
            queue.push(GroupedSessionList{std::move(*rows), std::move(groups)});
        } else {
            queue.push(std::get<CorvaneError>(std::move(*result)));
        }
    }
    if (!stop.stop_requested())
        queue.close();
}

} // namespace corvane::ui
