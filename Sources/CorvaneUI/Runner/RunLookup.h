#pragma once

#include "CorvaneUI/Runner/RunTable.h"
#include "model/MachineID.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class ElsewhereSessions;
class RunSurvey;
class RunnerContext;

// What the window reads of the runs: which run a listed session has, whether it lives, what it
// is doing, and whether its state can be known while its computer is away. Answers from the
// table, the survey's unanswered computers and the sessions running elsewhere, as they stand;
// nothing here changes a run. Main thread; a part of the session runner, living as long as it.
class RunLookup {
public:
    using Running = RunTable::Running;

    RunLookup(const RunnerContext &context, const RunTable &table, const RunSurvey &survey,
              const ElsewhereSessions &elsewhere);

    // The runs, read here and edited by the runner's parts that take the table.
    const RunTable &table() const { return table_; }
    const std::vector<Running> &running() const { return table_.runs(); }

    // The run in place, found through the table's index; valid until the table next changes.
    const Running *entry(const SessionKey &key) const;
    std::optional<Running> running(const SessionKey &key) const;
    bool isLive(const SessionKey &key) const;
    // The live runs, oldest launch first.
    std::vector<Running> liveSessions() const;
    std::optional<SessionKey> runningKey(const SessionSummary &summary) const;
    std::optional<SessionKey> heldKey(const SessionSummary &summary) const;
    // A live run on another computer whose state cannot be told now: the computer is away, or
    // its last survey went unanswered.
    bool isStateUnknown(const Running &run) const;
    // The same for the listed session's own run, or its held run whose link to the computer
    // dropped.
    bool isOwnStateUnknown(const SessionSummary &summary) const;
    // A session with no run here whose running elsewhere cannot be told.
    bool isRunningStateUnknown(const SessionSummary &summary) const;
    // Whether the session's computer is this one or one with a connection.
    bool machineConnected(const SessionKey &key) const;
    // The computer's name as the person gave it, or a stand-in.
    std::string machineName(const MachineID &machine) const;
    // The activity of the listed session's run, read through that run's own change signal.
    std::optional<ReportedActivity> activity(const SessionSummary &summary) const;

private:
    bool isUnanswered(const Running &run) const;

    const RunnerContext &context_;
    const RunTable &table_;
    const RunSurvey &survey_;
    const ElsewhereSessions &elsewhere_;
};

} // namespace corvane::ui
