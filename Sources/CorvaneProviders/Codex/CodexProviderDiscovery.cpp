#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Codex/CodexIndexState.h"
#include "CorvaneProviders/Support/FileTimes.h"
#include "CorvaneProviders/Support/ReadsAtOnce.h"
#include "model/Log.h"
#include "model/Unicode.h"

#include <algorithm>
#include <chrono>

namespace corvane::providers {

namespace {

// Bodies backfilled per discovery call, so that a call stays short with thousands of rollouts.
constexpr std::size_t backfillBatch = 12;

std::string nameOf(const std::filesystem::path &file) {
    return file.filename().string();
}

void note(WaitingFiles &waiting, const CodexProvider::RolloutListing &listing) {
    std::vector<std::string> unsure;
    for (const std::filesystem::path &file : listing.unsure)
        unsure.push_back(nameOf(file));
    std::vector<WaitingFiles::ListedFile> listed;
    for (const CodexProvider::RolloutFile &file : listing.files)
        listed.push_back({nameOf(file.url), file.url.parent_path()});
    waiting.note(unsure, listing.unlisted, listed);
}

// The names of every rollout the listing saw, read or not.
std::set<std::string> listedNames(const CodexProvider::RolloutListing &listing) {
    std::set<std::string> names;
    for (const CodexProvider::RolloutFile &file : listing.files)
        names.insert(nameOf(file.url));
    for (const std::filesystem::path &file : listing.unsure)
        names.insert(nameOf(file));
    return names;
}

void keepOnly(std::set<std::string> &names, const std::set<std::string> &kept) {
    std::erase_if(names, [&](const std::string &name) { return !kept.contains(name); });
}

bool isLater(Date a, Date b) {
    return compareFileTimes(a, b) > 0;
}

bool isSameTime(Date a, Date b) {
    return compareFileTimes(a, b) == 0;
}

bool isBelow(Date modifiedAt, const std::string &path, const CodexIndexState::Frontier &frontier) {
    return isBelowFrontier(modifiedAt, path, frontier.modifiedAt, frontier.path);
}

} // namespace

DiscoveryBatch CodexProvider::bootstrap(const std::optional<IndexCursor> &from, IndexPass &pass) {
    CodexIndexState state = CodexIndexState::from(from);
    ThreadIndex index = pass.value("codex:threadIndex", [this] { return threadIndex(); });
    std::optional<std::map<std::string, std::string>> nameMap = names(index);
    RolloutListing listing = pass.value("codex:rollouts", [this] { return rolloutListing(); });

    const Date scanMark = state.headersScannedThrough.value_or(Date::min());
    Date newest = scanMark;
    note(state.waitingHeaders, listing);

    // Headers whose title may have changed: read while the index could not be, or named since.
    std::set<std::string> refresh;
    if (nameMap) {
        refresh = std::move(state.untitled);
        state.untitled.clear();
        if (std::optional<NamesAdded> added = namesAdded(state.namesRead, index)) {
            state.namesRead = added->cursor;
            for (const RolloutFile &file : listing.files) {
                std::optional<std::string> thread = idFromFileName(file.url);
                if (thread && added->threads.contains(*thread))
                    refresh.insert(nameOf(file.url));
            }
        }
    }

    const std::map<std::string, std::string> titles =
        nameMap.value_or(std::map<std::string, std::string>{});
    std::vector<DiscoveredSession> sessions;
    for (const RolloutFile &file : listing.files) {
        const std::string name = nameOf(file.url);
        if (isLater(file.modifiedAt, scanMark)) {
            newest = std::max(newest, file.modifiedAt);
        } else if (!state.waitingHeaders.names.contains(name) && !refresh.contains(name)) {
            continue;
        }
        std::optional<DiscoveredSession> header;
        try {
            header = readHeader(file, titles);
        } catch (const std::exception &) {
            state.waitingHeaders.names.insert(name);
            continue;
        }
        state.waitingHeaders.names.erase(name);
        if (!header)
            continue;
        sessions.push_back(std::move(*header));
        if (!nameMap)
            state.untitled.insert(name);
    }

    if (listing.unlisted.empty()) {
        std::set<std::string> listed = listedNames(listing);
        keepOnly(state.waitingHeaders.names, listed);
        keepOnly(state.untitled, listed);
    }
    if (newest != Date::min())
        state.headersScannedThrough = newest;

    IndexCursor cursor{from ? from->lastSeenAt : context_.clock->now(), state.encoded()};
    return DiscoveryBatch(std::move(sessions), {}, std::move(cursor), false, ParseHealth{});
}

DiscoveryBatch CodexProvider::discover(const std::optional<IndexCursor> &since,
                                       const std::map<std::string, IngestCursor> &sourceCursors,
                                       IndexPass &pass) {
    CodexIndexState state = CodexIndexState::from(since);
    ThreadIndex index = pass.value("codex:threadIndex", [this] { return threadIndex(); });
    const std::map<std::string, std::string> titles =
        names(index).value_or(std::map<std::string, std::string>{});
    const Date seenMark = since ? since->lastSeenAt : context_.clock->now();
    RolloutListing listing = pass.value("codex:rollouts", [this] { return rolloutListing(); });
    note(state.waitingBodies, listing);

    auto storedCursor = [&](const RolloutFile &file) -> std::optional<IngestCursor> {
        auto found = sourceCursors.find(rolloutSource(file.url).key);
        if (found == sourceCursors.end())
            return std::nullopt;
        return found->second;
    };

    // Waiting bodies already read to their end (as their stored cursor tells) wait no longer.
    std::set<std::string> pending;
    for (const RolloutFile &file : listing.files) {
        const std::string name = nameOf(file.url);
        if (isLater(file.modifiedAt, seenMark) || !state.waitingBodies.names.contains(name))
            continue;
        std::optional<IngestCursor> cursor = storedCursor(file);
        if (cursor && file.size && cursor->size == *file.size &&
            cursor->byteOffset >= cursor->size && isSameTime(cursor->modifiedAt, file.modifiedAt))
            state.waitingBodies.names.erase(name);
        else
            pending.insert(name);
    }

    std::vector<const RolloutFile *> changed;
    std::vector<const RolloutFile *> backfill;
    std::vector<const RolloutFile *> retries;
    for (const RolloutFile &file : listing.files) {
        const std::string name = nameOf(file.url);
        if (isLater(file.modifiedAt, seenMark))
            changed.push_back(&file);
        else if (pending.contains(name) && state.waitingBodies.unreadable.contains(name))
            retries.push_back(&file);
        else if (!state.enrichedThrough ||
                 isBelow(file.modifiedAt, file.url.string(), *state.enrichedThrough) ||
                 pending.contains(name))
            backfill.push_back(&file);
    }
    std::vector<const RolloutFile *> work = changed;
    const std::size_t taken = std::min(backfill.size(), backfillBatch);
    work.insert(work.end(), backfill.begin(),
                backfill.begin() + static_cast<std::ptrdiff_t>(taken));
    work.insert(work.end(), retries.begin(), retries.end());

    std::vector<DiscoveredSession> sessions;
    std::vector<QueryChunk> chunks;
    bool anyCut = false;
    std::vector<std::optional<IngestCursor>> cursors;
    for (const RolloutFile *file : work)
        cursors.push_back(storedCursor(*file));
    auto reads = readsAtOnce::each(work.size(), [&](std::size_t i) {
        return readRollout(*work[i], titles, cursors[i], partLength_);
    });
    for (std::size_t i = 0; i < work.size(); ++i) {
        const RolloutFile *file = work[i];
        const std::string name = nameOf(file->url);
        state.waitingBodies.names.erase(name);
        std::optional<RolloutRead> read;
        try {
            if (reads[i].failure)
                std::rethrow_exception(reads[i].failure);
            read = std::move(*reads[i].value);
        } catch (const std::exception &error) {
            // Read again by a later pass: the seen mark moves past it all the same.
            if (state.waitingBodies.noteUnreadable(name))
                Log::providers().error("{}: rollout could not be read, skipping it: {} {}",
                                       Log::pub("codex"), Log::priv(name), Log::priv(error));
            else
                Log::providers().debug("{}: rollout still cannot be read: {} {}", Log::pub("codex"),
                                       Log::priv(name), Log::priv(error));
            continue;
        }
        state.waitingBodies.noteRead(name);
        if (!read)
            continue;
        if (read->isCut) {
            // The rest is read by the next step, from the part's cursor.
            state.waitingBodies.names.insert(name);
            anyCut = true;
        }
        sessions.push_back(std::move(read->session));
        chunks.push_back(std::move(read->chunk));
    }

    if (taken > 0) {
        const RolloutFile &last = *backfill[taken - 1];
        if (!state.enrichedThrough ||
            isBelow(last.modifiedAt, last.url.string(), *state.enrichedThrough))
            state.enrichedThrough = CodexIndexState::Frontier{last.modifiedAt, last.url.string()};
    }
    state.backfillComplete = backfill.size() < backfillBatch;
    if (listing.unlisted.empty())
        keepOnly(state.waitingBodies.names, listedNames(listing));
    state.waitingBodies.pruneUnreadable();

    Date lastSeenAt = seenMark;
    if (!changed.empty())
        lastSeenAt = std::max(seenMark, changed.front()->modifiedAt);
    const bool hasMoreToRead = backfill.size() >= backfillBatch || anyCut;
    return DiscoveryBatch(std::move(sessions), std::move(chunks),
                          IndexCursor{lastSeenAt, state.encoded()}, hasMoreToRead, ParseHealth{});
}

} // namespace corvane::providers
