#include "CorvaneUI/Views/Workspace/MachineConnecting.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Workspace/SessionTexts.h"
#include "CorvaneUI/WindowModel/AppModel.h"

namespace corvane::ui::MachineConnecting {

void connectMachine(AppModel &app, const SessionSummary &session) {
    MachinesModel *machines = app.context().machines;
    const auto machine = SessionTexts::computerOf(app, session);
    if (!machines || !machine)
        return;
    detach(machines->connectMachine(*machine), "connecting a computer");
}

} // namespace corvane::ui::MachineConnecting
