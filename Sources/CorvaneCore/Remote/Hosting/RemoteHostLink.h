#pragma once

#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "CorvaneCore/Remote/Hosting/RemoteHeldTmux.h"
#include "CorvaneCore/Remote/Hosting/RemotePersonsTmux.h"
#include "CorvaneCore/Remote/Hosting/RemoteSystem.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "model/ExecutionID.h"
#include "model/MachineID.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane::core {

class MachineMirroring;
class RemoteRunning;

// Everything hosting needs to act on one connected machine. The remote machines service makes
// one after each committed connect; a new connect brings a new link, none is ever changed. The
// runner and the mirror are the service's, shared for the life of the machine's entry.
struct RemoteHostLink {
    MachineID machine;
    // Viewers and sessions held by their own connection start ssh through it.
    SSHTransport transport;
    // Runs hosting scripts over the machine's master connection.
    std::shared_ptr<RemoteRunning> runner;
    RemoteSystem system = RemoteSystem::linux;
    // Without trailing "/" (a path of one character is left as it is).
    std::string home;
    // Exactly as the connect script reported it.
    std::string runtimeFolder;
    // The login environment the connect script captured.
    std::map<std::string, std::string> environment;
    RemoteConnectReport::WrapperTools tools;
    // Absent: sessions on this machine are held by their own ssh connection.
    std::optional<RemoteHeldTmux> tmux;
    std::shared_ptr<MachineMirroring> mirror;
    std::optional<RemotePersonsTmux> personsTmux;
    // The machine's name as the person calls it when asked (a rename comes after the connect).
    std::function<std::string()> naming;

    // The runtime folder, "/launches/" and the identity in lower case.
    std::string launchFolder(const ExecutionID &execution) const;
    // The home folder as a link keeps it: without trailing "/" unless it is one character.
    static std::string trimmedHome(std::string home);
    // The machine's name for the words of a launch there; absent without `naming`.
    std::optional<std::string> machineName() const;
};

} // namespace corvane::core
