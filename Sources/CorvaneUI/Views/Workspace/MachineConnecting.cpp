/*
 * Looks up the session's computer and hands its connect task to detach, so the caller goes on
 * without a result; lacking the model or a computer, it does nothing.
 */
#include "CorvaneUI/Views/Workspace/MachineConnecting.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

namespace corvane::ui::MachineConnecting {

void connectMachine(const SessionTexts::Sources &window, const SessionSummary &session) {
    MachinesModel *machines = window.computers;
    const auto machine = SessionTexts::computerOf(window, session);
    if (!machines || !machine)
        return;
    detach(machines->connectMachine(*machine), "connecting a computer");
}

} // namespace corvane::ui::MachineConnecting
