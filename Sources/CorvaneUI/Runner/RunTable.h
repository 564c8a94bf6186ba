#pragma once

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/PendingExits.h"
#include "CorvaneUI/Runner/RunActivitySignal.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/ProjectKey.h"
#include "model/ProviderInstance.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::ui {

// The runs the application shows, one per session, and the ends of executions that came before
// their run was recorded. Every edit goes through this table: each one tells `changed` except an
// activity's, which tells only that run's own signal. Owned by the session runner; its
// collaborators edit it by reference. Main thread.
class RunTable : public ObservableObject {
    Q_OBJECT

public:
    // One run shown in the application: a session and the process that runs it.
    struct Running {
        SessionKey session;
        Execution execution;
        std::optional<std::string> conversationID{};
        std::string displayName{};
        std::optional<ProjectKey> project{};
        std::optional<ProjectKey> parentProject{};
        std::vector<UserProjectID> userProjects{};
        bool userProjectsConfirmed = false;
        std::unordered_set<core::LiveConversation> writing{};
        std::unordered_set<std::string> bridges{};
        std::optional<ReportedActivity> activity{};

        const ExecutionID &id() const { return execution.id(); }
        bool isLive() const { return !execution.exit().has_value(); }
        ProviderInstance instance() const { return {session.machine(), execution.provider()}; }

        bool operator==(const Running &) const = default;
    };
    // An edit of one run's fields; an edit of every run says whether it changed the run.
    using Edit = std::function<void(Running &)>;
    using EditEach = std::function<bool(Running &)>;

    explicit RunTable(QObject *parent = nullptr);
    ~RunTable();

    // --- Finding ---

    const std::vector<Running> &runs() const { return track(runs_, &RunTable::changed); }
    // The run in place, found through an index; valid until the table next changes.
    const Running *find(const SessionKey &key) const;
    const Running *find(const ExecutionID &execution) const;
    bool isLive(const SessionKey &key) const;
    // The live runs, oldest launch first.
    std::vector<Running> liveSessions() const;
    // The run of the listed session: its own when live, else the newest live run that writes
    // some segment of its conversation, else the newest live one that belongs to it.
    std::optional<SessionKey> runningKey(const SessionSummary &summary) const;
    // As `runningKey`, then the session's own ended run, then the newest ended one of it.
    std::optional<SessionKey> heldKey(const SessionSummary &summary) const;
    // The session's own live run, else the newest live run that writes it.
    std::optional<SessionKey> writerKey(const SessionSummary &summary) const;

    // --- Editing ---

    // Records the run under the key, in place of the key's run if it has one, with the end of
    // its execution if that came first. Returns the run as recorded.
    Running insert(Running run, const SessionKey &key);
    // Edits the key's (or the execution's) run; false, and no change told, when there is none.
    bool update(const SessionKey &key, const Edit &edit);
    bool update(const ExecutionID &execution, const Edit &edit);
    // Edits every run and tells one change when any edit says it changed its run.
    void updateEach(const EditEach &edit);
    void remove(const SessionKey &key);
    // Keeps the end of an execution whose run is not recorded yet, for its insert to claim.
    void keepEarlyEnd(const Execution &ended);

    // --- Activity ---

    // A run's activity, read through that run's own change signal.
    const std::optional<ReportedActivity> &activityOf(const Running &run) const;
    // Sets each listed run's activity in place, telling only the signals of the runs whose
    // activity changed, and lets go of the signals of runs no longer recorded.
    void fileActivities(
        const std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>> &filed);

Q_SIGNALS:
    void changed();
    // What some run writes changed; told by the survey that files it.
    void writingChanged();

private:
    Running *editable(const SessionKey &key);
    Running *editable(const ExecutionID &execution);
    void told();

    std::vector<Running> runs_;
    PendingExits earlyEnds_;
    // One change signal per run's activity, made on first read and dropped with the run.
    mutable std::unordered_map<ExecutionID, std::unique_ptr<RunActivitySignal>> activitySignals_;
    // Where each session's first run stands in `runs_`, for `find`, which every listed row asks;
    // rebuilt after the table changed.
    mutable std::unordered_map<SessionKey, std::size_t> index_;
    mutable bool indexValid_ = false;
};

} // namespace corvane::ui
