#pragma once

#include "CorvaneProviders/ClaudeCode/ClaudeIndexState.h"
#include "CorvaneProviders/ClaudeCode/ClaudeReading.h"
#include "CorvaneProviders/Support/PlanUsageFiles.h"
#include "model/IndexPass.h"
#include "model/ProviderContext.h"
#include "model/SessionProvider.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::providers {

// The provider for the command-line agent `claude`, shown as "Claude Code". One instance
// serves this computer; a remote computer gets another over that computer's ports. The value
// holds no state of its own beyond its plan-usage cache and its latest walk of the transcripts:
// discovery takes its state from the cursors it is given and hands the new state back in the
// cursors it returns.
class ClaudeCodeProvider : public SessionProvider {
public:
    static constexpr std::string_view executableName = "claude";
    static constexpr std::string_view defaultRootPath = ".claude";
    static constexpr std::string_view rootVariable = "CLAUDE_CONFIG_DIR";

    static constexpr std::string_view historySourceKey = "claude:history";
    static constexpr std::string_view transcriptSourcePrefix = "claude:transcript:";
    // Under which one discovery run keeps its walk of the transcripts.
    static constexpr std::string_view listingCacheKey = "claude:transcripts";
    // Older transcripts read per discovery step.
    static constexpr std::size_t backlogBatch = 12;
    // The end of a transcript that the queued prompts are read from.
    static constexpr std::uint64_t queueWindow = 1024 * 1024;
    // The most of one transcript a discovery step reads. A longer one is read on by the steps
    // that follow, so that a transcript of megabytes of pasted prompts reaches the store in
    // parts instead of being held whole.
    static constexpr std::uint64_t transcriptPartLength = 8 * 1024 * 1024;

    // The time, on this computer, at which a process started, from its start in clock ticks
    // since boot: the form in which the agent's register records it on Linux.
    using TickClock = std::function<std::optional<Date>(std::uint64_t ticks)>;

    explicit ClaudeCodeProvider(ProviderContext context);
    ClaudeCodeProvider(ProviderContext context, TickClock tickClock);

    const ProviderContext &context() const { return context_; }
    const std::shared_ptr<PlanUsageFiles> &usageFiles() const { return usageFiles_; }

    // `CLAUDE_CONFIG_DIR` when set and not empty, else ".claude" in the home folder.
    std::filesystem::path root() const;
    // The account file with the agent's cached plan usage.
    std::filesystem::path profileURL() const;

    // MARK: The provider contract

    ProviderID id() const override { return ProviderID::claudeCode; }
    ProviderAvailability availability() override;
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
    std::optional<LaunchSpec> consoleLaunchSpec(const std::filesystem::path &folder,
                                                const ConsoleLaunchOptions &options) override;

    LiveSessionSurvey liveSessions() override;

    std::optional<PlanUsage> planUsage() override;
    std::optional<Command> planUsageCheck(const std::filesystem::path &folder) const override;
    PlanUsageCheckOutcome planUsageCheckOutcome(const CommandResult &result) const override;
    std::optional<SessionReport> sessionReportFromStatusLine(const Bytes &report,
                                                             Date observedAt) const override;

    // MARK: Reading the history

    // The history's lines after the cursor; absent when there is no history file. Throws what
    // reading the file throws.
    std::optional<HistoryPass> readHistory(const std::optional<IngestCursor> &after) const;
    // Whether the conversation's transcript may lie in one of the folders that would not list.
    bool couldBeUnlisted(const SessionFacts &facts,
                         const std::vector<std::filesystem::path> &unlisted) const;
    std::filesystem::path pasteURL(const std::string &hash) const;
    // Only a plain content hash names a paste file: letters, digits, "-" and "_". Anything
    // else could step out of the paste cache.
    static bool isPasteHash(std::string_view hash);

    // MARK: Reading transcripts

    // The transcript's lines after its cursor, a part of them when `partLength` is given (see
    // JSONLFile::partLength); absent when the file does not exist. Throws what reading the file
    // throws.
    std::optional<TranscriptRead>
    readTranscript(const TranscriptFile &file, const std::optional<IngestCursor> &after,
                   std::optional<std::uint64_t> partLength = std::nullopt) const;
    // The part of a transcript that a discovery step reads; tests make it small.
    void setTranscriptPartLength(std::uint64_t bytes) { partLength_ = bytes; }
    // The prompts with the absorbed prompts put in their places. Takes the prompts to keep a
    // long transcript's text from being held twice.
    static std::vector<UserQuery> merging(const std::vector<AbsorbedPrompt> &absorbed,
                                          std::vector<UserQuery> prompts);

    // One walk of the "projects" folder; never throws.
    // Throws IndexPass::Stopped once `stop` is requested.
    TranscriptListing transcriptListing(const std::stop_token &stop = {}) const;
    // The walk of this discovery run, made by its first user. A run told which paths changed
    // since the run before brings the provider's latest walk up to date with those instead.
    TranscriptListing transcriptListing(IndexPass &pass) const;
    std::shared_ptr<const TranscriptListing> sharedTranscriptListing(IndexPass &pass) const;
    // Brings `listing` up to date with the changed paths looked at again. False, leaving it
    // part-way, when one of them may have changed what only a whole walk tells (a project
    // folder, "projects" itself or above it, a transcript gone from where it was listed).
    bool updateListing(TranscriptListing &listing,
                       const std::vector<std::filesystem::path> &changed) const;

    // MARK: Launching

    // The user's own status line, from the folder's project settings or the agent's own.
    std::optional<nlohmann::json> personalStatusLine(const std::filesystem::path &folder) const;

private:
    std::filesystem::path requireExecutable() const;
    LaunchSpec spec(std::vector<std::string> arguments, const std::filesystem::path &folder,
                    const LaunchOptions &options) const;
    DiscoveredSession historySession(const std::string &id, const SessionFacts &facts,
                                     const std::optional<std::filesystem::path> &transcript) const;

    ProviderContext context_;
    std::shared_ptr<PlanUsageFiles> usageFiles_;
    TickClock tickClock_;
    std::uint64_t partLength_ = transcriptPartLength;
    mutable std::mutex listingLock_;
    // The latest walk; only while no one else holds it is it brought up to date in place.
    mutable std::shared_ptr<TranscriptListing> lastListing_;
};

} // namespace corvane::providers
