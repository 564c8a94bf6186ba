#pragma once

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/CommandRunning.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/FileMetadata.h"
#include "model/FileSystemReading.h"
#include "model/LaunchSpec.h"
#include "model/ProcessInspecting.h"
#include "model/ProcessRef.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderID.h"
#include "model/ProviderInstance.h"
#include "model/ProviderSessionID.h"
#include "model/SessionKey.h"
#include "model/SessionReport.h"
#include "model/SessionSummary.h"
#include "model/WallClock.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::core {

class Indexer;
class ProcessManager;

// Decides what to run when the user starts a new conversation with an agent or opens a stored
// one again, and starts it through the process manager. Around that it keeps what each agent
// instance can do (its availability, probed once and cached), updates an agent's program on
// request, and answers the session runner's repeated questions about running sessions (their
// reports, read through a cache keyed by each file's stamp) and about stored ones.
//
// One launcher lives as long as the core services. Every public call may come from any thread
// and blocks until it has its answer; the launcher never calls out while holding its lock, so
// calls interleave wherever they ask the registry, a provider, the store or the process manager.
class SessionLauncher {
public:
    // The extra command-line arguments the user set per agent kind.
    struct LaunchSettings {
        std::map<ProviderID, std::vector<std::string>> extraArguments;

        bool operator==(const LaunchSettings &) const = default;
    };

    // A started process and the session key it runs under.
    struct Launch {
        Execution execution;
        SessionKey session;

        // Whether the agent's own conversation id is already known: false for a "launch:" key.
        bool isIdentified() const;

        bool operator==(const Launch &) const = default;
    };

    struct InstallationUpdateReport {
        // The command line that ran.
        std::string command;
        // Its standard output followed directly by its standard error.
        std::string output;

        bool operator==(const InstallationUpdateReport &) const = default;
    };

    // One running execution to report on, with the stored sessions whose transcripts may
    // describe it, in the caller's order.
    struct ReportRequest {
        ExecutionID execution;
        ProviderInstance instance;
        std::vector<SessionKey> sessions;

        bool operator==(const ReportRequest &) const = default;
    };

    // Whether a resumed session asks for Remote Control (and, for Claude Code, rejoins the
    // conversation's entry), or starts without it because another process holds it.
    enum class RemoteControlPolicy { claim, deferToExisting };

    // Which of the application's executions a process belongs to. Safe to call from any
    // thread; it reads only its own copies of the tables it was made from.
    using Ownership = std::function<std::optional<ExecutionID>(const ProcessRef &)>;

    SessionLauncher(std::shared_ptr<ProviderRegistry> registry,
                    std::shared_ptr<ProcessManager> processes, std::shared_ptr<Indexer> indexer,
                    std::shared_ptr<SessionStore> store, LaunchSettings settings,
                    std::shared_ptr<const WallClock> clock,
                    std::shared_ptr<ProcessInspecting> inspector,
                    std::shared_ptr<CommandRunning> commandRunner,
                    std::shared_ptr<FileSystemReading> fileSystem);
    // The same over a registry of this computer's providers alone, registered in the order of
    // the agent kinds, with the given file system and inspector and a file watcher of its own.
    SessionLauncher(const std::map<ProviderID, std::shared_ptr<SessionProvider>> &providers,
                    std::shared_ptr<ProcessManager> processes, std::shared_ptr<Indexer> indexer,
                    std::shared_ptr<SessionStore> store, LaunchSettings settings,
                    std::shared_ptr<const WallClock> clock,
                    std::shared_ptr<ProcessInspecting> inspector,
                    std::shared_ptr<CommandRunning> commandRunner,
                    std::shared_ptr<FileSystemReading> fileSystem);
    // Stops the registry watch and waits for the index refreshes it started.
    ~SessionLauncher();
    SessionLauncher(const SessionLauncher &) = delete;
    SessionLauncher &operator=(const SessionLauncher &) = delete;

    // Applies the settings when the revision is newer than the last one applied. Deliveries may
    // overtake each other; the revision keeps the newest.
    void update(LaunchSettings settings, long long revision);
    LaunchSettings settings() const;

    // --- Availability and installation updates ---

    // Probes an instance's program once and keeps the answer until it is forgotten, the
    // instance leaves the registry, or the program is updated.
    ProviderAvailability availability(const ProviderInstance &instance);
    void forgetAvailability();
    void forgetAvailability(const ProviderInstance &instance);
    InstallationUpdateReport updateInstallation(ProviderID provider);

    // --- Launching ---

    // Starts a new conversation in the folder. Throws CorvaneError for its refusals; errors of
    // the provider and of the process manager pass through unchanged.
    Launch startSession(const std::filesystem::path &folder, const ProviderInstance &instance);
    // Starts the agent again on a stored conversation.
    Launch resume(const SessionSummary &summary, const std::optional<std::filesystem::path> &folder,
                  RemoteControlPolicy remoteControl);

    // --- Processes outside the application ---

    // The outside processes that hold the session or another part of its thread; asked before
    // the conversation is resumed.
    ExternalSessionSurvey externalSessions(const SessionSummary &summary);
    // Stops an outside process on another computer when it still has the recorded start;
    // whether it went.
    bool stopExternal(const ProcessRef &process, Date startedAt,
                      std::optional<std::uint64_t> startTicks);
    // Every agent register, with the application's own executions told apart; notes the
    // Remote Control names the user or a hook gave meanwhile.
    LiveSurvey survey();

    // --- Reports and lookups ---

    // A report for each execution some source answered for; never throws.
    std::unordered_map<ExecutionID, SessionReport>
    reports(const std::vector<ReportRequest> &requests);
    // These give none when the store holds no such row or fails.
    std::optional<std::string> thread(const SessionKey &key);
    std::optional<SessionSummary> session(const SessionKey &key);
    std::optional<std::string> userName(const SessionKey &key);
    std::optional<SessionSummary> newestSegment(const SessionKey &key);
    std::optional<Date> lastActivity(const SessionKey &key);

    // --- Process ownership ---

    // A function telling which execution a process belongs to, from the executions live now.
    Ownership ownership();
    // The same from given tables: the executions' processes (`processes` wins over `consoles`
    // for a process in both), the inspector of each remote computer, and this computer's.
    static Ownership
    ownership(const std::unordered_map<ProcessRef, ExecutionID> &processes,
              const std::unordered_map<ProcessRef, ExecutionID> &consoles,
              const std::unordered_map<std::optional<MachineID>, std::shared_ptr<ProcessInspecting>>
                  &inspectors,
              std::shared_ptr<ProcessInspecting> localInspector);

private:
    // One execution's memory of its last counted status-line report.
    struct Watched {
        double apiDuration = 0;
        double cost = 0;
        std::optional<PlanEvidence> evidence;
    };
    struct ReportFile {
        FileMetadata stamp;
        std::optional<SessionReport> report;
    };

    void followRegistry();
    // Writes the chosen Remote Control names that changed since the last survey; a newer
    // survey's noting makes an older one stop.
    void noteEntryNames(const LiveSurvey &survey, long long ticket);
    // The launch options both ways of launching share.
    LaunchOptions options(const ProviderInstance &instance,
                          const ProviderAvailability &availability, const ExecutionID &execution,
                          std::optional<ProviderSessionID> requestedSessionID,
                          bool remoteControl) const;
    // Refuses an instance on a remote computer that is not connected.
    void requireConnected(const ProviderInstance &instance) const;
    // Whether the computer's sessions are held in its tmux (true) or by their own connection
    // (false); none while the computer has no connection.
    std::optional<bool> holdsSessionsInTmux(const MachineID &machine) const;
    // Looks up the provider and its availability, refusing what cannot be launched; answers the
    // provider and the installed availability.
    std::pair<std::shared_ptr<SessionProvider>, ProviderAvailability>
    usableProvider(const ProviderInstance &instance);
    Launch run(const LaunchSpec &spec, const ProviderInstance &instance,
               const ExecutionID &execution, const std::optional<SessionKey> &session);
    ProviderSessionID unusedSessionID(const ProviderInstance &instance);
    static void requireDirectory(const std::filesystem::path &folder);
    void refreshIndex(const SessionKey &session);
    // The refresher's loop: runs the asked refreshes in turn until stopped.
    void refreshIndexes(std::stop_token stop);
    // The execution's status-line report file, where the process manager's relay puts it.
    std::filesystem::path statusLineFile(const ExecutionID &execution) const;

    std::optional<SessionReport> statusLineReport(const ReportRequest &request,
                                                  SessionProvider &provider,
                                                  std::vector<std::filesystem::path> &usedFiles);
    std::optional<SessionReport> transcriptReport(const ReportRequest &request,
                                                  SessionProvider &provider,
                                                  std::vector<std::filesystem::path> &usedFiles,
                                                  std::vector<SessionKey> &usedKeys);
    // Answers the provider's report for a file, parsing it only when its stamp changed.
    std::optional<SessionReport>
    cachedReport(const std::filesystem::path &file, const FileMetadata &stamp,
                 const std::function<std::optional<SessionReport>()> &parse);
    std::optional<PlanEvidence> evidence(const ExecutionID &execution, const SessionReport &report);

    const std::shared_ptr<ProviderRegistry> registry_;
    const std::shared_ptr<ProcessManager> processes_;
    const std::shared_ptr<Indexer> indexer_;
    const std::shared_ptr<SessionStore> store_;
    const std::shared_ptr<const WallClock> clock_;
    const std::shared_ptr<ProcessInspecting> inspector_;
    const std::shared_ptr<CommandRunning> commandRunner_;
    const std::shared_ptr<FileSystemReading> fileSystem_;

    mutable std::mutex lock_;
    LaunchSettings settings_;
    long long settingsRevision_;
    std::unordered_map<ProviderInstance, ProviderAvailability> availabilities_;
    bool isFollowingRegistry_ = false;
    std::unordered_map<std::string, ReportFile> reportFiles_;
    std::unordered_map<SessionKey, std::filesystem::path> transcriptPaths_;
    std::unordered_map<ExecutionID, Watched> watched_;
    std::unordered_set<RemoteControlEntry> seenEntries_;
    std::unordered_map<RemoteControlEntry, std::string> seenChosen_;
    long long surveysBegun_ = 0;
    long long surveyNoted_ = 0;
    // Made after the state above; it asks the store through the launcher.
    LaunchGuard guard_;

    // Index refreshes asked for by launches, run one after another on one thread.
    std::mutex refreshLock_;
    std::condition_variable_any refreshWanted_;
    std::deque<SessionKey> pendingRefreshes_;
    // Threads last, so that they stop before the state they touch goes.
    std::jthread refresher_;
    std::jthread registryWatch_;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::SessionLauncher::ReportRequest> {
    std::size_t
    operator()(const corvane::core::SessionLauncher::ReportRequest &request) const noexcept;
};
