#include "CorvaneUI/Views/Window/HeldKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace corvane::ui {

HeldKeys::HeldKeys() = default;
HeldKeys::~HeldKeys() = default;

void HeldKeys::hold(const QKeyEvent &press) {
    presses_.emplace_back(press.clone());
}

void HeldKeys::giveTo(QWidget &view) {
    // Taken first: a press given may move the keyboard on and have the window hold keys anew.
    std::vector<std::unique_ptr<QKeyEvent>> presses = std::move(presses_);
    presses_.clear();
    const QPointer<QWidget> to(&view);
    for (const auto &press : presses) {
        if (!to)
            return;
        QCoreApplication::sendEvent(to, press.get());
    }
}

void HeldKeys::drop() {
    presses_.clear();
}

} // namespace corvane::ui
