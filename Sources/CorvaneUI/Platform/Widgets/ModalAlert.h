#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QAction;
class QObject;
class QWidget;

namespace corvane::ui::ModalAlert {

// Shows the question as a warning, window-modal over `parent` (application-modal without one),
// in front and active, and answers the index of the chosen button, or nothing when it was closed
// without one. Return presses the question's default button (never a destructive one), Escape the
// one titled "Cancel". It never runs a nested event loop: other work goes on while the question is
// up.
//
// A question about a state that can pass by itself goes with `closesWith`: once that object is
// destroyed the question closes, answering nothing. A question that goes with its window answers
// nothing too.
QCoro::Task<std::optional<int>> ask(AlertSpec spec, QWidget *parent = nullptr,
                                    QObject *closesWith = nullptr);

// The same alert for what the application says by itself, not in answer to a gesture: in front
// over `parent` as a question is, but modeless, so that the window behind goes on taking its
// menus, keys and close button while it is up. `keys` (the window's quit key, say) work from the
// alert as they do in the window. Answers as `ask` does.
QCoro::Task<std::optional<int>> tell(AlertSpec spec, QWidget *parent, QObject *closesWith,
                                     QList<QAction *> keys);

} // namespace corvane::ui::ModalAlert
