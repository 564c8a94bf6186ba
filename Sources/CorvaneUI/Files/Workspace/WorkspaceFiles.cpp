#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

namespace corvane::ui {

namespace {

QCoro::Task<std::vector<std::string>> finderListedFresh(std::string suffix, FileLocation root,
                                                        WorkspaceFiles::FileSystem fileSystem,
                                                        Background *background, bool showsHidden) {
    auto list = [fileSystem, path = core::FilePathText::trimmed(root.path), showsHidden] {
        return fileSystem->listProject(path, showsHidden);
    };
    const core::ProjectFileListing listing = co_await offMain(*background, std::move(list));
    co_return core::FileLink::paths(listing.paths, suffix);
}

} // namespace

WorkspaceFiles::WorkspaceFiles(const core::ProjectFileLister *lister, Background *background,
                               MachinesModel *machines, FileServices *services, QObject *parent)
    : ObservableObject(parent), lister_(lister), background_(background), services_(services) {
    installSystemHooks();
    root_ = std::make_unique<WorkspaceRoot>(background_, machines, services_, rootWorkspace());
    finders_ =
        std::make_unique<WorkspaceFinders>(*root_, services_, background_, findersWorkspace());
    operations_ = std::make_unique<FileOperations>(services_, operationsWorkspace());
    if (services_)
        services_->registerWorkspace(this);
}

WorkspaceFiles::~WorkspaceFiles() {
    projectLookup_.cancel();
}

WorkspaceRoot::Workspace WorkspaceFiles::rootWorkspace() {
    WorkspaceRoot::Workspace workspace;
    workspace.rootChanged = [this] { rootChanged(); };
    workspace.rootFollowed = [this] { openRestoredTabs(); };
    workspace.fileSystemTaken = [this] {
        if (!tree_)
            showTree();
        else if (root_->fileSystem())
            tree_->answered(root_->fileSystem());
    };
    workspace.keptFileSystem = [this](const FileKey &root) -> std::optional<FileSystem> {
        if (const auto kept = trees.find(root); kept != trees.end())
            return kept->second->fileSystem();
        return std::nullopt;
    };
    workspace.machineConnected = [this](const MachineID &machine) { readOpenFilesAgain(machine); };
    workspace.machineRemoved = [this](const MachineID &machine) { forgetMachine(machine); };
    return workspace;
}

WorkspaceFinders::Workspace WorkspaceFiles::findersWorkspace() {
    WorkspaceFinders::Workspace workspace;
    workspace.frontTab = [this] { return frontEditor(); };
    workspace.open = [this](const FileLocation &file,
                            const std::optional<core::TextLocation> &location) {
        open(file, location, true);
        requestReveal();
    };
    workspace.showSource = [this](Uuid tab) { showSource(tab); };
    workspace.editorHoldsKeyboard = [this] { return editorHoldsKeyboard(); };
    workspace.focusEditor = [this] { setWantsEditorFocus(true); };
    // Read when called: the window model sets its hook after the finders are made.
    workspace.focusTerminal = [this] {
        if (onFocusTerminal)
            onFocusTerminal();
    };
    return workspace;
}

FileOperations::Workspace WorkspaceFiles::operationsWorkspace() {
    FileOperations::Workspace workspace;
    workspace.root = [this] { return root_->location(); };
    workspace.shownSelectionFolder = [this]() -> std::optional<std::filesystem::path> {
        if (!isPanelVisible_ || !tree_)
            return std::nullopt;
        return panelSelectionFolder;
    };
    workspace.ask = [this](WorkspaceAlert alert) { setAlert(std::move(alert)); };
    workspace.entryArrived = [this](const std::optional<MachineID> &machine,
                                    const std::string &path) { treesChanged(machine, path); };
    workspace.fileMade = [this](const FileLocation &file) {
        if (tree_)
            tree_->refreshEverything();
        open(file, std::nullopt, true);
        requestReveal();
    };
    workspace.folderMade = [this](const std::filesystem::path &folder) {
        setPanelVisible(true);
        if (tree_)
            tree_->refreshEverything();
        revealFolder(folder);
    };
    return workspace;
}

void WorkspaceFiles::setWantsEditorFocus(bool wants) {
    assign(wantsEditorFocus_, wants, &WorkspaceFiles::wantsEditorFocusChanged);
}

KeyboardWatch &WorkspaceFiles::keyboard() {
    if (!keyboard_) {
        QPointer<WorkspaceFiles> self(this);
        keyboard_ = std::make_unique<KeyboardWatch>([self](bool editorHolds) {
            if (self)
                self->assign(self->editorHoldsKeyboard_, editorHolds,
                             &WorkspaceFiles::editorHoldsKeyboardChanged);
        });
    }
    return *keyboard_;
}

void WorkspaceFiles::ring() const {
    if (beep)
        beep();
}

void WorkspaceFiles::copyPath(const std::string &path, const std::optional<MachineID> &machine) {
    if (copyToPasteboard)
        copyToPasteboard(path);
    if (onCopiedPath)
        onCopiedPath(machine);
}

void WorkspaceFiles::copyPathOf(const FileLocation &entry) {
    copyPath(core::FilePathText::trimmed(entry.path), entry.machine);
}

void WorkspaceFiles::revealInFileManager(const FileLocation &entry) {
    if (entry.machine || !revealExternally)
        return;
    revealExternally(std::filesystem::path(entry.path));
}

bool WorkspaceFiles::go(const Destination &destination, const std::optional<MachineID> &machine) {
    if (std::holds_alternative<Destination::NothingThere>(destination.value) ||
        std::holds_alternative<Destination::Unhandled>(destination.value))
        return false;
    // A computer's files never reach the desktop of this one: the editor opens them, and a
    // path that cannot be shown is copied.
    if (machine) {
        if (const auto *editor = std::get_if<Destination::Editor>(&destination.value)) {
            open(FileLocation{*machine, editor->url.string()}, editor->location, true);
            return true;
        }
        if (const auto *copied = std::get_if<Destination::CopyPath>(&destination.value)) {
            copyPath(copied->path, machine);
            return true;
        }
    }
    // A file of this computer that the editor shows opens in a tab.
    if (const auto *editor = std::get_if<Destination::Editor>(&destination.value)) {
        open(FileLocation{std::nullopt, editor->url.string()}, editor->location, true);
        return true;
    }
    return carryOutside && carryOutside(destination);
}

QCoro::Task<std::vector<std::string>>
WorkspaceFiles::listProject(const core::ProjectFileLister *lister, Background *background,
                            std::string suffix, std::filesystem::path root) {
    if (!lister || !background)
        co_return std::vector<std::string>{};
    // Hidden folders are listed too: a link may well point into one.
    auto list = [lister, root] { return lister->files(root, true); };
    core::ProjectFileListing listing;
    try {
        listing = co_await offMain(*background, std::move(list));
    } catch (const std::exception &) {
        co_return std::vector<std::string>{}; // an unlisted project holds nothing to open
    }
    co_return core::FileLink::paths(listing.paths, suffix);
}

QCoro::Task<std::vector<std::string>> WorkspaceFiles::projectFiles(std::string suffix,
                                                                   std::filesystem::path root) {
    // Taken before any wait: the workspace may be gone when the wait ends.
    const core::ProjectFileLister *lister = lister_;
    Background *background = background_;
    std::vector<std::string> matches;
    if (finders_->finder && background)
        if (const auto listed =
                finders_->finder->listedPaths(FileLocation{std::nullopt, root.string()}))
            matches = core::FileLink::paths(*listed, suffix);
    if (matches.size() > 1)
        co_return matches;
    // One match may be a file deleted since the finder listed the project.
    if (matches.size() == 1) {
        auto exists = [path = root / matches.front()] {
            std::error_code error;
            return std::filesystem::exists(path, error);
        };
        if (co_await offMain(*background, std::move(exists)))
            co_return matches;
    }
    co_return co_await listProject(lister, background, std::move(suffix), std::move(root));
}

QCoro::Task<std::vector<std::string>>
WorkspaceFiles::projectFiles(std::string suffix, FileLocation root, FileSystem fileSystem) {
    if (finders_->finder) {
        if (const auto listed = finders_->finder->listedPaths(root)) {
            std::vector<std::string> matches = core::FileLink::paths(*listed, suffix);
            if (!matches.empty())
                co_return matches;
        }
    }
    if (!fileSystem || !background_)
        co_return std::vector<std::string>{};
    // Hidden folders are listed too: a link may well point into one.
    co_return co_await finderListedFresh(std::move(suffix), std::move(root), std::move(fileSystem),
                                         background_, true);
}

} // namespace corvane::ui
