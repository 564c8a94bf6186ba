#pragma once

#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "model/Date.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

using WatchItems = std::map<RemoteWatchSection, std::map<std::string, std::string>>;
using SteadyInstant = std::chrono::steady_clock::time_point;

// One mirrored file as the listing saw it; times in whole seconds.
struct RemoteFileStat {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    // Three decimal numbers separated by blanks; a time with a fraction does not read.
    static std::optional<RemoteFileStat> read(const std::string &value);
    bool operator==(const RemoteFileStat &) const = default;
};

// One pane of the application's tmux server on the machine.
struct RemotePane {
    std::string session;
    std::int32_t pid = 0;
    bool isDead = false;
    std::optional<std::int32_t> deadStatus;
    std::optional<std::string> deadSignal;
    static std::optional<RemotePane> read(const std::string &session, const std::string &fields);
    bool operator==(const RemotePane &) const = default;
};

// One agent process seen on the machine.
struct RemoteAgent {
    std::int32_t pid = 0;
    std::optional<std::int32_t> parent;
    std::optional<std::uint64_t> startTicks;
    std::optional<std::string> startedAtText;
    std::optional<Date> startedAt;
    std::optional<std::string> executable;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> arguments;
    std::vector<std::int32_t> ancestors;
    bool openFilesUnreadable = false;

    static std::optional<RemoteAgent> read(std::int32_t pid,
                                           const std::map<std::string, std::string> &record);
    // A start text the way ps prints it in UTC ("Mon Jan 2 15:04:05 2006").
    static std::optional<Date> lstart(const std::string &text);
    bool operator==(const RemoteAgent &) const = default;
};

// The look of one watched file or folder entry.
struct RemoteWatchedStat {
    enum class Kind { file, folder, symlink, other };
    Kind kind = Kind::file;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::chrono::nanoseconds modified{};
    static std::optional<RemoteWatchedStat> read(const std::string &value);
    // Seconds with an optional fraction, as nanoseconds since 1970.
    static std::optional<std::chrono::nanoseconds> time(const std::string &text);
    bool operator==(const RemoteWatchedStat &) const = default;
};

struct RemoteWatchedFolder {
    std::optional<std::int64_t> entryCount;
    std::optional<std::int64_t> listedSince;
    bool isMissing = false;
    bool operator==(const RemoteWatchedFolder &) const = default;
};

// The typed view of a machine's watch state.
struct RemoteWatchTables {
    std::map<std::string, RemoteFileStat> files;
    std::map<std::string, std::string> smallFiles;
    std::map<std::string, std::vector<RemotePane>> panes;
    std::map<std::int32_t, RemoteAgent> agents;
    std::map<std::int32_t, std::set<std::string>> openFiles;
    std::map<std::string, std::int32_t> pidFiles;
    std::map<std::string, RemoteWatchedFolder> dirs;
    std::map<std::string, RemoteWatchedStat> watchedFiles;

    RemoteWatchTables() = default;
    explicit RemoteWatchTables(const WatchItems &items);
    bool operator==(const RemoteWatchTables &) const = default;
};

struct RemoteWatchedUpdate {
    bool isFirstOfChannel = false;
    std::uint64_t dirsGeneration = 0;
    std::uint64_t filesGeneration = 0;
    std::vector<std::string> changedEntries;
    std::vector<std::string> removedEntries;
    std::vector<std::string> changedFiles;
    std::vector<std::string> removedFiles;
    std::map<std::string, std::int64_t> baselines;
    std::map<std::string, std::int64_t> counts;
    std::vector<std::string> missing;
    std::vector<std::string> denied;
    std::vector<std::string> unwatched;
    std::vector<std::string> unframed;
    bool operator==(const RemoteWatchedUpdate &) const = default;
};

// What applying one tick changed.
struct RemoteWatchUpdate {
    std::int64_t tick = 0;
    bool isComplete = false;
    bool isFull = false;
    // The first full tick of the channel whose listing was complete.
    bool isAuthoritative = false;
    bool droppedOverlay = false;
    std::map<RemoteWatchSection, std::set<std::string>> changed;
    std::map<RemoteWatchSection, std::set<std::string>> removed;
    std::optional<RemoteWatchedUpdate> watched;
    bool changesTables() const { return !changed.empty() || !removed.empty() || droppedOverlay; }
    bool operator==(const RemoteWatchUpdate &) const = default;
};

// How old a picture of a machine's processes is: the one staleness rule of the watch channel.
struct RemoteWatchFreshness {
    // The last tick applied, the last whose processes were complete, and when that one came.
    std::optional<std::int64_t> lastTick;
    std::optional<std::int64_t> lastCompleteTick;
    std::optional<SteadyInstant> lastCompleteAt;
    // When a one-tick read laid over the picture came, while it shows.
    std::optional<SteadyInstant> overlayAt;

    // The larger of the ticks and of the whole intervals since the last complete tick; absent
    // before one.
    std::optional<std::int64_t> ageInTicks(SteadyInstant now,
                                           std::chrono::nanoseconds interval) const;
    // Fewer than four intervals since a one-tick read, or an age of fewer than four ticks. A
    // non-positive interval can't tell an age: not answerable.
    bool isAnswerable(SteadyInstant now, std::chrono::nanoseconds interval) const;
};

// A machine's state folded from the ticks of its watch channel.
class RemoteWatchState {
public:
    void startChannel();
    RemoteWatchUpdate apply(const RemoteWatchTick &tick, SteadyInstant now);
    // A one-tick read laid over the items until the next tick with complete processes.
    bool applyOnce(const RemoteWatchTick &tick, SteadyInstant now);
    RemoteWatchTables tables() const;
    // How stale the process picture is, given now and the channel's tick interval.
    std::optional<std::int64_t> ageInTicks(SteadyInstant now,
                                           std::chrono::nanoseconds interval) const {
        return freshness().ageInTicks(now, interval);
    }
    bool isAnswerable(SteadyInstant now, std::chrono::nanoseconds interval) const {
        return freshness().isAnswerable(now, interval);
    }

    const WatchItems &items() const { return items_; }
    const std::map<std::string, RemoteWatchedFolder> &watchedFolders() const {
        return watchedFolders_;
    }
    const std::map<std::string, RemoteWatchedStat> &watchedFiles() const { return watchedFiles_; }

private:
    // What the two above read: the ticks and the moments the picture was last complete at.
    RemoteWatchFreshness freshness() const;

    struct Overlay {
        WatchItems items;
        SteadyInstant at;
    };
    RemoteWatchedUpdate applyWatched(const RemoteWatchTick &tick, const RemoteWatchedTick &watched,
                                     bool firstOfChannel);

    WatchItems items_;
    std::optional<std::int64_t> lastTick_;
    std::optional<std::int64_t> lastCompleteTick_;
    std::optional<SteadyInstant> lastCompleteAt_;
    bool hasListedInFull_ = false;
    std::map<std::string, RemoteWatchedFolder> watchedFolders_;
    std::map<std::string, RemoteWatchedStat> watchedFiles_;
    std::optional<Overlay> overlay_;
};

// The folder of a path: "/" for one directly under the root, the path itself without any "/".
std::string remoteParentFolder(const std::string &path);

} // namespace corvane::core
