/*
 * Completes the status bar's items with what depends on the machine and the runner: the folder as
 * seen on the session's computer, the run state and the cost. It works on items already filled
 * from the session, changing the folder only when the machine has a badge. Run state and cost are
 * written on every call, so a reused value keeps nothing from an earlier one.
 */
#include "CorvaneUI/Views/Workspace/StatusBarRun.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Usage/PlanUsagePresentation.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include <unicode/locid.h>

namespace corvane::ui {

namespace {

std::optional<StatusRunState> runState(const AppModel &app, const SessionRunner &runner,
                                       const SessionSummary &session) {
    const auto key = runner.lookup().runningKey(session);
    // Not running here: unknown only while another instance holding it stays silent.
    const bool unknown = key ? runner.lookup().isOwnStateUnknown(session)
                             : runner.elsewhere().runningElsewhere().isUnknown(session) ||
                                   runner.lookup().isOwnStateUnknown(session);
    // Tested before the missing key, so a session that does not run here can still read "Unknown"
    // instead of losing its run state.
    if (unknown)
        return StatusBarPresentation::unknownRunState(app.machines().machineName(session.machine()));
    if (!key)
        return std::nullopt;
    return StatusBarPresentation::runningState(runner.lookup().activity(session));
}

} // namespace

void StatusBarRun::fill(StatusBarItems &items, const AppModel &app, const SessionSummary &session) {
    if (const auto badge = app.machines().machineBadge(session.machine())) {
        // Stays empty without a machines model or while it holds no home for this machine; the
        // path is then shortened without one.
        std::optional<std::string> home;
        if (const MachinesModel *machines = app.context().machines)
            if (const auto found = machines->homes().find(badge->machine);
                found != machines->homes().end())
                home = found->second;
        StatusBarPresentation::onComputer(items, session, *badge, home);
    }
    const SessionRunner *runner = app.context().runner;
    items.run = runner ? runState(app, *runner, session) : std::nullopt;
    // Cleared ahead of the early return, or a session without a report would go on showing the
    // previous cost.
    items.cost.clear();
    items.costHelp.clear();
    const auto report = app.front().report(session);
    if (!report)
        return;
    // Three answers: yes, no, or empty while there is no runner or no plan watch to ask. The cost
    // wording receives that difference rather than a plain no.
    std::optional<bool> hasPlan;
    if (runner && runner->reports().planUsage())
        hasPlan = runner->reports().planUsage()->hasPlan(report->provider);
    if (const auto cost =
            PlanUsagePresentation::sessionCost(*report, hasPlan, icu::Locale::getDefault())) {
        items.cost = cost->text;
        items.costHelp = cost->help;
    }
}

} // namespace corvane::ui
