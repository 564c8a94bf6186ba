#pragma once

#include "CorvaneProviders/Support/FileTimes.h"
#include "CorvaneProviders/Support/IndexState.h"
#include "CorvaneProviders/Support/ReadsAtOnce.h"
#include "CorvaneProviders/Support/WaitingFiles.h"
#include "model/Date.h"
#include "model/DiscoveredSession.h"
#include "model/IngestCursor.h"
#include "model/Log.h"
#include "model/QueryChunk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::providers {

// The steps of a discovery that reads its sessions' files in parts, the same for every provider
// that does: which of the listed files a step reads, and what their reads hand back. `File` has
// a `url`, a `modifiedAt` and an optional `size`.
namespace discoveryStep {

// A listed file and the name the provider knows it by; both point into the listing, which may
// hold tens of thousands.
template <typename File> struct Listed {
    const std::string *name;
    const File *file;
};

// The names waiting to be read again whose last reading did not reach the end of the unchanged
// file; a waiting name whose reading did waits no longer. `cursorOf(file, name)` is the stored
// cursor of a file.
template <typename File, typename CursorOf>
std::set<std::string> unfinished(const std::vector<Listed<File>> &files, Date seenMark,
                                 WaitingFiles &waiting, CursorOf &&cursorOf) {
    std::set<std::string> pending;
    for (const auto &[name, file] : files) {
        if (compareFileTimes(file->modifiedAt, seenMark) > 0 || !waiting.names.contains(*name))
            continue;
        std::optional<IngestCursor> cursor = cursorOf(*file, *name);
        if (cursor && file->size && *file->size == cursor->size &&
            cursor->byteOffset >= cursor->size &&
            compareFileTimes(file->modifiedAt, cursor->modifiedAt) == 0)
            waiting.names.erase(*name);
        else
            pending.insert(*name);
    }
    return pending;
}

// The names of the files at or before the seen mark that no step has read: one copied in with
// its old time kept (a copy, a restore) may lie between the frontier and the seen mark, where
// neither the changes nor the walk back look. Every file read leaves a read position, so each
// is read once. `cursorOf(file, name)` is the stored cursor of a file.
template <typename File, typename CursorOf>
std::set<std::string> neverRead(const std::vector<Listed<File>> &files, Date seenMark,
                                CursorOf &&cursorOf) {
    std::set<std::string> names;
    for (const auto &[name, file] : files)
        if (compareFileTimes(file->modifiedAt, seenMark) <= 0 && !cursorOf(*file, *name))
            names.insert(*name);
    return names;
}

// The files of one step, by why it reads them.
template <typename File> struct Work {
    // Changed since the last step.
    std::vector<const File *> changed;
    // Behind the frontier of the walk back through older files, or waiting to be read again.
    std::vector<const File *> backlog;
    // Waiting after a failed reading: read by every step, outside the backlog's batch.
    std::vector<const File *> retries;
    // How many of the backlog this step reads.
    std::size_t taken = 0;

    // For a listing in no order: each list newest first.
    void sortNewestFirst() {
        for (std::vector<const File *> *list : {&changed, &backlog, &retries})
            std::sort(list->begin(), list->end(),
                      [](const File *a, const File *b) { return isNewerFile(*a, *b); });
    }

    // What the step reads, in this order.
    std::vector<const File *> toRead() const {
        std::vector<const File *> files = changed;
        files.insert(files.end(), backlog.begin(),
                     backlog.begin() + static_cast<std::ptrdiff_t>(taken));
        files.insert(files.end(), retries.begin(), retries.end());
        return files;
    }
};

// Sorts the listed files by why a step reads them, and takes up to `batch` of the backlog.
template <typename File>
Work<File> sorted(const std::vector<Listed<File>> &files, Date seenMark,
                  const std::set<std::string> &pending, const WaitingFiles &waiting,
                  const std::optional<BackfillFrontier> &frontier, std::size_t batch) {
    Work<File> work;
    for (const auto &[name, file] : files) {
        if (compareFileTimes(file->modifiedAt, seenMark) > 0)
            work.changed.push_back(file);
        else if (pending.contains(*name) && waiting.unreadable.contains(*name))
            work.retries.push_back(file);
        else if (!frontier ||
                 isBelowFrontier(file->modifiedAt, file->url, frontier->modifiedAt,
                                 frontier->path) ||
                 pending.contains(*name))
            work.backlog.push_back(file);
    }
    work.taken = std::min(work.backlog.size(), batch);
    return work;
}

// Moves the frontier down to the oldest file the step read from the backlog.
template <typename File>
void moveFrontier(std::optional<BackfillFrontier> &frontier, const Work<File> &work) {
    if (work.taken == 0)
        return;
    const File &oldest = *work.backlog[work.taken - 1];
    if (!frontier ||
        isBelowFrontier(oldest.modifiedAt, oldest.url, frontier->modifiedAt, frontier->path))
        frontier = BackfillFrontier{oldest.modifiedAt, oldest.url.string()};
}

// What a step's reads gave, in reading order.
struct Taken {
    std::vector<DiscoveredSession> sessions;
    std::vector<QueryChunk> chunks;
    std::int64_t failures = 0;
    // A file was read only in part; the next step goes on with it.
    bool anyCut = false;
};

// How the log speaks of a provider and its files.
struct Wording {
    const char *provider;
    const char *file;
};

inline void keepSession(std::vector<DiscoveredSession> &sessions, DiscoveredSession &&session) {
    sessions.push_back(std::move(session));
}
// A file that holds no session of its own gives only its chunk, for its read position.
inline void keepSession(std::vector<DiscoveredSession> &sessions,
                        std::optional<DiscoveredSession> &&session) {
    if (session)
        sessions.push_back(std::move(*session));
}

// Goes through the outcomes of reading `files` in order: a file read waits no longer, unless it
// was read only in part; a file that could not be read waits to be read again by a later pass
// (the moved marks would otherwise leave it behind until it changes), said loudly the first
// time. `nameOf(file)` is the name the waiting files know it by.
template <typename Read, typename File, typename NameOf>
Taken take(std::vector<readsAtOnce::Outcome<std::optional<Read>>> &reads,
           const std::vector<const File *> &files, WaitingFiles &waiting, NameOf &&nameOf,
           Wording wording) {
    Taken taken;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File &file = *files[i];
        const std::string name = nameOf(file);
        waiting.names.erase(name);
        std::optional<Read> read;
        try {
            if (reads[i].failure)
                std::rethrow_exception(reads[i].failure);
            read = std::move(*reads[i].value);
        } catch (const std::exception &error) {
            ++taken.failures;
            if (waiting.noteUnreadable(name))
                Log::providers().error("{}: {} could not be read, skipping it: {} {}",
                                       Log::pub(wording.provider), Log::pub(wording.file),
                                       Log::priv(file.url.filename().string()), Log::priv(error));
            else
                Log::providers().debug("{}: {} still cannot be read: {} {}",
                                       Log::pub(wording.provider), Log::pub(wording.file),
                                       Log::priv(file.url.filename().string()), Log::priv(error));
            continue;
        }
        waiting.noteRead(name);
        if (!read)
            continue;
        if (read->isCut) {
            // The rest is read by the next step, from the part's cursor.
            waiting.names.insert(name);
            taken.anyCut = true;
        }
        keepSession(taken.sessions, std::move(read->session));
        taken.chunks.push_back(std::move(read->chunk));
    }
    return taken;
}

} // namespace discoveryStep

} // namespace corvane::providers
