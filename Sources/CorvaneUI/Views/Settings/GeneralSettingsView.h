#pragma once

#include "model/ProviderID.h"

#include <QWidget>

#include <map>

class QButtonGroup;
class QCheckBox;
class QVBoxLayout;

namespace corvane {
class WallClock;
} // namespace corvane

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
    // `clock` is the application's, for the update settings' last check.
    GeneralSettingsView(AppSettings &settings, PlanUsageWatch *planUsage, AppUpdates *updates,
                        UsageCounters *usage, const WallClock &clock, QWidget *parent = nullptr);

private:
    // The choice of Alt keys that act as Meta, with its note; answers the choice's buttons.
    QButtonGroup *addMetaChoices(QVBoxLayout &column, AppSettings &settings);
    // A toggle per agent for the plan-usage card, with its note.
    std::map<ProviderID, QCheckBox *> addPlanUsageToggles(QVBoxLayout &column,
                                                          PlanUsageWatch &planUsage);
};

} // namespace corvane::ui
