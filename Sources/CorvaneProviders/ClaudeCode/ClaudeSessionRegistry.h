#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/FileSystemReading.h"
#include "model/LiveSession.h"
#include "model/ProcessInspecting.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::providers {

// The agent's register of running sessions: one small JSON file per process in its "sessions"
// folder. A file proves nothing by itself (a crashed process leaves its file behind, and pids
// are reused), so the checks below keep only entries whose process is still the one that
// wrote the file.
struct ClaudeSessionRegistry {
    static constexpr std::string_view unreadableReason =
        "Claude Code's session register could not be read";

    // The process start an entry records: a calendar date and time (the form the agent writes
    // on some systems), or a bare count of clock ticks since boot (its form on Linux).
    struct ProcessStart {
        std::optional<Date> date;
        std::optional<std::uint64_t> ticks;

        static ProcessStart fromText(std::string_view text);
    };

    std::filesystem::path directory;
    std::shared_ptr<FileSystemReading> fileSystem;

    // Never throws: a folder that cannot be listed gives an unavailable survey, entries that
    // cannot be read make it partial.
    LiveSessionSurvey read() const;

    static std::optional<LiveSessionRecord> decode(const Bytes &bytes);
    // "Mon Jan  6 10:23:45 2025" or "Mon Jan 06 10:23:45 2025", in UTC.
    static std::optional<Date> processStart(std::string_view text);

    // The entries whose process, by pid, started within 2 seconds of the recorded start.
    static LiveSessionSurvey live(const LiveSessionSurvey &survey,
                                  const std::map<std::int32_t, Date> &startTimes);
    // The entries of the expected process domain whose process the machine's inspector still
    // knows; entries that cannot be placed count as unreadable.
    static LiveSessionSurvey live(const LiveSessionSurvey &survey, const std::string &expected,
                                  ProcessInspecting &inspector);

    // The machine a process domain names: "darwin", or "linux:" and the machine's identity.
    static std::optional<std::string> machine(std::string_view domain);
};

} // namespace corvane::providers
