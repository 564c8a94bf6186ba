#include "CorvaneUI/Browser/SessionListObservation.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace corvane::ui {

namespace {

// Rows equal to shown ones take the shown copies: a row that did not change is then one shared
// summary in every later list, and the window tells it unchanged without comparing it again.
void keepShownCopies(const std::vector<SessionSummary> &shown, std::vector<SessionSummary> &rows) {
    // Most rows stand where they stood; the others are looked up by key.
    std::unordered_map<std::string_view, const SessionSummary *> byKey;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SessionSummary &row = rows[index];
        const SessionSummary *before = nullptr;
        if (index < shown.size() && shown[index].key() == row.key()) {
            before = &shown[index];
        } else {
            if (byKey.empty())
                for (const SessionSummary &old : shown)
                    byKey.emplace(old.key().rawValue(), &old);
            const auto found = byKey.find(row.key().rawValue());
            before = found == byKey.end() ? nullptr : found->second;
        }
        if (before && *before == row)
            row = *before;
    }
}

} // namespace

GroupedSessionList GroupedSessionList::empty() {
    return {std::make_shared<const std::vector<SessionSummary>>(),
            std::make_shared<const std::vector<ProjectGroup>>()};
}

GroupedSessionList GroupedSessionList::next(const GroupedSessionList &shown,
                                            std::vector<SessionSummary> rows) {
    if (shown.rows)
        keepShownCopies(*shown.rows, rows);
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
