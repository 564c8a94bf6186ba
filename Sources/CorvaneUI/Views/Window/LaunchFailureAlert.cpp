/*
 * Picks which launch failure to show and words its alert, from values alone and without keeping
 * state.
 */
#include "CorvaneUI/Views/Window/LaunchFailureAlert.h"

namespace corvane::ui {

std::optional<CorvaneError> LaunchFailureAlert::shown(const std::optional<CorvaneError> &runner,
                                                      const std::optional<CorvaneError> &shell) {
    return runner ? runner : shell;
}

AlertSpec LaunchFailureAlert::spec(const CorvaneError &failure) {
    AlertSpec alert{failure.userMessage(), {}, {}};
    // Advice wins even for a shell that did not start; with neither, the body stays empty.
    if (auto advice = failure.recoverySuggestion())
        alert.body = *advice;
    else if (const auto *shell = failure.as<CorvaneError::ShellNotStarted>())
        alert.body = shell->underlying;
    alert.buttons.push_back("OK");
    return alert;
}

} // namespace corvane::ui
