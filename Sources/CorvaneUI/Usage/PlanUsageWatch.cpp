#include "CorvaneUI/Usage/PlanUsageWatch.h"

namespace corvane::ui {

PlanUsageWatch::PlanUsageWatch(QObject *parent) : ObservableObject(parent) {}

void PlanUsageWatch::observe(const std::unordered_map<ExecutionID, SessionReport> &) {}

} // namespace corvane::ui
