#pragma once

#include "CorvaneUI/Kit/LiveUpdate.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace corvane::ui {

// A view's live rendering that starts over when the view is handed a new value: what the old
// rendering watched is let go, and the new one watches what it reads. A view whose value it
// renders was set from outside needs this; a rendering that read nothing would watch nothing.
class LiveScope {
public:
    ~LiveScope() { delete scope_.data(); }

    void rebind(QObject *owner, std::function<void()> render) {
        delete scope_.data();
        scope_ = new QObject(owner);
        LiveUpdate::bind(scope_.data(), std::move(render));
    }

private:
    QPointer<QObject> scope_;
};

} // namespace corvane::ui
