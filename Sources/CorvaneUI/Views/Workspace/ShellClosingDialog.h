#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace corvane::ui {

class ShellActions;

// Asks before shells that still run a program are closed: shown while the window model holds
// the closing question. "Close" (or "Close All") confirms; Cancel, Escape or any other way the
// question goes away clears it and closes nothing. One per window.
class ShellClosingDialog : public QObject {
public:
    // How a question is shown over the window: it answers the chosen button's index, or nothing.
    using Ask = std::function<QCoro::Task<std::optional<int>>(AlertSpec)>;

    // The question is asked through `ask` (none: never asked); its answer goes to `actions`.
    ShellClosingDialog(Ask ask, ShellActions &actions, QObject *parent);

    bool isAsking() const { return asking_.has_value(); }

private:
    void render();

    Ask ask_;
    ShellActions &actions_;
    // The question being asked now, so that it is asked once.
    std::optional<Uuid> asking_;
};

} // namespace corvane::ui
