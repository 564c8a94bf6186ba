#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/WindowID.h"

#include <optional>

namespace corvane::ui {

class AppUpdates;
class UsageCounters;

// Whether, and in which window, the one-time question about sharing usage details is up: only
// the first window to appear in a run can carry it, only while self-update is available and
// checks automatically, and only until it is answered here or by the settings switch. It waits
// while the update component shows its own window or a quit is being decided. Main thread.
class UsageQuestion : public ObservableObject {
    Q_OBJECT

public:
    UsageQuestion(AppUpdates &updates, UsageCounters &usage, QObject *parent = nullptr);

    const std::optional<WindowID> &window() const {
        return track(window_, &UsageQuestion::windowChanged);
    }
    bool hasGoneUp() const { return track(hasGoneUp_, &UsageQuestion::hasGoneUpChanged); }
    bool heldForQuit() const { return track(heldForQuit_, &UsageQuestion::heldForQuitChanged); }
    AppUpdates &updates() const { return updates_; }
    UsageCounters &usage() const { return usage_; }

    void windowAppeared(const WindowID &window);
    bool isUp(const WindowID &window) const;
    void answer(bool share);
    void setHasGoneUp();
    void setHeldForQuit(bool held);

Q_SIGNALS:
    void windowChanged();
    void hasGoneUpChanged();
    void heldForQuitChanged();

private:
    AppUpdates &updates_;
    UsageCounters &usage_;
    std::optional<WindowID> window_;
    bool hasGoneUp_ = false;
    bool heldForQuit_ = false;
    bool decided_ = false;
};

} // namespace corvane::ui
