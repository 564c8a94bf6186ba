#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/KeyboardWatch.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Platform/SystemOpener.h"

#include "CorvaneCore/Files/FileLink.h"
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Files/TextLocation.h"

#include "model/Url.h"
#include "model/Uuid.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <exception>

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

// ---- Links in the Markdown previews ----

std::string trimmedLink(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowerScheme(std::string_view link) {
    std::string scheme(link.substr(0, link.find(':')));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::string decodedOrKept(const std::string &text) {
    const QByteArray raw = QByteArray::fromStdString(text);
    // An escape that is no escape leaves the text as written.
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (raw[i] == '%' &&
            (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
             !std::isxdigit(static_cast<unsigned char>(raw[i + 2]))))
            return text;
    return QByteArray::fromPercentEncoding(raw).toStdString();
}

} // namespace

WorkspaceFiles::WorkspaceFiles(const core::ProjectFileLister *lister, Background *background,
                               MachinesModel *machines, FileServices *services, Hooks hooks,
                               QObject *parent)
    : ObservableObject(parent), lister_(lister), background_(background), services_(services),
      hooks_(withDesktopDefaults(std::move(hooks))) {
    root_ = std::make_unique<WorkspaceRoot>(background_, machines, services_, rootWorkspace());
    finders_ =
        std::make_unique<WorkspaceFinders>(*root_, services_, background_, findersWorkspace());
    editorTabs_ =
        std::make_unique<EditorTabs>(*root_, *finders_, services_, background_, tabsWorkspace());
    operations_ = std::make_unique<FileOperations>(services_, operationsWorkspace());
    if (services_)
        hearServices();
}

void WorkspaceFiles::hearServices() {
    connect(services_, &FileServices::entryWasRemoved, this, &WorkspaceFiles::entryRemoved);
    connect(services_, &FileServices::entryWasMoved, this, &WorkspaceFiles::entryMoved);
    connect(services_, &FileServices::entryChanged, this, &WorkspaceFiles::treeEntryChanged);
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
        if (const auto kept = trees_.find(root); kept != trees_.end())
            return kept->second->fileSystem();
        return std::nullopt;
    };
    workspace.machineConnected = [this](const MachineID &machine) { readOpenFilesAgain(machine); };
    workspace.machineRemoved = [this](const MachineID &machine) { forgetMachine(machine); };
    return workspace;
}

WorkspaceFinders::Workspace WorkspaceFiles::findersWorkspace() {
    WorkspaceFinders::Workspace workspace;
    workspace.frontTab = [this] { return editorTabs_->frontEditor(); };
    workspace.open = [this](const FileLocation &file,
                            const std::optional<core::TextLocation> &location) {
        editorTabs_->open(file, location, true);
        requestReveal();
    };
    workspace.showSource = [this](Uuid tab) { editorTabs_->showSource(tab); };
    workspace.editorHoldsKeyboard = [this] { return editorHoldsKeyboard(); };
    workspace.focusEditor = [this] { setWantsEditorFocus(true); };
    workspace.focusTerminal = [this] { focusTerminal(); };
    return workspace;
}

FileOperations::Workspace WorkspaceFiles::operationsWorkspace() {
    FileOperations::Workspace workspace;
    workspace.root = [this] { return root_->location(); };
    workspace.shownSelectionFolder = [this]() -> std::optional<std::filesystem::path> {
        if (!isPanelVisible_ || !tree_)
            return std::nullopt;
        return panelSelectionFolder_;
    };
    workspace.ask = [this](WorkspaceAlert alert) { setAlert(std::move(alert)); };
    workspace.entryArrived = [this](const std::optional<MachineID> &machine,
                                    const std::string &path) { treesChanged(machine, path); };
    workspace.fileMade = [this](const FileLocation &file) {
        if (tree_)
            tree_->refreshEverything();
        editorTabs_->open(file, std::nullopt, true);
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

EditorTabs::Workspace WorkspaceFiles::tabsWorkspace() {
    EditorTabs::Workspace workspace;
    workspace.editorHoldsKeyboard = [this] { return editorHoldsKeyboard_; };
    workspace.wantEditorFocus = [this](bool wants) { setWantsEditorFocus(wants); };
    workspace.focusTerminal = [this] { focusTerminal(); };
    workspace.ask = [this](WorkspaceAlert alert) { setAlert(std::move(alert)); };
    workspace.stateChanged = [this] { stateChanged(); };
    workspace.countUsage = [this](UsageWeek::Event event) { Q_EMIT featureUsed(event); };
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

void WorkspaceFiles::focusTerminal() {
    Q_EMIT terminalFocusRequested();
}

void WorkspaceFiles::ring() const {
    if (hooks_.beep)
        hooks_.beep();
}

void WorkspaceFiles::copyToPasteboard(const std::string &text) const {
    hooks_.copyToPasteboard(text);
}

void WorkspaceFiles::copyPath(const std::string &path, const std::optional<MachineID> &machine) {
    copyToPasteboard(path);
    Q_EMIT pathCopied(machine);
}

void WorkspaceFiles::copyPathOf(const FileLocation &entry) {
    copyPath(core::FilePathText::trimmed(entry.path), entry.machine);
}

void WorkspaceFiles::revealInFileManager(const FileLocation &entry) {
    const std::filesystem::path file(entry.path);
    if (!entry.machine && !hooks_.revealExternally(file))
        setAlert(Alert{Alert::Failed{SystemOpener::notRevealed(file)}});
}

void WorkspaceFiles::openWithDefaultApp(const FileLocation &entry) {
    const std::filesystem::path file(entry.path);
    if (!entry.machine && !hooks_.openExternally(file))
        setAlert(Alert{Alert::Failed{SystemOpener::notOpened(file)}});
}

bool WorkspaceFiles::go(const Destination &destination, const std::optional<MachineID> &machine) {
    if (std::holds_alternative<Destination::NothingThere>(destination.value) ||
        std::holds_alternative<Destination::Unhandled>(destination.value))
        return false;
    // A computer's files never reach the desktop of this one: the editor opens them, and a
    // path that cannot be shown is copied.
    if (machine) {
        if (const auto *editor = std::get_if<Destination::Editor>(&destination.value)) {
            editorTabs_->open(FileLocation{*machine, editor->url.string()}, editor->location, true);
            return true;
        }
        if (const auto *copied = std::get_if<Destination::CopyPath>(&destination.value)) {
            copyPath(copied->path, machine);
            return true;
        }
    }
    // A file of this computer that the editor shows opens in a tab.
    if (const auto *editor = std::get_if<Destination::Editor>(&destination.value)) {
        editorTabs_->open(FileLocation{std::nullopt, editor->url.string()}, editor->location, true);
        return true;
    }
    return hooks_.carryOutside && hooks_.carryOutside(destination);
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

// ---- Links in the Markdown previews ----

std::optional<std::pair<std::string, std::optional<std::string>>>
WorkspaceFiles::previewLinkPath(std::string_view link) {
    const std::string text = trimmedLink(link);
    if (core::FileLink::isURL(text)) {
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.scheme().toLower() != "file")
            return std::nullopt;
        std::optional<std::string> fragment;
        if (url.hasFragment())
            fragment = url.fragment(QUrl::FullyDecoded).toStdString();
        return std::pair{url.path(QUrl::FullyDecoded).toStdString(), fragment};
    }
    std::optional<std::string> fragment;
    std::string path = text;
    if (const std::size_t hash = path.find('#'); hash != std::string::npos) {
        fragment = path.substr(hash + 1);
        path.resize(hash);
    }
    if (const std::size_t query = path.find('?'); query != std::string::npos)
        path.resize(query);
    return std::pair{decodedOrKept(path), fragment};
}

std::optional<std::string> WorkspaceFiles::openPreviewLink(const std::string &link,
                                                           const EditorBuffer &buffer) {
    projectLookup().cancel();
    const std::string text = trimmedLink(link);
    if (core::FileLink::isURL(text)) {
        const std::string scheme = lowerScheme(text);
        if (scheme == "http" || scheme == "https" || scheme == "mailto") {
            if (const auto url = Url::parse(text);
                url && go(Destination{Destination::Browser{*url}}, std::nullopt))
                return std::nullopt;
            ring();
            return std::nullopt;
        }
    }
    const auto split = previewLinkPath(text);
    if (!split) {
        ring();
        return std::nullopt;
    }
    const auto &[path, fragment] = *split;
    if (path.empty()) {
        // On another computer a link to nothing but a fragment stays in the preview.
        if (!buffer.machine())
            ring();
        return buffer.machine() ? fragment : std::nullopt;
    }
    if (buffer.machine()) {
        // Following links into another computer's files is left to the terminal's links.
        ring();
        return std::nullopt;
    }
    const std::filesystem::path previewed = buffer.resolvedURL();
    const std::filesystem::path folder = previewed.parent_path();
    const std::filesystem::path home = QDir::homePath().toStdString();
    if (const auto parsed = core::FileLink::parse(path))
        if (const auto url = parsed->url(folder, home);
            url && (url->lexically_normal() == previewed.lexically_normal() ||
                    url->lexically_normal() == buffer.url().lexically_normal()))
            return fragment;
    detach(followPreviewLink(QPointer<WorkspaceFiles>(this), projectLookup().begin(), path, folder),
           "following a preview link");
    return std::nullopt;
}

// What the link names is decided off the main thread: it looks at the file.
QCoro::Task<> WorkspaceFiles::followPreviewLink(QPointer<WorkspaceFiles> self, Token token,
                                                std::string path, std::filesystem::path folder) {
    if (!self || !self->background_)
        co_return;
    const std::optional<std::filesystem::path> project = self->root_->url();
    const std::filesystem::path home = QDir::homePath().toStdString();
    core::FileLink::LocalFacts facts;
    facts.handler = self->hooks_.fileHandler;
    Destination destination{Destination::Unhandled{}};
    try {
        // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice.
        auto deciding = [path, folder, project, home, facts] {
            return core::FileLink::destination(path, folder, project, home, facts);
        };
        destination = co_await offMain(*self->background_, std::move(deciding));
    } catch (const std::exception &) {
        destination = Destination{Destination::Unhandled{}};
    }
    if (!self || !token.alive())
        co_return;
    if (!self->go(destination, std::nullopt))
        self->ring();
}

} // namespace corvane::ui
