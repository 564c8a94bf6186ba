/*
 * Joins the provider's context to the helpers that answer for availability, updates, storage and
 * live sessions. The methods here mostly work out a path, a key or a set of option names and pass
 * it on. What has to last between calls lies in the shared caches made by the constructor.
 */
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Codex/CodexInstallation.h"
#include "CorvaneProviders/Codex/CodexThreadLocks.h"
#include "CorvaneProviders/Codex/CodexTurnCache.h"
#include "CorvaneProviders/Codex/CodexUsageScan.h"
#include "CorvaneProviders/Support/ExecutableProbe.h"
#include "CorvaneProviders/Support/PlanUsageFiles.h"

namespace corvane::providers {

// Copying a provider copies these pointers, whereas building a second one from the same context
// starts with caches of its own.
CodexProvider::CodexProvider(ProviderContext context)
    : context_(std::move(context)), turns_(std::make_shared<CodexTurnCache>()),
      usageFiles_(std::make_shared<PlanUsageFiles>()),
      usageScan_(std::make_shared<CodexUsageScan>()) {}

std::filesystem::path CodexProvider::root() const {
    return context_.storageRoot(std::string(rootVariable), std::string(defaultRootPath));
}

// Only the file name enters the key, so a rollout keeps it when its folder changes. discover looks
// up stored cursors by this key; with another format it would find none of them.
QuerySource CodexProvider::rolloutSource(const std::filesystem::path &rollout) const {
    return QuerySource{"codex:rollout:" + rollout.filename().string(), ProviderID::codex,
                       QuerySource::Kind::transcript, rollout};
}

ProviderAvailability CodexProvider::availability() {
    // "-c" is a plain substring test on purpose: any option that contains it counts.
    return ExecutableProbe::availability(
        executableName, context_,
        {{"resume", ProviderCapabilities::resume()},
         {"-c", ProviderCapabilities::perLaunchHooks()},
         {"--no-daemon", ProviderCapabilities::embeddedSession()}},
        ProviderCapabilities{ProviderCapabilities::providerTitles(),
                             ProviderCapabilities::descriptorIdentity()});
}

std::optional<InstallationUpdate> CodexProvider::installationUpdate() {
    return CodexInstallation::update(context_);
}

std::vector<std::filesystem::path> CodexProvider::storageRoots() const {
    return {root()};
}

std::vector<StoragePattern> CodexProvider::storageLayout() const {
    // The 4 for rollouts agrees with the walk in rolloutListing: three levels of folders below
    // "sessions", then the file.
    return {
        StoragePattern(".", 1, "session_index.jsonl", StoragePattern::Kind::appendOnly),
        StoragePattern("sessions", 4, "rollout-*.jsonl", StoragePattern::Kind::appendOnly),
        StoragePattern("thread-writer-locks", 1, "*.lock", StoragePattern::Kind::whole),
    };
}

std::optional<QuerySource> CodexProvider::querySource(const DiscoveredSession &session) const {
    if (!session.transcriptPath)
        return std::nullopt;
    return rolloutSource(*session.transcriptPath);
}

LiveSessionSurvey CodexProvider::liveSessions() {
    // The survey object lives for one call; it is handed turns_, the same cache that turnCache()
    // gives out.
    CodexThreadLocks locks(root() / CodexThreadLocks::directoryName, context_.processInspector,
                           context_.fileSystem, turns_, context_.processDomain.isThisMac());
    return locks.survey({std::string(executableName)});
}

} // namespace corvane::providers
