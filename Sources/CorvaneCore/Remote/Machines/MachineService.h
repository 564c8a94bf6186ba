#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "model/Stream.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::core {

class ProjectFileSystem;
class GitService;

// The remote machines service as the interface and the application shell reach it. Every
// member may be called from any thread; the blocking ones wait for the machine.
class MachineService {
public:
    virtual ~MachineService() = default;

    // Each element is the statuses of all machines; a reader that falls behind sees the newest.
    virtual Stream<std::vector<MachineStatus>> statuses() = 0;
    // The host aliases of the person's ssh configuration, offered when a computer is added.
    virtual std::vector<std::string> sshConfigHosts() = 0;
    // Runs the add-computer check against the destination.
    virtual Stream<MachineCheckEvent> check(const std::string &destination) = 0;
    virtual SignInCommand signIn(const std::string &destination) = 0;
    // Throws MachineServiceError notChecked or alreadyAdded.
    virtual MachineID add(const std::string &destination, const std::string &name,
                          const std::string &icon) = 0;
    virtual void connect(const MachineID &machine) = 0;
    virtual void disconnect(const MachineID &machine) = 0;
    // Throws MachineServiceError unknownMachine or, for a destination, unusableDestination.
    virtual void update(const MachineID &machine, const MachineChange &change) = 0;
    virtual RemoteExecutableCheck checkExecutable(const std::string &path, ProviderID provider,
                                                  const MachineID &machine) = 0;
    virtual MachineRemoval removal(const MachineID &machine) = 0;
    // Throws MachineServiceError unknownMachine or sessionsRunning.
    virtual void remove(const MachineID &machine, bool stoppingSessions) = 0;
    virtual RemoteFolderAnswer folder(const std::string &path, const MachineID &machine) = 0;
    virtual std::shared_ptr<ProjectFileSystem> files(const MachineID &machine) = 0;
    virtual std::shared_ptr<GitService> git(const MachineID &machine) = 0;
    // This computer woke from sleep.
    virtual void systemDidWake() = 0;
};

} // namespace corvane::core
