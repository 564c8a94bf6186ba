#pragma once

#include <QWidget>

namespace corvane::ui {

class AppUpdates;
class UsageCounters;

// The "Usage details:" switch of the update settings, its explanation, the notice while update
// checks are off and the way to what is sent. The switch also answers the one-time question.
class UsageSharingView : public QWidget {
public:
    UsageSharingView(AppUpdates &updates, UsageCounters &usage, QWidget *parent = nullptr);
};

} // namespace corvane::ui
