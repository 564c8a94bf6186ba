#pragma once

#include "model/ExitStatus.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace corvane {

// What a session is doing.
class SessionState {
public:
    // Declaration order is also the order hashing feeds.
    enum class Kind {
        running,
        waitingForInput,
        waitingForPermission,
        // Alive and reporting itself idle, not working on a turn.
        idle,
        exited,
        // In a process the application does not hold.
        runningExternally,
        // A past conversation with no process.
        historical,
        unknown,
    };

    static SessionState running() { return SessionState(Kind::running); }
    static SessionState waitingForInput() { return SessionState(Kind::waitingForInput); }
    static SessionState waitingForPermission() { return SessionState(Kind::waitingForPermission); }
    static SessionState idle() { return SessionState(Kind::idle); }
    static SessionState exited(std::optional<ExitStatus> status) {
        return SessionState(Kind::exited, status);
    }
    static SessionState runningExternally() { return SessionState(Kind::runningExternally); }
    static SessionState historical() { return SessionState(Kind::historical); }
    static SessionState unknown() { return SessionState(Kind::unknown); }

    Kind kind() const { return kind_; }
    // How an `exited` process ended, when known; always absent for the other cases.
    const std::optional<ExitStatus> &exitStatus() const { return exitStatus_; }

    bool operator==(const SessionState &) const = default;

private:
    explicit SessionState(Kind kind, std::optional<ExitStatus> status = std::nullopt)
        : kind_(kind), exitStatus_(status) {}

    Kind kind_;
    std::optional<ExitStatus> exitStatus_;
};

// Why a session needs the person.
class AttentionReason {
public:
    // Declaration order is also the order hashing feeds.
    enum class Kind { permissionRequested, waitingForInput, exitedUnexpectedly };

    static AttentionReason permissionRequested() {
        return AttentionReason(Kind::permissionRequested);
    }
    // The agent asked the person a question.
    static AttentionReason waitingForInput() { return AttentionReason(Kind::waitingForInput); }
    static AttentionReason exitedUnexpectedly(ExitStatus status) {
        return AttentionReason(Kind::exitedUnexpectedly, status);
    }

    Kind kind() const { return kind_; }
    // The status of an `exitedUnexpectedly` reason; absent for the other cases.
    const std::optional<ExitStatus> &exitStatus() const { return exitStatus_; }

    // "Needs permission", "Needs an answer" or "Exited unexpectedly".
    std::string_view summary() const;

    bool operator==(const AttentionReason &) const = default;

private:
    explicit AttentionReason(Kind kind, std::optional<ExitStatus> status = std::nullopt)
        : kind_(kind), exitStatus_(status) {}

    Kind kind_;
    std::optional<ExitStatus> exitStatus_;
};

// One source's report of what a session is doing.
struct ReportedActivity {
    SessionState state;
    // Present when the session needs the person.
    std::optional<AttentionReason> attention;

    ReportedActivity(SessionState state, std::optional<AttentionReason> attention)
        : state(state), attention(attention) {}

    bool isBlocked() const { return attention.has_value(); }
    bool isWaitingForPerson() const {
        return state.kind() == SessionState::Kind::waitingForInput || attention.has_value();
    }
    // The agent finished its turn and nothing else asks for the person.
    bool isFinishedTurn() const {
        return state.kind() == SessionState::Kind::waitingForInput && !attention.has_value();
    }

    // Of two reports of one session's activity, the one to show: a call for the person wins
    // (the first one when both call), then a running state over one that is not.
    static ReportedActivity louder(const ReportedActivity &a, const ReportedActivity &b);

    bool operator==(const ReportedActivity &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::SessionState> {
    std::size_t operator()(const corvane::SessionState &state) const noexcept;
};

template <> struct std::hash<corvane::AttentionReason> {
    std::size_t operator()(const corvane::AttentionReason &reason) const noexcept;
};

template <> struct std::hash<corvane::ReportedActivity> {
    std::size_t operator()(const corvane::ReportedActivity &activity) const noexcept;
};
