#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include "model/CorvaneError.h"

#include <optional>

namespace corvane::ui::LaunchFailureAlert {

// The failure to show: the runner's last launch failure, else the last shell that did not start.
std::optional<CorvaneError> shown(const std::optional<CorvaneError> &runner,
                                  const std::optional<CorvaneError> &shell);

// Title: the user message; message: the advice, or what went wrong starting a shell; "OK".
AlertSpec spec(const CorvaneError &failure);

} // namespace corvane::ui::LaunchFailureAlert
