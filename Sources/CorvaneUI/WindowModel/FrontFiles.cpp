/*
 * Ties the window's file panel and editor tabs to the session in front: the panel's root follows
 * that session's folder, the editor takes its theme, and mentions and terminal links pass between
 * the two. For a folder on another computer the root is set first, and a coroutine fetches the
 * file system afterwards. A link from a terminal opens its destination directly or, when nothing
 * is there, starts a search of the project by path suffix. Coroutines and stored callbacks hold a
 * QPointer to the facet and test it before use, because the window can close while they wait.
 */
#include "CorvaneUI/WindowModel/FrontFiles.h"

#include "CorvaneUI/Files/Editor/KeyboardWatch.h"
#include "CorvaneUI/Files/FileServices.h"

#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/MenuContributors.h"
#include "CorvaneUI/WindowModel/MenuShortcuts.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowState.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Json.h"
#include "model/Log.h"
#include "model/ProjectKey.h"

#include <QGuiApplication>

#include <utility>

namespace corvane::ui {

FrontFiles::FrontFiles(Services services, Facets facets, MenuContributors &menu)
    : services_(std::move(services)), facets_(facets) {
    WorkspaceFiles &files = facets_.files;
    QPointer<FrontFiles> self(this);
    wireMachineFiles();
    // The menu bar places the shortcut by the same rule, so a later rebuild keeps it there.
    menu.add([self](MenuState &state) {
        // The menu keeps this function, so it can be called after the facet is gone; the state
        // then stays as it was handed in.
        if (!self)
            return;
        state.files.editorHasKeyboard = self->closeClosesFile();
        const WorkspaceFiles &files = self->facets_.files;
        state.files.placement = files.placement();
        const EditorTab *front = files.editorTabs().frontEditor();
        state.files.hasEditor = front != nullptr;
        // A tab can be in front without a buffer: hasEditor is then true while hasText, canSave
        // and isDirty are all false.
        const EditorBuffer *buffer = front ? front->buffer() : nullptr;
        state.files.hasText = buffer != nullptr;
        state.files.canSave = buffer && buffer->isEditable();
        state.files.isDirty = buffer && buffer->isDirty();
        state.files.hasFolder = files.root().isAtHand();
        state.files.panelVisible = files.isPanelVisible();
        state.files.showsHiddenFiles = files.services() && files.services()->showsHiddenFiles();
        state.files.sessionTakesMentions = files.canMention();
        // Needs both a session that takes mentions and at least one file to mention; which files
        // count depends on whether the panel has the keyboard.
        state.files.canMention = state.files.sessionTakesMentions &&
                                 !files.filesToMention(files.panelHasKeyboard()).empty();
        state.files.canPreview = files.editorTabs().canPreview();
        state.files.showsPreview = files.editorTabs().showsPreview();
    });
    connect(&files, &WorkspaceFiles::rootUnreadable, this,
            [this](const FileLocation &root) { rootUnreadable(root); });
    // Which tabs, previews and panel the workspace shows is part of the window's saved state.
    connect(&files, &WorkspaceFiles::savedStateChanged, this,
            [this] { facets_.saving.saveWindowState(); });
    facets_.saving.addContributor([self](WindowState &state) {
        if (self)
            state.files = OpaqueJson(self->facets_.files.savedState().toJson());
    });
    placeCloseShortcut();
}

// Hands the saved tabs and panel back to the workspace. State that is absent or can't be parsed
// leaves the workspace as it is, since both cases return before restore().
void FrontFiles::restoreFiles(const WindowState &state) {
    if (!state.files)
        return;
    std::optional<WorkspaceSavedState> saved;
    try {
        saved = WorkspaceSavedState::fromJson(state.files->json());
    } catch (const std::exception &error) {
        Log::files().error("the saved file workspace could not be read, so its tabs and panel "
                           "start afresh: {}",
                           Log::pub(std::string(error.what())));
        return;
    }
    const MachinesModel *machines = services_.machines;
    // Tells restore() which computers of the saved state still have a badge. Without a machines
    // model the answer is no for each of them.
    facets_.files.restore(saved, [machines](const MachineID &machine) {
        return machines && machines->badges().contains(machine);
    });
}

// Points the panel at the front session's folder, or gives it a problem to show in place of one.
// With no session in front it gets neither.
void FrontFiles::followFiles() {
    WorkspaceFiles &files = facets_.files;
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (!front) {
        files.root().follow(std::nullopt, std::nullopt);
        return;
    }
    // Tested before the project and the working directory, because those paths then belong to the
    // other computer and would be followed here as local folders.
    if (const auto machine = front->machine()) {
        followMachineFiles(*front, *machine);
        return;
    }
    // A recorded project wins: a session started in a subfolder shows the project's folder.
    if (const auto &project = front->project()) {
        // A missing project ends in its problem and does not fall back to the working directory;
        // followMachineFiles() does fall back.
        if (project->isMissing)
            files.root().follow(std::nullopt, std::string(projectMovedProblem));
        else
            files.root().follow(project->path, std::nullopt);
        return;
    }
    if (const auto &folder = front->workingDirectory())
        files.root().follow(*folder, std::nullopt);
    else
        files.root().follow(std::nullopt, std::string(noFolderProblem));
}

void FrontFiles::rootUnreadable(const FileLocation &root) {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    // Only a local folder of a local front session can be rechecked, and only if the window was
    // given a function for it.
    if (root.machine || !front || front->machine() || !services_.recheckFolder)
        return;
    // The folder followFiles() shows for the session.
    const auto &project = front->project();
    const std::optional<std::filesystem::path> shown =
        project ? std::optional(project->path) : front->workingDirectory();
    // The report may concern a folder other than the front session's: if /a can't be read while
    // the session shows /b, nothing is rechecked.
    if (shown && shown->string() == root.path)
        services_.recheckFolder(*front);
}

void FrontFiles::followMachineFiles(const SessionSummary &session, const MachineID &machine) {
    WorkspaceFiles &files = facets_.files;
    std::optional<std::filesystem::path> folder;
    if (const auto &project = session.project(); project && !project->isMissing)
        folder = project->path;
    else
        folder = session.workingDirectory();
    if (!folder) {
        files.root().follow(std::nullopt, std::string(noFolderProblem));
        return;
    }
    // The root pairs the computer with the folder's key, so equal paths on two computers stay
    // different roots.
    FileLocation root{machine, core::FilePaths::key(*folder)};
    // The file system is sought only when follow() returns true; otherwise no coroutine is
    // started.
    if (files.root().follow(root))
        detach(findRootFileSystem(QPointer<FrontFiles>(this), std::move(root)),
               "finding the file system of a computer's folder");
}

// The parameters are taken by value so that the coroutine owns them across the wait; a reference
// to the caller's root would dangle once the caller returned.
QCoro::Task<> FrontFiles::findRootFileSystem(QPointer<FrontFiles> self, FileLocation root) {
    if (!self || !root.machine)
        co_return;
    WorkspaceFiles::FileSystem fileSystem =
        co_await self->facets_.files.root().remoteFileSystem(*root.machine);
    if (!self)
        co_return;
    // The answer goes back with the root it was asked for, since the panel may show another folder
    // by now. An empty file system is passed on too.
    self->facets_.files.root().found(std::move(fileSystem), root);
}

std::optional<std::string> FrontFiles::frontMachineName() const {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (!front || !front->machine())
        return std::nullopt;
    const auto badge = facets_.machines.machineBadge(front->machine());
    return badge ? std::optional(badge->name) : std::nullopt;
}

// A computer whose badge has no state yet counts as not connected, and without a machines model
// the set is empty.
WorkspaceFiles::MachineSet FrontFiles::connectedMachines() const {
    WorkspaceFiles::MachineSet connected;
    if (const MachinesModel *machines = services_.machines)
        for (const auto &[machine, badge] : machines->badges())
            if (badge.state && badge.state->kind == core::MachineState::Kind::connected)
                connected.insert(machine);
    return connected;
}

// Reads the front computer's name and the connected computers, and runs again whenever what it
// read changes: the second function calls this method, which reads and watches afresh.
void FrontFiles::trackFrontMachine() {
    if (!services_.machines)
        return;
    std::optional<std::string> name;
    WorkspaceFiles::MachineSet connected;
    QPointer<FrontFiles> self(this);
    Tracking::run(
        [this, &name, &connected] {
            name = frontMachineName();
            connected = connectedMachines();
        },
        [self] {
            // Uses only the weak pointer: name and connected are locals of a call that has ended
            // by the time a change arrives.
            if (self)
                self->trackFrontMachine();
        },
        this);
    // Comes before the comparison of names, so that a computer that connects is handled even when
    // the front session's computer keeps its name.
    machinesAnswered(connected);
    if (name == frontMachineSaid_)
        return;
    // Stored even when there is no name, so that going from a computer to a local session and back
    // counts as a change again.
    frontMachineSaid_ = name;
    // A change of the front session itself re-points the panel through the front followers;
    // this catches the same session moving to another computer or its computer being renamed.
    if (name)
        followFiles();
}

// Once, at the making: the copies the workspace makes on a computer are noted in the window, and
// its asks for the terminal's keyboard reach the front session.
void FrontFiles::wireMachineFiles() {
    WorkspaceFiles &files = facets_.files;
    connect(&files, &WorkspaceFiles::terminalFocusRequested, this, &FrontFiles::focusTerminal);
    connect(&files, &WorkspaceFiles::pathCopied, this, &FrontFiles::notePathCopied);
}

void FrontFiles::notePathCopied(const std::optional<MachineID> &machine) {
    // A path copied on this computer comes without a machine and is not noted.
    if (machine)
        facets_.remoteNotes.note("Copied a path on " +
                                 facets_.terminalLinks.computerName(*machine));
}

void FrontFiles::machinesAnswered(const WorkspaceFiles::MachineSet &connected) {
    // Each computer gets a coroutine of its own, so one that is slow to answer does not hold up
    // the others.
    for (const MachineID &machine : facets_.files.root().machinesConnected(connected))
        detach(offerFileSystem(QPointer<FrontFiles>(this), machine),
               "offering a computer's file system to the file panel");
}

QCoro::Task<> FrontFiles::offerFileSystem(QPointer<FrontFiles> self, MachineID machine) {
    if (!self)
        co_return;
    WorkspaceFiles::FileSystem fileSystem =
        co_await self->facets_.files.root().remoteFileSystem(machine);
    // Unlike findRootFileSystem(), this drops an empty answer: machineAnswered() is called only
    // with a file system in hand.
    if (!self || !fileSystem)
        co_return;
    self->facets_.files.root().machineAnswered(machine, std::move(fileSystem));
}

// The theme of the front session decides: its run's theme while it is running, else the one the
// theme model gives the session, else the light default. With no session in front, the panel's
// folder decides.
TerminalTheme FrontFiles::editorTheme() const {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    const RunViews *views = services_.views;
    const ThemeModel *themes = views ? views->themes() : nullptr;
    std::optional<TerminalTheme> frontTheme;
    if (front) {
        const RunLookup *lookup = services_.lookup;
        // A key is sought only when both lookup and views are there, which is why views is used
        // below without another test.
        const auto key = lookup && views ? lookup->runningKey(*front) : std::nullopt;
        if (key)
            frontTheme = views->theme(*key);
        else if (themes)
            frontTheme = themes->theme(*front);
        else
            frontTheme = TerminalTheme::corvaneLight();
    }
    return editorTheme(frontTheme, facets_.files.root().url(), themes);
}

// Depends only on its arguments. The front theme wins outright; without it the library resolves
// one from the root's project and the system's appearance, and without a theme model the light
// default is used.
TerminalTheme FrontFiles::editorTheme(const std::optional<TerminalTheme> &front,
                                      const std::optional<std::filesystem::path> &root,
                                      const ThemeModel *themes) {
    if (front)
        return *front;
    if (!themes)
        return TerminalTheme::corvaneLight();
    std::optional<ProjectKey> project;
    // The key is made with no computer, so the root counts as a folder on this one.
    if (root)
        project = ProjectKey(std::nullopt, *root);
    return themes->library().resolve(std::nullopt, {}, project, std::nullopt,
                                     themes->systemIsDark());
}

// The running session that can take a mention, with a function that types into its terminal. There
// is none unless the front session has a run.
std::optional<WorkspaceFiles::MentionTarget> FrontFiles::mentionTarget() const {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    const RunLookup *lookup = services_.lookup;
    if (!front || !lookup || !services_.views)
        return std::nullopt;
    const auto key = lookup->runningKey(*front);
    if (!key)
        return std::nullopt;
    const auto run = lookup->running(*key);
    // A run can still be found after its process has exited; there is nothing left to type into
    // then.
    if (!run || run->execution.exit())
        return std::nullopt;
    const Execution &execution = run->execution;
    WorkspaceFiles::MentionTarget target;
    target.provider = execution.provider();
    target.workingDirectory = execution.workingDirectory();
    // Only the hosts on a computer name one.
    target.machine = execution.host().machine();
    QPointer<RunViews> weak(services_.views);
    // The target may be kept after this call, so the function copies the run's key and holds the
    // views weakly. It returns false once they are gone.
    target.type = [weak, key = *key](const std::string &text) {
        return weak && weak->type(text, key);
    };
    return target;
}

void FrontFiles::hideSwitcher() {
    if (facets_.tabs.switcherVisible())
        facets_.tabs.hideSwitcher();
}

void FrontFiles::showOpenFile() {
    hideSwitcher();
    facets_.files.finders().showFinder();
}

void FrontFiles::focusTerminal() {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (!front)
        return;
    const RunLookup *lookup = services_.lookup;
    const auto held = lookup ? lookup->heldKey(*front) : std::nullopt;
    // The key under which the runner holds the session can differ from the session's own, so the
    // held one is preferred and the session's own is the fallback.
    facets_.tabs.setTerminalToFocus(held.value_or(front->key()));
}

void FrontFiles::switchFocusBetweenEditorAndTerminal() {
    WorkspaceFiles &files = facets_.files;
    const KeyboardWatch &watch = files.keyboard();
    QObject *holder = QGuiApplication::focusObject();
    // isEditors may be unset and must be tested before it is called. With no focus object or no
    // such function, the focus goes toward the editor.
    if (holder && watch.isEditors && watch.isEditors(holder)) {
        focusTerminal();
        return;
    }
    const EditorTab *editor = files.editorTabs().frontEditor();
    // A tab without a buffer has no text to take the keyboard, so the focus stays where it is.
    if (editor && editor->buffer())
        files.setWantsEditorFocus(true);
}

// The rule for whether the close shortcut closes the file. An open editor is required: (true,
// false, true) gives true because go to line is showing, while (false, true, true) gives false.
bool FrontFiles::closeClosesFile(bool hasEditor, bool editorHoldsKeyboard, bool goToLineVisible) {
    if (!hasEditor)
        return false;
    return editorHoldsKeyboard || goToLineVisible;
}

bool FrontFiles::closeClosesFile() const {
    const WorkspaceFiles &files = facets_.files;
    return closeClosesFile(files.editorTabs().frontEditor() != nullptr, files.editorHoldsKeyboard(),
                           files.finders().isGoToLineVisible());
}

void FrontFiles::placeCloseShortcut() {
    // Only the window in front decides; repeating the current place costs nothing.
    if (!facets_.files.keyboard().windowIsKey())
        return;
    const bool closesFile = closeClosesFile();
    // The place is kept in MenuShortcuts and not in this object, so it may have been set
    // elsewhere; comparing with it keeps the claim below to real changes.
    if (closesFile == MenuShortcuts::closesFile())
        return;
    // Stored before the claim is called, so that a handler reading MenuShortcuts sees the new
    // place.
    MenuShortcuts::setClosesFile(closesFile);
    if (claimCloseShortcut)
        claimCloseShortcut(closesFile);
}

void FrontFiles::watchKeyboard(QWindow *window) {
    facets_.files.keyboard().watch(window);
}

FrontFiles::LinkHandler FrontFiles::linkOpener(const SessionKey &session) {
    QPointer<FrontFiles> self(this);
    // The handler keeps its own copy of the session's key and answers false, meaning not opened,
    // once the facet is gone.
    return [self, session](const std::string &text) {
        return self && self->openTerminalLink(text, session);
    };
}

bool FrontFiles::openTerminalLink(const std::string &text, const SessionKey &session) {
    // A link from a terminal on another computer is settled there, whatever the result; it is
    // never tried against local folders.
    if (const auto machine = facets_.terminalLinks.terminalMachine(session))
        return facets_.terminalLinks.openRemoteLink(text, *machine, session);
    const RunLookup *lookup = services_.lookup;
    const auto run = lookup ? lookup->running(session) : std::nullopt;
    return openTerminalLink(text,
                            run ? std::optional(run->execution.workingDirectory()) : std::nullopt);
}

bool FrontFiles::openTerminalLink(const std::string &text,
                                  std::optional<std::filesystem::path> workingDirectory) {
    WorkspaceFiles &files = facets_.files;
    // A relative link needs a folder to start from. The run's own is best, then the front
    // session's, then the panel's root.
    if (!workingDirectory)
        if (const auto &front = facets_.tabs.openSession())
            workingDirectory = front->workingDirectory();
    if (!workingDirectory)
        workingDirectory = files.root().url();
    // Ends a search begun for an earlier link, so that its late answer can't open a file over what
    // this link opens.
    files.projectLookup().cancel();
    core::FileLink::LocalFacts facts;
    facts.handler = files.fileHandler();
    const auto destination = core::FileLink::destination(text, workingDirectory, files.root().url(),
                                                         services_.home, std::move(facts));
    if (files.go(destination, std::nullopt))
        return true;
    // The search answers later, so the link counts as handled now, even if the search finds
    // nothing and ends in a ring.
    if (std::holds_alternative<core::FileLink::Destination::NothingThere>(destination.value)) {
        findInProject(core::FileLink::parse(text));
        return true;
    }
    return false;
}

void FrontFiles::findInProject(const std::optional<core::FileLink> &link) {
    WorkspaceFiles &files = facets_.files;
    const auto suffix = link ? link->projectSuffix() : std::nullopt;
    const auto root = files.root().url();
    // Without a path suffix to match or a folder to search in, the ring is the only answer the
    // user gets.
    if (!suffix || !root) {
        files.ring();
        return;
    }
    // begin() gives the search its token, which lookUp() tests after the wait.
    detach(lookUp(QPointer<FrontFiles>(this), files.projectLookup().begin(), *root, *suffix, *link),
           "looking for a linked file in the project");
}

QCoro::Task<> FrontFiles::lookUp(QPointer<FrontFiles> self, Token token, std::filesystem::path root,
                                 std::string suffix, core::FileLink link) {
    if (!self)
        co_return;
    std::vector<std::string> paths = co_await self->facets_.files.projectFiles(suffix, root);
    // The panel moving on to another folder meanwhile ended the token: the answer would be
    // about a project not shown.
    if (!self || !token.alive())
        co_return;
    self->openFound(FileLocation{std::nullopt, root.string()}, suffix, link, paths);
}

// One match opens at the link's location, several fill the finder with the suffix for the user to
// choose from, and none rings.
void FrontFiles::openFound(const FileLocation &root, const std::string &suffix,
                           const core::FileLink &link, const std::vector<std::string> &paths) {
    WorkspaceFiles &files = facets_.files;
    if (paths.size() == 1) {
        const std::string folder = core::FilePathText::trimmed(root.path);
        // The root folder is joined apart to avoid a double slash: "src/a.cpp" under "/work/app"
        // gives "/work/app/src/a.cpp", and under "/" it gives "/src/a.cpp".
        const std::string path = folder == "/" ? "/" + paths.front() : folder + "/" + paths.front();
        files.editorTabs().open(FileLocation{root.machine, path}, link.location, true);
        return;
    }
    if (paths.size() > 1) {
        hideSwitcher();
        files.finders().showFinder(suffix, link.location);
        return;
    }
    files.ring();
}

} // namespace corvane::ui
