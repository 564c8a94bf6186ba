#pragma once

#include "CorvaneCore/Execution/RemoteHostingEvent.h"

namespace corvane::ui {

// What the remote half of the process manager tells the runner about a computer's hosting: the
// core's own event, so that the process manager's stream reaches the runner unchanged.
using RemoteHostingEvent = core::RemoteHostingEvent;

} // namespace corvane::ui
