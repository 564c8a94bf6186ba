#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "model/MachineID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane::ui {

// What a part of the session runner needs of the runner that owns it, beyond the table of runs
// and the sibling parts it is handed at construction: the remote computers, recording and
// forgetting runs (which reach every part), and a fresh survey of what the runs do (the survey
// stands above the parts that ask for it). The session runner is the one owner; a test may give
// a part another.
//
// Main thread; none of the steps throws. A part lives exactly as long as its owner, so it may
// keep the context by reference.
class RunnerContext {
public:
    using Running = RunTable::Running;

    // What forgetting an ended run lets go of: the run, with its line in the running table, its
    // turns and its view proof; or its execution alone (its terminal, stream and process
    // record), for a run about to be replaced.
    enum class Forget { run, executionOnly };

    virtual ~RunnerContext() = default;

    // --- The remote computers ---

    // Held weakly; absent until the window models set them.
    virtual std::shared_ptr<RunnerMachines> machines() const = 0;
    // Whether the session's computer is this one or one with a connection.
    bool machineConnected(const SessionKey &key) const;
    // The computer's name as the person gave it, or a stand-in.
    std::string machineName(const MachineID &machine) const;

    // --- Runs ---

    // Records the run under the key, as the table does, and tells the window models.
    virtual void record(Running run, const SessionKey &key) = 0;
    // Lets go of an ended run (a live one is kept); everything but the process record's
    // discard happens before the one await.
    virtual QCoro::Task<> forget(SessionKey key, Forget what) = 0;
    // Surveys the live sessions and files what it finds.
    virtual QCoro::Task<> refreshSurvey() = 0;

protected:
    RunnerContext() = default;
    RunnerContext(const RunnerContext &) = default;
    RunnerContext &operator=(const RunnerContext &) = default;
};

} // namespace corvane::ui
