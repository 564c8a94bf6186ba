#pragma once

#include <QWidget>

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class AppUpdates;
class UsageCounters;

// The foot of the General tab: the daily check and install-at-quit switches, "Check Now", the
// last check and what happens next, and the usage details that ride on update checks; or, for a
// copy that cannot update itself, only the reason. All of it is the updates model's.
class UpdateSettingsView : public QWidget {
public:
    // The usage details row shows only with the counters; `clock` tells how long ago the last
    // check was.
    UpdateSettingsView(AppUpdates &updates, UsageCounters *usage, const WallClock &clock,
                       QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppUpdates &updates_;
};

} // namespace corvane::ui
