#pragma once

#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Kit/SharedRead.h"

#include "model/FileLocation.h"
#include "model/FolderListing.h"
#include "model/MachineID.h"
#include "model/ProjectFileEvent.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace corvane::core {
class ProjectFileSystem;
}

namespace corvane::ui {

template <class T> class StreamFeed;

// One entry of a listed folder as the tree shows it.
struct FileEntry {
    std::filesystem::path url;
    std::string name;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isHidden = false;
    bool operator==(const FileEntry &) const = default;
};

class FileNotice;

// One listed entry (or the root) of a file tree. Compared by identity: the outline keeps a node
// as its row while later listings keep the entry.
class FileNode {
public:
    FileEntry entry;
    // Absent until the folder was listed; empty after a failed listing or for an empty folder.
    std::optional<std::vector<std::shared_ptr<FileNode>>> children;
    std::weak_ptr<FileNode> parent;
    bool isExpanded = false;
    // The path relative to the root, "/"-joined, lower-cased where names fold; "" for the root.
    std::string key;
    std::optional<MachineID> machine;
    // Remote roots only: the entry's path with links resolved, as listed.
    std::optional<std::string> resolvedPath;
    // A symbolic link on this computer: where it points, worded as the panel says it.
    std::optional<std::string> linkTarget;

    const std::string &name() const { return entry.name; }
    bool isDirectory() const { return entry.isDirectory; }
    // The url's path without a trailing "/".
    std::string path() const;
    FileLocation location() const { return {machine, path()}; }
    // Under which open files and unsaved marks compare with the node. Never touches the disk:
    // the listing's resolved path, else the node's own path.
    FileKey resolvedKey() const;

private:
    friend class FileTreeModel;
    bool folds_ = false;
    mutable std::optional<FileKey> resolved_;
};

// A row that ends a remote folder's rows and explains why it shows less than it holds.
class FileNotice {
public:
    struct CantBeRead {
        std::string text;
        bool operator==(const CantBeRead &) const = default;
    };
    struct NamesCantBeShown {
        std::int64_t count = 0;
        bool operator==(const NamesCantBeShown &) const = default;
    };
    struct ListingNotice {
        std::string text;
        bool operator==(const ListingNotice &) const = default;
    };
    struct UnreadWhileAway {
        bool operator==(const UnreadWhileAway &) const = default;
    };
    struct TooManyTerminals {
        bool operator==(const TooManyTerminals &) const = default;
    };
    using Kind = std::variant<CantBeRead, NamesCantBeShown, ListingNotice, UnreadWhileAway,
                              TooManyTerminals>;

    FileNotice(Kind kind, std::weak_ptr<FileNode> folder)
        : kind(std::move(kind)), folder(std::move(folder)) {}
    const Kind kind;
    const std::weak_ptr<FileNode> folder;
    // Stands where the folder's listing would be, rather than after its rows.
    bool isInPlace() const;
};

// The model behind a file panel's outline: a lazily listed tree of nodes over one computer's
// file system, with notice rows on remote roots. A folder is listed when the outline first asks
// for its rows; a later listing keeps the nodes of entries that remain, with their expansion and
// children. Follows file events (one recursive watch on this computer, one per shown folder on
// another) and coalesces them for 150 ms. Listing runs in the background; everything else here
// is on the main thread.
// A QObject only so that its tasks can hold it weakly; it has no signals.
class FileTreeModel : public QObject {
public:
    using FileSystem = std::shared_ptr<core::ProjectFileSystem>;
    using Node = std::shared_ptr<FileNode>;
    using Notice = std::shared_ptr<FileNotice>;
    using Row = std::variant<Node, Notice>;

    // A folder's listing made ready for the tree off the main thread: the entries it shows
    // (hidden ones still in; the tree drops them by its current setting), their fields worked
    // out and in display order, so that applying it on the main thread only merges.
    struct SortedListing {
        struct Entry {
            FileEntry entry;
            std::optional<FileKey> resolvedKey;
            std::optional<std::string> resolvedPath;
            std::optional<std::string> linkTarget;
        };
        std::vector<Entry> entries;
        // Of the listing as it came: every entry, and the names it left out.
        std::int64_t listedCount = 0;
        std::int64_t unshowableCount = 0;
        std::optional<std::string> notice;
    };
    // What sorting a folder's listing needs, taken on the main thread when its read starts.
    struct Sorting {
        std::string folderPath;
        bool isRemote = false;
        bool folds = false;
        FileSystem fileSystem;
        // Local trees: the root keys a link target is worded against, and the home folder.
        std::vector<std::string> linkRoots;
        std::string home;
    };

    // What one batch of file events asks of the tree.
    struct Hint {
        bool everything = false;
        std::set<std::string> keys;
        bool operator==(const Hint &) const = default;
    };

    static constexpr Duration slowReadDelay = std::chrono::milliseconds(150);
    static constexpr Duration flushDelay = std::chrono::milliseconds(150);
    static constexpr std::int64_t slowRefreshEntries = 5000;

    // `canonicalRoot`: the root's text as change reports name it (canonicalRoot() gives it; it
    // may touch the disk, so callers work it out in the background).
    FileTreeModel(FileLocation location, bool showsHidden, FileSystem fileSystem,
                  std::string canonicalRoot, Background &background, Sleeper &sleeper);
    ~FileTreeModel() override;

    // The root with links resolved, lower-cased where names fold. Blocks on the disk.
    static std::string canonicalRoot(const FileLocation &location,
                                     const core::ProjectFileSystem &fileSystem);

    const FileLocation &location() const { return location_; }
    const Node &rootNode() const { return rootNode_; }
    const FileSystem &fileSystem() const { return fileSystem_; }
    bool showsHidden() const { return showsHidden_; }
    bool isRemote() const { return location_.machine.has_value(); }

    // After a folder's rows changed: that folder, or null for the root (reload everything).
    std::function<void(FileNode *folder)> onChange;
    // A folder started or stopped reading slowly without its rows changing.
    std::function<void(FileNode *folder)> onProgressChange;
    // A listing of the root of a tree on this computer failed: the folder may have gone.
    std::function<void()> onRootUnreadable;

    // ---- Listing ----

    // The children followed by the notices; starts the first listing of a folder when needed.
    std::vector<Row> rows(const Node &folder);
    const std::vector<Notice> &notices(const FileNode &folder) const;
    // Whether some folder shows a notice in place of its listing: the outline draws those taller.
    bool hasNoticesInPlace() const;
    bool isReadingSlowly(const FileNode &folder) const;
    bool isReadingAnySlowly() const { return !slow_.empty(); }
    // Remote roots: how often a very large folder is refreshed, (seconds, entries).
    std::optional<std::pair<int, std::int64_t>> slowRefresh(const FileNode &folder) const;
    // The node's children, listing them first when needed.
    QCoro::Task<std::vector<Node>> loadChildren(Node node);
    // Starts or joins a listing of the folder; the result says whether its rows changed.
    std::shared_ptr<SharedRead<bool>> read(const Node &node, bool again);
    // Applies one answer (a sorted listing or the error the listing threw).
    bool finish(const Node &node, std::uint64_t serial,
                std::variant<SortedListing, std::exception_ptr> answer);
    // What sorting a listing of the folder needs (main thread), and the sorting itself, which
    // runs on any thread.
    Sorting sorting(const Node &folder) const;
    static SortedListing sorted(const Sorting &sorting, FolderListing listing);
    // The folder nodes made so far, by key.
    const std::unordered_map<std::string, Node> &folders() const { return folders_; }

    // ---- Lookup and expansion ----

    // The path relative to the root, "" for the root itself; none outside the tree.
    std::optional<std::string> relativePath(const std::string &path) const;
    // The same for an entry, by its parent: never "" (the root is no entry of its tree).
    std::optional<std::string> relativeEntry(const std::string &path) const;
    // The listed node at a path; lists nothing.
    Node loadedNode(const std::string &path) const;
    // The node at a relative path, listing the folders on the way when `loading`.
    QCoro::Task<Node> node(std::string relative, bool loading);
    // The keys of the expanded folders and of a restore still expanding, sorted.
    std::vector<std::string> expandedPaths() const;
    // Lists each path's folders from the root down and marks its last folder expanded.
    void expand(std::vector<std::string> paths);
    // Awaits the running expansion, if any.
    QCoro::Task<> expansionFinished();

    // ---- Watching and refresh ----

    static std::optional<Hint> hint(const ProjectFileEvent &event, const std::string &root,
                                    bool folding);
    void startWatching();
    void stopWatching();
    bool isWatching() const;
    // Why the root's watch could not start, once it said so (the watch limit, say).
    const std::optional<std::string> &watchFailure() const { return watchFailure_; }
    std::function<void()> onWatchFailure;
    // After a folder was expanded or collapsed (the outline calls shownFoldersChanged()).
    std::function<void()> onExpansionChange;
    void shownFoldersChanged();
    void setShowsHidden(bool shows);
    void refreshEverything();
    QCoro::Task<bool> refresh(Node node);
    QCoro::Task<> refreshAll();
    // Remote roots: the computer answered again through this file system.
    void answered(FileSystem fileSystem);
    // Awaits the newest whole-tree or change refresh, if any.
    QCoro::Task<> refreshFinished();

    // ---- Changes the application made ----

    void entryChanged(const std::string &path);
    void entryMoved(const std::string &from, const std::string &to);

private:
    struct Read {
        std::uint64_t serial = 0;
        std::shared_ptr<SharedRead<bool>> task;
    };
    using Answer = std::variant<SortedListing, std::exception_ptr>;

    static QCoro::Task<> runRead(QPointer<FileTreeModel> self, Node node, std::uint64_t serial,
                                 std::shared_ptr<SharedRead<bool>> previous,
                                 std::shared_ptr<SharedRead<bool>> mine, std::string path,
                                 bool isRoot, bool showsHidden, Sorting sorting);
    static QCoro::Task<> markSlow(QPointer<FileTreeModel> self, Node node, std::uint64_t serial);
    QCoro::Task<std::optional<std::string>> resolvedRoot(FileSystem fileSystem);
    std::vector<Node> nodes(SortedListing &listing, const Node &folder);
    std::vector<FileNotice::Kind> noticeKinds(const SortedListing &listing) const;
    bool setNotices(const std::vector<FileNotice::Kind> &kinds, const Node &folder);
    void forgetFolders(const Node &node);
    bool loud(const Node &node, bool removedAny, bool result);
    bool quiet(const Node &node, bool wasSlow);
    void changed(const Node &node);
    bool matches(const FileNode &node, const std::string &piece) const;
    std::string folded(std::string text) const;
    bool isRefreshable(const Node &node) const;
    bool isCurrent(const Node &node) const;
    std::vector<Node> shownFolders() const;

    void receive(const Hint &hint);
    void scheduleFlush();
    static QCoro::Task<> flushLater(QPointer<FileTreeModel> self, Token token);
    QCoro::Task<> flush();
    QCoro::Task<> refreshByLevel(std::vector<Node> nodes);
    void followShownFolders();
    // Starts a watch; `onceInPlace`, when given, is received once the watch has landed.
    void watch(const std::string &path,
               std::function<std::optional<Hint>(const ProjectFileEvent &)> toHint,
               std::optional<std::string> folderKey, std::optional<Hint> onceInPlace);
    static QCoro::Task<> follow(QPointer<FileTreeModel> self, Token token,
                                AsyncQueue<ProjectFileEvent> queue,
                                std::function<std::optional<Hint>(const ProjectFileEvent &)> toHint,
                                Park inPlace, std::optional<Hint> onceInPlace);
    void keepRefreshing(QCoro::Task<> task);
    static QCoro::Task<> refreshAllOf(QPointer<FileTreeModel> self);
    static QCoro::Task<> refreshOne(QPointer<FileTreeModel> self, Node node);
    static QCoro::Task<> relistAndExpand(QPointer<FileTreeModel> self,
                                         std::vector<std::string> keys,
                                         std::vector<std::string> carried);
    static QCoro::Task<> expandPaths(QPointer<FileTreeModel> self, std::vector<std::string> paths,
                                     std::shared_ptr<TaskRun> run);
    static QCoro::Task<> answeredLater(QPointer<FileTreeModel> self, std::vector<Node> unread);

    FileLocation location_;
    std::string rootText_;
    FileSystem fileSystem_;
    std::string canonicalRoot_;
    bool showsHidden_;
    bool folds_;
    Background &background_;
    Sleeper &sleeper_;
    Node rootNode_;
    TaskSlot timerSlot_{this};
    Token timers_;
    std::unordered_map<std::string, Node> folders_;
    std::unordered_map<const FileNode *, Read> reads_;
    std::uint64_t readSerial_ = 0;
    std::unordered_set<const FileNode *> slow_;
    std::vector<std::string> pendingExpansion_;
    std::unordered_map<const FileNode *, std::vector<Notice>> noticeRows_;
    std::unordered_set<const FileNode *> unreadWhileAway_;
    std::unordered_set<const FileNode *> unreadForTerminals_;
    std::unordered_map<std::string, std::int64_t> entryCounts_;
    std::shared_ptr<SharedRead<std::string>> rootResolution_;

    // Watching: the root's one watch here, or one per shown folder of a remote root.
    struct Watch {
        std::shared_ptr<StreamFeed<ProjectFileEvent>> feed;
        std::unique_ptr<TaskSlot> slot;
    };
    std::optional<Watch> watching_;
    std::map<std::string, Watch> folderWatches_;
    bool isFollowing_ = false;
    std::set<std::string> pending_;
    bool pendingEverything_ = false;
    TaskSlot flushing_{this};
    bool isFlushing_ = false;
    std::shared_ptr<TaskRun> refreshing_;
    std::shared_ptr<TaskRun> expanding_;
    std::optional<std::string> watchFailure_;
};

} // namespace corvane::ui
