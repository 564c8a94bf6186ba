#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

namespace corvane::ui {

class DefaultsStore;

// Whether the user has been given the explanation that the first stop question carries,
// remembered across launches. Main thread only.
class FirstStop : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool hasExplained READ hasExplained NOTIFY hasExplainedChanged)
public:
    static constexpr const char *key = "Onboarding.FirstStopExplained";

    // Without a store the explanation counts as given.
    explicit FirstStop(DefaultsStore *defaults, QObject *parent = nullptr);

    bool hasExplained() const { return track(hasExplained_, &FirstStop::hasExplainedChanged); }
    void explained();

Q_SIGNALS:
    void hasExplainedChanged();

private:
    DefaultsStore *defaults_;
    bool hasExplained_;
};

} // namespace corvane::ui
