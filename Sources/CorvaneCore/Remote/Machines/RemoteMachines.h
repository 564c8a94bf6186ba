#pragma once

#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/MachineFiles.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Hosting/MachineDirectory.h"
#include "CorvaneCore/Remote/Hosting/MachineHosting.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "CorvaneCore/Remote/Machines/MachineReading.h"
#include "CorvaneCore/Remote/Machines/MachineService.h"
#include "CorvaneCore/Remote/Projects/LinkedProjectResolving.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "model/CommandRunning.h"
#include "model/ProviderContext.h"
#include "model/SessionProvider.h"
#include "model/Stream.h"
#include "model/WallClock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corvane::core {

class MachineProjectResolvers;

// The one owner of every remote computer the person added. Per machine it keeps an entry: the
// record, the connection (one ssh master and its state machine), the transcript mirror, the
// remote file system and project resolver, and what is published about it. It registers the
// machines' agents as provider instances, so that the indexer reads their conversations from
// the mirrors like local ones.
//
// Safe to call from any thread. Its tables live behind one lock that is never held while a
// connection, a script, the store, the registry, the mirror or a callback runs; each operation
// looks its entry up again after such a wait, as the machine may have been removed meanwhile.
// Everything it hands out (connection hooks, admission, environment, follow threads) holds it
// weakly and answers neutral values once it is gone.
class RemoteMachines final : public MachineService,
                             public MachineDirectory,
                             public std::enable_shared_from_this<RemoteMachines> {
public:
    struct Configuration {
        std::shared_ptr<MachineFiles> files;
        std::filesystem::path controlDirectory;
        std::filesystem::path ssh = SSHTransport::systemSSH();
        std::filesystem::path sshConfig = defaultSSHConfig();
        bool asksCodexAppServer = false;
        // Absent: the identity kept in the support folder.
        std::optional<std::string> installID;

        // ".ssh/config" in the person's home folder.
        static std::filesystem::path defaultSSHConfig();
    };

    using Mirrors = std::function<std::shared_ptr<MachineMirroring>(
        const MachineID &machine, const std::filesystem::path &folder)>;
    using Providers = std::function<std::shared_ptr<SessionProvider>(ProviderID provider,
                                                                     const ProviderContext &)>;
    using Resolvers = std::function<std::shared_ptr<LinkedProjectResolving>(const MachineID &)>;
    using Environment = std::function<std::map<std::string, std::string>()>;
    using ThisComputer = std::function<std::optional<std::string>()>;
    using RunningSessions = std::function<std::vector<SessionKey>(const MachineID &)>;
    using NetworkChanges = std::function<Stream<std::monostate>()>;

    struct Parts {
        Configuration configuration;
        std::shared_ptr<MachineStore> store;
        std::shared_ptr<ProviderRegistry> registry;
        // Asks the indexer for a pass over every instance, and waits until it falls idle or the
        // stop is asked (the service's). The indexer stands above the machines, so whoever makes
        // both fills these.
        std::function<void()> indexPass;
        std::function<void(std::stop_token)> indexSettle;
        std::shared_ptr<MachineProjectResolvers> resolvers;
        // Makes a machine's project resolver; absent: machines get none.
        Resolvers makeResolver;
        Mirrors mirrors;
        Providers providers;
        // This computer's login-shell environment.
        Environment environment;
        std::shared_ptr<CommandRunning> local;
        std::shared_ptr<Clock> clock;
        // This computer's identity; absent: read from the machine id file.
        ThisComputer thisComputer;
        // The remote half of the process manager; absent: nothing is hosted on machines.
        std::shared_ptr<MachineHosting> hosting;
        // The sessions the process side runs on a machine; absent: the hosting's.
        RunningSessions runningSessions;
        // Absent: no network changes are followed.
        NetworkChanges networkChanges;
        std::chrono::nanoseconds probeDeadline = std::chrono::seconds(5);
        // Tells a master's start time to the connections.
        std::shared_ptr<ProcessInspecting> inspector;
    };

    static std::shared_ptr<RemoteMachines> make(Parts parts);
    ~RemoteMachines() override;
    RemoteMachines(const RemoteMachines &) = delete;
    RemoteMachines &operator=(const RemoteMachines &) = delete;

    // Loads the stored machines, publishes, follows network changes and the index's first
    // settle, and begins connecting the machines that connect by themselves. Runs once, and
    // not at all after stop().
    void start();
    // Ends the service's threads and each connection's attempts; the masters stay.
    void stop();
    void systemDidWake() override;

    Stream<std::vector<MachineStatus>> statuses() override;
    std::vector<std::string> sshConfigHosts() override;
    SignInCommand signIn(const std::string &destination) override;
    void connect(const MachineID &machine) override;
    void disconnect(const MachineID &machine) override;
    void update(const MachineID &machine, const MachineChange &change) override;
    RemoteExecutableCheck checkExecutable(const std::string &path, ProviderID provider,
                                          const MachineID &machine) override;
    std::shared_ptr<ProjectFileSystem> files(const MachineID &machine) override;
    std::shared_ptr<GitService> git(const MachineID &machine) override;
    std::optional<std::string> displayName(const MachineID &machine) override;
    bool isUnreachable(const MachineID &machine) override;
    RemoteFolderAnswer folder(const std::string &path, const MachineID &machine) override;
    Stream<MachineCheckEvent> check(const std::string &destination) override;
    MachineID add(const std::string &destination, const std::string &name,
                  const std::string &icon) override;
    MachineRemoval removal(const MachineID &machine) override;
    void remove(const MachineID &machine, bool stoppingSessions) override;

    // What the last connect learned of a stored machine, as `start()` gives it the machine
    // before any connect: none without a connect record of this machine's identity. Reads a
    // small file; callable before `start()`.
    std::optional<MachineFacts> recordedFacts(const Machine &machine) const;

    // The installation identity that names the runtime folder on every machine.
    std::string installID();
    // The login environment handed to every connection and check; also kept for sign-ins.
    std::map<std::string, std::string> loginEnvironment();

    // The sessions the removal script found held on the machine: agent panes by their key,
    // else by a launch's tmux session name; each once, in the order found.
    static std::vector<SessionKey> heldSessions(const RemoteHostingScripts::RemovalAnswer &answer,
                                                const MachineID &machine);

private:
    struct Entry;
    // The machine's connect record, when there is one of its identity.
    std::optional<ConnectRecord> ownRecord(const Machine &machine) const;
    // What a connect prepared for remote hosting: the held tmux, the link and the listing.
    struct HostingPlan;
    struct Checked {
        std::string identity;
        bool canAdd = false;
    };

    explicit RemoteMachines(Parts parts);

    std::shared_ptr<Entry> entry(const MachineID &machine) const;
    // The entry unless the machine is gone or being removed.
    std::shared_ptr<Entry> liveEntry(const MachineID &machine) const;

    // Entries.
    void makeEntry(const Machine &machine);
    std::shared_ptr<MachineConnection> makeConnection(const Machine &machine);
    std::optional<MachineState> admission(const MachineID &machine) const;
    void makeInstances(const MachineID &machine, const ConnectRecord &record,
                       const std::map<std::string, std::string> &environment,
                       const std::optional<std::string> &pidDomain);

    // Statuses, settling and loss.
    std::vector<MachineStatus> currentStatusesLocked() const;
    void publish();
    void mirrorProgressed(const MachineID &machine, const MirrorProgress &progress);
    void settleLocked(Entry &entry);
    void settled(const MachineID &machine);
    void lost(const MachineID &machine);
    void stateChanged(const MachineID &machine, const MachineState &state);
    // Remote hosting. Preparing may mark the facts' tmux unusable; a plan may be absent.
    MachineReading::Answer<std::shared_ptr<HostingPlan>>
    prepareHosting(const MachineID &machine, RemoteRunning &runner,
                   const RemoteConnectReport &report, MachineFacts &facts);
    std::shared_ptr<const HostingPlan> hostingPlan(const MachineID &machine,
                                                   const std::shared_ptr<SSHCommandRunner> &runner,
                                                   const RemoteConnectReport &report,
                                                   std::shared_ptr<HostingPlan> prepared,
                                                   const std::shared_ptr<MachineMirroring> &mirror);
    void commitHosting(const MachineID &machine, const std::shared_ptr<const HostingPlan> &plan);
    void lostHosting(const MachineID &machine);
    // The mirror found the application's folder there gone: the hosting learns it before the
    // connection is prepared again, so that what went with the folder is told as such, and the
    // checklist says it is gone until a connect makes it again. When that connect has to wait,
    // the hosting ends at once what went with the folder.
    void runtimeFolderGone(const MachineID &machine);
    // Marks the checklist's runtime folder line gone; true when that changed it.
    bool markRuntimeFolderGone(const MachineID &machine);

    // Removing. A reach is how the machine is reached for its removal, absent when it cannot be.
    struct RemovalReach;
    struct Survey {
        std::vector<SessionKey> held;
        std::vector<std::string> busyShells;
        bool isAnotherMachine = false;
        bool isServerReadable = true;
    };
    std::shared_ptr<RemovalReach> removalReach(const Entry &entry);
    // The removal script's look at the machine; absent when no usable answer came.
    std::optional<Survey> survey(const MachineID &machine, const RemovalReach &reach,
                                 bool withBoundShells);
    std::vector<SessionKey> runningSessions(const MachineID &machine);
    void hostingRemoved(const MachineID &machine, bool stoppingSessions,
                        const std::shared_ptr<RemovalReach> &reach);
    void deleteRuntimeFolder(const MachineID &machine, const RemovalReach &reach);
    // Throws sessionsRunning, giving the machine back, when something of the application's
    // still runs there and the person did not choose to stop it.
    void refuseWhileSessionsRun(const MachineID &machine, const Entry &entry,
                                const std::shared_ptr<RemovalReach> &reach, bool stoppingSessions);
    // The steps of a removal that leave this computer clean; run again after a failure.
    void clearRemoved(const MachineID &machine, const std::shared_ptr<Entry> &entry,
                      const std::shared_ptr<RemovalReach> &reach);

    // Connecting.
    MachineConnection::Outcome establish(const MachineID &machine,
                                         const std::shared_ptr<SSHCommandRunner> &runner);
    void commit(const MachineID &machine, const std::function<bool()> &isCurrent,
                const std::shared_ptr<MachineMirroring> &mirror, const MirrorSession &session,
                const std::shared_ptr<const HostingPlan> &plan);
    int beginCommit(const MachineID &machine);
    bool isLatestCommit(int generation, const MachineID &machine) const;
    void gitConnected(const MachineID &machine);
    void signedIn(const std::string &destination);
    void networkChanged();
    void settledAtLaunch();

    // The computer check.
    void runCheck(const std::string &destination, StreamContinuation<MachineCheckEvent> events,
                  std::stop_token stop);
    std::optional<std::string> thisComputer();
    MachineCheck thisComputerLine(const std::optional<RemoteIdentity> &identity);
    MachineCheck alreadyAddedLine(const std::optional<RemoteIdentity> &identity) const;

    const Parts parts_;
    std::once_flag installIDOnce_;
    std::string installID_;

    mutable std::mutex lock_;
    std::unordered_map<MachineID, std::shared_ptr<Entry>> entries_;
    std::vector<MachineID> order_;
    std::set<MachineID> removing_;
    std::map<std::string, Checked> checked_;
    struct GitEntry {
        std::string gitPath;
        std::shared_ptr<CommandRunning> runner;
        std::shared_ptr<GitService> service;
    };
    std::unordered_map<MachineID, GitEntry> gitServices_;
    std::map<std::uint64_t, StreamContinuation<std::vector<MachineStatus>>> subscribers_;
    std::uint64_t nextSubscriber_ = 0;
    std::optional<std::vector<MachineStatus>> lastPublished_;
    bool hasStarted_ = false;
    std::vector<std::jthread> background_;
    std::optional<std::string> cachedThisComputer_;
    std::optional<std::map<std::string, std::string>> knownEnvironment_;
    // Kept apart so that a publish never waits for a long operation under lock_.
    std::mutex publishLock_;
};

} // namespace corvane::core
