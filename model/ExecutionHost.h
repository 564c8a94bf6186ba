#pragma once

#include "model/MachineID.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// Where an execution's process is held.
class ExecutionHost {
public:
    enum class Kind { inProcess, tmux, foreignTmux, remoteTmux, remoteForeignTmux, remoteDirect };

    // A pseudo-terminal of the application's own process.
    static ExecutionHost inProcess();
    // A session of the application's own tmux server on this computer.
    static ExecutionHost tmux(std::string socket, std::string session);
    // A pane of someone else's tmux server on this computer, by its target address.
    static ExecutionHost foreignTmux(std::string address);
    static ExecutionHost remoteTmux(MachineID machine, std::string socket, std::string session);
    static ExecutionHost remoteForeignTmux(MachineID machine, std::string address);
    // Held on a machine by a connection of its own, without tmux.
    static ExecutionHost remoteDirect(MachineID machine);

    Kind kind() const { return kind_; }
    const std::optional<MachineID> &machine() const { return machine_; }
    const std::optional<std::string> &socket() const { return socket_; }
    const std::optional<std::string> &session() const { return session_; }
    const std::optional<std::string> &address() const { return address_; }

    // Whether the process keeps running when the application quits.
    bool outlivesTheApp() const;
    // Whether the application itself holds the process, as against someone else's tmux.
    bool isCorvanes() const;
    // The shell command that attaches a terminal to a local tmux session of ours.
    std::optional<std::string> attachCommand() const;

    bool operator==(const ExecutionHost &other) const;

private:
    explicit ExecutionHost(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::optional<MachineID> machine_;
    std::optional<std::string> socket_;
    std::optional<std::string> session_;
    std::optional<std::string> address_;
};

} // namespace corvane

template <> struct std::hash<corvane::ExecutionHost> {
    std::size_t operator()(const corvane::ExecutionHost &host) const noexcept;
};
