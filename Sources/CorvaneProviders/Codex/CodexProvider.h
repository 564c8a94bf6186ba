#pragma once

#include "CorvaneProviders/Codex/CodexRecords.h"
#include "model/Bytes.h"
#include "model/FileMetadata.h"
#include "model/ProviderContext.h"
#include "model/SessionProvider.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::providers {

class CodexTurnCache;
class CodexUsageScan;
class PlanUsageFiles;

// The provider of the `codex` command-line agent. A plain value over its context: copies share
// the three caches below (each guarded by a mutex of its own) and nothing else, so a copy may be
// used from any thread, by several at once.
//
// Codex keeps everything under one root: its rollouts (one JSON-lines file per conversation,
// "thread") three folder levels below "sessions", the session-name index, and the lock files of
// the threads being written.
class CodexProvider final : public SessionProvider {
public:
    static constexpr std::string_view executableName = "codex";
    static constexpr std::string_view rootVariable = "CODEX_HOME";
    static constexpr std::string_view defaultRootPath = ".codex";
    // The most of one rollout a discovery step reads. A longer one is read on by the steps that
    // follow, so that its prompts reach the store in parts instead of being held whole.
    static constexpr std::uint64_t rolloutPartLength = 8 * 1024 * 1024;

    // One rollout as listed; its thread is the UUID that ends its file name.
    struct RolloutFile {
        std::filesystem::path url;
        Date modifiedAt;
        // Absent when it was not asked for.
        std::optional<std::uint64_t> size;

        bool operator==(const RolloutFile &) const = default;
    };

    // One walk of the sessions tree.
    struct RolloutListing {
        // In listing order: the later modification time first, at equal times the greater path.
        std::vector<RolloutFile> files;
        // Rollouts whose metadata could not be read, in walk order.
        std::vector<std::filesystem::path> unsure;
        // Folders that exist but could not be listed, in walk order.
        std::vector<std::filesystem::path> unlisted;
    };

    // The session-name index as one read found it.
    struct ThreadIndex {
        enum class Kind { read, gone, unknown };

        Kind kind = Kind::unknown;
        // Only for `read`: the whole file, and its metadata taken before it was read.
        Bytes bytes;
        FileMetadata metadata;

        static ThreadIndex gone() { return {Kind::gone, {}, {}}; }
        static ThreadIndex unknown() { return {Kind::unknown, {}, {}}; }
        static ThreadIndex read(Bytes bytes, FileMetadata metadata) {
            return {Kind::read, std::move(bytes), metadata};
        }
    };

    // The threads named in the index since a cursor, and where the next look goes on.
    struct NamesAdded {
        std::set<std::string> threads;
        std::optional<IngestCursor> cursor;
    };

    // A rollout read for the index: the conversation and its prompts. A rollout that holds no
    // conversation of its own (a sub-agent's thread, one with no identity) gives no session, and
    // a chunk with no prompts, whose read position keeps it from being read again unchanged.
    struct RolloutRead {
        std::optional<DiscoveredSession> session;
        QueryChunk chunk;
        // The read stopped before the file's end; the next one goes on from the chunk's cursor.
        bool isCut = false;
    };

    explicit CodexProvider(ProviderContext context);

    const ProviderContext &context() const { return context_; }
    const std::shared_ptr<CodexTurnCache> &turnCache() const { return turns_; }

    // Where Codex keeps its files: $CODEX_HOME when set and not empty, else ~/.codex. Computed
    // afresh on every use.
    std::filesystem::path root() const;
    // The prompt source of a rollout, keyed "codex:rollout:" and the file's name.
    QuerySource rolloutSource(const std::filesystem::path &rollout) const;

    // SessionProvider.
    ProviderID id() const override { return ProviderID::codex; }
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
    LaunchSpec launchSpecForNewSession(const std::filesystem::path &folder,
                                       const LaunchOptions &options) override;
    std::optional<LaunchSpec> launchSpecForResuming(const ProviderSessionID &session,
                                                    const std::filesystem::path &folder,
                                                    const LaunchOptions &options) override;
    LiveSessionSurvey liveSessions() override;
    std::optional<PlanUsage> planUsage() override;
    std::optional<SessionReport>
    sessionReport(const ProviderSessionID &session,
                  const std::filesystem::path &transcript) const override;

    // Launches. The embedded flag is honoured unless the user's own arguments already say how
    // the agent runs.
    static bool runsEmbedded(const LaunchOptions &options);
    // The value after "-c" that makes Codex run the hook helper at SessionStart,
    // UserPromptSubmit and Stop: an inline TOML table.
    static std::string hooksConfiguration(const HookDelivery &delivery);

    // Rollout listing and the session-name index.
    // Throws IndexPass::Stopped once `stop` is requested.
    RolloutListing rolloutListing(const std::stop_token &stop = {}) const;
    ThreadIndex threadIndex() const;
    // Thread identity to name, the newest name winning; empty without an index file, absent
    // when the index could not be read.
    static std::optional<std::map<std::string, std::string>> names(const ThreadIndex &index);
    // Absent when the index could not be read.
    static std::optional<NamesAdded> namesAdded(const std::optional<IngestCursor> &since,
                                                const ThreadIndex &index);
    // The (id, name) pairs of the index's lines that have both, in file order.
    static std::vector<std::pair<std::string, std::string>> records(const Bytes &index);
    // The UUID that ends a rollout's (or any file's) name before its extension, as written.
    static std::optional<std::string> idFromFileName(const std::filesystem::path &file);

    // Rollout reading.
    std::optional<CodexSessionMeta> readSessionMeta(const std::filesystem::path &rollout) const;
    std::optional<DiscoveredSession>
    readHeader(const RolloutFile &rollout, const std::map<std::string, std::string> &names) const;
    static std::optional<DiscoveredSession> headerlessSession(const RolloutFile &rollout,
                                                              Date lastActivityAt);
    // The rollout's lines after the cursor, a part of them when `partLength` is given (see
    // JSONLFile::partLength); none when the rollout is not there.
    std::optional<RolloutRead>
    readRollout(const RolloutFile &rollout, const std::map<std::string, std::string> &names,
                const std::optional<IngestCursor> &after,
                std::optional<std::uint64_t> partLength = std::nullopt) const;
    // The part of a rollout that a discovery step reads; tests make it small.
    void setRolloutPartLength(std::uint64_t bytes) { partLength_ = bytes; }

    // Plan usage.
    std::vector<RolloutFile> usageCandidates() const;
    std::optional<PlanUsage> lastPlanUsage(const std::filesystem::path &rollout, std::uint64_t size,
                                           Date modifiedAt) const;
    bool isPersonsOwn(const std::filesystem::path &rollout) const;
    static std::optional<std::string> planName(std::string_view planType);

private:
    ProviderContext context_;
    std::shared_ptr<CodexTurnCache> turns_;
    std::shared_ptr<PlanUsageFiles> usageFiles_;
    std::shared_ptr<CodexUsageScan> usageScan_;
    std::uint64_t partLength_ = rolloutPartLength;
};

} // namespace corvane::providers
