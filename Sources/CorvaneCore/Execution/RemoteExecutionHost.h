#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/ExecutionTable.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostedListing.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostingEvent.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "CorvaneCore/Remote/Hosting/RemoteRemovalReach.h"
#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/LaunchSpec.h"
#include "model/MachineID.h"
#include "model/ProcessRef.h"
#include "model/ProviderID.h"
#include "model/SessionKey.h"
#include "model/Stream.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

class MachineMirroring;
class ProcessManager;
struct PendingClear;

// The process manager's executions on other computers: the machines' records (links,
// connections, pending clears and moves) and the work done over them — connects and
// disconnects, hosting ticks, launches in the machine's tmux or over a connection of their
// own, the endings read there, login shells, and views of the person's own tmux there.
//
// It belongs to one manager, and is reached through the manager's forwarding functions. The
// machines' records are behind the manager's own lock, which comes before the table's (the
// order is in ExecutionTable.h); neither is held while a machine is asked anything. The
// manager's own steps (holding a session, posting an event, attaching a viewer) are called
// through the manager it was made for.
class RemoteExecutionHost {
public:
    using Entry = ExecutionTable::Entry;
    using Hosted = ExecutionTable::Hosted;
    using DirectSession = ExecutionTable::DirectSession;
    using Task = ExecutionTable::Task;
    using Environment = LaunchVariables;

    // The record of one machine; made and used here only.
    struct RemoteMachine;

    // `lock` is the manager's lock and `table` its table.
    RemoteExecutionHost(ProcessManager &manager, std::mutex &lock, ExecutionTable &table);
    ~RemoteExecutionHost();

    RemoteExecutionHost(const RemoteExecutionHost &) = delete;
    RemoteExecutionHost &operator=(const RemoteExecutionHost &) = delete;

    // A step that the manager forwards does what the manager's step of the same name says.

    // --- Connects, removals and the machine's questions ---

    void machineConnected(const RemoteHostLink &link, const RemoteHostedListing &listing);
    void machineDisconnected(const MachineID &machine);
    std::vector<SessionKey> runningSessions(const MachineID &machine);
    std::vector<std::int32_t> connectionBoundShells(const MachineID &machine);
    void machineRemoved(const MachineID &machine, bool stoppingSessions,
                        const std::optional<RemoteRemovalReach> &reach);
    std::optional<bool> holdsSessionsInTmux(const MachineID &machine) const;
    std::optional<TmuxServer> remoteServer(const MachineID &machine) const;
    void tellMirror(const MachineID &machine);
    std::optional<std::string> attachCommand(const ExecutionID &id) const;
    Stream<RemoteHostingEvent> remoteEvents();
    HistoryControl remoteHistory(const MachineID &machine, const std::string &session);
    void receive(const HostingTick &tick, const MachineID &machine, std::int64_t connection);
    // The machine's current link; the caller holds the manager's lock, and the answer is good
    // only while it does.
    const RemoteHostLink *currentLink(const MachineID &machine) const;
    // Why the listing cannot be trusted; absent when it can.
    static std::optional<std::string> shortfall(const RemoteHostedListing &listing,
                                                const RemoteHostLink &link);

    // --- Launches, shells and endings ---

    // Starts an agent or shell on the machine: in its tmux when the link has one, else held by
    // an ssh connection of its own; throws CorvaneError.
    Execution launchRemote(const LaunchSpec &spec, ProviderID provider,
                           const ExecutionID &execution, const std::optional<SessionKey> &session,
                           const MachineID &machine, ExecutionRole role);
    // A login shell on the machine beside a session there; throws CorvaneError.
    Execution launchRemoteShell(const std::filesystem::path &folder, const SessionKey &beside,
                                ProviderID provider, const ExecutionID &execution);
    static std::string loginShell(const RemoteHostLink &link);
    std::optional<std::filesystem::path> shellProgram(const MachineID &machine) const;
    static const std::vector<std::string> &minimalEnvironmentNames();
    static std::string minimalEnvironment(std::string_view env, std::string_view sed,
                                          std::string_view defaults);
    std::optional<std::string> remoteForegroundProgram(const Execution &execution);
    void moveRemoteShell(const std::string &session, const SessionKey &key,
                         const MachineID &machine);
    void writePendingMoves(const MachineID &machine, std::int64_t connection);
    // The end of a direct session's ssh process.
    void directSessionEnded(const ExecutionID &id, PseudoTerminal::Ending ending);
    // Best effort; nothing is kept for later.
    void removeLaunchFolder(const std::string &folder, const MachineID &machine);
    // Starts the signal ladder of a session held in the machine's tmux, on the machine.
    void stopRemote(const ExecutionID &id, const MachineID &machine, StopMode mode);
    // One ended session to clear from a machine.
    struct ClearItem {
        std::optional<std::string> session;
        bool endsSession = false;
        ExecutionID id;
        std::optional<std::int32_t> pid;
    };
    // Kills the sessions' tmux sessions and removes their launch folders on the machine; what
    // does not reach it waits in the machine's record for its next connect.
    void clearRemote(const std::vector<ClearItem> &items, const MachineID &machine);

    // --- Views of the person's own tmux on a machine ---

    std::shared_ptr<const TmuxNavigator> personsNavigator(const MachineID &machine) const;
    std::optional<std::string> remotePaneAddress(const ProcessRef &process,
                                                 const std::optional<std::string> &recorded);
    static bool canView(const TmuxNavigator::Target &target);
    Execution openRemoteView(const std::string &address, const ProcessRef &process,
                             ProviderID provider, const std::filesystem::path &workingDirectory);
    void endForeignView(const ExecutionID &id);
    HistoryControl remoteForeignHistory(const MachineID &machine, const std::string &address);
    void receiveForeign(const std::optional<std::map<std::int32_t, std::string>> &agents,
                        const MachineID &machine, std::int64_t connection);
    void checkForeignProcess(const ExecutionID &id, std::int64_t connection);
    void reattachForeignView(const ExecutionID &id);
    void foreignViewsConnected(const MachineID &machine);
    void foreignViewsRemoved(const MachineID &machine);
    // The person's tmux of a link as a navigator; absent when the link has none.
    static std::shared_ptr<const TmuxNavigator> navigatorOf(const RemoteHostLink &link);

private:
    // The agents and shells held by their own connection on a machine, with a pid and a start
    // read on the machine.
    struct BoundProcesses {
        std::vector<RemoteHostingScripts::BoundProcess> agents;
        std::vector<RemoteHostingScripts::BoundProcess> shells;
    };
    void startTicks(const MachineID &machine, std::int64_t connection,
                    const std::shared_ptr<MachineMirroring> &mirror);
    // Waits, on the manager's clock and at most 35 seconds, for the machine's launches.
    void launchesSettled(const MachineID &machine);
    void stopForRemoval(const MachineID &machine, bool agentsToo,
                        const std::optional<RemoteRemovalReach> &reach,
                        const BoundProcesses &bound);
    // Reads, with one pane listing, how these held sessions of the machine ended.
    void readExits(const std::vector<ExecutionID> &ids, const MachineID &machine,
                   std::int64_t connection);
    // Records the end of one held session of the machine.
    void heldEnded(const ExecutionID &id, const ExitStatus &status, const MachineID &machine,
                   bool clearsPane);
    // Whether the listing says for certain which of the application's sessions are there.
    static bool listsCompletely(const RemoteHostedListing &listing, const RemoteHostLink &link);
    // Brings the machine's held executions up to date with the listing, takes over the listed
    // sessions no one holds, clears the dead and the waiting ones and sweeps launch folders.
    HostedSurvey adopt(const RemoteHostLink &link, const RemoteHostedListing &listing,
                       const std::map<std::string, PendingClear> &clearing);
    // The survey with the adopted executions not yet announced; each is announced once.
    HostedSurvey announcement(const MachineID &machine, const HostedSurvey &survey);
    Execution launchHeld(const LaunchSpec &spec, const std::vector<std::string> &arguments,
                         const Environment &variables, ProviderID provider,
                         const ExecutionID &execution, const std::optional<SessionKey> &session,
                         const RemoteHostLink &link, ExecutionRole role);
    Execution launchDirect(const LaunchSpec &spec, const std::vector<std::string> &arguments,
                           const Environment &variables, ProviderID provider,
                           const ExecutionID &execution, const std::optional<SessionKey> &session,
                           const RemoteHostLink &link, ExecutionRole role);
    // After the ssh process ended: unknown when the machine says the program is gone,
    // connectionDropped when it still runs or cannot be asked.
    ExitStatus whatBecameOf(const DirectSession &session, const std::optional<ProcessRef> &pid);
    // Asks the machine for the start of direct sessions' processes still without one.
    void datePIDs(const MachineID &machine, std::int64_t connection);
    // Attaches a new viewer to a view after the machine confirmed its process.
    void reattachAnswered(const ExecutionID &id);

    ProcessManager &manager_;
    // The manager's lock: it guards `machines_`.
    std::mutex &lock_;
    ExecutionTable &table_;
    std::map<MachineID, std::shared_ptr<RemoteMachine>> machines_;
    std::shared_ptr<RemoteEventHub> remoteHub_ = std::make_shared<RemoteEventHub>();
};

} // namespace corvane::core
