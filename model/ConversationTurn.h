#pragma once

#include "model/Date.h"
#include "model/RawValueEnum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One message of a conversation preview.
struct ConversationTurn {
    enum class Role { user, assistant };

    // 0 for the newest turn, 1 for the one before it, and so on; unique within one list.
    std::int64_t offsetFromEnd = 0;
    Role role = Role::user;
    std::string text;
    std::optional<Date> timestamp;
    // Which of the transcripts that make up one conversation the turn was read from; a reader
    // of a single transcript gives 0.
    std::int64_t segment = 0;

    std::int64_t id() const { return offsetFromEnd; }

    bool operator==(const ConversationTurn &) const = default;
};

template <> struct RawValues<ConversationTurn::Role> {
    static constexpr std::string_view typeName = "Role";
    static constexpr std::array table{
        std::pair{ConversationTurn::Role::user, "user"},
        std::pair{ConversationTurn::Role::assistant, "assistant"},
    };
};

// The last turns a reader found, and whether they reach back to the conversation's start.
struct ConversationTurns {
    std::vector<ConversationTurn> turns;
    bool isComplete = false;

    // The shared answer when there is nothing to show: no turns, and nothing older either.
    static const ConversationTurns &none();

    bool operator==(const ConversationTurns &) const = default;
};

// A prompt submitted to an agent that the agent has not taken up yet.
struct QueuedPrompt {
    // A prompt that has waited this long has been given up; the agent will not take it any more.
    static constexpr double abandonedAfter = 14400;

    // The place in the agent's queue as the provider reports it; unique within one session.
    std::int64_t position = 0;
    std::string text;
    std::optional<Date> queuedAt;

    std::int64_t id() const { return position; }

    // A prompt without a queue time is never given up; one from the future still waits.
    bool isWaiting(Date now) const;

    bool operator==(const QueuedPrompt &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::ConversationTurn> {
    std::size_t operator()(const corvane::ConversationTurn &turn) const noexcept;
};

template <> struct std::hash<corvane::ConversationTurns> {
    std::size_t operator()(const corvane::ConversationTurns &turns) const noexcept;
};

template <> struct std::hash<corvane::QueuedPrompt> {
    std::size_t operator()(const corvane::QueuedPrompt &prompt) const noexcept;
};
