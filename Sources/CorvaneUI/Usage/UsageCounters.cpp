#include "CorvaneUI/Usage/UsageCounters.h"

namespace corvane::ui {

UsageCounters::UsageCounters(QObject *parent) : ObservableObject(parent) {}

void UsageCounters::record(const UsageWeek::Event &) {}

} // namespace corvane::ui
