#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "model/ExecutionID.h"
#include "model/SessionReport.h"

#include <unordered_map>

namespace corvane::ui {

// The watch of the agents' plan-usage limits. Main thread.
class PlanUsageWatch : public ObservableObject {
    Q_OBJECT

public:
    explicit PlanUsageWatch(QObject *parent = nullptr);

    // The reports of one refresh of the runner's runs.
    virtual void observe(const std::unordered_map<ExecutionID, SessionReport> &reports);
};

} // namespace corvane::ui
