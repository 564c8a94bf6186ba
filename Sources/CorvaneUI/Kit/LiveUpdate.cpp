/*
 * Repeats a render when values it read change: each tracked run's change callback starts the next
 * tracked run.
 */
#include "CorvaneUI/Kit/LiveUpdate.h"

#include "CorvaneUI/Kit/Tracking.h"

#include <QPointer>

#include <memory>

namespace corvane::ui {

namespace {

void renderAndWatch(QPointer<QObject> owner, std::shared_ptr<std::function<void()>> render) {
    // A destroyed owner reads as null here, which ends the chain of runs.
    if (!owner)
        return;
    Tracking::run(
        *render, [owner, render] { renderAndWatch(owner, render); }, owner.data());
}

} // namespace

void LiveUpdate::bind(QObject *owner, std::function<void()> render) {
    renderAndWatch(owner, std::make_shared<std::function<void()>>(std::move(render)));
}

void LiveUpdate::renderDue(QObject &root) {
    Tracking::deliverDue(root);
}

} // namespace corvane::ui
