#pragma once

#include "CorvaneCore/System/StopMode.h"

#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

// What the process manager tells of its executions. Kept apart
// from the manager so that the interface, which only listens and asks, does not compile it.
namespace corvane::core {

// What subscribers learn of executions.
class ExecutionEvent {
public:
    enum class Kind { started, activity, exited, shellEnded, consoleEnded };

    static ExecutionEvent started(Execution execution) {
        return ExecutionEvent(Kind::started, std::move(execution));
    }
    static ExecutionEvent activity(ExecutionID execution, Date at) {
        return ExecutionEvent(Kind::activity, Activity{std::move(execution), at});
    }
    static ExecutionEvent exited(Execution execution) {
        return ExecutionEvent(Kind::exited, std::move(execution));
    }
    static ExecutionEvent shellEnded(Execution execution) {
        return ExecutionEvent(Kind::shellEnded, std::move(execution));
    }
    static ExecutionEvent consoleEnded(Execution execution) {
        return ExecutionEvent(Kind::consoleEnded, std::move(execution));
    }

    Kind kind() const { return kind_; }
    // The execution of every case but `activity`.
    const Execution *execution() const { return std::get_if<Execution>(&payload_); }
    // The identity the event is about, in every case.
    ExecutionID executionID() const;
    // The time of an `activity` output.
    std::optional<Date> at() const;

    bool operator==(const ExecutionEvent &) const = default;

private:
    struct Activity {
        ExecutionID execution;
        Date at;
        bool operator==(const Activity &) const = default;
    };

    ExecutionEvent(Kind kind, std::variant<Execution, Activity> payload)
        : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::variant<Execution, Activity> payload_;
};

// Hands each posted event to every current subscriber, without bound and in posting order per
// posting thread. A subscriber that stops reading is removed.
class ExecutionEventHub : public std::enable_shared_from_this<ExecutionEventHub> {
public:
    // Registered before it returns: every event posted afterwards reaches the stream.
    Stream<ExecutionEvent> subscribe();
    void post(const ExecutionEvent &event);
    std::size_t subscriberCount() const;

    // An execution's output and end can come before the launch that made it has announced it;
    // its events wait from here until `release`, so that no subscriber hears of an execution
    // before its start.
    void holdBack(const ExecutionID &execution);
    // Posts `first` when given, then what waited, and lets the execution's events through.
    void release(const ExecutionID &execution, const std::optional<ExecutionEvent> &first);
    // Forgets what waited for an execution that is never announced.
    void discardHeld(const ExecutionID &execution);

private:
    std::vector<StreamContinuation<ExecutionEvent>> receiversLocked() const;

    // Taken around each delivery, so that every subscriber gets events in one order.
    std::mutex delivery_;
    mutable std::mutex lock_;
    std::uint64_t nextSubscription_ = 0;
    std::map<std::uint64_t, StreamContinuation<ExecutionEvent>> continuations_;
    std::unordered_map<ExecutionID, std::vector<ExecutionEvent>> held_;
};

} // namespace corvane::core
