#pragma once

#include "CorvaneCore/Git/GitMachineWatching.h"
#include "CorvaneCore/Remote/Watch/RemoteWatchLists.h"
#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"
#include "model/Date.h"
#include "model/ProjectFileEvent.h"
#include "model/Stream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// File events for folders and single files on one machine, taken from the watched part of its
// watch channel's updates. Subscriptions put their paths on the machine's watch lists; every
// update becomes at most one batch of changes per subscriber. Keeps a status per watched folder
// and moves very big folders to the lists' slow pace.
//
// Safe to call from any thread. Its lock is taken before the lists' own, never the other way;
// callbacks, yields and other calls into the lists happen with it released.
class RemoteFileWatcher : public GitMachineWatching,
                          public std::enable_shared_from_this<RemoteFileWatcher> {
public:
    // More entries than this: the folder is listed at the slow pace.
    static constexpr std::int64_t bigFolder = 5000;
    // A slow folder with fewer entries than this returns to the normal pace.
    static constexpr std::int64_t smallAgain = 4500;

    struct FolderStatus {
        std::optional<std::int64_t> entryCount;
        std::int64_t listedEvery = 1;
        bool isMissing = false;
        bool isListed = false;
        bool operator==(const FolderStatus &) const = default;
    };

    // Absent lists: new ones with their standard settings. Absent clock: the current date.
    explicit RemoteFileWatcher(std::shared_ptr<RemoteWatchLists> lists = nullptr,
                               std::function<Date()> now = nullptr);

    const std::shared_ptr<RemoteWatchLists> &lists() const { return lists_; }

    // A stream of changes under the folders and of the files, buffered without bound. Ends at
    // once when no path could be watched; otherwise only when its consumer stops.
    // `keepsFastTick`: the machine's channel ticks fast while this subscription lasts.
    Stream<ProjectFileEvent> events(const std::vector<std::string> &folders,
                                    const std::vector<std::string> &files, bool keepsFastTick);
    // For git's paths, which do not hold the channel at its fast tick.
    Stream<ProjectFileEvent> gitEvents(const std::vector<std::string> &folders,
                                       const std::vector<std::string> &files) override {
        return events(folders, files, false);
    }
    bool isAtFastTick() const override;
    // Whether any subscription asks for the fast tick.
    bool keepsFastTick() const;
    std::optional<FolderStatus> status(const std::string &folder) const;

    // Called for every update of the machine's watch channel, in tick order.
    void receive(const RemoteWatchUpdate &update);
    void connected(std::shared_ptr<RemoteRunning> remote, std::optional<std::string> runtimeFolder);
    void disconnected();

    // Set by the mirror: called, without arguments, when keepsFastTick() may have changed.
    void setWatchingChanged(std::function<void()> callback);
    // Set by the mirror whenever its channel's interval changes.
    void setChannelTicksFast(bool fast);

private:
    struct Subscriber {
        std::set<std::string> folders;
        std::set<std::string> files;
        bool keepsFastTick = false;
        StreamContinuation<ProjectFileEvent> continuation;
    };
    struct Folder {
        std::optional<std::int64_t> entryCount;
        bool isMissing = false;
        bool isListed = false;
    };
    struct Batch {
        std::vector<std::string> order;
        std::map<std::string, FileChangeFlags> flags;
        void add(const std::string &path, FileChangeFlags flag);
    };
    using Batches = std::map<std::uint64_t, Batch>;

    // Under the lock.
    bool anyKeepsFastTick() const;
    void ended(std::uint64_t key, const std::vector<std::string> &folders,
               const std::vector<std::string> &files);
    void addToHolders(Batches &batches, const std::string &folder, FileChangeFlags flag) const;
    // The steps of `receive`, under the lock. A folder's pace: whether it is listed slowly.
    using Paces = std::vector<std::pair<std::string, bool>>;
    using Deliveries = std::vector<
        std::pair<StreamContinuation<ProjectFileEvent>, std::vector<ProjectFileChange>>>;
    // Files the folders' counts, baselines, losses and unwatching; answers the folders whose pace
    // changed and those newly missing.
    Paces applyFolders(const RemoteWatchedUpdate &part, std::set<std::string> &newlyMissing);
    // What each subscriber is told of the update.
    Batches batchesOf(const RemoteWatchedUpdate &part,
                      const std::set<std::string> &newlyMissing) const;
    Deliveries deliveriesOf(const Batches &batches, Date observedAt) const;

    const std::shared_ptr<RemoteWatchLists> lists_;
    const std::function<Date()> now_;

    mutable std::mutex lock_;
    std::uint64_t nextSubscriber_ = 0;
    std::map<std::uint64_t, Subscriber> subscribers_;
    std::function<void()> watchingChanged_;
    bool channelTicksFast_ = false;
    std::map<std::string, Folder> folders_;
    std::optional<std::uint64_t> lastDirsGeneration_;
};

} // namespace corvane::core
