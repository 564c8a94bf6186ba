#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <QCoro/QCoroTask>

#include <optional>

class QObject;
class QWidget;

namespace corvane::ui::ModalAlert {

// Shows the question as a warning, window-modal over `parent` (application-modal without one),
// in front and active, and answers the index of the chosen button, or nothing when it was closed
// without one. Return presses the first button, Escape the one titled "Cancel". It never runs a
// nested event loop: other work goes on while the question is up.
//
// A question about a state that can pass by itself goes with `closesWith`: once that object is
// destroyed the question closes, answering nothing.
QCoro::Task<std::optional<int>> ask(AlertSpec spec, QWidget *parent = nullptr,
                                    QObject *closesWith = nullptr);

} // namespace corvane::ui::ModalAlert
