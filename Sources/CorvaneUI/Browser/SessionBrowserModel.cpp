/*
 * Runs a session query and publishes its results to the views. start() opens an observation and
 * launches readRows(), which takes results from the queue and passes lists to apply(); stop() and
 * the destructor end that loop. The getters read shown_, and a new observation compares against
 * it, so a restart leaves the earlier rows up until another list comes.
 */
#include "CorvaneUI/Browser/SessionBrowserModel.h"

#include "CorvaneUI/Platform/LaunchMetrics.h"

#include <utility>

namespace corvane::ui {

// The store is held by reference and must outlive the model.
SessionBrowserModel::SessionBrowserModel(const core::SessionStore &store, SessionFilter filter,
                                         bool timesLaunch, QObject *parent)
    : ObservableObject(parent), store_(store), filter_(std::move(filter)),
      timesLaunch_(timesLaunch) {}

SessionBrowserModel::~SessionBrowserModel() {
    rowsTask_.cancel();
    observation_.reset();
}

void SessionBrowserModel::start() {
    if (running_)
        return;
    // The seed is used up even when its filter differs. It is applied before the observation is
    // made, because that copies shown_ as its starting point.
    if (auto seeded = std::exchange(seed_, std::nullopt); seeded && seeded->first == filter_)
        apply(std::move(seeded->second));
    observation_ = std::make_unique<SessionListObservation>(store_, filter_, shown_);
    assign(running_, true, &SessionBrowserModel::isRunningChanged);
    detach(readRows(this, rowsTask_.begin(), observation_->queue()), "the session list");
}

void SessionBrowserModel::seed(const SessionFilter &filter, GroupedSessionList list) {
    // Both pointers are required because rows() and groups() dereference them.
    if (!running_ && list.rows && list.groups)
        seed_.emplace(filter, std::move(list));
}

void SessionBrowserModel::stop() {
    if (!running_)
        return;
    // Destroying the observation closes its queue, which wakes readRows(). With its token still
    // alive, the loop would take that for the query's own end and reset whatever observation a
    // restart had made.
    rowsTask_.cancel();
    observation_.reset();
    assign(running_, false, &SessionBrowserModel::isRunningChanged);
}

std::optional<SessionStatus> SessionBrowserModel::status(const SessionKey &key) const {
    const Statuses &all = statuses();
    if (auto found = all.find(key); found != all.end())
        return found->second;
    return std::nullopt;
}

void SessionBrowserModel::setFilter(SessionFilter filter) {
    // Stored before the restart, since start() reads filter_.
    if (!assign(filter_, std::move(filter), &SessionBrowserModel::filterChanged))
        return;
    stop();
    start();
    if (onFilterChange)
        onFilterChange();
}

QCoro::Task<> SessionBrowserModel::readRows(QPointer<SessionBrowserModel> self, Token token,
                                            AsyncQueue<GroupedListResult> queue) {
    while (true) {
        std::optional<GroupedListResult> result = co_await queue.next();
        // During the wait the model may have been destroyed, or the query stopped or replaced.
        if (!self || !token.alive())
            co_return;
        if (!result) {
            // The query ended by itself (after a failure): a later start subscribes again.
            self->observation_.reset();
            self->assign(self->running_, false, &SessionBrowserModel::isRunningChanged);
            co_return;
        }
        // A failure leaves the shown rows alone and the loop running; the next list clears it.
        if (auto *list = std::get_if<GroupedSessionList>(&*result))
            self->apply(std::move(*list));
        else
            self->assign(self->failure_, std::optional(std::get<CorvaneError>(*result)),
                         &SessionBrowserModel::failureChanged);
    }
}

void SessionBrowserModel::apply(GroupedSessionList list) {
    // Lists from the observation come indexed; one made otherwise is indexed here.
    if (list.rows && !list.hasIndex())
        list.index = SessionRowIndex::make(list.rows, shown_.index.get());
    // The index has no signal of its own, so it must be in place before rowsChanged sends
    // observers to read it.
    shown_.index = std::move(list.index);
    assign(shown_.rows, std::move(list.rows), &SessionBrowserModel::rowsChanged);
    assign(shown_.groups, std::move(list.groups), &SessionBrowserModel::groupsChanged);
    assign(failure_, std::optional<CorvaneError>(), &SessionBrowserModel::failureChanged);
    if (onRows)
        onRows(*shown_.rows);
    if (timesLaunch_)
        LaunchMetrics::recordBrowserReady();
}

} // namespace corvane::ui
