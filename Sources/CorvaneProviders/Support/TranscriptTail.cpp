/*
 * Reads the end of a line-based transcript and makes conversation turns of its last lines. `turns`
 * takes the file's size once and passes scanBackward a visitor that decodes each line, collects
 * the turns newest first and ends the scan at the limit. scanBackward reads windows that lie ever
 * further back, joining lines cut at a window's edge. A stop request surfaces as Cancelled, thrown
 * between lines and between windows.
 */
#include "CorvaneProviders/Support/TranscriptTail.h"

#include "CorvaneProviders/Support/TurnText.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace corvane::providers::TranscriptTail {

namespace {

void checkStop(const std::stop_token &stop) {
    if (stop.stop_requested())
        throw Cancelled();
}

// Empty lines are dropped, so the result does not show whether the bytes began or ended with a
// line feed; scanBackward checks that on the bytes themselves.
std::vector<std::string> splitLines(const Bytes &bytes) {
    std::vector<std::string> lines;
    auto start = bytes.begin();
    while (start != bytes.end()) {
        auto feed = std::find(start, bytes.end(), std::uint8_t('\n'));
        if (feed != start)
            lines.emplace_back(start, feed);
        if (feed == bytes.end())
            break;
        start = feed + 1;
    }
    return lines;
}

} // namespace

bool scanBackward(const std::filesystem::path &url, std::uint64_t size,
                  FileSystemReading &fileSystem, std::uint64_t firstWindow,
                  std::optional<std::uint64_t> ceiling, const Visit &visit, std::stop_token stop) {
    checkStop(stop);
    // A window of nothing would never grow and never reach the start.
    std::uint64_t window = std::max<std::uint64_t>(firstWindow, 1);
    std::uint64_t end = size;
    std::optional<std::string> carried;

    while (true) {
        // `window` counts from the file's end, but only the part before the last one is read: for
        // 10 MiB and a first window of 1 MiB, the reads cover 9 to 10, 6 to 9 and 0 to 6 MiB.
        std::uint64_t start = window >= size ? 0 : size - window;
        Bytes bytes;
        if (end > start)
            bytes = fileSystem.read(url, start, static_cast<std::int64_t>(end - start));

        std::vector<std::string> lines = splitLines(bytes);
        bool endsWithFeed = !bytes.empty() && bytes.back() == '\n';
        bool beginsWithFeed = !bytes.empty() && bytes.front() == '\n';
        if (carried) {
            // The previous window began inside this window's last line, unless a line feed
            // lies between them.
            if (!lines.empty() && !endsWithFeed)
                lines.back() += *carried;
            else
                lines.push_back(std::move(*carried));
            carried.reset();
        }
        bool reachedStart = start == 0;
        // The first line may have begun before this window, so it waits for the next one; a line
        // longer than a window grows this way over several.
        if (!reachedStart && !lines.empty() && !beginsWithFeed) {
            carried = std::move(lines.front());
            lines.erase(lines.begin());
        }

        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            checkStop(stop);
            if (visit(*line))
                return false;
        }

        if (reachedStart)
            return true;
        if (ceiling && window >= *ceiling)
            return false;
        // From 1 MiB this gives 4, 16, 32 and 48 MiB.
        window = std::min(window + largestGrowth, window * 4);
        if (ceiling)
            window = std::min(window, *ceiling);
        checkStop(stop);
        end = start;
    }
}

ConversationTurns turns(const std::filesystem::path &url, FileSystemReading &fileSystem,
                        std::optional<std::int64_t> limit, const Decode &decode,
                        std::stop_token stop) {
    std::optional<FileMetadata> metadata = fileSystem.metadata(url);
    if (!metadata || metadata->size == 0)
        return ConversationTurns::none();

    std::int64_t effectiveLimit = limit.value_or(std::numeric_limits<std::int64_t>::max());
    if (effectiveLimit < 1)
        return ConversationTurns{{}, false};

    std::vector<DecodedTurn> collected;
    bool reachedStart = scanBackward(
        url, metadata->size, fileSystem, firstWindow,
        limit ? std::optional<std::uint64_t>(limitedCeiling) : std::nullopt,
        [&](std::string_view line) {
            if (std::optional<DecodedTurn> turn = decode(line))
                collected.push_back(std::move(*turn));
            return static_cast<std::int64_t>(collected.size()) >= effectiveLimit;
        },
        stop);

    ConversationTurns result;
    // The visit that reaches the limit stops the scan, so a file with exactly `limit` turns is
    // reported as incomplete.
    result.isComplete =
        reachedStart && static_cast<std::int64_t>(collected.size()) < effectiveLimit;
    result.turns.reserve(collected.size());
    for (std::size_t index = 0; index < collected.size(); ++index) {
        DecodedTurn &turn = collected[index];
        std::optional<std::string> text = asTurnText(turn.text, turnTextLimit);
        // asTurnText gives nothing for a turn of white space alone; such a turn keeps its raw
        // text, so the offsets still count it.
        result.turns.push_back(ConversationTurn{static_cast<std::int64_t>(index), turn.role,
                                                text ? std::move(*text) : std::move(turn.text),
                                                turn.timestamp, 0});
    }
    return result;
}

} // namespace corvane::providers::TranscriptTail
