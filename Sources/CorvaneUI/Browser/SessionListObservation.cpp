#include "CorvaneUI/Browser/SessionListObservation.h"

#include <utility>

namespace corvane::ui {

GroupedSessionList GroupedSessionList::empty() {
    return {std::make_shared<const std::vector<SessionSummary>>(),
            std::make_shared<const std::vector<ProjectGroup>>()};
}

GroupedSessionList GroupedSessionList::next(const GroupedSessionList &shown,
                                            std::vector<SessionSummary> rows) {
    if (shown.rows && *shown.rows == rows)
        return shown;
    auto groups = ProjectGroup::group(rows);
    GroupedSessionList list{std::make_shared<const std::vector<SessionSummary>>(std::move(rows)),
                            shown.groups};
    if (!shown.groups || *shown.groups != groups)
        list.groups = std::make_shared<const std::vector<ProjectGroup>>(std::move(groups));
    return list;
}

SessionListObservation::SessionListObservation(const core::SessionStore &store,
                                               SessionFilter filter, GroupedSessionList shown)
    : reader_(&SessionListObservation::read, std::cref(store), std::move(filter), std::move(shown),
              queue_) {}

SessionListObservation::~SessionListObservation() {
    reader_.request_stop();
    reader_.join();
    // A reader parked on the queue wakes to find it closed.
    queue_.close();
}

void SessionListObservation::read(std::stop_token stop, const core::SessionStore &store,
                                  SessionFilter filter, GroupedSessionList shown,
                                  AsyncQueue<GroupedListResult> queue) {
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
    // The list before the one shown stays referenced here until the next arrives, so that the
    // main thread seldom holds the last reference to a large list and frees it there.
    GroupedSessionList before;
    while (auto result = lists.next(stop)) {
        if (auto *rows = std::get_if<std::vector<SessionSummary>>(&*result)) {
            GroupedSessionList next = GroupedSessionList::next(shown, std::move(*rows));
            queue.push(next);
            before = std::exchange(shown, std::move(next));
        } else {
            queue.push(std::get<CorvaneError>(std::move(*result)));
        }
    }
    if (!stop.stop_requested())
        queue.close();
}

} // namespace corvane::ui
