/*
 * Keeps, for each rollout path, how far the file was read and the turn state reached there. A
 * query looks the file up, then either follows the bytes appended since the stored offset or reads
 * the file afresh from its head and tail. Both ways pass complete lines through the same marker
 * filter and decoder into the turn, and carry the unfinished last line over to the next look. The
 * work is done on a local entry that is stored only once the reads have succeeded.
 */
#include "CorvaneProviders/Codex/CodexTurnCache.h"

#include "CorvaneProviders/Codex/CodexRecords.h"
#include "CorvaneProviders/Support/FileLookup.h"
#include "CorvaneProviders/Support/JsonLines.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

namespace corvane::providers {

namespace {

// The view borrows the bytes and must not outlive them. Only `to` is clamped to the size; `from`
// must not lie beyond it.
std::string_view bytesView(const Bytes &bytes, std::size_t from = 0,
                      std::size_t to = std::string_view::npos) {
    to = std::min(to, bytes.size());
    return std::string_view(reinterpret_cast<const char *>(bytes.data()) + from, to - from);
}

// The pieces between line feeds, empty ones kept: k line feeds give k + 1 pieces.
std::vector<std::string_view> pieces(std::string_view bytes) {
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives "a" and "". Even empty input gives one piece, so
    // the result always has a last element.
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (;;) {
        std::size_t feed = bytes.find('\n', start);
        if (feed == std::string_view::npos) {
            result.push_back(bytes.substr(start));
            return result;
        }
        result.push_back(bytes.substr(start, feed - start));
        start = feed + 1;
    }
}

// These are the records on which CodexTurn::apply replaces the phase. The two lists must stay in
// step, or a first read would start replaying from the wrong line.
bool isBoundary(const CodexTurnRecord &record) {
    if (record.type != "event_msg" || !record.payload || !record.payload->type)
        return false;
    const std::string &kind = *record.payload->type;
    return kind == "task_started" || kind == "task_complete" || kind == "turn_aborted";
}

} // namespace

// Absent both for a line without a marker and for one that does not decode. It uses the shared
// decoder, so the callers hold the lock.
std::optional<CodexTurnRecord> CodexTurnCache::record(std::string_view line) {
    if (!CodexTurn::mentionsMarker(line))
        return std::nullopt;
    return decoder_.decode(line, [](TolerantDecoder::Document &document) {
        return CodexTurnRecord::decode(document);
    });
}

std::optional<std::pair<CodexTurn, bool>> CodexTurnCache::turn(const std::filesystem::path &rollout,
                                                               FileSystemReading &fileSystem) {
    std::lock_guard guard(lock_);
    FileLookup found = lookup(fileSystem, rollout);
    // Only a file known to be gone loses its entry. Any other failed lookup keeps it, so a later
    // look can go on from the stored offset.
    if (found.kind() == FileLookup::Kind::gone)
        entries_.erase(rollout);
    if (found.kind() != FileLookup::Kind::found)
        return std::nullopt;
    const std::optional<FileMetadata> &metadata = found.metadata();

    Entry entry;
    auto stored = entries_.find(rollout);
    try {
        // With a stored offset of 500, a size of 800 follows 300 bytes and a size of 500 reads
        // nothing, while a size of 400 means the file was cut and starts afresh. A different inode
        // means another file now has this path.
        if (stored != entries_.end() && stored->second.inode == metadata->inode &&
            metadata->size >= stored->second.offset) {
            // A copy, because follow changes the entry step by step and may throw halfway; the
            // stored one must not be left with an offset ahead of its turn.
            entry = stored->second;
            follow(entry, rollout, metadata->size, fileSystem);
        } else {
            // New, replaced under the same path, or cut short: read afresh.
            entry = firstRead(rollout, *metadata, fileSystem);
        }
    } catch (const std::bad_alloc &) {
        // Memory running out is no fact about the rollout.
        throw;
    } catch (const std::exception &) {
        // The port's own errors: no answer this time, and the entry stays as it was.
        return std::nullopt;
    }
    // Copied out before the entry is moved into the map on the next line.
    auto answer = std::make_pair(entry.turn, entry.isPrimary);
    entries_.insert_or_assign(rollout, std::move(entry));
    return answer;
}

void CodexTurnCache::retain(const std::set<std::filesystem::path> &rollouts) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const auto &item) { return !rollouts.contains(item.first); });
}

std::optional<CodexTurnCache::Entry>
CodexTurnCache::entry(const std::filesystem::path &rollout) const {
    std::lock_guard guard(lock_);
    auto found = entries_.find(rollout);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

CodexTurnCache::Entry CodexTurnCache::firstRead(const std::filesystem::path &rollout,
                                                const FileMetadata &metadata,
                                                FileSystemReading &fileSystem) {
    const std::uint64_t size = metadata.size;

    Entry entry;
    entry.inode = metadata.inode;
    // The tail reads below stop at this size, so bytes appended in the meantime are left for the
    // next follow.
    entry.offset = size;
    Bytes head = fileSystem.read(rollout, 0, headLength);
    auto feed = std::find(head.begin(), head.end(), '\n');
    // Only a complete first line is decoded. Without one, or when it does not decode, the thread
    // counts as primary.
    if (feed != head.end()) {
        auto meta = decoder_.decode(
            bytesView(head, 0, feed - head.begin()),
            [](TolerantDecoder::Document &document) { return CodexSessionMeta::decode(document); });
        entry.isPrimary = !(meta && meta->payload && meta->payload->marksSubagent());
    }

    // The windows are 1, 4 and 16 MiB. A 10 MiB file is read from 9 MiB, then from 6 MiB, then
    // from its start, stopping as soon as a window holds a boundary.
    for (std::uint64_t window = firstWindow;; window *= 4) {
        std::uint64_t start = size > window ? size - window : 0;
        Bytes bytes = fileSystem.read(rollout, start, static_cast<std::int64_t>(size - start));
        std::vector<std::string_view> lines = pieces(bytesView(bytes));
        // The last piece has no line feed after it, so it is kept for follow to complete and is
        // not decoded now. Each wider window sets it again.
        entry.partial = Bytes(lines.back().begin(), lines.back().end());
        lines.pop_back();
        // A window that does not begin at the file's start may begin inside a line.
        if (size > window && !lines.empty())
            lines.erase(lines.begin());

        std::vector<std::optional<CodexTurnRecord>> records;
        records.reserve(lines.size());
        for (std::string_view line : lines)
            records.push_back(record(line));

        // Searched from the back, since only the latest boundary matters: applying it discards the
        // phase and open calls of whatever came before.
        auto boundary = std::find_if(records.rbegin(), records.rend(),
                                     [](const auto &found) { return found && isBoundary(*found); });
        if (boundary != records.rend()) {
            // The base of a reverse iterator lies one past its element, so stepping back gives the
            // boundary itself. It must be applied too, as it sets the phase.
            for (auto next = std::prev(boundary.base()); next != records.end(); ++next) {
                if (*next)
                    entry.turn.apply(**next);
            }
            return entry;
        }
        // The whole file or the widest window held no boundary. The turn stays unknown until
        // follow meets one.
        if (size <= window || window >= lastWindow)
            return entry;
    }
}

void CodexTurnCache::follow(Entry &entry, const std::filesystem::path &rollout, std::uint64_t size,
                            FileSystemReading &fileSystem) {
    while (entry.offset < size) {
        // With 10 MiB appended, the reads ask for 4, 4 and 2 MiB.
        std::uint64_t wanted = std::min(size - entry.offset, followLength);
        Bytes bytes = fileSystem.read(rollout, entry.offset, static_cast<std::int64_t>(wanted));
        // Nothing came although the size promised more. The offset and the carried bytes still
        // agree, so the next look resumes here.
        if (bytes.empty())
            return;
        // Advances by what was received, not by what was asked for, so a short read skips nothing.
        entry.offset += bytes.size();
        // The carried bytes go in front, which joins a line split between two reads.
        Bytes buffer = std::move(entry.partial);
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());

        auto lastFeed = std::find(buffer.rbegin(), buffer.rend(), '\n');
        if (lastFeed == buffer.rend()) {
            // A line too long to carry is dropped; its rest will not decode as a record.
            if (buffer.size() <= maximumCarriedLine)
                entry.partial = std::move(buffer);
            continue;
        }
        // The index of the last line feed. For "ab\ncd" the distance is 3, so `end` is 2: "ab" is
        // complete and "cd" is carried on.
        std::size_t end = static_cast<std::size_t>(buffer.rend() - lastFeed) - 1;
        for (std::string_view line : pieces(bytesView(buffer, 0, end))) {
            if (line.empty())
                continue;
            if (auto found = record(line))
                entry.turn.apply(*found);
        }
        entry.partial = Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(end) + 1, buffer.end());
    }
}

} // namespace corvane::providers
