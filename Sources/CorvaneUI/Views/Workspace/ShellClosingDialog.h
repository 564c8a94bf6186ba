#pragma once

#include "model/Uuid.h"

#include <QObject>

#include <optional>

namespace corvane::ui {

class ShellActions;
struct WindowContext;

// Asks before shells that still run a program are closed: shown while the window model holds
// the closing question. "Close" (or "Close All") confirms; Cancel, Escape or any other way the
// question goes away clears it and closes nothing. One per window.
class ShellClosingDialog : public QObject {
public:
    // The question is asked through `context`; its answer goes to `actions`.
    ShellClosingDialog(const WindowContext &context, ShellActions &actions, QObject *parent);

    bool isAsking() const { return asking_.has_value(); }

private:
    void render();

    const WindowContext &context_;
    ShellActions &actions_;
    // The question being asked now, so that it is asked once.
    std::optional<Uuid> asking_;
};

} // namespace corvane::ui
