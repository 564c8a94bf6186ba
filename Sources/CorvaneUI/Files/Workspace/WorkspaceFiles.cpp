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
    : ObservableObject(parent), lister_(lister), background_(background), machines_(machines),
      services_(services) {
    installSystemHooks();
    finders_ = std::make_unique<WorkspaceFinders>(*this, background_);
    operations_ = std::make_unique<FileOperations>(services_, operationsWorkspace());
    if (services_)
        services_->registerWorkspace(this);
}

WorkspaceFiles::~WorkspaceFiles() {
    projectLookup_.cancel();
}

FileOperations::Workspace WorkspaceFiles::operationsWorkspace() {
    FileOperations::Workspace workspace;
    workspace.root = [this] { return rootLocation_; };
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

MachinesModel *WorkspaceFiles::machines() const {
    return machines_;
}

std::optional<std::filesystem::path> WorkspaceFiles::rootURL() const {
    const auto &root = rootLocation();
    if (!root || !root->isLocal())
        return std::nullopt;
    return std::filesystem::path(root->path);
}

void WorkspaceFiles::follow(const std::optional<std::filesystem::path> &root,
                            const std::optional<std::string> &problem) {
    std::optional<FileLocation> location;
    if (root)
        location = FileLocation{std::nullopt, root->string()};
    const bool changes = location != rootLocation_;
    if (changes)
        setRootFileSystem(nullptr);
    assign(rootLocation_, std::move(location), &WorkspaceFiles::rootLocationChanged);
    assign(problem_, problem, &WorkspaceFiles::problemChanged);
    if (changes)
        rootChanged();
    openRestoredTabs();
}

bool WorkspaceFiles::follow(const FileLocation &machineRoot) {
    assign(problem_, std::optional<std::string>(), &WorkspaceFiles::problemChanged);
    if (rootLocation_ == machineRoot)
        return false;
    setRootFileSystem(nullptr);
    assign(rootLocation_, std::optional<FileLocation>(machineRoot),
           &WorkspaceFiles::rootLocationChanged);
    rootChanged();
    // A computer shown before lends its kept tree's file system at once.
    if (auto kept =
            trees.find(FileKey{machineRoot.machine, core::FilePathText::trimmed(machineRoot.path)});
        kept != trees.end())
        take(kept->second->fileSystem());
    openRestoredTabs();
    return !rootFileSystem_;
}

void WorkspaceFiles::found(FileSystem fileSystem, const FileLocation &root) {
    if (rootLocation_ != root)
        return;
    if (fileSystem && !rootFileSystem_)
        take(std::move(fileSystem));
}

void WorkspaceFiles::machineAnswered(const MachineID &machine, FileSystem fileSystem) {
    if (!fileSystem || !rootLocation_ || rootLocation_->machine != machine)
        return;
    setAskingForFileSystem(false);
    // Taken even while one is held: a computer that connected again hands its new file system
    // to the shown tree, which watches again and reads what it missed meanwhile.
    take(std::move(fileSystem));
}

WorkspaceFiles::MachineSet WorkspaceFiles::machinesConnected(const MachineSet &connected) {
    MachineSet fresh;
    for (const MachineID &machine : connected)
        if (!connectedMachines_.contains(machine))
            fresh.insert(machine);
    connectedMachines_ = connected;
    return fresh;
}

QCoro::Task<WorkspaceFiles::FileSystem> WorkspaceFiles::remoteFileSystem(MachineID machine) {
    QPointer<MachinesModel> machines = machines_;
    Background *background = background_;
    if (!machines || !background)
        co_return FileSystem();
    // The service may wait for the computer, and the window may close meanwhile: the guard
    // finds the service gone rather than a freed one.
    auto ask = [service = machines->serviceGuard(), machine] {
        return service->with([&](MachineServicePort &port) { return port.files(machine); })
            .value_or(nullptr);
    };
    FileSystem fileSystem;
    try {
        fileSystem = co_await offMain(*background, std::move(ask));
    } catch (const std::exception &) {
        fileSystem.reset(); // a computer that cannot be asked has no file system to offer
    }
    co_return fileSystem;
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
    copyPath(FilePathText::trimmed(entry.path), entry.machine);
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
