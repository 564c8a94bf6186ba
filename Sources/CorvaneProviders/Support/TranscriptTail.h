#pragma once

#include "model/ConversationTurn.h"
#include "model/Date.h"
#include "model/FileSystemReading.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvane::providers {

// Thrown when the caller asked a scan to stop.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Reads a JSON-lines transcript from its end, in windows that grow, and stops as soon as the
// caller has what it wants; the provider says what a line means.
namespace TranscriptTail {

// The first window of a turn scan; a few recent turns usually lie in it.
inline constexpr std::uint64_t firstWindow = 1024 * 1024;
// How far back a scan for a limited number of turns looks at most.
inline constexpr std::uint64_t limitedCeiling = 16 * 1024 * 1024;
// The most a window grows by in one step, once growing fourfold would be more.
inline constexpr std::uint64_t largestGrowth = 16 * 1024 * 1024;
// The longest turn text kept, in user-perceived characters.
inline constexpr std::size_t turnTextLimit = 20000;

// One line read as a turn of the conversation.
struct DecodedTurn {
    ConversationTurn::Role role = ConversationTurn::Role::user;
    std::string text;
    std::optional<Date> timestamp;
};

// Absent: the line is not a turn (another kind of record, or a line that does not decode).
using Decode = std::function<std::optional<DecodedTurn>(std::string_view line)>;
// Answers true once it has seen enough.
using Visit = std::function<bool(std::string_view line)>;

// The last `limit` turns of the file, newest first (all of them without a limit), each with
// its offset from the end; complete when the scan reached the file's start with room to spare.
// A missing or empty file has no turns and is complete; a limit below 1 gives no turns and is
// not complete. With a limit the scan looks no further back than the last 16 MiB.
ConversationTurns turns(const std::filesystem::path &url, FileSystemReading &fileSystem,
                        std::optional<std::int64_t> limit, const Decode &decode,
                        std::stop_token stop = {});

// Hands the complete lines of the file's first `size` bytes to `visit`, last line first,
// reading every byte at most once, in windows of `firstWindow`, then fourfold, then 16 MiB a
// step larger, never larger than `ceiling`. The last line counts as complete without a line
// feed. True only when every line down to the first byte was handed over; false when `visit`
// stopped the scan or the ceiling came first (the cut line at the ceiling is not handed over).
// Throws the port's errors, and Cancelled once a stop is requested.
bool scanBackward(const std::filesystem::path &url, std::uint64_t size,
                  FileSystemReading &fileSystem, std::uint64_t firstWindow,
                  std::optional<std::uint64_t> ceiling, const Visit &visit,
                  std::stop_token stop = {});

} // namespace TranscriptTail

} // namespace corvane::providers
