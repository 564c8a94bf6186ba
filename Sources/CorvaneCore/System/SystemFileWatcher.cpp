#include "CorvaneCore/System/SystemFileWatcher.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/System/FolderGuards.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace corvane::core {

namespace {

using SteadyClock = std::chrono::steady_clock;

// What a folder of a watched tree reports. IN_CLOSE_WRITE is left out: every write already
// reports IN_MODIFY, and a close after it would only make a second delivery for the same file.
// IN_MASK_ADD keeps what another use of the same folder in this watch asked for.
constexpr std::uint32_t treeMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK |
                                   IN_MASK_ADD;

std::string join(const std::string &folder, std::string_view name) {
    std::string path = folder;
    if (path != "/")
        path += '/';
    path += name;
    return path;
}

bool isSameOrBelow(std::string_view path, std::string_view base) {
    if (!path.starts_with(base))
        return false;
    return path.size() == base.size() || base == "/" || path[base.size()] == '/';
}

// The plain absolute form under which a path is watched, compared and reported.
std::string normalised(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    return pathKey(absolute.lexically_normal());
}

bool isOutOfWatches(int code) {
    return code == ENOSPC || code == ENOMEM;
}

std::string outOfWatchesText(int code) {
    return code == ENOSPC ? "the limit of inotify watches is reached (fs.inotify.max_user_watches)"
                          : errorNumberText(code);
}

// Where a watch's changes go: one at a time, or in batches that can also tell a failed start.
class Output {
public:
    explicit Output(StreamContinuation<FileChange> oneAtATime) : oneAtATime_(oneAtATime) {}
    explicit Output(StreamContinuation<FileWatchEvent> batches) : batches_(batches) {}

    // False once the consumer has stopped reading.
    bool deliver(std::vector<FileChange> changes) {
        if (batches_)
            return batches_->yield(FileWatchEvent::changes(std::move(changes)));
        for (auto &change : changes) {
            if (!oneAtATime_->yield(std::move(change)))
                return false;
        }
        return true;
    }

    void fail(const std::string &reason) {
        Log::indexer().error("{}", Log::pub(reason));
        if (batches_)
            batches_->yield(FileWatchEvent::startFailed(reason));
        finish();
    }

    void finish() {
        if (batches_)
            batches_->finish();
        else
            oneAtATime_->finish();
    }

private:
    std::optional<StreamContinuation<FileChange>> oneAtATime_;
    std::optional<StreamContinuation<FileWatchEvent>> batches_;
};

// One stream's watch. Set up on the caller's thread, then owned and driven by its reader
// thread alone, so its tables need no lock; only the news of the shared guards of the folders on
// the way comes from another thread.
class Watch final : public FolderGuards::Listener {
public:
    Watch(const std::vector<std::filesystem::path> &roots,
          const std::vector<std::filesystem::path> &exclusions, bool watchRoots,
          std::chrono::duration<double> latency, SystemFileWatcher::AddWatch addWatch,
          Output output)
        : rootCount_(roots.size()), watchRoots_(watchRoots),
          latency_(std::chrono::duration_cast<SteadyClock::duration>(latency)),
          addWatch_(std::move(addWatch)), output_(std::move(output)) {
        for (const auto &root : roots)
            rootPaths_.insert(normalised(root));
        for (const auto &exclusion : exclusions)
            exclusions_.insert(normalised(exclusion));
        // A root inside another root is covered by the outer one's tree; only its own changes
        // are told apart, by rootPaths_.
        for (const auto &path : rootPaths_) {
            bool nested = std::any_of(rootPaths_.begin(), rootPaths_.end(), [&](auto &other) {
                return other != path && isSameOrBelow(path, other);
            });
            if (!nested) {
                Root root;
                root.path = path;
                roots_.push_back(std::move(root));
            }
        }
    }

    ~Watch() override {
        if (guards_)
            guards_->releaseAll(*this);
    }

    // Sets every watch up; the reason when the watch cannot start.
    std::optional<std::string> start() {
        inotify_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!inotify_)
            return fmt::format("inotify_init1 failed for {} roots: {}", rootCount_,
                               errorNumberText(errno));
        wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!wake_)
            return fmt::format("eventfd failed for {} roots: {}", rootCount_,
                               errorNumberText(errno));
        guards_ = FolderGuards::shared();
        if (!guards_)
            return fmt::format("inotify_init1 failed for {} roots: {}", rootCount_,
                               errorNumberText(errno));
        for (auto &root : roots_) {
            resync(root, false);
            if (startFailure_)
                return startFailure_;
        }
        starting_ = false;
        return std::nullopt;
    }

    void run(std::stop_token stop) {
        stop_ = stop;
        std::stop_callback wake(stop, [this] {
            std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
        });

        std::optional<SteadyClock::time_point> lastDelivery;
        while (!stop.stop_requested()) {
            int timeout = -1;
            if (!pending_.empty() && lastDelivery) {
                auto wait = *lastDelivery + latency_ - SteadyClock::now();
                timeout = static_cast<int>(std::max<std::int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
            } else if (!pending_.empty()) {
                timeout = 0;
            }
            pollfd descriptors[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (::poll(descriptors, 2, timeout) < 0) {
                if (errno == EINTR)
                    continue;
                Log::indexer().error("a file watch stopped: poll: {}",
                                     Log::pub(errorNumberText(errno)));
                break;
            }
            if (stop.stop_requested())
                break;
            if (descriptors[0].revents & POLLIN)
                drain();
            if (descriptors[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto read = ::read(wake_.get(), &count, sizeof count);
                takeGuardNews();
            }
            auto now = SteadyClock::now();
            if (!pending_.empty() && (!lastDelivery || now >= *lastDelivery + latency_)) {
                if (!deliver())
                    break;
                lastDelivery = now;
            }
        }
        output_.finish();
    }

    Output &output() { return output_; }

    // On the guards' reader thread.
    void guardFired(const FolderGuards::Handle &guard, std::string_view name, bool gone) override {
        {
            std::lock_guard hold(newsLock_);
            news_.push_back(GuardNews{guard, std::string(name), gone});
        }
        wakeUp();
    }

    void guardsOverflowed() override {
        {
            std::lock_guard hold(newsLock_);
            newsOverflowed_ = true;
        }
        wakeUp();
    }

private:
    struct Guard {
        std::string path;
        FolderGuards::Kind kind;
        dev_t device;
        ino_t inode;
        // The one name in the folder whose events concern the root; empty for the folder itself.
        std::string entry;
        FolderGuards::Handle handle;
    };

    struct GuardNews {
        FolderGuards::Handle guard;
        std::string name;
        bool gone;
    };

    struct Root {
        std::string path;
        bool attached = false;
        int wd = -1;
        dev_t device = 0;
        ino_t inode = 0;
        // The guards of the folders on the way to the root.
        std::vector<Guard> guards;
    };

    FileChangeFlags rootFlag() const {
        return watchRoots_ ? FileChangeFlags::rootChanged : FileChangeFlags();
    }

    bool isExcluded(std::string_view path) const {
        if (exclusions_.empty())
            return false;
        for (;;) {
            if (exclusions_.contains(std::string(path)))
                return true;
            auto slash = path.rfind('/');
            if (slash == std::string_view::npos || path == "/")
                return false;
            path = slash == 0 ? std::string_view("/") : path.substr(0, slash);
        }
    }

    void emit(const std::string &path, FileChangeFlags flags = {}) {
        if (isExcluded(path))
            return;
        if (auto known = pendingIndex_.find(path); known != pendingIndex_.end()) {
            pending_[known->second].flags |= flags;
            return;
        }
        pendingIndex_.emplace(path, pending_.size());
        pending_.push_back(FileChange{path, Date(), flags});
    }

    bool deliver() {
        // One moment for the whole delivery.
        Date observedAt = std::chrono::system_clock::now();
        std::vector<FileChange> batch = std::move(pending_);
        pending_.clear();
        pendingIndex_.clear();
        for (auto &change : batch)
            change.observedAt = observedAt;
        return output_.deliver(std::move(batch));
    }

    // Out of inotify watches: a watch being set up fails; a running one says which folder went
    // unwatched, so that its reader looks at it again rather than miss its changes unknowingly.
    void ranOutOfWatches(const std::string &path, int code) {
        if (starting_) {
            if (!startFailure_)
                startFailure_ = fmt::format("inotify_add_watch failed for {} roots: {}", rootCount_,
                                            outOfWatchesText(code));
            return;
        }
        if (!warnedOutOfWatches_) {
            warnedOutOfWatches_ = true;
            Log::indexer().error("inotify_add_watch failed: {}; folders left unwatched are "
                                 "reported for a rescan",
                                 Log::pub(outOfWatchesText(code)));
        }
        emit(path, FileChangeFlags::mustRescan);
    }

    void record(int wd, const std::string &folder) {
        // Forget what a path or a descriptor meant before: a folder made again at the same
        // path, or the same folder reached under a new path.
        if (auto old = folderByWd_.find(wd); old != folderByWd_.end() && old->second != folder)
            wdByFolder_.erase(old->second);
        if (auto old = wdByFolder_.find(folder); old != wdByFolder_.end() && old->second != wd)
            folderByWd_.erase(old->second);
        folderByWd_[wd] = folder;
        wdByFolder_[folder] = wd;
    }

    // Watches the folder and every folder below it. With `report`, every entry found is a
    // change: the folder was just made, and what is in it was made before its watch landed.
    void addTree(const std::string &top, bool report, bool isRoot) {
        std::vector<std::string> folders{top};
        while (!folders.empty()) {
            if (stop_.stop_requested())
                return;
            std::string folder = std::move(folders.back());
            folders.pop_back();
            if (isExcluded(folder))
                continue;

            // Below a root, links are entries and never followed.
            const bool follow = isRoot && folder == top;
            std::uint32_t mask = treeMask | IN_ONLYDIR | (follow ? 0 : IN_DONT_FOLLOW);
            int wd = addWatch_(inotify_.get(), folder.c_str(), mask);
            if (wd < 0) {
                // A folder that is gone, is no folder any more or may not be read is simply
                // not watched.
                if (isOutOfWatches(errno)) {
                    ranOutOfWatches(folder, errno);
                    if (starting_)
                        return;
                }
                continue;
            }
            record(wd, folder);

            int fd = ::open(folder.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
            if (fd < 0)
                continue;
            std::unique_ptr<DIR, int (*)(DIR *)> listing(::fdopendir(fd), ::closedir);
            if (!listing) {
                ::close(fd);
                continue;
            }
            while (const dirent *entry = ::readdir(listing.get())) {
                std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                std::string child = join(folder, name);
                if (report)
                    emit(child);
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat status;
                    isFolder = ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISDIR(status.st_mode);
                }
                if (isFolder)
                    folders.push_back(std::move(child));
            }
        }
    }

    // Forgets the folder and everything below it. Their watches are dropped at once, or, for a
    // folder moved away, once the current events are handled: when it moved within the tree, it
    // is found again under its new name with the same watches, and nothing in it is missed
    // meanwhile.
    void removeTree(const std::string &top, bool movedAway = false) {
        std::vector<int> removed;
        auto take = [&](std::map<std::string, int>::iterator entry) {
            removed.push_back(entry->second);
            folderByWd_.erase(entry->second);
            return wdByFolder_.erase(entry);
        };
        if (auto exact = wdByFolder_.find(top); exact != wdByFolder_.end())
            take(exact);
        std::string prefix = top == "/" ? top : top + "/";
        for (auto entry = wdByFolder_.lower_bound(prefix);
             entry != wdByFolder_.end() && entry->first.starts_with(prefix);)
            entry = take(entry);
        if (movedAway) {
            departed_.insert(departed_.end(), removed.begin(), removed.end());
            return;
        }
        for (int wd : removed)
            forgetWatch(wd);
    }

    void forgetWatch(int wd) {
        // A folder already gone has lost its watch by itself; the call then just fails.
        if (!folderByWd_.contains(wd))
            ::inotify_rm_watch(inotify_.get(), wd);
    }

    void forgetDeparted() {
        for (int wd : departed_)
            forgetWatch(wd);
        departed_.clear();
    }

    // Guards the way to the root with the fewest events that tell it changed: every folder on it
    // for its own moving or going, the folder holding a link on it for that entry, and while the
    // root is missing, the nearest folder there is for the next step's arrival. A root that is
    // there tells its own going. True when the root is to be looked at again: a guard just landed,
    // so the next step may have come before it, which no event will tell; or a folder went
    // meanwhile.
    bool updateGuards(Root &root, bool rootExists) {
        using Kind = FolderGuards::Kind;
        std::vector<Guard> wanted;
        std::optional<Guard> nearest;
        bool wholeWay = true;
        // The name in the folder that the way to the root takes next.
        auto stepFrom = [&](const std::string &folder) {
            std::size_t start = folder == "/" ? 1 : folder.size() + 1;
            return root.path.substr(start, root.path.find('/', start) - start);
        };
        auto guardLink = [&](const std::string &path) {
            struct stat link;
            if (nearest && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                wanted.push_back(Guard{nearest->path,
                                       Kind::entries,
                                       nearest->device,
                                       nearest->inode,
                                       stepFrom(nearest->path),
                                       {}});
        };
        for (std::size_t slash = 0; slash != std::string::npos && slash < root.path.size();
             slash = root.path.find('/', slash + 1)) {
            std::string folder = slash == 0 ? "/" : root.path.substr(0, slash);
            if (folder == root.path)
                break;
            struct stat status;
            if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                wholeWay = false;
                break;
            }
            guardLink(folder);
            nearest = Guard{folder, Kind::itself, status.st_dev, status.st_ino, {}, {}};
            wanted.push_back(*nearest);
        }
        if (nearest && wholeWay)
            guardLink(root.path);
        if (nearest && (!wholeWay || !rootExists))
            wanted.push_back(Guard{nearest->path,
                                   Kind::arrivals,
                                   nearest->device,
                                   nearest->inode,
                                   stepFrom(nearest->path),
                                   {}});

        auto same = [](const Guard &a, const Guard &b) {
            return a.path == b.path && a.kind == b.kind && a.device == b.device &&
                   a.inode == b.inode && a.entry == b.entry;
        };
        bool lookAgain = false;
        std::vector<Guard> kept;
        for (auto &guard : root.guards) {
            if (std::any_of(wanted.begin(), wanted.end(), [&](auto &w) { return same(w, guard); }))
                kept.push_back(guard);
            else
                guards_->release(guard.handle, guard.entry, *this);
        }
        for (auto &guard : wanted) {
            if (std::any_of(kept.begin(), kept.end(), [&](auto &k) { return same(k, guard); }))
                continue;
            if (!guards_->guard(guard.kind, guard.path, guard.entry, *this, addWatch_,
                                guard.handle)) {
                int code = errno;
                if (isOutOfWatches(code))
                    ranOutOfWatches(root.path, code);
                else if (code == ENOENT || code == ENOTDIR)
                    lookAgain = true;
                continue;
            }
            kept.push_back(guard);
            lookAgain = true;
        }
        root.guards = std::move(kept);
        return lookAgain;
    }

    void wakeUp() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    }

    // Looks again at each root whose way a guard's news may have changed, once however much
    // news there is.
    void takeGuardNews() {
        std::vector<GuardNews> news;
        bool overflowed = false;
        {
            std::lock_guard hold(newsLock_);
            news.swap(news_);
            overflowed = std::exchange(newsOverflowed_, false);
        }
        std::vector<bool> lookAgain(roots_.size(), overflowed);
        for (const auto &item : news) {
            for (std::size_t index = 0; index < roots_.size(); ++index) {
                auto &root = roots_[index];
                bool concernsRoot =
                    std::any_of(root.guards.begin(), root.guards.end(), [&](const Guard &guard) {
                        return guard.handle == item.guard &&
                               (item.name.empty() ||
                                isSameOrBelow(root.path, join(guard.path, item.name)));
                    });
                if (!concernsRoot)
                    continue;
                // The kernel dropped it: there is nothing to release, and a folder still there
                // is guarded anew.
                if (item.gone)
                    std::erase_if(root.guards,
                                  [&](const Guard &guard) { return guard.handle == item.guard; });
                lookAgain[index] = true;
            }
        }
        for (std::size_t index = 0; index < roots_.size(); ++index) {
            if (lookAgain[index])
                resync(roots_[index], true);
        }
    }

    void detach(Root &root) {
        removeTree(root.path);
        root.attached = false;
        root.wd = -1;
    }

    void attach(Root &root, const struct stat &status, bool announce) {
        root.attached = true;
        root.device = status.st_dev;
        root.inode = status.st_ino;
        if (announce)
            emit(root.path, rootFlag());
        if (S_ISDIR(status.st_mode)) {
            addTree(root.path, announce, true);
        } else if (!isExcluded(root.path)) {
            // A root that is a file reports its own changes.
            int wd = addWatch_(inotify_.get(), root.path.c_str(), treeMask);
            if (wd >= 0)
                record(wd, root.path);
            else if (isOutOfWatches(errno))
                ranOutOfWatches(root.path, errno);
        }
        if (auto watched = wdByFolder_.find(root.path); watched != wdByFolder_.end())
            root.wd = watched->second;
    }

    // Brings the root's watches in line with what is at its path now: a root that went (or was
    // replaced) is dropped, one that is there is watched, and the folders on the way are
    // guarded either way. `gone`: the watched root is known to be gone, even when what is at its
    // path now has the same inode number (a folder made at once may get the one just freed).
    void resync(Root &root, bool announce, bool gone = false) {
        for (;;) {
            struct stat status;
            bool exists = ::stat(root.path.c_str(), &status) == 0;
            if (root.attached &&
                (gone || !exists || status.st_dev != root.device || status.st_ino != root.inode)) {
                detach(root);
                if (announce)
                    emit(root.path, rootFlag());
            }
            gone = false;
            bool lookAgain = updateGuards(root, exists);
            if (!root.attached && exists)
                attach(root, status, announce);
            // A guard that just landed may have missed the next step on the way (or the root)
            // made after the look above, which no event tells: while the root is missing, look
            // again until the guards stand still.
            if (!lookAgain || root.attached)
                return;
        }
    }

    void overflowed() {
        for (auto &root : roots_) {
            resync(root, true);
            if (root.attached) {
                emit(root.path, FileChangeFlags::mustRescan);
                // Folders made while events were lost have no watch yet.
                addTree(root.path, false, true);
            }
        }
    }

    void handle(const inotify_event &event) {
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed();
            return;
        }
        std::string_view name = event.len > 0 ? std::string_view(event.name) : std::string_view();

        if (auto found = folderByWd_.find(event.wd); found != folderByWd_.end()) {
            std::string folder = found->second;
            if (event.mask & IN_IGNORED) {
                wdByFolder_.erase(folder);
                folderByWd_.erase(found);
                // Its file system went away under a root.
                for (auto &root : roots_) {
                    if (root.attached && root.wd == event.wd)
                        resync(root, true, true);
                }
            } else {
                handleTree(folder, event, name);
            }
        }
    }

    void handleTree(const std::string &folder, const inotify_event &event, std::string_view name) {
        if (name.empty()) {
            if (event.mask & (IN_MODIFY | IN_ATTRIB))
                emit(folder);
            // A root going tells itself, as does one that something else is renamed over, or a
            // root file whose last name is removed: those change only its count of names.
            // Any other folder's going is told by its parent.
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB)) {
                for (auto &root : roots_) {
                    if (root.wd == event.wd)
                        resync(root, true, (event.mask & IN_DELETE_SELF) != 0);
                }
            }
            return;
        }

        std::string path = join(folder, name);
        if (isExcluded(path))
            return;
        FileChangeFlags flags;
        if (rootPaths_.contains(path) &&
            (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
            flags = rootFlag();
        emit(path, flags);
        if (event.mask & IN_ISDIR) {
            if (event.mask & IN_DELETE)
                removeTree(path);
            else if (event.mask & IN_MOVED_FROM)
                removeTree(path, true);
            else if (event.mask & (IN_CREATE | IN_MOVED_TO))
                addTree(path, (event.mask & IN_CREATE) != 0, false);
        }
    }

    void drain() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t count = ::read(inotify_.get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN)
                    Log::indexer().error("reading file events failed: {}",
                                         Log::pub(errorNumberText(errno)));
                break;
            }
            if (count == 0)
                break;
            for (ssize_t offset = 0; offset < count;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                handle(*event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (stop_.stop_requested())
                    return;
            }
        }
        forgetDeparted();
    }

    std::size_t rootCount_;
    bool watchRoots_;
    SteadyClock::duration latency_;
    SystemFileWatcher::AddWatch addWatch_;
    Output output_;

    std::unordered_set<std::string> rootPaths_;
    std::unordered_set<std::string> exclusions_;
    std::vector<Root> roots_;

    UniqueFd inotify_;
    // Told on a stop, and on news of the guards.
    UniqueFd wake_;
    std::shared_ptr<FolderGuards> guards_;
    std::mutex newsLock_;
    std::vector<GuardNews> news_;
    bool newsOverflowed_ = false;
    std::stop_token stop_;
    bool starting_ = true;
    std::optional<std::string> startFailure_;
    bool warnedOutOfWatches_ = false;

    // The folders of the watched trees, both ways.
    std::unordered_map<int, std::string> folderByWd_;
    std::map<std::string, int> wdByFolder_;
    // The watches of folders moved away, kept until the events read with the move are handled.
    std::vector<int> departed_;

    // The changes gathered for the next delivery, each path once.
    std::vector<FileChange> pending_;
    std::unordered_map<std::string, std::size_t> pendingIndex_;
};

template <typename T>
Stream<T> watch(const std::vector<std::filesystem::path> &roots,
                const std::vector<std::filesystem::path> &exclusions, bool watchRoots,
                std::chrono::duration<double> latency,
                const SystemFileWatcher::AddWatch &addWatch) {
    auto [stream, continuation] = Stream<T>::make();
    if (roots.empty()) {
        continuation.finish();
        return std::move(stream);
    }
    auto state = std::make_unique<Watch>(roots, exclusions, watchRoots, latency, addWatch,
                                         Output(continuation));
    if (auto failure = state->start()) {
        state->output().fail(*failure);
        return std::move(stream);
    }
    stream.adopt(std::jthread(
        [state = std::move(state)](std::stop_token stop) mutable { state->run(stop); }));
    return std::move(stream);
}

} // namespace

SystemFileWatcher::SystemFileWatcher(std::chrono::duration<double> latency)
    : SystemFileWatcher(latency, [](int fd, const char *path, std::uint32_t mask) {
          return ::inotify_add_watch(fd, path, mask);
      }) {}

SystemFileWatcher::SystemFileWatcher(std::chrono::duration<double> latency, AddWatch addWatch)
    : latency_(latency), addWatch_(std::move(addWatch)) {}

Stream<FileChange> SystemFileWatcher::changes(const std::vector<std::filesystem::path> &roots) {
    return watch<FileChange>(roots, {}, false, latency_, addWatch_);
}

Stream<FileWatchEvent>
SystemFileWatcher::events(const std::vector<std::filesystem::path> &roots,
                          const std::vector<std::filesystem::path> &excluding) {
    return watch<FileWatchEvent>(roots, excluding, true, latency_, addWatch_);
}

} // namespace corvane::core
