#pragma once

#include <QWidget>

namespace corvane::ui {

class AppSettings;
class AppUpdates;
class PlanUsageWatch;
class UsageCounters;

// The settings window's General tab: the Alt keys that act as Meta, programs' clipboard
// copies, the folding of older sessions, the plan-usage card's agents and, when the window was
// given the updates model, the update settings. Each control writes its model at once.
class GeneralSettingsView : public QWidget {
public:
    GeneralSettingsView(AppSettings &settings, PlanUsageWatch *planUsage, AppUpdates *updates,
                        UsageCounters *usage, QWidget *parent = nullptr);
};

} // namespace corvane::ui
