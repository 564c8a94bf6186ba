#pragma once

#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "model/SessionSummary.h"

namespace corvane::ui {

namespace MachineConnecting {

// Asks the session's computer (its run's, else the one its key names) to connect now. Nothing
// happens for a session on this computer or without computers; the outcome is not awaited: the
// computer's state, and so what the window says about it, follows on its own.
void connectMachine(const SessionTexts::Sources &window, const SessionSummary &session);

} // namespace MachineConnecting

} // namespace corvane::ui
