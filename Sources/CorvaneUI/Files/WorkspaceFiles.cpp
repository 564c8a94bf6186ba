#include "CorvaneUI/Files/WorkspaceFiles.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/FileTreeModel.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace {

// A file as the agent reads it in a prompt: relative to the working folder when inside it,
// quoted when it holds blanks, with "@" before it for the agent that takes file mentions so.
std::string mentionOf(const std::filesystem::path &file, const std::filesystem::path &folder,
                      ProviderID provider) {
    const std::filesystem::path path = file.lexically_normal();
    std::string text = path.string();
    const std::filesystem::path relative = path.lexically_relative(folder.lexically_normal());
    if (!relative.empty() && *relative.begin() != ".." && relative != ".")
        text = relative.string();
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }))
        text = "\"" + text + "\"";
    return provider == ProviderID::claudeCode ? "@" + text : text;
}

// A control character in a name (C0, DEL or C1) would reach the agent's prompt as a key: a line
// break there submits the prompt before the user meant to.
bool holdsControl(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && at + 1 < text.size() &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[at + 1]) <= 0x9F)
            return true;
    }
    return false;
}

} // namespace

WorkspaceFiles::WorkspaceFiles(const core::ProjectFileLister *lister, Background *background,
                               MachinesModel *machines, FileServices *services, QObject *parent)
    : ObservableObject(parent), lister_(lister), background_(background), machines_(machines),
      services_(services) {
    installSystemHooks();
    if (services_)
        services_->registerWorkspace(this);
}

WorkspaceFiles::~WorkspaceFiles() {
    projectLookup_.cancel();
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
    return !rootFileSystem_;
}

void WorkspaceFiles::found(FileSystem fileSystem, const FileLocation &root) {
    if (rootLocation_ != root)
        return;
    if (fileSystem && !rootFileSystem_)
        take(std::move(fileSystem));
}

void WorkspaceFiles::machineAnswered(const MachineID &machine, FileSystem fileSystem) {
    if (!fileSystem || !rootLocation_ || rootLocation_->machine != machine || rootFileSystem_)
        return;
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

bool WorkspaceFiles::mention(const std::vector<std::filesystem::path> &files) {
    if (files.empty() || !mentionTarget)
        return false;
    const std::optional<MentionTarget> target = mentionTarget();
    if (!target || !target->type)
        return false;
    for (const auto &file : files)
        if (holdsControl(file.string()))
            return false;
    std::string text;
    for (const auto &file : files)
        text += mentionOf(file, target->workingDirectory, target->provider) + " ";
    return target->type(text);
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

QCoro::Task<std::vector<std::string>> WorkspaceFiles::projectFiles(std::string suffix,
                                                                   std::filesystem::path root) {
    return listProject(lister_, background_, std::move(suffix), std::move(root));
}

QCoro::Task<std::vector<std::string>>
WorkspaceFiles::projectFiles(std::string suffix, FileLocation root, FileSystem fileSystem) {
    if (!fileSystem || !background_)
        co_return std::vector<std::string>{};
    auto list = [fileSystem, path = root.path] { return fileSystem->listProject(path, true); };
    core::ProjectFileListing listing = co_await offMain(*background_, std::move(list));
    co_return core::FileLink::paths(listing.paths, suffix);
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

void WorkspaceFiles::showFinder() {
    finderRequest_ = FinderRequest{};
}

void WorkspaceFiles::showFinder(const std::string &query,
                                const std::optional<core::TextLocation> &location) {
    finderRequest_ = FinderRequest{query, location};
}

} // namespace corvane::ui
