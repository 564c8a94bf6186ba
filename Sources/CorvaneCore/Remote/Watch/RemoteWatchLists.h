#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "model/WallClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core {

// How long a machine's watch lists gather changes before a write, and the waits before the
// retries of a failed write (the last repeated).
struct RemoteWatchListsTuning {
    std::chrono::nanoseconds coalesce = std::chrono::milliseconds(300);
    std::vector<std::chrono::nanoseconds> retryDelays = {
        std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(15),
        std::chrono::seconds(30)};
};

// The folders and files this computer wants the machine's watch channel to follow, kept as two
// list files ("dirs" and "files") in the machine's runtime folder. Counts who watches each path,
// writes a list whenever it changed (changes gathered for a moment, failed writes retried),
// marks big folders to be listed seldom, and checks from the generations the channel echoes
// that the machine reads what was written.
//
// Safe to call from any thread. One lock guards the state; it is never held across a wait or a
// remote run. Writes run on a thread of the object's own, joined when it goes.
class RemoteWatchLists {
public:
    enum class List { dirs, files };
    static constexpr std::int64_t slowEvery = 5;
    // The exit status of a write that found no runtime folder there.
    static constexpr int noFolderStatus = 3;

    using Tuning = RemoteWatchListsTuning;

    // Absent clock: this computer's. Absent first generation: the clock's milliseconds since
    // 1970 (never 0).
    explicit RemoteWatchLists(Tuning tuning = {}, std::shared_ptr<Clock> clock = nullptr,
                              std::optional<std::uint64_t> firstGeneration = std::nullopt);
    ~RemoteWatchLists();
    RemoteWatchLists(const RemoteWatchLists &) = delete;
    RemoteWatchLists &operator=(const RemoteWatchLists &) = delete;

    static const char *name(List list) { return list == List::dirs ? "dirs" : "files"; }

    std::uint64_t firstGeneration() const { return firstGeneration_; }

    // The paths accepted (trailing "/" removed; absolute; no tab or line break), in order.
    std::vector<std::string> retainFolders(const std::vector<std::string> &paths);
    std::vector<std::string> retainFiles(const std::vector<std::string> &paths);
    void releaseFolders(const std::vector<std::string> &paths);
    void releaseFiles(const std::vector<std::string> &paths);

    void setSlow(const std::string &folder, bool slow);
    bool isSlow(const std::string &folder) const;
    // Whether the channel's listing of the folder can be trusted: the dirs list it read holds
    // the folder.
    bool isAuthoritative(const std::string &folder, std::uint64_t echoed) const;

    std::set<std::string> folders() const;
    std::set<std::string> files() const;

    // An absent or relative runtime folder leaves the lists unwritten until a later connect, as
    // does a write that finds the folder gone.
    void connected(std::shared_ptr<RemoteRunning> remote, std::optional<std::string> runtimeFolder);
    void disconnected();
    // The generations a tick's summary says the channel read.
    void noteEchoed(std::uint64_t dirs, std::uint64_t files);

    // The script that writes the lists of a job, with the token that names its part files.
    struct Entry {
        List list = List::dirs;
        std::uint64_t generation = 0;
        std::vector<std::string> entries;
        std::vector<std::string> lines;
    };
    static RemoteScript writeScript(const std::string &runtimeFolder,
                                    const std::vector<Entry> &entries);
    // Whether the run's output says every list of the job was written.
    static bool confirms(const std::string &output, const std::vector<Entry> &entries);

private:
    struct Target {
        std::shared_ptr<RemoteRunning> remote;
        std::string runtimeFolder;
        std::int64_t session = 0;
    };
    struct Job {
        std::int64_t session = 0;
        std::shared_ptr<RemoteRunning> remote;
        std::string runtimeFolder;
        std::vector<Entry> entries;
    };
    struct Written {
        std::uint64_t generation = 0;
        std::set<std::string> entries;
    };
    struct Loop {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // How a write went: `noFolder` when the runtime folder was not there.
    enum class WriteOutcome { written, failed, noFolder };

    std::vector<std::string> retain(List list, const std::vector<std::string> &paths);
    void release(List list, const std::vector<std::string> &paths);
    std::map<std::string, std::int64_t> &counts(List list) {
        return list == List::dirs ? folderCounts_ : fileCounts_;
    }
    // Under the lock.
    void scheduleWrite(bool restart);
    void runLoop(std::stop_token stop, std::uint64_t identity);
    std::optional<Job> takeJob(std::uint64_t identity);
    // Under the lock; false when the loop is to end.
    bool noteResult(const Job &job, WriteOutcome outcome, std::uint64_t identity,
                    std::size_t &attempt, std::chrono::nanoseconds &retryAfter);
    WriteOutcome write(const Job &job, std::stop_token stop);

    const Tuning tuning_;
    const std::shared_ptr<Clock> clock_;
    const std::uint64_t firstGeneration_;

    mutable std::mutex lock_;
    std::map<std::string, std::int64_t> folderCounts_;
    std::map<std::string, std::int64_t> fileCounts_;
    std::set<std::string> slow_;
    std::uint64_t nextGeneration_;
    std::set<List> dirty_;
    std::optional<Target> target_;
    // A write found the target's runtime folder gone: nothing is written until a connect.
    bool folderGone_ = false;
    std::int64_t session_ = 0;
    std::optional<std::uint64_t> writer_;
    std::uint64_t nextIdentity_ = 0;
    std::map<List, Written> written_;
    std::map<std::string, std::uint64_t> addedIn_;
    std::map<List, std::int64_t> behind_;
    std::map<List, std::uint64_t> lastEchoed_;
    std::vector<Loop> loops_;
};

} // namespace corvane::core
