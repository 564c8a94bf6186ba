/*
 * Finds the agent's sessions under its storage root and reads their queries from the shared
 * history.jsonl and from the transcripts. bootstrap turns the history into sessions and one chunk
 * of queries; discover picks a limited set of transcripts, reads them and gives their sessions and
 * chunks. Both restore ClaudeIndexState from the cursor they are given and encode it into the
 * cursor they return, so progress passes between calls through that cursor. Files and folders that
 * could not be listed are remembered there, so that a passing failure is not taken for a deletion.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeProcessClock.h"
#include "CorvaneProviders/ClaudeCode/ClaudeProjectFolder.h"
#include "CorvaneProviders/Support/DiscoveryStep.h"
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

// The file name without its extension is the session's id: "abc.jsonl" gives "abc". The listing,
// the waiting names and the stored cursors are all looked up by it.
std::string transcriptName(const std::filesystem::path &url) {
    return url.stem().string();
}

using ListedTranscript = discoveryStep::Listed<TranscriptFile>;

// The listing's transcripts by their names, pointed at rather than copied.
std::vector<ListedTranscript> listedTranscripts(const TranscriptListing &listing) {
    // The entries point into the listing's map, so the listing must outlive them and stay
    // unchanged.
    std::vector<ListedTranscript> files;
    files.reserve(listing.files.size());
    for (const auto &[id, file] : listing.files)
        files.push_back({&id, &file});
    return files;
}

// Notes what the listing was unsure of and the files of folders that would not list before;
// gives the unsure names, which wait again at the step's end.
std::vector<std::string> noteWaiting(WaitingFiles &waiting, const TranscriptListing &listing,
                                     const std::vector<ListedTranscript> &files) {
    std::vector<std::string> unsureNames;
    for (const auto &[id, url] : listing.unsure)
        unsureNames.push_back(id);
    // Only files in folders that would not list before can be waited for anew.
    std::vector<WaitingFiles::ListedFile> listed;
    if (!waiting.folders.empty()) {
        for (const auto &file : files)
            listed.push_back({*file.name, file.file->url.parent_path()});
    }
    waiting.note(unsureNames, listing.unlisted, listed);
    return unsureNames;
}

// The unsure names wait on; with every folder listed, names of transcripts gone wait no longer.
void keepWaiting(WaitingFiles &waiting, const TranscriptListing &listing,
                 const std::vector<std::string> &unsureNames) {
    for (const auto &name : unsureNames)
        waiting.names.insert(name);
    // While some folder is unlisted, a missing name may belong to a file inside it, so nothing is
    // erased. Once all are listed, a name found neither among the files nor among the unsure ones
    // is gone for good.
    if (listing.unlisted.empty()) {
        std::erase_if(waiting.names, [&](const std::string &name) {
            return !listing.files.count(name) && !listing.unsure.count(name);
        });
    }
    waiting.pruneUnreadable();
}

} // namespace

// Uses the real tick clock. The other constructor takes any clock, and with an empty one
// liveSessions leaves records that carry only ticks undated.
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

// A session without a transcript has no source of its own. The key is the prefix plus the
// session's id, and discover looks stored cursors up by the same prefix plus the file's name, so
// the two must stay alike.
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
        // The file can vanish before the metadata call or between it and the read; both places
        // throw the same error through this function.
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
    // Any source that is not a transcript is read as the shared history. A missing history file
    // throws here, while bootstrap takes it as an empty result.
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
    // The project's home is worked out from the working directory and the name of the transcript's
    // folder together, so it stays unset when either is missing.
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

// Reads the history from where the state left off and joins its facts with those of sessions still
// waiting. Each session is then either reported or put back to wait for a folder that would not
// list.
DiscoveryBatch ClaudeCodeProvider::bootstrap(const std::optional<IndexCursor> &from,
                                             IndexPass &pass) {
    ClaudeIndexState state = ClaudeIndexState::restore(from);
    auto shared = sharedTranscriptListing(pass);
    const TranscriptListing &listing = *shared;
    auto history = readHistory(state.history);

    auto cursorOf = [&](const ClaudeIndexState &kept) {
        IndexCursor cursor;
        // An existing time is carried over unchanged; only a first pass starts from now.
        cursor.lastSeenAt = from ? from->lastSeenAt : context_.clock->now();
        cursor.providerState = indexState::encoded(kept.toJson());
        return cursor;
    };
    // Without a history file the state goes back as it was restored, so waiting sessions are not
    // lost.
    if (!history)
        return DiscoveryBatch({}, {}, cursorOf(state), false, ParseHealth{});

    // The facts of sessions that waited for an unlisted folder join this pass's facts.
    auto &sessions = history->sessions;
    // A waiting session may have no line in the newly read part of the history, so its saved facts
    // are its only trace.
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
        // This pass's folder wins over the saved one, and the times widen to cover both. Saved
        // times 10 to 20 and new times 15 to 30 give 10 to 30.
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
        // An unsure file still counts as the session's transcript, so the session is not reported
        // as deleted over a doubt.
        if (auto file = listing.files.find(id); file != listing.files.end())
            transcript = file->second.url;
        else if (auto unsure = listing.unsure.find(id); unsure != listing.unsure.end())
            transcript = unsure->second;
        // The transcript may lie in a folder that would not list. Reporting the session now would
        // mark its transcript as deleted, so it waits for a later pass.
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
    // Logged only when the number changes, so a folder that stays unreadable does not repeat the
    // notice on each pass.
    if (!waitingNow.empty() && waitingNow.size() != state.waitingHistory.size())
        Log::providers().notice(
            "{} of Claude Code's sessions wait for a project folder that would not list",
            Log::pub(waitingNow.size()));
    state.waitingHistory = std::move(waitingNow);
    // Copied before the chunk takes the same cursor by move further down; in the other order the
    // state would keep an emptied cursor.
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

// Chooses the transcripts worth reading, reads them and only then advances the state, so a pass
// that is stopped midway returns no cursor and loses no progress.
DiscoveryBatch
ClaudeCodeProvider::discover(const std::optional<IndexCursor> &since,
                             const std::map<std::string, IngestCursor> &sourceCursors,
                             IndexPass &pass) {
    ClaudeIndexState state = ClaudeIndexState::restore(since);
    Date lastSeen = since ? since->lastSeenAt : context_.clock->now();
    // This pointer keeps the listing alive; the file entries and the list to read below point into
    // it.
    auto shared = sharedTranscriptListing(pass);
    const TranscriptListing &listing = *shared;
    const std::vector<ListedTranscript> files = listedTranscripts(listing);
    const std::vector<std::string> unsureNames = noteWaiting(state.waiting, listing, files);

    auto cursorFor = [&](const std::string &name) -> std::optional<IngestCursor> {
        auto found = sourceCursors.find(std::string(transcriptSourcePrefix) + name);
        if (found == sourceCursors.end())
            return std::nullopt;
        return found->second;
    };
    auto storedCursor = [&](const TranscriptFile &, const std::string &name) {
        return cursorFor(name);
    };
    std::set<std::string> stale =
        discoveryStep::unfinished(files, lastSeen, state.waiting, storedCursor);
    // Merged into one set, so a transcript that is both unfinished and never read is named once.
    stale.merge(discoveryStep::neverRead(files, lastSeen, storedCursor));
    // Only the few that are read are put in newest-first order.
    discoveryStep::Work<TranscriptFile> work = discoveryStep::sorted(
        files, lastSeen, stale, state.waiting, state.enrichedThrough, backlogBatch);
    work.sortNewestFirst();

    const std::vector<const TranscriptFile *> toRead = work.toRead();
    // Looked up in the order of toRead, so that cursors[i] belongs to toRead[i] in the reads
    // below.
    std::vector<std::optional<IngestCursor>> cursors;
    for (const TranscriptFile *file : toRead)
        cursors.push_back(cursorFor(transcriptName(file->url)));
    auto reads = readsAtOnce::each(toRead.size(), [&](std::size_t i) {
        // Tested before each read and once more after all of them, so a stop is noticed before the
        // results touch the state.
        pass.throwIfStopped();
        return readTranscript(*toRead[i], cursors[i], partLength_);
    });
    pass.throwIfStopped();
    discoveryStep::Taken taken =
        discoveryStep::take(reads, toRead, state.waiting,
                            [](const TranscriptFile &file) { return transcriptName(file.url); },
                            {"claude", "transcript"});

    discoveryStep::moveFrontier(state.enrichedThrough, work);
    // A full batch may have more behind it. If backlogBatch were 50, taking 50 would leave the
    // backfill open and 49 would complete it; a backlog of exactly 50 thus needs one more pass
    // that finds nothing.
    state.backfillComplete = work.backlog.size() < backlogBatch;
    keepWaiting(state.waiting, listing, unsureNames);

    // The front is the newest only because sortNewestFirst ran above. With nothing changed the
    // smallest date stands in, so the max below keeps lastSeen and the time never moves backwards.
    Date newest = work.changed.empty() ? Date::min() : work.changed.front()->modifiedAt;
    IndexCursor cursor;
    cursor.lastSeenAt = std::max(newest, lastSeen);
    // Encoded after the frontier, the backfill flag and the waiting names are settled; a change
    // made to the state later would not reach the next pass.
    cursor.providerState = indexState::encoded(state.toJson());
    ParseHealth health;
    health.filesFailedToRead = taken.failures;
    // The flag is true after a full backlog batch or a read that was cut short, the two cases in
    // which more may be left to read.
    return DiscoveryBatch(std::move(taken.sessions), std::move(taken.chunks), std::move(cursor),
                          work.backlog.size() >= backlogBatch || taken.anyCut, std::move(health));
}

} // namespace corvane::providers
