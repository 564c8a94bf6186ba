#pragma once

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/ExecutionHostContext.h"
#include "CorvaneCore/Execution/ExecutionTable.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/Execution/LocalExecutionHost.h"
#include "CorvaneCore/Execution/RemoteExecutionHost.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/PseudoTerminalIO.h"
#include "CorvaneCore/System/ShellEnvironment.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/TerminalSlot.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/ExecutionOrigin.h"
#include "model/LaunchOptions.h"
#include "model/LaunchSpec.h"
#include "model/MachineID.h"
#include "model/ProcessInspecting.h"
#include "model/ProcessRef.h"
#include "model/ProviderID.h"
#include "model/SessionKey.h"
#include "model/Stream.h"
#include "model/WallClock.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
#include <unordered_set>
#include <variant>
#include <vector>

namespace corvane::core {

class ProcessExitQueue;

// The one service that starts, holds, watches and stops every process the application runs:
// agents, shells beside sessions and the phone console.
//
// Every public operation may be called from any thread and may block on a child process or on
// tmux. The executions are in an `ExecutionTable` behind a lock of its own; the rest of the
// state (the launches under way and the pane sweep, kept by the manager's `LocalExecutionHost`,
// and the machines' records, kept by its `RemoteExecutionHost`) is behind the manager's lock,
// which is taken first when a step needs both. Neither is held while tmux runs, a process is
// spawned, a callback is called or an event is posted. The hosts reach the manager only as their
// `ExecutionHostContext`; callers reach the remote host's operations through `remote()`, and
// hold it through a shared pointer aliasing the manager's. Work that callbacks (a terminal's
// reader, an exit watch, the output buffer) hand back to the manager runs on the manager's own
// task threads, one lane per execution, reached through a weak reference, so it does nothing
// once the manager is gone; waits run on one timer thread, on the manager's clock. The manager
// is therefore always owned through a shared pointer: make it with `create`.
class ProcessManager : public std::enable_shared_from_this<ProcessManager>,
                       private ExecutionHostContext {
public:
    // --- Shared types ---

    using Hosted = ExecutionTable::Hosted;
    using DirectSession = ExecutionTable::DirectSession;
    using Task = ExecutionTable::Task;
    using Entry = ExecutionTable::Entry;

    using Event = ExecutionEvent;
    using EventHub = ExecutionEventHub;

    // Bounds the activity events of one process or viewer to one per interval.
    class ActivityThrottle {
    public:
        static constexpr std::chrono::milliseconds defaultInterval{250};

        explicit ActivityThrottle(std::shared_ptr<const WallClock> clock,
                                  std::chrono::nanoseconds interval = defaultInterval);

        // The time to report now; absent while the last report is too recent, or when the
        // clock went back before it.
        std::optional<Date> moment();

    private:
        std::mutex lock_;
        std::shared_ptr<const WallClock> clock_;
        std::chrono::nanoseconds interval_;
        std::optional<Date> lastReportedAt_;
    };

    using Environment = LaunchVariables;

    static constexpr std::chrono::seconds defaultStallLimit{5};
    static constexpr std::size_t outputHighWaterMark = 4194304;
    static constexpr std::size_t outputLowWaterMark = 1048576;
    static constexpr int initialColumns = 80;
    static constexpr int initialRows = 24;

    // `tmux` absent: sessions run in the application's own pseudo-terminals and end with it.
    // `monotonic` absent: this computer's monotonic clock.
    static std::shared_ptr<ProcessManager>
    create(std::shared_ptr<Clock> clock, std::shared_ptr<ShellEnvironment> environment,
           CoreConfiguration configuration, std::optional<TmuxServer> tmux,
           std::chrono::nanoseconds stallLimit = defaultStallLimit,
           std::shared_ptr<const WallClock> monotonic = nullptr);
    ~ProcessManager();

    ProcessManager(const ProcessManager &) = delete;
    ProcessManager &operator=(const ProcessManager &) = delete;

    // --- State and event stream ---

    // A new subscription; each call is a separate one.
    Stream<Event> events();

    const std::shared_ptr<Clock> &clock() const override { return clock_; }
    const WallClock &monotonicClock() const override { return *monotonic_; }
    const CoreConfiguration &configuration() const override { return configuration_; }
    const std::optional<TmuxServer> &tmux() const override { return tmux_; }
    bool hostsInTmux() const { return tmux_.has_value(); }
    const std::filesystem::path &shellProgram() const { return shellProgram_; }
    const std::vector<std::string> &shellArguments() const { return shellArguments_; }
    std::chrono::nanoseconds stallLimit() const { return stallLimit_; }

    std::optional<Execution> execution(const ExecutionID &id) const;
    std::optional<Entry> entry(const ExecutionID &id) const;
    // The entry's terminal side as a terminal view sees it.
    std::shared_ptr<ExecutionIO> io(const ExecutionID &id) const;
    // Live agents and live shells, earliest launch first.
    std::vector<Execution> liveExecutions() const;
    std::vector<Execution> liveShells() const;
    std::set<std::string> remoteControlNamesInUse() const;
    // The known process of each live agent, here and on machines.
    std::unordered_map<ProcessRef, ExecutionID> liveProcesses() const;
    std::unordered_set<ProcessRef> livePIDs() const;
    // The known process of each live console on this computer.
    std::unordered_map<ProcessRef, ExecutionID> liveConsoleProcesses() const;

    // --- Launch environment and helpers ---

    static std::vector<std::string>
    substitutePlaceholders(const std::vector<std::string> &arguments,
                           const std::vector<SupportFile> &supportFiles,
                           const std::optional<std::filesystem::path> &writtenTo);
    // The execution's label in log lines.
    static std::string what(ExecutionRole role, ProviderID provider);
    // Removes the folder and everything in it; every failure is ignored.
    static void removeSupportDirectory(const std::optional<std::filesystem::path> &folder);
    // Whether the process is Codex's shared background service, which must never be signalled.
    static bool isCodexService(std::int32_t pid, ProcessInspecting &inspector);

    // Where the execution's launch folder lies (named by its lower-case identity), whether or
    // not it exists.
    std::filesystem::path launchDirectory(const ExecutionID &id) const override;

    // --- Launching ---

    // Starts an agent for a session; throws CorvaneError.
    Execution launch(const LaunchSpec &spec, ProviderID provider, const ExecutionID &execution,
                     const std::optional<SessionKey> &session);
    // Opens the login shell in `folder` beside a session; throws CorvaneError.
    Execution launchShell(const std::filesystem::path &folder,
                          const std::optional<SessionKey> &beside, ProviderID provider,
                          const ExecutionID &execution);
    // Starts the phone console's session in the application's tmux; throws CorvaneError.
    Execution launchConsole(const LaunchSpec &spec, ProviderID provider,
                            const ExecutionID &execution, const std::string &token);
    // Writes the console's token into "console-token" in the execution's launch folder (mode
    // 0600); throws CorvaneError.
    void keepConsoleToken(const std::string &token, const ExecutionID &execution,
                          ProviderID provider) const;
    // "console-token" in the execution's launch folder.
    std::filesystem::path consoleTokenFile(const ExecutionID &execution) const;
    // The kept token of a console execution; nothing for another role, or a missing, unreadable
    // or blank file.
    std::optional<std::string> consoleToken(const ExecutionID &execution) const;
    // Records the session a shell now stands beside, for the next start.
    void moveShell(const ExecutionID &shell, const SessionKey &to);
    // For a running shell on this computer: the program in its foreground and its folder.
    static std::optional<std::string> foregroundProgram(const Execution &execution);
    static std::optional<std::filesystem::path> workingDirectory(const Execution &execution);

    // --- Pane input ---

    // Read and typed into through the tmux that holds the execution's own pane: the application's
    // here, or the one on its machine over that machine's connection. Executions in the manager's
    // pseudo-terminals and panes of the person's own tmux take nothing; a dead pane keeps its
    // screen readable but takes no input.
    std::optional<std::string> screen(const ExecutionID &id);
    bool press(const std::vector<TerminalKey> &keys, const ExecutionID &id);
    bool typeLiterally(const std::string &text, const ExecutionID &id);
    bool paste(const std::string &text, const ExecutionID &id);

    // --- Stopping and endings ---

    void stop(const ExecutionID &id, StopMode mode);
    bool stopExternal(const ProcessRef &process, Date startedAt, ProcessInspecting &inspector,
                      double tolerance);
    std::vector<Execution> stopAll(bool includingHosted);
    void recordEnding(const ExecutionID &id, PseudoTerminal::Ending ending);
    void discard(const ExecutionID &id);
    void releaseEndedHostedSessions();

    // --- Status line and hooks ---

    // `statusline.json` in the execution's launch folder.
    std::filesystem::path statusLineReport(const ExecutionID &id) const;
    std::optional<StatusLineRelay> statusLineRelay(const ExecutionID &id) const;
    std::optional<HookDelivery> hookDelivery() const;

    // --- Adoption of held sessions ---

    // Takes over the sessions of the application's tmux that an earlier run left, reports the
    // agents that ended meanwhile, clears dead sessions and sweeps launch folders nothing holds.
    // Live consoles are taken only when asked. Never throws.
    HostedSurvey adoptHostedSessions(bool takingConsoles);
    // Takes over the live console sessions not yet held: an empty list without a tmux server,
    // absent when the server or a session's variables cannot be read.
    std::optional<std::vector<HostedSurvey::Adoption>> adoptConsoles();

    // --- Views of the person's own tmux ---

    Execution openView(const TmuxNavigator::Target &target,
                       std::shared_ptr<const TmuxNavigator> navigator, std::int32_t pid,
                       ProviderID provider, const std::filesystem::path &workingDirectory);
    void foreignProcessExited(const ExecutionID &id, const std::string &closing,
                              std::shared_ptr<const TmuxNavigator> navigator) override;
    // Closes a view of the person's tmux, here or on a machine; the viewed process runs on.
    void closeView(const ExecutionID &id);

    // --- Executions on other computers ---

    // The machines' connects and removals, launches there and views of the person's tmux there.
    RemoteExecutionHost &remote() { return remote_; }
    const RemoteExecutionHost &remote() const { return remote_; }

private:
    ProcessManager(std::shared_ptr<Clock> clock, std::shared_ptr<ShellEnvironment> environment,
                   CoreConfiguration configuration, std::optional<TmuxServer> tmux,
                   std::chrono::nanoseconds stallLimit, std::shared_ptr<const WallClock> monotonic);

    // Starts a launched execution's pseudo-terminal: its output fills the buffer (an agent's
    // also reports activity) and its end is recorded on the execution's lane.
    void startTerminal(PseudoTerminal &terminal, const ExecutionID &execution,
                       std::shared_ptr<OutputBuffer> buffer, ExecutionRole role) override;
    // Runs `work` later on the execution's task lane, unless the manager is gone by then.
    void later(const ExecutionID &lane, std::function<void(ProcessManager &)> work);
    static void later(const std::weak_ptr<ProcessManager> &manager, const ExecutionID &lane,
                      std::function<void(ProcessManager &)> work);
    static void post(const std::weak_ptr<ProcessManager> &manager, const std::string &lane,
                     std::function<void(ProcessManager &)> work);
    // Runs `work` on the execution's lane once `delay` has passed on the manager's clock.
    void afterWait(std::chrono::nanoseconds delay, const ExecutionID &lane,
                   std::function<void(ProcessManager &)> work);

    // The entries' executions without an exit, earliest launch first.
    std::vector<Execution> live() const;

    // --- The hosts' context (its contract is in ExecutionHostContext.h) ---

    std::weak_ptr<const void> lifetime() const override;
    void holdBack(const ExecutionID &id) override;
    void discardHeld(const ExecutionID &id) override;
    void postStarted(const Execution &execution) override;
    void postEnded(const Execution &execution) override;
    void withdrawLaunch(const ExecutionID &execution) override;
    void runLater(std::chrono::nanoseconds delay, const std::string &lane,
                  std::function<void()> work) override;

    // Holding a session of the application's tmux.
    void hold(const Execution &execution, const std::string &session,
              const std::optional<std::filesystem::path> &supportDirectory,
              const TmuxServer &server, const std::optional<SessionKey> &key) override;
    // The general form, for every kind of held session.
    void hold(const Execution &execution, Hosted::Kind kind, const std::string &session,
              const std::optional<std::filesystem::path> &supportDirectory,
              std::optional<HistoryControl> history, const std::optional<SessionKey> &key) override;
    // Holding a session of the application's tmux found running (adopted at its own window's
    // size) or just launched.
    void holdOwn(const Execution &execution, const std::string &session,
                 const std::optional<std::filesystem::path> &supportDirectory,
                 const TmuxServer &server, const std::optional<SessionKey> &key,
                 std::pair<int, int> size);
    // Holding at a size: the first viewer's, until a view gives its own.
    void holdAt(const Execution &execution, Hosted::Kind kind, const std::string &session,
                const std::optional<std::filesystem::path> &supportDirectory,
                std::optional<HistoryControl> history, const std::optional<SessionKey> &key,
                std::pair<int, int> size);
    void armExitWatch(const ExecutionID &id);

    // Pane input: the server, pane identity and dead flag of the execution's own pane.
    struct OwnPane {
        TmuxServer server;
        std::string pane;
        bool isDead = false;
    };
    std::optional<OwnPane> ownPane(const ExecutionID &id);

    // Viewers of held sessions.
    bool attach(const ExecutionID &id) override;
    // Puts a viewer just spawned (none when it failed) into the entry; false, with the viewer
    // closed, when the entry no longer wants it.
    bool takeViewer(const ExecutionID &id, const std::shared_ptr<PseudoTerminal> &viewer,
                    const std::string &session);
    // Where a viewer's output goes: the execution's buffer and terminal slot, the mark of a
    // final screen, and whether the viewer redraws over the last screen of an earlier one.
    struct ViewerScreen {
        std::shared_ptr<OutputBuffer> buffer;
        std::shared_ptr<TerminalSlot> slot;
        std::shared_ptr<const std::atomic<bool>> screenFinal;
        bool redraws = false;
    };
    // Runs a viewer taken into the entry: its output fills the buffer until the screen is
    // final, an agent's reports activity, and its end comes back to the execution's lane.
    void runViewer(const ExecutionID &id, const std::shared_ptr<PseudoTerminal> &viewer,
                   const ViewerScreen &screen, ExecutionRole role, int generation,
                   const std::optional<MachineID> &machine);
    void viewerEnded(const ExecutionID &id, int generation,
                     const std::shared_ptr<PseudoTerminal> &terminal);
    void reattachIfDetached(const ExecutionID &id);
    void readerPaused(const ExecutionID &id, std::uint64_t pause);
    void viewCaughtUp(const ExecutionID &id);
    // The stall limit has passed since the buffer paused with `pause`.
    void stallOutlasted(const ExecutionID &id, std::uint64_t pause);

    // Adoption of held sessions.
    std::optional<Execution> hostedExecution(const ExecutionID &id, const TmuxServer::Pane &pane,
                                             const std::map<std::string, std::string> &metadata,
                                             const TmuxServer &server) const;
    // The launch folder, when something is there.
    std::optional<std::filesystem::path> launchFolder(const ExecutionID &id) const;

    // Stopping.
    void stopHosted(Entry &entry, StopMode mode);
    void escalate(const ExecutionID &id);
    // A new escalation task for a hang-up of the execution.
    std::shared_ptr<Task> armEscalation(const ExecutionID &id);
    // Stores the escalation in the execution's entry while it runs; cancels what it replaces.
    void storeEscalation(const ExecutionID &id, std::shared_ptr<Task> escalation);
    // The held process of a tmux session on this computer, taken while tmux still names it as
    // the pane's process; absent when it has ended or the pid no longer names it.
    std::optional<ProcessHandle> heldProcess(const Execution &execution,
                                             const Hosted &hosted) const;

    // Endings.
    struct StoppedTerminal {
        ExecutionID id;
        std::shared_ptr<PseudoTerminal> terminal;
    };
    // Waits up to 5 seconds for the hung-up processes here, held in tmux (`executions`) or in
    // the manager's pseudo-terminals; then kills what tmux holds and escalates the stop of
    // what the terminals hold.
    void settleStopped(const std::vector<Execution> &executions,
                       std::vector<StoppedTerminal> terminals);
    // Lets tests hold executions of every kind and run the private steps one at a time.
    friend class ProcessManagerTesting;

    // --- State ---

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<const WallClock> monotonic_;
    std::shared_ptr<ShellEnvironment> environment_;
    CoreConfiguration configuration_;
    std::optional<TmuxServer> tmux_;
    std::filesystem::path shellProgram_;
    std::vector<std::string> shellArguments_;
    std::chrono::nanoseconds stallLimit_;
    std::shared_ptr<EventHub> hub_;
    std::shared_ptr<ProcessExitQueue> exitQueue_;

    // Guards the hosts' state (launches under way, the pane sweep, the machines' records); taken
    // before the table's lock (the order is in ExecutionTable.h).
    mutable std::mutex lock_;

    ExecutionTable table_;
    // The executions on this computer; their launches under way and the pane sweep are behind
    // `lock_`.
    LocalExecutionHost local_{*this, lock_, table_};
    // The executions on other computers; their machines' records are behind `lock_`.
    RemoteExecutionHost remote_{*this, lock_, table_};

    // The manager's task lanes: work handed back by callbacks, one item at a time per lane.
    class TaskQueue;
    std::shared_ptr<TaskQueue> tasks_;
    // Every wait of the manager but a hang-up's grace: re-attach delays, stall limits, looks
    // again at a pane, sweep ticks.
    class Timer;
    std::unique_ptr<Timer> timer_;
};

} // namespace corvane::core
