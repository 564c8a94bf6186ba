/*
 * Keeps a tree of folder entries that is read piece by piece and brought up to date by listing
 * folders again. read starts a listing, runRead lists and sorts off the main thread, and finish
 * puts the new children in place and reports through the callbacks. Watch events become hints;
 * receive gathers them and flush lists the named folders again after a delay. Folders are found by
 * key in folders_, while running reads, slow marks and notices go by node. The model may end
 * during any wait, so coroutines check a QPointer before they touch it again.
 */
#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "CorvaneUI/Files/Buffers/FileSystems.h"
#include "CorvaneUI/Files/NameOrder.h"
#include "CorvaneUI/Machines/StreamFeed.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Files/SymbolicLink.h"

#include "model/Log.h"
#include "model/ProjectFileError.h"

#include <QCollator>
#include <QDir>

#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace fs = std::filesystem;
using core::FilePathText;

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which the
// bytes of non-ASCII UTF-8 text are where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Empty pieces are dropped, so leading, trailing and doubled slashes do not count: "/a//b/" gives
// "a" and "b", and "" gives nothing.
std::vector<std::string> pieces(const std::string &path) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= path.size()) {
        // At the last piece find returns npos. Capping it at the size sets start to size + 1
        // below, which ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            result.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// "" for an entry right under the root (and for the root).
std::string parentKey(const std::string &relative) {
    // "src/ui/a.cpp" gives "src/ui" and "a.cpp" gives "", which is the root's key in folders_.
    std::vector<std::string> parts = pieces(relative);
    if (!parts.empty())
        parts.pop_back();
    std::string key;
    for (const std::string &part : parts)
        key += (key.empty() ? "" : "/") + part;
    return key;
}

// The root is level 0, "src" is 1 and "src/ui" is 2. refreshByLevel groups folders by this number.
std::size_t level(const std::string &key) {
    return key.empty() ? 0 : pieces(key).size();
}

} // namespace

// ---- Nodes and notices ----

std::string FileNode::path() const {
    return FilePathText::trimmed(entry.url.string());
}

// A key that came with the listing wins; otherwise one is made from the node's own path and kept.
// nodes() overwrites the kept key at each new listing of the parent, so it does not outlive the
// entry it was made for.
FileKey FileNode::resolvedKey() const {
    if (resolved_)
        return *resolved_;
    std::string text = path();
    if (folds_)
        text = lowered(std::move(text));
    resolved_ = FileKey{machine, text};
    return *resolved_;
}

// These are the kinds finish sets when a folder could not be listed. The other kinds come along
// with a listing that worked.
bool FileNotice::isInPlace() const {
    return std::holds_alternative<CantBeRead>(kind) ||
           std::holds_alternative<UnreadWhileAway>(kind) ||
           std::holds_alternative<TooManyTerminals>(kind);
}

// ---- Creation ----

FileTreeModel::FileTreeModel(FileLocation location, bool showsHidden, FileSystem fileSystem,
                             std::string canonicalRoot, Background &background, Sleeper &sleeper)
    : location_(std::move(location)), rootText_(FilePathText::trimmed(location_.path)),
      fileSystem_(std::move(fileSystem)), canonicalRoot_(std::move(canonicalRoot)),
      showsHidden_(showsHidden), folds_(!fileSystem_->isCaseSensitive()), background_(background),
      sleeper_(sleeper), rootNode_(std::make_shared<FileNode>()), timers_(timerSlot_.begin()) {
    rootNode_->entry = FileEntry{fs::path(rootText_), FilePathText::name(rootText_), true};
    if (rootNode_->entry.name.empty())
        rootNode_->entry.name = "/";
    rootNode_->machine = location_.machine;
    rootNode_->folds_ = folds_;
    // The root starts expanded and registered under the empty key, so a hint for an entry right
    // under it, whose parentKey is "", finds it before anything has been read.
    rootNode_->isExpanded = true;
    folders_[""] = rootNode_;
}

FileTreeModel::~FileTreeModel() {
    stopWatching();
}

// The result is what hint compares local event paths with, so it is lowered where names fold, just
// as hint lowers the events. For a remote folder the file system's own matchKey decides the form.
std::string FileTreeModel::canonicalRoot(const FileLocation &location,
                                         const core::ProjectFileSystem &fileSystem) {
    if (location.machine)
        return fileSystem.matchKey(location.path);
    std::string key = core::FilePaths::key(core::FilePaths::canonicalDirectory(location.path));
    return fileSystem.isCaseSensitive() ? key : lowered(std::move(key));
}

std::string FileTreeModel::folded(std::string text) const {
    return folds_ ? lowered(std::move(text)) : text;
}

bool FileTreeModel::matches(const FileNode &node, const std::string &piece) const {
    return folds_ ? lowered(node.name()) == lowered(piece) : node.name() == piece;
}

// ---- Reading ----

std::vector<FileTreeModel::Row> FileTreeModel::rows(const Node &folder) {
    // Asking for the rows of an unread folder starts its first read and returns only the notices;
    // the entries arrive later through onChange. A folder marked as unread is not tried again
    // here, or each call would start another read while the computer is away. The mark goes when
    // shownFoldersChanged or answered allows a new try, or when a read gets another answer.
    std::vector<Row> result;
    if (folder->children) {
        for (const Node &child : *folder->children)
            result.emplace_back(child);
    } else if (!unreadWhileAway_.contains(folder.get()) &&
               !unreadForTerminals_.contains(folder.get())) {
        read(folder, false);
    }
    for (const Notice &notice : notices(*folder))
        result.emplace_back(notice);
    return result;
}

// The reference points into noticeRows_ or at a shared empty list. It must not be used after that
// folder's rows are replaced or erased.
const std::vector<FileTreeModel::Notice> &FileTreeModel::notices(const FileNode &folder) const {
    static const std::vector<Notice> none;
    auto found = noticeRows_.find(&folder);
    return found == noticeRows_.end() ? none : found->second;
}

bool FileTreeModel::hasNoticesInPlace() const {
    return std::any_of(noticeRows_.begin(), noticeRows_.end(), [](const auto &entry) {
        return std::any_of(entry.second.begin(), entry.second.end(),
                           [](const Notice &notice) { return notice->isInPlace(); });
    });
}

bool FileTreeModel::isReadingSlowly(const FileNode &folder) const {
    return slow_.contains(&folder);
}

// Answers only for remote folders whose last good listing had more than slowRefreshEntries
// entries. The count includes names the tree leaves out, such as ".git" and those that cannot be
// shown, because they are listed all the same.
std::optional<std::pair<int, std::int64_t>>
FileTreeModel::slowRefresh(const FileNode &folder) const {
    if (!isRemote())
        return std::nullopt;
    auto found = entryCounts_.find(folder.key);
    if (found == entryCounts_.end() || found->second <= slowRefreshEntries)
        return std::nullopt;
    return std::pair{10, found->second};
}

QCoro::Task<std::vector<FileTreeModel::Node>> FileTreeModel::loadChildren(Node node) {
    // A running read is joined even when children are there, so the caller gets the newer listing.
    // If the read leaves the folder without children, the result is an empty list.
    if (!node->children || reads_.contains(node.get())) {
        QPointer<FileTreeModel> self(this);
        // Named: GCC 12 destroys temporaries of a co_await twice.
        const std::shared_ptr<SharedRead<bool>> reading = read(node, false);
        co_await SharedRead<bool>::valueOf(reading);
        if (!self)
            co_return {};
    }
    co_return node->children.value_or(std::vector<Node>{});
}

// Without `again` a running read is shared. With it a new read is queued behind the running one,
// which may have listed the folder before the change that led to this call. reads_ holds just the
// newest read of a folder, and the serial lets finish and markSlow tell whether theirs is still
// that one.
std::shared_ptr<SharedRead<bool>> FileTreeModel::read(const Node &node, bool again) {
    auto current = reads_.find(node.get());
    if (!again && current != reads_.end())
        return current->second.task;
    std::shared_ptr<SharedRead<bool>> previous =
        current == reads_.end() ? nullptr : current->second.task;
    const std::uint64_t serial = ++readSerial_;
    const bool isRoot = node == rootNode_;
    std::string path = node->path();
    // A remote folder reached through a link is listed at its resolved path, while sorted still
    // builds the children's paths from the folder's place in the tree. The root's resolved path is
    // not known here; runRead asks for it.
    if (isRemote() && !isRoot && node->resolvedPath)
        path = *node->resolvedPath;
    auto mine = std::make_shared<SharedRead<bool>>();
    // Entered before runRead starts, because finish looks for the serial here. runRead also gets
    // copies of the settings, so that the background job need not read the model.
    reads_[node.get()] = Read{serial, mine};
    detach(runRead(this, node, serial, previous, mine, path, isRoot && isRemote(), showsHidden_,
                   sorting(node)),
           "listing a folder of the file tree");
    detach(markSlow(this, node, serial), "marking a slow folder listing");
    return mine;
}

// Reads of one folder run one after another, so their answers land in the order asked. `mine` is
// settled on the ways out for a model that is gone too, since loadChildren, refresh and queued
// reads wait on it.
QCoro::Task<> FileTreeModel::runRead(QPointer<FileTreeModel> self, Node node, std::uint64_t serial,
                                     std::shared_ptr<SharedRead<bool>> previous,
                                     std::shared_ptr<SharedRead<bool>> mine, std::string path,
                                     bool isRemoteRoot, bool showsHidden, Sorting sorting) {
    // A reference of its own: answered may replace the model's file system while this read waits,
    // and the read stays with the one it began with.
    const FileSystem fileSystem = sorting.fileSystem;
    if (previous)
        co_await SharedRead<bool>::valueOf(previous);
    if (isRemoteRoot && self) {
        // Awaited outside the condition: GCC 12 mishandles temporaries of awaited conditions.
        std::optional<std::string> resolved = co_await self->resolvedRoot(fileSystem);
        // When the root cannot be resolved, the path as given is listed, and that listing's own
        // result or error is what finish gets to see.
        if (resolved)
            path = *resolved;
    }
    if (!self) {
        mine->settle(false);
        co_return;
    }
    // The job files its own answer: no listing travels as a temporary of the await. Sorting
    // thousands of names costs the main thread a frame or more, so it is done here too.
    Answer answer = std::exception_ptr{};
    // Errors are caught inside the job and become the answer, so a failed listing reaches finish
    // the same way as a good one.
    const auto listing = [&] {
        try {
            answer = sorted(sorting, fileSystem->list(path, showsHidden));
        } catch (...) {
            answer = std::current_exception();
        }
    };
    co_await offMain(self->background_, listing);
    if (!self) {
        mine->settle(false);
        co_return;
    }
    mine->settle(self->finish(node, serial, std::move(answer)));
}

QCoro::Task<> FileTreeModel::markSlow(QPointer<FileTreeModel> self, Node node,
                                      std::uint64_t serial) {
    if (!self)
        co_return;
    // The timers share one token that ends only with the model, so none is ever cancelled.
    const Token token = self->timers_;
    const bool slept = co_await self->sleeper_.sleep(slowReadDelay, token);
    if (!slept || !self)
        co_return;
    // A read that has ended or been followed by a newer one no longer marks the folder. The newer
    // read has its own timer.
    auto entry = self->reads_.find(node.get());
    if (entry == self->reads_.end() || entry->second.serial != serial)
        co_return;
    // The callback runs only when the mark is new. With a second read queued behind a slow one,
    // the mark stays until finish sees the newest serial.
    if (self->slow_.insert(node.get()).second && self->onProgressChange)
        self->onProgressChange(node.get());
}

// Reads of the root share one resolution. A success stays in rootResolution_ and answers later
// reads without asking again; a failure is dropped, so the next read tries anew.
QCoro::Task<std::optional<std::string>> FileTreeModel::resolvedRoot(FileSystem fileSystem) {
    QPointer<FileTreeModel> self(this);
    if (rootResolution_) {
        std::shared_ptr<SharedRead<std::string>> running = rootResolution_;
        std::optional<std::string> path = co_await SharedRead<std::string>::valueOf(running);
        if (path)
            co_return path;
        if (!self)
            co_return std::nullopt;
        // The awaited attempt failed. A waiter that still finds it here clears it and starts
        // another below; one that finds a newer attempt joins that instead of starting a third.
        if (rootResolution_ == running)
            rootResolution_.reset();
        else if (rootResolution_)
            co_return co_await resolvedRoot(fileSystem);
    }
    auto resolution = std::make_shared<SharedRead<std::string>>();
    rootResolution_ = resolution;
    std::optional<std::string> path;
    try {
        const std::string asked = location_.path;
        const std::string resolved =
            co_await offMain(background_, [&] { return fileSystem->resolve(asked); });
        path = FilePathText::trimmed(resolved);
    } catch (...) {
    }
    resolution->settle(path);
    // During the wait answered may have reset the resolution and another read may have begun a new
    // one, so only this very attempt is removed.
    if (self && !path && rootResolution_ == resolution)
        rootResolution_.reset();
    co_return path;
}

// Returns whether the folder's entries changed, which refresh hands to its caller. A change of
// notices alone is reported through onChange but still returns false.
bool FileTreeModel::finish(const Node &node, std::uint64_t serial, Answer answer) {
    bool wasSlow = false;
    if (auto entry = reads_.find(node.get());
        entry != reads_.end() && entry->second.serial == serial) {
        // A read that was followed by a newer one still files its listing below, but it leaves the
        // entry and the slow mark to the newer read.
        reads_.erase(entry);
        wasSlow = slow_.erase(node.get()) > 0;
    }
    // A copy, because the children are replaced below while the old ones are still needed for
    // comparing and forgetting.
    const std::optional<std::vector<Node>> old = node->children;

    if (const auto *error = std::get_if<std::exception_ptr>(&answer)) {
        std::optional<ProjectFileError::Kind> kind;
        std::string text = "it could not be read";
        try {
            if (*error)
                std::rethrow_exception(*error);
        } catch (const ProjectFileError &failure) {
            kind = failure.kind();
            text = underlyingText(failure);
        } catch (const std::exception &failure) {
            text = underlyingText(failure);
        } catch (...) {
        }
        using K = ProjectFileError::Kind;
        const bool channels = kind == K::tooManyChannels;
        const bool away = kind == K::machineNotConnected || kind == K::machineUnreachable;
        if (channels || away) {
            // A lost connection or a lack of channels says nothing about the folder, so children
            // read earlier stay as they are. Only a remote folder that has none yet gets the mark
            // and the notice, and a repeated failure with the same notice stays quiet.
            if (!old && isRemote()) {
                (channels ? unreadForTerminals_ : unreadWhileAway_).insert(node.get());
                const FileNotice::Kind notice =
                    channels ? FileNotice::Kind(FileNotice::TooManyTerminals{})
                             : FileNotice::Kind(FileNotice::UnreadWhileAway{});
                if (setNotices({notice}, node)) {
                    changed(node);
                    return false;
                }
            }
            return quiet(node, wasSlow);
        }
        unreadWhileAway_.erase(node.get());
        unreadForTerminals_.erase(node.get());
        if (old)
            for (const Node &child : *old)
                forgetFolders(child);
        // An empty list, not an absent one: the folder now counts as read, so rows shows the
        // notice without starting a read each time, and a later refresh still includes the folder.
        node->children = std::vector<Node>{};
        bool noticesChanged = false;
        if (isRemote())
            noticesChanged = setNotices({FileNotice::CantBeRead{text}}, node);
        if (node == rootNode_ && !isRemote() && onRootUnreadable)
            onRootUnreadable();
        // True for a first answer or when entries have just gone. If the folder was already empty
        // and its notice is the same, the repeated failure is not reported as a change.
        const bool result = !old || !old->empty();
        if (!result && !noticesChanged)
            return quiet(node, wasSlow);
        return loud(node, old && !old->empty(), result);
    }

    SortedListing &listing = std::get<SortedListing>(answer);
    unreadWhileAway_.erase(node.get());
    unreadForTerminals_.erase(node.get());
    if (isRemote())
        entryCounts_[node->key] = listing.listedCount + listing.unshowableCount;
    // Must run before the children are replaced, as it looks for nodes to reuse among them. Reused
    // nodes keep their address, so comparing pointers below tells which entries are gone.
    std::vector<Node> fresh = nodes(listing, node);
    std::unordered_set<const FileNode *> kept;
    for (const Node &child : fresh)
        kept.insert(child.get());
    bool removedAny = false;
    if (old)
        for (const Node &child : *old)
            if (!kept.contains(child.get())) {
                removedAny = true;
                forgetFolders(child);
            }
    node->children = fresh;
    const bool noticesChanged = setNotices(noticeKinds(listing), node);
    bool result = !old || old->size() != fresh.size();
    for (std::size_t i = 0; !result && i < fresh.size(); ++i)
        result = (*old)[i]->name() != fresh[i]->name();
    // Comparing names misses a file replaced by a folder of the same name. That gives a new node,
    // the old one is not among those kept, and removedAny reports it.
    result = result || removedAny;
    if (result || noticesChanged)
        return loud(node, removedAny, result);
    return quiet(node, wasSlow);
}

// Entries that went may have been followed folders, so the watches are matched to the shown
// folders before the change is reported.
bool FileTreeModel::loud(const Node &node, bool removedAny, bool result) {
    if (removedAny && isFollowing_)
        followShownFolders();
    changed(node);
    return result;
}

// Nothing to redraw but the progress sign: the callback runs only if this read had been marked
// slow.
bool FileTreeModel::quiet(const Node &node, bool wasSlow) {
    if (wasSlow && onProgressChange)
        onProgressChange(node.get());
    return false;
}

void FileTreeModel::changed(const Node &node) {
    // The root is reported as null, not as its own node.
    if (onChange)
        onChange(node == rootNode_ ? nullptr : node.get());
}

FileTreeModel::Sorting FileTreeModel::sorting(const Node &folder) const {
    Sorting sorting{folder->path(), isRemote(), folds_, fileSystem_, {}, {}};
    if (!isRemote()) {
        // Where names fold, canonicalRoot gives lower-case text, which would not match a resolved
        // path that keeps its case. Then only the location's own key is used.
        if (!folds_)
            sorting.linkRoots.push_back(canonicalRoot_);
        sorting.linkRoots.push_back(core::FilePaths::key(location_.path));
        sorting.home = QDir::homePath().toStdString();
    }
    return sorting;
}

// Works on its arguments alone, as it runs off the main thread. The counts are taken before any
// name is left out, so they tell how much was listed, not how much is shown.
FileTreeModel::SortedListing FileTreeModel::sorted(const Sorting &sorting, FolderListing listing) {
    SortedListing result;
    result.listedCount = static_cast<std::int64_t>(listing.entries.size());
    result.unshowableCount = listing.unshowableCount;
    result.notice = std::move(listing.notice);
    std::vector<SortedListing::Entry> made;
    made.reserve(listing.entries.size());
    const std::string &folderPath = sorting.folderPath;
    // Filled at the first local link, so a folder without links does not pay for it and one with
    // many pays once.
    std::optional<std::string> homeKey;
    for (FolderListing::Entry &entry : listing.entries) {
        if (entry.name == ".git" || entry.name == ".DS_Store" ||
            core::ProjectDirectory::isTransient(entry.name))
            continue;
        // Remote paths follow the tree, not the resolved folder that was listed. The folder "/"
        // with "etc" gives "/etc", not "//etc", and "/srv" with "www" gives "/srv/www".
        std::string path = sorting.isRemote
                               ? (folderPath == "/" ? "" : folderPath) + "/" + entry.name
                               : std::move(entry.path);
        const bool isFolder = entry.stat.kind == FileStat::Kind::folder;
        SortedListing::Entry one{FileEntry{fs::path(std::move(path)), std::move(entry.name),
                                           isFolder, entry.stat.symlinkTarget.has_value(),
                                           entry.isHidden},
                                 std::nullopt, std::nullopt, std::nullopt};
        if (entry.resolvedPath) {
            std::string resolved = FilePathText::trimmed(*entry.resolvedPath);
            one.resolvedKey = sorting.fileSystem->keyForResolved(resolved);
            if (sorting.folds)
                one.resolvedKey->path = lowered(one.resolvedKey->path);
            if (!sorting.isRemote && one.entry.isSymbolicLink) {
                // Worded here, off the main thread: the home's canonical form reads the disk.
                if (!homeKey)
                    homeKey =
                        core::FilePaths::key(core::FilePaths::canonicalDirectory(sorting.home));
                one.linkTarget = core::SymbolicLink::worded(resolved, sorting.linkRoots, *homeKey);
            }
            // The text is moved away here, so this has to come after the key and the link's
            // wording, which both read it.
            if (sorting.isRemote)
                one.resolvedPath = std::move(resolved);
        }
        made.push_back(std::move(one));
    }
    // Positions are sorted instead of entries. The sort keys, made once per entry, stay matched to
    // `made` by index, and each entry is moved just once at the end.
    std::vector<std::size_t> order(made.size());
    for (std::size_t i = 0; i < made.size(); ++i)
        order[i] = i;
    // Folders come before files whatever their names: the folder "zeta" stands above the file
    // "alpha.txt". Names decide only between two of the same kind.
    const auto foldersFirst = [&](std::size_t a, std::size_t b, auto &&names) {
        const bool aFolder = made[a].entry.isDirectory;
        if (aFolder != made[b].entry.isDirectory)
            return aFolder;
        return names(a, b);
    };
    if (NameOrder::collatorIsNumeric()) {
        // Sort keys once per entry: comparing texts through the collator each time would cost
        // a conversion per comparison in folders of many thousand entries.
        const QCollator &collator = NameOrder::collator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(made.size());
        for (const SortedListing::Entry &one : made)
            keys.push_back(collator.sortKey(QString::fromStdString(one.entry.name)));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return foldersFirst(
                a, b, [&](std::size_t x, std::size_t y) { return keys[x].compare(keys[y]) < 0; });
        });
    } else {
        const auto before = [&](std::size_t a, std::size_t b) {
            return foldersFirst(a, b, [&](std::size_t x, std::size_t y) {
                return NameOrder::before(made[x].entry.name, made[y].entry.name);
            });
        };
        // Listings arrive in this order already: one pass tells, and spares the sort.
        if (!std::is_sorted(order.begin(), order.end(), before))
            std::stable_sort(order.begin(), order.end(), before);
    }
    result.entries.reserve(made.size());
    for (const std::size_t index : order)
        result.entries.push_back(std::move(made[index]));
    return result;
}

// Turns a sorted listing into nodes and reuses the old node where name and kind are the same. That
// keeps its expansion, its loaded children and the pointers others hold to it. The caller still
// has to put the result into the folder.
std::vector<FileTreeModel::Node> FileTreeModel::nodes(SortedListing &listing, const Node &folder) {
    // The keys view the old nodes' names and the values point into the folder's child list, so
    // that list must stay untouched while the map is in use.
    std::unordered_map<std::string_view, const Node *> oldByName;
    if (folder->children) {
        oldByName.reserve(folder->children->size());
        for (const Node &child : *folder->children)
            oldByName.emplace(child->name(), &child);
    }
    std::vector<Node> result;
    result.reserve(listing.entries.size());
    for (SortedListing::Entry &one : listing.entries) {
        // Hidden entries go by the setting now: it may have changed while the listing ran.
        if (!showsHidden_ && one.entry.isHidden)
            continue;
        auto old = oldByName.find(one.entry.name);
        // A name that changed from file to folder or back gets a new node, since a folder has to
        // be registered in folders_ and a file must not be.
        if (old != oldByName.end() && (*old->second)->isDirectory() == one.entry.isDirectory) {
            Node node = *old->second;
            // Out of the map before its name, which the map's key views, is replaced.
            oldByName.erase(old);
            node->entry = std::move(one.entry);
            node->resolved_ = std::move(one.resolvedKey);
            node->resolvedPath = std::move(one.resolvedPath);
            node->linkTarget = std::move(one.linkTarget);
            result.push_back(std::move(node));
            continue;
        }
        auto node = std::make_shared<FileNode>();
        // Keys are folded piece by piece: "UI" in the folder with key "src" gives "src/ui" where
        // names fold. hint and entryChanged make their keys in the same form.
        node->key = folded(one.entry.name);
        if (!folder->key.empty())
            node->key = folder->key + "/" + node->key;
        node->entry = std::move(one.entry);
        node->parent = folder;
        node->machine = location_.machine;
        node->folds_ = folds_;
        node->resolved_ = std::move(one.resolvedKey);
        node->resolvedPath = std::move(one.resolvedPath);
        node->linkTarget = std::move(one.linkTarget);
        // This may take over the key of an older node that finish has yet to forget; forgetFolders
        // checks for that.
        if (node->isDirectory())
            folders_[node->key] = node;
        result.push_back(std::move(node));
    }
    return result;
}

std::vector<FileNotice::Kind> FileTreeModel::noticeKinds(const SortedListing &listing) const {
    std::vector<FileNotice::Kind> kinds;
    if (!isRemote())
        return kinds;
    if (listing.unshowableCount >= 1)
        kinds.emplace_back(FileNotice::NamesCantBeShown{listing.unshowableCount});
    // A listing may bring the very sentence that the count above already yields. Showing it again
    // would double the row.
    if (listing.notice && *listing.notice != MachineWording::namesCantBeShown(
                                                 static_cast<int>(listing.unshowableCount)))
        kinds.emplace_back(FileNotice::ListingNotice{*listing.notice});
    return kinds;
}

// Returns whether the rows changed. Equal kinds in the same order leave the rows untouched, so
// finish does not report a repeat of the same notice.
bool FileTreeModel::setNotices(const std::vector<FileNotice::Kind> &kinds, const Node &folder) {
    const std::vector<Notice> &current = notices(*folder);
    std::vector<FileNotice::Kind> currentKinds;
    for (const Notice &notice : current)
        currentKinds.push_back(notice->kind);
    if (currentKinds == kinds)
        return false;
    if (kinds.empty()) {
        noticeRows_.erase(folder.get());
        return true;
    }
    std::vector<Notice> rows;
    for (const FileNotice::Kind &kind : kinds) {
        auto reused = std::find_if(current.begin(), current.end(),
                                   [&](const Notice &notice) { return notice->kind == kind; });
        // A notice that stays keeps its object, so its row keeps its identity. The pointers are
        // copied before the map entry is overwritten below, because `current` refers to that
        // entry.
        rows.push_back(reused != current.end() ? *reused
                                               : std::make_shared<FileNotice>(kind, folder));
    }
    noticeRows_[folder.get()] = std::move(rows);
    return true;
}

void FileTreeModel::forgetFolders(const Node &node) {
    if (!node->isDirectory())
        return;
    // The key may already belong to a newer node from nodes(), which must stay registered. The
    // marks below go by address and are removed in either case.
    if (auto found = folders_.find(node->key); found != folders_.end() && found->second == node) {
        folders_.erase(found);
        entryCounts_.erase(node->key);
    }
    noticeRows_.erase(node.get());
    unreadWhileAway_.erase(node.get());
    unreadForTerminals_.erase(node.get());
    if (node->children)
        for (const Node &child : *node->children)
            forgetFolders(child);
}

// ---- Lookup and expansion ----

std::optional<std::string> FileTreeModel::relativePath(const std::string &path) const {
    if (isRemote())
        return FilePathText::relative(path, rootText_);
    // Purely textual: "." and ".." are taken out without following links, so the path need not
    // exist. With the root "/p", "/p/src/../a" gives "a" and "/p" gives "".
    const std::string root = fs::path(rootText_).lexically_normal().string();
    std::string text = fs::path(path).lexically_normal().string();
    // The root "/" ends with a slash already; adding another would make a prefix that no path
    // starts with.
    const std::string prefix = root.ends_with('/') ? root : root + "/";
    if (text == root || text + "/" == prefix)
        return std::string();
    if (text.starts_with(prefix))
        return FilePathText::trimmed(text.substr(prefix.size()));
    return std::nullopt;
}

// Goes through the parent folder, so the root itself yields nothing: its parent lies outside the
// tree. A result is never empty, since the name is checked first.
std::optional<std::string> FileTreeModel::relativeEntry(const std::string &path) const {
    const std::string name = FilePathText::name(path);
    if (name.empty())
        return std::nullopt;
    std::optional<std::string> parent = relativePath(FilePathText::parent(path));
    if (!parent)
        return std::nullopt;
    return parent->empty() ? name : *parent + "/" + name;
}

// Looks only through children already loaded and starts no read. Null can therefore mean that a
// folder on the way has not been read yet, not just that the entry is missing.
FileTreeModel::Node FileTreeModel::loadedNode(const std::string &path) const {
    std::optional<std::string> relative = relativePath(path);
    if (!relative)
        return nullptr;
    Node current = rootNode_;
    for (const std::string &piece : pieces(*relative)) {
        Node next;
        if (current->children)
            for (const Node &child : *current->children)
                if (matches(*child, piece)) {
                    next = child;
                    break;
                }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}

QCoro::Task<FileTreeModel::Node> FileTreeModel::node(std::string relative, bool loading) {
    QPointer<FileTreeModel> self(this);
    Node current = rootNode_;
    for (const std::string &piece : pieces(relative)) {
        // A copy, not a reference: another read may replace a folder's children during the wait.
        // With `loading` each folder on the way is read if needed; without it the walk stops at
        // the first unread one.
        std::vector<Node> children;
        if (loading) {
            children = co_await loadChildren(current);
            if (!self)
                co_return Node{};
        } else if (current->children) {
            children = *current->children;
        }
        Node next;
        for (const Node &child : children)
            if (matches(*child, piece)) {
                next = child;
                break;
            }
        if (!next)
            co_return Node{};
        current = next;
    }
    co_return current;
}

// Paths still waiting to be expanded are included, so a state saved during a restore does not lose
// folders whose parents are still being read. Folders expanded inside a closed one count too,
// unlike in shownFolders. The set removes duplicates and fixes the order.
std::vector<std::string> FileTreeModel::expandedPaths() const {
    std::set<std::string> paths(pendingExpansion_.begin(), pendingExpansion_.end());
    for (const auto &[key, node] : folders_)
        if (node != rootNode_ && node->isExpanded)
            paths.insert(key);
    return {paths.begin(), paths.end()};
}

void FileTreeModel::expand(std::vector<std::string> paths) {
    if (paths.empty())
        return;
    // Kept until expandPaths is through, for expandedPaths to include. The newest run is also the
    // one expansionFinished waits for.
    pendingExpansion_ = paths;
    expanding_ = std::make_shared<TaskRun>();
    detach(expandPaths(this, std::move(paths), expanding_), "expanding the file tree");
}

QCoro::Task<> FileTreeModel::expandPaths(QPointer<FileTreeModel> self,
                                         std::vector<std::string> paths,
                                         std::shared_ptr<TaskRun> run) {
    TaskRun::Finisher finisher(run);
    for (const std::string &path : paths) {
        if (!self)
            co_return;
        // Loading is on, so "src/ui" reads the root and then "src" on its way if they are unread.
        // A path that is gone, or is a file now, is passed over.
        Node target = co_await self->node(path, true);
        if (!self)
            co_return;
        if (target && target->isDirectory())
            target->isExpanded = true;
    }
    if (!self)
        co_return;
    self->pendingExpansion_.clear();
    // One report for the whole tree after the last path, in place of one for each folder opened.
    if (self->onChange)
        self->onChange(nullptr);
    self->shownFoldersChanged();
}

QCoro::Task<> FileTreeModel::expansionFinished() {
    if (std::shared_ptr<TaskRun> run = expanding_)
        co_await TaskRun::finishedOf(run);
}

// ---- Watching ----

std::optional<FileTreeModel::Hint> FileTreeModel::hint(const ProjectFileEvent &event,
                                                       const std::string &root, bool folding) {
    const auto *batch = std::get_if<ProjectFileEvent::Changes>(&event.value);
    if (!batch)
        return std::nullopt;
    Hint result;
    for (const ProjectFileChange &change : batch->changes) {
        // Such a change names no single folder, so everything is listed again. Keys found in the
        // same batch do no harm, as flush drops them in that case.
        if (change.flags.contains(FileChangeFlags::mustRescan) ||
            change.flags.contains(FileChangeFlags::rootChanged)) {
            result.everything = true;
            continue;
        }
        std::string text = FilePathText::trimmed(change.path);
        if (folding)
            text = lowered(std::move(text));
        // An event leads to a new listing of the folder that holds the entry: with the root "/p",
        // "/p/src/a.cpp" gives the key "src" and "/p/src" gives "". The slash in the prefix keeps
        // "/p2/x" out.
        const std::string prefix = root == "/" ? "/" : root + "/";
        if (text.size() > prefix.size() && text.starts_with(prefix))
            result.keys.insert(parentKey(text.substr(prefix.size())));
        else if (text == root)
            result.everything = true;
    }
    if (!result.everything && result.keys.empty())
        return std::nullopt;
    return result;
}

// A local tree gets one watch for everything below the root, a remote one gets a watch for each
// shown folder. Calling it again is harmless: a watch in place is kept.
void FileTreeModel::startWatching() {
    if (isRemote()) {
        isFollowing_ = true;
        followShownFolders();
        return;
    }
    if (watching_)
        return;
    // The home folder and those above it are not watched, so isWatching stays false and no watch
    // failure is reported.
    if (core::FilePaths::isHomeOrAbove(fs::path(rootText_), fs::path(fileSystem_->home())))
        return;
    // The event filter gets copies, so it can work without reaching into the model.
    const std::string root = canonicalRoot_;
    const bool folding = folds_;
    // No event tells what changed between the first listings and the watch landing (setting it
    // up walks the whole tree), so the loaded folders are listed again once it is in place.
    Hint everything;
    everything.everything = true;
    watch(
        rootText_,
        [root, folding](const ProjectFileEvent &event) { return hint(event, root, folding); },
        std::nullopt, everything);
}

void FileTreeModel::watch(const std::string &path,
                          std::function<std::optional<Hint>(const ProjectFileEvent &)> toHint,
                          std::optional<std::string> folderKey, std::optional<Hint> onceInPlace) {
    FileSystem fileSystem = fileSystem_;
    auto feed = std::make_shared<StreamFeed<ProjectFileEvent>>(
        [fileSystem, path] { return fileSystem->eventsUnder({path}); });
    // The feed and the slot live and end together: erasing the watch takes both. An assignment
    // under a key that is in use drops the earlier watch.
    Watch watch{feed, std::make_unique<TaskSlot>(this)};
    Token token = watch.slot->begin();
    if (folderKey)
        folderWatches_[*folderKey] = std::move(watch);
    else
        watching_ = std::move(watch);
    detach(follow(this, token, feed->queue(), std::move(toHint), feed->opened(),
                  std::move(onceInPlace)),
           "following a file tree's changes");
}

// The feed belongs to the watch: dropping the watch stops the feed, which closes the queue and
// so ends this loop.
QCoro::Task<>
FileTreeModel::follow(QPointer<FileTreeModel> self, Token token, AsyncQueue<ProjectFileEvent> queue,
                      std::function<std::optional<Hint>(const ProjectFileEvent &)> toHint,
                      Park inPlace, std::optional<Hint> onceInPlace) {
    if (onceInPlace) {
        co_await inPlace;
        if (!token.alive() || !self)
            co_return;
        self->receive(*onceInPlace);
    }
    while (true) {
        std::optional<ProjectFileEvent> event = co_await queue.next();
        if (!event || !token.alive() || !self)
            co_return;
        if (const auto *failed = std::get_if<ProjectFileEvent::StartFailed>(&event->value)) {
            // The tree then changes only when refreshed; the reason names the limit reached.
            Log::files().error("a file tree's folder could not be watched: {}",
                               Log::pub(failed->reason));
            // Only the first failure is kept and reported. Further folders failing for the same
            // tree are logged but do not call back again.
            if (!self->watchFailure_) {
                self->watchFailure_ = failed->reason;
                if (self->onWatchFailure)
                    self->onWatchFailure();
            }
            continue;
        }
        if (std::optional<Hint> hint = toHint(*event))
            self->receive(*hint);
    }
}

bool FileTreeModel::isWatching() const {
    return watching_.has_value() || isFollowing_;
}

// Hints not yet flushed are lost here, so a caller that goes on using the tree has to list it
// again, as answered does.
void FileTreeModel::stopWatching() {
    watching_.reset();
    isFollowing_ = false;
    folderWatches_.clear();
    flushing_.cancel();
    // The cancelled flushLater returns without clearing this flag. Left set, it would keep
    // scheduleFlush from starting a flush ever again.
    isFlushing_ = false;
    pending_.clear();
    pendingEverything_ = false;
}

void FileTreeModel::receive(const Hint &hint) {
    if (hint.everything)
        pendingEverything_ = true;
    // Folders that are unknown or have no children yet are skipped: nothing shown for them can be
    // out of date, and their first read will list them as they are then.
    for (const std::string &key : hint.keys)
        if (auto found = folders_.find(key); found != folders_.end() && found->second->children)
            pending_.insert(key);
    scheduleFlush();
}

// At most one flush waits or runs at a time. Hints that come in meanwhile gather in pending_ until
// flushLater calls this again.
void FileTreeModel::scheduleFlush() {
    if (isFlushing_)
        return;
    if (!pendingEverything_ && pending_.empty())
        return;
    isFlushing_ = true;
    detach(flushLater(this, flushing_.begin()), "flushing a file tree's changes");
}

QCoro::Task<> FileTreeModel::flushLater(QPointer<FileTreeModel> self, Token token) {
    if (!self)
        co_return;
    const bool slept = co_await self->sleeper_.sleep(flushDelay, token);
    // A cancelled flush leaves isFlushing_ alone: stopWatching has reset it, and a newer flush may
    // have set it since.
    if (!self || !slept || !token.alive())
        co_return;
    co_await self->flush();
    if (!self || !token.alive())
        co_return;
    // Cleared only once the listings are done, so flushes do not overlap. The call below picks up
    // what arrived during them.
    self->isFlushing_ = false;
    self->scheduleFlush();
}

QCoro::Task<> FileTreeModel::flush() {
    QPointer<FileTreeModel> self(this);
    if (pendingEverything_) {
        pendingEverything_ = false;
        pending_.clear();
        co_await refreshAll();
        co_return;
    }
    std::vector<std::string> keys(pending_.begin(), pending_.end());
    // Emptied before the first wait, so hints that arrive during the listings are kept for the
    // next flush.
    pending_.clear();
    // A folder's key is a prefix of its subfolders' keys and so shorter: "src" is listed before
    // "src/ui". If "src/ui" has gone, listing "src" removes it from folders_ and the lookup below
    // skips it.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string &a, const std::string &b) {
        return a.size() < b.size();
    });
    if (isRemote()) {
        std::vector<Node> nodes;
        for (const std::string &key : keys)
            if (auto found = folders_.find(key); found != folders_.end())
                nodes.push_back(found->second);
        co_await refreshByLevel(std::move(nodes));
        co_return;
    }
    for (const std::string &key : keys) {
        if (!self)
            co_return;
        auto found = folders_.find(key);
        if (found == folders_.end() || !found->second->children)
            continue;
        Node node = found->second;
        if (isRefreshable(node)) {
            // Named: GCC 12 destroys temporaries of a co_await twice.
            const std::shared_ptr<SharedRead<bool>> reading = read(node, true);
            co_await SharedRead<bool>::valueOf(reading);
        }
    }
}

// A folder that was never read has nothing to refresh. One whose first read is still running
// counts, because that listing may predate the change.
bool FileTreeModel::isRefreshable(const Node &node) const {
    return node->isDirectory() && (node->children || reads_.contains(node.get()));
}

// Tells whether the node is still the one registered under its key. After a wait it may have been
// removed, or replaced by a new folder of the same name.
bool FileTreeModel::isCurrent(const Node &node) const {
    auto found = folders_.find(node->key);
    return found != folders_.end() && found->second == node;
}

QCoro::Task<bool> FileTreeModel::refresh(Node node) {
    if (!isRefreshable(node))
        co_return false;
    // Named: GCC 12 destroys temporaries of a co_await twice.
    const std::shared_ptr<SharedRead<bool>> reading = read(node, true);
    std::optional<bool> changed = co_await SharedRead<bool>::valueOf(reading);
    co_return changed.value_or(false);
}

QCoro::Task<> FileTreeModel::refreshAll() {
    QPointer<FileTreeModel> self(this);
    // A snapshot, since the reads below add to and remove from folders_ while this waits. The
    // shared pointers keep removed nodes alive until the loop reaches and skips them.
    std::vector<Node> nodes;
    for (const auto &[key, node] : folders_)
        nodes.push_back(node);
    // Parents come before their subfolders, as in flush. Keys of equal length go by their text, so
    // the order is fixed.
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) {
        return a->key.size() < b->key.size() || (a->key.size() == b->key.size() && a->key < b->key);
    });
    if (isRemote()) {
        co_await refreshByLevel(std::move(nodes));
        co_return;
    }
    for (const Node &node : nodes) {
        if (!self)
            co_return;
        if (isCurrent(node) && node->children && isRefreshable(node)) {
            // Named: GCC 12 destroys temporaries of a co_await twice.
            const std::shared_ptr<SharedRead<bool>> reading = read(node, true);
            co_await SharedRead<bool>::valueOf(reading);
        }
    }
}

// Starts the reads of one level together and waits for them before going deeper, so the waiting
// grows with the depth of the tree rather than with the number of folders.
QCoro::Task<> FileTreeModel::refreshByLevel(std::vector<Node> nodes) {
    QPointer<FileTreeModel> self(this);
    std::map<std::size_t, std::vector<Node>> levels;
    for (const Node &node : nodes)
        levels[level(node->key)].push_back(node);
    for (const auto &[depth, group] : levels) {
        if (!self)
            co_return;
        std::vector<std::shared_ptr<SharedRead<bool>>> started;
        // Checked when the level's turn comes, not up front: the level above may just have shown
        // that a folder is gone.
        for (const Node &node : group)
            if (isCurrent(node) && isRefreshable(node))
                started.push_back(read(node, true));
        for (const auto &task : started)
            co_await SharedRead<bool>::valueOf(task);
    }
}

// The root and the expanded folders that can be reached through expanded ones. An expanded folder
// inside a closed one is left out, so it gets no watch.
std::vector<FileTreeModel::Node> FileTreeModel::shownFolders() const {
    std::vector<Node> shown;
    std::function<void(const Node &)> visit = [&](const Node &folder) {
        shown.push_back(folder);
        if (folder->children)
            for (const Node &child : *folder->children)
                if (child->isDirectory() && child->isExpanded)
                    visit(child);
    };
    visit(rootNode_);
    return shown;
}

void FileTreeModel::followShownFolders() {
    if (!isFollowing_ || !isRemote())
        return;
    std::map<std::string, Node> wanted;
    for (const Node &node : shownFolders())
        wanted.emplace(node->key, node);
    // Watches of folders no longer shown end here. Those still wanted are kept open, so calling
    // this after each change opens only what is missing.
    std::erase_if(folderWatches_, [&](const auto &entry) { return !wanted.contains(entry.first); });
    for (const auto &[key, node] : wanted) {
        if (folderWatches_.contains(key))
            continue;
        const bool isRoot = node == rootNode_;
        const std::string parent = parentKey(key);
        const std::string watched = key;
        watch(
            node->path(),
            [watched, parent, isRoot](const ProjectFileEvent &event) -> std::optional<Hint> {
                const auto *batch = std::get_if<ProjectFileEvent::Changes>(&event.value);
                if (!batch || batch->changes.empty())
                    return std::nullopt;
                // The watch belongs to one folder, so any change it reports means listing that
                // folder; the paths in the batch need not be looked at.
                Hint result;
                result.keys.insert(watched);
                // When the watched folder itself changed, listing it is not enough, since only its
                // parent's listing can tell that it is gone. For "src/ui" that adds "src"; the
                // root has no parent here, so everything is listed.
                for (const ProjectFileChange &change : batch->changes)
                    if (change.flags.contains(FileChangeFlags::rootChanged)) {
                        if (isRoot)
                            result.everything = true;
                        else
                            result.keys.insert(parent);
                        break;
                    }
                return result;
            },
            key, std::nullopt);
    }
}

void FileTreeModel::shownFoldersChanged() {
    if (onExpansionChange)
        onExpansionChange();
    if (!isRemote())
        return;
    for (const Node &folder : shownFolders()) {
        if (folder->children)
            continue;
        // Opening or closing folders gives the marked ones another try. Both marks are erased in
        // statements of their own, as a joined condition would skip the second once the first is
        // found. Folders without a mark are left for rows to read.
        const bool away = unreadWhileAway_.erase(folder.get()) > 0;
        const bool terminals = unreadForTerminals_.erase(folder.get()) > 0;
        if (away || terminals)
            read(folder, false);
    }
    if (isFollowing_)
        followShownFolders();
}

void FileTreeModel::setShowsHidden(bool shows) {
    if (shows == showsHidden_)
        return;
    // Set before the refresh, because read copies the setting for its listing. A read already
    // running is followed by a new one.
    showsHidden_ = shows;
    refreshEverything();
}

// refreshing_ holds only the newest run, so refreshFinished does not wait for earlier ones that
// may still be going.
void FileTreeModel::keepRefreshing(QCoro::Task<> task) {
    auto run = std::make_shared<TaskRun>();
    refreshing_ = run;
    // The task and the run are passed as parameters, not captured: a coroutine keeps its
    // parameters in its frame, while captures would end with the lambda at the end of this
    // statement.
    detach(
        [](QCoro::Task<> task, std::shared_ptr<TaskRun> run) -> QCoro::Task<> {
            TaskRun::Finisher finisher(run);
            co_await std::move(task);
        }(std::move(task), run),
        "refreshing a file tree");
}

QCoro::Task<> FileTreeModel::refreshAllOf(QPointer<FileTreeModel> self) {
    if (self)
        co_await self->refreshAll();
}

QCoro::Task<> FileTreeModel::refreshOne(QPointer<FileTreeModel> self, Node node) {
    if (self)
        co_await self->refresh(node);
}

void FileTreeModel::refreshEverything() {
    keepRefreshing(refreshAllOf(this));
}

QCoro::Task<> FileTreeModel::refreshFinished() {
    if (std::shared_ptr<TaskRun> run = refreshing_)
        co_await TaskRun::finishedOf(run);
}

// Takes over a new file system for a remote tree. The old watches end before the swap and new ones
// start after it, so that they are opened on the new file system.
void FileTreeModel::answered(FileSystem fileSystem) {
    if (!isRemote())
        return;
    // Read first, as stopWatching clears the flag.
    const bool wasFollowing = isFollowing_;
    stopWatching();
    fileSystem_ = std::move(fileSystem);
    // A resolution from the earlier file system must not serve the new one. An attempt still
    // running sees that it is no longer the current one and leaves the next alone.
    rootResolution_.reset();
    // Collected before the marks are cleared, since the marks are the only record of which folders
    // were left unread.
    std::vector<Node> unread;
    for (const auto &[key, node] : folders_)
        if (unreadWhileAway_.contains(node.get()) || unreadForTerminals_.contains(node.get()))
            unread.push_back(node);
    unreadWhileAway_.clear();
    unreadForTerminals_.clear();
    if (wasFollowing)
        startWatching();
    keepRefreshing(answeredLater(this, std::move(unread)));
}

QCoro::Task<> FileTreeModel::answeredLater(QPointer<FileTreeModel> self, std::vector<Node> unread) {
    if (!self)
        co_return;
    co_await self->refreshAll();
    if (!self)
        co_return;
    std::vector<std::shared_ptr<SharedRead<bool>>> started;
    // refreshAll passes over folders without children unless a read is running, so the unread ones
    // are started here. Without `again`, a read that rows has begun meanwhile is shared.
    for (const Node &node : unread)
        if (self->isCurrent(node))
            started.push_back(self->read(node, false));
    for (const auto &task : started)
        co_await SharedRead<bool>::valueOf(task);
}

// ---- Changes the application made ----

void FileTreeModel::entryChanged(const std::string &path) {
    std::optional<std::string> relative = relativeEntry(path);
    if (!relative || relative->empty())
        return;
    // What happened to the entry does not matter: the folder that held it is listed again. If that
    // folder is not in the tree there is nothing to do, and refresh skips one that was never read.
    auto found = folders_.find(folded(parentKey(*relative)));
    if (found == folders_.end())
        return;
    keepRefreshing(refreshOne(this, found->second));
}

void FileTreeModel::entryMoved(const std::string &from, const std::string &to) {
    const std::optional<std::string> oldEntry = relativeEntry(from);
    const std::optional<std::string> newEntry = relativeEntry(to);
    if (!oldEntry && !newEntry)
        return;
    std::vector<std::string> carried;
    // The new name gets new nodes, which start out closed, so the expanded paths are carried over.
    // Moving "src" to "lib" with "src/ui" open gives "lib" and "lib/ui". The slash in the test
    // keeps "src2" from being taken along.
    if (oldEntry && newEntry && !oldEntry->empty()) {
        const std::string oldKey = folded(*oldEntry);
        for (const std::string &path : expandedPaths()) {
            if (path == oldKey)
                carried.push_back(*newEntry);
            else if (path.starts_with(oldKey + "/"))
                carried.push_back(*newEntry + path.substr(oldKey.size()));
        }
    }
    std::vector<std::string> keys;
    // One side is absent when the move crosses the edge of the tree; then only the other folder is
    // listed. A rename within one folder yields the same key twice and is listed once.
    for (const auto &entry : {oldEntry, newEntry})
        if (entry) {
            std::string key = folded(parentKey(*entry));
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(std::move(key));
        }
    keepRefreshing(relistAndExpand(this, std::move(keys), std::move(carried)));
}

// The listings come first: expanding goes through children already loaded and would not find the
// new name in a folder that has yet to be listed again.
QCoro::Task<> FileTreeModel::relistAndExpand(QPointer<FileTreeModel> self,
                                             std::vector<std::string> keys,
                                             std::vector<std::string> carried) {
    for (const std::string &key : keys) {
        if (!self)
            co_return;
        auto found = self->folders_.find(key);
        if (found == self->folders_.end() || !self->isRefreshable(found->second))
            continue;
        Node node = found->second;
        // Named: GCC 12 destroys temporaries of a co_await twice.
        const std::shared_ptr<SharedRead<bool>> reading = self->read(node, true);
        co_await SharedRead<bool>::valueOf(reading);
    }
    if (self && !carried.empty()) {
        self->expand(std::move(carried));
        // Waiting here makes refreshFinished cover the expansion as well as the listings.
        co_await self->expansionFinished();
    }
}

} // namespace corvane::ui
