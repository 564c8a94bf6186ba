#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/ExecutionHostContext.h"
#include "CorvaneCore/Execution/ExecutionTable.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/Execution/RemoteHostingEvent.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Hosting/MachineHosting.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostedListing.h"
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
#include <unordered_set>
#include <vector>

namespace corvane::core {

class MachineMirroring;
struct PendingClear;

// The process manager's executions on other computers: the machines' records (links,
// connections, pending clears and moves) and the work done over them — connects and
// disconnects, hosting ticks, launches in the machine's tmux or over a connection of their
// own, the endings read there, login shells, and views of the person's own tmux there.
//
// It belongs to one owner (the manager), which hands it out through `ProcessManager::remote()`;
// every operation may be called from any thread and may block while a machine answers. The
// machines' records are behind the owner's lock, which comes before the table's (the order is
// in ExecutionTable.h); neither is held while a machine is asked anything. The owner's steps
// (holding a session, posting an event, attaching a viewer) are called through its context.
// The callbacks it hands out (ticks, history controls) do nothing once the owner is gone.
class RemoteExecutionHost : public MachineHosting {
public:
    using Entry = ExecutionTable::Entry;
    using Hosted = ExecutionTable::Hosted;
    using DirectSession = ExecutionTable::DirectSession;
    using Task = ExecutionTable::Task;
    using Environment = LaunchVariables;

    // The record of one machine; made and used here only.
    struct RemoteMachine;

    // `lock` is the owner's lock and `table` its table; all three outlive the host.
    RemoteExecutionHost(ExecutionHostContext &context, std::mutex &lock, ExecutionTable &table);
    ~RemoteExecutionHost() override;

    RemoteExecutionHost(const RemoteExecutionHost &) = delete;
    RemoteExecutionHost &operator=(const RemoteExecutionHost &) = delete;

    // --- Connects, removals and the machine's questions ---

    void machineConnected(const RemoteHostLink &link, const RemoteHostedListing &listing) override;
    void machineDisconnected(const MachineID &machine) override;
    std::vector<SessionKey> runningSessions(const MachineID &machine) override;
    std::vector<std::int32_t> connectionBoundShells(const MachineID &machine) override;
    void runtimeFolderGone(const MachineID &machine) override;
    void runtimeFolderStaysGone(const MachineID &machine) override;
    // While the machine's runtime folder is known gone: ends those of these sessions held in its
    // tmux whose process is gone there too, as gone with the folder. What still runs, or what
    // the machine does not answer for, waits for the connect that makes the folder again.
    void endGoneWithFolder(const MachineID &machine, const std::vector<ExecutionID> &ids);
    void machineRemoved(const MachineID &machine, bool stoppingSessions,
                        const std::optional<RemoteRemovalReach> &reach) override;
    // True when the machine's current link holds sessions in its tmux, false when they are
    // held by their own connection; absent without a record or a link.
    std::optional<bool> holdsSessionsInTmux(const MachineID &machine) const;
    // The application's tmux on the machine, driven over its connection; absent without a
    // current link that has one.
    std::optional<TmuxServer> remoteServer(const MachineID &machine) const;
    // Tells the machine's mirror whether it hosts sessions and whether a viewer is attached,
    // when either changed, and counts the viewers into the machine's channel budget.
    void tellMirror(const MachineID &machine);
    // The line a person pastes into a terminal to attach to the execution's tmux session; absent
    // for an ended execution, one no tmux holds, or a machine whose last connection had none.
    std::optional<std::string> attachCommand(const ExecutionID &id) const;
    // A new subscription to the remote-hosting events.
    Stream<RemoteHostingEvent> remoteEvents();
    // The scroll-back control of a session held in the machine's tmux; each operation does
    // nothing while the machine has no tmux link, or once the owner is gone.
    HistoryControl remoteHistory(const MachineID &machine, const std::string &session);
    // One hosting tick of the machine under the connection that started its tick task.
    void receive(const HostingTick &tick, const MachineID &machine, std::int64_t connection);
    // The machine's current link; the caller holds the owner's lock, and the answer is good
    // only while it does.
    const RemoteHostLink *currentLink(const MachineID &machine) const;
    // Whether the machine's support folder was found gone since a connect last made it; the
    // caller holds the owner's lock.
    bool supportFolderKnownGone(const MachineID &machine) const;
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
    // The path of the machine's login shell: its captured SHELL when absolute, else "/bin/sh".
    static std::string loginShell(const RemoteHostLink &link);
    // The machine's login shell from its current or last link; absent for a machine never
    // connected.
    std::optional<std::filesystem::path> shellProgram(const MachineID &machine) const;
    // The variables (or "LC_*" patterns) a shell on a machine keeps from its login.
    static const std::vector<std::string> &minimalEnvironmentNames();
    // sh -c text that keeps only those variables and a checked PATH (from `defaults`, else
    // getconf), then executes "$0" "$@".
    static std::string minimalEnvironment(std::string_view env, std::string_view sed,
                                          std::string_view defaults);
    // The program in front of a shell running on a machine; absent at its prompt, for
    // anything else, or when the machine does not answer.
    std::optional<std::string> remoteForegroundProgram(const Execution &execution);
    // Writes the key a shell on the machine now stands beside into its tmux session, or keeps
    // it for the next connect.
    void moveRemoteShell(const std::string &session, const SessionKey &key,
                         const MachineID &machine);
    // Writes the moves kept for the machine while the connection stays the same.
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

    // The person's tmux on the machine, driven over its current connection; absent for a
    // machine that is not connected or where the person has no tmux the views can use.
    std::shared_ptr<const TmuxNavigator> personsNavigator(const MachineID &machine) const;
    // The address of the person's pane that holds the process on a machine (or one of its
    // ancestors), or the recorded address while tmux still shows it; absent when there is none
    // that can be shown. Never fails.
    std::optional<std::string> remotePaneAddress(const ProcessRef &process,
                                                 const std::optional<std::string> &recorded);
    // Whether the pane's names can stand in a terminal's command line.
    static bool canView(const TmuxNavigator::Target &target);
    // Shows the pane at the address through a view session of our own grouped with the
    // person's; throws CorvaneError.launchFailed.
    Execution openRemoteView(const std::string &address, const ProcessRef &process,
                             ProviderID provider, const std::filesystem::path &workingDirectory);
    // Ends a view of the person's tmux on a machine: its viewer and view session go.
    void endForeignView(const ExecutionID &id);
    // Scrolling stays with the person's tmux; only the mouse question reaches it.
    HistoryControl remoteForeignHistory(const MachineID &machine, const std::string &address);
    // Confirms the machine's views from a tick's agent table (pid to start text), ending those
    // whose process is gone or replaced; an absent table says nothing.
    void receiveForeign(const std::optional<std::map<std::int32_t, std::string>> &agents,
                        const MachineID &machine, std::int64_t connection);
    // Asks the machine about a view's process: at most one question per view at a time, and
    // after a confirming one, none for a while unless a viewer waits to be attached.
    void checkForeignProcess(const ExecutionID &id, std::int64_t connection);
    // A view whose viewer ended gets a new one once the machine confirms the process.
    void reattachForeignView(const ExecutionID &id);
    // The machine connected: its views without a viewer wait for the next confirmation.
    void foreignViewsConnected(const MachineID &machine);
    // The machine is being removed: its views end.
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
    // Waits, on the owner's clock and at most 35 seconds, for the machine's launches.
    void launchesSettled(const MachineID &machine);
    void stopForRemoval(const MachineID &machine, bool agentsToo,
                        const std::optional<RemoteRemovalReach> &reach,
                        const BoundProcesses &bound);
    // Reads, with one pane listing, how these held sessions of the machine ended.
    void readExits(const std::vector<ExecutionID> &ids, const MachineID &machine,
                   std::int64_t connection);
    // Ends those of these sessions held in the link's tmux whose process is gone there, with
    // an end not known; what still runs, or what the machine does not answer for, stays.
    void endWhoseProcessWent(const std::vector<ExecutionID> &ids, const RemoteHostLink &link);
    // Records the end of one held session of the machine.
    void heldEnded(const ExecutionID &id, const ExitStatus &status, const MachineID &machine,
                   bool clearsPane);
    // Whether the listing says for certain which of the application's sessions are there.
    static bool listsCompletely(const RemoteHostedListing &listing, const RemoteHostLink &link);
    // Brings the machine's held executions up to date with the listing, takes over the listed
    // sessions no one holds, clears the dead and the waiting ones and sweeps launch folders.
    // The listing may have been read before the sessions of the `unlisted` launches were made.
    HostedSurvey adopt(const RemoteHostLink &link, const RemoteHostedListing &listing,
                       const std::map<std::string, PendingClear> &clearing,
                       const std::unordered_set<ExecutionID> &unlisted);
    // The listed sessions by name, names in the order they first appear.
    using ListedGroups =
        std::vector<std::pair<std::string, std::vector<const RemoteHostedSession *>>>;
    // What one adoption found and did, for its clearing, its sweep and its log line.
    struct Adopted {
        // The identities that stay on the machine: its launch folders are kept.
        std::vector<ExecutionID> owned;
        std::vector<ClearItem> clears;
        std::vector<Execution> endedWhileAway;
        int agents = 0;
        int shells = 0;
    };
    // The live executions held for the machine by their own session; every live execution of
    // the machine goes into `owned`.
    std::vector<ExecutionID> heldOn(const MachineID &machine, std::vector<ExecutionID> &owned);
    // Brings one held execution up to date with its listed session: a viewer for one that
    // runs, its end for one that is dead or, in a complete listing read after its launch, gone.
    void reviewHeld(const ExecutionID &id, const RemoteHostLink &link,
                    const RemoteHostedListing &listing, const ListedGroups &groups,
                    bool listedBeforeLaunch);
    // Takes over a session listed there that no one holds: a live one is held, a dead one is
    // cleared; one that names no agent or says it is a console is left as it is.
    void adoptListed(const ExecutionID &id, const std::string &name,
                     const RemoteHostedSession &listed, const RemoteHostLink &link,
                     Adopted &adopted);
    // Whether the execution's launch on the machine is under way.
    bool isLaunching(const MachineID &machine, const ExecutionID &id) const;
    // Removes the machine's launch folders of executions not in `owned`.
    void sweepLaunchFolders(const RemoteHostLink &link, const std::vector<ExecutionID> &owned);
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

    ExecutionHostContext &context_;
    // The owner's lock: it guards `machines_`.
    std::mutex &lock_;
    ExecutionTable &table_;
    std::map<MachineID, std::shared_ptr<RemoteMachine>> machines_;
    std::shared_ptr<RemoteEventHub> remoteHub_ = std::make_shared<RemoteEventHub>();
};

} // namespace corvane::core
