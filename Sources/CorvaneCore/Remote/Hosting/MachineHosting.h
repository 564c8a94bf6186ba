#pragma once

#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostedListing.h"
#include "CorvaneCore/Remote/Hosting/RemoteRemovalReach.h"
#include "model/MachineID.h"
#include "model/SessionKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::core {

// The remote half of the process manager as the remote machines service drives it. Every call
// may block while the machine answers; none throws.
class MachineHosting {
public:
    virtual ~MachineHosting() = default;

    // The machine's connection is up with this link: it becomes the machine's current one and
    // the hosted sessions the listing names are adopted (those that ended meanwhile cleared).
    virtual void machineConnected(const RemoteHostLink &link,
                                  const RemoteHostedListing &listing) = 0;
    // The machine has no usable link any more; nothing running there is ended.
    virtual void machineDisconnected(const MachineID &machine) = 0;
    // The keys of the live agents run on the machine (a launch key for those not yet bound).
    virtual std::vector<SessionKey> runningSessions(const MachineID &machine) = 0;
    // The process ids of the shells on the machine held by connections of their own.
    virtual std::vector<std::int32_t> connectionBoundShells(const MachineID &machine) {
        static_cast<void>(machine);
        return {};
    }
    // The application's folder on the machine was removed while connected; the connection is
    // about to be made again, or the next connect makes it (runtimeFolderStaysGone).
    virtual void runtimeFolderGone(const MachineID &machine) { static_cast<void>(machine); }
    // The folder stays gone until a later connect: the sessions held there whose processes
    // went with it end now.
    virtual void runtimeFolderStaysGone(const MachineID &machine) { static_cast<void>(machine); }
    // The machine is being removed: launches there settle, views of the person's tmux are
    // dropped, over the reach (when given) its shells are stopped and, when asked, its agents
    // too; then every execution held there is marked ended and forgotten.
    virtual void machineRemoved(const MachineID &machine, bool stoppingSessions,
                                const std::optional<RemoteRemovalReach> &reach) = 0;
};

} // namespace corvane::core
