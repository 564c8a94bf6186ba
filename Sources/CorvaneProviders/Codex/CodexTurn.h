#pragma once

#include "model/Date.h"
#include "model/ReportedActivity.h"

#include <simdjson.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane::providers {

// The reduced rollout line that the turn state reads. Every member is strict (see
// CodexRecords.h), and the payload is decoded whatever the line's kind.
struct CodexTurnRecord {
    struct Payload {
        std::optional<std::string> type;
        std::optional<std::string> callID;
        std::optional<std::string> approvalPolicy;
        std::optional<std::string> approvalsReviewer;

        bool operator==(const Payload &) const = default;
    };

    std::optional<std::string> type;
    std::optional<std::string> timestamp;
    std::optional<Payload> payload;

    static CodexTurnRecord decode(simdjson::ondemand::document &line);

    bool operator==(const CodexTurnRecord &) const = default;
};

// Where the latest turn of a rollout stands. A turn opens with a "task_started" event and ends
// with "task_complete" or "turn_aborted"; tool calls ("..._call") and their outputs
// ("..._call_output") pair up by call id; a "turn_context" line carries the approval settings.
struct CodexTurn {
    class Phase {
    public:
        enum class Kind { unknown, open, finished };

        // No turn boundary seen yet.
        static Phase unknown() { return Phase(Kind::unknown, std::nullopt); }
        static Phase open(std::optional<Date> startedAt) { return Phase(Kind::open, startedAt); }
        static Phase finished() { return Phase(Kind::finished, std::nullopt); }

        Kind kind() const { return kind_; }
        // The time of an open turn's "task_started" line, when it had a readable one.
        const std::optional<Date> &startedAt() const { return startedAt_; }

        bool operator==(const Phase &) const = default;

    private:
        Phase(Kind kind, std::optional<Date> startedAt) : kind_(kind), startedAt_(startedAt) {}

        Kind kind_;
        std::optional<Date> startedAt_;
    };

    // Only lines holding one of these bytes can change a turn; the others are never decoded.
    static constexpr std::array<std::string_view, 5> markers{
        "task_started", "task_complete", "turn_aborted", "turn_context", "call_id"};

    Phase phase = Phase::unknown();
    // The current turn's tool calls whose output has not been seen.
    std::set<std::string> unansweredCalls;
    // Whether the agent may stop in this turn to ask the person for approval.
    bool personMayBeAsked = true;

    static bool mentionsMarker(std::string_view line);

    void apply(const CodexTurnRecord &record);

    // What the rollout says the session is doing, for a process started at the given time:
    // waiting once the turn is over, running while a turn begun since the process started goes
    // on (unless a call may be waiting for the person's approval); no opinion otherwise.
    std::optional<ReportedActivity> activity(std::optional<Date> processStartedAt) const;

    bool operator==(const CodexTurn &) const = default;
};

} // namespace corvane::providers

template <> struct std::hash<corvane::providers::CodexTurn::Phase> {
    std::size_t operator()(const corvane::providers::CodexTurn::Phase &phase) const noexcept;
};

template <> struct std::hash<corvane::providers::CodexTurn> {
    std::size_t operator()(const corvane::providers::CodexTurn &turn) const noexcept;
};
