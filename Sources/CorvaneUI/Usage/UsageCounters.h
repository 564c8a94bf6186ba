#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "model/UsageWeek.h"

namespace corvane::ui {

// The anonymous weekly usage counts of the application. Main thread.
class UsageCounters : public ObservableObject {
    Q_OBJECT

public:
    explicit UsageCounters(QObject *parent = nullptr);

    virtual void record(const UsageWeek::Event &event);
};

} // namespace corvane::ui
