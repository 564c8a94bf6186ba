/*
 * Feeds the workspace's file finder and opens what is picked in it, and answers searches for
 * project files by the end of their path. showFinder gathers unsaved and recent files as paths
 * relative to the root, loads the shared finder model and then shows or focuses it. Recent files
 * that do not lie under the root by name get a second pass in resolveRecent, off the main thread.
 * openFinderResult turns a relative path back into a full location. The projectFiles overloads try
 * the finder's listing first and list the project afresh when it gives nothing usable.
 */
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

namespace corvane::ui {

namespace {

// The folder's path as a prefix: normalised, with one "/" at its end.
std::string finderFolderPrefix(const std::filesystem::path &folder) {
    std::string prefix = folder.lexically_normal().string();
    // "/work/app" becomes "/work/app/", while the root "/" stays as it is and is not doubled.
    if (!prefix.ends_with('/'))
        prefix += '/';
    return prefix;
}

// The rest of `file` under the folder whose prefix is given; none when it is not under it.
std::optional<std::string> finderUnder(const std::string &prefix,
                                       const std::filesystem::path &file) {
    const std::string path = file.lexically_normal().string();
    // The "/" that ends the prefix keeps "/work/app2/x" from counting as under "/work/app". The
    // size test also turns away the folder itself, whose rest would be empty.
    if (path.size() <= prefix.size() || !path.starts_with(prefix))
        return std::nullopt;
    return path.substr(prefix.size());
}

// The remote counterpart of finderUnder: it works on the path's text, and the root itself, whose
// rest is empty, gives none.
std::optional<std::string> finderUnderRemote(const std::string &root, const std::string &path) {
    std::optional<std::string> relative = core::FilePathText::relative(path, root);
    if (!relative || relative->empty())
        return std::nullopt;
    return relative;
}

// The links of a recent file of this computer resolved, looked for under the root's real folder.
std::optional<std::string> finderResolvedUnder(const std::filesystem::path &root,
                                               const std::filesystem::path &file) {
    // Both sides are resolved, so a link in either path cannot hide that the file lies in the
    // root. This asks the file system, which is why resolveRecent runs it in the background.
    return finderUnder(finderFolderPrefix(core::FilePaths::canonicalDirectory(root)),
                       core::FilePaths::resolved(file));
}

// The parameters are taken by value because the coroutine outlives its caller's statement; a
// reference could dangle once it waits.
QCoro::Task<std::vector<std::string>> finderListedFresh(std::string suffix, FileLocation root,
                                                        WorkspaceFiles::FileSystem fileSystem,
                                                        Background *background, bool showsHidden) {
    // The work holds its own copies of the path and the file system, so nothing of the workspace
    // is touched from the other thread.
    auto list = [fileSystem, path = core::FilePathText::trimmed(root.path), showsHidden] {
        return fileSystem->listProject(path, showsHidden);
    };
    const core::ProjectFileListing listing = co_await offMain(*background, std::move(list));
    co_return core::FileLink::paths(listing.paths, suffix);
}

} // namespace

OpenFileModel &WorkspaceFiles::openFileModel() {
    // Made on first use and then kept, so other methods test `finder` to learn whether there has
    // been one.
    if (!finder)
        finder = std::make_shared<OpenFileModel>(background_);
    return *finder;
}

void WorkspaceFiles::showFinder() {
    // Cleared before any early return, so a line asked for by an earlier query cannot carry over
    // to this showing.
    finderRequest_ = FinderRequest{};
    finderLocation.reset();
    const auto &root = rootLocation();
    FileSystem fileSystem = rootFileSystem_;
    // A local root without a file system of its own falls back to the services' local one; a
    // remote root without one shows nothing.
    if (!fileSystem && root && root->isLocal() && services_)
        fileSystem = services_->fileSystems().local;
    if (!root || !fileSystem)
        return;
    OpenFileModel &model = openFileModel();
    // A URL exists for a root on this computer; without one the prefix stays empty and paths are
    // compared as remote text instead.
    const std::optional<std::filesystem::path> url = rootURL();
    const std::string prefix = url ? finderFolderPrefix(*url) : std::string();

    std::vector<std::string> unsaved;
    std::vector<std::string> recent;
    // Recent files reached through links: their real paths are looked up off the main thread.
    bool resolving = false;
    if (services_) {
        for (const auto &buffer : services_->buffers().unsavedBuffers()) {
            if (buffer->id().machine != root->machine)
                continue;
            const auto relative = url ? finderUnder(prefix, buffer->url())
                                      : finderUnderRemote(root->path, buffer->location().path);
            if (relative)
                unsaved.push_back(*relative);
        }
        const Editor *front = frontEditor();
        // With no front editor the key is none, which equals no file's key, so no recent file is
        // left out on its account.
        const std::optional<FileKey> frontKey =
            front ? std::optional(front->fileKey) : std::nullopt;
        for (const FileServices::RecentFile &file : services_->recent()) {
            if (file.key.machine != root->machine || file.key == frontKey)
                continue;
            const auto relative = url ? finderUnder(prefix, file.url)
                                      : finderUnderRemote(root->path, file.url.string());
            if (relative)
                recent.push_back(*relative);
            else if (url)
                resolving = true;
        }
    }
    // A finder already on screen keeps what was typed; one being opened starts with an empty
    // query.
    if (!isFinderVisible())
        model.setQuery("");
    std::optional<std::string> machineName;
    if (root->machine) {
        MachinesModel *machines = services_ ? services_->buffers().machines() : nullptr;
        // The buffers' machines come first and the workspace's own are the fallback. A machine
        // without a known name still gets a phrase, so the remote root is not shown as local.
        if (!machines)
            machines = machines_;
        machineName = machines ? machines->name(root->machine) : std::nullopt;
        if (!machineName)
            machineName = "its computer";
    }
    // Loaded before resolveRecent starts, because that compares the finder's root with the one it
    // was started for. The list passed here holds what matched by name alone and may be replaced
    // later.
    model.load(*root, std::move(fileSystem), services_ && services_->showsHiddenFiles(),
               std::move(unsaved), recent, std::move(machineName));
    // `resolving` is set only with services and a local root, so both can be used here without
    // another test.
    if (resolving && background_) {
        std::vector<std::filesystem::path> files;
        for (const FileServices::RecentFile &file : services_->recent())
            files.push_back(file.url);
        detach(resolveRecent(this, background_, *rootKey(), *url, std::move(files)),
               "resolving recent files for Open File");
    }
    if (isFinderVisible())
        requestFinderFocus();
    else
        setFinderVisible(true);
}

// Takes a guarded pointer and copies, since the workspace may be destroyed during the wait.
QCoro::Task<> WorkspaceFiles::resolveRecent(QPointer<WorkspaceFiles> self, Background *background,
                                            FileKey root, std::filesystem::path rootURL,
                                            std::vector<std::filesystem::path> recent) {
    // The recent list is taken again on return: only the real paths are worked out here.
    auto work = [rootURL, recent] {
        // Keyed by the path as the recent list spells it, so the list read after the wait can be
        // matched without resolving again.
        std::map<std::filesystem::path, std::string> found;
        for (const auto &file : recent)
            if (auto relative = finderResolvedUnder(rootURL, file))
                found.emplace(file, *relative);
        return found;
    };
    const auto found = co_await offMain(*background, std::move(work));
    // The result is dropped when the workspace has gone or the finder has moved to another root
    // meanwhile. `self` has to be tested first.
    if (!self || !self->finder || self->finder->root() != root || !self->services_)
        co_return;
    const std::string prefix = finderFolderPrefix(rootURL);
    const Editor *front = self->frontEditor();
    std::vector<std::string> paths;
    for (const FileServices::RecentFile &file : self->services_->recent()) {
        // The root is on this computer, so files with a machine are skipped, and so is the file
        // now in front, which may have changed during the wait.
        if (file.key.machine || (front && front->fileKey == file.key))
            continue;
        // A match by name wins over the resolved one. Files added to the recent list during the
        // wait still appear if they match by name.
        if (auto relative = finderUnder(prefix, file.url))
            paths.push_back(*relative);
        else if (auto link = found.find(file.url); link != found.end())
            paths.push_back(link->second);
    }
    self->finder->updateRecent(std::move(paths));
}

void WorkspaceFiles::showFinder(const std::string &query,
                                const std::optional<core::TextLocation> &location) {
    if (!rootLocation())
        return;
    // Has to come before the lines below: it clears the request, the location and, for a hidden
    // finder, the query.
    showFinder();
    finderRequest_ = FinderRequest{query, location};
    openFileModel().setQuery(query);
    // The location is stored with its query, so it applies only while the query stays the same.
    if (location)
        finderLocation = std::make_pair(query, *location);
}

void WorkspaceFiles::hideFinder() {
    setFinderVisible(false);
    if (finder)
        finder->stop();
}

void WorkspaceFiles::openFinderResult(const std::string &path) {
    const auto root = rootLocation();
    if (!root)
        return;
    std::optional<core::TextLocation> location;
    // Once the user has edited the query, the line belonged to another search and the file opens
    // without it.
    if (finderLocation && finder && finderLocation->first == finder->query())
        location = finderLocation->second;
    finderLocation.reset();
    hideFinder();
    const std::string folder = core::FilePathText::trimmed(root->path);
    // A root of "/" with "etc/hosts" gives "/etc/hosts", not "//etc/hosts"; "/work" with "a.txt"
    // gives "/work/a.txt".
    open(FileLocation{root->machine, folder == "/" ? "/" + path : folder + "/" + path}, location,
         true);
    requestReveal();
}

void WorkspaceFiles::openFinderSelection() {
    if (!finder)
        return;
    if (const auto path = finder->selectedPath())
        openFinderResult(*path);
}

void WorkspaceFiles::revealInPanel() {
    const Editor *editor = frontEditor();
    // A file on another file system than the root's has no place in the panel's tree.
    if (!editor || !isOnRootsFileSystem(*editor))
        return;
    setPanelVisible(true);
    requestReveal();
    setWantsPanelFocus(true);
}

void WorkspaceFiles::performFind(FindAction action) {
    const Editor *editor = frontEditor();
    // A card, a failure or a tab still loading has no find bar.
    if (!editor || !editor->buffer())
        return;
    // The serial makes each request differ from the last, so the same action asked twice is still
    // seen as new.
    findSerial += 1;
    setFindRequest(FindRequest{action, findSerial});
}

QCoro::Task<std::vector<std::string>> WorkspaceFiles::projectFiles(std::string suffix,
                                                                   std::filesystem::path root) {
    // Taken before any wait: the workspace may be gone when the wait ends.
    const core::ProjectFileLister *lister = lister_;
    Background *background = background_;
    std::vector<std::string> matches;
    // `background` is tested here because the check of a single match below dereferences it;
    // without it `matches` stays empty.
    if (finder && background)
        if (const auto listed = finder->listedPaths(FileLocation{std::nullopt, root.string()}))
            matches = core::FileLink::paths(*listed, suffix);
    if (matches.size() > 1)
        co_return matches;
    // One match may be a file deleted since the finder listed the project.
    if (matches.size() == 1) {
        // The error code form does not throw, and a path that cannot be examined counts as
        // missing, which leads to a fresh listing.
        auto exists = [path = root / matches.front()] {
            std::error_code error;
            return std::filesystem::exists(path, error);
        };
        if (co_await offMain(*background, std::move(exists)))
            co_return matches;
    }
    co_return co_await listProject(lister, background, std::move(suffix), std::move(root));
}

// The overload for a root on any file system: a match in the finder's listing is enough, and an
// empty result leads to a fresh listing.
QCoro::Task<std::vector<std::string>>
WorkspaceFiles::projectFiles(std::string suffix, FileLocation root, FileSystem fileSystem) {
    if (finder) {
        if (const auto listed = finder->listedPaths(root)) {
            std::vector<std::string> matches = core::FileLink::paths(*listed, suffix);
            if (!matches.empty())
                co_return matches;
        }
    }
    // Without a file system or a background to run on, nothing can be listed and the answer is an
    // empty list.
    if (!fileSystem || !background_)
        co_return std::vector<std::string>{};
    // Hidden folders are listed too: a link may well point into one.
    co_return co_await finderListedFresh(std::move(suffix), std::move(root), std::move(fileSystem),
                                         background_, true);
}

} // namespace corvane::ui
