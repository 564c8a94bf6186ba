#pragma once

#include "CorvaneUI/Kit/ReadTracker.h"

#include <QMetaMethod>
#include <QObject>

#include <optional>
#include <utility>

namespace corvane::ui {

// The base of every observable model bound to the main thread. Each observed property is a
// Q_PROPERTY whose getter reads through track() and whose setter writes through assign(),
// assignAlways() or mutate(), so that observers hear of real changes only and read scopes learn
// what they depend on.
class ObservableObject : public QObject {
    Q_OBJECT
public:
    explicit ObservableObject(QObject *parent = nullptr) : QObject(parent) {}

protected:
    // Registers the read with the active tracker, if any, and hands the value back.
    template <class T, class C> const T &track(const T &value, void (C::*signal)()) const {
        if (ReadTracker *tracker = ReadTracker::current())
            tracker->record(this, QMetaMethod::fromSignal(signal));
        return value;
    }

    // Stores the value and notifies only when it differs from the stored one.
    template <class T, class C> bool assign(T &field, T value, void (C::*signal)()) {
        if (field == value)
            return false;
        field = std::move(value);
        Q_EMIT(static_cast<C *>(this)->*signal)();
        return true;
    }

    // Empties the optional field and notifies, unless it was empty. The same as assigning an
    // empty optional, without one: GCC 12 takes an empty temporary in a coroutine for unset.
    template <class T, class C> bool assignNone(std::optional<T> &field, void (C::*signal)()) {
        if (!field)
            return false;
        field.reset();
        Q_EMIT(static_cast<C *>(this)->*signal)();
        return true;
    }

    // Stores the value and notifies even when it equals the stored one.
    template <class T, class C> void assignAlways(T &field, T value, void (C::*signal)()) {
        field = std::move(value);
        Q_EMIT(static_cast<C *>(this)->*signal)();
    }

    // Edits the stored value in place and notifies.
    template <class T, class F, class C> void mutate(T &field, F edit, void (C::*signal)()) {
        edit(field);
        Q_EMIT(static_cast<C *>(this)->*signal)();
    }
};

} // namespace corvane::ui
