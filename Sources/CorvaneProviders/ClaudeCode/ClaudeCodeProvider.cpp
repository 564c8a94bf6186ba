#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeProcessClock.h"
#include "CorvaneProviders/ClaudeCode/ClaudeProjectFolder.h"
#include "CorvaneProviders/Support/ExecutableProbe.h"
#include "CorvaneProviders/Support/FileTimes.h"
#include "CorvaneProviders/Support/OwnFolders.h"
#include "CorvaneProviders/Support/ReadsAtOnce.h"
#include "model/CorvaneError.h"
#include "model/Json.h"
#include "model/Log.h"

#include <algorithm>
#include <tuple>

namespace corvane::providers {

namespace {

bool isOlderThan(const TranscriptFile &file, const ClaudeIndexState::Frontier &frontier) {
    return isBelowFrontier(file.modifiedAt, file.url, frontier.modifiedAt, frontier.path);
}

std::string transcriptName(const std::filesystem::path &url) {
    return url.stem().string();
}

} // namespace

ClaudeCodeProvider::ClaudeCodeProvider(ProviderContext context)
    : ClaudeCodeProvider(std::move(context), ClaudeProcessClock::startOfTicks) {}

ClaudeCodeProvider::ClaudeCodeProvider(ProviderContext context, TickClock tickClock)
    : context_(std::move(context)), usageFiles_(std::make_shared<PlanUsageFiles>()),
      tickClock_(std::move(tickClock)) {}

std::filesystem::path ClaudeCodeProvider::root() const {
    return context_.storageRoot(std::string(rootVariable), std::string(defaultRootPath));
}

std::vector<std::filesystem::path> ClaudeCodeProvider::storageRoots() const {
    return {root()};
}

std::vector<StoragePattern> ClaudeCodeProvider::storageLayout() const {
    return {
        StoragePattern(".", 1, "history.jsonl", StoragePattern::Kind::appendOnly),
        StoragePattern("projects", 2, "*.jsonl", StoragePattern::Kind::appendOnly),
        StoragePattern("sessions", 1, "*.json", StoragePattern::Kind::small),
        StoragePattern("paste-cache", 1, "*.txt", StoragePattern::Kind::whole),
    };
}

ProviderAvailability ClaudeCodeProvider::availability() {
    std::vector<ExecutableProbe::ProbedCapability> probing{
        {"--resume", ProviderCapabilities::resume()},
        {"--session-id", ProviderCapabilities::presetSessionID()},
        {"--settings", ProviderCapabilities::perLaunchHooks()},
        {"--remote-control", ProviderCapabilities::remoteControl()},
        {"--no-chrome", ProviderCapabilities::chromeSwitch()},
        {"\"dontAsk\"", ProviderCapabilities::denyUnapproved()},
    };
    return ExecutableProbe::availability(executableName, context_, probing,
                                         ProviderCapabilities::providerTitles());
}

std::optional<QuerySource> ClaudeCodeProvider::querySource(const DiscoveredSession &session) const {
    if (!session.transcriptPath)
        return std::nullopt;
    return QuerySource{std::string(transcriptSourcePrefix) + session.providerSessionID.rawValue,
                       ProviderID::claudeCode, QuerySource::Kind::transcript,
                       *session.transcriptPath};
}

QueryChunk ClaudeCodeProvider::readQueries(const QuerySource &source,
                                           const std::optional<IngestCursor> &after) {
    if (source.kind == QuerySource::Kind::transcript) {
        auto deleted = [&] {
            return CorvaneError::transcriptDeleted(SessionKey::session(
                ProviderID::claudeCode, ProviderSessionID(transcriptName(source.url))));
        };
        auto metadata = context_.fileSystem->metadata(source.url);
        if (!metadata)
            throw deleted();
        auto read =
            readTranscript(TranscriptFile{source.url, metadata->modifiedAt, std::nullopt}, after);
        if (!read)
            throw deleted();
        return std::move(read->chunk);
    }
    auto pass = readHistory(after);
    if (!pass)
        throw CorvaneError::providerDataUnreadable(ProviderID::claudeCode, source.url,
                                                   "history.jsonl is not there");
    QueryChunk chunk;
    chunk.source = source;
    chunk.queries = std::move(pass->queries);
    chunk.mode = pass->mode;
    chunk.cursor = std::move(pass->cursor);
    chunk.health = std::move(pass->health);
    return chunk;
}

DiscoveredSession
ClaudeCodeProvider::historySession(const std::string &id, const SessionFacts &facts,
                                   const std::optional<std::filesystem::path> &transcript) const {
    std::optional<std::filesystem::path> project;
    if (facts.workingDirectory && transcript)
        project = ClaudeProjectFolder::home(*facts.workingDirectory,
                                            transcript->parent_path().filename().string());
    ProviderSessionID sessionID(id);
    return DiscoveredSession{
        SessionKey::session(ProviderID::claudeCode, sessionID),
        ProviderID::claudeCode,
        sessionID,
        facts.workingDirectory,
        project,
        transcript,
        std::nullopt,
        std::nullopt,
        facts.firstSeen,
        facts.lastSeen,
        isOwnFolder(context_, facts.workingDirectory) ? SessionOrigin::automated
                                                      : SessionOrigin::interactive,
        transcript ? SessionAvailability::ok : SessionAvailability::transcriptDeleted,
        std::nullopt,
    };
}

DiscoveryBatch ClaudeCodeProvider::bootstrap(const std::optional<IndexCursor> &from,
                                             IndexPass &pass) {
    ClaudeIndexState state = ClaudeIndexState::restore(from);
    auto shared = sharedTranscriptListing(pass);
    const TranscriptListing &listing = *shared;
    auto history = readHistory(state.history);

    auto cursorOf = [&](const ClaudeIndexState &kept) {
        IndexCursor cursor;
        cursor.lastSeenAt = from ? from->lastSeenAt : context_.clock->now();
        cursor.providerState = indexState::encoded(kept.toJson());
        return cursor;
    };
    if (!history)
        return DiscoveryBatch({}, {}, cursorOf(state), false, ParseHealth{});

    // The facts of sessions that waited for an unlisted folder join this pass's facts.
    auto &sessions = history->sessions;
    for (const auto &[id, waiting] : state.waitingHistory) {
        std::optional<std::filesystem::path> waitingFolder;
        if (waiting.workingDirectory)
            waitingFolder = std::filesystem::path(*waiting.workingDirectory);
        auto found = sessions.find(id);
        if (found == sessions.end()) {
            sessions.emplace(id, SessionFacts{waitingFolder, waiting.firstSeen, waiting.lastSeen,
                                              waiting.folders});
            continue;
        }
        SessionFacts &facts = found->second;
        if (!facts.workingDirectory)
            facts.workingDirectory = waitingFolder;
        if (waiting.firstSeen)
            facts.firstSeen = facts.firstSeen ? std::min(*facts.firstSeen, *waiting.firstSeen)
                                              : waiting.firstSeen;
        facts.lastSeen = std::max(facts.lastSeen, waiting.lastSeen);
        facts.folders.insert(waiting.folders.begin(), waiting.folders.end());
    }

    std::map<std::string, ClaudeIndexState::WaitingSession> waitingNow;
    std::vector<DiscoveredSession> discovered;
    for (const auto &[id, facts] : sessions) {
        std::optional<std::filesystem::path> transcript;
        if (auto file = listing.files.find(id); file != listing.files.end())
            transcript = file->second.url;
        else if (auto unsure = listing.unsure.find(id); unsure != listing.unsure.end())
            transcript = unsure->second;
        if (!transcript && !listing.unlisted.empty() && couldBeUnlisted(facts, listing.unlisted)) {
            std::optional<std::string> folder;
            if (facts.workingDirectory)
                folder = facts.workingDirectory->string();
            waitingNow.emplace(id, ClaudeIndexState::WaitingSession{folder, facts.firstSeen,
                                                                    facts.lastSeen, facts.folders});
            continue;
        }
        discovered.push_back(historySession(id, facts, transcript));
    }
    if (!waitingNow.empty() && waitingNow.size() != state.waitingHistory.size())
        Log::providers().notice(
            "{} of Claude Code's sessions wait for a project folder that would not list",
            Log::pub(waitingNow.size()));
    state.waitingHistory = std::move(waitingNow);
    state.history = history->cursor;

    QueryChunk chunk;
    chunk.source = QuerySource{std::string(historySourceKey), ProviderID::claudeCode,
                               QuerySource::Kind::sharedHistory, root() / "history.jsonl"};
    chunk.queries = std::move(history->queries);
    chunk.mode = history->mode;
    chunk.cursor = std::move(history->cursor);
    chunk.health = std::move(history->health);
    std::vector<QueryChunk> chunks;
    chunks.push_back(std::move(chunk));
    return DiscoveryBatch(std::move(discovered), std::move(chunks), cursorOf(state), false,
                          ParseHealth{});
}

DiscoveryBatch
ClaudeCodeProvider::discover(const std::optional<IndexCursor> &since,
                             const std::map<std::string, IngestCursor> &sourceCursors,
                             IndexPass &pass) {
    ClaudeIndexState state = ClaudeIndexState::restore(since);
    Date lastSeen = since ? since->lastSeenAt : context_.clock->now();
    auto shared = sharedTranscriptListing(pass);
    const TranscriptListing &listing = *shared;

    // The listing's transcripts by their names; pointed at rather than copied, for a listing
    // may hold tens of thousands. Only the few that are read are put in newest-first order.
    struct Listed {
        const std::string *name;
        const TranscriptFile *file;
    };
    std::vector<Listed> files;
    files.reserve(listing.files.size());
    for (const auto &[id, file] : listing.files)
        files.push_back({&id, &file});

    std::vector<std::string> unsureNames;
    for (const auto &[id, url] : listing.unsure)
        unsureNames.push_back(id);
    // Only files in folders that would not list before can be waited for anew.
    std::vector<WaitingFiles::ListedFile> listed;
    if (!state.waiting.folders.empty()) {
        for (const auto &file : files)
            listed.push_back({*file.name, file.file->url.parent_path()});
    }
    state.waiting.note(unsureNames, listing.unlisted, listed);

    auto cursorFor = [&](const std::string &name) -> std::optional<IngestCursor> {
        auto found = sourceCursors.find(std::string(transcriptSourcePrefix) + name);
        if (found == sourceCursors.end())
            return std::nullopt;
        return found->second;
    };

    // Names that wait to be read again, unless their last reading already reached the end of
    // the unchanged file.
    std::set<std::string> stale;
    for (const auto &[name, file] : files) {
        if (compareFileTimes(file->modifiedAt, lastSeen) > 0 || !state.waiting.names.count(*name))
            continue;
        auto cursor = cursorFor(*name);
        if (cursor && file->size && *file->size == cursor->size &&
            cursor->byteOffset >= cursor->size &&
            compareFileTimes(file->modifiedAt, cursor->modifiedAt) == 0)
            state.waiting.names.erase(*name);
        else
            stale.insert(*name);
    }

    std::vector<const TranscriptFile *> changed;
    std::vector<const TranscriptFile *> backlog;
    std::vector<const TranscriptFile *> retries;
    for (const auto &[name, file] : files) {
        if (compareFileTimes(file->modifiedAt, lastSeen) > 0) {
            changed.push_back(file);
        } else if (stale.count(*name) && state.waiting.unreadable.count(*name)) {
            retries.push_back(file);
        } else if (!state.enrichedThrough || isOlderThan(*file, *state.enrichedThrough) ||
                   stale.count(*name)) {
            backlog.push_back(file);
        }
    }
    auto newestFirst = [](std::vector<const TranscriptFile *> &list) {
        std::sort(list.begin(), list.end(), [](const TranscriptFile *a, const TranscriptFile *b) {
            return isNewerFile(*a, *b);
        });
    };
    newestFirst(changed);
    newestFirst(backlog);
    newestFirst(retries);
    std::size_t backlogRead = std::min(backlog.size(), backlogBatch);
    std::vector<const TranscriptFile *> toRead = changed;
    toRead.insert(toRead.end(), backlog.begin(),
                  backlog.begin() + static_cast<std::ptrdiff_t>(backlogRead));
    toRead.insert(toRead.end(), retries.begin(), retries.end());

    std::vector<DiscoveredSession> sessions;
    std::vector<QueryChunk> chunks;
    std::int64_t failures = 0;
    bool anyCut = false;
    std::vector<std::optional<IngestCursor>> cursors;
    for (const TranscriptFile *file : toRead)
        cursors.push_back(cursorFor(transcriptName(file->url)));
    auto reads = readsAtOnce::each(toRead.size(), [&](std::size_t i) {
        return readTranscript(*toRead[i], cursors[i], partLength_);
    });
    for (std::size_t i = 0; i < toRead.size(); ++i) {
        const TranscriptFile &file = *toRead[i];
        std::string name = transcriptName(file.url);
        state.waiting.names.erase(name);
        std::optional<TranscriptRead> read;
        try {
            if (reads[i].failure)
                std::rethrow_exception(reads[i].failure);
            read = std::move(*reads[i].value);
        } catch (const std::exception &error) {
            ++failures;
            // A file that cannot be read now (an I/O error, a file being replaced) is read again
            // by a later pass; otherwise the moved marks would leave it behind until it changes.
            if (state.waiting.noteUnreadable(name))
                Log::providers().error("{}: transcript could not be read, skipping it: {} {}",
                                       Log::pub("claude"), Log::priv(file.url.filename().string()),
                                       Log::priv(error));
            else
                Log::providers().debug("{}: transcript still cannot be read: {} {}",
                                       Log::pub("claude"), Log::priv(file.url.filename().string()),
                                       Log::priv(error));
            continue;
        }
        state.waiting.noteRead(name);
        if (read && read->isCut) {
            // The rest is read by the next step, from the part's cursor.
            state.waiting.names.insert(name);
            anyCut = true;
        }
        if (read) {
            sessions.push_back(std::move(read->session));
            chunks.push_back(std::move(read->chunk));
        }
    }

    if (!backlog.empty()) {
        const TranscriptFile &oldest = *backlog[backlogRead - 1];
        if (!state.enrichedThrough || isOlderThan(oldest, *state.enrichedThrough))
            state.enrichedThrough =
                ClaudeIndexState::Frontier{oldest.modifiedAt, oldest.url.string()};
    }
    state.backfillComplete = backlog.size() < backlogBatch;

    for (const auto &name : unsureNames)
        state.waiting.names.insert(name);
    if (listing.unlisted.empty()) {
        std::erase_if(state.waiting.names, [&](const std::string &name) {
            return !listing.files.count(name) && !listing.unsure.count(name);
        });
    }
    state.waiting.pruneUnreadable();

    Date newest = changed.empty() ? Date::min() : changed.front()->modifiedAt;
    IndexCursor cursor;
    cursor.lastSeenAt = std::max(newest, lastSeen);
    cursor.providerState = indexState::encoded(state.toJson());
    ParseHealth health;
    health.filesFailedToRead = failures;
    return DiscoveryBatch(std::move(sessions), std::move(chunks), std::move(cursor),
                          backlog.size() >= backlogBatch || anyCut, std::move(health));
}

} // namespace corvane::providers
