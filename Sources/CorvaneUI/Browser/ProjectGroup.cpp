/*
 * Turns a flat list of sessions into ordered project groups, with linked worktrees beneath their
 * main folders. Grouping works in steps that build on each other: collect() makes one folder per
 * key, link() connects worktrees to their parents, and emitAll() sorts siblings and writes the
 * groups depth first. Folders refer to each other by index into one vector, which does not grow
 * after collect(). Apart from that, savedID() turns stored text back into a group's key.
 */
#include "CorvaneUI/Browser/ProjectGroup.h"

#include "CorvaneCore/Files/BrowserOrder.h"

#include "model/Unicode.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <unordered_map>

namespace corvane::ui {

namespace {

// What grouping knows of one key while it places and orders it.
struct Folder {
    ProjectKey key;
    std::optional<ProjectRef> project;
    std::vector<SessionSummary> sessions;
    std::optional<std::size_t> parent; // index of the worktree's main folder among the keys
    // Taken from the folder's own sessions; those of its worktrees do not count, so a main folder
    // with old sessions can stand low although a worktree of it is fresh.
    std::optional<Date> newest;
    std::string name;
    std::vector<std::size_t> children;
    // Keeps emit() from writing a folder twice and from recursing endlessly along a loop of
    // parents.
    bool emitted = false;
};

// The machine is part of the key, so the same path on two computers gives two groups.
ProjectKey keyOf(const SessionSummary &session) {
    const auto &project = session.project();
    if (!project)
        return ProjectGroup::noProjectID();
    return ProjectKey(project->machine, project->path);
}

// Good for one use: emitAll() moves the sessions and the finished groups out.
class Grouping {
public:
    explicit Grouping(const std::vector<SessionSummary> &sessions) {
        // Linking has to wait for the complete set of keys, since a worktree's sessions may come
        // before its main folder's in the list.
        collect(sessions);
        link();
    }

    std::vector<ProjectGroup> emitAll() {
        std::vector<std::size_t> topLevel;
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            Folder &folder = folders_[i];
            // A folder that names itself as parent counts as top level; listed as its own child,
            // it would not be reached.
            if (folder.parent && *folder.parent != i)
                folders_[*folder.parent].children.push_back(i);
            else
                topLevel.push_back(i);
        }
        for (Folder &folder : folders_)
            sortByOrder(folder.children);
        sortByOrder(topLevel);
        for (std::size_t i : topLevel)
            emit(i);
        // Only parent links that form a loop leave keys behind.
        if (groups_.size() < folders_.size()) {
            // When A and B name each other as parent, neither is top level and the pass above
            // misses both. This pass emits the one that sorts first, then the other as its child;
            // folders already written are skipped.
            std::vector<std::size_t> all(folders_.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            sortByOrder(all);
            for (std::size_t i : all)
                emit(i);
        }
        return std::move(groups_);
    }

private:
    void collect(const std::vector<SessionSummary> &sessions) {
        std::unordered_map<ProjectKey, std::size_t> indexOf;
        for (const SessionSummary &session : sessions) {
            ProjectKey key = keyOf(session);
            // The index offered is the one a new folder will get; for a known key it is ignored
            // and found points to the earlier entry. The map copies the key, which leaves it whole
            // to be moved into the folder.
            auto [found, added] = indexOf.try_emplace(key, folders_.size());
            if (added) {
                Folder folder{std::move(key), session.project(), {}, {}, {}, {}, {}, false};
                if (folder.project)
                    folder.name = folder.project->displayName();
                folders_.push_back(std::move(folder));
            }
            Folder &folder = folders_[found->second];
            folder.sessions.push_back(session);
            if (const auto &created = session.createdAt();
                created && (!folder.newest || *created > *folder.newest))
                folder.newest = created;
        }
        indexOf_ = std::move(indexOf);
    }

    void link() {
        for (Folder &folder : folders_) {
            if (!folder.project)
                continue;
            if (auto parentKey = folder.project->worktreeParentKey()) {
                // A parent without sessions in this list leaves the worktree unlinked, and it
                // becomes a top-level group.
                if (auto found = indexOf_.find(*parentKey); found != indexOf_.end())
                    folder.parent = found->second;
            }
        }
    }

    bool precedes(std::size_t ai, std::size_t bi) const {
        const Folder &a = folders_[ai];
        const Folder &b = folders_[bi];
        const ProjectKey &none = ProjectGroup::noProjectID();
        // Tested first, so that no date or name can lift the no-project group. The answer is false
        // even against itself, as a strict ordering requires.
        if (a.key == none)
            return false;
        if (b.key == none)
            return true;
        if (a.newest != b.newest) {
            // A group without any creation date counts as the distant past.
            if (!a.newest || !b.newest)
                return a.newest.has_value();
            return *a.newest > *b.newest;
        }
        if (const int byName = core::browserCompare(a.name, b.name); byName != 0)
            return byName < 0;
        if (const int byPath = unicode::canonicalCompare(a.key.path(), b.key.path()); byPath != 0)
            return byPath < 0;
        // The raw key is left to decide between folders whose name and path are equal, such as the
        // same path on two computers.
        return unicode::canonicalCompare(a.key.rawValue(), b.key.rawValue()) < 0;
    }

    void sortByOrder(std::vector<std::size_t> &keys) const {
        std::stable_sort(keys.begin(), keys.end(),
                         [this](std::size_t a, std::size_t b) { return precedes(a, b); });
    }

    void emit(std::size_t i) {
        Folder &folder = folders_[i];
        if (folder.emitted)
            return;
        folder.emitted = true;
        std::optional<ProjectKey> worktreeOf;
        if (folder.parent)
            worktreeOf = folders_[*folder.parent].key;
        // Only the sessions are moved out of the folder. The key is copied because children
        // emitted later read it for their worktreeOf, and the second sort in emitAll() still
        // compares it.
        groups_.emplace_back(folder.key, folder.project, std::move(folder.sessions),
                             std::move(worktreeOf));
        for (std::size_t child : folder.children)
            emit(child);
    }

    std::vector<Folder> folders_;
    std::unordered_map<ProjectKey, std::size_t> indexOf_;
    std::vector<ProjectGroup> groups_;
};

} // namespace

ProjectGroup::ProjectGroup(ProjectKey id, std::optional<ProjectRef> project,
                           std::vector<SessionSummary> sessions,
                           std::optional<ProjectKey> worktreeOf)
    : id(std::move(id)), project(std::move(project)), sessions(std::move(sessions)),
      worktreeOf(std::move(worktreeOf)) {}

// A worktree's label depends on the list: folderName() under a listed main folder, the project's
// displayName() when it stands alone.
std::string ProjectGroup::displayName() const {
    if (!project)
        return "No folder";
    if (worktreeOf)
        return project->folderName();
    return project->displayName();
}

const ProjectKey &ProjectGroup::noProjectID() {
    static const ProjectKey key = ProjectKey::withCanonicalPath(std::nullopt, "corvane:no-project");
    return key;
}

std::vector<ProjectGroup> ProjectGroup::group(const std::vector<SessionSummary> &sessions) {
    return Grouping(sessions).emitAll();
}

std::optional<ProjectKey> ProjectGroup::savedID(std::string_view text) {
    if (text == noProjectID().rawValue())
        return noProjectID();
    if (text.starts_with("file:")) {
        const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) {
            const QByteArray path = url.toLocalFile().toUtf8();
            return ProjectKey::local(std::filesystem::path(path.toStdString()));
        }
    }
    return ProjectKey::fromRawValue(text);
}

} // namespace corvane::ui
