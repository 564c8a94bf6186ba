#pragma once

#include "model/Bytes.h"
#include "model/Command.h"
#include "model/ConsoleLaunchOptions.h"
#include "model/ConversationTurn.h"
#include "model/Date.h"
#include "model/DiscoveredSession.h"
#include "model/DiscoveryBatch.h"
#include "model/IndexCursor.h"
#include "model/IndexPass.h"
#include "model/IngestCursor.h"
#include "model/InstallationUpdate.h"
#include "model/LaunchOptions.h"
#include "model/LaunchSpec.h"
#include "model/LiveSession.h"
#include "model/PlanUsage.h"
#include "model/PlanUsageCheck.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderID.h"
#include "model/ProviderSessionID.h"
#include "model/QueryChunk.h"
#include "model/QuerySource.h"
#include "model/SessionReport.h"
#include "model/StoragePattern.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The one interface through which the system deals with an agent program. Providers are
// immutable once made; every operation may be called from any thread, several at once, and
// blocks until it has its answer. Unreadable agent data is never a failure of discovery or
// prompt reading: it is counted in the parse health of the batch or chunk.
//
// Operations that an agent does not support keep the defaults here, which answer nothing.
class SessionProvider {
public:
    virtual ~SessionProvider() = default;

    virtual ProviderID id() const = 0;
    virtual ProviderAvailability availability() = 0;
    // Absent: the system does not update this agent's installation.
    virtual std::optional<InstallationUpdate> installationUpdate();
    // The folders under which the agent keeps its files; the indexer watches them.
    virtual std::vector<std::filesystem::path> storageRoots() const = 0;
    // The agent's files by folder, depth, name pattern and kind, for the transcript mirror.
    virtual std::vector<StoragePattern> storageLayout() const;

    // The first discovery step of an indexing run; `from` is absent on a first run.
    virtual DiscoveryBatch bootstrap(const std::optional<IndexCursor> &from, IndexPass &pass) = 0;
    // A later, incremental step; `sourceCursors` holds the ingest cursor of each prompt source
    // read so far, by source key.
    virtual DiscoveryBatch discover(const std::optional<IndexCursor> &since,
                                    const std::map<std::string, IngestCursor> &sourceCursors,
                                    IndexPass &pass) = 0;
    // The prompts of one source past `after` (from its start when absent).
    virtual QueryChunk readQueries(const QuerySource &source,
                                   const std::optional<IngestCursor> &after) = 0;
    virtual std::optional<QuerySource> querySource(const DiscoveredSession &session) const = 0;
    virtual ConversationTurns turns(const ProviderSessionID &session,
                                    const std::filesystem::path &transcript,
                                    std::optional<int> limit) = 0;
    virtual std::vector<QueuedPrompt> queuedPrompts(const ProviderSessionID &session,
                                                    const std::filesystem::path &transcript);

    virtual LaunchSpec launchSpecForNewSession(const std::filesystem::path &folder,
                                               const LaunchOptions &options) = 0;
    // Absent: this agent cannot resume the conversation.
    virtual std::optional<LaunchSpec> launchSpecForResuming(const ProviderSessionID &session,
                                                            const std::filesystem::path &folder,
                                                            const LaunchOptions &options) = 0;

    virtual LiveSessionSurvey liveSessions();
    virtual std::optional<PlanUsage> planUsage();
    // A command, meant to run in `folder`, that makes the agent refresh its plan usage.
    virtual std::optional<Command> planUsageCheck(const std::filesystem::path &folder) const;
    // Absent: this agent cannot host the phone console.
    virtual std::optional<LaunchSpec> consoleLaunchSpec(const std::filesystem::path &folder,
                                                        const ConsoleLaunchOptions &options);
    virtual PlanUsageCheckOutcome planUsageCheckOutcome(const CommandResult &result) const;
    // A session's figures from a whole status-line report file and its modification time.
    virtual std::optional<SessionReport> sessionReportFromStatusLine(const Bytes &report,
                                                                     Date observedAt) const;
    // A session's figures read from its transcript, for agents that record them there.
    virtual std::optional<SessionReport>
    sessionReport(const ProviderSessionID &session, const std::filesystem::path &transcript) const;
};

} // namespace corvane
