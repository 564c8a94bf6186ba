#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Projects/MachineProjectResolvers.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane::core {

// A machine's project resolver as the remote machines service drives it: linked to the
// machine's runner on every connect, unlinked when the connection is lost.
class LinkedProjectResolving : public MachineProjectResolving {
public:
    // The machine connected: ask through `remote`, with git at `gitPath` (absent: no git).
    // Answers found with another git are forgotten.
    virtual void connected(std::shared_ptr<RemoteRunning> remote,
                           std::optional<std::string> gitPath) = 0;
    // The connection went away: nothing is asked until the next connect; answers stay.
    virtual void unlinked() = 0;
};

} // namespace corvane::core
