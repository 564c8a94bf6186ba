/*
 * Lists the rollouts on disk and reads the session-name index, the two inputs of discovery. Both
 * keep "not there" apart from "could not be read": the first is a plain empty answer, the second
 * is reported so that the caller can try again. The index is read once into a ThreadIndex, from
 * which names takes the whole map and namesAdded only the lines after a cursor; both go through
 * records.
 */
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Support/FileLookup.h"
#include "CorvaneProviders/Support/FileTimes.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <algorithm>

namespace corvane::providers {

namespace {

enum class Listing { listed, gone, unlisted };

// One level of the sessions tree, as lookupFolder tells it, except that an entry the port
// reports to be no folder at all (a plain file among the folders) is passed over rather than
// counted as a folder that could not be listed: that would hold discovery's waiting sets
// untrimmed for good.
Listing list(FileSystemReading &fileSystem, const std::filesystem::path &folder,
             std::vector<std::filesystem::path> &entries) {
    try {
        entries = fileSystem.contentsOfDirectory(folder);
        return Listing::listed;
    } catch (const NotAFolder &) {
        return Listing::gone;
    } catch (const std::exception &) {
    }
    // The folder may have vanished after its parent was listed, so a lookup decides: surely gone
    // is harmless, and any other answer counts as a folder that could not be listed.
    if (lookup(fileSystem, folder).kind() == FileLookup::Kind::gone)
        return Listing::gone;
    return Listing::unlisted;
}

// The view borrows the bytes and must not outlive them; the byte at to is not included.
std::string_view view(const Bytes &bytes, std::size_t from, std::size_t to) {
    return std::string_view(reinterpret_cast<const char *>(bytes.data()) + from, to - from);
}

} // namespace

std::optional<std::string> CodexProvider::idFromFileName(const std::filesystem::path &file) {
    std::string stem = file.stem().string();
    if (stem.size() < 36)
        return std::nullopt;
    // Cut by length, because a UUID has hyphens of its own: splitting at the last hyphen would
    // leave only its final group.
    std::string tail = stem.substr(stem.size() - 36);
    if (!Uuid::parse(tail))
        return std::nullopt;
    return tail;
}

CodexProvider::RolloutListing CodexProvider::rolloutListing(const std::stop_token &stop) const {
    FileSystemReading &fileSystem = *context_.fileSystem;
    RolloutListing listing;

    // The sessions folder and three levels of folders below it, whose names are not tested.
    std::vector<std::filesystem::path> folders{root() / "sessions"};
    // The first round lists "sessions" itself and the next three the folders below it, so after
    // the fourth the variable named folders holds the candidate files.
    for (int level = 0; level < 4; ++level) {
        std::vector<std::filesystem::path> next;
        for (const std::filesystem::path &folder : folders) {
            std::vector<std::filesystem::path> entries;
            switch (list(fileSystem, folder, entries)) {
            case Listing::listed:
                next.insert(next.end(), entries.begin(), entries.end());
                break;
            case Listing::gone:
                break;
            case Listing::unlisted:
                listing.unlisted.push_back(folder);
                break;
            }
        }
        folders = std::move(next);
    }

    for (const std::filesystem::path &file : folders) {
        if (file.extension() != ".jsonl")
            continue;
        if (stop.stop_requested())
            throw IndexPass::Stopped();
        FileLookup found = lookup(fileSystem, file);
        // A rollout deleted since its folder was listed lands in neither list, so nothing waits
        // for it.
        if (found.kind() == FileLookup::Kind::unknown)
            listing.unsure.push_back(file);
        else if (const auto &metadata = found.metadata())
            listing.files.push_back(RolloutFile{file, metadata->modifiedAt, metadata->size});
    }

    // discover relies on this order when it takes the first changed file as the newest.
    std::stable_sort(listing.files.begin(), listing.files.end(), isNewerFile<RolloutFile>);
    return listing;
}

CodexProvider::ThreadIndex CodexProvider::threadIndex() const {
    std::filesystem::path file = root() / "session_index.jsonl";
    FileLookup found = lookup(*context_.fileSystem, file);
    if (found.kind() == FileLookup::Kind::gone)
        return ThreadIndex::gone();
    if (found.kind() == FileLookup::Kind::unknown)
        return ThreadIndex::unknown();
    try {
        return ThreadIndex::read(context_.fileSystem->read(file), *found.metadata());
    } catch (const std::exception &) {
        // A failed read must not pass for a missing file: for unknown, names gives no map and
        // bootstrap remembers the sessions as untitled, while for gone the empty map is taken as
        // final.
        return ThreadIndex::unknown();
    }
}

std::vector<std::pair<std::string, std::string>> CodexProvider::records(const Bytes &index) {
    std::vector<std::pair<std::string, std::string>> result;
    TolerantDecoder decoder;
    std::size_t start = 0;
    while (start < index.size()) {
        auto feed =
            std::find(index.begin() + static_cast<std::ptrdiff_t>(start), index.end(), '\n');
        // Without a further line feed, find gives the end of the data, so an unfinished last line
        // is tried too. For "ab", an empty line and "cd", the ranges are 0 to 2, 3 to 3 (skipped)
        // and 4 to 6.
        std::size_t end = static_cast<std::size_t>(feed - index.begin());
        if (end > start) {
            auto record =
                decoder.decode(view(index, start, end), [](TolerantDecoder::Document &line) {
                    return CodexIndexRecord::decode(line);
                });
            // Lines with an empty name are left out, so they cannot replace a name given earlier.
            if (record && record->id && record->threadName && !record->threadName->empty())
                result.emplace_back(*record->id, *record->threadName);
        }
        start = end + 1;
    }
    return result;
}

std::optional<std::map<std::string, std::string>> CodexProvider::names(const ThreadIndex &index) {
    switch (index.kind) {
    case ThreadIndex::Kind::unknown:
        return std::nullopt;
    case ThreadIndex::Kind::gone:
        return std::map<std::string, std::string>{};
    case ThreadIndex::Kind::read:
        break;
    }
    std::map<std::string, std::string> names;
    for (auto &[id, name] : records(index.bytes))
        names.insert_or_assign(std::move(id), std::move(name));
    return names;
}

std::optional<CodexProvider::NamesAdded>
CodexProvider::namesAdded(const std::optional<IngestCursor> &since, const ThreadIndex &index) {
    switch (index.kind) {
    case ThreadIndex::Kind::unknown:
        return std::nullopt;
    case ThreadIndex::Kind::gone:
        // Carries no cursor, so an index that appears later is read from its beginning.
        return NamesAdded{};
    case ThreadIndex::Kind::read:
        break;
    }
    const Bytes &bytes = index.bytes;
    std::size_t start = 0;
    // Goes on from the cursor only in the same file and only if that has not become shorter; a
    // replaced or cut index is read again from the start.
    if (since && since->inode == index.metadata.inode && bytes.size() >= since->byteOffset)
        start = static_cast<std::size_t>(since->byteOffset);
    // The bytes after the last line feed are a line still being written: left for later.
    auto lastFeed = std::find(bytes.rbegin(), bytes.rend(), '\n');
    // Counting back from rend gives the position just after the last line feed: for "ab", a line
    // feed and "cd", that is 3 of 5 bytes.
    std::size_t end =
        lastFeed == bytes.rend() ? start : static_cast<std::size_t>(bytes.rend() - lastFeed);
    // If the last line feed lies before the cursor, the range would run backwards; this makes it
    // empty and leaves the offset where it was.
    end = std::max(end, start);

    NamesAdded added;
    for (auto &[id, name] : records(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(end))))
        added.threads.insert(std::move(id));
    IngestCursor cursor;
    cursor.inode = index.metadata.inode;
    cursor.size = bytes.size();
    cursor.modifiedAt = index.metadata.modifiedAt;
    // Set to the end of the last whole line, not to the size, so that a half-written line is read
    // in full next time.
    cursor.byteOffset = end;
    added.cursor = cursor;
    return added;
}

} // namespace corvane::providers
