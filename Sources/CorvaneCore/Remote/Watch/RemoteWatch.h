#pragma once

#include "CorvaneCore/Remote/Scripts/AnswerFraming.h"
#include "model/Bytes.h"
#include "model/RawValueEnum.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// The sections of the watch stream, in the order their records are reported.
enum class RemoteWatchSection { file, small, pane, agent, fd, pid, dir, files };

// One change record of a tick: a key set to a value, or a key gone.
struct RemoteWatchChange {
    enum class Kind { set, removed };
    Kind kind = Kind::set;
    RemoteWatchSection section = RemoteWatchSection::file;
    std::string key;
    std::string value;

    static RemoteWatchChange set(RemoteWatchSection section, std::string key, std::string value) {
        return {Kind::set, section, std::move(key), std::move(value)};
    }
    static RemoteWatchChange removed(RemoteWatchSection section, std::string key) {
        return {Kind::removed, section, std::move(key), {}};
    }
    bool operator==(const RemoteWatchChange &) const = default;
};

// The watched folders' and files' share of a tick.
struct RemoteWatchedTick {
    std::uint64_t dirsGeneration = 0;
    std::uint64_t filesGeneration = 0;
    std::map<std::string, std::int64_t> baselines;
    std::map<std::string, std::int64_t> counts;
    std::vector<std::string> missing;
    std::vector<std::string> deniedFolders;
    std::vector<std::string> deniedFiles;
    std::vector<std::string> unwatchedFolders;
    std::vector<std::string> unwatchedFiles;
    // Folders whose listing held an entry name that is not UTF-8.
    std::vector<std::string> unframed;
    bool operator==(const RemoteWatchedTick &) const = default;
};

// One finished tick of the watch stream.
struct RemoteWatchTick {
    static const std::set<RemoteWatchSection> processSections;

    std::int64_t number = 0;
    bool isFull = false;
    bool isComplete = false;
    std::int64_t dropped = 0;
    std::vector<RemoteWatchChange> changes;
    std::vector<std::string> denied;
    std::vector<std::string> folders;
    std::set<RemoteWatchSection> failed;
    std::map<std::string, std::string> resolved;
    std::optional<RemoteWatchedTick> watched;
    // The runtime folder, there at the connect, is gone: its lists, launch files and the
    // socket of the tmux server with them.
    bool runtimeFolderGone = false;

    bool processesAreComplete() const;
    bool registerIsComplete() const { return !failed.contains(RemoteWatchSection::small); }
    bool listingIsComplete() const { return !failed.contains(RemoteWatchSection::file); }
    bool operator==(const RemoteWatchTick &) const = default;
};

// Turns the bytes of a watch channel into ticks. A line that does not read is counted in
// malformedLines and otherwise ignored.
class RemoteWatchRecordParser {
public:
    // As much as the one-tick read of the same script may print in all: no record the channel
    // sends in earnest comes near it.
    static constexpr std::size_t defaultLongestRecord = 16 * 1024 * 1024;

    explicit RemoteWatchRecordParser(std::string startMark,
                                     std::size_t longestRecord = defaultLongestRecord);

    // Throws a RemoteError (unreadable) once a record, whole or still waiting for its line
    // feed, is longer than the longest allowed: the channel is broken, and nothing more of it
    // is held.
    std::vector<RemoteWatchTick> feed(const Bytes &chunk);
    std::int64_t malformedLines() const { return malformedLines_; }
    bool hasStarted() const { return scanner_.hasStarted(); }

private:
    std::optional<RemoteWatchTick> take(const std::string &line);
    std::optional<RemoteWatchTick> takeTick(const std::vector<std::string> &fields);
    bool takeRecord(const std::vector<std::string> &fields);
    bool takeUnframedEntry(const std::string &line);
    void resetPending();

    StartMarkScanner scanner_;
    std::size_t longestRecord_;
    AnswerLineBuffer lines_;
    std::int64_t malformedLines_ = 0;
    std::vector<RemoteWatchChange> pending_;
    std::vector<std::string> pendingDenied_;
    std::vector<std::string> pendingFolders_;
    std::map<std::string, std::string> pendingResolved_;
    RemoteWatchedTick pendingWatched_;
    bool pendingRuntimeGone_ = false;
};

} // namespace corvane::core

template <> struct corvane::RawValues<corvane::core::RemoteWatchSection> {
    using Section = corvane::core::RemoteWatchSection;
    static constexpr std::string_view typeName = "RemoteWatchSection";
    static constexpr std::array table{
        std::pair{Section::file, "file"}, std::pair{Section::small, "small"},
        std::pair{Section::pane, "pane"}, std::pair{Section::agent, "agent"},
        std::pair{Section::fd, "fd"},     std::pair{Section::pid, "pid"},
        std::pair{Section::dir, "dir"},   std::pair{Section::files, "files"},
    };
};
