#pragma once

#include "CorvaneUI/Kit/WindowID.h"

#include "model/SessionKey.h"

#include <optional>
#include <vector>

namespace corvane::ui {

class AppModel;

// What a window's model asks of the registry that holds every window: whether the application is
// terminating, which window shows a session, and all windows in a fixed order. The registry
// implements it and hands itself to each model it makes.
class WindowPeers {
public:
    virtual ~WindowPeers() = default;

    virtual bool isTerminating() const = 0;
    virtual AppModel *modelShowing(const SessionKey &key) const = 0;
    // Every window's model, ordered by the window's UUID text.
    virtual std::vector<AppModel *> modelsInOrder() const = 0;
};

} // namespace corvane::ui
