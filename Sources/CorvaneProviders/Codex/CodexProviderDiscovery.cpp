/*
 * Turns the listed rollouts into batches for the index, in two kinds of step. bootstrap reads
 * headers and yields sessions without prompts; discover reads the rollouts' lines, taking changed
 * files, unfinished ones and a limited share of the backlog. Both decode a CodexIndexState from
 * the cursor they receive and encode it into the one they return, so work left undone is known to
 * the next step. Files that failed stay in waiting sets, kept apart for headers and bodies. Both
 * ask the pass for the thread index and the listing under the same keys.
 */
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Codex/CodexIndexState.h"
#include "CorvaneProviders/Support/DiscoveryStep.h"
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

// The waiting set knows files by bare name, so the listing's paths are cut down to names here,
// while folders stay whole paths.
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
    // Unsure rollouts count as seen: without them keepOnly would drop a waiting file just because
    // its metadata could not be read this time.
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

using ListedRollout = discoveryStep::Listed<CodexProvider::RolloutFile>;

// The names of the listed rollouts, in listing order.
std::vector<std::string> namesOf(const CodexProvider::RolloutListing &listing) {
    std::vector<std::string> names;
    names.reserve(listing.files.size());
    for (const CodexProvider::RolloutFile &file : listing.files)
        names.push_back(nameOf(file.url));
    return names;
}

// The listed rollouts beside their names.
std::vector<ListedRollout> listedRollouts(const CodexProvider::RolloutListing &listing,
                                          const std::vector<std::string> &names) {
    std::vector<ListedRollout> files;
    files.reserve(listing.files.size());
    // Each entry points into names and listing.files instead of copying, so both must outlive the
    // result unchanged, and names must hold the listing's names in the same order.
    for (std::size_t i = 0; i < listing.files.size(); ++i)
        files.push_back({&names[i], &listing.files[i]});
    return files;
}

} // namespace

DiscoveryBatch CodexProvider::bootstrap(const std::optional<IndexCursor> &from, IndexPass &pass) {
    CodexIndexState state = CodexIndexState::from(from);
    ThreadIndex index = pass.value("codex:threadIndex", [this] { return threadIndex(); });
    std::optional<std::map<std::string, std::string>> nameMap = names(index);
    RolloutListing listing =
        pass.value("codex:rollouts", [this, &pass] { return rolloutListing(pass.stopToken()); });

    // Without an earlier scan the mark is the smallest date, so files count as later than it and
    // their headers are read.
    const Date scanMark = state.headersScannedThrough.value_or(Date::min());
    Date newest = scanMark;
    note(state.waitingHeaders, listing);

    // Headers whose title may have changed: read while the index could not be, or named since.
    std::set<std::string> refresh;
    if (nameMap) {
        // Taken over only when the index was readable; otherwise the untitled names stay in the
        // state for a later pass. The clear is needed because a moved-from set has no promised
        // content.
        refresh = std::move(state.untitled);
        state.untitled.clear();
        if (std::optional<NamesAdded> added = namesAdded(state.namesRead, index)) {
            state.namesRead = added->cursor;
            for (const RolloutFile &file : listing.files) {
                // The index speaks of threads and the state of file names, so the UUID in each
                // file name links the two.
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
        // With the mark at 10:00, a file changed at 10:05 is read for its time. One changed at
        // exactly 10:00 or before is read only if it waits from a failed read or its title may
        // have changed.
        if (isLater(file.modifiedAt, scanMark)) {
            // The mark moves on even if the read below fails; the waiting set is then what brings
            // the file back, since its time no longer will.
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
        // This header was read with an empty title map, so it is remembered and read again once
        // the index can be.
        if (!nameMap)
            state.untitled.insert(name);
    }

    // A name missing from an incomplete listing may belong to a file in a folder that could not be
    // listed. Trimming then would forget a rollout that is still there.
    if (listing.unlisted.empty()) {
        std::set<std::string> listed = listedNames(listing);
        keepOnly(state.waitingHeaders.names, listed);
        keepOnly(state.untitled, listed);
    }
    if (newest != Date::min())
        state.headersScannedThrough = newest;

    // The seen mark is moved by discover, so an existing one passes through unchanged; a first
    // cursor starts it at the present time.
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
    RolloutListing listing =
        pass.value("codex:rollouts", [this, &pass] { return rolloutListing(pass.stopToken()); });
    note(state.waitingBodies, listing);
    const std::vector<std::string> rolloutNames = namesOf(listing);
    const std::vector<ListedRollout> files = listedRollouts(listing, rolloutNames);

    auto storedCursor = [&](const RolloutFile &file) -> std::optional<IngestCursor> {
        auto found = sourceCursors.find(rolloutSource(file.url).key);
        if (found == sourceCursors.end())
            return std::nullopt;
        return found->second;
    };
    auto cursorOf = [&](const RolloutFile &file, const std::string &) {
        return storedCursor(file);
    };
    std::set<std::string> pending =
        discoveryStep::unfinished(files, seenMark, state.waitingBodies, cursorOf);
    pending.merge(discoveryStep::neverRead(files, seenMark, cursorOf));
    // The listing is newest first already, and so is each list.
    const discoveryStep::Work<RolloutFile> work = discoveryStep::sorted(
        files, seenMark, pending, state.waitingBodies, state.enrichedThrough, backfillBatch);

    const std::vector<const RolloutFile *> toRead = work.toRead();
    // Kept in the order of toRead, so that read i goes on from where rollout i was left; an empty
    // entry means no cursor is stored for it.
    std::vector<std::optional<IngestCursor>> cursors;
    for (const RolloutFile *file : toRead)
        cursors.push_back(storedCursor(*file));
    auto reads = readsAtOnce::each(toRead.size(), [&](std::size_t i) {
        pass.throwIfStopped();
        return readRollout(*toRead[i], titles, cursors[i], partLength_);
    });
    // A stop requested during the reads ends the step here, before the frontier and the new cursor
    // are worked out from them.
    pass.throwIfStopped();
    // Read again by a later pass: the seen mark moves past a failed one all the same.
    discoveryStep::Taken taken = discoveryStep::take(
        reads, toRead, state.waitingBodies,
        [](const RolloutFile &file) { return nameOf(file.url); }, {"codex", "rollout"});

    discoveryStep::moveFrontier(state.enrichedThrough, work);
    // A full batch cannot tell whether more is left. Thirty old rollouts go as 12, 12 and 6, and
    // the 6 ends the backfill; exactly twelve need one more step, which finds none.
    state.backfillComplete = work.backlog.size() < backfillBatch;
    if (listing.unlisted.empty())
        keepOnly(state.waitingBodies.names, listedNames(listing));
    state.waitingBodies.pruneUnreadable();

    Date lastSeenAt = seenMark;
    // The front of the changed files is the newest of them, and the maximum keeps the mark from
    // going backwards.
    if (!work.changed.empty())
        lastSeenAt = std::max(seenMark, work.changed.front()->modifiedAt);
    // A cut rollout asks for another step even when the backlog is done: at the default part
    // length, one of 20 MiB takes about three.
    const bool hasMoreToRead = work.backlog.size() >= backfillBatch || taken.anyCut;
    return DiscoveryBatch(std::move(taken.sessions), std::move(taken.chunks),
                          IndexCursor{lastSeenAt, state.encoded()}, hasMoreToRead, ParseHealth{});
}

} // namespace corvane::providers
