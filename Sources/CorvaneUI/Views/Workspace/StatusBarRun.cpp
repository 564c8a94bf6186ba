#include "CorvaneUI/Views/Workspace/StatusBarRun.h"

#include "CorvaneUI/Usage/PlanUsagePresentation.h"
#include "CorvaneUI/WindowModel/RunController.h"

#include <unicode/locid.h>

namespace corvane::ui {

namespace {

std::optional<StatusRunState> runState(const RunController &run) {
    if (run.isStateUnknown())
        return StatusBarPresentation::unknownRunState(run.machineName());
    if (!run.isRunning())
        return std::nullopt;
    return StatusBarPresentation::runningState(run.activity());
}

} // namespace

void StatusBarRun::fill(StatusBarItems &items, const RunController &run) {
    const auto &session = run.session();
    if (!session)
        return;
    if (const auto badge = run.machineBadge())
        StatusBarPresentation::onComputer(items, *session, *badge, run.machineHome());
    items.run = runState(run);
    items.cost.clear();
    items.costHelp.clear();
    const auto report = run.report();
    if (!report)
        return;
    if (const auto cost =
            PlanUsagePresentation::sessionCost(*report, run.hasPlan(), icu::Locale::getDefault())) {
        items.cost = cost->text;
        items.costHelp = cost->help;
    }
}

} // namespace corvane::ui
