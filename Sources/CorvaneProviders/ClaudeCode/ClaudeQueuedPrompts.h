#pragma once

#include "CorvaneProviders/Support/JsonLines.h"
#include "model/ConversationTurn.h"

#include <string_view>
#include <vector>

namespace corvane::providers {

// The prompts the user typed while the agent was busy and that still wait in its input queue,
// replayed from the queue operations the agent writes into the transcript.
struct ClaudeQueuedPrompts {
    ClaudeQueuedPrompts() = delete;

    // The queue after the operations of these lines, oldest first; lines that do not decode and
    // records of other kinds are passed over.
    static std::vector<QueuedPrompt> fold(const std::vector<std::string_view> &lines,
                                          TolerantDecoder &decoder);
};

} // namespace corvane::providers
