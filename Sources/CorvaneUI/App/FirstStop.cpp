/*
 * Loads one stored flag at construction and writes it back only on the change from false to true,
 * so repeated calls never touch the store.
 */
#include "CorvaneUI/App/FirstStop.h"

#include "CorvaneUI/Platform/DefaultsStore.h"

namespace corvane::ui {

FirstStop::FirstStop(DefaultsStore *defaults, QObject *parent)
    : ObservableObject(parent), defaults_(defaults),
      hasExplained_(defaults ? defaults->boolean(key).value_or(false) : true) {}

void FirstStop::explained() {
    if (!assign(hasExplained_, true, &FirstStop::hasExplainedChanged))
        return;
    if (defaults_)
        defaults_->setBoolean(key, true);
}

} // namespace corvane::ui
