#include "CorvaneUI/Browser/SessionListObservation.h"

#include <utility>

namespace corvane::ui {

namespace {

// Rows equal to shown ones take the shown copies: a row that did not change is then one shared
// summary in every later list, and the window tells it unchanged without comparing it again.
void keepShownCopies(const std::vector<SessionSummary> &shown, const SessionRowIndex *shownIndex,
                     std::vector<SessionSummary> &rows) {
    // Most rows stand where they stood; the others are looked up by key.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SessionSummary &row = rows[index];
        const SessionSummary *before = nullptr;
        if (index < shown.size() && shown[index].key() == row.key()) {
            before = &shown[index];
        } else if (shownIndex) {
            if (const auto place = shownIndex->find(row.key()))
                before = &shown[*place];
        }
        if (before && *before == row)
            row = *before;
    }
}

} // namespace

bool GroupedSessionList::hasIndex() const {
    return index && rows && index->sharedRows() == rows;
}

GroupedSessionList GroupedSessionList::empty() {
    auto rows = std::make_shared<const std::vector<SessionSummary>>();
    auto index = SessionRowIndex::make(rows, nullptr);
    return {std::move(rows), std::make_shared<const std::vector<ProjectGroup>>(),
            std::move(index)};
}

GroupedSessionList GroupedSessionList::next(const GroupedSessionList &shown,
                                            std::vector<SessionSummary> rows) {
    // An index made for other rows than the shown ones would point at the wrong rows.
    std::shared_ptr<const SessionRowIndex> madeIndex;
    if (shown.rows && !shown.hasIndex())
        madeIndex = SessionRowIndex::make(shown.rows, nullptr);
    const SessionRowIndex *shownIndex = madeIndex ? madeIndex.get() : shown.index.get();
    if (shown.rows)
        keepShownCopies(*shown.rows, shownIndex, rows);
    if (shown.rows && *shown.rows == rows)
        return madeIndex ? GroupedSessionList{shown.rows, shown.groups, madeIndex} : shown;
    auto groups = ProjectGroup::group(rows);
    auto shared = std::make_shared<const std::vector<SessionSummary>>(std::move(rows));
    GroupedSessionList list{shared, shown.groups, SessionRowIndex::make(shared, shownIndex)};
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
