/*
 * Runs the Open File finder and passes find commands on to the editor. Showing the finder gathers
 * the unsaved and recent files under the current root as relative paths, loads them into the model
 * and then makes the finder visible or asks for focus. Recent files that may lie under the root
 * only through links are resolved in the background, and the model's recent list is then replaced.
 * Choosing a result joins it to the root again and opens it through the workspace, with a line
 * position if the query it came with is unchanged.
 */
#include "CorvaneUI/Files/Workspace/WorkspaceFinders.h"

#include "CorvaneUI/Files/Editor/EditorTab.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceRoot.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

namespace corvane::ui {

namespace {

// The folder's path as a prefix: normalised, with one "/" at its end.
std::string finderFolderPrefix(const std::filesystem::path &folder) {
    std::string prefix = folder.lexically_normal().string();
    // Without the final slash, `/p/src` would also match `/p/src2/a.c`. The root folder already
    // ends in one and stays `/`.
    if (!prefix.ends_with('/'))
        prefix += '/';
    return prefix;
}

// The rest of `file` under the folder whose prefix is given; none when it is not under it.
std::optional<std::string> finderUnder(const std::string &prefix,
                                       const std::filesystem::path &file) {
    const std::string path = file.lexically_normal().string();
    // A path no longer than the prefix is the folder itself or lies outside it. With prefix `/p/`,
    // `/p/a/b.c` gives `a/b.c`.
    if (path.size() <= prefix.size() || !path.starts_with(prefix))
        return std::nullopt;
    return path.substr(prefix.size());
}

// Remote paths are compared as text, without this computer's path rules; the root itself gives
// none, like above.
std::optional<std::string> finderUnderRemote(const std::string &root, const std::string &path) {
    std::optional<std::string> relative = core::FilePathText::relative(path, root);
    if (!relative || relative->empty())
        return std::nullopt;
    return relative;
}

// The links of a recent file of this computer resolved, looked for under the root's real folder.
std::optional<std::string> finderResolvedUnder(const std::filesystem::path &root,
                                               const std::filesystem::path &file) {
    // Both sides are resolved, since a real file path would not match a root that is itself
    // reached through a link.
    return finderUnder(finderFolderPrefix(core::FilePaths::canonicalDirectory(root)),
                       core::FilePaths::resolved(file));
}

} // namespace

WorkspaceFinders::WorkspaceFinders(const WorkspaceRoot &root, FileServices *services,
                                   Background *background, Workspace workspace)
    : root_(root), services_(services), background_(background), workspace_(std::move(workspace)) {
    finder = std::make_shared<OpenFileModel>(background_);
}

WorkspaceFinders::~WorkspaceFinders() = default;

void WorkspaceFinders::setFinderVisible(bool visible) {
    assign(finderVisible_, visible, &WorkspaceFinders::isFinderVisibleChanged);
}

// Raising the number makes each request a new value, so asking twice in a row is still seen as a
// change.
void WorkspaceFinders::requestFinderFocus() {
    assign(finderFocusRequest_, finderFocusRequest_ + 1,
           &WorkspaceFinders::finderFocusRequestChanged);
}

void WorkspaceFinders::setFindRequest(std::optional<FindRequest> request) {
    assign(findRequest_, request, &WorkspaceFinders::findRequestChanged);
}

OpenFileModel &WorkspaceFinders::openFileModel() {
    if (!finder)
        finder = std::make_shared<OpenFileModel>(background_);
    return *finder;
}

void WorkspaceFinders::showFinder() {
    // An earlier query and line position are forgotten first, so a plain opening does not inherit
    // them.
    finderRequest_ = FinderRequest{};
    finderLocation.reset();
    const auto &root = root_.location();
    WorkspaceRoot::FileSystem fileSystem = root_.fileSystem();
    FileServices *services = services_;
    // A local root without a file system of its own lists through this computer's. A remote root
    // without one cannot be listed, and the finder is not shown.
    if (!fileSystem && root && root->isLocal() && services)
        fileSystem = services->fileSystems().local;
    if (!root || !fileSystem)
        return;
    OpenFileModel &model = openFileModel();
    const std::optional<std::filesystem::path> url = root_.url();
    const std::string prefix = url ? finderFolderPrefix(*url) : std::string();

    std::vector<std::string> unsaved;
    std::vector<std::string> recent;
    // Recent files reached through links: their real paths are looked up off the main thread.
    bool resolving = false;
    if (services) {
        for (const auto &buffer : services->buffers().unsavedBuffers()) {
            if (buffer->id().machine != root->machine)
                continue;
            // A root with a `url` is compared by file paths, any other by the text of its remote
            // path.
            const auto relative = url ? finderUnder(prefix, buffer->url())
                                      : finderUnderRemote(root->path, buffer->location().path);
            if (relative)
                unsaved.push_back(*relative);
        }
        const EditorTab *front = workspace_.frontTab();
        const std::optional<FileKey> frontKey =
            front ? std::optional(front->fileKey) : std::nullopt;
        for (const FileServices::RecentFile &file : services->recent()) {
            // The file in the front tab is already open before the user, so it is not offered as
            // recent.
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
    // The query is cleared only when the finder was hidden; asking again while it shows keeps what
    // was typed.
    if (!isFinderVisible())
        model.setQuery("");
    std::optional<std::string> machineName;
    if (root->machine) {
        MachinesModel *machines = services ? services->buffers().machines() : nullptr;
        if (!machines)
            machines = root_.machines();
        machineName = machines ? machines->name(root->machine) : std::nullopt;
        if (!machineName)
            machineName = "its computer";
    }
    model.load(*root, std::move(fileSystem), services && services->showsHiddenFiles(),
               std::move(unsaved), recent, std::move(machineName));
    // Started after `load`, because the coroutine drops its result unless the finder holds this
    // same root. `resolving` is set only when `url` exists, so dereferencing it is sound.
    if (resolving && background_) {
        detach(resolveRecent(this, background_, *root_.key(), *url, services->recentFiles()),
               "resolving recent files for Open File");
    }
    if (isFinderVisible())
        requestFinderFocus();
    else
        setFinderVisible(true);
}

// The arguments are taken by value because the caller returns while the work is still waiting.
QCoro::Task<> WorkspaceFinders::resolveRecent(QPointer<WorkspaceFinders> self,
                                              Background *background, FileKey root,
                                              std::filesystem::path rootURL,
                                              std::vector<std::filesystem::path> recent) {
    // The recent list is taken again on return: only the real paths are worked out here.
    auto work = [rootURL, recent] {
        std::map<std::filesystem::path, std::string> found;
        for (const auto &file : recent)
            if (auto relative = finderResolvedUnder(rootURL, file))
                found.emplace(file, *relative);
        return found;
    };
    const auto found = co_await offMain(*background, std::move(work));
    // During the wait the window may have gone or the finder moved to another root; the paths
    // found would then be relative to the wrong folder.
    if (!self || !self->finder || self->finder->root() != root || !self->services_)
        co_return;
    const std::string prefix = finderFolderPrefix(rootURL);
    const EditorTab *front = self->workspace_.frontTab();
    std::vector<std::string> paths;
    // Walking the current list keeps its order and picks up files opened meanwhile; one that needs
    // a link resolved but was not in the earlier list is left out.
    for (const FileServices::RecentFile &file : self->services_->recent()) {
        if (file.key.machine || (front && front->fileKey == file.key))
            continue;
        if (auto relative = finderUnder(prefix, file.url))
            paths.push_back(*relative);
        else if (auto link = found.find(file.url); link != found.end())
            paths.push_back(link->second);
    }
    self->finder->updateRecent(std::move(paths));
}

// The plain `showFinder` must run first, as it clears the request and position set here and may
// empty the query.
void WorkspaceFinders::showFinder(const std::string &query,
                                  const std::optional<core::TextLocation> &location) {
    if (!root_.location())
        return;
    showFinder();
    finderRequest_ = FinderRequest{query, location};
    openFileModel().setQuery(query);
    if (location)
        finderLocation = std::make_pair(query, *location);
}

void WorkspaceFinders::hideFinder() {
    setFinderVisible(false);
    if (finder)
        finder->stop();
}

void WorkspaceFinders::openFinderResult(const std::string &path) {
    const auto root = root_.location();
    if (!root)
        return;
    std::optional<core::TextLocation> location;
    // The position belongs to the query it came with. If the user has typed something else since,
    // the file opens without it.
    if (finderLocation && finder && finderLocation->first == finder->query())
        location = finderLocation->second;
    finderLocation.reset();
    hideFinder();
    const std::string folder = core::FilePathText::trimmed(root->path);
    // The root folder needs its own case: `/` and `etc/hosts` give `/etc/hosts`, where the general
    // form would give `//etc/hosts`.
    workspace_.open(FileLocation{root->machine, folder == "/" ? "/" + path : folder + "/" + path},
                    location);
}

void WorkspaceFinders::openFinderSelection() {
    if (!finder)
        return;
    if (const auto path = finder->selectedPath())
        openFinderResult(*path);
}

void WorkspaceFinders::performFind(FindAction action) {
    const EditorTab *editor = workspace_.frontTab();
    // A card, a failure or a tab still loading has no find bar.
    if (!editor || !editor->buffer())
        return;
    // The serial makes two equal actions in a row differ, so repeating a find command is still
    // reported as a change.
    findSerial_ += 1;
    setFindRequest(FindRequest{action, findSerial_});
}

} // namespace corvane::ui
