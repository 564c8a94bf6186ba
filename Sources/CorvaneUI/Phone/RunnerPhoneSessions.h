#pragma once

#include "CorvaneUI/Phone/PhoneConsoleSessions.h"

#include <memory>

namespace corvane::ui {

class SessionRunner;

// The session runner as the phone console's sessions port.
std::unique_ptr<PhoneConsoleSessions> phoneSessions(SessionRunner &runner);

} // namespace corvane::ui
