#pragma once

#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/FileOperations.h"
#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFinders.h"
#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"
#include "CorvaneUI/Files/Workspace/WorkspaceRoot.h"
#include "CorvaneUI/Files/Workspace/WorkspaceSavedState.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Files/FileLink.h"

#include "model/FileLocation.h"
#include "model/FileOperation.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"
#include "model/UsageWeek.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::core {
class ProjectFileLister;
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class EditorBuffer;
class FileServices;
class FileTreeModel;
class KeyboardWatch;
class MachinesModel;
struct EditorTab;

// The model of one window's file workspace: the folder the file panel shows (or the problem it
// shows instead), the panel's tree and the questions the workspace asks; also the keyboard
// between editor and terminal, file mentions, links followed into the project and the saved
// state. The root with its computers, the editor tabs, the finders and the file operations are
// parts of their own, owned here and reached through `root()`, `editorTabs()`, `finders()` and
// `operations()`. Every window model makes one and keeps it for its life; all share one
// FileServices. The operations of each concern live in WorkspaceFiles<Concern>.cpp. Main thread.
class WorkspaceFiles : public ObservableObject {
    Q_OBJECT
public:
    using Destination = core::FileLink::Destination;

    // The session that file mentions are typed into.
    struct MentionTarget {
        ProviderID provider = ProviderID::claudeCode;
        std::filesystem::path workingDirectory;
        // None on this computer.
        std::optional<MachineID> machine;
        // Types a text into the session's terminal; answers whether it could.
        std::function<bool(const std::string &text)> type;
    };

    using Placement = WorkspacePlacement;

    // ---- Questions ----

    // The question or failure the workspace is showing.
    using Alert = WorkspaceAlert;

    // The tabs still to reopen for a root, waiting for that root to be shown.
    struct RestoredTabs {
        FileLocation root;
        std::vector<std::string> files;
        std::optional<std::string> front{};
        std::vector<std::string> previews{};
        bool operator==(const RestoredTabs &) const = default;
    };

    static constexpr double defaultPanelWidth = 240.0;
    static constexpr std::pair<double, double> panelWidthRange{160.0, 480.0};
    static constexpr double defaultFraction = 0.45;
    static constexpr std::pair<double, double> fractionRange{0.15, 0.85};
    // What the panel leaves for the rest of the workspace, and with an editor beside the
    // terminal (480 plus the editor's narrowest).
    static constexpr double roomForTheRest = 480.0;
    static constexpr double roomWithEditorBeside = 760.0;

    using FileSystem = WorkspaceRoot::FileSystem;
    using MachineSet = WorkspaceRoot::MachineSet;

    // What the workspace asks of the window and the desktop around it, given at its making and
    // kept for its life. Left empty, the opener, the file manager and the pasteboard are the
    // desktop's own; the beep, the file handler, the way out and the mention target are none.
    struct Hooks {
        // Opens a file of this computer with the desktop's default application; false when no
        // application took it.
        std::function<bool(const std::filesystem::path &url)> openExternally;
        // Shows a file of this computer in the file manager; false when no application took it.
        std::function<bool(const std::filesystem::path &url)> revealExternally;
        // Puts a text on the pasteboard.
        std::function<void(const std::string &text)> copyToPasteboard;
        // The system alert sound.
        std::function<void()> beep;
        // The name of the application that would open a file, none when there is none.
        core::FileLink::Handler fileHandler;
        // The desktop's side of a destination (opener, file manager, browser, clipboard):
        // whether it did anything.
        std::function<bool(const Destination &destination)> carryOutside;
        // The session file mentions are typed into, none while no session can take them.
        std::function<std::optional<MentionTarget>()> mentionTarget;
    };

    // `lister` lists a project's files when a link is looked for in it; without one (or
    // without `background`) no file is ever found. The file systems of other computers come
    // from `machines`; without it there are none. Without `services` no file opens in a tab:
    // opening keeps the request only.
    WorkspaceFiles(const core::ProjectFileLister *lister, Background *background,
                   MachinesModel *machines = nullptr, FileServices *services = nullptr,
                   Hooks hooks = {}, QObject *parent = nullptr);
    ~WorkspaceFiles() override;

    // The folder the panel shows, its file system and the computers followed.
    WorkspaceRoot &root() { return *root_; }
    const WorkspaceRoot &root() const { return *root_; }

    // The editor tab groups, one per root folder, with saving and the Markdown previews.
    EditorTabs &editorTabs() { return *editorTabs_; }
    const EditorTabs &editorTabs() const { return *editorTabs_; }

    // Find, Go to Line and Open File.
    WorkspaceFinders &finders() { return *finders_; }
    const WorkspaceFinders &finders() const { return *finders_; }
    // New files and folders, renames, moves, removals and drops, with the copies in progress.
    FileOperations &operations() { return *operations_; }
    const FileOperations &operations() const { return *operations_; }

    // Last known: an editor text view of this workspace holds the keyboard.
    bool editorHoldsKeyboard() const {
        return track(editorHoldsKeyboard_, &WorkspaceFiles::editorHoldsKeyboardChanged);
    }
    // Asks the editor to take the keyboard; the editor sets it back once it has.
    bool wantsEditorFocus() const {
        return track(wantsEditorFocus_, &WorkspaceFiles::wantsEditorFocusChanged);
    }
    void setWantsEditorFocus(bool wants);
    // The window's keyboard watch, made on first use.
    KeyboardWatch &keyboard();

    // ---- Services, panel and split ----

    FileServices *services() const { return services_; }
    bool isPanelVisible() const {
        return track(isPanelVisible_, &WorkspaceFiles::isPanelVisibleChanged);
    }
    void setPanelVisible(bool visible);
    double panelWidth() const { return track(panelWidth_, &WorkspaceFiles::panelWidthChanged); }
    // The width to lay the panel out at in a workspace that wide: the stored width, less where
    // the rest of the workspace would keep under its room (760 with an editor open beside the
    // terminal, else 480), but never under 160. The stored width does not change.
    double panelWidth(double workspaceWidth) const;
    // A dragged width, capped by the workspace's room first and then kept within
    // panelWidthRange; tells savedStateChanged only when the stored width changed.
    void setPanelWidth(double width,
                       double workspaceWidth = std::numeric_limits<double>::infinity());
    Placement placement() const { return track(placement_, &WorkspaceFiles::placementChanged); }
    void setPlacement(Placement placement);
    double editorFraction() const {
        return track(editorFraction_, &WorkspaceFiles::editorFractionChanged);
    }
    // Kept within fractionRange; a change of 0.001 or less is dropped, so that a drag's
    // unchanged steps do not save the window state; otherwise tells savedStateChanged.
    void setEditorFraction(double fraction);

    // ---- Entries removed, the tree and questions ----

    // An entry any window removed (WorkspaceFilesRemoved.cpp): the tabs of `buffers` (those at
    // or under it) close with their edits thrown away, other tabs at or under the listed or the
    // removed path close keeping theirs; restored tabs forget it; the trees re-read its folder.
    void entryRemoved(const FileRemoval &removal, const FileLocation &listed,
                      const std::vector<std::shared_ptr<EditorBuffer>> &buffers,
                      const core::ProjectFileSystem &fileSystem);
    const std::shared_ptr<FileTreeModel> &tree() const {
        return track(tree_, &WorkspaceFiles::treeChanged);
    }
    void setTree(std::shared_ptr<FileTreeModel> tree);
    // The question or failure shown; every write notifies.
    const std::optional<Alert> &alert() const {
        return track(alert_, &WorkspaceFiles::alertChanged);
    }
    void setAlert(std::optional<Alert> alert);

    // ---- Keyboard and requests to the views (an int request is a counter) ----

    int revealRequest() const {
        return track(revealRequest_, &WorkspaceFiles::revealRequestChanged);
    }
    void requestReveal();
    const std::optional<std::filesystem::path> &folderToReveal() const {
        return track(folderToReveal_, &WorkspaceFiles::folderRevealChanged);
    }
    int folderRevealRequest() const {
        return track(folderRevealRequest_, &WorkspaceFiles::folderRevealChanged);
    }
    void revealFolder(const std::filesystem::path &folder);
    // The folder of the panel's selection, where a new file goes; set by the panel's outline
    // with its selection, cleared with the root.
    void setPanelSelectionFolder(std::optional<std::filesystem::path> folder) {
        panelSelectionFolder_ = std::move(folder);
    }
    bool wantsPanelFocus() const {
        return track(wantsPanelFocus_, &WorkspaceFiles::wantsPanelFocusChanged);
    }
    void setWantsPanelFocus(bool wants);
    bool panelHasKeyboard() const {
        return track(panelHasKeyboard_, &WorkspaceFiles::panelHasKeyboardChanged);
    }
    // Set by the panel's outline as it takes and loses the keyboard.
    void setPanelHasKeyboard(bool has);
    const std::vector<std::filesystem::path> &panelSelectedFiles() const {
        return track(panelSelectedFiles_, &WorkspaceFiles::panelSelectedFilesChanged);
    }
    void setPanelSelectedFiles(std::vector<std::filesystem::path> files);

    // ---- Mentions, the keyboard and the desktop ----

    // Asks the window to give the keyboard back to the session's terminal.
    void focusTerminal();
    // Types the mention of the files into the session in front and gives its terminal the
    // keyboard; false when there are no files, no session to type them into, or the session runs
    // on another computer than the root's files. A file of this computer outside the session's
    // folder as written has its links resolved off the main thread first.
    QCoro::Task<bool> mention(std::vector<std::filesystem::path> files);
    // A session in front can take a mention now.
    bool canMention() const;
    // The files a Mention command acts on: the panel's selection while the panel holds the
    // keyboard, else the front editor's file.
    std::vector<std::filesystem::path> filesToMention(bool panelHasKeyboard) const;
    QCoro::Task<bool> mentionFromMenu();

    // Sounds the beep, when there is one: an action that found nothing to do.
    void ring() const;
    // The name of the application that would open a file, none when there is none.
    const core::FileLink::Handler &fileHandler() const { return hooks_.fileHandler; }
    // Carries a link's destination out; false for nothing there, for a text that is no link and
    // for a destination nobody here can show.
    bool go(const Destination &destination, const std::optional<MachineID> &machine);
    // Puts a text on the pasteboard, with no word of its computer.
    void copyToPasteboard(const std::string &text) const;

    // ---- Links followed into the project ----

    // The pending search for a linked file: whoever follows a new link cancels it first, and a
    // change of the panel's folder ends it.
    TaskSlot &projectLookup() { return projectLookup_; }
    // The paths, relative to the root, of the project's files that are the suffix or end with
    // "/" and the suffix.
    QCoro::Task<std::vector<std::string>> projectFiles(std::string suffix,
                                                       std::filesystem::path root);
    // The same in a folder of another computer, listed through its file system.
    QCoro::Task<std::vector<std::string>> projectFiles(std::string suffix, FileLocation root,
                                                       FileSystem fileSystem);
    // Shows the front editor's file in the panel, which takes the keyboard.
    void revealInPanel();

    // ---- Links in the Markdown previews (WorkspaceFiles.cpp) ----

    // A link clicked in the preview of a buffer (never a "#" link): web and mail links go out to
    // the desktop, a file link to the editor, anything else is refused with the beep. Answers a
    // fragment to scroll to when the link points into the previewed file itself.
    std::optional<std::string> openPreviewLink(const std::string &link, const EditorBuffer &buffer);
    // A preview link's path (percent escapes decoded, possibly empty) and fragment; none for a
    // URL of another scheme than "file".
    static std::optional<std::pair<std::string, std::optional<std::string>>>
    previewLinkPath(std::string_view link);

    // ---- Saved state (WorkspaceFilesRestore.cpp) ----

    // The panel, the split and every root's tabs, previews and expanded folders, pending roots
    // included.
    WorkspaceSavedState savedState() const;
    // Applies a saved value (none does nothing) and opens the root's restored tabs; roots on
    // computers `knowsMachine` does not know are left out.
    void restore(const std::optional<WorkspaceSavedState> &state,
                 const std::function<bool(const MachineID &)> &knowsMachine);
    // Once a root is shown: its pending tabs become tabs, unread until they come to the front.
    void openRestoredTabs();

    // ---- The file panel's tree (WorkspaceFilesTree.cpp) ----

    // Shows the root's tree when the panel is shown and the root has a file system: a kept one,
    // else a new one, listed and watched.
    void showTree();
    // Stops the shown tree's watch and lets go of it and of the panel's selection.
    void putTreeAway();
    // The old root's tree stops following its folder; the new root's shows when it can.
    void rootChanged();
    // The window came to the front: a tree that follows no events catches up.
    void windowBecameKey();
    // Every live workspace's trees on that computer hear of an entry made or removed here
    // (through `FileServices`).
    void treesChanged(const std::optional<MachineID> &machine, const std::string &path);

    // ---- Entries moved, and the desktop (WorkspaceFilesRemoved.cpp, WorkspaceFiles.cpp) ----

    // Any window moved an entry: tabs, tabs still to restore and trees follow it. `refiled`:
    // the buffers the move refiled, by their old keys.
    void entryMoved(const FileMove &move, const FileLocation &from, const FileLocation &to,
                    const std::unordered_map<FileKey, std::shared_ptr<EditorBuffer>> &refiled,
                    const core::ProjectFileSystem &fileSystem);
    // Copies an entry's path (its computer's, when remote) to the pasteboard and tells
    // pathCopied.
    void copyPathOf(const FileLocation &entry);
    // Shows an entry of this computer in the file manager; says so when no application could.
    void revealInFileManager(const FileLocation &entry);
    // Opens an entry of this computer with the desktop's default application; says so when
    // there is none.
    void openWithDefaultApp(const FileLocation &entry);

Q_SIGNALS:
    // After a change of what the saved workspace state holds.
    void savedStateChanged();
    // The keyboard should go back to the session's terminal.
    void terminalFocusRequested();
    // After a path was copied: its computer, none for this one.
    void pathCopied(const std::optional<MachineID> &machine);
    // The tree's root folder on this computer could not be listed (it may have gone).
    void rootUnreadable(const FileLocation &root);
    // A feature of the workspace was used (a file opened in the editor, one of another
    // computer, the file panel shown).
    void featureUsed(const UsageWeek::Event &event);

    void editorHoldsKeyboardChanged();
    void wantsEditorFocusChanged();
    void isPanelVisibleChanged();
    void panelWidthChanged();
    void placementChanged();
    void editorFractionChanged();
    void treeChanged();
    void alertChanged();
    void revealRequestChanged();
    void folderRevealChanged();
    void wantsPanelFocusChanged();
    void panelHasKeyboardChanged();
    void panelSelectedFilesChanged();

private:
    // Tests read and seed what waits for a root.
    friend class WorkspaceFilesTesting;

    // Every tree made, by root key, kept for when that root comes back.
    std::map<FileKey, std::shared_ptr<FileTreeModel>> trees_;
    // Tabs and expanded folders still to restore, by root key, waiting for that root.
    std::map<FileKey, RestoredTabs> restoredFiles_;
    std::map<FileKey, std::pair<FileLocation, std::vector<std::string>>> restoredExpansion_;
    // The location each root key was reached as, for the saved state.
    std::map<FileKey, FileLocation> rootsByKey_;
    std::optional<std::filesystem::path> panelSelectionFolder_;

    using Editor = EditorTab;

    void copyPath(const std::string &path, const std::optional<MachineID> &machine);
    // Where a link at a path of the root's computer leads, when the workspace knows it.
    std::optional<std::string> resolvedPath(const std::string &path) const;
    static QCoro::Task<std::vector<std::string>> listProject(const core::ProjectFileLister *lister,
                                                             Background *background,
                                                             std::string suffix,
                                                             std::filesystem::path root);

    void stateChanged();
    // Shows or hides the panel and its tree; false when it already was so.
    bool showPanel(bool visible);
    WorkspaceRoot::Workspace rootWorkspace();
    // A computer connected anew: its open files are checked and its failed tabs read again.
    void readOpenFilesAgain(const MachineID &machine);
    // A computer removed takes its tabs, trees, compare sheet and waiting state with it.
    void forgetMachine(const MachineID &machine);
    // The room the panel leaves for the rest of the workspace now.
    double roomKept() const;
    // The hooks given, the desktop's opener, file manager and pasteboard where none was.
    static Hooks withDesktopDefaults(Hooks hooks);
    // Removals, moves and changed entries of every window, as `FileServices` tells them.
    void hearServices();
    // This workspace's trees on that computer hear of an entry made or removed.
    void treeEntryChanged(const std::optional<MachineID> &machine, const std::string &path);
    static QCoro::Task<> followPreviewLink(QPointer<WorkspaceFiles> self, Token token,
                                           std::string path, std::filesystem::path folder);
    static QCoro::Task<> makeTree(QPointer<WorkspaceFiles> self, FileLocation root,
                                  FileSystem fileSystem);
    WorkspaceFinders::Workspace findersWorkspace();
    FileOperations::Workspace operationsWorkspace();
    EditorTabs::Workspace tabsWorkspace();
    std::optional<FileKey> makingTreeFor_;

    const core::ProjectFileLister *lister_;
    Background *background_;
    FileServices *services_;
    const Hooks hooks_;
    bool isPanelVisible_ = false;
    double panelWidth_ = defaultPanelWidth;
    Placement placement_ = Placement::below;
    double editorFraction_ = defaultFraction;
    std::shared_ptr<FileTreeModel> tree_;
    std::optional<Alert> alert_;
    int revealRequest_ = 0;
    std::optional<std::filesystem::path> folderToReveal_;
    int folderRevealRequest_ = 0;
    bool wantsPanelFocus_ = false;
    bool panelHasKeyboard_ = false;
    std::vector<std::filesystem::path> panelSelectedFiles_;
    bool editorHoldsKeyboard_ = false;
    bool wantsEditorFocus_ = false;
    std::unique_ptr<KeyboardWatch> keyboard_;
    TaskSlot projectLookup_{this};
    // Before the parts that read it.
    std::unique_ptr<WorkspaceRoot> root_;
    std::unique_ptr<WorkspaceFinders> finders_;
    // After the finders, whose line requests the tabs drive.
    std::unique_ptr<EditorTabs> editorTabs_;
    // Last: its hooks reach the members above, so it goes first.
    std::unique_ptr<FileOperations> operations_;
};

} // namespace corvane::ui
