/*
 * Joins the parts of a file workspace (root, finders, editor tabs, file operations and trees) and
 * carries out what a followed link leads to. The constructor builds the parts and gives them
 * callbacks, through which they reach the rest of the workspace. A preview link runs from
 * `openPreviewLink` through a look-up, made off the main thread or on another computer's file
 * system, to `go`, which opens a tab, shows a folder, copies a path or turns to the desktop.
 * Preview look-ups carry a token from `projectLookup_`, so that the answer to an older link is
 * dropped.
 */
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
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Files/TextLocation.h"

#include "model/ProjectFileError.h"
#include "model/Url.h"
#include "model/Uuid.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <exception>

namespace corvane::ui {

namespace {

// Lists the project anew and keeps the paths that fit the suffix. A listing that fails throws on
// to the caller, whereas `listProject` turns a failure into an empty answer. `background` is a
// bare pointer and has to stay valid until the listing is done.
QCoro::Task<std::vector<std::string>> finderListedFresh(std::string suffix, FileLocation root,
                                                        WorkspaceFiles::FileSystem fileSystem,
                                                        Background *background, bool showsHidden) {
    // The work runs on another thread, so it holds its own copies of the file system handle and
    // the path.
    auto list = [fileSystem, path = core::FilePathText::trimmed(root.path), showsHidden] {
        return fileSystem->listProject(path, showsHidden);
    };
    const core::ProjectFileListing listing = co_await offMain(*background, std::move(list));
    co_return core::FileLink::paths(listing.paths, suffix);
}

// ---- Links in the Markdown previews ----

std::string trimmedLink(std::string_view text) {
    // These four characters only; any other kind of space stays part of the link.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowerScheme(std::string_view link) {
    std::string scheme(link.substr(0, link.find(':')));
    // Taken as unsigned because std::tolower is undefined for the negative values a plain char can
    // have.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// Undoes percent escapes, all or none: "a%20b" becomes "a b", but "a%20b%" comes back untouched,
// because its last "%" has no two hex digits after it.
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

// ---- Links followed ----

using Destination = WorkspaceFiles::Destination;

// Empty both for a root on this computer and for no root at all; a caller that must tell these
// apart has to look at the location itself.
std::optional<MachineID> rootMachine(const WorkspaceRoot &root) {
    const std::optional<FileLocation> &location = root.location();
    return location ? location->machine : std::nullopt;
}

// A folder a link named: shown in the panel, which takes the keyboard, when it lies at or under
// the root on the root's computer; otherwise its path is copied, told with its computer.
void revealLinkedFolder(WorkspaceFiles &files, const FileLocation &folder) {
    const std::string path = core::FilePathText::trimmed(folder.path);
    const std::optional<FileLocation> &root = files.root().location();
    // The computers are compared as well as the paths, since the same path on two computers names
    // two different folders.
    if (!root || root->machine != folder.machine ||
        !core::FilePathText::relative(path, root->path)) {
        files.copyPathOf(FileLocation{folder.machine, path});
        return;
    }
    files.setPanelVisible(true);
    files.revealFolder(path);
    files.setWantsPanelFocus(true);
}

// The path of the file a destination names for the editor, an application or the file manager.
std::optional<std::string> namedFile(const Destination &destination) {
    if (const auto *editor = std::get_if<Destination::Editor>(&destination.value))
        return core::FilePaths::key(editor->url);
    if (const auto *opened = std::get_if<Destination::DefaultApp>(&destination.value))
        return core::FilePaths::key(opened->url);
    if (const auto *shown = std::get_if<Destination::Reveal>(&destination.value))
        return core::FilePaths::key(shown->url);
    // Folders and copied paths have been dealt with by `go` before it asks; a web page ends here
    // and goes on to the desktop.
    return std::nullopt;
}

// Whether the look-up of a preview link could not reach the computer at all, so that the path
// still serves the user.
bool pathStillServes(const ProjectFileError &error) {
    using Kind = ProjectFileError::Kind;
    // These kinds tell of the connection and nothing of the path. After any other error the
    // look-up rings instead of copying.
    return error.kind() == Kind::machineNotConnected || error.kind() == Kind::machineUnreachable ||
           error.kind() == Kind::tooManyChannels;
}

// What a preview link on another computer names there, asked of that computer's file system.
QCoro::Task<> lookUpPreviewLink(QPointer<WorkspaceFiles> self, Token token, Background *background,
                                MachineID machine, std::string path, std::string folder,
                                std::optional<std::string> project) {
    // Runs detached, so the workspace may be destroyed during either wait. After each one both
    // `self` and the token are tested before anything else is touched.
    FileServices *services = self ? self->services() : nullptr;
    if (!services || !background) {
        if (self)
            self->ring();
        co_return;
    }
    const WorkspaceFiles::FileSystem fileSystem = co_await services->fileSystem(machine);
    if (!self || !token.alive())
        co_return;
    // Without a file system there is no home to resolve against, so the target stays empty and the
    // look-up ends in a ring, as it does for a path that gives no target.
    const auto target =
        fileSystem ? core::FileLink::machinePath(path, folder, fileSystem->home()) : std::nullopt;
    if (!target) {
        self->ring();
        co_return;
    }
    auto peekAt = [fileSystem, at = target->path] { return fileSystem->peek(at); };
    std::optional<FilePeek> peek;
    // Empty as long as nothing failed; then true copies the path and false rings. The handlers
    // only note the outcome, since `self` may not be used until it has been tested below.
    std::optional<bool> unreached;
    try {
        peek = co_await offMain(*background, std::move(peekAt));
    } catch (const ProjectFileError &error) {
        unreached = pathStillServes(error);
    } catch (const std::exception &) {
        unreached = false;
    }
    if (!self || !token.alive())
        co_return;
    if (unreached) {
        if (*unreached)
            self->copyPathOf(FileLocation{machine, target->path});
        else
            self->ring();
        co_return;
    }
    const auto destination =
        core::FileLink::destinationOnMachine(target->path, target->location, peek, project);
    // The computer goes along so that `go` does not take the path for one of this computer or of
    // the root's.
    if (!self->go(destination, machine))
        self->ring();
}

// A preview link of a buffer on another computer, split into its path and fragment: the
// fragment when it points into the previewed file itself, else none while it is looked up there.
std::optional<std::string> openMachinePreviewLink(WorkspaceFiles &files, Background *background,
                                                  const std::string &path,
                                                  const std::optional<std::string> &fragment,
                                                  const EditorBuffer &buffer) {
    // The buffer must be on another computer, which `openPreviewLink` has checked; an empty
    // optional may not be dereferenced.
    const MachineID machine = *buffer.machine();
    const std::string previewed = core::FilePathText::trimmed(buffer.location().path);
    const std::string resolved = core::FilePathText::trimmed(buffer.resolvedLocation().path);
    // Relative links start from the folder of the resolved location, which can differ from the
    // folder the buffer's own location names.
    const std::string folder = core::FilePathText::parent(resolved);
    const std::optional<FileLocation> &root = files.root().location();
    const bool rootThere = root && root->machine == machine;
    // Before the look-up only the root's file system knows that computer's home.
    const WorkspaceFiles::FileSystem &rootFiles = files.root().fileSystem();
    const bool knowsHome = rootThere && rootFiles;
    // With no home known, "/" stands in for it. That is no base for a path beginning with "~", so
    // such a path is never matched here and is left to the look-up, which asks the computer for
    // its home. The target is held against both locations, as a link may name the file by either.
    if (const auto target =
            core::FileLink::machinePath(path, folder, knowsHome ? rootFiles->home() : "/");
        target && (!path.starts_with("~") || knowsHome) &&
        (target->path == previewed || target->path == resolved))
        return fragment;
    // The root's path is passed as the project only when the root is on the buffer's computer; a
    // root elsewhere says nothing about paths there.
    detach(lookUpPreviewLink(QPointer<WorkspaceFiles>(&files), files.projectLookup().begin(),
                             background, machine, path, folder,
                             rootThere ? std::optional(root->path) : std::nullopt),
           "looking up a preview link on a computer");
    return std::nullopt;
}

} // namespace

// The finders take the root by reference and the tabs take both, which fixes the order of
// building. The callbacks may name parts that do not exist yet, as those of the finders name
// `editorTabs_`, so a part must not call them from its own constructor. `services` may be null:
// then no changes are heard.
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
    // With `this` as the receiver, Qt ends these connections when either side is destroyed.
    connect(services_, &FileServices::entryWasRemoved, this, &WorkspaceFiles::entryRemoved);
    connect(services_, &FileServices::entryWasMoved, this, &WorkspaceFiles::entryMoved);
    connect(services_, &FileServices::entryChanged, this, &WorkspaceFiles::treeEntryChanged);
}

WorkspaceFiles::~WorkspaceFiles() {
    // Look-ups run detached and can outlast the workspace. Their QPointer is cleared only in
    // QObject's own destructor, after the members here are gone; the token stops them from this
    // point on.
    projectLookup_.cancel();
}

// The callbacks hold a bare `this`, here and in the three methods like it, so a part must not hand
// them to anything that outlives the workspace.
WorkspaceRoot::Workspace WorkspaceFiles::rootWorkspace() {
    WorkspaceRoot::Workspace workspace;
    workspace.rootChanged = [this] { rootChanged(); };
    workspace.rootFollowed = [this] { openRestoredTabs(); };
    workspace.fileSystemTaken = [this] {
        // Without a tree one is shown, whether or not there is a file system; a tree that already
        // stands is told only of an actual one.
        if (!tree_)
            showTree();
        else if (root_->fileSystem())
            tree_->answered(root_->fileSystem());
    };
    // The outer optional says whether a tree is kept for that root. The file system inside is
    // whatever that tree has, and its type allows null, so the two have to be tested apart.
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
        // Opening from a finder also asks for a reveal, as a newly made file does in
        // `operationsWorkspace`.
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
        // The stored folder is offered only while the panel and a tree are there; otherwise a new
        // file could land in a selection the user cannot see.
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
        // A new file shows itself in a tab, but a folder can be seen only in the panel, so the
        // panel is shown even if it was hidden.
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
    // Goes to the same setter as the questions of the file operations, since the workspace has one
    // alert for both.
    workspace.ask = [this](WorkspaceAlert alert) { setAlert(std::move(alert)); };
    workspace.stateChanged = [this] { stateChanged(); };
    workspace.countUsage = [this](UsageWeek::Event event) { Q_EMIT featureUsed(event); };
    return workspace;
}

void WorkspaceFiles::setWantsEditorFocus(bool wants) {
    assign(wantsEditorFocus_, wants, &WorkspaceFiles::wantsEditorFocusChanged);
}

KeyboardWatch &WorkspaceFiles::keyboard() {
    // Made on first use and kept from then on. The watch reports through a QPointer, so a report
    // that comes after the workspace is gone does nothing.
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
    // Called without a test, unlike `beep` and `carryOutside`, so this hook has to be set by the
    // time the constructor is done.
    hooks_.copyToPasteboard(text);
}

// Copies the text exactly as given; `copyPathOf` is the one that trims. The signal carries the
// computer because the copied text does not name it.
void WorkspaceFiles::copyPath(const std::string &path, const std::optional<MachineID> &machine) {
    copyToPasteboard(path);
    Q_EMIT pathCopied(machine);
}

void WorkspaceFiles::copyPathOf(const FileLocation &entry) {
    copyPath(core::FilePathText::trimmed(entry.path), entry.machine);
}

void WorkspaceFiles::revealInFileManager(const FileLocation &entry) {
    const std::filesystem::path file(entry.path);
    // For an entry on another computer the hook is not called and no alert appears, as its path
    // means nothing to this computer's file manager. Here, false from the hook is what raises the
    // alert.
    if (!entry.machine && !hooks_.revealExternally(file))
        setAlert(Alert{Alert::Failed{SystemOpener::notRevealed(file)}});
}

void WorkspaceFiles::openWithDefaultApp(const FileLocation &entry) {
    const std::filesystem::path file(entry.path);
    // The same rule as for revealing: a path on another computer is never handed to an application
    // here, where it might name a different file.
    if (!entry.machine && !hooks_.openExternally(file))
        setAlert(Alert{Alert::Failed{SystemOpener::notOpened(file)}});
}

// Answers whether the destination was taken up; the callers here ring when it was not. `machine`
// is the computer the link was looked up on, empty for a link of this one.
bool WorkspaceFiles::go(const Destination &destination, const std::optional<MachineID> &machine) {
    const auto &value = destination.value;
    if (std::holds_alternative<Destination::NothingThere>(value) ||
        std::holds_alternative<Destination::Unhandled>(value))
        return false;
    // A path that names no computer is one of the root's computer.
    const std::optional<MachineID> pathsMachine = machine ? machine : rootMachine(*root_);
    if (const auto *folder = std::get_if<Destination::RevealInPanel>(&value)) {
        revealLinkedFolder(*this, FileLocation{pathsMachine, folder->path});
        return true;
    }
    if (const auto *copied = std::get_if<Destination::CopyPath>(&value)) {
        copyPath(copied->path, pathsMachine);
        return true;
    }
    const auto *editor = std::get_if<Destination::Editor>(&value);
    if (machine) {
        // A computer's files never reach the desktop of this one: a file opens in a tab under a
        // root on that computer, any other file has its path copied.
        if (const auto file = namedFile(destination)) {
            // `machine` is set here, so the empty answer for a missing root or a root on this
            // computer cannot match it, and the path is copied.
            if (editor && rootMachine(*root_) == machine)
                editorTabs_->open(FileLocation{machine, *file}, editor->location, true);
            else
                copyPath(*file, machine);
            return true;
        }
    } else if (editor) {
        if (root_->url()) {
            editorTabs_->open(FileLocation{std::nullopt, editor->url.string()}, editor->location,
                              true);
            return true;
        }
        // Without a root here no tab can take the file (a session whose folder moved has
        // none): the application the desktop uses for it shows it.
        return hooks_.carryOutside &&
               hooks_.carryOutside(Destination{Destination::DefaultApp{editor->url}});
    }
    // A document, a program of this computer or a web page, which is the same from every
    // computer: the desktop's.
    return hooks_.carryOutside && hooks_.carryOutside(destination);
}

// Works from its arguments alone, so `projectFiles` can call it after a wait in which the
// workspace was destroyed. The lister and the background must themselves stay valid through the
// wait; if either is null the answer is empty.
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
    // The finder's earlier listing is tried first, as it saves walking the project. Two or more
    // matches are returned from it as they are, one is first looked for on disk, and none leads to
    // a fresh listing.
    if (finders_->finder && background)
        if (const auto listed =
                finders_->finder->listedPaths(FileLocation{std::nullopt, root.string()}))
            matches = core::FileLink::paths(*listed, suffix);
    if (matches.size() > 1)
        co_return matches;
    // One match may be a file deleted since the finder listed the project.
    if (matches.size() == 1) {
        auto exists = [path = root / matches.front()] {
            // With an error code, std::filesystem::exists answers false for a path it cannot look
            // at instead of throwing, and the project is then listed anew.
            std::error_code error;
            return std::filesystem::exists(path, error);
        };
        if (co_await offMain(*background, std::move(exists)))
            co_return matches;
    }
    // Reached with no match or with one that is gone from disk. After the wait above only locals
    // may be used, not members.
    co_return co_await listProject(lister, background, std::move(suffix), std::move(root));
}

QCoro::Task<std::vector<std::string>>
WorkspaceFiles::projectFiles(std::string suffix, FileLocation root, FileSystem fileSystem) {
    // Unlike the overload for a local root, this one returns even a single match from the finder's
    // list without asking the computer whether the file still exists. Only an empty result leads
    // to a fresh listing.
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
    // Splits a link into path and fragment: "docs/a%20b.md?x=1#top" gives "docs/a b.md" and "top",
    // and "#top" gives an empty path and "top". The answer is empty for a URL that is malformed or
    // not a file URL.
    const std::string text = trimmedLink(link);
    if (core::FileLink::isURL(text)) {
        // Strict mode reports a malformed URL as invalid, where Qt's default mode would try to
        // mend it.
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.scheme().toLower() != "file")
            return std::nullopt;
        std::optional<std::string> fragment;
        // Asked separately because a URL ending in "#" has a fragment that is empty, which is not
        // the same as having none.
        if (url.hasFragment())
            fragment = url.fragment(QUrl::FullyDecoded).toStdString();
        return std::pair{url.path(QUrl::FullyDecoded).toStdString(), fragment};
    }
    std::optional<std::string> fragment;
    std::string path = text;
    // The fragment is cut before the query, so a "?" after the "#" stays in the fragment instead
    // of being taken for the start of a query.
    if (const std::size_t hash = path.find('#'); hash != std::string::npos) {
        fragment = path.substr(hash + 1);
        path.resize(hash);
    }
    if (const std::size_t query = path.find('?'); query != std::string::npos)
        path.resize(query);
    // Decoded only after the cuts, so that an escaped "#" or "?" stays in the file name:
    // "a%23b.md" names the file "a#b.md".
    return std::pair{decodedOrKept(path), fragment};
}

std::optional<std::string> WorkspaceFiles::openPreviewLink(const std::string &link,
                                                           const EditorBuffer &buffer) {
    // Each link followed ends the look-up of the one before, even when the new link needs none, so
    // a late answer cannot open something over it.
    projectLookup().cancel();
    const std::string text = trimmedLink(link);
    if (core::FileLink::isURL(text)) {
        const std::string scheme = lowerScheme(text);
        // Other schemes go on to `previewLinkPath`, which accepts file URLs and refuses the rest,
        // and a refusal rings.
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
    if (buffer.machine())
        return openMachinePreviewLink(*this, background_, path, fragment, buffer);
    const std::filesystem::path previewed = buffer.resolvedURL();
    const std::filesystem::path folder = previewed.parent_path();
    const std::filesystem::path home = QDir::homePath().toStdString();
    // With links resolved: a link may reach the previewed file through a symbolic link.
    const auto resolvedKey = [](const std::filesystem::path &url) {
        return core::FilePaths::key(core::FilePaths::resolved(url));
    };
    // A link into the previewed file itself gives its fragment back at once and opens nothing. A
    // path that does not parse, or that names another file, goes on to `followPreviewLink`.
    if (const auto parsed = core::FileLink::parse(path))
        if (const auto url = parsed->url(folder, home);
            url && resolvedKey(*url) == resolvedKey(previewed))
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
    // The project, home and handler are copied out before the wait, because the deciding runs on
    // another thread and must not reach into the workspace.
    const std::optional<std::filesystem::path> project = self->root_->url();
    const std::filesystem::path home = QDir::homePath().toStdString();
    core::FileLink::LocalFacts facts;
    facts.handler = self->hooks_.fileHandler;
    // Stands for a failure as well: `go` answers false to Unhandled, so an exception while
    // deciding ends in a ring.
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
    // A look-up overtaken by a newer link ends without a sound, since a ring now would seem to
    // belong to the newer one.
    if (!self || !token.alive())
        co_return;
    if (!self->go(destination, std::nullopt))
        self->ring();
}

} // namespace corvane::ui
