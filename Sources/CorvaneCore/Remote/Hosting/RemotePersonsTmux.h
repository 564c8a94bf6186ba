#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvane::core {

struct RemoteConnectReport;

// The tmux the person uses on a machine themselves, whose panes the application can show.
struct RemotePersonsTmux {
    // The path the connect report lists for tmux.
    std::string executable;
    // The version text without a leading "tmux ".
    std::string version;
    std::optional<std::string> socket;
    // The machine's TMUX_TMPDIR, where that tmux keeps its sockets, when set and not empty.
    std::optional<std::string> temporaryDirectory;

    // The person's tmux a connect report names; absent when there is none, its path or
    // temporary folder cannot stand in a terminal command line, or it is older than 3.2a.
    static std::optional<RemotePersonsTmux> from(const RemoteConnectReport &report);

    bool operator==(const RemotePersonsTmux &) const = default;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::RemotePersonsTmux> {
    std::size_t operator()(const corvane::core::RemotePersonsTmux &tmux) const noexcept {
        std::hash<std::string> text;
        std::size_t seed = text(tmux.executable) * 31 + text(tmux.version);
        seed = seed * 31 + (tmux.socket ? text(*tmux.socket) : 0);
        return seed * 31 + (tmux.temporaryDirectory ? text(*tmux.temporaryDirectory) : 0);
    }
};
