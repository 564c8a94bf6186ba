#pragma once

#include "model/MachineID.h"
#include "model/SessionKey.h"

#include <optional>
#include <string>
#include <variant>

namespace corvane {

// The thread a list row's prompt activity is kept under: a conversation known by its id on one
// computer, whose segments are several rows, or a single session that is its own thread.
struct ActivityThread {
    struct Conversation {
        std::optional<MachineID> machine;
        std::string id;

        bool operator==(const Conversation &other) const;
    };
    struct Session {
        SessionKey key;

        bool operator==(const Session &) const = default;
    };

    std::variant<Conversation, Session> value;

    static ActivityThread conversation(std::optional<MachineID> machine, std::string id) {
        return {Conversation{std::move(machine), std::move(id)}};
    }
    static ActivityThread session(SessionKey key) { return {Session{std::move(key)}}; }

    bool operator==(const ActivityThread &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::ActivityThread> {
    std::size_t operator()(const corvane::ActivityThread &thread) const noexcept;
};
