#pragma once

#include "model/Hashing.h"
#include "model/MachineID.h"

#include <compare>
#include <optional>
#include <string>

namespace corvane::core {

// A conversation thread: the sessions of one machine (absent: this computer) that share a
// conversation identity are its segments.
struct SessionThread {
    std::optional<MachineID> machine;
    std::string conversationID;

    // The machine's text as the database holds it: empty for this computer.
    std::string machineText() const { return machine ? machine->rawValue() : std::string(); }

    bool operator==(const SessionThread &) const = default;
    // By the machine's text, then the conversation, both in plain string order.
    std::strong_ordering operator<=>(const SessionThread &other) const {
        if (auto order = machineText() <=> other.machineText(); order != 0)
            return order;
        return conversationID <=> other.conversationID;
    }
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::SessionThread> {
    std::size_t operator()(const corvane::core::SessionThread &thread) const noexcept {
        return corvane::hashValues(thread.machineText(), thread.conversationID);
    }
};
