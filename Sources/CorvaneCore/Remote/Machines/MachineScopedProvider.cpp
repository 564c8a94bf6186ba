/*
 * Forwards provider calls to a wrapped provider and translates keys on the way. Incoming source
 * and session keys lose the machine's mark before the base sees them, and the batches and chunks
 * that come back pass through qualified(), which puts the mark on again. discover() and
 * readQueries() take off the same prefix that querySource() and qualified() add, so both
 * directions must change together. The object keeps just the machine and the shared base, and
 * leaves both unchanged after construction.
 */
#include "CorvaneCore/Remote/Machines/MachineScopedProvider.h"

namespace corvane::core {

namespace {

// Rekeys a dictionary by the qualified keys; of two keys that qualify alike, the entry met
// first stays.
template <typename Value>
std::unordered_map<SessionKey, Value> qualifiedKeys(std::unordered_map<SessionKey, Value> values,
                                                    const MachineID &machine) {
    std::unordered_map<SessionKey, Value> result;
    result.reserve(values.size());
    // The input map's iteration order decides which entry is met first, so a caller cannot count
    // on which of two clashing values stays. try_emplace leaves the value unmoved when the key is
    // taken, and it then goes away with the input map.
    for (auto &[key, value] : values)
        result.try_emplace(key.qualified(machine), std::move(value));
    return result;
}

} // namespace

MachineScopedProvider::MachineScopedProvider(MachineID machine,
                                             std::shared_ptr<SessionProvider> base)
    : machine_(std::move(machine)), base_(std::move(base)) {}

// The closing slash keeps apart machines whose names begin alike: "m1/" does not match a key such
// as "m10/a".
std::string MachineScopedProvider::sourcePrefix() const {
    return machine_.rawValue() + "/";
}

ProviderID MachineScopedProvider::id() const {
    return base_->id();
}

ProviderAvailability MachineScopedProvider::availability() {
    return base_->availability();
}

std::optional<InstallationUpdate> MachineScopedProvider::installationUpdate() {
    return std::nullopt;
}

std::vector<std::filesystem::path> MachineScopedProvider::storageRoots() const {
    return base_->storageRoots();
}

std::vector<StoragePattern> MachineScopedProvider::storageLayout() const {
    return base_->storageLayout();
}

DiscoveryBatch MachineScopedProvider::bootstrap(const std::optional<IndexCursor> &from,
                                                IndexPass &pass) {
    return qualified(base_->bootstrap(from, pass));
}

DiscoveryBatch
MachineScopedProvider::discover(const std::optional<IndexCursor> &since,
                                const std::map<std::string, IngestCursor> &sourceCursors,
                                IndexPass &pass) {
    // Only this computer's sources reach the base, under the base's own keys.
    const std::string prefix = sourcePrefix();
    // With the prefix "m1/", a cursor under "m1/a" goes to the base as "a", while one under "m2/a"
    // is left out.
    std::map<std::string, IngestCursor> own;
    for (const auto &[key, cursor] : sourceCursors) {
        if (key.starts_with(prefix))
            own.emplace(key.substr(prefix.size()), cursor);
    }
    // The index cursor goes in unchanged, while the result is marked again so that its source keys
    // match the form the cursors were filtered by.
    return qualified(base_->discover(since, own, pass));
}

QueryChunk MachineScopedProvider::readQueries(const QuerySource &source,
                                              const std::optional<IngestCursor> &after) {
    QuerySource own = source;
    const std::string prefix = sourcePrefix();
    // A key without the prefix goes on as it is. "m1/a" becomes "a" for the base, and qualified()
    // puts the prefix back on the key in the returned chunk.
    if (own.key.starts_with(prefix))
        own.key.erase(0, prefix.size());
    return qualified(base_->readQueries(own, after));
}

std::optional<QuerySource>
MachineScopedProvider::querySource(const DiscoveredSession &session) const {
    // The caller's session is const, so a copy carries the unmarked key to the base.
    DiscoveredSession own = session;
    own.key = session.key.unqualified();
    std::optional<QuerySource> source = base_->querySource(own);
    // No source stays no source. A source that is found gets the prefix which readQueries() takes
    // off when the caller hands it back.
    if (source)
        source->key = sourcePrefix() + source->key;
    return source;
}

ConversationTurns MachineScopedProvider::turns(const ProviderSessionID &session,
                                               const std::filesystem::path &transcript,
                                               std::optional<int> limit) {
    return base_->turns(session, transcript, limit);
}

std::vector<QueuedPrompt>
MachineScopedProvider::queuedPrompts(const ProviderSessionID &session,
                                     const std::filesystem::path &transcript) {
    return base_->queuedPrompts(session, transcript);
}

LaunchSpec MachineScopedProvider::launchSpecForNewSession(const std::filesystem::path &folder,
                                                          const LaunchOptions &options) {
    return base_->launchSpecForNewSession(folder, options);
}

std::optional<LaunchSpec>
MachineScopedProvider::launchSpecForResuming(const ProviderSessionID &session,
                                             const std::filesystem::path &folder,
                                             const LaunchOptions &options) {
    return base_->launchSpecForResuming(session, folder, options);
}

LiveSessionSurvey MachineScopedProvider::liveSessions() {
    return base_->liveSessions();
}

std::optional<PlanUsage> MachineScopedProvider::planUsage() {
    return std::nullopt;
}

std::optional<Command> MachineScopedProvider::planUsageCheck(const std::filesystem::path &) const {
    return std::nullopt;
}

std::optional<LaunchSpec> MachineScopedProvider::consoleLaunchSpec(const std::filesystem::path &,
                                                                   const ConsoleLaunchOptions &) {
    return std::nullopt;
}

PlanUsageCheckOutcome
MachineScopedProvider::planUsageCheckOutcome(const CommandResult &result) const {
    // Forwarded even though planUsageCheck() offers no command here: the base judges whatever
    // result it is given.
    return base_->planUsageCheckOutcome(result);
}

std::optional<SessionReport> MachineScopedProvider::sessionReportFromStatusLine(const Bytes &,
                                                                                Date) const {
    return std::nullopt;
}

std::optional<SessionReport>
MachineScopedProvider::sessionReport(const ProviderSessionID &session,
                                     const std::filesystem::path &transcript) const {
    return base_->sessionReport(session, transcript);
}

DiscoveryBatch MachineScopedProvider::qualified(DiscoveryBatch batch) const {
    for (auto &session : batch.sessions)
        session.key = session.key.qualified(machine_);
    for (auto &chunk : batch.queryChunks)
        chunk = qualified(std::move(chunk));
    return batch;
}

QueryChunk MachineScopedProvider::qualified(QueryChunk chunk) const {
    // The prefix is added without looking whether it is already there, so a chunk must pass
    // through here once. A second pass would turn "a" into "m1/m1/a", of which readQueries()
    // strips a single "m1/".
    chunk.source.key = sourcePrefix() + chunk.source.key;
    // Both maps are keyed by session, so they need the same mark as the sessions of a batch, or
    // their entries would no longer match those sessions.
    chunk.queries = qualifiedKeys(std::move(chunk.queries), machine_);
    chunk.artifacts = qualifiedKeys(std::move(chunk.artifacts), machine_);
    return chunk;
}

} // namespace corvane::core
