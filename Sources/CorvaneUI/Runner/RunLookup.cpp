/*
 * Answers questions about runs without changing them, by combining the run table, the connected
 * computers, the last survey and the sessions running elsewhere. A question about a listed session
 * goes from its summary to a key through runningKey or heldKey, and from the key to the run
 * through entry. isStateUnknown and isOwnStateUnknown then rest on isUnanswered, which weighs the
 * connection before the survey. Nothing is cached here, so the four objects held by reference must
 * outlive this one.
 */
#include "CorvaneUI/Runner/RunLookup.h"

#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunnerContext.h"

namespace corvane::ui {

RunLookup::RunLookup(const RunnerContext &context, const RunTable &table, const RunSurvey &survey,
                     const ElsewhereSessions &elsewhere)
    : context_(context), table_(table), survey_(survey), elsewhere_(elsewhere) {}

const RunLookup::Running *RunLookup::entry(const SessionKey &key) const {
    return table_.find(key);
}

std::optional<RunLookup::Running> RunLookup::running(const SessionKey &key) const {
    if (const auto *run = entry(key))
        return *run;
    return std::nullopt;
}

bool RunLookup::isLive(const SessionKey &key) const {
    return table_.isLive(key);
}

std::vector<RunLookup::Running> RunLookup::liveSessions() const {
    return table_.liveSessions();
}

std::optional<SessionKey> RunLookup::runningKey(const SessionSummary &summary) const {
    return table_.runningKey(summary);
}

std::optional<SessionKey> RunLookup::heldKey(const SessionSummary &summary) const {
    return table_.heldKey(summary);
}

// Away, or connected but silent at the last survey.
bool RunLookup::isUnanswered(const Running &run) const {
    // A run without a machine also comes out as unanswered, so callers first settle that the run
    // is remote: isStateUnknown by its machine, isOwnStateUnknown by its remoteDirect host.
    auto machine = run.session.machine();
    auto computers = context_.machines();
    if (!machine || !computers || !computers->isConnected(*machine))
        return true;
    return survey_.unansweredInstances().contains(run.instance());
}

bool RunLookup::isStateUnknown(const Running &run) const {
    if (!run.isLive() || !run.session.machine())
        return false;
    return isUnanswered(run);
}

bool RunLookup::isOwnStateUnknown(const SessionSummary &summary) const {
    // A running run that is found decides alone, even when its answer is false; the held run is
    // not consulted then.
    if (auto key = runningKey(summary))
        if (const auto *run = entry(*key))
            return isStateUnknown(*run);
    auto key = heldKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    // An ended run qualifies only if its exit is a dropped connection on a remoteDirect host:
    // losing the link does not prove that the process over there ended. Any other exit is a known
    // end and gives false.
    if (!run || !run->execution.exit() ||
        run->execution.exit()->kind() != ExitStatus::Kind::connectionDropped ||
        run->execution.host().kind() != ExecutionHost::Kind::remoteDirect)
        return false;
    return isUnanswered(*run);
}

bool RunLookup::isRunningStateUnknown(const SessionSummary &summary) const {
    return !runningKey(summary) && elsewhere_.runningElsewhere().isUnknown(summary);
}

bool RunLookup::machineConnected(const SessionKey &key) const {
    return context_.machineConnected(key);
}

std::string RunLookup::machineName(const MachineID &machine) const {
    return context_.machineName(machine);
}

std::optional<ReportedActivity> RunLookup::activity(const SessionSummary &summary) const {
    auto key = runningKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run)
        return std::nullopt;
    return table_.activityOf(*run);
}

} // namespace corvane::ui
