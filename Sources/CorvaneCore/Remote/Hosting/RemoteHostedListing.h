#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteMachineFacts.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

struct RemoteConnectReport;

// What a connect learned of the sessions in the application's tmux on a machine.
struct RemoteHostedListing {
    // The listing says for certain which sessions exist (there may be none).
    bool isComplete = false;
    // Why it is not complete, in words the interface shows.
    std::optional<std::string> shortfall;
    std::vector<RemoteHostedSession> sessions;
    // The machine has no tmux at all.
    bool hasNoTmux = false;

    static RemoteHostedListing from(const RemoteConnectReport &report);

    bool operator==(const RemoteHostedListing &) const = default;
};

} // namespace corvane::core
