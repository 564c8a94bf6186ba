#pragma once

#include "model/MachineID.h"
#include "model/SessionProvider.h"

#include <memory>
#include <string>

namespace corvane::core {

// An agent on a remote computer, served by the same provider code as on this computer: the
// wrapped provider reads the mirrored copies of the agent's files, and this wrapper marks every
// session key it hands out with the computer ("@" and the machine at the end) and every source
// key (the machine and "/" in front), and turns marked identities it is given back into the
// wrapped provider's own. Paths, conversation ids and cursors pass through unmarked.
//
// What belongs to this computer alone (installation updates, plan usage and its check, the
// phone console, status-line reports) answers nothing for a remote computer.
class MachineScopedProvider final : public SessionProvider {
public:
    MachineScopedProvider(MachineID machine, std::shared_ptr<SessionProvider> base);

    const std::shared_ptr<SessionProvider> &base() const { return base_; }
    // The machine followed by "/": what the computer's source keys begin with.
    std::string sourcePrefix() const;

    ProviderID id() const override;
    ProviderAvailability availability() override;
    std::optional<InstallationUpdate> installationUpdate() override;
    std::vector<std::filesystem::path> storageRoots() const override;
    std::vector<StoragePattern> storageLayout() const override;

    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &from, IndexPass &pass) override;
    DiscoveryBatch discover(const std::optional<IndexCursor> &since,
                            const std::map<std::string, IngestCursor> &sourceCursors,
                            IndexPass &pass) override;
    QueryChunk readQueries(const QuerySource &source,
                           const std::optional<IngestCursor> &after) override;
    std::optional<QuerySource> querySource(const DiscoveredSession &session) const override;
    ConversationTurns turns(const ProviderSessionID &session,
                            const std::filesystem::path &transcript,
                            std::optional<int> limit) override;
    std::vector<QueuedPrompt> queuedPrompts(const ProviderSessionID &session,
                                            const std::filesystem::path &transcript) override;

    LaunchSpec launchSpecForNewSession(const std::filesystem::path &folder,
                                       const LaunchOptions &options) override;
    std::optional<LaunchSpec> launchSpecForResuming(const ProviderSessionID &session,
                                                    const std::filesystem::path &folder,
                                                    const LaunchOptions &options) override;

    LiveSessionSurvey liveSessions() override;
    std::optional<PlanUsage> planUsage() override;
    std::optional<Command> planUsageCheck(const std::filesystem::path &folder) const override;
    std::optional<LaunchSpec> consoleLaunchSpec(const std::filesystem::path &folder,
                                                const ConsoleLaunchOptions &options) override;
    PlanUsageCheckOutcome planUsageCheckOutcome(const CommandResult &result) const override;
    std::optional<SessionReport> sessionReportFromStatusLine(const Bytes &report,
                                                             Date observedAt) const override;
    std::optional<SessionReport>
    sessionReport(const ProviderSessionID &session,
                  const std::filesystem::path &transcript) const override;

    // The base's batch with every session key and source key marked with the computer.
    DiscoveryBatch qualified(DiscoveryBatch batch) const;
    QueryChunk qualified(QueryChunk chunk) const;

private:
    MachineID machine_;
    std::shared_ptr<SessionProvider> base_;
};

} // namespace corvane::core
