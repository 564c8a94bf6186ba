#pragma once

#include <functional>
#include <string>

namespace corvane::core {

// The application's own tmux server on a machine, the one that holds sessions there.
struct RemoteHeldTmux {
    // The tmux program's absolute path on the machine.
    std::string executable;
    // The runtime folder followed by "/tmux.sock".
    std::string socket;
    // The runtime folder followed by "/tmux.conf".
    std::string configuration;
    std::string version;
    // The machine's login manager ends a user's processes at logout, so a command that may
    // start the server runs in a systemd scope of its own.
    bool startsUnderSystemd = false;

    bool operator==(const RemoteHeldTmux &) const = default;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::RemoteHeldTmux> {
    std::size_t operator()(const corvane::core::RemoteHeldTmux &tmux) const noexcept {
        std::size_t seed = std::hash<std::string>{}(tmux.executable);
        for (const std::string *part : {&tmux.socket, &tmux.configuration, &tmux.version})
            seed = seed * 31 + std::hash<std::string>{}(*part);
        return seed * 2 + (tmux.startsUnderSystemd ? 1 : 0);
    }
};
