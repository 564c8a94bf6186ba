/*
 * Provides the observable that tests read and change to watch notifications. Getters report the
 * read through track, and setters store through the helpers of the base class. A getter and its
 * setters must name the same signal, because that is what ties a recorded read to a later change.
 */
#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A small observable with one property of each kind of setter.
class SampleObservable : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(std::vector<std::string> names READ names NOTIFY namesChanged)
public:
    int count() const { return track(count_, &SampleObservable::countChanged); }
    const std::vector<std::string> &names() const {
        return track(names_, &SampleObservable::namesChanged);
    }

    bool setCount(int count) { return assign(count_, count, &SampleObservable::countChanged); }
    // Signals even when the value stays the same: setting 3 over 3 notifies here but not through
    // setCount.
    void setCountAlways(int count) { assignAlways(count_, count, &SampleObservable::countChanged); }
    void setNames(std::vector<std::string> names) {
        assign(names_, std::move(names), &SampleObservable::namesChanged);
    }
    const std::optional<std::string> &label() const {
        return track(label_, &SampleObservable::labelChanged);
    }
    void setLabel(std::optional<std::string> label) {
        assign(label_, std::move(label), &SampleObservable::labelChanged);
    }
    // Answers true only if there was a value to drop, so a second call returns false and sends no
    // signal.
    bool emptyLabel() { return assignNone(label_, &SampleObservable::labelChanged); }
    void addName(std::string name) {
        mutate(
            names_, [&](auto &names) { names.push_back(std::move(name)); },
            &SampleObservable::namesChanged);
    }

Q_SIGNALS:
    void countChanged();
    void namesChanged();
    void labelChanged();

private:
    int count_ = 0;
    std::vector<std::string> names_;
    std::optional<std::string> label_;
};

} // namespace corvane::ui::testing
