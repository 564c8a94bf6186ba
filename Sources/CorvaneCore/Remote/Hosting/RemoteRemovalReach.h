#pragma once

#include <memory>
#include <optional>
#include <string>

namespace corvane::core {

class RemoteRunning;

// How a machine being removed can still be reached when it may have no link any more.
struct RemoteRemovalReach {
    std::shared_ptr<RemoteRunning> runner;
    // The machine's reported identity, so that the removal script refuses to act on another.
    std::string identity;
    // This installation's identity, which names the runtime folder there.
    std::string installID;
    // The tmux program to try first.
    std::optional<std::string> tmux;
};

} // namespace corvane::core
