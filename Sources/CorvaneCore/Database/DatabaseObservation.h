#pragma once

#include <exception>
#include <memory>
#include <thread>

namespace corvane::core {

class SQLiteConnection;

namespace detail {

// The type-erased part of an observation that DatabasePool::observe builds: fetch runs inside a
// read and keeps its result; deliver hands the kept result to the observer, outside the read.
struct ObservationBody {
    virtual ~ObservationBody() = default;
    virtual void fetch(SQLiteConnection &connection) = 0;
    virtual void deliver() = 0;
    virtual void fail(const std::exception &error) = 0;
};

struct ObservationState;

} // namespace detail

// The handle of a value observation (DatabasePool::observe). The observation runs while the
// handle lives: destroying it, or cancel(), stops it and waits for a fetch or delivery under
// way to finish, so no callback runs after it returns. Called from inside the observation's
// own callback it stops the observation once that callback returns.
//
// Never destroy the handle while holding a lock that the callbacks take.
class DatabaseObservation {
public:
    DatabaseObservation() = default;
    DatabaseObservation(DatabaseObservation &&other) noexcept = default;
    DatabaseObservation &operator=(DatabaseObservation &&other) noexcept;
    DatabaseObservation(const DatabaseObservation &) = delete;
    DatabaseObservation &operator=(const DatabaseObservation &) = delete;
    ~DatabaseObservation() { cancel(); }

    void cancel() noexcept;
    // Whether the handle still holds a running observation (it may have ended on an error).
    bool isActive() const noexcept;

private:
    friend class DatabasePool;
    DatabaseObservation(std::shared_ptr<detail::ObservationState> state, std::jthread thread);

    std::shared_ptr<detail::ObservationState> state_;
    std::jthread thread_;
};

} // namespace corvane::core
