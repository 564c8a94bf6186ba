#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionListObservation.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/CorvaneError.h"
#include "model/SessionFilter.h"
#include "model/SessionKey.h"
#include "model/SessionStatus.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane::core {
class SessionStore;
}

namespace corvane::ui {

// One live query of the session store for one filter, with its latest result for a window's
// views: the rows in the store's order, the same rows grouped by project, and the failure of
// the query. Main thread only. Lists arrive compared and grouped from the observation's own
// thread, so a store change at any list size costs the main thread only a swap of pointers.
class SessionBrowserModel : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    using Statuses = std::unordered_map<SessionKey, SessionStatus>;

    // `timesLaunch`: every successful result goes to the launch timing, which logs the first.
    SessionBrowserModel(const core::SessionStore &store, SessionFilter filter, bool timesLaunch,
                        QObject *parent = nullptr);
    // Ends the store's observation: a released model leaves no query running behind it.
    ~SessionBrowserModel() override;

    // Subscribes unless a query runs already. A list seeded for the model's filter is shown at
    // once; the query's first list then replaces it only where the store changed since.
    void start();
    // A list read ahead for `filter` before the model existed, to show at the next start.
    void seed(const SessionFilter &filter, GroupedSessionList list);
    // Ends the query; what was shown stays.
    void stop();
    bool isRunning() const { return track(running_, &SessionBrowserModel::isRunningChanged); }

    const std::vector<SessionSummary> &rows() const {
        return *track(shown_.rows, &SessionBrowserModel::rowsChanged);
    }
    // Where each of rows() stands; made for exactly those rows, and replaced with them.
    const std::shared_ptr<const SessionRowIndex> &rowIndex() const {
        return track(shown_.index, &SessionBrowserModel::rowsChanged);
    }
    const std::vector<ProjectGroup> &groups() const {
        return *track(shown_.groups, &SessionBrowserModel::groupsChanged);
    }
    // The same groups, shared: what holds them keeps them as they are.
    const std::shared_ptr<const std::vector<ProjectGroup>> &sharedGroups() const {
        return track(shown_.groups, &SessionBrowserModel::groupsChanged);
    }
    // Hook-driven session state is not part of this system: it stays empty.
    const Statuses &statuses() const {
        return track(statuses_, &SessionBrowserModel::statusesChanged);
    }
    std::optional<SessionStatus> status(const SessionKey &key) const;
    const std::optional<CorvaneError> &failure() const {
        return track(failure_, &SessionBrowserModel::failureChanged);
    }

    const SessionFilter &filter() const {
        return track(filter_, &SessionBrowserModel::filterChanged);
    }
    // A different filter restarts the query (also on a stopped model) and then tells
    // onFilterChange; an equal one does nothing.
    void setFilter(SessionFilter filter);

    // Shows a delivered list: the rows task's whole share of the main thread's work per store
    // change.
    void apply(GroupedSessionList list);

    // Told every successful result, after rows and groups hold it.
    std::function<void(const std::vector<SessionSummary> &)> onRows;
    std::function<void()> onFilterChange;

Q_SIGNALS:
    void rowsChanged();
    void groupsChanged();
    void statusesChanged();
    void failureChanged();
    void filterChanged();
    void isRunningChanged();

private:
    static QCoro::Task<> readRows(QPointer<SessionBrowserModel> self, Token token,
                                  AsyncQueue<GroupedListResult> queue);

    const core::SessionStore &store_;
    SessionFilter filter_;
    bool timesLaunch_;
    // A list equal to the one shown arrives as the same shared list: comparing the pointers
    // is comparing the lists.
    GroupedSessionList shown_ = GroupedSessionList::empty();
    Statuses statuses_;
    std::optional<CorvaneError> failure_;
    bool running_ = false;
    std::optional<std::pair<SessionFilter, GroupedSessionList>> seed_;
    std::unique_ptr<SessionListObservation> observation_;
    TaskSlot rowsTask_{this};
};

} // namespace corvane::ui
